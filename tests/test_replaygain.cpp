// Loudness tags written with TagLib: ReplayGain 2.0 in MP3, M4A, FLAC and Ogg Vorbis, R128 gains in
// Opus; checked against FFmpeg's own meter and the untouched audio stream.
#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/tpropertymap.h>

#include "core/convert/gain_tags.h"
#include "fixtures/media.h"

using namespace orvella;

namespace {

/// FFmpeg's ebur128 summary of a file: integrated loudness (LUFS) and true peak (dBFS).
struct Meter {
    // NaN stands for "not measured". A comparison with it is false, so a missing reading fails a
    // tolerance check instead of passing it.
    double lufs = qQNaN();
    double peak_db = qQNaN();
};

Meter ebur128(const QString& path) {
    QProcess p;
    // The null output throws the decoded sound away; the filter's report on standard error is what
    // is wanted. True peaks are measured because of peak=true.
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), path,
             QStringLiteral("-af"), QStringLiteral("ebur128=peak=true"), QStringLiteral("-f"),
             QStringLiteral("null"), QStringLiteral("-")});
    Meter meter;
    // On a timeout both values stay NaN.
    if (!p.waitForFinished(120000))
        return meter;
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The filter also logs running values with the same "I:" label while it works, so the search
    // starts at the last summary.
    const qsizetype summary = err.lastIndexOf(QStringLiteral("Summary:"));
    static const QRegularExpression level(QStringLiteral("I:\\s+(-?[0-9.]+) LUFS"));
    static const QRegularExpression peak(QStringLiteral("Peak:\\s+(-?[0-9.]+) dBFS"));
    // lastIndexOf() gives -1 when there is no summary, and a negative offset would count from the
    // end of the text; 0 searches all of it.
    if (const auto m = level.match(err, summary < 0 ? 0 : summary); m.hasMatch())
        meter.lufs = m.captured(1).toDouble();
    // The pattern takes digits only, so a peak of "-inf", as for pure silence, leaves NaN.
    if (const auto m = peak.match(err, summary < 0 ? 0 : summary); m.hasMatch())
        meter.peak_db = m.captured(1).toDouble();
    return meter;
}

/// FFmpeg's MD5 of the audio stream's packets, as stored.
QByteArray audio_md5(const QString& path) {
    // Stream copy hashes the encoded packets without decoding them. Tags lie outside the packets,
    // so rewriting tags must leave this value as it was.
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c"),
             QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")});
    // Empty on failure. Two failures would compare equal, so a caller has to check the first
    // result for emptiness.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput().trimmed();
}

/// The tags as TagLib's generic property interface reads them, upper-case names.
QMap<QString, QString> properties(const QString& path) {
    // Names are put in upper case because formats and writers differ in spelling; the tests look
    // up one form.
    QMap<QString, QString> found;
    TagLib::FileRef file(QFile::encodeName(path).constData());
    // A file TagLib cannot open gives an empty map, the same as one without tags.
    if (file.isNull())
        return found;
    // A property can hold several values; the first one is kept.
    const TagLib::PropertyMap map = file.file()->properties();
    for (const auto& [key, values] : map) {
        if (!values.isEmpty())
            found.insert(QString::fromStdString(key.to8Bit(true)).toUpper(),
                         QString::fromStdString(values.front().to8Bit(true)));
    }
    // The generic interface leaves out MP4's free-form atoms.
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file.file())) {
        // The prefix is cut from the atom's name: "----:com.apple.iTunes:REPLAYGAIN_TRACK_GAIN" is
        // stored as "REPLAYGAIN_TRACK_GAIN", the same key as in other formats.
        const TagLib::String prefix("----:com.apple.iTunes:");
        for (const auto& [key, item] : mp4->tag()->itemMap()) {
            if (key.startsWith(prefix) && !item.toStringList().isEmpty())
                found.insert(QString::fromStdString(key.substr(prefix.size()).to8Bit(true)).toUpper(),
                             QString::fromStdString(item.toStringList().front().to8Bit(true)));
        }
    }
    return found;
}

