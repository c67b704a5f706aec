/*
 * Drives a downloader page with shell scripts standing in for yt-dlp and with a fixture server, to
 * check the fixes offered on failed rows and the notice about an old engine. Each test puts its
 * script's folder first in PATH before it builds the page, so the page finds that script. Outcomes
 * are read from widgets, row states, QSettings and the runs.txt that the failing script writes.
 * Settings and the user bin folder outlive a single test, so init() resets both.
 */
#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/engine/engine_health.h"
#include "core/engine/engine_notice.h"
#include "core/platform/about_info.h"
#include "core/platform/environment.h"
#include "fixtures/downloader_page.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/util.h"

using namespace orvella;
using fixtures::PageUnderTest;

namespace {

// Searches the actions attached to the queue view itself. Null therefore means "not offered for
// the current selection", and the tests use it in that sense, so look the action up again after
// each change of selection or state.
QAction* queue_action(PageUnderTest& t, const QString& name) {
    for (QAction* action : t.view()->actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

// An engine that fails every download with `error` and counts its runs in runs.txt beside it.
bool write_failing_engine(const QString& folder, const QByteArray& error) {
    // A call with --version answers and exits first, so it neither fails nor adds to runs.txt. The
    // error text lands between single quotes in the shell script and must not contain one itself.
    return fixtures::write_script(folder + QStringLiteral("/yt-dlp"),
                                  "if [ \"$1\" = --version ]; then echo 2025.11.20; exit 0; fi\n"
                                  "echo run >> \"$(dirname \"$0\")/runs.txt\"\n"
                                  "echo '" +
                                      error + "' >&2\nexit 1\n");
}

int runs(const QString& folder) {
    return int(fixtures::read_bytes(folder + QStringLiteral("/runs.txt")).count("run\n"));
}

} // namespace

class TestHintActions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A default-constructed QSettings finds its storage through these two names, so they have
        // to be set before init() opens the first one.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
        // Started once for the whole class; tests put the files they want served under _root
        // later.
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
    }

    void cleanupTestCase() { _server.reset(); }

    // Runs before each test and again before each data row, so a choice that one row saves, such
    // as browser cookies, does not reach the next.
    void init() {
        QSettings settings;
        settings.clear();
        // No release check against the real server.
        settings.setValue(LAST_CHECK_KEY, QDateTime::currentSecsSinceEpoch());
        settings.setValue(RELEASE_INFO_URL_KEY, _server->url(QStringLiteral("none.json")));
        // A site that pushes back is paused for a moment, not a minute, before its item fails.
        settings.setValue(QStringLiteral("download/back_off_seconds"), 0.05);
        // An engine installed by an earlier test would stay here and could be picked instead of
        // the script in PATH.
        QDir(user_bin_dir()).removeRecursively();
    }

    // A failed row's menu offers what fixes its error, and the action does it.
    void failed_row_actions_data() {
        // The second column is the object name of the action expected for that error text;
        // failed_row_actions() also uses it to decide which widget must have changed.
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<QString>("action");
        QTest::addRow("bot check: browser cookies")
            << QByteArray("ERROR: [youtube] abc: Sign in to confirm you are not a bot. Use "
                          "--cookies-from-browser or --cookies for the authentication.")
            << QStringLiteral("hint_browser_cookies_action");
        QTest::addRow("too many requests: fewer at once")
            << QByteArray(
                   "ERROR: [youtube] abc: Unable to download API page: HTTP Error 429: Too Many Requests")
            << QStringLiteral("hint_lower_parallel_action");
    }

    void failed_row_actions() {
        QFETCH(QByteArray, error);
        QFETCH(QString, action);
        QTemporaryDir bin;
        QVERIFY(write_failing_engine(bin.path(), error));
        // The rest of PATH is kept because the failing script calls dirname.
        fixtures::ScopedPath path(bin.path().toUtf8() + ":" + qgetenv("PATH"));
        QTemporaryDir out;
        PageUnderTest t;
        auto* cookies = t.find<QCheckBox>("cookies_browser_chk");
        auto* parallel = t.find<QSpinBox>("parallel_spin");
        // Known starting values make the effect of each fix visible: cookies go from off to on, or
        // parallel downloads from 3 to 2.
        cookies->setChecked(false);
        parallel->setValue(3);
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.type(QStringLiteral("https://example.org/v/1"));
        t.start()->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.status().startsWith(QStringLiteral("Queue finished")), 60000);
        QCOMPARE(t.state_of(0), ItemState::Failed);

