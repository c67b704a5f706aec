// The conversion workers against bare ffmpeg with the same arguments, alternated in one run.
// Prints the ratio of total times (worker / bare); the goal is at most 1.05.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "app/converter_worker.h"
#include "app/ffmpeg_utils.h"

using namespace orvella;

namespace {

bool make_source(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:sample_rate=44100:duration=120"), path});
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

qint64 time_worker(const QString& src, const QString& outdir) {
    ConvertOptions o;
    o.bitrate = 192;
    ConvertWorker worker(src, outdir, QStringLiteral("mp3"), o);
    bool ok = false;
    QObject::connect(&worker, &ConvertWorker::finished_ok, [&ok](const QString&) { ok = true; });
    QElapsedTimer timer;
    timer.start();
    worker.start();
    worker.wait();
    const qint64 ns = timer.nsecsElapsed();
    QCoreApplication::processEvents();
    return ok ? ns : -1;
}

qint64 time_bare(const QString& ffmpeg, const QString& src, const QString& out) {
    // The worker's own steps: the duration probe, then the same command with the same options.
    QElapsedTimer timer;
    timer.start();
    QProcess probe;
    probe.start(find_ffprobe(),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration"), QStringLiteral("-of"),
                 QStringLiteral("default=noprint_wrappers=1:nokey=1"), src});
    probe.waitForFinished(-1);
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"), src,
                     QStringLiteral("-vn"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                     QStringLiteral("-b:a"), QStringLiteral("192k"), QStringLiteral("-progress"),
                     QStringLiteral("pipe:1"), QStringLiteral("-nostats"), out});
    p.waitForFinished(-1);
    p.readAll();
    const qint64 ns = timer.nsecsElapsed();
    return p.exitCode() == 0 ? ns : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("source.wav"));
    if (!make_source(src)) {
        std::fprintf(stderr, "ffmpeg could not make the source\n");
        return 1;
    }
    const QString ffmpeg = find_ffmpeg();
    qint64 worker_total = 0;
    qint64 bare_total = 0;
    for (int i = 0; i < rounds; ++i) {
        QTemporaryDir out;
        const qint64 w = time_worker(src, out.path());
        const qint64 b = time_bare(ffmpeg, src, out.filePath(QStringLiteral("bare.mp3")));
        if (w < 0 || b < 0) {
            std::fprintf(stderr, "a conversion failed\n");
            return 1;
        }
        worker_total += w;
        bare_total += b;
        std::printf("round %d: worker %.3f s, bare ffmpeg %.3f s\n", i + 1, w / 1e9, b / 1e9);
    }
    std::printf("ratio worker/bare: %.3f (goal <= 1.05)\n", double(worker_total) / double(bare_total));
    return 0;
}
