// The systemd user timer, set up and removed in the test's own home with a stand-in systemctl
// that logs what it is asked and answers as a user manager would (or as a missing one).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/user_timer.h"
#include "fixtures/media.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

// A systemctl on PATH: every call is logged; "show-environment" fails when `manager` is false.
struct StubSystemctl {
    // Declared before log, which takes its path from this folder; members are initialised in
    // declaration order. It is also destroyed last, after path.
    QTemporaryDir bin;
    QString log = bin.filePath(QStringLiteral("calls.log"));
    std::unique_ptr<fixtures::ScopedPath> path;

    // The script tests its second argument because the first is --user: "systemctl --user enable
    // --now X" has "enable" as $2. With enable_ok false that one call fails with a message on
    // stderr, while the other calls still succeed.
    explicit StubSystemctl(bool manager, bool enable_ok = true) {
        // Logging comes first in the script, so a call about to be refused is still recorded.
        const QByteArray body =
            "echo \"$*\" >> '" + log.toUtf8() + "'\n" +
            (manager
                 ? QByteArray()
                 : "[ \"$2\" = show-environment ] && { echo 'Failed to connect to bus' >&2; exit 1; }\n") +
            (enable_ok ? QByteArray() : "[ \"$2\" = enable ] && { echo 'Unit refused' >&2; exit 1; }\n") +
            "exit 0\n";
        fixtures::write_script(bin.filePath(QStringLiteral("systemctl")), body);
        // Put in front of the old PATH, so a search for systemctl meets the stub before a real
        // one.
        path = std::make_unique<fixtures::ScopedPath>(bin.path().toUtf8() + ':' + qgetenv("PATH"));
    }
    // Reads the log anew each time, one entry per call in order. Before the first call there is no
    // file and the list is empty.
    QStringList calls() const {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

QString unit(const QString& suffix) {
    return systemd_user_dir() + QLatin1Char('/') + TIMER_UNIT + suffix;
}

} // namespace

class TestUserTimer : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no row sees units left by
    // another.
    void init();
    void folder_follows_xdg_config_home();
    void units_data();
    void units();
    void install_and_remove();
    void no_user_manager_changes_nothing();
    void refused_enable_leaves_no_files();
    void command_line_installs_in_home();
};

void TestUserTimer::init() {
    // Deletes the whole unit folder, not just the tested units, so the tests need a home of their
    // own. The check that a missing manager creates no folder relies on this.
    QDir(systemd_user_dir()).removeRecursively();
}

void TestUserTimer::folder_follows_xdg_config_home() {
    QTemporaryDir dir;
    {
        fixtures::ScopedEnv config("XDG_CONFIG_HOME", dir.path().toUtf8());
        QCOMPARE(systemd_user_dir(), dir.path() + QStringLiteral("/systemd/user"));
    }
    // With no value to go by, the folder falls back to .config under the home.
    fixtures::ScopedEnv unset("XDG_CONFIG_HOME", QByteArray());
    QCOMPARE(systemd_user_dir(), QDir::homePath() + QStringLiteral("/.config/systemd/user"));
}

// Hours that divide a day evenly give a calendar time: 6 and 24 do. 5 leaves a remainder of 4 and
// 168 is longer than a day, so both become an interval counted from the last run.
void TestUserTimer::units_data() {
    QTest::addColumn<int>("hours");
    QTest::addColumn<QString>("when");
    QTest::newRow("every 6 hours") << 6 << QStringLiteral("OnCalendar=*-*-* 00/6:00:00");
    QTest::newRow("daily") << 24 << QStringLiteral("OnCalendar=*-*-* 00/24:00:00");
    QTest::newRow("every 5 hours") << 5 << QStringLiteral("OnUnitActiveSec=5h");
    QTest::newRow("weekly") << 168 << QStringLiteral("OnUnitActiveSec=168h");
}

void TestUserTimer::units() {
    QFETCH(int, hours);
    QFETCH(QString, when);
    const QString timer = timer_unit_text(hours);
    // The added line break pins the end of the setting, so extra text after the value fails too.
    QVERIFY2(timer.contains(when + QLatin1Char('\n')), qPrintable(timer));
    QVERIFY(timer.contains(QStringLiteral("Persistent=true\n")));
    QVERIFY(timer.contains(QStringLiteral("WantedBy=timers.target\n")));
    // A path with spaces, quotes and specifiers reaches the service as one literal word.
    const QString service =
        timer_service_text(QStringLiteral("/opt/my apps/100%/\"o\"/orvella-media-toolkit"));
    // systemd expands % even inside quotes, so "100%" must be written "100%%", and inner quotes
    // need a backslash. The option stays outside the quoted word to remain a separate argument.
    QVERIFY2(
        service.contains(QStringLiteral("ExecStart=\"/opt/my apps/100%%/\\\"o\\\"/orvella-media-toolkit\" "
                                        "--check-subscriptions\n")),
        qPrintable(service));
}

