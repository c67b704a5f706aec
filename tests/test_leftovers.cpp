// What dead runs left behind is removed at the next start, and nothing else.

#include <memory>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/leftovers.h"
#include "fixtures/util.h"

using namespace orvella;

// Each slot plants files and folders as a run would leave them, calls remove_leftovers and looks
// at what remains. What decides differs by slot: name, kind and age in the output folder, the lock
// in a staging folder, and the process id in the name of a temporary file.
class TestLeftovers : public QObject {
    Q_OBJECT

private slots:
    void output_folders_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("age_minutes");
        QTest::addColumn<bool>("removed");
        // The age is applied to files only, so both staging folder rows are brand new. What
        // separates them is whether a queue item still needs the folder.
        QTest::addRow("staging folder of no queue item") << QStringLiteral(".orvella-download-Ab12Cd") << true << 0 << true;
        QTest::addRow("staging folder of a queued item") << QStringLiteral(".orvella-download-kept01") << true << 0 << false;
        // The name alone is not enough: a plain file with a staging folder's name stays, even when
        // it is an hour old.
        QTest::addRow("a file named like a staging folder") << QStringLiteral(".orvella-download-Zz99Yy") << false << 60 << false;
        // A partial conversion is known by its leading dot and its .part- piece, and it goes only
        // once it is old, because a fresh one may still be being written. The same name without
        // the dot belongs to the user and stays.
        QTest::addRow("old partial conversion") << QStringLiteral(".Song.part-a1B2c3.mp3") << false << 60 << true;
        QTest::addRow("partial conversion still written") << QStringLiteral(".Song.part-d4E5f6.mp3") << false << 0 << false;
        QTest::addRow("the user's own file") << QStringLiteral("Song.part-a1B2c3.mp3") << false << 60 << false;
        QTest::addRow("the user's own hidden folder") << QStringLiteral(".orvella-notes") << true << 60 << false;
    }
    void output_folders() {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(int, age_minutes);
        QFETCH(bool, removed);
        QTemporaryDir out;
        const QString path = out.filePath(name);
        if (folder) {
            // The file lies one level down, so removing the folder has to take its whole content
            // along.
            QVERIFY(QDir().mkpath(path + QStringLiteral("/1")));
            fixtures::write_file(path + QStringLiteral("/1/clip.mp4.part"), "partial");
        } else {
            fixtures::write_file(path, "partial");
            QFile file(path);
            // setFileTime works only on an open file. An age of 60 minutes sets the modification
            // time 3600 seconds back.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60LL * age_minutes),
                                     QFileDevice::FileModificationTime));
        }
        // The first list holds the folders to sweep, the second the staging folders that queue
        // items still need. The kept path is passed for every row, also where no such folder
        // exists.
        remove_leftovers({out.path()}, {out.filePath(QStringLiteral(".orvella-download-kept01"))});
        QCOMPARE(!QFileInfo::exists(path), removed);
    }

    // A staging folder carries its owner: kept while a download holds its lock, removed once
    // the owner is gone.
    void staging_folders_in_use_are_kept_data() {
        QTest::addColumn<QString>("owner"); // "here": this process; "gone": a process that has ended
        QTest::addColumn<bool>("removed");
        QTest::addRow("held by a running download") << QStringLiteral("here") << false;
        QTest::addRow("left by a process that is gone") << QStringLiteral("gone") << true;
    }
    void staging_folders_in_use_are_kept() {
        QFETCH(QString, owner);
        QFETCH(bool, removed);
        QTemporaryDir out;
        const QString folder = out.filePath(QStringLiteral(".orvella-download-Lk01"));
        // Declared outside the branch so that the lock is held during the cleanup below. Inside
        // it, the lock would be let go at the closing brace and the folder would count as
        // abandoned.
        std::shared_ptr<QLockFile> lock;
        if (owner == QLatin1String("here")) {
            lock = lock_staging_folder(folder);
            QVERIFY(lock);
        } else {
            QProcess ended;
            ended.start(QStringLiteral("true"), {});
            QVERIFY(ended.waitForStarted(10000));
            // The pid has to be read before the process is seen to finish, since processId() gives
            // 0 once nothing runs.
            const qint64 gone = ended.processId();
            QVERIFY(ended.waitForFinished(10000));
            QVERIFY(QDir().mkpath(folder));
            // The lock file as its owner wrote it: pid, program, host.
            fixtures::write_file(staging_lock_path(folder), QByteArray::number(gone) + "\ntrue\n" +
                                                                QSysInfo::machineHostName().toUtf8() + "\n");
        }
        fixtures::write_file(folder + QStringLiteral("/clip.mp4.part"), "partial");
        remove_leftovers({out.path()}, {});
        QCOMPARE(!QFileInfo::exists(folder), removed);
        // The answer tells whether the folder is gone: true for one that the cleanup has already
        // deleted, false while the lock is held.
        QCOMPARE(remove_staging_folder(folder), removed);
        if (lock) {
            // Let go, the folder can go.
            lock.reset();
            QVERIFY(remove_staging_folder(folder));
            QVERIFY(!QFileInfo::exists(folder));
        }
    }

    void temporary_files_of_gone_processes() {
        // A process that has ended: its pid marks files nobody uses any more.
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted(10000));
        const qint64 gone = ended.processId();
        QVERIFY(ended.waitForFinished(10000));
        QVERIFY(gone > 0);
        // The file of this process gets its name from temp_prefix. The dead ones are spelled out
        // by hand, as they need the pid of another process.
        const QString mine = QDir::tempPath() + QLatin1Char('/') + temp_prefix(QStringLiteral("ffmpeg")) +
                             QStringLiteral("test.log");
        const QString dead = QDir::tempPath() + QStringLiteral("/orvella-ffmpeg-%1-test.log").arg(gone);
        const QString dead_dir = QDir::tempPath() + QStringLiteral("/orvella-images-%1-test").arg(gone);
        fixtures::write_file(mine, "log");
        fixtures::write_file(dead, "log");
        QVERIFY(QDir().mkpath(dead_dir));
        fixtures::write_file(dead_dir + QStringLiteral("/arrow.svg"), "<svg/>");
        // Even with no output folder given, the system's temporary folder is swept, and there both
        // files and folders of ended processes go.
        remove_leftovers({}, {});
        QVERIFY(QFileInfo::exists(mine));
        QVERIFY(!QFileInfo::exists(dead));
        QVERIFY(!QFileInfo::exists(dead_dir));
        // The cleanup rightly leaves this file while the process lives, so the test deletes it
        // itself.
        QFile::remove(mine);
    }
};

QTEST_GUILESS_MAIN(TestLeftovers)
#include "test_leftovers.moc"
