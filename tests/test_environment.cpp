/*
 * Checks where the program looks for its folders and how it puts its bin folder in front of PATH.
 * PATH belongs to the whole process, so init() saves it before each test and cleanup() puts it
 * back afterwards, even when a test fails halfway.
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
        // qgetenv gives an empty value both for an empty PATH and for none, so the flag is needed
        // to restore the right one of the two.
        _had_path = qEnvironmentVariableIsSet("PATH");
    }
    void cleanup() {
        if (_had_path)
            qputenv("PATH", _saved_path);
        else
            qunsetenv("PATH");
    }

    void prefixes_the_bin_folder_data() {
        QTest::addColumn<QString>("bin");     // "dir": a folder, "file": a file named bin, "none": missing
        QTest::addColumn<QByteArray>("path"); // "<unset>" for no PATH at all
        QTest::addColumn<bool>("prefixed");
        QTest::addColumn<QByteArray>("after"); // with "BIN" for the bin folder's path
        QTest::addRow("an existing folder")
            << "dir" << QByteArray("/usr/bin:/bin") << true << QByteArray("BIN:/usr/bin:/bin");
        // A file named bin is an existing entry too.
        QTest::addRow("a file counts as existing")
            << "file" << QByteArray("/usr/bin") << true << QByteArray("BIN:/usr/bin");
        QTest::addRow("no PATH: bin and a separator")
            << "dir" << QByteArray("<unset>") << true << QByteArray("BIN:");
        // The bytes \xff\xfe are not valid UTF-8 and would be lost in a QString, which is why PATH
        // is held in byte arrays.
        QTest::addRow("missing bin: PATH left byte for byte")
            << "none" << QByteArray("/usr/bin::/opt/\xff\xfe weird:") << false
            << QByteArray("/usr/bin::/opt/\xff\xfe weird:");
    }
    void prefixes_the_bin_folder() {
        QFETCH(QString, bin);
        QFETCH(QByteArray, path);
        QFETCH(bool, prefixed);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/bin");
        if (bin == QLatin1String("dir"))
            QVERIFY(QDir().mkpath(folder));
        else if (bin == QLatin1String("file"))
            QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
        if (path == "<unset>")
            qunsetenv("PATH");
        else
            qputenv("PATH", path);
        QCOMPARE(prefix_search_path(folder), prefixed);
        // The replacement is case-sensitive, so only the placeholder BIN is filled in and
        // "/usr/bin" stays as it is.
        QCOMPARE(qgetenv("PATH"), QByteArray(after).replace("BIN", QFile::encodeName(folder)));
    }

    void user_folder_is_under_home() {
        QCOMPARE(user_config_dir(), QDir::homePath() + QStringLiteral("/.config/orvella-media-toolkit"));
    }

    void build_tree_run_uses_folder_of_executable() {
        const QString exe = executable_path();
        QVERIFY(QFileInfo(exe).isFile());
        // Canonical paths are compared so that a symbolic link on the way to the executable makes
        // no difference.
        QCOMPARE(QFileInfo(exe).canonicalFilePath(),
                 QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        QVERIFY(!is_packaged_run());
        QCOMPARE(app_bin_dir(), QFileInfo(exe).absolutePath() + QStringLiteral("/bin"));
    }

private:
    QByteArray _saved_path;
    bool _had_path = false;
};

QTEST_GUILESS_MAIN(TestEnvironment)
#include "test_environment.moc"
