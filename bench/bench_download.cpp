// A loopback download through DownloadWorker against the bare engine program started with the
// very argument list the bridge builds, alternated in one run after a warm-up round. Prints the ratio
// of total times (worker / bare); goal <= 1.10.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "app/worker.h"
#include "fixtures/media.h"
#include "fixtures/server.h"

using namespace orvella;

namespace {

DownloadOptions options_for(const QString& outdir) {
    DownloadOptions o;
    o.container = QStringLiteral("mkv");
    o.height = 360;
    o.outdir = outdir;
    return o;
}

qint64 time_worker(const QString& url, const QString& outdir) {
    DownloadWorker worker(url, QString(), options_for(outdir));
    bool ok = false;
    QObject::connect(&worker, &DownloadWorker::finished_ok, [&ok](const QString&) { ok = true; });
    QElapsedTimer timer;
    timer.start();
    worker.start();
    worker.wait();
    const qint64 ns = timer.nsecsElapsed();
    QCoreApplication::processEvents();
    return ok ? ns : -1;
}

// The bare program with the bridge's own argument list for the same options, output into `outdir`.
qint64 time_bare(const QString& url, const QString& outdir) {
    const QStringList arguments =
        engine_command_line(DownloadWorker(url, QString(), options_for(outdir))._build_opts(), url, true);
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(find_engine(), arguments);
    p.waitForFinished(-1);
    p.readAll();
    const qint64 ns = timer.nsecsElapsed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ns : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    QTemporaryDir root;
    if (!fixtures::make_hls(root.filePath(QStringLiteral("hls")), 20.0)) {
        std::fprintf(stderr, "ffmpeg could not make the media\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("ORVELLA_SOURCE_DIR"))
        qputenv("ORVELLA_SOURCE_DIR", QByteArray(ORVELLA_SOURCE_DIR));
    fixtures::MediaServer server(root.path());
    if (!server.ok()) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    const QString url = server.url(QStringLiteral("hls/master.m3u8"));
    // One round of each, not counted: the engine's first start reads its files from disk.
    {
        QTemporaryDir a;
        QTemporaryDir b;
        if (time_worker(url, a.path()) < 0 || time_bare(url, b.path()) < 0) {
            std::fprintf(stderr, "a download failed\n");
            return 1;
        }
    }
    qint64 worker_total = 0;
    qint64 bare_total = 0;
    for (int i = 0; i < rounds; ++i) {
        QTemporaryDir a;
        QTemporaryDir b;
        // Odd rounds start with the worker, even ones with the bare program.
        const bool worker_first = i % 2 == 0;
        qint64 w = 0;
        qint64 t = 0;
        if (worker_first) {
            w = time_worker(url, a.path());
            t = time_bare(url, b.path());
        } else {
            t = time_bare(url, b.path());
            w = time_worker(url, a.path());
        }
        if (w < 0 || t < 0) {
            std::fprintf(stderr, "a download failed\n");
            return 1;
        }
        worker_total += w;
        bare_total += t;
        std::printf("round %d (%s first): worker %.3f s, bare engine %.3f s\n", i + 1,
                    worker_first ? "worker" : "bare", w / 1e9, t / 1e9);
    }
    std::printf("ratio worker/bare: %.3f (goal <= 1.10)\n", double(worker_total) / double(bare_total));
    std::printf(
        "Both sides run the same arguments; the worker's run also has its own process group with a "
        "parent-death signal, PYTHONIOENCODING=utf-8 and PYTHONUNBUFFERED=1 in its environment, reads "
        "its progress lines as they come and starts a thread; the bare run inherits this "
        "environment and is read once at its end.\n");
    return 0;
}
