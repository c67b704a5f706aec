// Checks made before the engine starts: the cookie file and the per-user folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/preflight.h"
#include "fixtures/util.h"

#if !defined(Q_OS_WIN)
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace orvella;

// Both functions under test return an optional message, and an empty optional means that nothing
// is wrong. The checks look at parts of the message, so its remaining wording may change.
class TestPreflight : public QObject {
    Q_OBJECT

private slots:
    // The name column also picks what is put on disk: "dir" makes a folder, "fifo" a pipe,
    // "absent.txt" nothing, and other names a file with the given content.
    void cookie_files_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem"); // start of the message; empty: no problem
        // Seven fields separated by tabs, as the Netscape format has them. The last one is the
        // cookie's value, and its text is searched for in the messages later.
        const QByteArray cookie = ".example.org\tTRUE\t/\tFALSE\t2000000000\tsid\tsecret-value\n";
        QTest::addRow("netscape header") << "c.txt"
                                         << "# Netscape HTTP Cookie File\n\n" + cookie << QString();
        // A blank line before the header is allowed, and so is the shorter header.
        QTest::addRow("old header") << "c.txt"
                                    << "\n# HTTP Cookie File\n" + cookie << QString();
        // No known header here: well-formed cookie lines are enough. A line starting with
        // #HttpOnly_ is a cookie too, not a comment.
        QTest::addRow("cookie lines only") << "c.txt"
                                           << "# my cookies\n" + cookie + "#HttpOnly_" + cookie << QString();
        QTest::addRow("missing") << "absent.txt" << QByteArray() << "The cookie file does not exist";
        QTest::addRow("folder") << "dir" << QByteArray() << "The cookie file is a folder";
        QTest::addRow("fifo") << "fifo" << QByteArray() << "The cookie file is not a regular file";
        // A file with nothing but blanks and line ends counts as empty, not as badly formatted.
        QTest::addRow("empty") << "c.txt" << QByteArray("\n \n") << "The cookie file is empty";
        QTest::addRow("garbage") << "c.txt" << QByteArray("\x89PNG\r\n\x1a\n binary junk")
                                 << "The cookie file is not in the Netscape cookie format";
        QTest::addRow("json export") << "c.txt" << QByteArray(R"([{"name": "sid", "value": "secret-value"}])")
                                     << "The cookie file is not in the Netscape cookie format";
        // The value is missing, which leaves six fields, so the line is not taken for a cookie.
        QTest::addRow("six fields") << "c.txt" << QByteArray(".example.org\tTRUE\t/\tFALSE\t0\tsid\n")
                                    << "The cookie file is not in the Netscape cookie format";
    }

    void cookie_files() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (name == QLatin1String("dir")) {
            QVERIFY(QDir().mkpath(path));
        } else if (name == QLatin1String("fifo")) {
#if defined(Q_OS_WIN)
            // QSKIP returns from the function, so the rest is not run for this row.
            QSKIP("no FIFOs here");
#else
            // Opening a FIFO without a writer would block: the check must never do that.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
        } else if (name != QLatin1String("absent.txt")) {
            fixtures::write_file(path, content);
        }
        const auto result = cookie_file_problem(path);
        if (problem.isEmpty()) {
            // The message argument may be evaluated even when the check passes, so the optional is
            // tested again before it is dereferenced.
            QVERIFY2(!result, result ? qPrintable(*result) : "");
            return;
        }
        QVERIFY(result);
        QVERIFY2(result->startsWith(problem), qPrintable(*result));
        QVERIFY2(result->contains(QDir::toNativeSeparators(path)), qPrintable(*result));
        // Messages may end up on screen or in a log, so a cookie's value must not be quoted in
        // them, not even to show which line was refused.
        QVERIFY(!result->contains(QStringLiteral("secret-value")));
    }

    void unreadable_cookie_file() {
#if defined(Q_OS_WIN)
        QSKIP("POSIX permissions");
#else
        // Permission bits do not stop root from reading, so the expected failure would not occur.
        if (::geteuid() == 0)
            QSKIP("root reads any file");
        QTemporaryDir dir;
        const QString path =
            fixtures::write_file(dir.filePath(QStringLiteral("c.txt")), "# Netscape HTTP Cookie File\n");
        // Only the write bit is left. The content is a valid header, so the missing read
        // permission is the one thing to report.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        const auto result = cookie_file_problem(path);
        QVERIFY(result);
        QVERIFY2(result->startsWith(QStringLiteral("The cookie file cannot be read")), qPrintable(*result));
#endif
    }

    void config_folder_data() {
        QTest::addColumn<QString>("file_at"); // relative path made a regular file first
        QTest::addColumn<QString>("folder");  // relative folder checked
        QTest::addColumn<QString>("problem");
        // Nothing exists beforehand, so a passing check has to create the whole chain of folders.
        QTest::addRow("fine and made") << QString() << "home/.config/app" << QString();
        QTest::addRow("file in its place") << "home/.config/app"
                                           << "home/.config/app"
                                           << "a file of that name is in its place";
        // The obstacle is one level up, and the message must name that parent as well as the
        // folder asked for.
        QTest::addRow("file as a parent") << "home/.config"
                                          << "home/.config/app"
                                          << ".config is a file";
    }

    void config_folder() {
        QFETCH(QString, file_at);
        QFETCH(QString, folder);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        if (!file_at.isEmpty())
            fixtures::write_file(dir.filePath(file_at), "not a folder");
        const auto result =
            config_folder_problem(dir.filePath(folder), {QStringLiteral("download-history.json")});
        if (problem.isEmpty()) {
            QVERIFY2(!result, result ? qPrintable(*result) : "");
            // The test did not make this folder itself, so its presence shows that the call did.
            QVERIFY(QFileInfo(dir.filePath(folder)).isDir());
            return;
        }
        QVERIFY(result);
        QVERIFY2(result->contains(problem), qPrintable(*result));
        QVERIFY2(result->contains(QDir::toNativeSeparators(dir.filePath(folder))), qPrintable(*result));
    }

    void read_only_config_folder() {
#if defined(Q_OS_WIN)
        QSKIP("POSIX permissions");
#else
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("app"));
        QVERIFY(QDir().mkpath(folder));
        // The execute bit stays, so the folder can still be entered; only writing into it is
        // denied.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const auto result = config_folder_problem(folder);
        // Permissions are given back before the checks, because a failing QVERIFY returns at once
        // and would skip this step.
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(result);
        QVERIFY2(result->contains(QStringLiteral("read-only")), qPrintable(*result));
#endif
    }
};

// These checks need files and permissions but no window, so a core application is enough.
QTEST_GUILESS_MAIN(TestPreflight)
#include "test_preflight.moc"
