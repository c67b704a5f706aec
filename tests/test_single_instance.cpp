/*
 * One program plays every part in these tests: main() looks at three environment variables and
 * becomes a later start, a running copy or another user's server, and with none of them set it
 * runs the tests. The tests start this same program as child processes and judge them by exit
 * code, by a "ready" line and by the addresses_received signal. Everything turns on hand_over():
 * true means a running copy took the addresses, false means the caller has to carry on by itself.
 * Each test makes a fresh random name, so that runs side by side do not meet.
 */
#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/single_instance.h"

using namespace orvella;

namespace {

// Run as a child process: a later start that hands over its arguments, exiting 0 when it did.
int run_second_start(const QString& name, const QStringList& addresses) {
    // 3 rather than 1 marks "nobody took them", so that it is not confused with an ordinary
    // failure.
    SingleInstance instance(name);
    return instance.hand_over(addresses) ? 0 : 3;
}

// Run as a child process: the running copy, until killed.
int run_first_copy(const QString& name) {
    // An empty hand-over that returns false leaves this process as the running copy; 2 reports
    // that the name was taken already.
    SingleInstance instance(name);
    if (instance.hand_over({}))
        return 2;
    // Printed once the name is held, since the parent acts as soon as it reads it. Output to a
    // pipe is buffered, so without the flush the line would stay here and the parent would time
    // out.
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Run as a child process under another user's id: a server that writes down whatever it is sent.
int run_squatter(const QString& path) {
    QLocalServer server;
    // Everybody may connect, so it is not the socket's permissions that keep the addresses away
    // from it.
    server.setSocketOptions(QLocalServer::WorldAccessOption);
    if (!server.listen(path))
        return 2;
    // The server is captured by reference, which holds because it lives in this function until
    // exec() returns.
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server, path] {
        QLocalSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, path] {
            // The .got file comes into being with the first data received, so its absence shows
            // that nothing was sent. The server answers as well, so a sender is not put off by
            // silence.
            QFile got(path + QStringLiteral(".got"));
            if (got.open(QIODevice::Append))
                got.write(socket->readAll());
            socket->write("ok\n");
        });
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// Id128 writes the id as 32 hex digits without braces or dashes, fit for a file name.
QString unique_name() {
    return QStringLiteral("orvella-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// The caller owns the process returned; the tests put it into a unique_ptr at once.
QProcess* start_second(const QString& name, const QStringList& addresses) {
    auto* child = new QProcess();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // This variable is what makes the child act as a later start instead of running the tests
    // again.
    env.insert(QStringLiteral("ORVELLA_SECOND_START"), name);
    child->setProcessEnvironment(env);
    child->start(QCoreApplication::applicationFilePath(), addresses);
    return child;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    // The empty row matters: a start without addresses must still reach the running copy and raise
    // the signal.
    void second_start_hands_over_its_addresses_data() {
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("none: just show the window") << QStringList();
        QTest::newRow("two addresses") << QStringList{QStringLiteral("https://example.org/a"),
                                                      QStringLiteral("https://example.org/b?x=1&y=2")};
        QTest::newRow("not ASCII") << QStringList{QStringLiteral("https://example.org/Песня 🎵")};
    }

    void second_start_hands_over_its_addresses() {
        QFETCH(QStringList, addresses);
        const QString name = QStringLiteral("orvella-test-") + QUuid::createUuid().toString(QUuid::Id128);
        SingleInstance first(name);
        // The spy is in place before the child starts, so no signal can slip past it.
        QSignalSpy received(&first, &SingleInstance::addresses_received);
        // False: nobody held the name, and this process is now the running copy.
        QVERIFY(!first.hand_over({}));

        std::unique_ptr<QProcess> second(start_second(name, addresses));
        // wait() runs the event loop, in which the first copy takes the connection.
        // waitForFinished() does not, so it has to come second.
        QVERIFY(received.wait(10000));
        QCOMPARE(received.first().first().toStringList(), addresses);
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
    }

    void without_a_running_copy_the_start_runs_itself() {
        const QString name = QStringLiteral("orvella-test-") + QUuid::createUuid().toString(QUuid::Id128);
        std::unique_ptr<QProcess> alone(start_second(name, {QStringLiteral("https://example.org/a")}));
        QVERIFY(alone->waitForFinished(10000));
        // 3: it found nobody to hand over to and would have become the running copy.
        QCOMPARE(alone->exitCode(), 3);
    }

    // hand_over() is not called here: the folder has to exist as soon as the object is built.
    void socket_lies_in_a_private_folder() {
        const SingleInstance instance(unique_name());
        const QFileInfo folder(QFileInfo(instance.server_name()).absolutePath());
        QVERIFY2(folder.isDir(), qPrintable(instance.server_name()));
        QCOMPARE(folder.ownerId(), ::geteuid());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder.absoluteFilePath()).constData(), &st), 0);
        // The mask keeps the nine permission bits; 0700 leaves the folder to its owner alone.
        QCOMPARE(st.st_mode & 0777, 0700U);
    }

    void a_copy_that_ended_leaves_the_name_free_data() {
        QTest::addColumn<bool>("crashed");
        QTest::addRow("closed") << false;
        QTest::addRow("killed, its socket file left behind") << true;
    }