// Empty for an unreadable file as well as for a missing title.
QString title_of(const QString& path) {
    TagLib::FileRef file(QFile::encodeName(path).constData());
    return file.isNull() ? QString() : QString::fromStdString(file.tag()->title().to8Bit(true));
}

// The number before the unit: "-5.32 dB" gives -5.32. Missing or malformed text gives 0, so
// callers check first that the tag is there.
double number(const QString& text) {
    return text.split(QLatin1Char(' ')).value(0).toDouble();
}

// ReplayGain peaks are linear, with 1.0 as full scale: 0.5 gives about -6.02 dB. Text that is no
// number counts as 0 and gives minus infinity, which fails the tolerance checks.
double db_of_peak(const QString& text) {
    return 20.0 * std::log10(text.toDouble());
}

/// A tone of `seconds` at `volume_db`, encoded with `codec` into `path`, titled "Keep me".
bool make_track(const QString& path, const QString& codec, const QString& volume_db, double seconds = 6.0) {
    // Two tones beat against each other, so the peak lies between the samples.
    const QString source = QStringLiteral("sine=frequency=997:sample_rate=48000:duration=%1,volume=%2dB")
                               .arg(seconds)
                               .arg(volume_db);
    // With "-9" and the default length, the source reads
    // "sine=frequency=997:sample_rate=48000:duration=6,volume=-9dB". The codec is named outright,
    // so the extension chooses the container alone; that is how an .ogg file comes to hold Opus.
    return fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                             QStringLiteral("-c:a"), codec, QStringLiteral("-metadata"),
                             QStringLiteral("title=Keep me"), path});
}

// Upper case, to match the keys that properties() returns.
const QString TRACK_GAIN = QStringLiteral("REPLAYGAIN_TRACK_GAIN");
const QString TRACK_PEAK = QStringLiteral("REPLAYGAIN_TRACK_PEAK");
const QString ALBUM_GAIN = QStringLiteral("REPLAYGAIN_ALBUM_GAIN");
const QString ALBUM_PEAK = QStringLiteral("REPLAYGAIN_ALBUM_PEAK");

} // namespace

