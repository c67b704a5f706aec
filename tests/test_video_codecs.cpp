// The video converter's codecs and encoders: which hardware encoders are offered, the commands that
// keep the work on the device, the container rules, and real conversions to today's codecs.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/convert/commands.h"
#include "core/convert/converter_worker.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/convert/video_codecs.h"
#include "fixtures/media.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

// An ffmpeg that lists two software and four hardware encoders, answers its version from a file and
// passes the test encode only of the encoders named in the file "pass"; every test encode is logged.
struct StubFfmpeg {
    // The paths are assigned in the body because they derive from dir. The version and pass files
    // are written here too, since the script reads them on every run; a test can then change the
    // answers later without rewriting the script.
    StubFfmpeg() {
        bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        program = bin + QStringLiteral("/ffmpeg");
        set_version("ffmpeg version 9.9-stub");
        set_passing({});
        const QByteArray d = QFile::encodeName(dir.path());
        // The version and encoder queries exit before the log line, so tests.log holds only the
        // remaining commands, which are taken as test encodes. They are logged before the verdict,
        // so failed ones count as well. The padding spaces around the arguments make a pattern
        // match whole words: with "h264_nvenc" in the pass file, "-c:v h264_nvenc" exits 0, while
        // "-c:v hevc_nvenc" runs through the loop and exits 1.
        fixtures::write_script(
            program,
            "case \" $* \" in\n"
            "  *\" -version \"*) cat '" +
                d +
                "/version'; exit 0 ;;\n"
                "  *\" -encoders \"*) printf '%s\\n' 'Encoders:' ' ------' "
                "' V....D libx264              libx264 H.264' "
                "' V....D libx265              libx265 H.265' "
                "' V....D h264_nvenc           NVIDIA NVENC H.264 encoder' "
                "' V....D hevc_nvenc           NVIDIA NVENC hevc encoder' "
                "' V....D h264_vaapi           H.264/AVC (VAAPI)' "
                "' V..... h264_qsv             H.264 (Intel Quick Sync Video acceleration)'; exit 0 ;;\n"
                "esac\n"
                "echo \"$*\" >> '" +
                d +
                "/tests.log'\n"
                "for e in $(cat '" +
                d +
                "/pass'); do\n"
                "  case \" $* \" in *\" -c:v $e \"*) exit 0 ;; esac\n"
                "done\n"
                "echo 'Cannot load libcuda.so.1' >&2\nexit 1\n");
    }
    // Changing this line stands for an ffmpeg upgrade: the program path stays the same and only
    // the answer to -version differs.
    void set_version(const QByteArray& line) {
        fixtures::write_file(dir.filePath(QStringLiteral("version")), line + "\n");
    }
    // The shell loop splits the names at spaces. An empty list leaves a bare newline, so the loop
    // has nothing to run over and every test encode fails.
    void set_passing(const QStringList& encoders) {
        fixtures::write_file(dir.filePath(QStringLiteral("pass")),
                             encoders.join(QLatin1Char(' ')).toUtf8() + "\n");
    }
    QStringList tests() const {
        QFile log(dir.filePath(QStringLiteral("tests.log")));
        // There is no log until the first test encode, so a missing file means that nothing was
        // tried.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QString bin;
    QString program;
};

// The value that follows `option` in `args`, or "<absent>".
QString value_after(const QStringList& args, const QString& option) {
    // Only the first occurrence of the option counts. The bounds check covers an option that
    // stands last and has no value.
    const qsizetype at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QStringLiteral("<absent>");
}

} // namespace

