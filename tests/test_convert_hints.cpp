/*
 * Checks how FFmpeg's error text is turned into a hint for the user. One table feeds recorded
 * messages to convert_error_hint() and names the kind of problem and the line that must be quoted;
 * a second holds texts that must give no hint. The last test produces a damaged file with the
 * installed ffmpeg and passes its real output through the same function, which shows whether the
 * recorded wording still matches the tool.
 */
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/text/convert_hints.h"

using namespace orvella;

class TestConvertHints : public QObject {
    Q_OBJECT

private slots:
    // Lines as FFmpeg 5 prints them, each with the line that must end up in the tooltip.
    void known_lines_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("raw");
        // Two lines match here: the second alone would give "unreadable", as the next row shows,
        // so the more telling moov line has to win. The quoted line comes without its bracketed
        // prefix, whose address changes from run to run.
        QTest::newRow("cut-off mp4") << QStringLiteral(
                                            "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x559258a7f840] moov atom not found\n"
                                            "trunc.mp4: Invalid data found when processing input")
                                     << QStringLiteral("incomplete") << QStringLiteral("moov atom not found");
        QTest::newRow("not media") << QStringLiteral("junk.mp4: Invalid data found when processing input")
                                   << QStringLiteral("unreadable")
                                   << QStringLiteral("junk.mp4: Invalid data found when processing input");
        // The quoted text ends at the line break; what stderr said after it is left out.
        QTest::newRow("loudness scan")
            << QStringLiteral("loudnorm scan failed \u2014 no JSON in output.\nstderr: Output file is empty")
            << QStringLiteral("loudness") << QStringLiteral("loudnorm scan failed \u2014 no JSON in output.");
        // The cause stands in the first line, and the general lines after it must not be picked
        // instead.
        QTest::newRow("container refuses codec")
            << QStringLiteral("[webm @ 0x5599718038c0] Only VP8 or VP9 or AV1 video and Vorbis or Opus audio "
                              "and WebVTT subtitles are supported for WebM.\n"
                              "Could not write header for output file #0 (incorrect codec parameters ?): "
                              "Invalid argument\nConversion failed!")
            << QStringLiteral("unsupported")
            << QStringLiteral(
                   "Only VP8 or VP9 or AV1 video and Vorbis or Opus audio and WebVTT subtitles are "
                   "supported for WebM.");
        QTest::newRow("unknown encoder")
            << QStringLiteral("Unknown encoder 'nosuchcodec'") << QStringLiteral("unsupported")
            << QStringLiteral("Unknown encoder 'nosuchcodec'");
        // The line about the output comes first but is no error, so the quote starts at the second
        // line.
        QTest::newRow("disk full")
            << QStringLiteral(
                   "Output #0, mp3, to '/dev/full':\nError closing file /dev/full: No space left on "
                   "device")
            << QStringLiteral("disk_full")
            << QStringLiteral("Error closing file /dev/full: No space left on device");
        QTest::newRow("permission") << QStringLiteral("/media/ro/out.mp3: Permission denied")
                                    << QStringLiteral("permission")
                                    << QStringLiteral("/media/ro/out.mp3: Permission denied");
        QTest::newRow("gone") << QStringLiteral("missing.wav: No such file or directory")
                              << QStringLiteral("missing")
                              << QStringLiteral("missing.wav: No such file or directory");
    }

    void known_lines() {
        QFETCH(QString, error);
        QFETCH(QString, kind);
        QFETCH(QString, raw);
        const auto hint = convert_error_hint(error);
        // Checked first, because reading the members of an empty optional below would be
        // undefined.
        QVERIFY(hint.has_value());
        QCOMPARE(hint->kind, kind);
        QCOMPARE(hint->raw, raw);
        QVERIFY(!hint->hint.isEmpty());
        // The hint is meant in plain words, so the technical term from the first row may appear in
        // raw only.
        QVERIFY(!hint->hint.contains(QLatin1String("moov")));
    }

    void unknown_lines_give_nothing_data() {
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QString();
        // Says that something failed but not why, so there is nothing to explain.
        QTest::newRow("summary only") << QStringLiteral("Conversion failed!");
        QTest::newRow("exit code") << QStringLiteral("ffmpeg error (exit 1)");
    }

    void unknown_lines_give_nothing() {
        QFETCH(QString, error);
        QVERIFY(!convert_error_hint(error).has_value());
    }

    // The real tool on a cut-off file says what the table expects.
    void real_ffmpeg_on_a_cut_off_file() {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
        QTemporaryDir dir;
        const QString whole = dir.filePath(QStringLiteral("whole.m4a"));
        QProcess make;
        make.start(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=1"),
                    QStringLiteral("-c:a"), QStringLiteral("aac"), whole});
        QVERIFY(make.waitForFinished(30000));
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // By default FFmpeg writes the moov atom of such a file at its end, so the first 3000
        // bytes hold audio data without the index needed to read it.
        const QByteArray head = file.read(3000);
        file.close();
        const QString cut = dir.filePath(QStringLiteral("cut.mp4"));
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(head);
        out.close();
        QProcess probe;
        // The null output writes no file; opening the input already fails, and the message is
        // taken from stderr.
        probe.start(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-hide_banner"), QStringLiteral("-i"), cut, QStringLiteral("-f"),
                     QStringLiteral("null"), QStringLiteral("-")});
        QVERIFY(probe.waitForFinished(30000));
        const auto hint = convert_error_hint(QString::fromUtf8(probe.readAllStandardError()));
        QVERIFY(hint.has_value());
        QCOMPARE(hint->kind, QStringLiteral("incomplete"));
    }
};

QTEST_GUILESS_MAIN(TestConvertHints)
#include "test_convert_hints.moc"
