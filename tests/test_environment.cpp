/*
 * Checks how a bin folder is put at the front of PATH and which folders the program derives for
 * its settings and tools. The PATH tests change the environment of the running process, so init
 * and cleanup save and restore it around each test. The folder tests compare against the home
 * folder and the real location of the test program.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/environment.h"

using namespace orvella;

class TestEnvironment : public QObject {
    Q_OBJECT

private slots:
    void init() {
        _saved_path = qgetenv("PATH");
        // qgetenv gives an empty value both for an unset and for an empty PATH, so this flag is
        // needed to restore the right one.
        _had_path = qEnvironmentVariableIsSet("PATH");
    }
    void cleanup() {
        if (_had_path)
            qputenv("PATH", _saved_path);
        else
            qunsetenv("PATH");
    }

    void prefixes_existing_bin() {
        QTemporaryDir dir;
        const QString bin = dir.path() + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(bin));
        qputenv("PATH", "/usr/bin:/bin");
        QVERIFY(prefix_search_path(bin));
        QCOMPARE(qgetenv("PATH"), QFile::encodeName(bin) + ":/usr/bin:/bin");
    }

    void any_entry_counts_as_existing() {
        // A file named bin is an existing entry too.
        QTemporaryDir dir;
        // The function asks whether the entry exists, not whether it is a folder.
        const QString bin = dir.path() + QStringLiteral("/bin");
        QFile file(bin);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("PATH", "/usr/bin");
        QVERIFY(prefix_search_path(bin));
        QCOMPARE(qgetenv("PATH"), QFile::encodeName(bin) + ":/usr/bin");
    }

    void unset_path_gets_bin_and_separator() {
        QTemporaryDir dir;
        const QString bin = dir.path() + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(bin));
        qunsetenv("PATH");
        QVERIFY(prefix_search_path(bin));
        // An unset PATH is treated as empty text, so the separator stays at the end.
        QCOMPARE(qgetenv("PATH"), QFile::encodeName(bin) + ":");
    }

    void missing_bin_leaves_path_byte_for_byte() {
        QTemporaryDir dir;
        // Holds an empty entry, a closing colon and bytes that are not valid UTF-8. A trip through
        // QString could change those bytes, so raw arrays are compared.
        const QByteArray odd("/usr/bin::/opt/\xff\xfe weird:");
        qputenv("PATH", odd);
        QVERIFY(!prefix_search_path(dir.path() + QStringLiteral("/no-bin")));
        QCOMPARE(qgetenv("PATH"), odd);
    }

    void user_folder_is_under_home() {
        QCOMPARE(user_config_dir(), QDir::homePath() + QStringLiteral("/.config/orvella-media-toolkit"));
    }

    void build_tree_run_uses_folder_of_executable() {
        const QString exe = executable_path();
        QVERIFY(QFileInfo(exe).isFile());
        // Canonical paths resolve symbolic links, so two routes to the same file compare equal.
        QCOMPARE(QFileInfo(exe).canonicalFilePath(),
                 QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        QVERIFY(!is_packaged_run());
        QCOMPARE(app_bin_dir(), QFileInfo(exe).absolutePath() + QStringLiteral("/bin"));
    }

private:
    QByteArray _saved_path;
    bool _had_path = false;
};

// Creates a QCoreApplication, which applicationFilePath needs.
QTEST_GUILESS_MAIN(TestEnvironment)
#include "test_environment.moc"
