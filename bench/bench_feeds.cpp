// Checking subscriptions: 20 loopback feeds (served throttled) listed four at once against one at
// a time, through the same checker the window and the command line use. Prints the ratio of the
// total times (goal <= 0.35). Then the cost of listing long feeds (2,000 and 20,000 entries) by
// both ends, as checks do, against their first 50 entries only (medians of three).
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "core/batch/feed_check.h"
#include "core/engine/engine.h"
#include "core/platform/worker_tracker.h"
#include "fixtures/feeds.h"
#include "fixtures/server.h"

using namespace orvella;

namespace {

constexpr int FEEDS = 20;

// Seconds to list `urls` with `lanes` listings at once; -1 when a listing failed or it hung.
double check(const QStringList& urls, int lanes) {
    WorkerTracker tracker;
    FeedChecker checker(tracker);
    int failed = 0;
    QObject::connect(&checker, &FeedChecker::listed, &checker, [&failed](const FeedListing& listing) {
        if (!listing.error.isEmpty() || listing.entries.size() != 2)
            ++failed;
    });
    QEventLoop loop;
    QObject::connect(&checker, &FeedChecker::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    checker.check(urls, lanes);
    loop.exec();
    const double seconds = clock.elapsed() / 1000.0;
    return checker.running() || failed > 0 ? -1 : seconds;
}

// Seconds to list `url` as a check does, or its first 50 entries only; -1 when it failed.
double list_once(const QString& url, bool first_page) {
    QElapsedTimer clock;
    clock.start();
    if (!first_page) {
        FeedListWorker worker(url);
        int entries = 0;
        QObject::connect(
            &worker, &FeedListWorker::listed, &worker,
            [&entries](const FeedListing& listing) {
                entries = listing.error.isEmpty() ? static_cast<int>(listing.entries.size()) : 0;
            },
            Qt::DirectConnection);
        worker.start();
        worker.wait();
        return entries > 0 ? clock.elapsed() / 1000.0 : -1;
    }
    try {
        Engine engine(OptionRecord{{QStringLiteral("quiet"), true},
                                   {QStringLiteral("no_warnings"), true},
                                   {QStringLiteral("skip_download"), true},
                                   {QStringLiteral("extract_flat"), true},
                                   {QStringLiteral("playlistend"), 50}});
        engine.extract_info(url, false);
    } catch (const std::exception&) {
        return -1;
    }
    return clock.elapsed() / 1000.0;
}

double median_of_three(const QString& url, bool first_page) {
    double runs[3];
    for (double& run : runs) {
        run = list_once(url, first_page);
        if (run < 0)
            return -1;
    }
    std::sort(std::begin(runs), std::end(runs));
    return runs[1];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    fixtures::MediaServer server(root.path());
    if (!server.ok()) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    QStringList urls;
    std::vector<std::unique_ptr<fixtures::GrowingFeed>> feeds;
    for (int i = 0; i < FEEDS; ++i) {
        // Under /slow/ each feed arrives at a server's pace, as a remote one would.
        feeds.push_back(std::make_unique<fixtures::GrowingFeed>(root.path(), QStringLiteral("Feed %1").arg(i),
                                                                server.url(QString()),
                                                                QStringLiteral("feed%1.xml").arg(i)));
        if (!feeds.back()->grow(2)) {
            std::fprintf(stderr, "the feeds could not be made\n");
            return 1;
        }
        urls << server.url(QStringLiteral("slow/feed%1.xml").arg(i));
    }
    check(urls.mid(0, 2), 2); // warm the engine's files into the cache
    const double one = check(urls, 1);
    const double four = check(urls, FEED_LANES);
    if (one <= 0 || four <= 0) {
        std::fprintf(stderr, "a check failed (one at a time %.2f s, four at once %.2f s)\n", one, four);
        return 1;
    }
    std::printf("%d feeds: one at a time %.2f s, four at once %.2f s, ratio %.2f (goal <= 0.35)\n", FEEDS,
                one, four, four / one);
    for (const int length : {2000, 20000}) {
        fixtures::GrowingFeed feed(root.path(), QStringLiteral("Long %1").arg(length), server.url(QString()),
                                   QStringLiteral("long%1.xml").arg(length));
        if (!feed.grow(length)) {
            std::fprintf(stderr, "the long feed could not be made\n");
            return 1;
        }
        const double ends = median_of_three(feed.url(), false);
        const double page = median_of_three(feed.url(), true);
        if (ends < 0 || page < 0) {
            std::fprintf(stderr, "a listing of the long feed failed\n");
            return 1;
        }
        std::printf("%d entries: listed by both ends %.2f s, first 50 only %.2f s\n", length, ends, page);
    }
    return 0;
}
