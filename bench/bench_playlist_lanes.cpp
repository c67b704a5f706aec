// A playlist's entries in the batch's lanes: 12 entries of a throttled loopback feed run as jobs
// of their own at 4 lanes against 1 lane, alternated in one run after a warm-up. Prints the ratio
// of the total times (goal <= 0.30), and for reference the playlist as one engine run that
// downloads its entries one after another. "bench_playlist_lanes N" runs N rounds (2 by default).
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "core/batch/batch_runner.h"
#include "core/batch/download_job.h"
#include "core/batch/playlist_run.h"
#include "core/platform/worker_tracker.h"
#include "fixtures/feeds.h"
#include "fixtures/media.h"
#include "fixtures/server.h"

using namespace orvella;

namespace {

constexpr int ENTRIES = 12;

std::shared_ptr<DownloadBatchContext> batch_in(const QString& outdir) {
    auto batch = std::make_shared<DownloadBatchContext>();
    batch->options.outdir = outdir;
    batch->options.audio_only = true;
    batch->options.container = QStringLiteral("mp3");
    batch->mark_start();
    return batch;
}

// Seconds until the batch ended with every entry saved; -1 when it did not.
double run(std::vector<std::unique_ptr<BatchJob>> jobs, int lanes, const QString& outdir) {
    WorkerTracker tracker;
    BatchRunner runner(tracker);
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&runner, &BatchRunner::batch_finished, &loop, [&](const BatchSummary& summary) {
        ok = summary.done == summary.total;
        loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    runner.start(std::move(jobs), lanes);
    loop.exec();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const int saved = static_cast<int>(QDir(outdir).entryList({QStringLiteral("*.mp3")}, QDir::Files).size());
    return ok && saved == ENTRIES ? seconds : -1;
}

double entries_in_lanes(const QString& url, int lanes) {
    QTemporaryDir out;
    auto batch = batch_in(out.path());
    QList<int> indices;
    for (int n = 1; n <= ENTRIES; ++n)
        indices << n;
    PlaylistRun playlist(batch, 1, url, indices);
    playlist.set_options_source([batch] { return batch->options; });
    return run(playlist.make_jobs(), lanes, out.path());
}

double whole_playlist(const QString& url) {
    QTemporaryDir out;
    auto batch = batch_in(out.path());
    DownloadOptions options = batch->options;
    options.playlist = true;
    std::vector<std::unique_ptr<BatchJob>> jobs;
    jobs.push_back(std::make_unique<DownloadJob>(batch, 1, url, options));
    return run(std::move(jobs), 1, out.path());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 2;
    QTemporaryDir root;
    fixtures::MediaServer server(root.path());
    if (!server.ok()) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    // Entries of two seconds under /slow/ arrive at a remote server's pace (about 20 KB/s).
    fixtures::GrowingFeed feed(root.path(), QStringLiteral("Bench Mix"), server.url(QStringLiteral("slow/")),
                               QStringLiteral("bench.xml"));
    for (int n = 1; n <= ENTRIES; ++n) {
        if (!fixtures::make_tone(root.filePath(feed.file(n)), 2.0)) {
            std::fprintf(stderr, "the entries could not be made\n");
            return 1;
        }
    }
    if (!feed.grow(ENTRIES, true)) {
        std::fprintf(stderr, "the feed could not be made\n");
        return 1;
    }
    if (entries_in_lanes(feed.url(), 4) < 0) { // warm the engine's files into the cache
        std::fprintf(stderr, "the warm-up failed\n");
        return 1;
    }
    std::vector<double> four;
    std::vector<double> one;
    std::vector<double> whole;
    for (int round = 0; round < rounds; ++round) {
        four.push_back(entries_in_lanes(feed.url(), 4));
        one.push_back(entries_in_lanes(feed.url(), 1));
        whole.push_back(whole_playlist(feed.url()));
        if (four.back() < 0 || one.back() < 0 || whole.back() < 0) {
            std::fprintf(stderr, "a run failed (4 lanes %.2f s, 1 lane %.2f s, as one run %.2f s)\n",
                         four.back(), one.back(), whole.back());
            return 1;
        }
    }
    const double f = median(four);
    const double o = median(one);
    const double w = median(whole);
    std::printf("%d entries: 4 lanes %.2f s, 1 lane %.2f s, ratio %.2f (goal <= 0.30); "
                "as one engine run %.2f s, ratio %.2f\n",
                ENTRIES, f, o, f / o, w, f / w);
    return 0;
}