// Qt Test calls each private slot as a test. A slot ending in _data fills the table for the slot
// of the same name, which then runs once per row.
class TestVideoCodecs : public QObject {
    Q_OBJECT

private slots:
    void failing_test_encode_is_never_offered_data() {
        QTest::addColumn<QStringList>("passing");
        QTest::addColumn<QString>("render_node");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("one passes, its sibling fails")
            << QStringList{QStringLiteral("h264_nvenc")} << QString()
            << QStringList{QStringLiteral("h264_nvenc")};
        QTest::newRow("every test fails")
            << QStringList{} << QStringLiteral("/dev/dri/renderD128") << QStringList{};
        // The stub would pass this encoder, so only the missing render node can keep it off the
        // list.
        QTest::newRow("VA-API without a render node is not tried")
            << QStringList{QStringLiteral("h264_vaapi")} << QString() << QStringList{};
        QTest::newRow("VA-API on the render node")
            << QStringList{QStringLiteral("h264_vaapi"), QStringLiteral("h264_qsv")}
            << QStringLiteral("/dev/dri/renderD128")
            << QStringList{QStringLiteral("h264_vaapi"), QStringLiteral("h264_qsv")};
    }
    void failing_test_encode_is_never_offered() {
        QFETCH(QStringList, passing);
        QFETCH(QString, render_node);
        QFETCH(QStringList, offered);
        StubFfmpeg stub;
        stub.set_passing(passing);
        const EncoderSupport support = probe_encoder_support(stub.program, render_node);
        // The lists are compared in order, so the offered encoders have to come out as h264_vaapi,
        // then h264_qsv in the last row.
        QCOMPARE(support.hardware, offered);
        QVERIFY(support.listed.contains(QStringLiteral("libx265")));
        // Each listed hardware encoder was tried once, VA-API only with a device to try it on.
        const QString tried = stub.tests().join(QLatin1Char('\n'));
        // No row lets hevc_nvenc pass, yet it has to be tried in each one: the result for
        // h264_nvenc must not decide for its sibling.
        QVERIFY(tried.contains(QStringLiteral("-c:v hevc_nvenc")));
        QCOMPARE(tried.contains(QStringLiteral("-c:v h264_vaapi")), !render_node.isEmpty());
        if (!render_node.isEmpty())
            QVERIFY(tried.contains(QStringLiteral("-vaapi_device ") + render_node));
        QVERIFY(!tried.contains(QStringLiteral("av1_nvenc"))); // not listed, never tried
    }

    void support_is_remembered_per_ffmpeg_version() {
        StubFfmpeg stub;
        stub.set_passing({QStringLiteral("hevc_nvenc")});
        // The process id in the file name keeps parallel runs apart, and clear() drops whatever an
        // earlier process with the same id left behind.
        QSettings settings(
            QDir::temp().filePath(
                QStringLiteral("orvella-codecs-%1.ini").arg(QCoreApplication::applicationPid())),
            QSettings::IniFormat);
        settings.clear();
        QCOMPARE(encoder_support(settings, stub.program, QString()).hardware,
                 QStringList{QStringLiteral("hevc_nvenc")});
        // The number of test encodes in one full probe is the yardstick for the later counts. It
        // must be above zero, or "no new tests" and "twice as many" would both hold trivially.
        const qsizetype first = stub.tests().size();
        QVERIFY(first > 0);
        // The same program and version: nothing is tested again, the answer is the same.
        stub.set_passing({});
        // The stub now fails every encoder, so a fresh probe would return an empty list. Getting
        // hevc_nvenc again shows that the answer came from the settings.
        QCOMPARE(encoder_support(settings, stub.program, QString()).hardware,
                 QStringList{QStringLiteral("hevc_nvenc")});
        QCOMPARE(stub.tests().size(), first);
        // A new version is tested again.
        stub.set_version("ffmpeg version 10.0-stub");
        // The pass file is still empty, so the new probe finds no hardware encoder, and that
        // result has to replace the remembered one.
        QCOMPARE(encoder_support(settings, stub.program, QString()).hardware, QStringList{});
        QCOMPARE(stub.tests().size(), 2 * first);
        QFile::remove(settings.fileName());
    }

