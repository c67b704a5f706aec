/*
 * Checks the audio and video converters at two levels. The first tests compare the argument lists
 * that the command builders return, as plain strings and without starting a process; the later
 * ones run a real worker thread with ffmpeg and then probe the file it wrote. A Recorder is
 * attached to a worker before it starts, run_to_end drives the event loop until the thread is
 * over, and the test then reads the event list, the last entry of which is the outcome. Sources
 * come from one shared media folder: a few are made up front and the costlier ones on first use.
 * Output goes to a temporary folder of the test's own, so a listing of that folder shows what a
 * run left behind.
 */
#include <csignal>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/types.h>
#include <unistd.h>

#include "core/convert/converter_worker.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/convert/loudness_meter.h"
#include "core/text/cleaner.h"
#include "fixtures/media.h"
#include "fixtures/processes.h"
#include "fixtures/signals.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

// Every signal of a conversion worker in arrival order, as "kind:value".
class Recorder : public fixtures::SignalLog {
public:
    // Must be built before the worker is started: a signal sent earlier than these connections
    // would be missing from the list, and several tests compare the first events by position.
    explicit Recorder(ConversionWorkerBase* worker) {
        record(worker, &ConversionWorkerBase::progress, QStringLiteral("progress"));
        record(worker, &ConversionWorkerBase::status, QStringLiteral("status"));
        record(worker, &ConversionWorkerBase::finished_ok, QStringLiteral("ok"));
        record(worker, &ConversionWorkerBase::failed, QStringLiteral("failed"));
    }
    // True when the newest event is one of the three endings. Looking at the last entry alone also
    // catches a worker that goes on talking: "ok:..." followed by another progress value counts as
    // not ended.
    bool ended() const {
        return !events.isEmpty() && (events.last().startsWith(QStringLiteral("ok:")) ||
                                     events.last().startsWith(QStringLiteral("failed:")) ||
                                     events.last() == QStringLiteral("status:Cancelled."));
    }
    // An empty list gives an empty string, so a worker that sent nothing fails the caller's
    // comparison with a readable message where last() would trip an assertion.
    QString outcome() const { return events.isEmpty() ? QString() : events.last(); }
    // Percentages in arrival order, repeats included: "progress:10", "status:x", "progress:90"
    // gives 10, 90.
    QList<int> progress() const {
        QList<int> percents;
        for (const QString& value : values(QStringLiteral("progress")))
            percents << value.toInt();
        return percents;
    }
};

// Runs a worker to its end on its own thread, delivering its signals here.
void run_to_end(ConversionWorkerBase& worker, Recorder& recorder, int timeout_ms = 120000) {
    // The waiting macro below keeps this thread's event loop turning, which lets the recorder
    // receive signals while the worker is still busy. A plain wait() would block that until the
    // end.
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), timeout_ms);
    // The thread can finish between two turns of the loop with its last signals still queued.
    // Without this call the ending itself could be missing when ended() is asked.
    QCoreApplication::processEvents();
    // The check macros return from the function they stand in, here this helper and not the test.
    // The caller therefore goes on, and its own check of the outcome has to fail as well.
    QVERIFY(recorder.ended());
}

} // namespace

