// Desktop notices against a private session bus that this test starts, with a small notification
// service on it that records what it is sent.
#include <csignal>
#include <memory>
#include <string>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/constants.h"
#include "core/platform/notifier.h"
#include "gui/main_window.h"
#include "gui/pages/page.h"
#include "gui/widgets/run_notice.h"

using namespace orvella;

namespace {

// Runs desktop notices end to end over real D-Bus traffic. main starts a bus daemon of its own and
// publishes its address in the environment before the application exists; the test object then
// claims the notification name there with a recording service. The cases send notices through
// Notifier, RunNotice or a whole MainWindow and compare what the service recorded with what was
// sent. Sending is asynchronous, so a case waits for a signal or sends a marker notice before it
// reads the record. The recorded calls and the announced capabilities are shared by the cases,
// which is why init() resets them before each one.
const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");

// Holds the arguments of one Notify call that the cases compare; the replaced id, the actions and
// the timeout are dropped.
struct NoticeCall {
    QString app_name;
    QString app_icon;
    QString summary;
    QString body;
    QVariantMap hints;
};

// Stands in for the desktop's notification daemon; lives on a connection of its own.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // In order of arrival, so a case can tell a notice from the marker sent after it. Emptied by
    // init().
    QList<NoticeCall> calls;
    // The answer to GetCapabilities. A case that needs another answer sets it before it sends its
    // notice.
    QStringList capabilities;

public slots:
    QStringList GetCapabilities() { return capabilities; }

    // The parameter types and their order form the D-Bus signature of the call, so the unused ones
    // have to stay: with another signature the bus call would not find this slot.
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expire_timeout) {
        Q_UNUSED(replaces_id)
        Q_UNUSED(actions)
        Q_UNUSED(expire_timeout)
        calls << NoticeCall{app_name, app_icon, summary, body, hints};
        // Counted after the append, so the first notice gets id 1 and no notice gets 0.
        return static_cast<uint>(calls.size());
    }
};

// Sends a notice of its own and waits for it: everything sent before it has arrived by then.
bool send_marker() {
    Notifier marker;
    QSignalSpy done(&marker, &Notifier::finished);
    marker.notify(QStringLiteral("marker"), QString());
    // A timeout makes wait() return false, and the && then keeps at(0) from reading an empty spy.
    // The result is true only when the marker itself was delivered.
    return done.wait(5000) && done.at(0).at(0).toBool();
}

} // namespace

