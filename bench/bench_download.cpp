// A loopback download through DownloadWorker against the bare engine program with the same
// arguments, alternated in one run. Prints the ratio of total times (worker / bare); goal <= 1.10.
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

qint64 time_worker(const QString& url, const QString& outdir, QStringList* arguments) {
    DownloadWorker worker(url, QString(), options_for(outdir));
    bool ok = false;
    QObject::connect(&worker, &DownloadWorker::finished_ok, [&ok](const QString&) { ok = true; });
    QElapsedTimer timer;
    timer.start();
    worker.start();
    worker.wait();
    const qint64 ns = timer.nsecsElapsed();
    QCoreApplication::processEvents();
    if (arguments) {
        *arguments = QStringList{QStringLiteral("--ignore-config"), QStringLiteral("--abort-on-error")} +
                     engine_arguments(DownloadWorker(url, QString(), options_for(outdir))._build_opts()) +
                     QStringList{QStringLiteral("--dump-single-json"),
                                 QStringLiteral("--no-simulate"),
                                 QStringLiteral("--newline"),
                                 QStringLiteral("--progress"),
                                 QStringLiteral("--progress-template"),
                                 ENGINE_DOWNLOAD_TEMPLATE,
                                 QStringLiteral("--progress-template"),
                                 ENGINE_POSTPROCESS_TEMPLATE,
                                 QStringLiteral("--"),
                                 url};
    }
    return ok ? ns : -1;
}

qint64 time_bare(const QStringList& arguments) {
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(find_engine(), arguments);
    p.waitForFinished(-1);
    p.readAll();
    const qint64 ns = timer.nsecsElapsed();
    return p.exitCode() == 0 ? ns : -1;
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
    qint64 worker_total = 0;
    qint64 bare_total = 0;
    for (int i = 0; i < rounds; ++i) {
        QTemporaryDir a;
        QTemporaryDir b;
        QStringList arguments;
        const qint64 w = time_worker(url, a.path(), &arguments);
        arguments.replaceInStrings(a.path(), b.path());
        const qint64 t = time_bare(arguments);
        if (w < 0 || t < 0) {
            std::fprintf(stderr, "a download failed\n");
            return 1;
        }
        worker_total += w;
        bare_total += t;
        std::printf("round %d: worker %.3f s, bare engine %.3f s\n", i + 1, w / 1e9, t / 1e9);
    }
    std::printf("ratio worker/bare: %.3f (goal <= 1.10)\n", double(worker_total) / double(bare_total));
    return 0;
}
