// A loopback download through DownloadWorker against the bare engine program started with the
// very argument list the bridge builds, alternated in one run after a warm-up round. Prints the ratio
// of total times (worker / bare); goal <= 1.10. Both sides must leave the same file, or it fails.
#include <cstdio>

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>

#include "core/engine/download_worker.h"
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
    // A session of its own, as the worker gives its engine: the kernel shares the processor between
    // sessions first (autogroup), so a program left in this one competes with everything else
    // started from the same terminal and loses time the worker's engine does not.
    p.setChildProcessModifier([] { ::setsid(); });
    p.start(find_engine(), arguments);
    p.waitForFinished(-1);
    p.readAll();
    const qint64 ns = timer.nsecsElapsed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ns : -1;
}

// What a run left in `dir`: each file's name with its streams (codec, height) and whole-second
// duration, as ffprobe reads them; the two sides must leave the same.
QStringList outputs(const QString& dir) {
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QJsonObject info = fixtures::probe(path);
        QStringList streams;
        for (const QJsonValue v : info.value(QStringLiteral("streams")).toArray()) {
            const QJsonObject stream = v.toObject();
            streams << stream.value(QStringLiteral("codec_name")).toString() +
                           QString::number(stream.value(QStringLiteral("height")).toInt());
        }
        const double seconds = info.value(QStringLiteral("format"))
                                   .toObject()
                                   .value(QStringLiteral("duration"))
                                   .toString()
                                   .toDouble();
        found << QStringLiteral("%1 [%2] %3 s")
                     .arg(QDir(dir).relativeFilePath(path), streams.join(QLatin1Char(',')))
                     .arg(qRound(seconds));
    }
    found.sort();
    return found;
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
        const QStringList by_worker = outputs(a.path());
        const QStringList by_bare = outputs(b.path());
        if (by_worker != by_bare || by_worker.isEmpty()) {
            std::fprintf(stderr, "the two sides made different files:\n  worker: %s\n  bare:   %s\n",
                         qPrintable(by_worker.join(QStringLiteral("; "))),
                         qPrintable(by_bare.join(QStringLiteral("; "))));
            return 1;
        }
        if (i == 0)
            std::printf("each side made: %s\n", qPrintable(by_worker.join(QStringLiteral("; "))));
        worker_total += w;
        bare_total += t;
        std::printf("round %d (%s first): worker %.3f s, bare engine %.3f s\n", i + 1,
                    worker_first ? "worker" : "bare", w / 1e9, t / 1e9);
    }
    std::printf("ratio worker/bare: %.3f (goal <= 1.10)\n", double(worker_total) / double(bare_total));
    std::printf(
        "Both sides run the same arguments in a session of their own and make the same file; the "
        "worker's run also has a parent-death signal and a group watcher, PYTHONIOENCODING=utf-8 and "
        "PYTHONUNBUFFERED=1 in its environment, reads its progress lines as they come, checks the file "
        "with ffprobe, moves it out of its staging folder and starts a thread; the bare run inherits "
        "this environment and is read once at its end.\n");
    return 0;
}
