/*
 * Checks what the About dialog shows, what its bookmarklet yields and how versions are pulled out
 * of program output and release answers. One fixture server over a temporary directory supplies
 * those answers. A test that opens the dialog first stores the release address in QSettings, then
 * builds the dialog and reads its child widgets by object name, so renaming such a widget breaks
 * the lookups here.
 */
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "core/constants.h"
#include "core/engine/engine.h"
#include "core/platform/about_info.h"
#include "core/platform/worker_tracker.h"
#include "core/serve/orvella_link.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/util.h"
#include "gui/pages/about_dialog.h"

using namespace orvella;

namespace {

// Holds copies of the label texts, because the labels die with the dialog when open_about returns.
// An empty notice stands both for a missing label and for one without text.
struct AboutSeen {
    QString title;
    QMap<QString, QString> values;
    QString notice;
};

// Builds the About dialog as the About button does and reads what it shows.
AboutSeen open_about() {
    AboutSeen seen;
    WorkerTracker tracker;
    // Nothing here runs the event loop once the constructor returns, so the labels must already
    // hold their final text by then, the update notice included.
    AboutDialog dialog(tracker);
    seen.title = dialog.windowTitle();
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        // The prefix is 12 characters long, so mid(12) leaves the key: about_value_Qt is stored
        // under Qt.
        if (label->objectName().startsWith(QStringLiteral("about_value_")))
            seen.values.insert(label->objectName().mid(12), label->text());
        if (label->objectName() == QLatin1String("about_update_notice"))
            seen.notice = label->text();
    }
    return seen;
}

// The stored value outlasts the test that wrote it, so each test that opens the dialog sets its
// own address first.
void set_release_info_url(const QString& url) {
    QSettings(ORG_NAME, APP_NAME).setValue(RELEASE_INFO_URL_KEY, url);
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
        // Lines without a version are skipped and the first match wins, with the spaces and the
        // carriage return around 4.4 trimmed off.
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
        // QCOMPARE treats a null and an empty QString as equal, so this second check is what tells
        // "nothing found" from "found an empty version". Rows expecting no match must therefore
        // use QString().
        QCOMPARE(found.has_value(), !version.isNull());
    }

    // Runs against the programs installed on the machine. The FFmpeg pattern wants a hyphen and a
    // suffix after the number, so a build that reports plain 7.0 or n7.0 fails here. The address
    // names a file that is not written to _root, which leaves no release to announce.
    void installed_versions_are_shown() {
        set_release_info_url(_server->url(QStringLiteral("none.json")));
        const AboutSeen seen = open_about();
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
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("notice");
        const QString update = QStringLiteral("Update available: yt-dlp: 2023.03.04 \u2192 %1");
        QTest::newRow("equal") << QByteArray("{\"info\": {\"version\": \"2023.03.04\"}}") << QString();
        QTest::newRow("different") << QByteArray("{\"info\": {\"version\": \"2099.01.01\"}}")
                                   << update.arg(QStringLiteral("2099.01.01"));
        // The notice depends on the versions being unequal, not on which is newer, so 2001.01.01
        // is announced over 2023.03.04 as well.
        QTest::newRow("older is different too") << QByteArray("{\"info\": {\"version\": \"2001.01.01\"}}")
                                                << update.arg(QStringLiteral("2001.01.01"));
        QTest::newRow("malformed") << QByteArray("{\"info\": [") << QString();
        QTest::newRow("no version member") << QByteArray("{\"info\": {}}") << QString();
    }

    void update_notice() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, notice);
        // An engine that answers --version as Debian 12's does, word for word.
        QTemporaryDir bin;
        QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("yt-dlp")),
                                       "[ \"$1\" = --version ] && printf '2023.03.04\\n'\n"));
        // The script's directory goes first so that its yt-dlp is found before an installed one.
        // The old PATH stays behind it, because the dialog looks up other programs too.
        fixtures::ScopedPath path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        QVERIFY(!fixtures::write_file(_root.filePath(QStringLiteral("release.json")), answer).isEmpty());
        set_release_info_url(_server->url(QStringLiteral("release.json")));
        const AboutSeen seen = open_about();
        // Proves that the scripted engine was the one asked; otherwise the notice would be
        // compared against an unknown installed version.
        QCOMPARE(seen.values.value(ENGINE_PROGRAM), QStringLiteral("2023.03.04"));
        QCOMPARE(seen.notice, notice);
    }

    void the_bookmarklet_sends_the_page_as_an_orvella_link() {
        set_release_info_url(_server->url(QStringLiteral("none.json")));
        WorkerTracker tracker;
        AboutDialog dialog(tracker);
        auto* shown = dialog.findChild<QLineEdit*>(QStringLiteral("about_bookmarklet"));
        QVERIFY(shown != nullptr);
        QVERIFY(shown->isReadOnly());
        const QString bookmarklet = shown->text();
        QVERIFY(bookmarklet.startsWith(QLatin1String("javascript:")));
        // What the browser runs on a page: the link it opens carries the page's address, encoded.
        static const QRegularExpression form(QStringLiteral(
            "^javascript:location\\.href='(orvella:add\\?url=)'\\+encodeURIComponent\\(location\\.href\\)$"));
        const auto m = form.match(bookmarklet);
        QVERIFY2(m.hasMatch(), qPrintable(bookmarklet));
        // The address holds & and # on purpose. Encoded, "&list=b#t=3" becomes
        // "%26list%3Db%23t%3D3"; left bare, & would end the url parameter and # would start a
        // fragment, and address_of_link could not give the whole page back.
        const QString page = QStringLiteral("https://example.org/watch?v=a1&list=b#t=3");
        const QString link = m.captured(1) + QString::fromLatin1(QUrl::toPercentEncoding(page));
        QCOMPARE(address_of_link(link).value_or(QString()), page);
        auto* copy = dialog.findChild<QPushButton*>(QStringLiteral("about_bookmarklet_copy"));
        QVERIFY(copy != nullptr);
        // Emptied first, so that text left from earlier cannot make the comparison pass without
        // the click.
        QGuiApplication::clipboard()->clear();
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), bookmarklet);
    }

    void unreachable_endpoint_is_silent() {
        QCOMPARE(fetch_latest_engine_version(QStringLiteral("http://127.0.0.1:9/none.json"), 3000),
                 std::nullopt);
        QCOMPARE(fetch_latest_engine_version(QStringLiteral("file:///etc/passwd"), 3000), std::nullopt);
        // The parser does accept a well-formed answer, so the empty results above come from the
        // fetch and not from the parsing.
        QCOMPARE(latest_version_in("{\"info\": {\"version\": \"1.2\"}}"),
                 std::optional(QStringLiteral("1.2")));
    }

private:
    // Declared before the server, which is built on its path: members are destroyed in reverse
    // order, so the directory outlives the server.
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
