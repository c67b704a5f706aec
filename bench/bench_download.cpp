// A loopback download through DownloadWorker against the bare engine program started with the
// very argument list the bridge builds, alternated in one run after a warm-up round. Prints the ratio
// of total times (worker / bare); goal <= 1.05. Both sides must leave the same file, or it fails.
//
// Then the check of a saved file on a larger direct file (60 s of 720p at 8 Mbit/s): its wall and
// processor time against the check as it used to be (ffprobe, then ffmpeg decoding the last three
// seconds on every core), alternated; "bench_download N check" runs only this, "bench_download N
// stream" only the loopback stream.
//
// Then two throttled cases against a server that waits 200 ms before each answer and caps each
// connection at 1 MiB/s: a 30-fragment HLS stream through the worker with the page's default
// options against the bare engine with its own defaults (goal <= 0.45), and a direct file of about 8 MiB
// through aria2c against the engine's own download (goal <= 0.60). Medians of the rounds.
// "bench_download N throttled" runs only these.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <sys/resource.h>
#include <unistd.h>

#include "core/convert/ffmpeg_utils.h"
#include "core/engine/download_worker.h"
#include "core/engine/engine.h"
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

// ---- throttled cases ----

// The Downloader's options as a new user has them: four fragments at once, aria2c when found.
DownloadOptions page_defaults(const QString& outdir) {
    DownloadOptions o;
    o.container = QStringLiteral("mp4");
    o.outdir = outdir;
    o.fragments = 4;
    try {
        o.aria2c = find_binary(QStringLiteral("aria2c"));
    } catch (const std::exception&) {
    }
    o.retry_sleep = engine_knows_retry_sleep(engine_version());
    return o;
}

qint64 time_worker_with(const QString& url, const DownloadOptions& options) {
    DownloadWorker worker(url, QString(), options);
    bool ok = false;
    QObject::connect(&worker, &DownloadWorker::finished_ok, [&ok](const QString&) { ok = true; });
    QObject::connect(&worker, &DownloadWorker::failed,
                     [](const QString& error) { std::fprintf(stderr, "worker: %s\n", qPrintable(error)); });
    QElapsedTimer timer;
    timer.start();
    worker.start();
    worker.wait();
    const qint64 ns = timer.nsecsElapsed();
    QCoreApplication::processEvents();
    return ok ? ns : -1;
}

// The bare engine with nothing but its own defaults, writing into `outdir`.
qint64 time_bare_defaults(const QString& url, const QString& outdir) {
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setChildProcessModifier([] { ::setsid(); });
    p.setWorkingDirectory(outdir);
    p.start(find_engine(),
            {QStringLiteral("--ignore-config"), QStringLiteral("--quiet"), QStringLiteral("--"), url});
    p.waitForFinished(-1);
    p.readAll();
    const qint64 ns = timer.nsecsElapsed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ns : -1;
}

