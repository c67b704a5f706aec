// Loudness measuring and levelling against the reference loudness tagger, in one run:
// - tag-only levelling of 50 files (20 MP3, 20 FLAC, 10 Opus of 20 s, one album per format),
//   track and album, our tagger with its default lanes against `loudgain -s i` and `loudgain -a -s i`
//   on copies of the same files, rounds alternating which side goes first; prints the ratio of
//   total times (goal <= 0.5) and the largest gain difference (goal <= 0.1 dB);
// - EBU R128 to -14 and -23 LUFS on ten files of different levels: the largest miss of the target
//   among the files whose plain gain the true-peak limit allows (goal <= 0.2 LU), and the levels
//   of those the limit held lower.
#include <cmath>
#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "core/convert/converter_worker.h"
#include "core/convert/gain_tags.h"
#include "core/convert/loudness_meter.h"

using namespace orvella;

namespace {

// True only when the program started, ended by itself within ten minutes and returned 0. A program
// that is not installed also gives false, since the wait fails at once. All three streams go to
// the null device, so a child can't wait for input and its messages are lost; callers report the
// failure.
bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The codec arguments stand after the input, so ffmpeg applies them to the output; the container
// follows from the extension of `path`. An existing file is overwritten.
bool make(const QString& path, const QString& source, const QStringList& codec) {
    return run(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"), source} +
                   codec + QStringList{path});
}

// Programme-like material: noise of a colour and level of its own, swelling slowly.
QString programme(int i, double seconds) {
    static const char* const colours[] = {"pink", "brown", "white"};
    // The index alone fixes the sound, so a run can be repeated. For i = 4: brown noise, amplitude
    // 0.05 + 0.08 * 4 = 0.37, seed 5, and a volume that swings between 0.10 and 1.00 with
    // sin(t/2), about 12.6 seconds a swell.
    return QStringLiteral("anoisesrc=color=%1:sample_rate=44100:amplitude=%2:seed=%3:duration=%4,"
                          "volume='0.55+0.45*sin(t/%5)':eval=frame,aformat=channel_layouts=stereo")
        .arg(QLatin1String(colours[i % 3]))
        .arg(0.05 + 0.08 * (i % 7))
        .arg(i + 1)
        .arg(seconds)
        .arg(2 + i % 4);
}

// One format's files, tagged together as an album. `ext` picks the container and also starts each
// file name; `codec` holds ffmpeg output arguments.
struct Album {
    QString ext;
    QStringList codec;
    int count;
};

// Tags that can't be read become an empty map, which gain_db turns into 0 dB. A file tagged by one
// side only therefore shows up as a difference the size of its gain.
QMap<QString, QString> tags_of(const QString& path) {
    try {
        return read_gain_tags(path);
    } catch (const std::exception&) {
        return {};
    }
}

double gain_db(const QMap<QString, QString>& tags, const QString& kind) {
    if (tags.contains(QStringLiteral("R128_%1_GAIN").arg(kind)))
        return tags.value(QStringLiteral("R128_%1_GAIN").arg(kind)).toDouble() / 256.0;
    return tags.value(QStringLiteral("REPLAYGAIN_%1_GAIN").arg(kind))
        .split(QLatin1Char(' '))
        .value(0)
        .toDouble();
}

// Keeps the order and the names, so the same index means the same source in both sides' lists.
// QFile::copy does not replace an existing file, so names must differ across all albums that share
// `dir`.
QStringList copy_all(const QStringList& files, const QString& dir) {
    QStringList out;
    for (const QString& f : files) {
        out << QDir(dir).filePath(QFileInfo(f).fileName());
        QFile::copy(f, out.last());
    }
    return out;
}

// False means loudgain could not be run; a missed goal is only printed.
bool tag_only(const QList<QStringList>& albums, int rounds, bool album_mode) {
    const char* mode = album_mode ? "album" : "track";
    qint64 ours_total = 0;
    qint64 theirs_total = 0;
    double worst = 0;
    const int lanes = default_measuring_lanes();
    // The bound is inclusive because round 0 is the warm-up: 4 rounds make five passes, of which
    // four count.
    for (int round = 0; round <= rounds; ++round) {
        // New copies each round, so neither side meets tags left by an earlier one. Copying
        // happens before either clock starts.
        QTemporaryDir ours_dir;
        QTemporaryDir theirs_dir;
        QList<QStringList> ours;
        QList<QStringList> theirs;
        for (const QStringList& files : albums) {
            ours << copy_all(files, ours_dir.path());
            theirs << copy_all(files, theirs_dir.path());
        }
        // One tagger serves all albums, and setting it up is part of the measured time.
        const auto time_ours = [&] {
            QElapsedTimer t;
            t.start();
            GainTagger tagger({}, lanes);
            for (const QStringList& files : std::as_const(ours)) {
                if (album_mode)
                    tagger.tag_album(files);
                else
                    tagger.tag_files(files);
            }
            return t.nsecsElapsed();
        };
        // Starts one loudgain process per album, so process start is counted too. -1 marks a
        // failure; the cast keeps the lambda's two return types equal.
        const auto time_theirs = [&] {
            QElapsedTimer t;
            t.start();
            for (const QStringList& files : std::as_const(theirs)) {
                QStringList args = {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("i")};
                if (album_mode)
                    args.prepend(QStringLiteral("-a"));
                if (!run(QStringLiteral("loudgain"), args + files))
                    return qint64(-1);
            }
            return t.nsecsElapsed();
        };
        const bool ours_first = round % 2 == 1;
        qint64 o = 0;
        qint64 r = 0;
        if (ours_first) {
            o = time_ours();
            r = time_theirs();
        } else {
            r = time_theirs();
            o = time_ours();
        }
        if (r < 0) {
            std::fprintf(stderr, "loudgain failed\n");
            return false;
        }
        // Runs before the warm-up is skipped, so round 0 counts towards the largest difference
        // though not towards the times.
        for (qsizetype a = 0; a < ours.size(); ++a) {
            for (qsizetype i = 0; i < ours[a].size(); ++i) {
                const auto mine = tags_of(ours[a][i]);
                const auto reference = tags_of(theirs[a][i]);
                worst = std::max(worst, std::abs(gain_db(mine, QStringLiteral("TRACK")) -
                                                 gain_db(reference, QStringLiteral("TRACK"))));
                if (album_mode)
                    worst = std::max(worst, std::abs(gain_db(mine, QStringLiteral("ALBUM")) -
                                                     gain_db(reference, QStringLiteral("ALBUM"))));
            }
        }
        if (round == 0) {
            std::printf("tag-only %s warm-up: ours %.3f s, loudgain %.3f s (not counted)\n", mode, o / 1e9,
                        r / 1e9);
            continue;
        }
        ours_total += o;
        theirs_total += r;
        std::printf("tag-only %s round %d (%s first): ours %.3f s (%d lanes), loudgain %.3f s\n", mode, round,
                    ours_first ? "ours" : "loudgain", o / 1e9, lanes, r / 1e9);
    }
    std::printf(
        "tag-only %s ratio ours/loudgain: %.3f (goal <= 0.5); largest gain difference %.3f dB (goal <= "
        "0.1)\n\n",
        mode, double(ours_total) / double(theirs_total), worst);
    std::fflush(stdout);
    return true;
}

// Noise files take programme's text for index i * 3 and swap its amplitude. The text searched for
// must be formatted just as programme writes it, or nothing is replaced and the level stays. For i
// = 1, index 3 gives amplitude=0.29, which becomes 0.01 + 0.09 = 0.10. False means a source could
// not be made.
bool ebu(const QString& dir) {
    QStringList sources;
    for (int i = 0; i < 10; ++i) {
        sources << QDir(dir).filePath(QStringLiteral("level%1.wav").arg(i));
        // Levels from about -45 to -12 LUFS; every third file is a tone with little crest.
        const QString source =
            i % 3 == 2 ? QStringLiteral("aevalsrc=%1*sin(2*PI*%2*t)*(0.7+0.3*sin(2*PI*t/4)):s=48000:d=20")
                             .arg(0.01 + 0.03 * i)
                             .arg(220 + 40 * i)
                       : programme(i * 3, 20).replace(
                             QStringLiteral("amplitude=%1").arg(0.05 + 0.08 * ((i * 3) % 7)),
                             QStringLiteral("amplitude=%1").arg(0.01 + 0.09 * i));
        // The tone has a single expression and so one channel; this makes it stereo like the
        // noise.
        if (!make(sources.last(), source, {QStringLiteral("-ac"), QStringLiteral("2")}))
            return false;
    }
    const QString ffmpeg = find_ffmpeg();
    for (const double target : {-14.0, -23.0}) {
        QTemporaryDir out;
        double worst = 0;
        int allowed = 0;
        QStringList held;
        std::vector<std::unique_ptr<ConvertWorker>> workers;
        ConvertOptions o;
        o.norm_mode = QStringLiteral("ebu");
        o.lufs_target = target;
        for (const QString& src : std::as_const(sources))
            workers.push_back(std::make_unique<ConvertWorker>(src, out.path(), QStringLiteral("mp3"), o));
        // Starting and waiting are separate loops so that the conversions overlap. All must have
        // ended before the outputs are measured.
        for (auto& w : workers)
            w->start();
        for (auto& w : workers)
            w->wait();
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const TrackLoudness before = measure_loudness(ffmpeg, sources[i]);
            const TrackLoudness after = measure_loudness(
                ffmpeg, out.filePath(QFileInfo(sources[i]).completeBaseName() + QStringLiteral(".mp3")));
            // Plain gain moves the peak as far as the loudness: a source at -20 LUFS and -9 dBTP
            // needs +6 dB for -14 LUFS, which puts its peak at -3 dBTP.
            const bool fits = before.true_peak_db() + (target - before.integrated()) <= DEFAULT_TRUE_PEAK;
            std::printf("  %s: source %.2f LUFS %.2f dBTP -> %.2f LUFS %.2f dBTP%s\n",
                        qPrintable(QFileInfo(sources[i]).fileName()), before.integrated(),
                        before.true_peak_db(), after.integrated(), after.true_peak_db(),
                        fits ? "" : " (peak limit)");
            // A file held back by its peak can't reach the target, so its level is listed instead
            // of counting as a miss.
            if (fits) {
                ++allowed;
                worst = std::max(worst, std::abs(after.integrated() - target));
            } else {
                held << QString::number(after.integrated(), 'f', 2);
            }
        }
        std::printf(
            "EBU R128 to %.0f LUFS: largest miss %.3f LU over %d files the peak limit allows (goal <= 0.2); "
            "held by the limit: %s\n\n",
            target, worst, allowed, held.isEmpty() ? "none" : qPrintable(held.join(QStringLiteral(", "))));
        std::fflush(stdout);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 4;
    QTemporaryDir dir;
    const QList<Album> kinds = {
        {QStringLiteral("mp3"),
         {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
          QStringLiteral("192k")},
         20},
        {QStringLiteral("flac"), {QStringLiteral("-c:a"), QStringLiteral("flac")}, 20},
        {QStringLiteral("opus"),
         {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("96k")},
         10},
    };
    QList<QStringList> albums;
    // Runs on across the formats while `i` restarts, so each of the 50 files has its own seed.
    int n = 0;
    for (const Album& kind : kinds) {
        QStringList files;
        for (int i = 0; i < kind.count; ++i, ++n) {
            // The format at the front keeps names apart once copy_all puts all albums in one
            // directory.
            files << dir.filePath(
                QStringLiteral("%1-%2.%3").arg(kind.ext).arg(i, 2, 10, QLatin1Char('0')).arg(kind.ext));
            if (!make(files.last(), programme(n, 20), kind.codec)) {
                std::fprintf(stderr, "could not make %s\n", qPrintable(files.last()));
                return 1;
            }
        }
        albums << files;
    }
    // Stops at the first part that fails. Exit code 0 says that the measurements ran, not that the
    // goals were met.
    if (!tag_only(albums, rounds, false) || !tag_only(albums, rounds, true) || !ebu(dir.path()))
        return 1;
    return 0;
}