    void real_ffmpeg_here_offers_software_only() {
        // With a graphics device the test encodes could succeed and the empty list expected below
        // would be wrong. The NVIDIA device file is checked separately from the render node.
        if (!default_render_node().isEmpty() || QFile::exists(QStringLiteral("/dev/nvidia0")))
            QSKIP("this machine has a graphics device");
        const EncoderSupport support = probe_encoder_support(find_ffmpeg(), default_render_node());
        QVERIFY(support.listed.contains(QStringLiteral("libx264")));
        QVERIFY(support.listed.contains(QStringLiteral("h264_nvenc"))); // listed by Debian's build...
        QCOMPARE(support.hardware, QStringList{});                      // ...yet not offered
    }

    void hardware_command_keeps_decode_and_scaling_on_the_device_data() {
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QString>("hwaccel");
        QTest::addColumn<QString>("device_filter");
        QTest::addColumn<QString>("upload_filter");
        // Each row pairs a filter for frames that are already on the device with one for frames in
        // main memory. Only VA-API needs an explicit hwupload in the second case; the NVENC and
        // Quick Sync encoders accept frames from main memory and just need the right pixel format.
        QTest::newRow("VA-API") << "hevc_vaapi"
                                << "vaapi"
                                << "scale_vaapi=format=nv12"
                                << "format=nv12,hwupload";
        QTest::newRow("NVENC") << "h264_nvenc"
                               << "cuda"
                               << "scale_cuda=format=yuv420p"
                               << "format=yuv420p";
        QTest::newRow("Quick Sync") << "hevc_qsv"
                                    << "qsv"
                                    << "vpp_qsv=format=nv12"
                                    << "format=nv12";
    }
    void hardware_command_keeps_decode_and_scaling_on_the_device() {
        QFETCH(QString, encoder);
        QFETCH(QString, hwaccel);
        QFETCH(QString, device_filter);
        QFETCH(QString, upload_filter);
        // hw_decode is left at its default, and the first command is expected to decode on the
        // device, so this test also relies on that default being on.
        VideoConvertOptions o;
        o.encoder = encoder;
        // This is a different node from the renderD128 used in the probe test, so a path fixed in
        // the command builder would not pass.
        o.render_node = QStringLiteral("/dev/dri/renderD129");
        const QStringList cmd =
            video_convert_cmd({QStringLiteral("ffmpeg"), QStringLiteral("in.mkv"), QStringLiteral("out.mp4")},
                              QStringLiteral("mp4"), o);
        // Decoding is asked for before the input, and the frames stay in the device's memory.
        QVERIFY(cmd.indexOf(QStringLiteral("-hwaccel")) >= 0);
        // ffmpeg applies options to the next file on its command line, so -hwaccel has to stand
        // before -i to affect the input.
        QVERIFY(cmd.indexOf(QStringLiteral("-hwaccel")) < cmd.indexOf(QStringLiteral("-i")));
        QCOMPARE(value_after(cmd, QStringLiteral("-hwaccel")), hwaccel);
        // Without this option ffmpeg copies decoded frames back to main memory, where the device's
        // scaling filter could not take them.
        QCOMPARE(value_after(cmd, QStringLiteral("-hwaccel_output_format")), hwaccel);
        QCOMPARE(value_after(cmd, QStringLiteral("-vf")), device_filter);
        QCOMPARE(value_after(cmd, QStringLiteral("-c:v")), encoder);
        if (hwaccel == QLatin1String("vaapi"))
            QCOMPARE(value_after(cmd, QStringLiteral("-hwaccel_device")), o.render_node);

        // The software path: decoded on the processor, uploaded for the encoder.
        o.hw_decode = false;
        // Only hw_decode has changed. The encoder stays on the hardware, so the filter now has to
        // prepare frames from main memory for it.
        const QStringList fallback =
            video_convert_cmd({QStringLiteral("ffmpeg"), QStringLiteral("in.mkv"), QStringLiteral("out.mp4")},
                              QStringLiteral("mp4"), o);
        QVERIFY(!fallback.contains(QStringLiteral("-hwaccel")));
        QCOMPARE(value_after(fallback, QStringLiteral("-vf")), upload_filter);
        QCOMPARE(value_after(fallback, QStringLiteral("-c:v")), encoder);
    }

