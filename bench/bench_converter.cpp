// The conversion workers against bare ffmpeg run with the very arguments the workers build, in one
// run: audio single pass, audio two-pass EBU R128, and video in H.264, H.265 and AV1. Each round
// times both sides, the order alternating (worker first, then bare first), after one warm-up round
// that is not counted.
// Prints the ratio of total times (worker / bare); the goal is at most 1.05.
#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/convert/converter_worker.h"
#include "core/convert/ffmpeg_utils.h"

using namespace orvella;

namespace {

// The caller gives the inputs, codecs and output path; -y lets ffmpeg overwrite without asking. A
// program that cannot start, runs past five minutes or exits with an error gives false.
bool make_media(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                  QStringLiteral("error"), QStringLiteral("-y")} +
                                          args);
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs a program to its end, draining its output as the worker does; returns whether it succeeded.
bool run_bare(const QString& program, const QStringList& args, QByteArray* err = nullptr) {
    QProcess p;
    // With an empty standard input, ffmpeg cannot wait for keys or take them from the terminal.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    // This check must come before the loop below: waitForFinished also returns false for a process
    // that is not running, so a program that failed to start would keep the loop going forever.
    if (!p.waitForStarted(-1))
        return false;
    // Wakes at least every 100 ms to discard the progress text, which would otherwise pile up in
    // QProcess's buffer. Standard error is left there for the caller who asks for it.
    while (!p.waitForFinished(100))
        p.readAllStandardOutput();
    p.readAllStandardOutput();
    // Filled even when the program exits with an error, but left untouched when it never started.
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Expects a worker that has not been started; it is built by the caller, so its construction is
// not timed. Returns nanoseconds, or -1 if finished_ok never came.
qint64 time_worker(ConversionWorkerBase& worker) {
    bool ok = false;
    // Without a context object the lambda runs directly in the emitting thread. Reading ok is
    // sound because wait() returns only after that thread has ended.
    QObject::connect(&worker, &ConversionWorkerBase::finished_ok, [&ok](const QString&) { ok = true; });
    QElapsedTimer timer;
    timer.start();
    worker.start();
    worker.wait();
    const qint64 ns = timer.nsecsElapsed();
    // Events the worker left for this thread are handled after the clock is read, so they do not
    // count against it.
    QCoreApplication::processEvents();
    return ok ? ns : -1;
}

// The bare side does the worker's own steps with nothing around them: the one ffprobe run, the
// measuring pass where there is one, then the conversion command taken from the worker's builder.
qint64 time_bare_audio(const QString& src, const QString& out, const ConvertOptions& options) {
    // Looked up before the clock starts, unlike ffprobe below, whose lookup is timed.
    const QString ffmpeg = find_ffmpeg();
    QElapsedTimer timer;
    timer.start();
    const MediaProbe source = probe_media(find_ffprobe(), src);
    // These filters serve as they are in a single pass; in EBU mode they are replaced once the
    // loudness has been measured.
    QStringList filters = audio_filters(options);
    if (options.norm_mode == QLatin1String("ebu")) {
        QByteArray err;
        run_bare(ffmpeg, loudness_probe_args(src, DEFAULT_LUFS, DEFAULT_TRUE_PEAK, DEFAULT_LRA), &err);
        // Picks quoted name and value pairs out of the log text: "input_i" : "-23.50" becomes the
        // key input_i with the value -23.50. Being static, the expression is built once and reused
        // in later rounds.
        static const QRegularExpression pair(QStringLiteral("\"(\\w+)\"\\s*:\\s*\"([^\"]*)\""));
        QMap<QString, QString> measured;
        for (auto it = pair.globalMatch(QString::fromUtf8(err)); it.hasNext();) {
            const auto m = it.next();
            measured.insert(m.captured(1), m.captured(2));
        }
        // The second pass needs the measured values, so the measuring run has to end before this
        // filter list can be made.
        filters = audio_filters(options, loudnorm_second_pass(measured, options.lufs_target));
    }
    const bool ok =
        run_bare(ffmpeg, progress_run_args(audio_convert_cmd({ffmpeg, src, out}, QStringLiteral("mp3"),
                                                             options, filters, source)));
    const qint64 ns = timer.nsecsElapsed();
    return ok ? ns : -1;
}

// Takes the same route as the audio version without filters or a measuring pass: one probe, then
// one conversion. The probe comes first because the command builder takes its result.
qint64 time_bare_video(const QString& src, const QString& out, const VideoConvertOptions& options) {
    const QString ffmpeg = find_ffmpeg();
    QElapsedTimer timer;
    timer.start();
    const MediaProbe source = probe_media(find_ffprobe(), src);
    const bool ok = run_bare(ffmpeg, progress_run_args(video_convert_cmd(
                                         {ffmpeg, src, out}, QStringLiteral("mp4"), options, source)));
    const qint64 ns = timer.nsecsElapsed();
    return ok ? ns : -1;
}

// Pairs the two ways of doing one conversion. Both functions take the round's output folder and
// return nanoseconds, or a negative number on failure, which run_case relies on.
struct Case {
    const char* name;
    std::function<qint64(const QString& outdir)> worker;
    std::function<qint64(const QString& outdir)> bare;
};

// Returns true when every conversion succeeded, whether or not the ratio meets the goal. An even
// number of rounds gives each side the first turn equally often: with 4, the worker leads in
// rounds 1 and 3 and the bare side in 2 and 4.
bool run_case(const Case& c, int rounds) {
    qint64 worker_total = 0;
    qint64 bare_total = 0;
    for (int i = 0; i <= rounds; ++i) {
        const bool warm_up = i == 0;
        const bool worker_first = i % 2 == 1;
        // Both sides write into this folder, and it is removed at the end of the round, so no
        // output from one round is there to affect the names or the disk space of the next.
        QTemporaryDir out;
        qint64 w = 0;
        qint64 b = 0;
        if (worker_first) {
            w = c.worker(out.path());
            b = c.bare(out.path());
        } else {
            b = c.bare(out.path());
            w = c.worker(out.path());
        }
        // Checked before the warm-up is set aside, so a failure there ends the case too, and a -1
        // never reaches the totals.
        if (w < 0 || b < 0) {
            std::fprintf(stderr, "%s: a conversion failed\n", c.name);
            return false;
        }
        if (warm_up) {
            std::printf("%s warm-up: worker %.3f s, bare ffmpeg %.3f s (not counted)\n", c.name, w / 1e9,
                        b / 1e9);
            continue;
        }
        // Summing before dividing lets longer rounds weigh more: worker times of 2 s and 4 s
        // against 2 s and 3 s give 6 / 5 = 1.2, not the mean of the two ratios, 1.167.
        worker_total += w;
        bare_total += b;
        std::printf("%s round %d (%s first): worker %.3f s, bare ffmpeg %.3f s\n", c.name, i,
                    worker_first ? "worker" : "bare", w / 1e9, b / 1e9);
    }
    std::printf("%s ratio worker/bare: %.3f (goal <= 1.05)\n\n", c.name,
                double(worker_total) / double(bare_total));
    // Output to a pipe or file is buffered, so this shows a finished case before the next long one
    // begins.
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 4;
    // Holds both sources for all cases, so it must outlive the loop at the end.
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("source.wav"));
    const QString video = dir.filePath(QStringLiteral("source.mkv"));
    // The tone lasts 120 s and its level swings between 0.2 and 1.0 of its peak every 3 s, giving
    // the loudness pass something that varies. The video is 8 s at 25 frames a second, 200 frames.
    // If the audio fails, the video is not attempted.
    if (!make_media({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("aevalsrc=0.05*sin(2*PI*440*t)*(0.6+0.4*sin(2*PI*t/3)):s=44100:d=120"),
                     audio}) ||
        !make_media({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=320x240:rate=25:duration=8"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=8"),
                     QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                     QStringLiteral("ultrafast"), QStringLiteral("-c:a"), QStringLiteral("aac"), video})) {
        std::fprintf(stderr, "ffmpeg could not make the sources\n");
        return 1;
    }
    std::printf("Both sides run the same ffmpeg arguments (with -progress pipe:1 -nostats) after the same\n"
                "ffprobe run. What only the worker does: its thread, reading and throttling the progress\n"
                "lines into signals, standard error into a temporary file, reserving a hidden temporary\n"
                "output and renaming it to a free final name, and setting the output's date. In EBU mode\n"
                "the bare side parses the measurement with one regular expression.\n\n");

    ConvertOptions single;
    single.bitrate = 192;
    // A copy of single, so the two audio cases differ in norm_mode alone; likewise the H.265 and
    // AV1 options differ from balanced only in the encoder.
    ConvertOptions ebu = single;
    ebu.norm_mode = QStringLiteral("ebu");
    VideoConvertOptions balanced;
    VideoConvertOptions hevc = balanced;
    hevc.encoder = QStringLiteral("libx265");
    VideoConvertOptions av1 = balanced;
    av1.encoder = QStringLiteral("libsvtav1");
    // The returned functions run long after this call, so they keep their own copy of the options.
    // The source path is held by reference and must stay alive in main.
    const auto audio_case = [&audio](const char* name, const ConvertOptions& options) {
        return Case{name,
                    [&audio, options](const QString& outdir) {
                        // Each call builds a new worker, which is destroyed on return after
                        // time_worker has waited for its thread.
                        ConvertWorker worker(audio, outdir, QStringLiteral("mp3"), options);
                        return time_worker(worker);
                    },
                    [&audio, options](const QString& outdir) {
                        return time_bare_audio(audio, outdir + QStringLiteral("/bare.mp3"), options);
                    }};
    };
    const auto video_case = [&video](const char* name, const VideoConvertOptions& options) {
        return Case{name,
                    [&video, options](const QString& outdir) {
                        VideoConvertWorker worker(video, outdir, QStringLiteral("mp4"), options);
                        return time_worker(worker);
                    },
                    [&video, options](const QString& outdir) {
                        return time_bare_video(video, outdir + QStringLiteral("/bare.mp4"), options);
                    }};
    };
    const Case cases[] = {
        audio_case("audio mp3, single pass", single),
        audio_case("audio mp3, two-pass EBU R128", ebu),
        Case{"video mp4, balanced",
             [&video, &balanced](const QString& outdir) {
                 // Unlike the cases from the helpers, this one refers to balanced itself, so
                 // changing balanced before the loop would change what is measured here.
                 VideoConvertWorker worker(video, outdir, QStringLiteral("mp4"), balanced);
                 return time_worker(worker);
             },
             [&video, &balanced](const QString& outdir) {
                 return time_bare_video(video, outdir + QStringLiteral("/bare.mp4"), balanced);
             }},
        video_case("video mp4 H.265 (libx265), balanced", hevc),
        video_case("video mp4 AV1 (libsvtav1), balanced", av1),
    };
    // Cases run one after another, so they do not compete for the processor. With 4 rounds each
    // makes (4 + 1) x 2 = 10 conversions, 50 in all. The first failure skips the remaining cases
    // and sets exit code 1; a missed goal does not.
    for (const Case& c : cases) {
        if (!run_case(c, rounds))
            return 1;
    }
    return 0;
}