void TestUserTimer::install_and_remove() {
    StubSystemctl stub(true);
    const TimerChange installed = install_timer(12, QStringLiteral("/usr/bin/orvella-media-toolkit"));
    QVERIFY2(installed.ok, qPrintable(installed.message));
    QVERIFY(timer_installed());
    QVERIFY(unit(QStringLiteral(".timer")).startsWith(QDir::homePath()));
    QVERIFY(fixtures::read_text(unit(QStringLiteral(".timer")))
                .contains(QStringLiteral("OnCalendar=*-*-* 00/12:00:00")));
    QVERIFY(
        fixtures::read_text(unit(QStringLiteral(".service")))
            .contains(QStringLiteral("ExecStart=\"/usr/bin/orvella-media-toolkit\" --check-subscriptions")));
    // The whole list is compared because the order matters: probe the manager, let it read the new
    // files, then enable the timer.
    QCOMPARE(stub.calls(),
             QStringList({QStringLiteral("--user show-environment"), QStringLiteral("--user daemon-reload"),
                          QStringLiteral("--user enable --now ") + TIMER_UNIT + QStringLiteral(".timer")}));

    const TimerChange removed = remove_timer();
    QVERIFY2(removed.ok, qPrintable(removed.message));
    QVERIFY(!QFile::exists(unit(QStringLiteral(".timer"))));
    QVERIFY(!QFile::exists(unit(QStringLiteral(".service"))));
    QVERIFY(stub.calls().contains(QStringLiteral("--user disable --now ") + TIMER_UNIT +
                                  QStringLiteral(".timer")));
    // The reload must follow the deletion, or the manager would keep the removed units loaded.
    QCOMPARE(stub.calls().last(), QStringLiteral("--user daemon-reload"));
    // Nothing left to remove is no failure.
    QVERIFY(remove_timer().ok);
}

void TestUserTimer::no_user_manager_changes_nothing() {
    StubSystemctl stub(false);
    const TimerChange change = install_timer(6, QStringLiteral("/usr/bin/orvella-media-toolkit"));
    QVERIFY(!change.ok);
    QVERIFY2(change.message.contains(QStringLiteral("no systemd user manager")), qPrintable(change.message));
    QVERIFY(!QFile::exists(systemd_user_dir()));
    // The failed probe is the sole call: the install stops before it writes or reloads.
    QCOMPARE(stub.calls(), QStringList{QStringLiteral("--user show-environment")});
}

void TestUserTimer::refused_enable_leaves_no_files() {
    // The manager answers but refuses to enable, which comes after the units are written, so the
    // install has to take them back.
    StubSystemctl stub(true, false);
    const TimerChange change = install_timer(6, QStringLiteral("/usr/bin/orvella-media-toolkit"));
    QVERIFY(!change.ok);
    QVERIFY2(change.message.contains(QStringLiteral("Unit refused")), qPrintable(change.message));
    QVERIFY(!timer_installed());
    QVERIFY(!QFile::exists(unit(QStringLiteral(".service"))));
}

void TestUserTimer::command_line_installs_in_home() {
    StubSystemctl stub(true);
    QTemporaryDir home;
    QProcess p;
    // Copied after the stub has changed PATH, so the started program finds the stub too.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // Left set, this would take precedence over the new HOME and lead the units elsewhere.
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORVELLA_PROGRAM), {QStringLiteral("--install-timer"), QStringLiteral("3")});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    // Spelled out because systemd_user_dir() answers for this process, whose home differs from the
    // child's.
    const QString folder = home.path() + QStringLiteral("/.config/systemd/user/");
    QVERIFY(fixtures::read_text(folder + TIMER_UNIT + QStringLiteral(".timer"))
                .contains(QStringLiteral("00/3:00:00")));
    QVERIFY(fixtures::read_text(folder + TIMER_UNIT + QStringLiteral(".service"))
                .contains(QStringLiteral(ORVELLA_PROGRAM)));

    p.start(QStringLiteral(ORVELLA_PROGRAM), {QStringLiteral("--remove-timer")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(!QFile::exists(folder + TIMER_UNIT + QStringLiteral(".timer")));
}

QTEST_GUILESS_MAIN(TestUserTimer)
#include "test_user_timer.moc"
