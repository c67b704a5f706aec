// The EBU R128 meter on ffmpeg's decoded samples: track and album gains against the reference
// loudness tagger on copies of the same files, the untouched audio, lanes, errors and cancel.
#include <atomic>
#include <cmath>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/convert/gain_tags.h"
#include "core/convert/loudness_meter.h"
#include "fixtures/media.h"

using namespace orvella;

namespace {

/// ffmpeg's MD5 of the audio stream's packets, as stored.
QByteArray audio_md5(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c"),
             QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput().trimmed();
}

/// The gains a file's tags give (dB, ReplayGain's sense: what to add to reach the reference);
/// Opus's Q7.8 R128 gains are turned into dB against their own reference.
struct Gains {
    double track = qQNaN();
    double album = qQNaN();
};

Gains gains_of(const QString& path) {
    Gains gains;
    const QMap<QString, QString> tags = read_gain_tags(path);
    const auto db = [](const QString& text) { return text.split(QLatin1Char(' ')).value(0).toDouble(); };
    if (tags.contains(QStringLiteral("R128_TRACK_GAIN"))) {
        gains.track = tags.value(QStringLiteral("R128_TRACK_GAIN")).toDouble() / 256.0;
        if (tags.contains(QStringLiteral("R128_ALBUM_GAIN")))
            gains.album = tags.value(QStringLiteral("R128_ALBUM_GAIN")).toDouble() / 256.0;
        return gains;
    }
    if (tags.contains(QStringLiteral("REPLAYGAIN_TRACK_GAIN")))
        gains.track = db(tags.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")));
    if (tags.contains(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")))
        gains.album = db(tags.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")));
    return gains;
}

/// Three tracks of different levels and lengths, one of them mono and one so quiet that the
/// album's gate leaves it out.
QStringList make_album(const QDir& dir, const QString& ext, const QString& codec) {
    const QStringList sources = {
        QStringLiteral("anoisesrc=color=pink:amplitude=0.8:duration=6:sample_rate=44100:seed=1"),
        QStringLiteral("sine=frequency=550:sample_rate=44100:duration=4,volume=-6dB"),
        QStringLiteral("anoisesrc=color=brown:amplitude=0.1:duration=9:sample_rate=44100:seed=2"),
    };
    const QStringList channels = {QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("2")};
    QStringList paths;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("track%1.%2").arg(i + 1).arg(ext));
        if (!fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               sources[i], QStringLiteral("-ac"), channels[i], QStringLiteral("-c:a"), codec,
                               path}))
            return {};
        paths << path;
    }
    return paths;
}

bool run_reference(const QStringList& args) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("loudgain"), args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestLoudnessMeter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Installed by the setup script as the yardstick.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("loudgain")).isEmpty(),
                 "loudgain is not installed (scripts/setup installs it)");
    }

    void gains_agree_with_reference_data() {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("album");
        QTest::newRow("FLAC album") << QStringLiteral("flac") << QStringLiteral("flac") << true;
        QTest::newRow("MP3 album") << QStringLiteral("mp3") << QStringLiteral("libmp3lame") << true;
        QTest::newRow("Opus album") << QStringLiteral("opus") << QStringLiteral("libopus") << true;
        QTest::newRow("M4A tracks") << QStringLiteral("m4a") << QStringLiteral("aac") << false;
    }

    // Our track and album gains are the reference tagger's within 0.1 dB; the audio is untouched.
    void gains_agree_with_reference() {
        QFETCH(QString, ext);
        QFETCH(QString, codec);
        QFETCH(bool, album);
        QTemporaryDir ours_dir;
        QTemporaryDir theirs_dir;
        const QStringList ours = make_album(QDir(ours_dir.path()), ext, codec);
        QCOMPARE(ours.size(), 3);
        QStringList theirs;
        QList<QByteArray> md5s;
        for (const QString& path : ours) {
            theirs << QDir(theirs_dir.path()).filePath(QFileInfo(path).fileName());
            QVERIFY(QFile::copy(path, theirs.last()));
            md5s << audio_md5(path);
            QVERIFY(!md5s.last().isEmpty());
        }
        QStringList reference_args = {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("i")};
        if (album)
            reference_args.prepend(QStringLiteral("-a"));
        QVERIFY(run_reference(reference_args + theirs));

        GainTagger tagger({}, 3);
        QCOMPARE(album ? tagger.tag_album(ours) : tagger.tag_files(ours), 3);
        for (qsizetype i = 0; i < ours.size(); ++i) {
            const Gains mine = gains_of(ours[i]);
            const Gains reference = gains_of(theirs[i]);
            QVERIFY2(
                std::abs(mine.track - reference.track) <= 0.1,
                qPrintable(
                    QStringLiteral("%1 track: %2 vs %3").arg(ours[i]).arg(mine.track).arg(reference.track)));
            if (album)
                QVERIFY2(std::abs(mine.album - reference.album) <= 0.1,
                         qPrintable(QStringLiteral("%1 album: %2 vs %3")
                                        .arg(ours[i])
                                        .arg(mine.album)
                                        .arg(reference.album)));
            else
                QVERIFY(std::isnan(mine.album));
            QCOMPARE(audio_md5(ours[i]), md5s[i]);
        }
    }

    void known_levels_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("peak");
        // A 997 Hz tone at -20 dBFS reads -20 LUFS in both channels and -23 LUFS in one.
        const QString tone = QStringLiteral("aevalsrc=0.1*sin(2*PI*997*t):s=48000:d=5");
        QTest::newRow("stereo") << tone + QStringLiteral(",pan=stereo|FL=c0|FR=c0") << 2 << -20.0 << -20.0;
        QTest::newRow("mono") << tone << 1 << -23.0 << -20.0;
        QTest::newRow("5.1, LFE not counted")
            << tone + QStringLiteral(",pan=5.1|FL=c0|FR=c0|LFE=c0") << 6 << -20.0 << -20.0;
        QTest::newRow("4.0, back centre counted")
            << tone + QStringLiteral(",pan=4.0|c3=c0") << 4 << -23.0 << -20.0;
        QTest::newRow("5.1, surround weighted")
            << tone + QStringLiteral(",pan=5.1|BL=c0") << 6 << -21.49 << -20.0;
    }

    // The meter reads the levels the standard gives for plain tones.
    void known_levels() {
        QFETCH(QString, filter);
        QFETCH(int, channels);
        QFETCH(double, lufs);
        QFETCH(double, peak);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tone.wav"));
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), filter,
                                  QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), path}));
        const TrackLoudness meter = measure_loudness(find_ffmpeg(), path);
        QCOMPARE(meter.channels(), unsigned(channels));
        QCOMPARE(meter.sample_rate(), 48000ul);
        QVERIFY2(std::abs(meter.integrated() - lufs) < 0.05, qPrintable(QString::number(meter.integrated())));
        QVERIFY2(std::abs(meter.true_peak_db() - peak) < 0.1,
                 qPrintable(QString::number(meter.true_peak_db())));
        QVERIFY(std::abs(meter.seconds() - 5.0) < 0.01);
        QVERIFY(meter.range() < 0.5);
    }

    // Silence has no integrated loudness; a file without audio fails with its name.
    void silence_and_files_without_audio() {
        QTemporaryDir dir;
        const QString silent = dir.filePath(QStringLiteral("silent.wav"));
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("anullsrc=duration=2"), silent}));
        QVERIFY(!std::isfinite(measure_loudness(find_ffmpeg(), silent).integrated()));

        const QString text = dir.filePath(QStringLiteral("notes.mp3"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not audio at all\n");
        file.close();
        try {
            measure_loudness(find_ffmpeg(), text);
            QFAIL("a file without audio was measured");
        } catch (const ToolError& error) {
            QVERIFY2(error.text().contains(QStringLiteral("notes.mp3")), qPrintable(error.text()));
        }
    }

    // Lanes change nothing but the time: the same values in the same order; one bad file fails
    // the set with its own name.
    void lanes_keep_order_and_values() {
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 5; ++i) {
            paths << dir.filePath(QStringLiteral("t%1.flac").arg(i));
            QVERIFY(fixtures::make_tone(paths.last(), 1.0 + i, 0.0, 44100, QString::number(-10 - 3 * i)));
        }
        const std::vector<TrackLoudness> one = measure_loudness_all(find_ffmpeg(), paths, 1);
        const std::vector<TrackLoudness> four = measure_loudness_all(find_ffmpeg(), paths, 4);
        QCOMPARE(one.size(), size_t(5));
        QCOMPARE(four.size(), size_t(5));
        for (size_t i = 0; i < 5; ++i) {
            QCOMPARE(four[i].integrated(), one[i].integrated());
            QVERIFY(std::abs(four[i].seconds() - (1.0 + double(i))) < 0.01);
            if (i > 0)
                QVERIFY(four[i].integrated() < four[i - 1].integrated() - 2.5);
        }
        paths.insert(2, dir.filePath(QStringLiteral("missing.flac")));
        try {
            measure_loudness_all(find_ffmpeg(), paths, 4);
            QFAIL("a missing file was measured");
        } catch (const ToolError& error) {
            QVERIFY2(error.text().contains(QStringLiteral("missing.flac")), qPrintable(error.text()));
        }
    }

    // A cancel ends the decoding child and says "Cancelled.", with one lane or several.
    void cancel_ends_the_measurement_data() {
        QTest::addColumn<int>("lanes");
        QTest::newRow("one lane") << 1;
        QTest::newRow("three lanes") << 3;
    }

    void cancel_ends_the_measurement() {
        QFETCH(int, lanes);
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            paths << dir.filePath(QStringLiteral("long%1.flac").arg(i));
            QVERIFY(fixtures::make_tone(paths.last(), 300.0));
        }
        std::atomic_int asked{0};
        std::atomic_int handed{0};
        ChildControl control;
        // Asked before the first read of each child, then yes: the children are still decoding.
        control.cancelled = [&asked] { return asked.fetch_add(1) >= 3; };
        control.set_process = [&handed](std::shared_ptr<ProcessHandle> handle) {
            if (handle)
                ++handed;
        };
        try {
            measure_loudness_all(find_ffmpeg(), paths, lanes, control);
            QFAIL("the measurement was not cancelled");
        } catch (const RunFailure& error) {
            QCOMPARE(error.text(), QStringLiteral("Cancelled."));
        }
        // One lane hands its child out to the owner's cancel; several lanes watch the flag alone.
        QCOMPARE(handed.load() > 0, lanes == 1);
    }
};

QTEST_GUILESS_MAIN(TestLoudnessMeter)
#include "test_loudness_meter.moc"
