/*
 * Checks three path helpers against Qt Test data tables: the order natural_less gives, the listing
 * list_folder returns, and the folder mirrored_output_dir picks for a source file. Qt Test calls
 * the matching _data slot first and then runs the test slot once per row, where QFETCH reads that
 * row's columns. The listing test builds a real tree in a temporary folder; the other two work on
 * path strings that need not exist.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/file_lists.h"
#include "fixtures/util.h"

using namespace orvella;

class TestFileLists : public QObject {
    Q_OBJECT

private slots:
    void natural_order_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // Plain text order would put "Track 10" first, since the character 1 sorts before 2; by
        // value, 2 comes before 10.
        QTest::newRow("numbers by value") << QStringLiteral("Track 2.mp3") << QStringLiteral("Track 10.mp3");
        // By character code the capital B (66) would come before the small a (97).
        QTest::newRow("case ignored") << QStringLiteral("apple.mp3") << QStringLiteral("Banana.mp3");
        QTest::newRow("leading zeros") << QStringLiteral("01 Intro.mp3") << QStringLiteral("2 Song.mp3");
        // The folder decides before the file name does: Disc 2 wins over Disc 10 although Track 9
        // is above Track 1.
        QTest::newRow("folder first by its name")
            << QStringLiteral("/m/Disc 2/Track 9.mp3") << QStringLiteral("/m/Disc 10/Track 1.mp3");
        QTest::newRow("shorter path first") << QStringLiteral("/m/a") << QStringLiteral("/m/a/b");
    }

    // Tests the pair both ways and a path against itself, because sorting needs a strict order: an
    // answer of true for equal paths, or for both directions, would break it.
    void natural_order() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QVERIFY(natural_less(a, b));
        QVERIFY(!natural_less(b, a));
        QVERIFY(!natural_less(a, a));
    }

    void folder_listing_data() {
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("top level") << false
                                   << QStringList{QStringLiteral("track 1.mp3"),
                                                  QStringLiteral("Track 2.flac"),
                                                  QStringLiteral("track 10.mp3")};
        // Files and folders are ordered together by name: in Disc 10, a.mp3 comes ahead of Deeper
        // because a sorts before d.
        QTest::newRow("with subfolders")
            << true << QStringList{QStringLiteral("Disc 2/b.mp3"),         QStringLiteral("Disc 10/a.mp3"),
                                   QStringLiteral("Disc 10/Deeper/c.wav"), QStringLiteral("track 1.mp3"),
                                   QStringLiteral("Track 2.flac"),         QStringLiteral("track 10.mp3")};
    }

    void folder_listing() {
        QFETCH(bool, recursive);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        // Created out of order so that the sorting shows. The dot names, .hidden.mp3, the file in
        // .cache and the partial file in Disc 2, appear in neither expected list.
        for (const char* name :
             {"track 10.mp3", "Track 2.flac", "track 1.mp3", "Disc 10/a.mp3", "Disc 2/b.mp3",
              "Disc 10/Deeper/c.wav", ".hidden.mp3", ".cache/d.mp3", "Disc 2/.e.part-abc123.mp3"})
            fixtures::write_file(dir.filePath(QString::fromUtf8(name)), "x");
        // An empty folder must add no entry, since the listing holds files.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Empty")));
        QStringList relative;
        for (const QString& path : list_folder(dir.path(), recursive))
            relative << QDir(dir.path()).relativeFilePath(path);
        QCOMPARE(relative, expected);
        QVERIFY(list_folder(dir.filePath(QStringLiteral("missing")), recursive).isEmpty());
    }

    void mirrored_output_data() {
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("expected");
        QTest::newRow("top level") << QStringLiteral("/music/a.flac") << QStringLiteral("/out");
        QTest::newRow("one down") << QStringLiteral("/music/Album/a.flac") << QStringLiteral("/out/Album");
        QTest::newRow("two down") << QStringLiteral("/music/Artist/Album 2/a.flac")
                                  << QStringLiteral("/out/Artist/Album 2");
        QTest::newRow("outside the root") << QStringLiteral("/other/a.flac") << QStringLiteral("/out");
        // "/music2" begins with the text "/music", so a bare prefix comparison would take this
        // file for one inside the root.
        QTest::newRow("a sibling with the root's name as prefix")
            << QStringLiteral("/music2/a.flac") << QStringLiteral("/out");
        // "..Live" starts like a path that climbs out of the root, but a step up is a whole
        // component named "..", so this folder is mirrored as usual.
        QTest::newRow("dot-dot in a name")
            << QStringLiteral("/music/..Live/a.flac") << QStringLiteral("/out/..Live");
    }

    void mirrored_output() {
        QFETCH(QString, src);
        QFETCH(QString, expected);
        QCOMPARE(mirrored_output_dir(src, QStringLiteral("/music"), QStringLiteral("/out")), expected);
        // A trailing slash on the root must not change the result.
        QCOMPARE(mirrored_output_dir(src, QStringLiteral("/music/"), QStringLiteral("/out")), expected);
    }
};

QTEST_GUILESS_MAIN(TestFileLists)
#include "test_file_lists.moc"