// Qt Test runs the private slots in order of declaration; a slot named like another with _data
// added fills the table for it, and the test then runs once for each row. The helpers below sit in
// a plain private section because as slots they would be run as tests. Workers are used as
// threads: constructed here, started, waited for, and read after they have ended.
class TestConverterWorker : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. A failure here makes Qt Test skip them all, so they can take
    // these four files for granted.
    void initTestCase() {
        QVERIFY(fixtures::make_tone(_media.filePath(QStringLiteral("tone.wav")), 3.0, 0.0, 44100));
        // Three seconds of tone with two seconds of silence at each end, seven in all; the
        // trimming test counts on losing four of them.
        QVERIFY(fixtures::make_tone(_media.filePath(QStringLiteral("padded.wav")), 3.0, 2.0, 44100));
        QVERIFY(fixtures::make_video(_media.filePath(QStringLiteral("clip.mp4")), 1.0));
        // Video with uncompressed audio, the case where copying the audio track into MP4 is
        // expected to be refused.
        QVERIFY(fixtures::make_video(_media.filePath(QStringLiteral("pcm.mkv")), 1.0,
                                     QStringLiteral("pcm_s16le")));
    }

    // Pins the lists that the rest of the program offers. Adding or dropping a format means
    // changing the number here on purpose, and the order of the output formats counts too.
    void constants() {
        QCOMPARE(SUPPORTED_INPUT_EXTENSIONS.size(), 19);
        QCOMPARE(VIDEO_INPUT_EXTENSIONS.size(), 9);
        QCOMPARE(OUTPUT_FORMATS,
                 QStringList({QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("opus"),
                              QStringLiteral("flac"), QStringLiteral("wav")}));
        QCOMPARE(SAMPLE_RATES().size(), size_t(4));
        // The presets are pairs of a label and a value; the value is what goes into
        // VideoConvertOptions::quality, so its spelling and its place in the list are both fixed
        // here.
        QCOMPARE(VIDEO_QUALITY_PRESETS()[2].second, QStringLiteral("small"));
    }

    // Each row holds a format, the constant-rate switch, a bit rate and the arguments expected,
    // written as one line. Opus gives the same line for both switch settings, and FLAC and WAV
    // ignore the switch and the rate alike.
    void codec_args_data() {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<bool>("cbr");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<QString>("args");
        // Builds the row's name from its own values, such as "opus vbr 96", so that a failure
        // report says which case broke.
        const auto row = [](const char* fmt, bool cbr, int bitrate, const char* args) {
            QTest::addRow("%s %s %d", fmt, cbr ? "cbr" : "vbr", bitrate)
                << QString::fromLatin1(fmt) << cbr << bitrate << QString::fromLatin1(args);
        };
        row("mp3", true, 192, "-c:a libmp3lame -b:a 192k");
        row("m4a", true, 128, "-c:a aac -profile:a aac_low -b:a 128k");
        row("opus", true, 96, "-c:a libopus -b:a 96k -vbr on");
        row("opus", false, 96, "-c:a libopus -b:a 96k -vbr on");
        row("flac", true, 320, "-c:a flac -compression_level 8");
        row("flac", false, 96, "-c:a flac -compression_level 8");
        row("wav", true, 320, "-c:a pcm_s16le");
        row("wav", false, 96, "-c:a pcm_s16le");
        // A format the builder has no encoder for falls back to copying the stream.
        row("ogg", true, 192, "-c:a copy");
        // Variable bit rate: q and v for every offered rate.
        const int rates[] = {96, 128, 160, 192, 256, 320};
        // For MP3 a lower q means better quality, so the numbers fall as the rate rises: 192 gives
        // 3, 256 gives 1, and level 2 is not used by the offered rates.
        const char* q[] = {"6", "5", "4", "3", "1", "0"};
        // For AAC a higher number means better quality, and several rates share one: 96, 128 and
        // 160 all give 2.
        const char* v[] = {"2", "2", "2", "3", "4", "5"};
        // The three arrays are read in step. A new rate needs an entry in each of them and a new
        // bound here.
        for (int i = 0; i < 6; ++i) {
            QTest::addRow("mp3 vbr %d", rates[i])
                << QStringLiteral("mp3") << false << rates[i]
                << QStringLiteral("-c:a libmp3lame -q:a ") + QLatin1String(q[i]);
            QTest::addRow("m4a vbr %d", rates[i])
                << QStringLiteral("m4a") << false << rates[i]
                << QStringLiteral("-c:a aac -profile:a aac_low -vbr ") + QLatin1String(v[i]);
        }
        // Rates outside the offered range still have to give a valid level: 8 ends at q 8 and 400
        // stays at the best one, q 0, just as 320 does. The AAC rows do the same with levels 1 and
        // 5.
        row("mp3", false, 8, "-c:a libmp3lame -q:a 8");
        row("mp3", false, 400, "-c:a libmp3lame -q:a 0");
        row("m4a", false, 32, "-c:a aac -profile:a aac_low -vbr 1");
        row("m4a", false, 1000, "-c:a aac -profile:a aac_low -vbr 5");
    }

    // Joining with spaces keeps the table readable but hides where one argument ends and the next
    // begins; filters_and_command compares a whole list item by item for that.
    void codec_args() {
        QFETCH(QString, fmt);
        QFETCH(bool, cbr);
        QFETCH(int, bitrate);
        QFETCH(QString, args);
        ConvertOptions o;
        o.cbr = cbr;
        o.bitrate = bitrate;
        QCOMPARE(audio_codec_args(fmt, o).join(QLatin1Char(' ')), args);
    }

    // Opus works at a few fixed rates, 48000 the highest, so 44100 and 96000 both become 48000
    // while 24000 passes through. Opus also gets an explicit rate when none was chosen, whereas
    // FLAC left as-is gets no -ar at all.
    void sample_rate_args_data() {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<int>("rate"); // 0: as-is
        QTest::addColumn<QString>("args");
        QTest::newRow("opus as-is") << QStringLiteral("opus") << 0 << QStringLiteral("-ar 48000");
        QTest::newRow("opus 44100") << QStringLiteral("opus") << 44100 << QStringLiteral("-ar 48000");
        QTest::newRow("opus 96000") << QStringLiteral("opus") << 96000 << QStringLiteral("-ar 48000");
        QTest::newRow("opus 24000") << QStringLiteral("opus") << 24000 << QStringLiteral("-ar 24000");
        QTest::newRow("wav 96000") << QStringLiteral("wav") << 96000 << QStringLiteral("-ar 96000");
        QTest::newRow("flac as-is") << QStringLiteral("flac") << 0 << QString();
        QTest::newRow("mp3 44100") << QStringLiteral("mp3") << 44100 << QStringLiteral("-ar 44100");
    }

    void sample_rate_args() {
        QFETCH(QString, fmt);
        QFETCH(int, rate);
        QFETCH(QString, args);
        ConvertOptions o;
        // As-is means leaving the option unset. Writing the 0 of the table into it would ask for a
        // rate of zero.
        if (rate)
            o.sample_rate = rate;
        QCOMPARE(audio_sample_rate_args(fmt, o).join(QLatin1Char(' ')), args);
    }

    // The column "loudnorm" is the levelling filter handed in from the measuring pass, whichever
    // mode made it; an empty string means there is none. "chain" is the filter text expected after
    // -af.
    void filters_and_command_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QString>("loudnorm");
        QTest::addColumn<QString>("chain");
        // Drops silence from the start of a stream only: the cut ends once sound above -55 dB has
        // lasted 0.1 s.
        const QString s = QStringLiteral(
            "silenceremove=start_periods=1:start_duration=0.1:start_threshold=-55dB:detection=peak");
        // Since that filter works on the start, the end is trimmed by turning the audio round,
        // cutting again and turning it back. Without the last areverse the result would play
        // backwards. Levelling is expected after the trim in each row that has both.
        const QString trim = s + QStringLiteral(",areverse,") + s + QStringLiteral(",areverse");
        QTest::newRow("none") << QStringLiteral("none") << false << QString() << QString();
        QTest::newRow("none, trimmed") << QStringLiteral("none") << true << QString() << trim;
        // Peak levelling is one gain, measured first; a file already on its peak gets none.
        QTest::newRow("peak") << QStringLiteral("peak") << false << gain_filter(3.5)
                              << QStringLiteral("volume=3.50dB");
        QTest::newRow("peak, trimmed") << QStringLiteral("peak") << true << gain_filter(-0.25)
                                       << trim + QStringLiteral(",volume=-0.25dB");
        QTest::newRow("peak on target") << QStringLiteral("peak") << false << QString() << QString();
        QTest::newRow("peak on target, trimmed") << QStringLiteral("peak") << true << QString() << trim;
        QTest::newRow("ebu second pass, trimmed")
            << QStringLiteral("ebu") << true << QStringLiteral("loudnorm=X")
            << trim + QStringLiteral(",loudnorm=X");
        QTest::newRow("ebu ignores peak target")
            << QStringLiteral("ebu") << false << QStringLiteral("loudnorm=X") << QStringLiteral("loudnorm=X");
    }

    // Builds the filters first and then the command, as two separate calls, and checks both
    // results. The expected list grows by the same conditions that the row sets.
    void filters_and_command() {
        QFETCH(QString, mode);
        QFETCH(bool, trim);
        QFETCH(QString, loudnorm);
        QFETCH(QString, chain);
        ConvertOptions o;
        o.norm_mode = mode;
        o.trim_silence = trim;
        // Set for each row, though no chain expected in the table shows it: a gain is worked out
        // before audio_filters is called, and that function just puts the ready filter in place.
        o.peak_target = -0.5;
        o.bitrate = 128;
        // The table cannot hold a missing value, so its empty string is turned into nullopt here.
        // An optional holding an empty string would be a different input.
        const QStringList filters =
            audio_filters(o, loudnorm.isEmpty() ? std::nullopt : std::optional<QString>(loudnorm));
        QCOMPARE(filters.join(QLatin1Char(',')), chain);
        // The input name contains a space and stays one item of the list. The arguments go to the
        // process as a list, so no quoting is needed.
        QStringList expected = {QStringLiteral("/bin/ffmpeg"), QStringLiteral("-hide_banner"),
                                QStringLiteral("-y"),          QStringLiteral("-i"),
                                QStringLiteral("in put.wav"),  QStringLiteral("-vn")};
        // With no filters there must be no -af either, as ffmpeg would take the next argument for
        // its value.
        if (!chain.isEmpty())
            expected << QStringLiteral("-af") << chain;
        expected << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-profile:a")
                 << QStringLiteral("aac_low") << QStringLiteral("-b:a") << QStringLiteral("128k");
        // loudnorm may resample to 192 kHz: the rate is always set, the source's when known.
        if (loudnorm.startsWith(QLatin1String("loudnorm=")))
            expected << QStringLiteral("-ar") << QStringLiteral("48000");
        expected << QStringLiteral("/out/x.m4a");
        const CommandFiles files{QStringLiteral("/bin/ffmpeg"), QStringLiteral("in put.wav"),
                                 QStringLiteral("/out/x.m4a")};
        QCOMPARE(audio_convert_cmd(files, QStringLiteral("m4a"), o, filters), expected);
    }

    // The quality names map to a CRF for each codec, where a lower number is better: keep,
    // balanced and small are 18, 23 and 28 for x264 and 20, 30 and 36 for VP9.
    void video_command_data() {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QString>("args");
        const QString x264 = QStringLiteral("-c:v libx264 -preset medium -crf %1 -pix_fmt yuv420p");
        // "-b:v 0" lets the CRF alone decide the quality in VP9. The audio part is fixed text
        // here, because WebM output is expected to use Opus with copying switched on or off.
        const QString vp9 =
            QStringLiteral("-c:v libvpx-vp9 -crf %1 -b:v 0 -deadline good -c:a libopus -b:a 128k");
        // MP4 alone gets +faststart, which moves the index to the front of the file so that
        // playback can begin before all of it has loaded.
        QTest::newRow("mp4 keep copy") << QStringLiteral("mp4") << QStringLiteral("keep") << true
                                       << x264.arg(18) + QStringLiteral(" -c:a copy -movflags +faststart");
        QTest::newRow("mp4 balanced aac")
            << QStringLiteral("mp4") << QStringLiteral("balanced") << false
            << x264.arg(23) + QStringLiteral(" -c:a aac -b:a 160k -movflags +faststart");
        QTest::newRow("mkv small copy") << QStringLiteral("mkv") << QStringLiteral("small") << true
                                        << x264.arg(28) + QStringLiteral(" -c:a copy");
        QTest::newRow("mkv keep aac") << QStringLiteral("mkv") << QStringLiteral("keep") << false
                                      << x264.arg(18) + QStringLiteral(" -c:a aac -b:a 160k");
        QTest::newRow("webm keep copy")
            << QStringLiteral("webm") << QStringLiteral("keep") << true << vp9.arg(20);
        QTest::newRow("webm balanced")
            << QStringLiteral("webm") << QStringLiteral("balanced") << false << vp9.arg(30);
        QTest::newRow("webm small") << QStringLiteral("webm") << QStringLiteral("small") << true
                                    << vp9.arg(36);
        // A container the builder does not single out is handled like MKV: x264, the audio copied
        // if wanted, and no extra flags.
        QTest::newRow("other container") << QStringLiteral("mov") << QStringLiteral("small") << true
                                         << x264.arg(28) + QStringLiteral(" -c:a copy");
    }

    // Splits the command into a fixed head, the part that varies and the output path, so that the
    // table needs to hold just the varying part.
    void video_command() {
        QFETCH(QString, fmt);
        QFETCH(QString, quality);
        QFETCH(bool, copy);
        QFETCH(QString, args);
        VideoConvertOptions o;
        o.quality = quality;
        o.copy_audio = copy;
        const QStringList cmd = video_convert_cmd(
            {QStringLiteral("ffmpeg"), QStringLiteral("in.mov"), QStringLiteral("/out/o")}, fmt, o);
        QCOMPARE(cmd.mid(0, 5),
                 QStringList({QStringLiteral("ffmpeg"), QStringLiteral("-hide_banner"), QStringLiteral("-y"),
                              QStringLiteral("-i"), QStringLiteral("in.mov")}));
        QCOMPARE(cmd.last(), QStringLiteral("/out/o"));
        // Five items at the head and one at the end are checked above, hence size minus 6. The
        // capital V selects video streams but not cover pictures, and the question marks let a
        // file without video or without audio through.
        QCOMPARE(cmd.mid(5, cmd.size() - 6).join(QLatin1Char(' ')),
                 QStringLiteral("-map 0:V? -map 0:a? ") + args);
    }

    // Commands that write a levelled copy of a music file in its own format. The rows differ in
    // what has to be carried over: a cover picture, tags kept on the audio stream, and the sample
    // rate.
    void levelled_copy_command_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<bool>("stream_tags");
        QTest::addColumn<int>("rate"); // 0: unknown
        QTest::addColumn<QString>("args");
        // The 2 in "0:2" is the cover_stream that levelled_copy_command sets; the two have to
        // change together.
        const QString cover = QStringLiteral("-map 0:2 -c:v copy -disposition:v:0 attached_pic ");
        QTest::newRow("mp3 with cover")
            << QStringLiteral("a.mp3") << true << false << 48000
            << cover + QStringLiteral(
                           "-map_metadata 0 -af F -c:a libmp3lame -b:a 160k -id3v2_version 3 -ar 48000");
        // The cover is present in the source here, yet no picture stream is mapped: in Opus it
        // travels inside the tags. These sit on the audio stream, so they need a -map_metadata of
        // their own besides the one for the file.
        QTest::newRow("opus keeps tags on the stream, cover in its comment")
            << QStringLiteral("a.opus") << true << true << 48000
            << QStringLiteral(
                   "-map_metadata 0 -map_metadata:s:a:0 0:s:a:0 -af F -c:a libopus -b:a 160k -ar 48000");
        // The upper-case ending shows that the match ignores case. The codec changes to Opus, so
        // the rate has to be one Opus can use, and 44100 becomes 48000.
        QTest::newRow("ogg rewritten as opus")
            << QStringLiteral("a.OGG") << false << true << 44100
            << QStringLiteral(
                   "-map_metadata 0 -map_metadata:s:a:0 0:s:a:0 -af F -c:a libopus -b:a 160k -ar 48000");
        QTest::newRow("flac without bit rate")
            << QStringLiteral("a.flac") << true << false << 96000
            << cover + QStringLiteral("-map_metadata 0 -af F -c:a flac -ar 96000");
        // With no rate known, 44100 is used. WAV takes no bit rate, like FLAC above.
        QTest::newRow("wav, rate unknown")
            << QStringLiteral("a.wav") << false << false << 0
            << QStringLiteral("-map_metadata 0 -af F -c:a pcm_s16le -ar 44100");
        QTest::newRow("any other container as aac")
            << QStringLiteral("a.m4b") << true << false << 22050
            << cover + QStringLiteral("-map_metadata 0 -af F -c:a aac -b:a 160k -ar 22050");
    }

    // The probe result is filled in by hand, so no file has to exist. The output ends in ".part",
    // which leaves the source's extension as what decides the codec; "F" and 160 stand for the
    // filter and the bit rate.
    void levelled_copy_command() {
        QFETCH(QString, file);
        QFETCH(bool, cover);
        QFETCH(bool, stream_tags);
        QFETCH(int, rate);
        QFETCH(QString, args);
        MediaProbe source;
        if (cover)
            source.cover_stream = 2;
        source.tags_on_audio_stream = stream_tags;
        if (rate)
            source.sample_rate = rate;
        const QString src = QStringLiteral("/music/") + file;
        const QStringList cmd =
            levelled_copy_cmd({QStringLiteral("ffmpeg"), src, QStringLiteral("/music/.a.part")},
                              QStringLiteral("F"), 160, source);
        QCOMPARE(cmd.join(QLatin1Char(' ')), QStringLiteral("ffmpeg -hide_banner -y -i ") + src +
                                                 QStringLiteral(" -map 0:a:0 ") + args +
                                                 QStringLiteral(" /music/.a.part"));
    }

    // The source is a 44100 Hz tone, so that is what as-is should give, except for Opus with its
    // 48000. The rate is a string column because ffprobe reports sample_rate as a string in its
    // JSON.
    void audio_outputs_data() {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<bool>("cbr");
        QTest::addColumn<int>("rate"); // 0: as-is
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("out_rate");
        QTest::newRow("mp3 cbr") << QStringLiteral("mp3") << true << 0 << QStringLiteral("mp3")
                                 << QStringLiteral("44100");
        QTest::newRow("mp3 vbr 48k") << QStringLiteral("mp3") << false << 48000 << QStringLiteral("mp3")
                                     << QStringLiteral("48000");
        QTest::newRow("m4a vbr") << QStringLiteral("m4a") << false << 0 << QStringLiteral("aac")
                                 << QStringLiteral("44100");
        QTest::newRow("opus as-is") << QStringLiteral("opus") << true << 0 << QStringLiteral("opus")
                                    << QStringLiteral("48000");
        QTest::newRow("flac 96k") << QStringLiteral("flac") << true << 96000 << QStringLiteral("flac")
                                  << QStringLiteral("96000");
        QTest::newRow("wav") << QStringLiteral("wav") << true << 0 << QStringLiteral("pcm_s16le")
                             << QStringLiteral("44100");
    }

    // Follows one whole conversion without levelling: the file lands under the source's base name
    // with the new extension, the label opens the first status, and progress starts at 10 and ends
    // with 90 and 100. The values between depend on timing and are left unchecked.
    void audio_outputs() {
        QFETCH(QString, fmt);
        QFETCH(bool, cbr);
        QFETCH(int, rate);
        QFETCH(QString, codec);
        QFETCH(QString, out_rate);
        QTemporaryDir out;
        ConvertOptions o;
        o.cbr = cbr;
        if (rate)
            o.sample_rate = rate;
        o.idx_label = QStringLiteral("[1/1]");
        ConvertWorker worker(_media.filePath(QStringLiteral("tone.wav")), out.path(), fmt, o);
        Recorder rec(&worker);
        run_to_end(worker, rec);
        const QString expected_path = out.filePath(QStringLiteral("tone.") + fmt);
        QCOMPARE(rec.outcome(), QStringLiteral("ok:") + expected_path);
        QCOMPARE(rec.events.first(), QStringLiteral("status:[1/1] Converting tone.wav..."));
        const QList<int> progress = rec.progress();
        QCOMPARE(progress.first(), 10);
        QCOMPARE(progress.mid(progress.size() - 2), QList<int>({90, 100}));
        // The conversion starts beside the probe: the length it learns is still the worker's.
        QVERIFY(worker.duration.has_value());
        const QJsonObject audio = fixtures::stream(expected_path, QStringLiteral("audio"));
        QCOMPARE(audio.value(QStringLiteral("codec_name")).toString(), codec);
        QCOMPARE(audio.value(QStringLiteral("sample_rate")).toString(), out_rate);
    }

    // Two targets on either side of common listening levels, so that a converter which ignored the
    // option could not satisfy both within 1 LU.
    void ebu_loudness_data() {
        QTest::addColumn<double>("target");
        QTest::newRow("-14 LUFS") << -14.0;
        QTest::newRow("-20 LUFS") << -20.0;
    }

    // Runs the two-pass levelling on a steady tone and measures the finished file. WAV output
    // keeps a lossy encoder from shifting the result.
    void ebu_loudness() {
        QFETCH(double, target);
        QTemporaryDir out;
        ConvertOptions o;
        o.norm_mode = QStringLiteral("ebu");
        o.lufs_target = target;
        ConvertWorker worker(_media.filePath(QStringLiteral("tone.wav")), out.path(), QStringLiteral("wav"),
                             o);
        Recorder rec(&worker);
        run_to_end(worker, rec);
        QVERIFY2(rec.outcome().startsWith(QStringLiteral("ok:")), qPrintable(rec.outcome()));
        // No label is set here, so the status text begins with the space that would follow one:
        // "status:" and " Scanning..." join to "status: Scanning...". Progress 5 and 40 mark the
        // start and the end of the measuring pass.
        QCOMPARE(rec.events.mid(0, 3),
                 QStringList({QStringLiteral("status: Scanning loudness (pass 1/2)..."),
                              QStringLiteral("progress:5"), QStringLiteral("progress:40")}));
        QCOMPARE(rec.events[3], QStringLiteral("status: Applying loudnorm + converting (pass 2/2)..."));
        const double measured = fixtures::integrated_loudness(out.filePath(QStringLiteral("tone.wav")));
        qInfo("target %.1f LUFS, measured %.2f LUFS, error %.2f LU", target, measured, measured - target);
        QVERIFY2(qAbs(measured - target) <= 1.0, qPrintable(QString::number(measured)));
    }

    // Sources are lavfi expressions, so no audio has to be stored with the tests. The fixed seeds
    // make the noise the same on each run, which the "held" column depends on.
    void ebu_on_target_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("target");
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<bool>("held"); // the true-peak limit keeps the plain gain from the target
        const QString swell =
            QStringLiteral("aevalsrc=0.02*sin(2*PI*440*t)*(0.6+0.4*sin(2*PI*t/3)):s=44100:d=8");
        const QString noise =
            QStringLiteral("anoisesrc=color=pink:amplitude=0.15:seed=3:sample_rate=44100:d=8");
        const QString loud =
            QStringLiteral("anoisesrc=color=brown:amplitude=0.9:seed=4:sample_rate=44100:d=8");
        // The bar separates channels, so this is stereo: two tones on the left and one on the
        // right, at 48000 Hz.
        const QString chord = QStringLiteral(
            "aevalsrc=0.05*sin(2*PI*220*t)+0.04*sin(2*PI*331*t)|0.05*sin(2*PI*277*t):s=48000:d=8");
        // A quiet tone with a click in the first 2 ms of each second: low loudness with a high
        // peak. The doubled backslashes leave one in the text, which stops ffmpeg from reading the
        // comma as the end of the filter.
        const QString peaky =
            QStringLiteral("aevalsrc=0.02*sin(2*PI*440*t)+0.9*lt(mod(t\\,1)\\,0.002):s=44100:d=8");
        QTest::newRow("quiet tone to -14, mp3") << swell << -14.0 << QStringLiteral("mp3") << false;
        QTest::newRow("quiet tone to -23, m4a") << swell << -23.0 << QStringLiteral("m4a") << false;
        QTest::newRow("pink noise to -23, mp3") << noise << -23.0 << QStringLiteral("mp3") << false;
        QTest::newRow("pink noise to -14, opus") << noise << -14.0 << QStringLiteral("opus") << true;
        QTest::newRow("two tones to -14, opus") << chord << -14.0 << QStringLiteral("opus") << false;
        QTest::newRow("loud noise to -23, flac") << loud << -23.0 << QStringLiteral("flac") << false;
        QTest::newRow("loud noise to -14, mp3") << loud << -14.0 << QStringLiteral("mp3") << true;
        QTest::newRow("clicks to -14, mp3") << peaky << -14.0 << QStringLiteral("mp3") << true;
    }

    // The result lands within 0.2 LU of the target wherever the peak limit allows the gain; where
    // it does not, the file says how loud it came out and why.
    void ebu_on_target() {
        // Measures before and after with the program's own meter, then judges the result by
        // whether the peak limit stood in the way.
        QFETCH(QString, source);
        QFETCH(double, target);
        QFETCH(QString, fmt);
        QFETCH(bool, held);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("clip.wav"));
        QVERIFY(fixtures::ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source, src}));
        const TrackLoudness before = measure_loudness(find_ffmpeg(), src);
        // The row's own claim about the source, so that a changed fixture cannot hide a fault.
        QCOMPARE(before.true_peak_db() + (target - before.integrated()) > DEFAULT_TRUE_PEAK, held);
        ConvertOptions o;
        o.norm_mode = QStringLiteral("ebu");
        o.lufs_target = target;
        // The folder "out" does not exist yet; the worker has to create it before it can write.
        ConvertWorker worker(src, dir.filePath(QStringLiteral("out")), fmt, o);
        // Recorder does not connect this signal, so it gets a spy of its own, also attached before
        // the start.
        QSignalSpy notes(&worker, &ConvertWorker::note);
        Recorder rec(&worker);
        run_to_end(worker, rec);
        const QString path = dir.filePath(QStringLiteral("out/clip.") + fmt);
        QCOMPARE(rec.outcome(), QStringLiteral("ok:") + path);
        const TrackLoudness after = measure_loudness(find_ffmpeg(), path);
        qInfo("source %.2f LUFS %.2f dBTP, target %.1f: result %.2f LUFS %.2f dBTP", before.integrated(),
              before.true_peak_db(), target, after.integrated(), after.true_peak_db());
        // A plain gain was possible here, so the target must be met and there is nothing to
        // explain to the user.
        if (!held) {
            QVERIFY2(std::abs(after.integrated() - target) <= 0.2,
                     qPrintable(QString::number(after.integrated())));
            QCOMPARE(notes.size(), 0);
        } else if (after.integrated() < target - 0.2) {
            // A held row that still comes within 0.2 LU is not checked for notes. One that ends
            // lower must send exactly one, with the loudness reached to one decimal: -15.34 reads
            // "-15.3 LUFS: held by the -1 dBTP limit".
            QCOMPARE(notes.size(), 1);
            QCOMPARE(notes.first().first().toString(),
                     QStringLiteral("%1 LUFS: held by the -1 dBTP limit").arg(after.integrated(), 0, 'f', 1));
        }
        QCOMPARE(rec.progress().mid(rec.progress().size() - 2), QList<int>({90, 100}));
    }

    // Covers the three ways the worker reports having levelled a file, and the sample rate that
    // comes out of each. The dynamic rows matter most, since loudnorm then works at a much higher
    // rate that must not end up in the file.
    void loudness_levelling_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QVariant>("target"); // invalid: the source's own loudness
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<int>("rate"); // 0: as-is
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("out_rate");
        QTest::newRow("already on target")
            << QStringLiteral("tone.wav") << QVariant() << QStringLiteral("wav") << 0
            << QStringLiteral("skipped") << QStringLiteral("44100");
        QTest::newRow("linear") << QStringLiteral("swell.wav") << QVariant(-20.0) << QStringLiteral("wav")
                                << 0 << QStringLiteral("linear") << QStringLiteral("44100");
        QTest::newRow("dynamic keeps the source's rate")
            << QStringLiteral("peaky.wav") << QVariant(-14.0) << QStringLiteral("wav") << 0
            << QStringLiteral("dynamic") << QStringLiteral("44100");
        QTest::newRow("dynamic into mp3")
            << QStringLiteral("peaky.wav") << QVariant(-14.0) << QStringLiteral("mp3") << 0
            << QStringLiteral("dynamic") << QStringLiteral("44100");
        // A rate the user picked wins over the source's own, in this mode as well.
        QTest::newRow("dynamic, rate chosen")
            << QStringLiteral("peaky.wav") << QVariant(-14.0) << QStringLiteral("flac") << 48000
            << QStringLiteral("dynamic") << QStringLiteral("48000");
    }

    void loudness_levelling() {
        QFETCH(QString, source);
        QFETCH(QVariant, target);
        QFETCH(QString, fmt);
        QFETCH(int, rate);
        QFETCH(QString, mode);
        QFETCH(QString, out_rate);
        const QString src = _media.filePath(source);
        // Quiet with short loud clicks: raising it would clip, so loudnorm goes dynamic. A swelling tone has
        // a loudness range (loudnorm never levels a perfectly steady tone linearly).
        const QMap<QString, QString> sources = {
            {QStringLiteral("peaky.wav"),
             QStringLiteral("aevalsrc=0.02*sin(2*PI*440*t)+0.9*lt(mod(t\\,1)\\,0.002)")},
            {QStringLiteral("swell.wav"),
             QStringLiteral("aevalsrc=0.05*sin(2*PI*440*t)*(0.6+0.4*sin(2*PI*t/3))")},
        };
        // tone.wav is there from the start, while the other two are made by the first row that
        // needs them and reused by later ones. This way a single row can also be run alone.
        if (!QFileInfo::exists(src)) {
            QVERIFY(fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      sources.value(source) + QStringLiteral(":s=44100:d=6"), src}));
        }
        const double source_lufs = fixtures::integrated_loudness(src);
        QTemporaryDir out;
        ConvertOptions o;
        o.norm_mode = QStringLiteral("ebu");
        // Rounding to a tenth keeps the target within 0.05 LU of the source, close enough to count
        // as already on it: -23.04 becomes -23.0. Reading the level from the file spares the table
        // a number that the fixture would have to match.
        o.lufs_target = target.isValid() ? target.toDouble() : std::round(source_lufs * 10) / 10;
        if (rate)
            o.sample_rate = rate;
        ConvertWorker worker(src, out.path(), fmt, o);
        // The signal carries the mode as its first argument and must come exactly once for a file.
        QSignalSpy levelling(&worker, &ConvertWorker::levelling);
        Recorder rec(&worker);
        run_to_end(worker, rec);
        const QString path = out.filePath(QFileInfo(source).completeBaseName() + QLatin1Char('.') + fmt);
        QCOMPARE(rec.outcome(), QStringLiteral("ok:") + path);
        QCOMPARE(levelling.size(), 1);
        QCOMPARE(levelling.first().first().toString(), mode);
        QCOMPARE(
            fixtures::stream(path, QStringLiteral("audio")).value(QStringLiteral("sample_rate")).toString(),
            out_rate);
        const double out_lufs = fixtures::integrated_loudness(path);
        // Index 3 is the event right after the scan's status, 5 and 40. A skipped file is compared
        // with its source, because its level must not move; the others are compared with the
        // target, with more room for the dynamic mode.
        if (mode == QLatin1String("skipped")) {
            QCOMPARE(rec.events[3],
                     QStringLiteral("status: Loudness already on target, converting (pass 2/2)..."));
            QVERIFY2(qAbs(out_lufs - source_lufs) < 0.2,
                     qPrintable(QStringLiteral("%1 -> %2").arg(source_lufs).arg(out_lufs)));
        } else {
            QCOMPARE(rec.events[3], QStringLiteral("status: Applying loudnorm + converting (pass 2/2)..."));
            QVERIFY2(qAbs(out_lufs - o.lufs_target) <= 1.5, qPrintable(QString::number(out_lufs)));
        }
    }

    // One gain puts the true peak on the target, whatever the clip's level; a clip already there
    // keeps its samples. Lossless output, so that the peak measured afterwards is the one set.
    void peak_levelling_data() {
        QTest::addColumn<QString>("volume"); // of the source clip, dB
        QTest::addColumn<QString>("codec");  // of the source clip
        QTest::addColumn<double>("target");  // dBTP; NaN: the source's own peak
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<bool>("trim");
        // Sixteen-bit samples cannot go above full scale, so the loud rows need float samples to
        // keep their peaks until the worker turns them down.
        const QString s16 = QStringLiteral("pcm_s16le");
        const QString f32 = QStringLiteral("pcm_f32le"); // peaks above full scale
        // The burst in the clip reaches about 0.46, or -7 dB, so at -38 dB the source peaks near
        // -45 dBTP and needs a gain of some 44 dB.
        QTest::newRow("quiet clip") << QStringLiteral("-38") << s16 << -1.0 << QStringLiteral("wav") << false;
        QTest::newRow("quiet clip, other target")
            << QStringLiteral("-38") << s16 << -6.5 << QStringLiteral("flac") << false;
        QTest::newRow("loud clip") << QStringLiteral("12") << f32 << -1.0 << QStringLiteral("flac") << false;
        QTest::newRow("loud clip, full-scale target")
            << QStringLiteral("12") << f32 << 0.0 << QStringLiteral("wav") << false;
        QTest::newRow("quiet clip, trimmed")
            << QStringLiteral("-30") << s16 << -2.0 << QStringLiteral("wav") << true;
        // NaN cannot be mistaken for a real level; peak_levelling swaps it for the peak it
        // measures.
        QTest::newRow("clip already on target")
            << QStringLiteral("-1") << s16 << qQNaN() << QStringLiteral("wav") << false;
    }

    // Makes a clip with a known shape, measures its true peak, converts it and measures again. The
    // gain is judged by the result alone, plus the status that says which path was taken.
    void peak_levelling() {
        QFETCH(QString, volume);
        QFETCH(QString, codec);
        QFETCH(double, target);
        QFETCH(QString, fmt);
        QFETCH(bool, trim);
        QTemporaryDir in;
        QTemporaryDir out;
        const QString src = in.filePath(QStringLiteral("clip.wav"));
        // Eight seconds of a swelling tone with a short burst: a peak that is not the clip's level;
        // with trimming, a second of silence at each end.
        QString clip =
            QStringLiteral("aevalsrc=(0.1+0.05*sin(2*PI*t/3))*sin(2*PI*440*t)+0.4*between(t\\,5\\,5.05)*"
                           "sin(2*PI*3000*t):s=44100:d=8,volume=%1dB")
                .arg(volume);
        // One second of delay in front and one second of padding behind turn the 8 s clip into 10
        // s.
        if (trim)
            clip += QStringLiteral(",adelay=1000:all=1,apad=pad_dur=1");
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), clip,
                                  QStringLiteral("-c:a"), codec, src}));
        // Stops here if the source could not be measured, as the rounding and the comparisons
        // below would mean nothing with an infinite or undefined peak.
        const double source_peak = fixtures::true_peak(src);
        QVERIFY(std::isfinite(source_peak));
        // NaN is not equal to itself, so it takes isnan to find it. The replacement is within
        // 0.005 dB of the source. For the other rows the distance must be more than 3 dB, or a
        // worker that did nothing might come close enough to pass.
        if (std::isnan(target))
            target = std::round(source_peak * 100) / 100;
        else
            QVERIFY2(std::abs(source_peak - target) > 3, qPrintable(QString::number(source_peak)));
        ConvertOptions o;
        o.norm_mode = QStringLiteral("peak");
        o.peak_target = target;
        o.trim_silence = trim;
        // Far from any peak target in the table, so a mix-up of the two options would show in the
        // result.
        o.lufs_target = -30; // ignored in peak mode
        ConvertWorker worker(src, out.path(), fmt, o);
        Recorder rec(&worker);
        run_to_end(worker, rec);
        const QString path = out.filePath(QStringLiteral("clip.") + fmt);
        QCOMPARE(rec.outcome(), QStringLiteral("ok:") + path);
        const double peak = fixtures::true_peak(path);
        qInfo("source %.2f dBTP, target %.2f dBTP, result %.2f dBTP", source_peak, target, peak);
        QVERIFY2(std::abs(peak - target) <= 0.1, qPrintable(QString::number(peak)));
        QCOMPARE(rec.events.mid(0, 3),
                 QStringList({QStringLiteral("status: Scanning loudness (pass 1/2)..."),
                              QStringLiteral("progress:5"), QStringLiteral("progress:40")}));
        // Ten seconds go in, and about eight should be left. The bound of 8.5 leaves room for the
        // edges but fails if either second of silence stays.
        if (trim)
            QVERIFY2(fixtures::duration_of(path) < 8.5,
                     qPrintable(QString::number(fixtures::duration_of(path))));
        // Given the distance checks above, this branch is reached by the NaN row alone.
        if (std::abs(source_peak - target) < 0.05) {
            QCOMPARE(rec.events[3],
                     QStringLiteral("status: Peak already on target, converting (pass 2/2)..."));
            // Left at its level: the very same samples.
            QCOMPARE(fixtures::audio_md5(path), fixtures::audio_md5(src));
            // Two hashes that could not be made would both be empty and so compare equal. This
            // rules that out.
            QVERIFY(!fixtures::audio_md5(src).isEmpty());
        } else {
            QCOMPARE(rec.events[3], QStringLiteral("status: Applying peak gain + converting (pass 2/2)..."));
        }
    }

    // Both features in one run: trimming must still work with the gain filter behind it. Two
    // seconds of silence at each end make the 4 s expected, give or take 0.3 s for the threshold
    // and the edges.
    void peak_mode_and_trimming() {
        QTemporaryDir out;
        ConvertOptions o;
        o.trim_silence = true;
        o.norm_mode = QStringLiteral("peak");
        ConvertWorker worker(_media.filePath(QStringLiteral("padded.wav")), out.path(),
                             QStringLiteral("flac"), o);
        Recorder rec(&worker);
        run_to_end(worker, rec);
        QVERIFY2(rec.outcome().startsWith(QStringLiteral("ok:")), qPrintable(rec.outcome()));
        const double before = fixtures::duration_of(_media.filePath(QStringLiteral("padded.wav")));
        const double after = fixtures::duration_of(out.filePath(QStringLiteral("padded.flac")));
        QVERIFY2(qAbs((before - after) - 4.0) < 0.3,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    }

    // A file of that name is already there, so the worker has to number its own, and the old
    // content must survive untouched.
    void existing_output_is_never_overwritten() {
        QTemporaryDir out;
        QFile taken(out.filePath(QStringLiteral("tone.mp3")));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("keep me");
        taken.close();
        ConvertWorker worker(_media.filePath(QStringLiteral("tone.wav")), out.path(), QStringLiteral("mp3"));
        Recorder rec(&worker);
        run_to_end(worker, rec);
        QCOMPARE(rec.outcome(), QStringLiteral("ok:") + out.filePath(QStringLiteral("tone (1).mp3")));
        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), QByteArray("keep me"));
    }

    // The tag is given without its brackets, yet the brackets and the space before them go as
    // well. The source lies in the output folder itself, so that folder is not empty when the
    // conversion starts.
    void cleaned_output_name() {
        QTemporaryDir out;
        const QString src = out.filePath(QStringLiteral("Artist - Song (Official Audio).wav"));
        QVERIFY(QFile::copy(_media.filePath(QStringLiteral("tone.wav")), src));
        ConvertOptions o;
        o.clean_tags = QStringList{QStringLiteral("Official Audio")};
        ConvertWorker worker(src, out.path(), QStringLiteral("mp3"), o);
        Recorder rec(&worker);
        run_to_end(worker, rec);
        QCOMPARE(rec.outcome(), QStringLiteral("ok:") + out.filePath(QStringLiteral("Artist - Song.mp3")));
    }

    // A name made only of tags is kept, with the output's extension, whichever worker converts it.
    void name_made_of_tags_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("audio.wav") << QStringLiteral("audio.wav") << false << QStringLiteral("mp3")
                                   << QStringList{} << QStringLiteral("audio.mp3");
        // A name of several words that is a tag as a whole: removing it would leave nothing to
        // call the file by.
        QTest::newRow("Official Video.wav")
            << QStringLiteral("Official Video.wav") << false << QStringLiteral("flac") << QStringList{}
            << QStringLiteral("Official Video.flac");
        QTest::newRow("HD.mp4 into audio") << QStringLiteral("HD.mp4") << false << QStringLiteral("m4a")
                                           << QStringList{} << QStringLiteral("HD.m4a");
        QTest::newRow("HD.mp4 into video") << QStringLiteral("HD.mp4") << true << QStringLiteral("mkv")
                                           << QStringList{} << QStringLiteral("HD.mkv");
        // The numbering for taken names applies after the name has been settled, so a kept name
        // gets it too.
        QTest::newRow("name taken") << QStringLiteral("audio.wav") << false << QStringLiteral("mp3")
                                    << QStringList{QStringLiteral("audio.mp3")}
                                    << QStringLiteral("audio (1).mp3");
    }

    // The content is chosen by the name's extension and copied under the name being tested. Both
    // kinds of worker are then driven through their common base, so one set of checks serves for
    // both.
    void name_made_of_tags() {
        QFETCH(QString, source);
        QFETCH(bool, video);
        QFETCH(QString, fmt);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QTemporaryDir in;
        QTemporaryDir out;
        const QString src = in.filePath(source);
        const QString fixture =
            source.endsWith(QLatin1String(".mp4")) ? QStringLiteral("clip.mp4") : QStringLiteral("tone.wav");
        QVERIFY(QFile::copy(_media.filePath(fixture), src));
        // In place before the worker starts, so that it finds the name taken when it chooses its
        // own.
        for (const QString& name : existing)
            fixtures::write_file(out.filePath(name), "taken");
        std::unique_ptr<ConversionWorkerBase> worker;
        if (video) {
            VideoConvertOptions o;
            o.clean_tags = DEFAULT_CLEAN_TAGS;
            worker = std::make_unique<VideoConvertWorker>(src, out.path(), fmt, o);
        } else {
            ConvertOptions o;
            o.clean_tags = DEFAULT_CLEAN_TAGS;
            worker = std::make_unique<ConvertWorker>(src, out.path(), fmt, o);
        }
        Recorder rec(worker.get());
        run_to_end(*worker, rec);
        QCOMPARE(rec.outcome(), QStringLiteral("ok:") + out.filePath(expected));
        // The right name is not enough: the file must also hold a readable audio stream.
        QVERIFY(!fixtures::stream(out.filePath(expected), QStringLiteral("audio")).isEmpty());
        // Nothing else is left in the folder: no hidden working file.
        QStringList names = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
        // Both lists are sorted, so the comparison is about which files exist and not about
        // listing order.
        names.sort();
        QStringList wanted = existing + QStringList{expected};
        wanted.sort();
        QCOMPARE(names, wanted);
    }

    // Points PATH at an empty folder, so neither ffmpeg nor ffprobe can be found, and runs both
    // workers under it.
    void missing_ffmpeg() {
        QTemporaryDir empty;
        // An optional lets the changed PATH be dropped at a chosen line and not at the end of the
        // function. PATH belongs to the whole process, so it has to stay changed until both
        // threads are done looking.
        std::optional<fixtures::ScopedPath> path(std::in_place, QFile::encodeName(empty.path()));
        ConvertWorker audio(_media.filePath(QStringLiteral("tone.wav")), empty.path(), QStringLiteral("mp3"));
        Recorder rec(&audio);
        VideoConvertWorker video(_media.filePath(QStringLiteral("clip.mp4")), empty.path(),
                                 QStringLiteral("mkv"));
        Recorder vrec(&video);
        audio.start();
        video.start();
        // Plain waiting is enough here: the signals stay queued until processEvents below hands
        // them over.
        const bool ended = audio.wait(30000) && video.wait(30000);
        path.reset();
        QVERIFY(ended);
        QCoreApplication::processEvents();
        // Compares the complete list: the failure must be the first and sole event, with no status
        // or progress that suggests work had begun.
        QCOMPARE(rec.events, QStringList{QStringLiteral(
                                 "failed:ffmpeg not found. Install it with: sudo apt install ffmpeg")});
        QCOMPARE(vrec.events, QStringList{QStringLiteral(
                                  "failed:ffmpeg not found. Install it with: sudo apt install ffmpeg")});
    }

    // The file is plain text, so the measuring pass cannot decode it and prints no figures. The
    // worker must stop there: going on without a measurement would write a file that was never
    // levelled.
    void failing_loudness_scan_stops_the_file() {
        QTemporaryDir out;
        const QString bogus = out.filePath(QStringLiteral("bogus.wav"));
        QFile f(bogus);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not audio");
        f.close();
        ConvertOptions o;
        o.norm_mode = QStringLiteral("ebu");
        ConvertWorker worker(bogus, out.path(), QStringLiteral("mp3"), o);
        Recorder rec(&worker);
        run_to_end(worker, rec);
        QVERIFY(rec.outcome().startsWith(
            QStringLiteral("failed:loudnorm scan failed \u2014 no JSON in output.\nstderr: ")));
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("bogus.mp3"))));
    }

    // Crosses each preset with the three containers. Presets come from the program's own list, so
    // a new one is tested without a change here.
    void video_presets_data() {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("vcodec");
        QTest::addColumn<QString>("acodec");
        for (const auto& [label, value] : VIDEO_QUALITY_PRESETS()) {
            QTest::addRow("mp4 %s", qPrintable(value))
                << QStringLiteral("mp4") << value << QStringLiteral("h264") << QStringLiteral("aac");
            QTest::addRow("mkv %s", qPrintable(value))
                << QStringLiteral("mkv") << value << QStringLiteral("h264") << QStringLiteral("aac");
            // WebM takes neither H.264 nor AAC, so both streams have to be encoded anew, although
            // the source's AAC could be copied into the other two.
            QTest::addRow("webm %s", qPrintable(value))
                << QStringLiteral("webm") << value << QStringLiteral("vp9") << QStringLiteral("opus");
        }
    }

    // Checks the codecs of the finished file by probing it. The quality itself is not measured;
    // video_command covers the CRF values.
    void video_presets() {
        QFETCH(QString, fmt);
        QFETCH(QString, quality);
        QFETCH(QString, vcodec);
        QFETCH(QString, acodec);
        QTemporaryDir out;
        VideoConvertOptions o;
        o.quality = quality;
        VideoConvertWorker worker(_media.filePath(QStringLiteral("clip.mp4")), out.path(), fmt, o);
        Recorder rec(&worker);
        run_to_end(worker, rec);
        const QString path = out.filePath(QStringLiteral("clip.") + fmt);
        QCOMPARE(rec.outcome(), QStringLiteral("ok:") + path);
        QCOMPARE(
            fixtures::stream(path, QStringLiteral("video")).value(QStringLiteral("codec_name")).toString(),
            vcodec);
        QCOMPARE(
            fixtures::stream(path, QStringLiteral("audio")).value(QStringLiteral("codec_name")).toString(),
            acodec);
        QCOMPARE(rec.progress().first(), 10);
        QCOMPARE(rec.progress().last(), 100);
        // Video progress may skip 90, unlike audio, but must not report it twice.
        QVERIFY(!rec.progress().contains(90) || rec.progress().count(90) <= 1);
    }

    // Copying is tried first because it loses nothing. When that run fails, the worker says so and
    // starts again with encoded audio, and the user still gets one "ok:" under the expected name.
    void pcm_audio_into_mp4_is_retried() {
        QTemporaryDir out;
        VideoConvertWorker worker(_media.filePath(QStringLiteral("pcm.mkv")), out.path(),
                                  QStringLiteral("mp4"));
        Recorder rec(&worker);
        run_to_end(worker, rec);
        const QString path = out.filePath(QStringLiteral("pcm.mp4"));
        QCOMPARE(rec.outcome(), QStringLiteral("ok:") + path);
        QVERIFY(rec.events.contains(
            QStringLiteral("status: Audio stream incompatible, retrying with AAC/Opus...")));
        QCOMPARE(
            fixtures::stream(path, QStringLiteral("audio")).value(QStringLiteral("codec_name")).toString(),
            QStringLiteral("aac"));

        // With copying off from the start, a failure is final.
        VideoConvertOptions o;
        o.copy_audio = false;
        // The source does not exist, so ffmpeg fails for a reason that has nothing to do with
        // audio. With copying off there is no other setting to try, and the first error must be
        // reported as it is.
        VideoConvertWorker broken(out.filePath(QStringLiteral("missing.mkv")), out.path(),
                                  QStringLiteral("mkv"), o);
        Recorder brec(&broken);
        run_to_end(broken, brec);
        QVERIFY(brec.outcome().startsWith(QStringLiteral("failed:ffmpeg error (exit ")));
        QVERIFY(!brec.events.join(QLatin1Char('\n')).contains(QStringLiteral("retrying")));
    }

    // Two ways to lose ffmpeg halfway, for each kind of worker: the user's cancel must end
    // quietly, while a process killed from outside must be reported as an error.
    void cancel_ends_ffmpeg_at_once_data() {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("killed"); // ffmpeg killed from outside instead of a cancel
        QTest::newRow("audio") << false << false;
        QTest::newRow("video") << true << false;
        QTest::newRow("audio, ffmpeg killed") << false << true;
        QTest::newRow("video, ffmpeg killed") << true << true;
    }

    // Waits until ffmpeg is running and its partial file has appeared, interrupts it, and then
    // checks the outcome, the processes and the folder. The waits up front matter: a cancel before
    // ffmpeg starts would test a different path.
    void cancel_ends_ffmpeg_at_once() {
        QFETCH(bool, video);
        QFETCH(bool, killed);
        QTemporaryDir out;
        const QString src = _long_video();
        std::unique_ptr<ConversionWorkerBase> worker;
        if (video) {
            VideoConvertOptions o;
            o.quality = QStringLiteral("keep");
            o.copy_audio = !killed; // a killed run would otherwise be retried
            worker = std::make_unique<VideoConvertWorker>(src, out.path(), QStringLiteral("webm"), o);
        } else {
            ConvertOptions o;
            o.trim_silence = true; // areverse buffers the whole input: a slow pass
            worker = std::make_unique<ConvertWorker>(src, out.path(), QStringLiteral("flac"), o);
        }
        const QString final_name = video ? QStringLiteral("long.webm") : QStringLiteral("long.flac");
        Recorder rec(worker.get());
        worker->start();
        // Counts child processes of this test by name, so an ffmpeg left over from an earlier test
        // would upset the count. The check for zero further down keeps that from happening.
        QTRY_VERIFY_WITH_TIMEOUT(fixtures::children_named(QStringLiteral("ffmpeg")) == 1, 30000);
        // ffmpeg writes into a hidden name with the same extension, never the final one.
        QTRY_COMPARE_WITH_TIMEOUT(entries(out.path()).size(), 1, 30000);
        // Read again because the macro above keeps no result. The name looks like
        // ".long.part-Ab3xY9.webm": hidden, with six varying characters, and with the real
        // extension last so that ffmpeg can still tell the format from it.
        const QStringList during = entries(out.path());
        QVERIFY2(QRegularExpression(QStringLiteral("^\\.long\\.part-\\w{6}\\.%1$").arg(path_ext(final_name)))
                     .match(during.first())
                     .hasMatch(),
                 qPrintable(during.first()));
        if (killed) {
            const QList<qint64> pids = fixtures::child_pids(QStringLiteral("ffmpeg"));
            // Makes sure that there is one process, and that it is the worker's, before a signal
            // is sent to it.
            QCOMPARE(pids.size(), 1);
            ::kill(static_cast<pid_t>(pids.first()), SIGKILL);
        } else {
            // Called from this thread while the worker runs in its own. The call just asks for the
            // end; the wait below shows that it came.
            worker->cancel();
        }
        // Ten seconds is far less than the source takes to convert, so returning in time means
        // that ffmpeg was ended and not waited for.
        QVERIFY(worker->wait(10000));
        QCoreApplication::processEvents();
        if (killed) {
            QVERIFY2(rec.outcome().startsWith(QStringLiteral("failed:ffmpeg error (exit ")),
                     qPrintable(rec.outcome()));
        } else {
            // A cancel is no failure: it ends with its own status, and the exit code of the
            // stopped ffmpeg must not surface as an error.
            QCOMPARE(rec.outcome(), QStringLiteral("status:Cancelled."));
            QVERIFY(!rec.events.join(QLatin1Char('\n')).contains(QStringLiteral("failed:")));
        }
        QVERIFY(!rec.events.join(QLatin1Char('\n')).contains(QStringLiteral("retrying")));
        QCOMPARE(fixtures::children_named(QStringLiteral("ffmpeg")), 0);
        // Nothing under the final name, and the partial file is gone.
        QCOMPARE(entries(out.path()), QStringList());
    }

    // Cancelling in the first pass is a case of its own, as there is no partial file yet and a
    // second pass is still to come.
    void cancel_during_loudness_analysis() {
        QTemporaryDir out;
        ConvertOptions o;
        o.norm_mode = QStringLiteral("ebu");
        ConvertWorker worker(_long_tone(), out.path(), QStringLiteral("mp3"), o);
        Recorder rec(&worker);
        worker.start();
        // The measuring pass is running: progress 5 seen, 40 not yet.
        QTRY_VERIFY_WITH_TIMEOUT(
            rec.progress().contains(5) && fixtures::children_named(QStringLiteral("ffmpeg")) == 1, 30000);
        // Shows that the cancel below falls inside the measuring pass, since 40 is sent at its
        // end.
        QVERIFY(!rec.progress().contains(40));
        worker.cancel();
        // A bound against a hang only. Ended at once, the pass never reports its result: had it
        // run on, progress 40 and the second pass would come before "Cancelled.".
        QVERIFY(worker.wait(120000));
        QCoreApplication::processEvents();
        QCOMPARE(rec.outcome(), QStringLiteral("status:Cancelled."));
        QVERIFY(!rec.progress().contains(40));
        QVERIFY(!rec.events.join(QLatin1Char('\n')).contains(QStringLiteral("pass 2/2")));
        QCOMPARE(fixtures::children_named(QStringLiteral("ffmpeg")), 0);
        QCOMPARE(entries(out.path()), QStringList());
    }

    // No levelling is asked for, so the error comes from the conversion itself and not from a scan
    // before it. Source and output have separate folders, which lets the output folder be compared
    // with an empty list.
    void failed_conversion_leaves_nothing() {
        QTemporaryDir in;
        QTemporaryDir out;
        const QString bogus = in.filePath(QStringLiteral("bogus.wav"));
        QFile f(bogus);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not audio");
        f.close();
        ConvertWorker audio(bogus, out.path(), QStringLiteral("mp3"));
        Recorder rec(&audio);
        run_to_end(audio, rec);
        QVERIFY2(rec.outcome().startsWith(QStringLiteral("failed:ffmpeg error (exit ")),
                 qPrintable(rec.outcome()));
        // "failed:" is seven characters long, so mid(7) is the message alone. Of all that ffmpeg
        // printed, first_error_line must pick the line that tells the user what is wrong.
        QCOMPARE(first_error_line(rec.outcome().mid(7)),
                 bogus + QStringLiteral(": Invalid data found when processing input"));
        QCOMPARE(entries(out.path()), QStringList());

        // The same with the retry of the video worker.
        VideoConvertWorker video(bogus, out.path(), QStringLiteral("mp4"));
        // Copying is on by default, so this worker may go through two attempts, and the partial
        // file of either one must be gone.
        Recorder vrec(&video);
        run_to_end(video, vrec);
        QVERIFY(vrec.outcome().startsWith(QStringLiteral("failed:")));
        QCOMPARE(entries(out.path()), QStringList());
    }

    // The sources differ in where they keep things: the MP3 has its tags on the file and its cover
    // as a picture stream, while Opus has its tags on the audio stream. The expected result is the
    // same set of tags either way.
    void tags_cover_and_dates_data() {
        QTest::addColumn<QString>("source"); // "mp3": tags and a cover; "opus": tags on the stream
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<bool>("keep_dates");
        for (const QString& fmt : OUTPUT_FORMATS) {
            // WAV has no place for a picture.
            QTest::addRow("mp3 to %s", qPrintable(fmt))
                << QStringLiteral("mp3") << fmt << (fmt != QLatin1String("wav")) << true;
        }
        // This source was made without a picture, so no cover may turn up in the output either.
        QTest::newRow("opus to mp3") << QStringLiteral("opus") << QStringLiteral("mp3") << false << true;
        QTest::newRow("opus to flac") << QStringLiteral("opus") << QStringLiteral("flac") << false << true;
        // Tags on the stream and the cover in a comment: both read back from an Opus file.
        QTest::newRow("opus with cover to opus")
            << QStringLiteral("opus-cover") << QStringLiteral("opus") << true << true;
        QTest::newRow("opus with cover to m4a")
            << QStringLiteral("opus-cover") << QStringLiteral("m4a") << true << true;
        QTest::newRow("dates not kept") << QStringLiteral("mp3") << QStringLiteral("m4a") << true << false;
    }

    // Reads the converted file back with ffprobe and checks tags, cover, permissions and date in
    // turn.
    void tags_cover_and_dates() {
        QFETCH(QString, source);
        QFETCH(QString, fmt);
        QFETCH(bool, cover);
        QFETCH(bool, keep_dates);
        const QString src = _tagged(source);
        QVERIFY(!src.isEmpty());
        QTemporaryDir out;
        ConvertOptions o;
        o.keep_dates = keep_dates;
        ConvertWorker worker(src, out.path(), fmt, o);
        Recorder rec(&worker);
        run_to_end(worker, rec);
        const QString path = out.filePath(QStringLiteral("tagged.") + fmt);
        QCOMPARE(rec.outcome(), QStringLiteral("ok:") + path);

        const QJsonObject info = fixtures::probe(path);
        QMap<QString, QString> tags;
        // Collects tags under lower-case keys, because containers differ in how they write them. A
        // key met twice keeps the later value.
        const auto take = [&tags](const QJsonObject& object) {
            for (auto it = object.begin(); it != object.end(); ++it)
                tags.insert(it.key().toLower(), it.value().toString());
        };
        // The tags of the file go in first and those of the audio stream are added in the loop, so
        // the check holds wherever the output format puts them.
        take(info.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject());
        bool has_cover = false;
        for (const QJsonValue v : info.value(QStringLiteral("streams")).toArray()) {
            const QJsonObject stream = v.toObject();
            if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("audio"))
                take(stream.value(QStringLiteral("tags")).toObject());
            if (stream.value(QStringLiteral("disposition"))
                    .toObject()
                    .value(QStringLiteral("attached_pic"))
                    .toInt())
                has_cover = true;
            // Never the source's own picture as a video track.
            QVERIFY(stream.value(QStringLiteral("codec_type")).toString() != QLatin1String("video") ||
                    stream.value(QStringLiteral("disposition"))
                        .toObject()
                        .value(QStringLiteral("attached_pic"))
                        .toInt());
        }
        // Walks the expected tags and not the ones found, so extras such as an encoder name do no
        // harm, while a missing tag reads as an empty string and fails.
        for (auto it = expected_tags().begin(); it != expected_tags().end(); ++it)
            QCOMPARE(tags.value(it.key()), it.value());
        QCOMPARE(has_cover, cover);

        // The permissions of any new file of the user's, not a temporary file's private ones.
        QFile plain(out.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        QCOMPARE(QFileInfo(path).permissions(), QFileInfo(plain.fileName()).permissions());

        // The source is dated 2020. With dates kept, the output must match it to the second, as
        // file systems differ in finer steps; otherwise it carries the time of this run, which is
        // years later.
        const QDateTime out_time = QFileInfo(path).lastModified();
        if (keep_dates)
            QCOMPARE(out_time.toSecsSinceEpoch(), source_time().toSecsSinceEpoch());
        else
            QVERIFY(out_time > source_time().addDays(1));
    }

    // Text subtitles need a different codec in each container. The source's own is SubRip, which
    // MKV can hold as it is.
    void video_keeps_chapters_and_subtitles_data() {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QString>("subtitle_codec");
        QTest::newRow("mp4") << QStringLiteral("mp4") << QStringLiteral("mov_text");
        QTest::newRow("mkv") << QStringLiteral("mkv") << QStringLiteral("subrip");
        QTest::newRow("webm") << QStringLiteral("webm") << QStringLiteral("webvtt");
    }

    // Uses the default options, so keeping chapters, subtitles, title and date has to work without
    // being asked for.
    void video_keeps_chapters_and_subtitles() {
        QFETCH(QString, fmt);
        QFETCH(QString, subtitle_codec);
        const QString src = _video_with_extras();
        QVERIFY(!src.isEmpty());
        QTemporaryDir out;
        VideoConvertWorker worker(src, out.path(), fmt);
        Recorder rec(&worker);
        run_to_end(worker, rec);
        const QString path = out.filePath(QStringLiteral("extras.") + fmt);
        QCOMPARE(rec.outcome(), QStringLiteral("ok:") + path);
        QCOMPARE(
            fixtures::stream(path, QStringLiteral("subtitle")).value(QStringLiteral("codec_name")).toString(),
            subtitle_codec);
        QCOMPARE(chapter_titles(path), QStringList({QStringLiteral("Opening"), QStringLiteral("Middle")}));
        QCOMPARE(fixtures::probe(path)
                     .value(QStringLiteral("format"))
                     .toObject()
                     .value(QStringLiteral("tags"))
                     .toObject()
                     .value(QStringLiteral("title"))
                     .toString(),
                 QStringLiteral("Extras"));
        // The source's date was set by hand to a time in the past, so a match cannot be chance.
        QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), source_time().toSecsSinceEpoch());
    }

    void source_without_duration() {
        // A stand-in ffprobe that knows no duration, found before the real one.
        QTemporaryDir bin;
        QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("ffprobe")), "echo N/A\n"));
        std::optional<fixtures::ScopedPath> path(std::in_place,
                                                 QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        QTemporaryDir out;
        ConvertWorker audio(_media.filePath(QStringLiteral("tone.wav")), out.path(), QStringLiteral("mp3"));
        Recorder rec(&audio);
        VideoConvertWorker video(_media.filePath(QStringLiteral("clip.mp4")), out.path(),
                                 QStringLiteral("mkv"));
        Recorder vrec(&video);
        audio.start();
        video.start();
        const bool ended = audio.wait(60000) && video.wait(60000);
        path.reset();
        QVERIFY(ended);
        QCoreApplication::processEvents();
        // Without a length, ffmpeg's position cannot be turned into a percentage, so just the
        // fixed steps remain. The conversion itself must still succeed, which the closing 100
        // stands for.
        QCOMPARE(rec.progress(), QList<int>({10, 90, 100}));
        QCOMPARE(vrec.progress(), QList<int>({10, 100}));
        // "N/A" must leave the length unset; read as a number it could become 0 and end up as a
        // divisor.
        QVERIFY(!audio.duration.has_value());
    }

