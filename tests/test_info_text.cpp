#include <QTest>
#include <QVariant>

#include "core/text/info_text.h"

using namespace orvella;

class TestInfoText : public QObject {
    Q_OBJECT

private slots:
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
        QCOMPARE(info_html(QStringLiteral("<b>x</b> & y"), QVariant(), QVariant(), QStringLiteral("mp4"),
                           true, QStringLiteral("audio only")),
                 QStringLiteral("<b>&lt;b&gt;x&lt;/b&gt; &amp; y</b><br>Format: mp4 &nbsp;|&nbsp; Est. size: "
                                "<b>unknown</b><br><i>Audio-only mode. Resolution: audio only</i>"));
        QCOMPARE(
            info_html(QStringLiteral("T"), QVariant(65), QVariant(12.25), QStringLiteral("720p"), false,
                      QStringLiteral("up to 720p")),
            QStringLiteral("<b>T</b><br>Length: 1m05s &nbsp;|&nbsp; Format: 720p &nbsp;|&nbsp; Est. size: "
                           "<b>12.2 MB</b><br><i>Video mode. Resolution: up to 720p</i>"));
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
};

QTEST_GUILESS_MAIN(TestInfoText)
#include "test_info_text.moc"
