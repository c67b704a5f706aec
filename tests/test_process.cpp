// Children of the application: they end with it, and what they write is read within bounds.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/engine/engine.h"
#include "core/platform/process.h"
#include "core/text/error_text.h"
#include "fixtures/media.h"
#include "fixtures/processes.h"
#include "fixtures/server.h"
#include "fixtures/util.h"

#if defined(Q_OS_LINUX)
#include <csignal>

#include <sys/types.h>
#endif

using namespace orvella;

using fixtures::alive_in_group;

namespace {

// A /proc/self/status value in KiB.
qint64 status_kib(const QByteArray& key) {
    // Gives -1 when the file or the key is missing, as on systems without /proc; the caller then
    // skips its memory check.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line looks like "VmRSS:    1234 kB". Cutting off the key and colon, trimming the padding
    // and taking the first word leaves 1234. The colon in the comparison keeps a key from matching
    // a longer one that starts the same way.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(key + ':')))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Turns each outcome into text, so the caller needs just one comparison. EngineError is caught
// first; other exceptions get a prefix, and a call that succeeds gives "no failure", so neither
// can match an expected start.
QString engine_failure(const QString& url) {
    Engine engine{OptionRecord{}};
    try {
        engine.extract_info(url, false);
    } catch (const EngineError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QStringLiteral("unexpected: ") + error_text(e);
    }
    return QStringLiteral("no failure");
}

} // namespace

// The server and the paced ffmpeg are set up once for all tests. The tests that look at process
// groups run on Linux only and are skipped elsewhere.
class TestProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        // A minute of sound: the engine's ffmpeg, paced at real time, runs long enough to be killed,
        // and runs on when the engine above it is gone, unless it is ended itself.
        QVERIFY(fixtures::make_tone(_root.filePath(QStringLiteral("tone.m4a")), 60));
        // The folder must be exactly _root/bin, because the test below puts that path at the front
        // of PATH by itself.
        QCOMPARE(fixtures::paced_ffmpeg_bin(_root.path(), true), _root.filePath(QStringLiteral("bin")));
    }

    void cleanupTestCase() { _server.reset(); }

    // The rows use the server's address, which works because initTestCase() runs before any data
    // function.
    void no_child_outlives_the_app_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addRow("ffmpeg run") << QStringList{QStringLiteral("ffmpeg")};
        QTest::addRow("engine running ffmpeg")
            << QStringList{QStringLiteral("engine"), _server->url(QStringLiteral("tone.m4a")),
                           _root.filePath(QStringLiteral("out"))};
    }

    void no_child_outlives_the_app() {
#if !defined(Q_OS_LINUX)
        QSKIP("process groups are read from /proc");
#else
        QFETCH(QStringList, args);
        QTemporaryDir mark; // in the command line of the app and of any copy of it
        QProcess app;
        app.setProgram(QStringLiteral(ORVELLA_TEST_CHILD));
        app.setArguments(args << mark.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Placed in front of the inherited PATH, so the app and its children find the paced ffmpeg
        // before an installed one.
        env.insert(QStringLiteral("PATH"), _root.filePath(QStringLiteral("bin")) + QLatin1Char(':') +
                                               env.value(QStringLiteral("PATH")));
        app.setProcessEnvironment(env);
        // Keeps error output out of the line read below, and available for the message if the app
        // does not get ready.
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start();
        QVERIFY(app.waitForStarted());
        // Stops waiting as soon as the app has ended too, so an early exit is reported at once and
        // not after 90 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(app.canReadLine() || app.state() == QProcess::NotRunning, 90000);
        const QByteArray ready = app.readLine().trimmed();
        QVERIFY2(ready.startsWith("READY "), QByteArray(ready + app.readAllStandardError()).constData());
        // The third word of the line is the process group: "READY 100 200" gives 200.
        const QByteArray group = ready.split(' ').value(2);
        // The group must have members before the kill, or finding none afterwards would prove
        // nothing. SIGKILL cannot be caught, so the app gets no chance to end its children itself.
        QVERIFY(alive_in_group(group) > 0);

        ::kill(static_cast<pid_t>(app.processId()), SIGKILL);
        QVERIFY(app.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(alive_in_group(group) == 0, 2000);
        // Nor any watcher left behind (a copy of the app, so it carries the mark).
        QTRY_VERIFY_WITH_TIMEOUT(fixtures::processes_with_arg(mark.path()) == 0, 2000);
#endif
    }

    // Ending a child that leads a group ends what it started too, while the child itself still
    // runs: the leader here ignores the request, so only the group signal can reach its child.
    void terminate_reaches_the_whole_group() {
#if !defined(Q_OS_LINUX)
        QSKIP("process groups are read from /proc");
#else
        QProcess leader;
        leader.setProgram(QStringLiteral("sh"));
        // The sleeper starts before the trap, so it keeps the default answer to the request.
        leader.setArguments({QStringLiteral("-c"), QStringLiteral("sleep 60 & echo $!; trap '' TERM; wait")});
        // Set up before start(), as it prepares how the child is launched; child_started() follows
        // once the process exists.
        contain_child(leader);
        leader.start();
        QVERIFY(leader.waitForStarted());
        child_started(leader);
        // The shell prints the sleeper's process id, the only way to learn it here.
        QTRY_VERIFY_WITH_TIMEOUT(leader.canReadLine(), 10000);
        const QByteArray sleeper = leader.readLine().trimmed();
        // The child leads its group, so the group's number is its own process id.
        const QByteArray group = QByteArray::number(leader.processId());
        // Two members: the shell and its sleep.
        QTRY_COMPARE_WITH_TIMEOUT(alive_in_group(group), 2, 5000);

        ProcessHandle handle(leader.processId(), true);
        handle.terminate();
        // Either sign will do: the sleeper's entry in /proc has gone, or nobody in the group is
        // alive. The second also covers an entry that lingers after its process has ended.
        QTRY_VERIFY2_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(sleeper)) ||
                                      alive_in_group(group) == 0,
                                  "the leader's child outlived the request", 5000);
        // The leader may have ended by itself once its child was gone.
        if (leader.state() != QProcess::NotRunning)
            handle.kill();
        QTRY_COMPARE_WITH_TIMEOUT(leader.state(), QProcess::NotRunning, 5000);
#endif
    }

    // Each script is run in place of yt-dlp. The message is checked at both ends, so stray text
    // before or after the wanted line fails as well.
    void engine_output_stays_bounded_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("expected_start");
        QTest::addColumn<QString>("expected_end");
        // The real error comes after 150 MB of noise, so the end of the stream has to be kept, not
        // its beginning. head cuts the noise in the middle of a line; the empty echo ends that
        // line, so ERROR starts a new one.
        QTest::addRow("endless standard error")
            << QByteArray("yes 'noise from the engine, noise from the engine' | head -c 150000000 >&2\n"
                          "echo >&2\necho 'ERROR: the real failure' >&2\nexit 1\n")
            << QStringLiteral("ERROR: the real failure") << QStringLiteral("the real failure");
        // Many short lines that add up to 300 MB. The script exits with 0, so the failure must
        // come from the size limit and not from the exit code.
        QTest::addRow("endless standard output")
            << QByteArray("yes \"$(head -c 1000 /dev/zero | tr '\\0' x)\" | head -c 300000000\nexit 0\n")
            << QStringLiteral("The download engine's output is too large") << QStringLiteral("stopped.");
        // There is no line end at all, so a reader that waits for whole lines would have to gather
        // all 300 MB.
        QTest::addRow("one endless line")
            << QByteArray("head -c 300000000 /dev/zero | tr '\\0' x\nexit 0\n")
            << QStringLiteral("The download engine's output is too large") << QStringLiteral("stopped.");
        // Of a traceback, only the last line, with the exception itself, is shown.
        QTest::addRow("traceback")
            << QByteArray(
                   "echo 'Traceback (most recent call last):' >&2\n"
                   "echo '  File \"/usr/lib/python3/yt_dlp/YoutubeDL.py\", line 1, in record' >&2\n"
                   "echo \"PermissionError: [Errno 13] Permission denied: '/c/archive_video.txt'\" >&2\n"
                   "exit 1\n")
            << QStringLiteral("PermissionError: [Errno 13]") << QStringLiteral("archive_video.txt'");
        // When both appear, the exception that ends the traceback is preferred to the earlier
        // ERROR line.
        QTest::addRow("error line then traceback")
            << QByteArray(
                   "echo 'ERROR: Unable to write' >&2\necho 'Traceback (most recent call last):' >&2\n"
                   "echo '  File \"x\", line 2' >&2\necho 'OSError: [Errno 30] Read-only file system' >&2\n"
                   "exit 1\n")
            << QStringLiteral("OSError: [Errno 30] Read-only file system") << QStringLiteral("file system");
    }

    void engine_output_stays_bounded() {
        QFETCH(QByteArray, script);
        QFETCH(QString, expected_start);
        QFETCH(QString, expected_end);
        QTemporaryDir stub;
        QVERIFY(fixtures::write_script(stub.filePath(QStringLiteral("yt-dlp")), script));
        // The stub's folder comes first, so the engine finds the script under the name yt-dlp. The
        // rest of PATH stays, since the scripts call head, yes and tr.
        fixtures::ScopedPath path(QFile::encodeName(stub.path()) + ':' + qgetenv("PATH"));

        // Peak memory from here on: the whole output must never be held.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        // On Linux, writing 5 to this file sets the process's peak resident size back to its
        // present size. Without it, VmHWM could still show a peak from an earlier test.
        const bool peak_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        // The write is buffered, so it reaches the kernel at the latest here, before the first
        // value is read.
        clear.close();
        const qint64 before = status_kib("VmRSS");
        // The scripts ignore their arguments, so this address is never contacted.
        const QString error = engine_failure(QStringLiteral("http://127.0.0.1:9/x"));
        const qint64 peak = status_kib("VmHWM");

        QVERIFY2(error.startsWith(expected_start), qPrintable(error.left(300)));
        QVERIFY2(error.endsWith(expected_end), qPrintable(error.right(300)));
        // The limit is in bytes, so the text is measured as UTF-8 and not by its number of
        // characters.
        QVERIFY(error.toUtf8().size() <= MAX_ERROR_TEXT_BYTES);
        QVERIFY(!error.contains(QStringLiteral("Traceback")));
        // Skipping comes after the checks on the text, so those still count where memory cannot be
        // measured.
        if (!peak_reset || before <= 0 || peak <= 0)
            QSKIP("peak memory cannot be measured here: /proc/self/clear_refs or /proc/self/status is "
                  "not available");
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("resident memory says nothing under AddressSanitizer, which keeps freed memory aside");
#endif
        // The limit is 48 MiB, or 49152 KiB. The smallest of the flooding scripts writes 150000000
        // bytes, about 146484 KiB, so holding its whole output would go well past it.
        QVERIFY2(peak - before < 48 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(peak - before)));
    }

private:
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

QTEST_GUILESS_MAIN(TestProcess)
#include "test_process.moc"
