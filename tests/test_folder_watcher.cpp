// The watch folder: files handed out once they stop growing, never twice across restarts, and the
// output folder kept out of the watched one.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/convert/folder_watcher.h"
#include "core/stores/watch_done.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

// Suffixes are given without the dot.
const QSet<QString> MEDIA = {QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("mp3")};
// How long, in milliseconds, a file must stay unchanged before it is handed out. The waits below
// are multiples of this and POLL_MS, so changing either scales them too.
constexpr int SETTLE_MS = 600;
constexpr int POLL_MS = 50;

// A temporary folder with a watched folder "in" and, beside it rather than inside it, the path of
// the record of converted files. Members are initialised in the order they are declared, so dir
// has to stay ahead of the two paths built from it.
struct Rig {
    Rig()
        : watched(dir.filePath(QStringLiteral("in")))
        , store_path(dir.filePath(QStringLiteral("watch-done.json"))) {
        QDir().mkpath(watched);
    }
    // Each call opens a new WatchDoneStore on the same path, so a second watcher from one rig
    // behaves like the program after a restart. The kind separates the records of the converters
    // sharing that store.
    std::unique_ptr<FolderWatcher> watcher(const QString& kind = QStringLiteral("video")) const {
        auto w = std::make_unique<FolderWatcher>(kind, MEDIA, WatchDoneStore(store_path));
        w->set_settle_ms(SETTLE_MS);
        w->set_poll_ms(POLL_MS);
        return w;
    }
    QTemporaryDir dir;
    const QString watched;
    const QString store_path;
};

// Appends `chunks` pieces to `path`, one every `pause_ms`, as a slow copy does.
void copy_slowly(const QString& path, int chunks, int pause_ms) {
    // Opening and closing the file for each piece flushes it, so the size on disk has grown before
    // the pause. qWait keeps the event loop running meanwhile, which a plain sleep would not.
    for (int i = 0; i < chunks; ++i) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write(QByteArray(4096, 'x'));
        f.close();
        QTest::qWait(pause_ms);
    }
}

} // namespace

