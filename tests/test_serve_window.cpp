// The window and the home server over the same files: while the service runs the window does not
// open, touches no file and offers the service's page; addresses of a later start go to the
// service's queue; once the service has ended in any way, the window is free again.

#include <csignal>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/service_files.h"
#include "core/platform/single_instance.h"
#include "core/serve/orvella_link.h"
#include "fixtures/dialogs.h"
#include "fixtures/service.h"
#include "fixtures/util.h"
#include "gui/service_notice.h"

using namespace orvella;

class TestServeWindow : public QObject {
    Q_OBJECT

private slots:
    void the_window_leaves_the_files_to_a_running_service() {
        QTemporaryDir home;
        fixtures::Service s(home.path());
        QVERIFY(!running_service(s.config()));
        QVERIFY(s.start());
        const QString clip = QStringLiteral("http://127.0.0.1:9/kept.mp4");
        QJsonObject body;
        body.insert(QStringLiteral("urls"), QJsonArray{clip});
        QCOMPARE(s.call("POST", "/api/queue", body).status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(s.state_of(clip), QStringLiteral("failed"), 60000);
        const QByteArray queue_before = fixtures::read_bytes(s.config() + QStringLiteral("/queue.json"));
        QVERIFY(queue_before.contains(clip.toUtf8()));

        // What the window's start finds: the service, its page and its process.
        const auto found = running_service(s.config());
        QVERIFY(found);
        QCOMPARE(found->page, QStringLiteral("http://127.0.0.1:%1/").arg(s.port));
        QCOMPARE(found->pid, s.process.processId());
        const auto box = fixtures::answer_next_box(QMessageBox::Close);
        QVERIFY(!offer_service_page(*found));
        QVERIFY(box->seen);
        QVERIFY(box->text.contains(found->page));
        QVERIFY(box->text.contains(QLatin1String("home server")));
        QCOMPARE(box->default_button, QMessageBox::NoButton); // "Open the web page" is not a standard one

        // Addresses of that start reach the service's queue, as they would reach a window.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", s.environment().value(QStringLiteral("XDG_RUNTIME_DIR")).toUtf8());
        SingleInstance instance(QStringLiteral("orvella-media-toolkit"));
        const QString handed = QStringLiteral("http://127.0.0.1:9/handed.mp4");
        QVERIFY(instance.hand_over({handed}));
        qputenv("XDG_RUNTIME_DIR", runtime);
        QTRY_VERIFY_WITH_TIMEOUT(!s.item(handed).isEmpty(), 10000);
        QCOMPARE(s.stop(), 0);
        const QByteArray queue_after = fixtures::read_bytes(s.config() + QStringLiteral("/queue.json"));
        QVERIFY(queue_after.contains(clip.toUtf8()));
        QVERIFY(queue_after.contains(handed.toUtf8()));
        QVERIFY(!running_service(s.config()));
    }

    void links_from_the_browser_carry_one_web_address_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("address"); // empty: the argument is not taken
        QTest::newRow("encoded address")
            << QStringLiteral("orvella:add?url=https%3A%2F%2Fexample.org%2Fv%3Fid%3D1%26t%3D2")
            << QStringLiteral("https://example.org/v?id=1&t=2");
        QTest::newRow("scheme in capitals") << QStringLiteral("ORVELLA:add?url=http%3A%2F%2F127.0.0.1%2Fa")
                                            << QStringLiteral("http://127.0.0.1/a");
        QTest::newRow("not a web address")
            << QStringLiteral("orvella:add?url=file%3A%2F%2F%2Fetc%2Fpasswd") << QString();
        QTest::newRow("script") << QStringLiteral("orvella:add?url=javascript%3Aalert(1)") << QString();
        QTest::newRow("no address") << QStringLiteral("orvella:add") << QString();
        QTest::newRow("another action")
            << QStringLiteral("orvella:remove?url=https%3A%2F%2Fexample.org") << QString();
        QTest::newRow("an option in disguise") << QStringLiteral("orvella:add?url=--serve") << QString();
        QTest::newRow("another scheme") << QStringLiteral("https://example.org/") << QString();
    }
    void links_from_the_browser_carry_one_web_address() {
        QFETCH(QString, argument);
        QFETCH(QString, address);
        QCOMPARE(address_of_link(argument).value_or(QString()), address);
    }

    void a_killed_service_frees_the_files() {
        QTemporaryDir home;
        fixtures::Service s(home.path());
        QVERIFY(s.start());
        QVERIFY(running_service(s.config()));
        ::kill(static_cast<pid_t>(s.process.processId()), SIGKILL);
        QVERIFY(s.process.waitForFinished(10000));
        // The system released the lock with the process; the stale page note is not read as a service.
        QVERIFY(QFileInfo::exists(s.config() + QStringLiteral("/serve.json")));
        QVERIFY(!running_service(s.config()));
    }
};

QTEST_MAIN(TestServeWindow)
#include "test_serve_window.moc"
