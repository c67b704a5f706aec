// Cancel of a batch with four running downloads: the longest gap in the event loop's processing
// from the cancel on, measured with a timer that fires every millisecond (goal < 50 ms). The
// runner tells every engine to stop and waits for none. Prints the figure of each of five runs.
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include "core/batch/batch_runner.h"
#include "core/batch/download_job.h"
#include "core/platform/worker_tracker.h"
#include "fixtures/media.h"
#include "fixtures/server.h"

using namespace orvella;

namespace {

// Milliseconds of the longest gap between two turns of the event loop during and after Cancel;
// -1 when the downloads never all ran.
double cancel_gap(const fixtures::MediaServer& server, const QStringList& names) {
    QTemporaryDir out;
    auto batch = std::make_shared<DownloadBatchContext>();
    batch->options.outdir = out.path();
    batch->options.container = QStringLiteral("mp4");
    batch->mark_start();
    std::vector<std::unique_ptr<BatchJob>> jobs;
    int downloading = 0;
    for (int i = 0; i < names.size(); ++i) {
        auto job = std::make_unique<DownloadJob>(batch, quint64(i + 1), server.url(QStringLiteral("slow/") + names[i]),
                                                 batch->options);
        bool* seen = new bool(false);
        QObject::connect(job.get(), &DownloadJob::engine_event, job.get(), [seen, &downloading](const QJsonObject& e) {
            if (!*seen && e.value(QStringLiteral("status")).toString() == QLatin1String("downloading")) {
                *seen = true;
                ++downloading;
            }
        });
        QObject::connect(job.get(), &QObject::destroyed, [seen] { delete seen; });
        jobs.push_back(std::move(job));
    }
    WorkerTracker tracker;
    BatchRunner runner(tracker);
    runner.start(std::move(jobs), static_cast<int>(names.size()));
    QElapsedTimer waited;
    waited.start();
    while (downloading < names.size() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (downloading < names.size()) {
        runner.cancel();
        tracker.stop_all(10000);
        return -1;
    }
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    tick.start();
    // The cancel itself runs inside the loop, as a click would.
    QTimer::singleShot(0, &runner, [&runner, &clock, &last, &longest] {
        const qint64 before = clock.nsecsElapsed();
        longest = std::max(longest, before - last);
        runner.cancel();
        last = before;
    });
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    tick.stop();
    tracker.stop_all(10000);
    return static_cast<double>(longest) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    QStringList names;
    for (int i = 1; i <= 4; ++i) {
        const QString name = QStringLiteral("c%1.mp4").arg(i);
        if (!fixtures::make_video(root.filePath(name), 30.0, QString(), QStringLiteral("320x240"), 25)) {
            std::fprintf(stderr, "could not make the media\n");
            return 1;
        }
        names << name;
    }
    fixtures::MediaServer server(root.path());
    if (!server.ok()) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    double worst = 0;
    for (int run = 1; run <= 5; ++run) {
        const double gap = cancel_gap(server, names);
        if (gap < 0) {
            std::fprintf(stderr, "run %d: the downloads did not all start\n", run);
            return 1;
        }
        worst = std::max(worst, gap);
        std::printf("run %d: longest event-loop gap during Cancel of 4 downloads: %.1f ms\n", run, gap);
    }
    std::printf("worst of five: %.1f ms (goal < 50 ms)\n", worst);
    return 0;
}
