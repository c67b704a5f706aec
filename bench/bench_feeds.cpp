// Checking subscriptions: 20 loopback feeds (served throttled) listed four at once against one at
// a time, through the same checker the window and the command line use. Prints the ratio of the
// total times (goal <= 0.35).
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "core/batch/feed_check.h"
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
    return 0;
}
