// The watch folder: files handed out once they stop growing, never twice across restarts, and the
// output folder kept out of the watched one.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/batch/folder_watcher.h"
#include "core/stores/watch_done.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

// Suffixes are listed without the dot. This set decides what counts as media, whatever kind the
// watcher is given, which is why an mp3 is taken by a "video" watcher below.
const QSet<QString> MEDIA = {QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("mp3")};
constexpr int SETTLE_MS = 600;
constexpr int POLL_MS = 10;

// The watcher's clock is the rig's: time moves only when a test moves it, and each step is followed
// by a look at the folder, so nothing depends on how fast the machine is.
struct Rig {
    Rig()
        : watched(dir.filePath(QStringLiteral("in")))
        , store_path(dir.filePath(QStringLiteral("watch-done.json"))) {
        // Only the watched folder is made here. The store file lies beside it, not in it, so the
        // watcher's own record never turns up among the files it looks at.
        QDir().mkpath(watched);
    }
    // Each call opens the store again from the same path, so a second watcher from one rig stands
    // for a restart of the program.
    std::unique_ptr<FolderWatcher> watcher(const QString& kind = QStringLiteral("video")) {
        auto w = std::make_unique<FolderWatcher>(kind, MEDIA, WatchDoneStore(store_path));
        w->set_settle_ms(SETTLE_MS);
        w->set_poll_ms(POLL_MS);
        // The lambda keeps a pointer to the rig, so the rig must outlive the watcher and stay
        // where it is. Tests declare the rig first, which makes it the last to be destroyed.
        w->set_clock([this] { return now_ms; });
        return w;
    }
    // Must stay above the two paths: members are initialised in declaration order, and both paths
    // are built from it.
    QTemporaryDir dir;
    const QString watched;
    const QString store_path;
    qint64 now_ms = 0;
};

bool scans(QSignalSpy& scanned, int count = 1) {
    return fixtures::next_signals(scanned, count);
}

// Lets a file present now be seen, then stay unchanged for the settle time.
bool settle(Rig& rig, QSignalSpy& scanned) {
    // The file has to be seen before the clock moves. Otherwise its first sighting would already
    // carry the later time and the settle time would not have passed at the second look.
    if (!scans(scanned))
        return false;
    rig.now_ms += SETTLE_MS;
    return scans(scanned);
}

void append_chunk(const QString& path) {
    QFile f(path);
    // On failure QVERIFY by default leaves only this helper. The test is marked as failed, but its
    // caller runs on.
    QVERIFY(f.open(QIODevice::Append));
    // The size grows on every call, so a change shows even where file times are coarse. The file
    // is closed on return, which puts the bytes on disk before the next look.
    f.write(QByteArray(4096, 'x'));
}

} // namespace