class TestFolderWatcher : public QObject {
    Q_OBJECT

private slots:
    void slowly_copied_file_is_handed_out_once_after_it_stopped_growing() {
        Rig rig;
        auto watcher = rig.watcher();
        QSignalSpy ready(watcher.get(), &FolderWatcher::file_ready);
        watcher->start(rig.watched, false);
        const QString file = rig.watched + QStringLiteral("/clip.mkv");
        // Growing for about twice the settle time, in steps shorter than it.
        copy_slowly(file, 8, SETTLE_MS / 4);
        // The eight pauses of 150 ms add up to 1200 ms, twice the settle time, yet no single pause
        // reaches 600 ms. A watcher that counted from the first sighting of the file would already
        // have handed it out.
        QCOMPARE(ready.size(), 0);
        QElapsedTimer since_last_write;
        since_last_write.start();
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 5000);
        QVERIFY(since_last_write.elapsed() >= SETTLE_MS - 2 * POLL_MS);
        QCOMPARE(ready.first().first().toString(), QFileInfo(file).absoluteFilePath());
        // Three more settle times, 1800 ms, in which a second signal for the unchanged file would
        // show up.
        QTest::qWait(3 * SETTLE_MS);
        QCOMPARE(ready.size(), 1);
    }

    void restart_does_not_hand_out_a_converted_file_again() {
        Rig rig;
        const QString file = fixtures::write_file(rig.watched + QStringLiteral("/a.mp4"), "video");
        {
            // The inner block ends this watcher's life before the next one is made, so what the
            // second one knows can come from the store file alone.
            auto watcher = rig.watcher();
            QSignalSpy ready(watcher.get(), &FolderWatcher::file_ready);
            watcher->start(rig.watched, false);
            QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 5000);
            // The user of the watcher reports the finished conversion. This writes the record that
            // the second watcher goes by.
            watcher->mark_converted(ready.first().first().toString());
            QCOMPARE(watcher->converted(), 1);
        }
        QVERIFY(QFile::exists(rig.store_path));
        // A new run: the converted file stays alone, a new arrival is taken, and the other converter
        // keeps its own record.
        auto watcher = rig.watcher();
        QSignalSpy ready(watcher.get(), &FolderWatcher::file_ready);
        watcher->start(rig.watched, false);
        QTest::qWait(3 * SETTLE_MS);
        QCOMPARE(ready.size(), 0);
        fixtures::write_file(rig.watched + QStringLiteral("/b.mp4"), "video");
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 5000);
        QCOMPARE(QFileInfo(ready.first().first().toString()).fileName(), QStringLiteral("b.mp4"));
        // The record is looked up by kind and file together: the same path is done for "video" and
        // still unknown for "audio".
        QVERIFY(!WatchDoneStore(rig.store_path).contains(QStringLiteral("audio"), file));
        QVERIFY(WatchDoneStore(rig.store_path).contains(QStringLiteral("video"), file));
        // Replaced by another file of the same name, it counts as new.
        QTest::qWait(20);
        // The new content is 13 bytes long where the old was 5, and it is written after a pause,
        // so size and modification time both differ from the recorded file. The spy already holds
        // b.mp4, hence the expected count of 2.
        fixtures::write_file(file, "another video");
        QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, 5000);
        QCOMPARE(QFileInfo(ready.last().first().toString()).fileName(), QStringLiteral("a.mp4"));
    }

    void only_media_files_where_asked_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("subfolders");
        QTest::addColumn<bool>("taken");
        QTest::newRow("in the folder") << "x.mp3" << false << true;
        QTest::newRow("in a subfolder, subfolders off") << "sub/x.mp3" << false << false;
        QTest::newRow("in a subfolder, subfolders on") << "sub/deeper/x.mp3" << true << true;
        // Subfolders are on here, so the suffix is the one thing that can keep the file out.
        QTest::newRow("not a media file") << "notes.txt" << true << false;
        // The mp4 suffix is in MEDIA; it is the leading dot that rules the file out.
        QTest::newRow("a hidden partial file") << ".x.part-1234.mp4" << true << false;
    }
    void only_media_files_where_asked() {
        QFETCH(QString, relative);
        QFETCH(bool, subfolders);
        QFETCH(bool, taken);
        Rig rig;
        // Written before the watcher starts, so these rows also show that files already in the
        // folder are picked up.
        fixtures::write_file(rig.watched + QLatin1Char('/') + relative, "data");
        auto watcher = rig.watcher();
        QSignalSpy ready(watcher.get(), &FolderWatcher::file_ready);
        watcher->start(rig.watched, subfolders);
        // 600 ms to settle plus eight polls of 50 ms gives 1000 ms. A file that should be taken
        // has time to arrive, and one that should not gets the same chance to appear wrongly.
        QTest::qWait(SETTLE_MS + 8 * POLL_MS);
        QCOMPARE(ready.size(), taken ? 1 : 0);
    }

    void output_inside_watched_folder_is_refused_data() {
        QTest::addColumn<QString>("watched");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the same folder") << "in"
                                         << "in" << true;
        // The paths differ as text and name the same folder, so they have to be normalised before
        // they are compared.
        QTest::newRow("the same folder, other spelling") << "in"
                                                         << "in/./" << true;
        QTest::newRow("inside it") << "in"
                                   << "in/converted" << true;
        // "link" points to "in", so the output really lies in the watched folder although its path
        // does not say so.
        QTest::newRow("inside it through a link") << "in"
                                                  << "link/converted" << true;
        // "in2" starts with the text "in" but is a separate folder, so the comparison has to stop
        // at a path separator.
        QTest::newRow("a sibling with the same start") << "in"
                                                       << "in2" << false;
        // The reverse nesting is allowed: files written to the parent do not land in the watched
        // folder.
        QTest::newRow("its parent") << "in"
                                    << "." << false;
        // The output folder exists in this row, so the refusal comes from the missing watched
        // folder.
        QTest::newRow("watched folder missing") << "gone"
                                                << "out" << true;
    }
    void output_inside_watched_folder_is_refused() {
        QFETCH(QString, watched);
        QFETCH(QString, output);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        for (const char* sub : {"in/converted", "in2", "out"})
            QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("in")), dir.filePath(QStringLiteral("link"))));
        // Returns the problem as text, and an empty string means that the pair of folders can be
        // used.
        const QString problem = FolderWatcher::folder_problem(dir.filePath(watched), dir.filePath(output));
        QCOMPARE(!problem.isEmpty(), refused);
    }
};

QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "test_folder_watcher.moc"