class TestNotifier : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // main clears the variable and start_private_bus sets it only on success, so an empty
        // value here means there is no bus to test against.
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "the private bus did not start");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // A named connection beside the shared sessionBus(), so that the service is a separate
        // peer on the bus with its own unique name.
        _service_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake_notifications")));
        QVERIFY(_service_bus->isConnected());
        // Exports the public slots under the interface name given in Q_CLASSINFO. The object stays
        // registered for the whole run; only the service name comes and goes.
        QVERIFY(_service_bus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &_service,
                                             QDBusConnection::ExportAllSlots));
    }

    void init() {
        _service.calls.clear();
        _service.capabilities = QStringList{QStringLiteral("body"), QStringLiteral("body-markup")};
        // Leaves the key missing, not false, so that a case starts from the built-in default.
        QSettings(ORG_NAME, APP_NAME).remove(QStringLiteral("notify/enabled"));
        // Claimed again before each case because no_service_falls_back gives the name up.
        QVERIFY(_service_bus->registerService(SERVICE));
        // The claim is made on one connection and looked up on the other, so this waits until the
        // bus itself reports the name.
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(SERVICE));
    }

    void cleanupTestCase() {
        // Still empty when initTestCase stopped at one of its first two checks; cleanupTestCase
        // runs even then.
        if (!_service_bus)
            return;
        _service_bus->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake_notifications"));
    }

    void service_takes_the_notice() {
        Notifier notifier;
        bool fell_back = false;
        notifier.set_fallback([&](const QString&, const QString&) { fell_back = true; });
        QSignalSpy done(&notifier, &Notifier::finished);
        notifier.notify(QStringLiteral("Downloader"), QStringLiteral("Queue finished: 2/3 completed."));
        QVERIFY(done.wait(5000));
        QCOMPARE(done.at(0).at(0).toBool(), true);
        // Delivery and fallback exclude each other: a notice the service took must not be shown a
        // second time.
        QVERIFY(!fell_back);
        QCOMPARE(_service.calls.size(), 1);
        const NoticeCall& call = _service.calls.at(0);
        QCOMPARE(call.app_name, QStringLiteral("Orvella Media Toolkit"));
        QCOMPARE(call.app_icon, QStringLiteral("orvella-media-toolkit"));
        QCOMPARE(call.summary, QStringLiteral("Downloader"));
        QCOMPARE(call.body, QStringLiteral("Queue finished: 2/3 completed."));
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("orvella-media-toolkit"));
    }

    // The first two rows differ only in the plain body capability and expect the same text, which
    // shows that body-markup alone decides about escaping.
    void body_is_escaped_where_the_service_reads_markup_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body_sent");
        const QString escaped = QStringLiteral("Failed: &lt;h1&gt;Tom &amp; Jerry&lt;/h1&gt;&lt;img "
                                               "src=&quot;file:///etc/hosts&quot;&gt;");
        QTest::addRow("markup read") << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                     << escaped;
        QTest::addRow("markup read, no other body capability")
            << QStringList{QStringLiteral("body-markup")} << escaped;
        // A service without markup shows the text as it is: escaping would show the entities.
        QTest::addRow("plain text only") << QStringList{QStringLiteral("body")}
                                         << QStringLiteral("Failed: <h1>Tom & Jerry</h1><img "
                                                           "src=\"file:///etc/hosts\">");
    }

    void body_is_escaped_where_the_service_reads_markup() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body_sent);
        _service.capabilities = capabilities;
        Notifier notifier;
        QSignalSpy done(&notifier, &Notifier::finished);
        // A title and a server's error reach the body as they came.
        notifier.notify(QStringLiteral("<b>Downloader</b>"),
                        QStringLiteral("Failed: <h1>Tom & Jerry</h1><img src=\"file:///etc/hosts\">"));
        QVERIFY(done.wait(5000));
        QCOMPARE(done.at(0).at(0).toBool(), true);
        QCOMPARE(_service.calls.size(), 1);
        QCOMPARE(_service.calls.at(0).body, body_sent);
        // The summary is never read as markup.
        QCOMPARE(_service.calls.at(0).summary, QStringLiteral("<b>Downloader</b>"));
    }

    void no_service_falls_back() {
        // Gives up the name but leaves the object registered, so a call addressed to the name
        // finds no owner, as on a desktop without a notification daemon.
        QVERIFY(_service_bus->unregisterService(SERVICE));
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(SERVICE));

        Notifier notifier;
        // Each fallback call adds two entries, so comparing the whole list also shows that it was
        // called exactly once.
        QStringList fallback;
        notifier.set_fallback(
            [&](const QString& summary, const QString& body) { fallback << summary << body; });
        QSignalSpy done(&notifier, &Notifier::finished);
        notifier.notify(QStringLiteral("Video Converter"), QStringLiteral("All done."));
        QVERIFY(done.wait(5000));
        QCOMPARE(done.at(0).at(0).toBool(), false);
        QCOMPARE(fallback, (QStringList{QStringLiteral("Video Converter"), QStringLiteral("All done.")}));

        // The page-side helper reports the fallback the same way (no tray here, so nothing shows).
        QWidget window;
        RunNotice notice(&window);
        QSignalSpy sent(&notice, &RunNotice::notice_sent);
        // True means that a notice was due and has been attempted. Whether it was delivered comes
        // later, through notice_sent, which reports false here.
        QVERIFY(notice.notify_run_finished(QStringLiteral("Downloader"), QStringLiteral("x")));
        QVERIFY(sent.wait(5000));
        QCOMPARE(sent.at(0).at(0).toBool(), false);
        QVERIFY(_service.calls.isEmpty());
    }

    // enabled counts only where enabled_set is true; the other rows leave the setting missing,
    // which has to behave like turned on.
    void run_finished_notice_data() {
        QTest::addColumn<bool>("enabled_set");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("window_active");
        QTest::addColumn<bool>("expect_notice");
        QTest::addRow("default, window elsewhere") << false << false << false << true;
        QTest::addRow("turned on, window elsewhere") << true << true << false << true;
        QTest::addRow("turned off") << true << false << false << false;
        QTest::addRow("window active") << false << false << true << false;
    }

    void run_finished_notice() {
        QFETCH(bool, enabled_set);
        QFETCH(bool, enabled);
        QFETCH(bool, window_active);
        QFETCH(bool, expect_notice);
        if (enabled_set)
            QSettings(ORG_NAME, APP_NAME).setValue(QStringLiteral("notify/enabled"), enabled);

        QWidget window;
        if (window_active) {
            window.show();
            window.activateWindow();
            // Activation is up to the window system and takes a while; without the wait the row
            // could run with a window that is not active yet.
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        RunNotice notice(&window);
        QSignalSpy sent(&notice, &RunNotice::notice_sent);
        QCOMPARE(
            notice.notify_run_finished(QStringLiteral("Audio Converter"), QStringLiteral("Done: 3/3 files.")),
            expect_notice);
        if (expect_notice) {
            QVERIFY(sent.wait(5000));
            QCOMPARE(sent.at(0).at(0).toBool(), true);
        }
        // Bounds the wait for a notice that must not come: a stray one sent before the marker
        // would already be in the record. For "turned off" the summaries are just "marker"; for
        // the default row they are "Audio Converter", then "marker".
        QVERIFY(send_marker());
        QStringList summaries;
        for (const NoticeCall& call : std::as_const(_service.calls))
            summaries << call.summary;
        QStringList expected{QStringLiteral("marker")};
        if (expect_notice)
            expected.prepend(QStringLiteral("Audio Converter"));
        QCOMPARE(summaries, expected);
        if (expect_notice)
            QCOMPARE(_service.calls.at(0).body, QStringLiteral("Done: 3/3 files."));
        // Checked after the marker, so that a repeated signal, or one for a suppressed notice, has
        // had time to arrive.
        QCOMPARE(sent.size(), expect_notice ? 1 : 0);
    }

    void window_passes_page_run_ends_on_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("summary");
        QTest::addRow("audio") << QStringLiteral("audio_converter_page") << QStringLiteral("Audio Converter");
        QTest::addRow("video") << QStringLiteral("video_converter_page") << QStringLiteral("Video Converter");
    }

    void window_passes_page_run_ends_on() {
        QFETCH(QString, page);
        QFETCH(QString, summary);
        MainWindow window; // never shown, so never the active window
        // Builds the pages up front, so that findChild can find the one named by the row.
        window.build_all_pages();
        auto* source = window.findChild<Page*>(page);
        QVERIFY(source);
        // Emitted by hand in place of a real conversion: what is tested is the way from the page's
        // signal to the service.
        emit source->run_finished(QStringLiteral("Finished: 2/2 converted."));
        QVERIFY(send_marker());
        // The page's notice and the marker. A signal connected twice would give three.
        QCOMPARE(_service.calls.size(), 2);
        QCOMPARE(_service.calls.at(0).summary, summary);
        QCOMPARE(_service.calls.at(0).body, QStringLiteral("Finished: 2/2 converted."));
    }