private:
    // Every name in a folder, hidden ones included.
    static QStringList entries(const QString& dir) {
        // Folders and hidden names are included so that no leftover goes unseen. Without
        // NoDotAndDotDot the listing would contain "." and "..", and an empty folder would never
        // compare equal to an empty list.
        return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                   QDir::Name);
    }

    // The part after the last dot, without the dot: "long.webm" gives "webm".
    static QString path_ext(const QString& name) { return QFileInfo(name).suffix(); }

    // A long video with PCM audio, made once: neither conversion can finish while a test waits.
    QString _long_video() {
        const QString path = _media.filePath(QStringLiteral("long.mkv"));
        // Made on first use, so runs that do not need this file are spared the time. Later rows
        // find it in the shared folder.
        if (!QFileInfo::exists(path))
            fixtures::make_video(path, 600.0, QStringLiteral("pcm_s16le"), QStringLiteral("64x48"), 1);
        return path;
    }

    // Ten minutes of tone: its loudness pass runs for many seconds.
    QString _long_tone() {
        const QString path = _media.filePath(QStringLiteral("long tone.wav"));
        if (!QFileInfo::exists(path))
            fixtures::make_tone(path, 600.0, 0.0, 8000);
        return path;
    }

    // The one list that both writes the tags into the sources and checks them in the results. It
    // returns a reference to a static map, which the loops rely on: they call it once for begin()
    // and once for end(), and with copies those iterators would belong to different maps. The
    // accented letter in the title tests the text encoding along the way.
    static const QMap<QString, QString>& expected_tags() {
        static const QMap<QString, QString> tags = {
            {QStringLiteral("title"), QStringLiteral("Caf\u00e9 Song")},
            {QStringLiteral("artist"), QStringLiteral("The Artist")},
            {QStringLiteral("album"), QStringLiteral("An Album")},
            {QStringLiteral("track"), QStringLiteral("3")},
            {QStringLiteral("date"), QStringLiteral("2021")},
            {QStringLiteral("genre"), QStringLiteral("Jazz")},
            {QStringLiteral("comment"), QStringLiteral("A comment")},
        };
        return tags;
    }

    // A fixed moment in UTC, so the time zone of the machine plays no part.
    static QDateTime source_time() { return QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC); }

    // Call this after the file's last write, since writing sets the time anew. Opening with
    // ReadWrite keeps the content, whereas WriteOnly would empty the file.
    static bool set_time(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadWrite) &&
               f.setFileTime(source_time(), QFileDevice::FileModificationTime);
    }

    // Asks ffprobe for the chapters as JSON. If it cannot run or prints nothing usable, the chain
    // of lookups gives an empty list, and the caller's comparison fails.
    static QStringList chapter_titles(const QString& path) {
        QProcess p;
        p.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_chapters"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
        p.waitForFinished(60000);
        QStringList titles;
        for (const QJsonValue v : QJsonDocument::fromJson(p.readAllStandardOutput())
                                      .object()
                                      .value(QStringLiteral("chapters"))
                                      .toArray())
            titles << v.toObject()
                          .value(QStringLiteral("tags"))
                          .toObject()
                          .value(QStringLiteral("title"))
                          .toString();
        return titles;
    }

    // A tagged source in its own folder, made once: "mp3" with a cover, "opus" with its tags on the stream.
    QString _tagged(const QString& kind) {
        // Calls itself once for the MP3, which also creates the cover. set_time is not called for
        // this kind: its rows expect source_time() in the end, so the conversion made here must
        // itself carry the MP3's date over.
        if (kind == QLatin1String("opus-cover")) {
            // The converter's own Opus output of the tagged MP3, in a folder of its own.
            const QString dir = _media.filePath(kind);
            const QString path = dir + QStringLiteral("/tagged.opus");
            const QString mp3 = _tagged(QStringLiteral("mp3"));
            if (!QFileInfo::exists(path) && !mp3.isEmpty()) {
                QDir().mkpath(dir);
                ConvertWorker worker(mp3, dir, QStringLiteral("opus"));
                worker.start();
                // No event loop is run and no signal read; whether the file exists is what decides
                // success.
                worker.wait();
            }
            // An empty path means that the source could not be made. The caller checks for that
            // before it starts a worker.
            return QFileInfo::exists(path) ? path : QString();
        }
        const QString dir = _media.filePath(kind);
        // Each kind has the same base name, "tagged", so that the outputs are named alike. The
        // separate folders keep the sources apart.
        const QString path = dir + QStringLiteral("/tagged.") + kind;
        if (QFileInfo::exists(path))
            return path;
        QDir().mkpath(dir);
        const QString cover = _media.filePath(QStringLiteral("cover.png"));
        // One frame of a test pattern serves as the cover. It is made the first time either kind
        // is built.
        if (!QFileInfo::exists(cover) &&
            !fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=size=64x64:duration=1"), QStringLiteral("-frames:v"),
                               QStringLiteral("1"), cover}))
            return {};
        // This is input 0. For the MP3 the cover follows as input 1, which the -map arguments
        // below refer to by number.
        QStringList args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=440:duration=2")};
        if (kind == QLatin1String("mp3"))
            args << QStringLiteral("-i") << cover << QStringLiteral("-map") << QStringLiteral("0:a")
                 << QStringLiteral("-map") << QStringLiteral("1:v") << QStringLiteral("-c:v")
                 << QStringLiteral("copy") << QStringLiteral("-disposition:v")
                 << QStringLiteral("attached_pic");
        else
            args << QStringLiteral("-c:a") << QStringLiteral("libopus");
        // ffmpeg applies options to the next output named after them, so the tags have to be in
        // the list before the path is added.
        for (auto it = expected_tags().begin(); it != expected_tags().end(); ++it)
            args << QStringLiteral("-metadata") << it.key() + QLatin1Char('=') + it.value();
        args << path;
        // The order matters: the date can be set only once ffmpeg has finished writing.
        if (!fixtures::ffmpeg(args) || !set_time(path))
            return {};
        return path;
    }

    // A short video with a title, two chapters and a text subtitle track.
    QString _video_with_extras() {
        // Puts the file together from three parts: a plain video, a subtitle file and a metadata
        // file. As in _tagged, an empty result means that a step failed.
        const QString path = _media.filePath(QStringLiteral("extras/extras.mkv"));
        if (QFileInfo::exists(path))
            return path;
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString plain = _media.filePath(QStringLiteral("extras/plain.mkv"));
        const QString subs = _media.filePath(QStringLiteral("extras/subs.srt"));
        const QString meta = _media.filePath(QStringLiteral("extras/meta.txt"));
        QFile s(subs);
        if (!s.open(QIODevice::WriteOnly))
            return {};
        s.write(
            "1\n00:00:00,100 --> 00:00:00,900\nHello there\n\n2\n00:00:01,000 --> 00:00:01,800\nGoodbye\n");
        s.close();
        QFile m(meta);
        if (!m.open(QIODevice::WriteOnly))
            return {};
        // With a time base of 1/1000, START and END are milliseconds, so the two chapters fill the
        // 2 s of the video. The title before the first [CHAPTER] belongs to the whole file.
        m.write(";FFMETADATA1\ntitle=Extras\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Opening\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Middle\n");
        m.close();
        // Inputs are numbered in the order given: 0 the video, 1 the subtitles, 2 the metadata.
        // Streams are mapped from the first two, while title and chapters come from the third. The
        // chain stops at the first step that fails, and the date is set last, after the file is
        // complete.
        if (!fixtures::make_video(plain, 2.0) ||
            !fixtures::ffmpeg({QStringLiteral("-i"), plain, QStringLiteral("-i"), subs, QStringLiteral("-i"),
                               meta, QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                               QStringLiteral("1"), QStringLiteral("-map_metadata"), QStringLiteral("2"),
                               QStringLiteral("-map_chapters"), QStringLiteral("2"), QStringLiteral("-c"),
                               QStringLiteral("copy"), path}) ||
            !set_time(path))
            return {};
        QFile::remove(plain);
        return path;
    }

    // Shared by all tests and removed along with this object. Treat the files in it as read-only:
    // later tests use the same ones, and a test that needs another name or content makes its own
    // copy.
    QTemporaryDir _media;
};

// Supplies main() with a QCoreApplication, which gives the event loop that the queued signals
// need, and asks for no display.
QTEST_GUILESS_MAIN(TestConverterWorker)
#include "test_converter_worker.moc"