        // Nothing selected: no fix is offered.
        t.select({});
        QVERIFY(!queue_action(t, action));
        t.select({0});
        QAction* fix = queue_action(t, action);
        QVERIFY(fix);
        fix->trigger();
        // No events are processed since the trigger, so the row must go back to waiting within the
        // action itself.
        QCOMPARE(t.state_of(0), ItemState::Waiting);
        if (action == QLatin1String("hint_browser_cookies_action")) {
            QVERIFY(cookies->isChecked());
            // A fresh QSettings shows that the choice was stored and not merely ticked on the
            // page.
            QVERIFY(QSettings().value(QStringLiteral("cookies_from_browser")).toBool());
            QCOMPARE(parallel->value(), 3);
        } else {
            QVERIFY(!cookies->isChecked());
            QCOMPARE(parallel->value(), 2);
        }
        // A waiting row has no error to fix.
        QTRY_VERIFY(!queue_action(t, action));
    }

    // "Retry in 10 minutes" puts the row back at once and starts the queue when the time is up.
    void retry_later_starts_after_the_wait() {
        QTemporaryDir bin;
        QVERIFY(write_failing_engine(bin.path(), "ERROR: [generic] x: HTTP Error 503: Service Unavailable"));
        fixtures::ScopedPath path(bin.path().toUtf8() + ":" + qgetenv("PATH"));
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.type(QStringLiteral("https://example.org/v/2"));
        t.start()->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.status().startsWith(QStringLiteral("Queue finished")), 60000);
        // The engine ran once and once after each of the site's pauses.
        const int before = runs(bin.path());
        // The number of repeats after a pause is left open; later checks only compare with this
        // count.
        QVERIFY(before >= 1);
        t.select({0});
        QAction* later = queue_action(t, QStringLiteral("hint_retry_later_action"));
        QVERIFY(later);
        QCOMPARE(later->text(), QStringLiteral("Retry in 10 minutes"));
        later->trigger();
        QCOMPARE(t.state_of(0), ItemState::Waiting);
        auto* timer = t.page.findChild<QTimer*>(QStringLiteral("hint_retry_timer"));
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        // Ten minutes are 600000 ms and the bound is 540000 ms, which leaves a minute for a slow
        // machine.
        QVERIFY(timer->remainingTime() > 9 * 60 * 1000);
        QCOMPARE(runs(bin.path()), before);
        // Time is up: the queue starts by itself.
        timer->start(0);
        // Restarted with a zero interval, the same timer fires as soon as events are processed, so
        // the ten minutes need not pass. One more line in runs.txt proves that the queue called
        // the engine again.
        QTRY_COMPARE_WITH_TIMEOUT(runs(bin.path()), before + 1, 30000);
        // Lets the queue end before the page and the script's folder are destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(t.status().startsWith(QStringLiteral("Queue finished")), 60000);
    }

    // An old engine is offered the current one, installed verified from the release server.
    void engine_notice_installs_the_current_engine() {
        // Today's date as the version keeps the served engine from counting as old, whenever the
        // test runs.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
        const QByteArray program = "#!/bin/sh\necho " + today.toUtf8() + "\n";
        fixtures::write_file(_root.filePath(QStringLiteral("release/") + engine_asset_name()), program);
        // The sha256sum layout: hex digest, two spaces, file name. The digest is taken from the
        // same bytes that are served, so the check of the download can succeed.
        fixtures::write_file(_root.filePath(QStringLiteral("release/SHA2-256SUMS")),
                             QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex() + "  " +
                                 engine_asset_name().toUtf8() + "\n");
        QSettings().setValue(RELEASE_DOWNLOAD_URL_KEY, _server->url(QStringLiteral("release")));
        QTemporaryDir bin;
        QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("yt-dlp")), "echo 2023.03.04\n"));
        // Only the system folders follow, so an engine in a place like /usr/local/bin plays no
        // part.
        fixtures::ScopedPath path(bin.path().toUtf8() + ":/usr/bin:/bin");

        PageUnderTest t;
        auto* notice = t.find<QWidget>("engine_notice");
        auto* line = t.find<QLabel>("engine_label");
        t.page.start_engine_check();
        QTRY_VERIFY_WITH_TIMEOUT(!line->text().isEmpty(), 30000);
        // The label joins several parts with a middle dot; only the part before the first dot is
        // compared.
        QCOMPARE(line->text().section(QStringLiteral(" \u00b7 "), 0, 0),
                 QStringLiteral("Download engine from March 2023 \u2014 update for today's sites"));
        QVERIFY(line->toolTip().contains(QStringLiteral("2023.03.04")));
        QVERIFY(line->toolTip().contains(bin.path()));
        QVERIFY(!notice->isHidden());
        // It says why: the engine's age.
        const qint64 days = QDate(2023, 3, 4).daysTo(QDate::currentDate());
        QCOMPARE(
            t.find<QLabel>("engine_notice_text")->text(),
            QStringLiteral("The download engine is %1 days old; sites change often and need a current one.")
                .arg(days));
        auto* install = t.find<QPushButton>("engine_install_btn");
        QCOMPARE(install->text(), QStringLiteral("Install the current engine"));
        // Download, check and installation go on after the click returns; the notice hiding itself
        // marks their end.
        install->click();
        QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), 60000);
        QCOMPARE(t.status(), QStringLiteral("yt-dlp is now version %1.").arg(today));
        // The old script is still first in PATH, so this also shows that the copy in the user bin
        // folder wins over PATH.
        QCOMPARE(locate_engine().origin, EngineOrigin::UserBin);
        // The engine line tells of the new one, and nothing is offered any more.
        const QDate date = QDate::currentDate();
        const QString month =
            QLocale().monthName(date.month()) + QLatin1Char(' ') + QString::number(date.year());
        QTRY_VERIFY_WITH_TIMEOUT(line->text().startsWith(QStringLiteral("Download engine from ") + month),
                                 30000);
        QVERIFY(!line->text().contains(QStringLiteral("update for today's sites")));
        QVERIFY(notice->isHidden());
    }

    void engine_notice_not_now_hides_it_for_thirty_days() {
        QTemporaryDir bin;
        QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("yt-dlp")), "echo 2023.03.04\n"));
        fixtures::ScopedPath path(bin.path().toUtf8() + ":/usr/bin:/bin");
        // Starts the check and waits for the label to get its text; false means it stayed empty
        // for 30 seconds. Without this wait a hidden notice could just mean that the check had not
        // finished.
        const auto checked = [](PageUnderTest& t) {
            auto* line = t.find<QLabel>("engine_label");
            t.page.start_engine_check();
            return QTest::qWaitFor([line] { return !line->text().isEmpty(); }, 30000);
        };
        {
            // Each block destroys its page, so the next one can learn of the snooze only from the
            // settings, as after a restart.
            PageUnderTest t;
            QVERIFY(checked(t));
            QVERIFY(!t.find<QWidget>("engine_notice")->isHidden());
            t.find<QPushButton>("engine_later_btn")->click();
            QVERIFY(t.find<QWidget>("engine_notice")->isHidden());
        }
        const qint64 until = QSettings().value(NOTICE_SNOOZED_UNTIL_KEY).toLongLong();
        // The stored value is an end time in seconds: now plus 30 * 86400 = 2592000. A minute of
        // tolerance covers the time between the click and this line.
        QVERIFY(qAbs(until - (QDateTime::currentSecsSinceEpoch() + 30 * 86400)) < 60);
        {
            PageUnderTest t;
            // The label still fills while snoozed: only the notice is held back, not the engine
            // check.
            QVERIFY(checked(t));
            QVERIFY(t.find<QWidget>("engine_notice")->isHidden());
        }
        // Thirty days later it is offered again.
        QSettings().setValue(NOTICE_SNOOZED_UNTIL_KEY, QDateTime::currentSecsSinceEpoch() - 1);
        {
            // An end time one second in the past already counts as over.
            PageUnderTest t;
            QVERIFY(checked(t));
            QVERIFY(!t.find<QWidget>("engine_notice")->isHidden());
        }
    }

private:
    // Declared before _server, which serves from this folder: members are destroyed in reverse
    // order, so the folder outlasts the server.
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

// The Q_OBJECT class is defined in a source file, so the moc output has to be included after it.
QTEST_MAIN(TestHintActions)
#include "test_hint_actions.moc"
