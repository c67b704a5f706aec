#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/about_info.h"
#include "app/constants.h"
#include "app/engine.h"
#include "app/window/about_dialog.h"
#include "app/worker_tracker.h"
#include "fixtures/server.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

struct AboutSeen {
    QString title;
    QMap<QString, QString> values;
    QString notice;
    bool seen = false;
};

// Builds the About dialog as the About button does and reads what it shows.
AboutSeen open_about() {
    AboutSeen seen;
    WorkerTracker tracker;
    AboutDialog dialog(tracker);
    seen.seen = true;
    seen.title = dialog.windowTitle();
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->objectName().startsWith(QStringLiteral("about_value_")))
            seen.values.insert(label->objectName().mid(12), label->text());
        if (label->objectName() == QLatin1String("about_update_notice"))
            seen.notice = label->text();
    }
    return seen;
}

void set_release_info_url(const QString& url) {
    QSettings(ORG_NAME, APP_NAME).setValue(RELEASE_INFO_URL_KEY, url);
}

void write(const QString& path, const QByteArray& bytes) {
    fixtures::write_file(path, bytes);
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
    }

    void cleanupTestCase() { _server.reset(); }

    void version_lines_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("version");
        QTest::newRow("ffmpeg") << QStringLiteral("ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 "
                                                  "the FFmpeg developers\nbuilt with gcc 12")
                                << QStringLiteral("5.1.6-0+deb12u1");
        QTest::newRow("ffprobe") << QStringLiteral("ffprobe version n7.0 Copyright (c) 2007")
                                 << QStringLiteral("n7.0");
        QTest::newRow("second version cuts")
            << QStringLiteral("ffmpeg version 6.1 built version 2") << QStringLiteral("6.1 built");
        QTest::newRow("first matching line")
            << QStringLiteral("banner\nffmpeg version  4.4 \r\nffprobe version 9") << QStringLiteral("4.4");
        QTest::newRow("indented line") << QStringLiteral(" ffmpeg version 1") << QString();
        QTest::newRow("none") << QStringLiteral("libavutil 58") << QString();
    }

    void version_lines() {
        QFETCH(QString, output);
        QFETCH(QString, version);
        const auto found = ffmpeg_version_in(output);
        QCOMPARE(found.value_or(QString()), version);
        QCOMPARE(found.has_value(), !version.isNull());
    }

    void installed_versions_are_shown() {
        set_release_info_url(_server->url(QStringLiteral("none.json")));
        const AboutSeen seen = open_about();
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("About Orvella Media Toolkit"));
        // Debian's "5.1.9-0+deb12u1": the number alone, without the copyright tail of the same line.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+(\\.\\d+)?-\\S+$"))
                     .match(seen.values.value(QStringLiteral("FFmpeg")))
                     .hasMatch(),
                 qPrintable(seen.values.value(QStringLiteral("FFmpeg"))));
        QCOMPARE(seen.values.value(QStringLiteral("Platform")), QStringLiteral("Linux"));
        QCOMPARE(seen.values.value(QStringLiteral("Qt")), QString::fromLatin1(qVersion()));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2}"))
                     .match(seen.values.value(ENGINE_PROGRAM))
                     .hasMatch(),
                 qPrintable(seen.values.value(ENGINE_PROGRAM)));
        QVERIFY(seen.notice.isEmpty());
    }

    void update_notice_data() {
        QTest::addColumn<QByteArray>("answer"); // "<installed>" stands for the installed version
        QTest::addColumn<bool>("notice");
        QTest::newRow("equal") << QByteArray("{\"info\": {\"version\": \"<installed>\"}}") << false;
        QTest::newRow("different") << QByteArray("{\"info\": {\"version\": \"2099.01.01\"}}") << true;
        QTest::newRow("older is different too")
            << QByteArray("{\"info\": {\"version\": \"2001.01.01\"}}") << true;
        QTest::newRow("malformed") << QByteArray("{\"info\": [") << false;
        QTest::newRow("no version member") << QByteArray("{\"info\": {}}") << false;
    }

    void update_notice() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, notice);
        const QString installed = engine_version();
        answer.replace("<installed>", installed.toUtf8());
        write(_root.filePath(QStringLiteral("release.json")), answer);
        set_release_info_url(_server->url(QStringLiteral("release.json")));
        const AboutSeen seen = open_about();
        QVERIFY(seen.seen);
        if (notice) {
            const QString latest = QString::fromUtf8(answer).section(QLatin1Char('"'), 5, 5);
            QCOMPARE(
                seen.notice,
                QStringLiteral("Update available: %1: %2 \u2192 %3").arg(ENGINE_PROGRAM, installed, latest));
        } else {
            QVERIFY(seen.notice.isEmpty());
        }
    }

    void unreachable_endpoint_is_silent() {
        QCOMPARE(fetch_latest_engine_version(QStringLiteral("http://127.0.0.1:9/none.json"), 3000),
                 std::nullopt);
        QCOMPARE(fetch_latest_engine_version(QStringLiteral("file:///etc/passwd"), 3000), std::nullopt);
        QCOMPARE(latest_version_in("{\"info\": {\"version\": \"1.2\"}}"),
                 std::optional(QStringLiteral("1.2")));
    }

private:
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