private:
    FakeNotifications _service;
    // A pointer, so that it can stay empty until initTestCase connects. Declared after _service
    // and therefore destroyed before it.
    std::unique_ptr<QDBusConnection> _service_bus;
};

namespace {

// Starts a bus daemon of our own, with no service files, so nothing of the host's desktop answers.
// Returns its pid and sets DBUS_SESSION_BUS_ADDRESS; -1 when it could not be started.
pid_t start_private_bus(const QString& folder) {
    const QString config = folder + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    // The daemon creates its socket inside the given folder. The policy lets a client own any
    // name, which the fake service needs to claim the notification name.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=" +
               folder.toUtf8() +
               "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
    // Flushes the text to disk before the daemon reads it.
    file.close();

    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // Both arguments are built before the fork, which leaves the child little to do but system
    // calls. The descriptor number stays valid in the child, because fork and exec keep the write
    // end open.
    const std::string config_arg = "--config-file=" + config.toStdString();
    const std::string print_arg = "--print-address=" + std::to_string(fds[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The bus ends with the test, even a crashed one, and keeps the test's output to itself.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        // With --nofork the daemon keeps the pid of this child, so the kill and waitpid calls of
        // the parent reach the daemon itself.
        execlp("dbus-daemon", "dbus-daemon", "--nofork", config_arg.c_str(), print_arg.c_str(),
               static_cast<char*>(nullptr));
        // Reached only when exec failed. _exit skips the exit handlers and buffered output
        // inherited from the test.
        _exit(127);
    }
    // Without this the parent would hold a write end itself, and the read below would never see
    // the end of the pipe if the child died without printing.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    std::string address;
    char c = 0;
    // Stops at the newline after the address or at the end of the pipe. When exec fails, the first
    // read returns 0 and the address stays empty.
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        address += c;
    close(fds[0]);
    // The child is ended and reaped here, so -1 leaves no process behind.
    if (address.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address));
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    // The bus must be in place before the application (and its platform plugin) looks for one.
    QTemporaryDir bus_folder;
    // Drops the address of the desktop's bus. If the private one fails to start, initTestCase then
    // stops the run instead of sending notices to the real desktop.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const pid_t bus = start_private_bus(bus_folder.path());
    int result = 1;
    {
        // The inner scope ends the test object and the application while the bus is still running.
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(ORG_NAME);
        QCoreApplication::setApplicationName(APP_NAME);
        TestNotifier test;
        result = QTest::qExec(&test, argc, argv);
    }
    // start_private_bus returns -1 on failure, and kill(-1, ...) would signal every process the
    // user may signal.
    if (bus > 0) {
        kill(bus, SIGTERM);
        // Waits for the daemon to end before bus_folder, which holds its socket, is removed on
        // return.
        waitpid(bus, nullptr, 0);
    }
    return result;
}

#include "test_notifier.moc"