class TestFolderWatcher : public QObject {
    Q_OBJECT

private slots:
    void slowly_copied_file_is_handed_out_once_after_it_stopped_growing() {
        Rig rig;
        auto watcher = rig.watcher();
        // Both spies are attached before start(), so that no early signal is missed.
        QSignalSpy ready(watcher.get(), &FolderWatcher::file_ready);
        QSignalSpy scanned(watcher.get(), &FolderWatcher::scanned);
        watcher->start(rig.watched, false);
        const QString file = rig.watched + QStringLiteral("/clip.mkv");
        // Growing for about twice the settle time, in steps shorter than it, as a slow copy does.
        for (int i = 0; i < 8; ++i) {
            append_chunk(file);
            // 600 / 4 = 150 ms a step, so the eighth and last growth is seen at 1200. The file is
            // still held back at 1799 and handed out at 1800, exactly one settle time later.
            rig.now_ms += SETTLE_MS / 4;
            QVERIFY(scans(scanned));
        }
        QCOMPARE(ready.size(), 0);
        rig.now_ms += SETTLE_MS - 1;
        QVERIFY(scans(scanned));
        QCOMPARE(ready.size(), 0);
        rig.now_ms += 1;
        QVERIFY(scans(scanned));
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.first().first().toString(), QFileInfo(file).absoluteFilePath());
        rig.now_ms += 3 * SETTLE_MS;
        QVERIFY(scans(scanned, 3));
        QCOMPARE(ready.size(), 1);
    }

    void restart_does_not_hand_out_a_converted_file_again() {
        Rig rig;
        const QString file = fixtures::write_file(rig.watched + QStringLiteral("/a.mp4"), "video");
        {
            auto watcher = rig.watcher();
            QSignalSpy ready(watcher.get(), &FolderWatcher::file_ready);
            QSignalSpy scanned(watcher.get(), &FolderWatcher::scanned);
            watcher->start(rig.watched, false);
            QVERIFY(settle(rig, scanned));
            QCOMPARE(ready.size(), 1);
            // The record is made by this call with the path as it was handed out. The inner scope
            // then ends the first watcher before the second one reads the store.
            watcher->mark_converted(ready.first().first().toString());
            QCOMPARE(watcher->converted(), 1);
        }
        QVERIFY(QFile::exists(rig.store_path));
        // A new run: the converted file stays alone, a new arrival is taken, and the other converter
        // keeps its own record.
        auto watcher = rig.watcher();
        QSignalSpy ready(watcher.get(), &FolderWatcher::file_ready);
        QSignalSpy scanned(watcher.get(), &FolderWatcher::scanned);
        watcher->start(rig.watched, false);
        QVERIFY(settle(rig, scanned));
        // A second round gives a late or repeated hand-out the time to show.
        QVERIFY(settle(rig, scanned));
        QCOMPARE(ready.size(), 0);
        fixtures::write_file(rig.watched + QStringLiteral("/b.mp4"), "video");
        QVERIFY(settle(rig, scanned));
        QCOMPARE(ready.size(), 1);
        QCOMPARE(QFileInfo(ready.first().first().toString()).fileName(), QStringLiteral("b.mp4"));
        // Fresh stores are read from disk, so these checks prove what was saved and not what the
        // watcher holds in memory. Records are kept per kind as well as per path.
        QVERIFY(!WatchDoneStore(rig.store_path).contains(QStringLiteral("audio"), file));
        QVERIFY(WatchDoneStore(rig.store_path).contains(QStringLiteral("video"), file));
        // Replaced by another file of the same name, it counts as new.
        fixtures::write_file(file, "another video");
        // The new content also differs in length, 13 bytes against 5, so the change does not rest
        // on the file time alone.
        QVERIFY(settle(rig, scanned));
        QCOMPARE(ready.size(), 2);
        QCOMPARE(QFileInfo(ready.last().first().toString()).fileName(), QStringLiteral("a.mp4"));
    }

    void only_media_files_where_asked_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("subfolders");
        QTest::addColumn<bool>("taken");
        QTest::newRow("in the folder") << "x.mp3" << false << true;
        QTest::newRow("in a subfolder, subfolders off") << "sub/x.mp3" << false << false;
        QTest::newRow("in a subfolder, subfolders on") << "sub/deeper/x.mp3" << true << true;
        QTest::newRow("not a media file") << "notes.txt" << true << false;
        // The suffix is mp4 and subfolders are on, so only the hidden name can keep this one out.
        QTest::newRow("a hidden partial file") << ".x.part-1234.mp4" << true << false;
    }
    void only_media_files_where_asked() {
        QFETCH(QString, relative);
        QFETCH(bool, subfolders);
        QFETCH(bool, taken);
        Rig rig;
        fixtures::write_file(rig.watched + QLatin1Char('/') + relative, "data");
        auto watcher = rig.watcher();
        QSignalSpy ready(watcher.get(), &FolderWatcher::file_ready);
        QSignalSpy scanned(watcher.get(), &FolderWatcher::scanned);
        watcher->start(rig.watched, subfolders);
        QVERIFY(settle(rig, scanned));
        // More time and two more looks, so that a refused file could still show up wrongly and a
        // taken one could be handed out twice.
        rig.now_ms += SETTLE_MS;
        QVERIFY(scans(scanned, 2));
        QCOMPARE(ready.size(), taken ? 1 : 0);
    }

    void output_inside_watched_folder_is_refused_data() {
        QTest::addColumn<QString>("watched");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the same folder") << "in"
                                         << "in" << true;
        QTest::newRow("the same folder, other spelling") << "in"
                                                         << "in/./" << true;
        QTest::newRow("inside it") << "in"
                                   << "in/converted" << true;
        // The link points at "in", so this path is really "in/converted". Comparing the path texts
        // would not reveal it.
        QTest::newRow("inside it through a link") << "in"
                                                  << "link/converted" << true;
        // "in2" begins with "in", so a plain prefix comparison would refuse it wrongly.
        QTest::newRow("a sibling with the same start") << "in"
                                                       << "in2" << false;
        QTest::newRow("its parent") << "in"
                                    << "." << false;
        QTest::newRow("watched folder missing") << "gone"
                                                << "out" << true;
    }
    void output_inside_watched_folder_is_refused() {
        QFETCH(QString, watched);
        QFETCH(QString, output);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        // Making "in/converted" also makes "in", the target of the link. "gone" is left out on
        // purpose for the last row.
        for (const char* sub : {"in/converted", "in2", "out"})
            QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("in")), dir.filePath(QStringLiteral("link"))));
        const QString problem = FolderWatcher::folder_problem(dir.filePath(watched), dir.filePath(output));
        // An empty text means the pair is accepted. The wording of a refusal is not checked.
        QCOMPARE(!problem.isEmpty(), refused);
    }
};

QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "test_folder_watcher.moc"