    void a_copy_that_ended_leaves_the_name_free() {
        QFETCH(bool, crashed);
        const QString name = unique_name();
        // A real process is needed here, since an object in this one would clean up in its
        // destructor.
        if (crashed) {
            QProcess first;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ORVELLA_FIRST_COPY"), name);
            first.setProcessEnvironment(env);
            first.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(first.waitForReadyRead(10000));
            QCOMPARE(first.readAllStandardOutput().trimmed(), QByteArray("ready"));
            ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
            // The process must be gone before the name is tried again.
            QVERIFY(first.waitForFinished(10000));
            // Confirms the leftover: a killed process cannot remove its socket file. The temporary
            // object is there to work out the path.
            QVERIFY(QFileInfo::exists(SingleInstance(name).server_name()));
        } else {
            // The braces end the first copy in the ordinary way, through its destructor.
            SingleInstance first(name);
            QVERIFY(!first.hand_over({}));
        }
        SingleInstance next(name);
        QSignalSpy received(&next, &SingleInstance::addresses_received);
        // False here means that the name was free to take, whatever the earlier copy left behind.
        QVERIFY(!next.hand_over({}));
        QVERIFY(next.problem().isEmpty());
        // The next copy really took the name: a later start reaches it.
        std::unique_ptr<QProcess> later(start_second(name, {QStringLiteral("https://example.org/a")}));
        QVERIFY(received.wait(10000));
        QCOMPARE(received.first().first().toStringList(),
                 QStringList{QStringLiteral("https://example.org/a")});
        QVERIFY(later->waitForFinished(10000));
        QCOMPARE(later->exitCode(), 0);
    }

    // A socket of another user's under the program's name gets no address: the start runs on its
    // own and says why.
    void another_users_socket_gets_nothing() {
        if (::geteuid() != 0)
            QSKIP("needs root to make a second user and run a process as that user");
        const QString user = QStringLiteral("orvella-squatter");
        // A user this test makes is removed again when it ends, however it ends.
        struct Remove {
            QString name;
            // Does nothing while the name is empty, so an account that was there before the test
            // is kept.
            ~Remove() {
                if (!name.isEmpty())
                    QProcess::execute(QStringLiteral("userdel"), {name});
            }
        } remove_made;
        if (::getpwnam("orvella-squatter") == nullptr) {
            // Set before useradd runs, so that an account is removed even if the test stops right
            // after.
            remove_made.name = user;
            const int made =
                QProcess::execute(QStringLiteral("useradd"),
                                  {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                   QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), user});
            // The account itself is looked up, rather than trusting the exit code; that goes into
            // the message.
            if (::getpwnam("orvella-squatter") == nullptr)
                QSKIP(qPrintable(QStringLiteral("useradd failed (%1)").arg(made)));
        }
        // getpwnam() returns a shared record that a later call may overwrite, so both ids are
        // copied out at once.
        const passwd* other = ::getpwnam("orvella-squatter");
        const uid_t uid = other->pw_uid;
        const gid_t gid = other->pw_gid;
        QTemporaryDir theirs;
        // The folder was made by root for root; the other user must own it to create a socket
        // inside.
        QVERIFY(::chown(QFile::encodeName(theirs.path()).constData(), uid, gid) == 0);
        const QString their_socket = theirs.filePath(QStringLiteral("s"));

        QProcess squatter;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVELLA_SQUATTER"), their_socket);
        // The inherited home and runtime folders are root's, so the child gets its own home and no
        // runtime folder.
        env.insert(QStringLiteral("HOME"), theirs.path());
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        squatter.setProcessEnvironment(env);
        // setpriv changes the user, the group and the extra groups, then runs this same program as
        // the server.
        squatter.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                        QStringLiteral("--clear-groups"), QStringLiteral("--"),
                        QCoreApplication::applicationFilePath()});
        QVERIFY2(squatter.waitForReadyRead(10000), squatter.readAllStandardError().constData());
        QCOMPARE(squatter.readAllStandardOutput().trimmed(), QByteArray("ready"));

        // The name leads to their socket, as if they had taken it first.
        const QString name = unique_name();
        const QString ours = SingleInstance(name).server_name();
        // Our path becomes a link to their socket, so a connection made by name would end at their
        // server.
        QVERIFY(QFile::link(their_socket, ours));
        std::unique_ptr<QProcess> start(
            start_second(name, {QStringLiteral("https://example.org/private?token=1")}));
        // Blocking is fine here: the server is a process of its own and does not need this event
        // loop.
        QVERIFY(start->waitForFinished(20000));
        const QByteArray said = start->readAllStandardError();
        // Tidied up before the checks, because a failed one leaves the function at once.
        QFile::remove(ours);
        squatter.kill();
        squatter.waitForFinished(5000);
        // 3: it found nobody of its own to hand over to and would have opened its window.
        QCOMPARE(start->exitCode(), 3);
        QVERIFY2(said.contains("belongs to another user"), said.constData());
        QVERIFY(!QFile::exists(their_socket + QStringLiteral(".got")));
    }
};

int main(int argc, char** argv) {
    // Each child is started with one of these set; the order of the checks below does not matter
    // then.
    const QString second = qEnvironmentVariable("ORVELLA_SECOND_START");
    const QString first = qEnvironmentVariable("ORVELLA_FIRST_COPY");
    const QString squatter = qEnvironmentVariable("ORVELLA_SQUATTER");
    // Made before any part is chosen: the sockets and exec() need it in the children too.
    QCoreApplication app(argc, argv);
    // The first argument is the program's own path; the addresses follow it.
    if (!second.isEmpty())
        return run_second_start(second, app.arguments().mid(1));
    if (!first.isEmpty())
        return run_first_copy(first);
    if (!squatter.isEmpty())
        return run_squatter(squatter);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_single_instance.moc"