// The one file a run left: its streams and whole-second length, or its bytes' hash.
QString made(const QString& dir, bool by_bytes) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    if (files.size() != 1)
        return QStringLiteral("%1 files").arg(files.size());
    if (by_bytes) {
        QFile file(files.first());
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("unreadable");
        return QString::fromLatin1(
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    // The names differ (the engine's default template adds the id); the content must not.
    const QString name = QDir(dir).relativeFilePath(files.first());
    return outputs(dir).value(0).mid(name.size() + 1);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Alternates the worker and the bare engine for `rounds` after a warm-up; false on a failure.
bool compare_throttled(const char* name, const QString& url, int rounds, bool by_bytes, double goal) {
    std::vector<double> worker_s;
    std::vector<double> bare_s;
    for (int i = -1; i < rounds; ++i) {
        QTemporaryDir a;
        QTemporaryDir b;
        const bool worker_first = i % 2 == 0;
        qint64 w = 0;
        qint64 t = 0;
        if (worker_first) {
            w = time_worker_with(url, page_defaults(a.path()));
            t = time_bare_defaults(url, b.path());
        } else {
            t = time_bare_defaults(url, b.path());
            w = time_worker_with(url, page_defaults(a.path()));
        }
        if (w < 0 || t < 0) {
            std::fprintf(stderr, "%s: a download failed\n", name);
            return false;
        }
        const QString by_worker = made(a.path(), by_bytes);
        const QString by_bare = made(b.path(), by_bytes);
        if (by_worker != by_bare) {
            std::fprintf(stderr, "%s: the two sides made different files:\n  worker: %s\n  bare:   %s\n",
                         name, qPrintable(by_worker), qPrintable(by_bare));
            return false;
        }
        if (i < 0) {
            std::printf("%s: each side made %s (warm-up: worker %.3f s, bare %.3f s)\n", name,
                        qPrintable(by_worker), w / 1e9, t / 1e9);
            continue;
        }
        worker_s.push_back(w / 1e9);
        bare_s.push_back(t / 1e9);
        std::printf("%s round %d (%s first): worker %.3f s, bare engine %.3f s\n", name, i + 1,
                    worker_first ? "worker" : "bare", w / 1e9, t / 1e9);
    }
    std::printf("%s: median worker %.3f s, median bare %.3f s, ratio %.3f (goal <= %.2f)\n", name,
                median(worker_s), median(bare_s), median(worker_s) / median(bare_s), goal);
    return true;
}

int run_throttled(int rounds) {
    QTemporaryDir root;
    // 30 fragments of half a second that do not compress away, and a direct file of about 8 MiB.
    QDir().mkpath(root.filePath(QStringLiteral("hls")));
    const bool media =
        fixtures::ffmpeg({QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=320x240:rate=25:duration=15"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("sine=duration=15"),
                          QStringLiteral("-vf"),
                          QStringLiteral("noise=alls=40:allf=t"),
                          QStringLiteral("-c:v"),
                          QStringLiteral("libx264"),
                          QStringLiteral("-preset"),
                          QStringLiteral("ultrafast"),
                          QStringLiteral("-b:v"),
                          QStringLiteral("5M"),
                          QStringLiteral("-g"),
                          QStringLiteral("12"),
                          QStringLiteral("-c:a"),
                          QStringLiteral("aac"),
                          QStringLiteral("-f"),
                          QStringLiteral("hls"),
                          QStringLiteral("-hls_time"),
                          QStringLiteral("0.5"),
                          QStringLiteral("-hls_playlist_type"),
                          QStringLiteral("vod"),
                          root.filePath(QStringLiteral("hls/stream.m3u8"))}) &&
        fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=640x360:rate=25:duration=8"), QStringLiteral("-vf"),
                          QStringLiteral("noise=alls=60:allf=t"), QStringLiteral("-c:v"),
                          QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                          QStringLiteral("-b:v"), QStringLiteral("8M"), QStringLiteral("-fs"),
                          QStringLiteral("8000000"), root.filePath(QStringLiteral("direct.mp4"))});
    if (!media) {
        std::fprintf(stderr, "ffmpeg could not make the media\n");
        return 1;
    }
    const int fragments = static_cast<int>(
        QDir(root.filePath(QStringLiteral("hls"))).entryList({QStringLiteral("*.ts")}, QDir::Files).size());
    std::printf("throttled: %d fragments, direct file %lld bytes\n", fragments,
                QFileInfo(root.filePath(QStringLiteral("direct.mp4"))).size());
    fixtures::MediaServer server(root.path(), {QStringLiteral("--first-byte-ms"), QStringLiteral("200"),
                                               QStringLiteral("--rate"), QStringLiteral("1048576")});
    if (!server.ok()) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    if (!compare_throttled("throttled HLS", server.url(QStringLiteral("hls/stream.m3u8")), rounds, false,
                           0.45))
        return 1;
    if (page_defaults(QString()).aria2c.isEmpty()) {
        std::printf("direct file: aria2c is not installed; skipped\n");
        return 0;
    }
    if (!compare_throttled("direct file", server.url(QStringLiteral("direct.mp4")), rounds, true, 0.60))
        return 1;
    return 0;
}

// ---- the check of a saved file ----

struct Cost {
    double wall = 0; // seconds
    double cpu = 0;  // user and system seconds of the children it waited for
};