    void presets_map_to_each_encoders_quality_control_data() {
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QString>("control");
        // Each encoder family names its constant-quality option differently, and the row gives the
        // one whose value is read back.
        QTest::newRow("x265") << "libx265"
                              << "-crf";
        QTest::newRow("SVT-AV1") << "libsvtav1"
                                 << "-crf";
        QTest::newRow("aom") << "libaom-av1"
                             << "-crf";
        QTest::newRow("VA-API") << "h264_vaapi"
                                << "-qp";
        QTest::newRow("NVENC") << "av1_nvenc"
                               << "-cq";
        QTest::newRow("Quick Sync") << "h264_qsv"
                                    << "-global_quality";
    }
    void presets_map_to_each_encoders_quality_control() {
        QFETCH(QString, encoder);
        QFETCH(QString, control);
        // Smaller files mean a higher quantiser on every scale.
        QList<int> values;
        // The order runs from best quality to smallest file, and the comparison below depends on
        // it.
        for (const char* preset : {"keep", "balanced", "small"}) {
            VideoConvertOptions o;
            o.encoder = encoder;
            o.quality = QString::fromLatin1(preset);
            // If the option is missing, value_after() returns "<absent>", which toInt() turns into
            // 0, so the check for a value above zero catches it.
            values << value_after(video_codec_args(QStringLiteral("mkv"), o), control).toInt();
        }
        // Only the strict order is fixed, not the numbers: 18, 23, 28 would pass, while 18, 18, 28
        // would fail because two presets give the same quality.
        QVERIFY2(values[0] > 0 && values[0] < values[1] && values[1] < values[2],
                 qPrintable(QStringLiteral("%1 %2 %3").arg(values[0]).arg(values[1]).arg(values[2])));
    }

    void refused_container_pairs_data() {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<bool>("refused");
        // Four codecs and three containers make twelve rows, of which two are refused: h264 and
        // hevc in WebM. The other ten have to be accepted, so a rule that is too strict fails as
        // well.
        for (const QString& codec :
             {QStringLiteral("h264"), QStringLiteral("hevc"), QStringLiteral("av1"), QStringLiteral("vp9")}) {
            for (const QString& fmt :
                 {QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("webm")}) {
                const bool refused = fmt == QLatin1String("webm") &&
                                     (codec == QLatin1String("h264") || codec == QLatin1String("hevc"));
                QTest::addRow("%s in %s", qPrintable(codec), qPrintable(fmt)) << codec << fmt << refused;
            }
        }
    }
    void refused_container_pairs() {
        QFETCH(QString, codec);
        QFETCH(QString, fmt);
        QFETCH(bool, refused);
        const QString why = container_refusal(codec, fmt);
        // An empty string means the pair is accepted; otherwise the string is the reason, and it
        // has to name the container.
        QCOMPARE(!why.isEmpty(), refused);
        if (refused)
            QVERIFY(why.contains(QStringLiteral("WebM")));
    }