class TestReplayGain : public QObject {
    Q_OBJECT

private slots:
    // File names and encoders are separate columns because one does not follow from the other.
    void track_tags_by_format_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codec");
        QTest::newRow("MP3") << QStringLiteral("a.mp3") << QStringLiteral("libmp3lame");
        QTest::newRow("M4A") << QStringLiteral("a.m4a") << QStringLiteral("aac");
        QTest::newRow("FLAC") << QStringLiteral("a.flac") << QStringLiteral("flac");
        QTest::newRow("Ogg Vorbis") << QStringLiteral("a.ogg") << QStringLiteral("libvorbis");
        QTest::newRow("Opus") << QStringLiteral("a.opus") << QStringLiteral("libopus");
        // The extension is the one Vorbis has above, so the kind of tags has to be chosen by what
        // the file holds.
        QTest::newRow("Opus named .ogg") << QStringLiteral("b.ogg") << QStringLiteral("libopus");
    }

    // Each format gets its own kind of tags, with FFmpeg's own measurement, and keeps its audio.
    void track_tags_by_format() {
        QFETCH(QString, file);
        QFETCH(QString, codec);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        QVERIFY(make_track(path, codec, QStringLiteral("-9")));
        // The hash and the meter are read before tagging, so they describe the sound as the tagger
        // found it.
        const QByteArray md5 = audio_md5(path);
        // Rules out two failed hashes passing as equal below.
        QVERIFY(!md5.isEmpty());
        const Meter meter = ebur128(path);
        QVERIFY(std::isfinite(meter.lufs) && std::isfinite(meter.peak_db));

        GainTagger tagger;
        QVERIFY(tagger.tag_file(path));

        // The tags may change the file, but not one packet of its audio, nor the title that was
        // already there.
        QCOMPARE(audio_md5(path), md5);
        QCOMPARE(title_of(path), QStringLiteral("Keep me"));
        const QMap<QString, QString> tags = properties(path);
        if (codec == QLatin1String("libopus")) {
            QVERIFY2(tags.contains(QStringLiteral("R128_TRACK_GAIN")),
                     qPrintable(tags.keys().join(QLatin1Char(','))));
            // R128 gains are whole numbers in steps of 1/256 dB: 1024 stands for 4 dB, -1280 for
            // -5 dB.
            const QString q78 = tags.value(QStringLiteral("R128_TRACK_GAIN"));
            // The form is checked first, since toInt() would turn "4.00 dB" into 0 without
            // complaint.
            QVERIFY2(QRegularExpression(QStringLiteral("^-?[0-9]+$")).match(q78).hasMatch(), qPrintable(q78));
            const double gain = q78.toInt() / 256.0;
            // The gain lifts the track to -23 LUFS: one measured at -27 needs 4 dB, stored as
            // 1024.
            QVERIFY2(std::abs(gain - (-23.0 - meter.lufs)) <= 0.1,
                     qPrintable(QStringLiteral("%1 dB for %2 LUFS").arg(gain).arg(meter.lufs)));
            for (const QString& name : tags.keys())
                QVERIFY2(!name.startsWith(QLatin1String("REPLAYGAIN_")), qPrintable(name));
            // What follows applies to ReplayGain tags, which an Opus file must not have.
            return;
        }
        QVERIFY2(tags.contains(TRACK_GAIN) && tags.contains(TRACK_PEAK),
                 qPrintable(tags.keys().join(QLatin1Char(','))));
        QVERIFY2(tags.value(TRACK_GAIN).endsWith(QLatin1String(" dB")), qPrintable(tags.value(TRACK_GAIN)));
        const double gain = number(tags.value(TRACK_GAIN));
        // ReplayGain 2.0 aims at -18 LUFS, 5 dB above the Opus reference: the same track at -27
        // needs 9 dB here.
        QVERIFY2(std::abs(gain - (-18.0 - meter.lufs)) <= 0.1,
                 qPrintable(QStringLiteral("%1 dB for %2 LUFS").arg(gain).arg(meter.lufs)));
        // The stored peak is linear and the meter's is in dB, so it is converted before the two
        // are compared.
        const double peak = db_of_peak(tags.value(TRACK_PEAK));
        QVERIFY2(std::abs(peak - meter.peak_db) <= 0.1,
                 qPrintable(QStringLiteral("%1 dB against %2 dBFS").arg(peak).arg(meter.peak_db)));
        // A file tagged by itself belongs to no album, so album values would be made up.
        QVERIFY(!tags.contains(ALBUM_GAIN));
        QVERIFY(!tags.contains(QStringLiteral("R128_TRACK_GAIN")));
        if (file.endsWith(QLatin1String(".m4a"))) {
            // Players read the atom as text.
            const QJsonObject format = fixtures::probe(path).value(QStringLiteral("format")).toObject();
            QCOMPARE(format.value(QStringLiteral("tags")).toObject().value(TRACK_GAIN).toString(),
                     tags.value(TRACK_GAIN));
        }
    }

    // One format for each kind of tags: ReplayGain text and R128 whole numbers.
    void album_values_shared_data() {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("codec");
        QTest::newRow("MP3") << QStringLiteral("mp3") << QStringLiteral("libmp3lame");
        QTest::newRow("Opus") << QStringLiteral("opus") << QStringLiteral("libopus");
    }

    // Every track of an album carries the same album values: the set as played through.
    void album_values_shared() {
        QFETCH(QString, ext);
        QFETCH(QString, codec);
        QTemporaryDir dir;
        const QStringList paths = {dir.filePath(QStringLiteral("1.") + ext),
                                   dir.filePath(QStringLiteral("2.") + ext)};
        // The tracks differ by 6 dB and in length. The quieter has about a quarter of the power,
        // so the set averages (4 x 1 + 8 x 0.25) / 12 = 0.5, about 3 dB below the louder track.
        // Copying either track's gain would miss the album value.
        QVERIFY(make_track(paths[0], codec, QStringLiteral("-8"), 4.0));
        QVERIFY(make_track(paths[1], codec, QStringLiteral("-14"), 8.0));
        const QString joined = dir.filePath(QStringLiteral("joined.wav"));
        // The tracks are decoded and joined end to end, which gives FFmpeg one piece to measure as
        // the album.
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-i"), paths[0], QStringLiteral("-i"), paths[1],
                                  QStringLiteral("-filter_complex"),
                                  QStringLiteral("[0:a][1:a]concat=n=2:v=0:a=1"), joined}));
        const Meter album = ebur128(joined);
        // The louder track, whose peak is the one expected for the album.
        const Meter first = ebur128(paths[0]);

        GainTagger tagger;
        // The result is the number of files written; both are new to tags, so both count.
        QCOMPARE(tagger.tag_album(paths), 2);

        const QMap<QString, QString> one = properties(paths[0]);
        const QMap<QString, QString> two = properties(paths[1]);
        const bool opus = ext == QLatin1String("opus");
        const QString album_key = opus ? QStringLiteral("R128_ALBUM_GAIN") : ALBUM_GAIN;
        const QString track_key = opus ? QStringLiteral("R128_TRACK_GAIN") : TRACK_GAIN;
        QVERIFY2(one.contains(album_key), qPrintable(one.keys().join(QLatin1Char(','))));
        // Compared as text: the two files must agree to the last digit.
        QCOMPARE(one.value(album_key), two.value(album_key));
        // Were the track gains equal too, the album value could be a mere copy of them.
        QVERIFY(one.value(track_key) != two.value(track_key));
        // Both kinds are brought to dB here, so one check with the matching reference serves for
        // both.
        const double gain = opus ? one.value(album_key).toInt() / 256.0 : number(one.value(album_key));
        const double reference = opus ? -23.0 : -18.0;
        QVERIFY2(std::abs(gain - (reference - album.lufs)) <= 0.1,
                 qPrintable(QStringLiteral("%1 dB for an album of %2 LUFS").arg(gain).arg(album.lufs)));
        if (!opus) {
            QCOMPARE(one.value(ALBUM_PEAK), two.value(ALBUM_PEAK));
            // The loudest track's peak is the album's.
            QVERIFY(std::abs(db_of_peak(one.value(ALBUM_PEAK)) - first.peak_db) <= 0.1);
        }
    }

    // The shift is how far the stored tags lie from the measurement, in dB. With 0.08 and 0.3 the
    // rows fall on both sides of the 0.1 dB limit, and the M4A rows do so with a negative shift.
    void close_tags_left_alone_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<double>("shift");
        QTest::addColumn<bool>("written");
        QTest::newRow("MP3 same") << QStringLiteral("a.mp3") << QStringLiteral("libmp3lame") << 0.0 << false;
        QTest::newRow("MP3 0.08 dB off")
            << QStringLiteral("a.mp3") << QStringLiteral("libmp3lame") << 0.08 << false;
        QTest::newRow("MP3 0.3 dB off")
            << QStringLiteral("a.mp3") << QStringLiteral("libmp3lame") << 0.3 << true;
        QTest::newRow("M4A 0.08 dB off")
            << QStringLiteral("a.m4a") << QStringLiteral("aac") << -0.08 << false;
        QTest::newRow("M4A 0.3 dB off") << QStringLiteral("a.m4a") << QStringLiteral("aac") << -0.3 << true;
        QTest::newRow("Opus 0.08 dB off")
            << QStringLiteral("a.opus") << QStringLiteral("libopus") << 0.08 << false;
        QTest::newRow("Opus 0.3 dB off")
            << QStringLiteral("a.opus") << QStringLiteral("libopus") << 0.3 << true;
    }

    // Tags within 0.1 dB of the measurement stay as they are: the file is not even rewritten.
    void close_tags_left_alone() {
        QFETCH(QString, file);
        QFETCH(QString, codec);
        QFETCH(double, shift);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        QVERIFY(make_track(path, codec, QStringLiteral("-12"), 3.0));
        GainTagger tagger;
        // The tagger's own reading is the base, so the tags differ from what it measures by the
        // shift and not by FFmpeg's rounding as well.
        const LoudnessReading measured = tagger.measure(path);
        // Loudness and peak move together. A track at -30 LUFS with a shift of 0.3 is stored as if
        // at -29.7, so its ReplayGain value is 11.7 dB instead of 12. There are no album values.
        GainReading earlier{{measured.lufs + shift, measured.peak_db + shift}, std::nullopt};
        // True means the file was written: it had no gain tags until now.
        QVERIFY(write_gain_tags(path, earlier));

        // Far enough back that a rewrite, which sets the present time, cannot be mistaken for it.
        const QDateTime past = QDateTime::currentDateTime().addDays(-3);
        {
            // The block closes the file, so the handle is gone before the tagger opens the same
            // path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(past, QFileDevice::FileModificationTime));
        }
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();

        QCOMPARE(tagger.tag_file(path), written);
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        // Works both ways: the bytes are the same exactly when nothing was to be written.
        QCOMPARE(after.readAll() == bytes, !written);
        // The time also betrays a rewrite that happened to produce the same bytes.
        QCOMPARE(QFileInfo(path).lastModified() == past.toUTC() || QFileInfo(path).lastModified() == past,
                 !written);
    }

    // Tags of the wrong kind go: an Opus file must not carry ReplayGain values, nor an MP3 R128 gains.
    void stale_kind_removed() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.opus"));
        QVERIFY(make_track(path, QStringLiteral("libopus"), QStringLiteral("-12"), 3.0));
        // FFmpeg copies the audio into a second file and adds the ReplayGain tag on the way.
        QVERIFY(
            fixtures::ffmpeg({QStringLiteral("-i"), path, QStringLiteral("-c"), QStringLiteral("copy"),
                              QStringLiteral("-metadata"), QStringLiteral("REPLAYGAIN_TRACK_GAIN=-3.00 dB"),
                              dir.filePath(QStringLiteral("b.opus"))}));
        const QString tagged = dir.filePath(QStringLiteral("b.opus"));
        // The stale tag must really be there, or its absence at the end would prove nothing.
        QVERIFY(properties(tagged).contains(TRACK_GAIN));
        GainTagger tagger;
        // Already-right R128 values do not keep the stale tag alive.
        const LoudnessReading measured = tagger.measure(tagged);
        QVERIFY(write_gain_tags(tagged, GainReading{measured, std::nullopt}));
        // The second call finds the right value and no stale tag, so it reports that nothing was
        // written.
        QVERIFY(!write_gain_tags(tagged, GainReading{measured, std::nullopt}));
        const QMap<QString, QString> tags = properties(tagged);
        QVERIFY(!tags.contains(TRACK_GAIN));
        QVERIFY(tags.contains(QStringLiteral("R128_TRACK_GAIN")));
    }

    // Two different refusals: real sound in a format that takes no tags, and a supported extension
    // with no sound behind it.
    void refused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("WAV") << QStringLiteral("a.wav")
                             << QStringLiteral("Loudness tags cannot be written into WAV files");
        QTest::newRow("not audio") << QStringLiteral("a.flac")
                                   << QStringLiteral("The tags of a.flac could not be read");
    }

    // A file that cannot take the tags fails with a plain message before any measuring.
    void refused() {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        if (file.endsWith(QLatin1String(".wav"))) {
            QVERIFY(fixtures::make_tone(path, 1.0));
        } else {
            // The file is closed at the end of this branch, which puts the text on disk before the
            // tagger looks.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a sound file at all");
        }
        GainTagger tagger;
        try {
            tagger.tag_file(path);
            // Reached when no exception came; the test ends here as failed.
            QFAIL("no error");
        } catch (const ToolError& error) {
            // The whole message is compared: it names the file without its folder.
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }
};

QTEST_GUILESS_MAIN(TestReplayGain)
#include "test_replaygain.moc"
