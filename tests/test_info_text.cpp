/*
 * Checks the texts that describe an item to the user: its length, a block of HTML with format and
 * estimated size, an error line, and the quality note and picture heights taken from the engine's
 * JSON record. Each check hands values to a function and compares the string it returns, with no
 * files, network or shared state. Missing and absurd values go in beside good ones, since the
 * engine may leave members out.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVariant>

#include "core/text/info_text.h"

using namespace orvella;

class TestInfoText : public QObject {
    Q_OBJECT

private slots:
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds; fractions are cut, so 59.9 stays at 59.
    // Zero, no value and an absurd number all give an empty text, which stands for "length
    // unknown".
    void lengths_data() {
        QTest::addColumn<QVariant>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("3725") << QVariant(3725) << QStringLiteral("1h02m05s");
        QTest::newRow("65") << QVariant(65) << QStringLiteral("1m05s");
        QTest::newRow("59.9") << QVariant(59.9) << QStringLiteral("0m59s");
        QTest::newRow("3600") << QVariant(3600.0) << QStringLiteral("1h00m00s");
        QTest::newRow("0") << QVariant(0) << QString();
        QTest::newRow("none") << QVariant() << QString();
        QTest::newRow("beyond any item") << QVariant(1e300) << QString();
    }

    void lengths() {
        QFETCH(QVariant, seconds);
        QFETCH(QString, text);
        QCOMPARE(info_length_text(seconds), text);
    }

    void info_texts() {
        // Two empty variants: an unknown length leaves its part out altogether, while an unknown
        // size is named as such. The title is outside text, so its tags are escaped and show as
        // characters.
        QCOMPARE(info_html(QStringLiteral("<b>x</b> & y"), QVariant(), QVariant(), QStringLiteral("mp4"),
                           true, QStringLiteral("audio only")),
                 QStringLiteral("<b>&lt;b&gt;x&lt;/b&gt; &amp; y</b><br>Format: mp4 &nbsp;|&nbsp; Est. size: "
                                "<b>unknown</b><br><i>Audio-only mode. Resolution: audio only</i>"));
        // 12.25 lies exactly between two results and comes out as 12.2, so another way of rounding
        // would change this text. 65 seconds appear as 1m05s.
        QCOMPARE(
            info_html(QStringLiteral("T"), QVariant(65), QVariant(12.25), QStringLiteral("720p"), false,
                      QStringLiteral("up to 720p")),
            QStringLiteral("<b>T</b><br>Length: 1m05s &nbsp;|&nbsp; Format: 720p &nbsp;|&nbsp; Est. size: "
                           "<b>12.2 MB</b><br><i>Video mode. Resolution: up to 720p</i>"));
        // The list of resolutions is an optional last argument; the calls above omit it and get no
        // such line.
        QCOMPARE(
            info_html(QStringLiteral("T"), QVariant(), QVariant(), QStringLiteral("480p"), false,
                      QStringLiteral("best available"), QStringLiteral("480p, 240p")),
            QStringLiteral("<b>T</b><br>Format: 480p &nbsp;|&nbsp; Est. size: <b>unknown</b><br><i>Video "
                           "mode. Resolution: best available</i><br>Resolutions: 480p, 240p"));
        QCOMPARE(info_error_html(QStringLiteral("ERROR: <404>")),
                 QStringLiteral("<span style='color:#a62929;'>Error: ERROR: &lt;404&gt;</span>"));
        // The engine's request to report a bug is no help to the user.
        QCOMPARE(
            info_error_html(QStringLiteral("ERROR: [generic] x: Unable to extract title; please report this "
                                           "issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , filling "
                                           "out the appropriate issue template. Confirm you are on the "
                                           "latest version using  yt-dlp -U")),
            QStringLiteral("<span style='color:#a62929;'>Error: ERROR: [generic] x: Unable to extract "
                           "title</span>"));
    }

    // Records as the engine gives them for a stream's master playlist, a site and a bare file.
    void format_notes_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("heights");
        // In a stream's record the note "English" names the sound, not a quality, so the height is
        // used: 480p. The list of heights runs from the highest down and passes over the entry
        // without a picture.
        const QByteArray master =
            R"({"format_id":"70-1+group_aud-English","format_note":"English","height":480,)"
            R"("protocol":"m3u8_native+m3u8_native","requested_formats":[{},{}],"formats":[)"
            R"({"format_id":"group_aud-English","vcodec":"none","format_note":"English"},)"
            R"({"format_id":"70-0","height":240,"vcodec":"avc1"},{"format_id":"70-1","height":480,"vcodec":"avc1"}]})";
        QTest::addRow("stream, video")
            << master << false << QStringLiteral("480p") << QStringLiteral("480p, 240p");
        QTest::addRow("stream's rendition, audio")
            << QByteArray(
                   R"({"format_id":"group_aud-English","format_note":"English","protocol":"m3u8_native"})")
            << true << QStringLiteral("mp3") << QString();
        // Not a stream, so here the site's own note does describe the quality and is kept.
        QTest::addRow("site's note, audio")
            << QByteArray(R"({"format_id":"140","format_note":"medium","protocol":"https"})") << true
            << QStringLiteral("medium") << QString();
        // With two formats merged, the note speaks for one of them at best. Without a height the
        // container is shown.
        QTest::addRow("merged note without a height")
            << QByteArray(R"({"format_id":"1+2","format_note":"tiny","requested_formats":[{},{}]})") << false
            << QStringLiteral("mp4") << QString();
        // Both formats have the same height, so there is no choice to list and the second text is
        // empty.
        QTest::addRow("one height only")
            << QByteArray(
                   R"({"height":1080,"formats":[{"height":1080,"vcodec":"vp9"},{"height":1080,"vcodec":"avc1"}]})")
            << false << QStringLiteral("1080p") << QString();
        QTest::addRow("bare file") << QByteArray(R"({"format_id":"mp4","direct":true})") << false
                                   << QStringLiteral("mp4") << QString();
    }
    void format_notes() {
        QFETCH(QByteArray, record);
        QFETCH(bool, audio);
        QFETCH(QString, note);
        QFETCH(QString, heights);
        const QJsonObject info = QJsonDocument::fromJson(record).object();
        // Broken JSON would parse to an empty object and quietly test the fallback, so a typing
        // error in the table is caught here.
        QVERIFY(!info.isEmpty());
        QCOMPARE(info_format_note(info, audio, audio ? QStringLiteral("mp3") : QStringLiteral("mp4")), note);
        QCOMPARE(info_heights_text(info), heights);
    }
};

QTEST_GUILESS_MAIN(TestInfoText)
#include "test_info_text.moc"