    void real_conversion_to_todays_codecs_data() {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QString>("codec_name");
        // The encoder and the codec have different names: libx265 is what ffmpeg is asked for,
        // hevc is what the finished stream reports.
        QTest::newRow("H.265 in MP4") << "mp4"
                                      << "libx265"
                                      << "hevc";
        QTest::newRow("AV1 (SVT) in MKV") << "mkv"
                                          << "libsvtav1"
                                          << "av1";
        QTest::newRow("AV1 (aom) in WebM") << "webm"
                                           << "libaom-av1"
                                           << "av1";
    }
    void real_conversion_to_todays_codecs() {
        QFETCH(QString, fmt);
        QFETCH(QString, encoder);
        QFETCH(QString, codec_name);
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("clip.mkv"));
        QVERIFY(fixtures::make_video(src, 3.0));
        VideoConvertOptions o;
        o.encoder = encoder;
        VideoConvertWorker worker(src, dir.filePath(QStringLiteral("out")), fmt, o);
        // The spies are connected before start(), so a signal from a quick run cannot be missed.
        QSignalSpy done(&worker, &ConversionWorkerBase::finished_ok);
        QSignalSpy failed(&worker, &ConversionWorkerBase::failed);
        worker.start();
        QVERIFY(fixtures::finish_thread(worker));
        // The message may be evaluated even when the check holds, so it must not call first() on
        // an empty list.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QCOMPARE(done.size(), 1);
        const QString out = done.first().first().toString();
        QCOMPARE(QFileInfo(out).suffix(), fmt);
        QCOMPARE(
            fixtures::stream(out, QStringLiteral("video")).value(QStringLiteral("codec_name")).toString(),
            codec_name);
        const double duration = fixtures::duration_of(out);
        // Containers and encoders round the length a little differently, so one percent is
        // allowed: about 0.03 seconds for this three-second clip.
        QVERIFY2(qAbs(duration - fixtures::duration_of(src)) <= 0.01 * fixtures::duration_of(src),
                 qPrintable(QString::number(duration)));
    }

    void device_that_cannot_decode_falls_back_to_software() {
        // An ffmpeg whose device decodes nothing: any command with -hwaccel fails; others are copied by
        // the real ffmpeg, so the worker's output is a real file.
        QTemporaryDir dir;
        const QString src = dir.filePath(QStringLiteral("clip.mkv"));
        QVERIFY(fixtures::make_video(src, 2.0));
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // The real program has to be looked up before PATH changes. Later the search would find
        // the stub, and the script would then exec itself without end.
        const QByteArray real = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")));
        const QByteArray log = QFile::encodeName(dir.filePath(QStringLiteral("calls.log")));
        // The loop takes the word after -i as the source and the last word as the output, so "-i
        // clip.mkv -c:v h264_nvenc out.mkv" copies clip.mkv to out.mkv. The streams are copied and
        // the requested encoder is ignored, so no graphics device is needed.
        QVERIFY(fixtures::write_script(
            bin + QStringLiteral("/ffmpeg"),
            "echo \"$*\" >> '" + log +
                "'\n"
                "case \" $* \" in *\" -hwaccel \"*) echo 'No device available for decoder' >&2; exit 1 ;; "
                "esac\n"
                "prev=; for a; do [ \"$prev\" = -i ] && src=$a; prev=$a; out=$a; done\n"
                "exec " +
                real + " -hide_banner -v error -y -i \"$src\" -map 0 -c copy \"$out\"\n"));
        fixtures::ScopedPath path(QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        VideoConvertOptions o;
        o.encoder = QStringLiteral("h264_nvenc");
        VideoConvertWorker worker(src, dir.filePath(QStringLiteral("out")), QStringLiteral("mkv"), o);
        QSignalSpy done(&worker, &ConversionWorkerBase::finished_ok);
        QSignalSpy note(&worker, &VideoConvertWorker::note);
        worker.start();
        QVERIFY(fixtures::finish_thread(worker));
        QCOMPARE(done.size(), 1);
        // The fallback has to be reported exactly once, while the conversion itself still ends in
        // a single finished_ok.
        QCOMPARE(note.size(), 1);
        QCOMPARE(note.first().first().toString(), QStringLiteral("decoded in software"));
        const QStringList calls = QString::fromUtf8(fixtures::read_bytes(QString::fromUtf8(log)))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The exact count means that the worker may run this ffmpeg only for the two attempts. One
        // more call, such as a version query, would be logged too and fail the test.
        QCOMPARE(calls.size(), 2);
        QVERIFY(calls[0].contains(QStringLiteral("-hwaccel cuda")));
        QVERIFY(!calls[1].contains(QStringLiteral("-hwaccel")));
        // Only decoding moves to software; the retry must keep the hardware encoder that was
        // chosen.
        QVERIFY(calls[1].contains(QStringLiteral("-c:v h264_nvenc")));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display;
// applicationPid() and the worker's signals need no more than that.
QTEST_GUILESS_MAIN(TestVideoCodecs)
#include "test_video_codecs.moc"