double seconds_of(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

Cost cost_of(const std::function<void()>& run) {
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    QElapsedTimer timer;
    timer.start();
    run();
    const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    return {wall, seconds_of(after.ru_utime) + seconds_of(after.ru_stime) - seconds_of(before.ru_utime) -
                      seconds_of(before.ru_stime)};
}

// The check as it was: ffprobe for the streams and length, then ffmpeg decoding the last three
// seconds with its default threads.
bool old_check(const QString& path) {
    const CapturedRun probe =
        run_captured(find_ffprobe(),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                      QStringLiteral("format=duration:stream=codec_type:stream_disposition=attached_pic"),
                      QStringLiteral("-of"), QStringLiteral("json"), path},
                     30'000);
    const CapturedRun tail = run_captured(
        find_ffmpeg(),
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"),
         QStringLiteral("error"), QStringLiteral("-sseof"), QStringLiteral("-3"), QStringLiteral("-i"), path,
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-progress"), QStringLiteral("pipe:1"),
         QStringLiteral("-nostats"), QStringLiteral("-")},
        120'000);
    return probe.exit_code == 0 && tail.exit_code == 0;
}

int run_check(int rounds) {
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("direct.mp4"));
    if (!fixtures::ffmpeg({QStringLiteral("-f"),
                           QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=1280x720:rate=25:duration=60"),
                           QStringLiteral("-f"),
                           QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           QStringLiteral("sine=duration=60"),
                           QStringLiteral("-vf"),
                           QStringLiteral("noise=alls=20:allf=t"),
                           QStringLiteral("-c:v"),
                           QStringLiteral("libx264"),
                           QStringLiteral("-preset"),
                           QStringLiteral("veryfast"),
                           QStringLiteral("-b:v"),
                           QStringLiteral("8M"),
                           QStringLiteral("-maxrate"),
                           QStringLiteral("8M"),
                           QStringLiteral("-bufsize"),
                           QStringLiteral("16M"),
                           QStringLiteral("-c:a"),
                           QStringLiteral("aac"),
                           path})) {
        std::fprintf(stderr, "ffmpeg could not make the media\n");
        return 1;
    }
    std::printf("check: direct file of %lld bytes\n", QFileInfo(path).size());
    SavedFileExpectation expected;
    expected.ffmpeg = find_ffmpeg();
    expected.audio = true;
    expected.video = true;
    const QString ffprobe = find_ffprobe();
    std::vector<double> old_wall, old_cpu, new_wall, new_cpu;
    for (int i = -1; i < rounds; ++i) {
        bool old_ok = false;
        std::optional<QString> problem = QStringLiteral("not run");
        const auto old_run = [&] { old_ok = old_check(path); };
        const auto new_run = [&] { problem = saved_file_problem(ffprobe, path, expected); };
        Cost before;
        Cost now;
        if (i % 2 == 0) {
            before = cost_of(old_run);
            now = cost_of(new_run);
        } else {
            now = cost_of(new_run);
            before = cost_of(old_run);
        }
        if (!old_ok || problem) {
            std::fprintf(stderr, "check: the file did not pass: %s\n",
                         qPrintable(problem.value_or(QString())));
            return 1;
        }
        if (i < 0)
            continue;
        old_wall.push_back(before.wall);
        old_cpu.push_back(before.cpu);
        new_wall.push_back(now.wall);
        new_cpu.push_back(now.cpu);
        std::printf(
            "check round %d: now %.3f s wall %.3f s processor, as it was %.3f s wall %.3f s processor\n",
            i + 1, now.wall, now.cpu, before.wall, before.cpu);
    }
    std::printf("check: median now %.3f s wall %.3f s processor; as it was %.3f s wall %.3f s processor; "
                "processor ratio %.3f\n",
                median(new_wall), median(new_cpu), median(old_wall), median(old_cpu),
                median(new_cpu) / median(old_cpu));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    if (qEnvironmentVariableIsEmpty("ORVELLA_SOURCE_DIR"))
        qputenv("ORVELLA_SOURCE_DIR", QByteArray(ORVELLA_SOURCE_DIR));
    // Each line as it comes, also into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 2 && QByteArray(argv[2]) == "throttled")
        return run_throttled(std::max(3, rounds));
    if (argc > 2 && QByteArray(argv[2]) == "check")
        return run_check(std::max(3, rounds));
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
    std::printf("ratio worker/bare: %.3f (goal <= 1.05)\n", double(worker_total) / double(bare_total));
    std::printf(
        "Both sides run the same arguments in a session of their own and make the same file; the "
        "worker's run also has a parent-death signal and a group watcher, PYTHONIOENCODING=utf-8 and "
        "PYTHONUNBUFFERED=1 in its environment, reads its progress lines as they come, checks the file "
        "with ffprobe, moves it out of its staging folder and starts a thread; the bare run inherits "
        "this environment and is read once at its end.\n");
    if (argc > 2 && QByteArray(argv[2]) == "stream")
        return 0;
    if (const int failed = run_check(std::max(3, rounds)))
        return failed;
    return run_throttled(std::max(3, rounds));
}
