/*
 * Exercises the download archive, a text file with one line per downloaded item, from choosing its
 * path to locking a single item. The seeding case writes into the folder returned by
 * legacy_archive_dir() and removes its file again; the cases that write archives otherwise work in
 * temporary folders of their own. Most checks read the file back after each call, so they judge
 * what is on disk rather than return values alone. The lock case holds several claims at once and
 * depends on the order in which they are taken and released.
 */
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "core/engine/download_archive.h"
#include "core/platform/environment.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

// A file that cannot be opened gives empty bytes, so a match with non-empty content also proves
// that the file exists. Without text mode the bytes come back unchanged, CR LF included.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDownloadArchive : public QObject {
    Q_OBJECT

private slots:
    void one_archive_per_mode_beside_the_history() {
        QCOMPARE(archive_file(true), user_config_dir() + QStringLiteral("/archive_audio.txt"));
        QCOMPARE(archive_file(false), user_config_dir() + QStringLiteral("/archive_video.txt"));
        QCOMPARE(archive_file(false, QStringLiteral("/srv/x")), QStringLiteral("/srv/x/archive_video.txt"));
    }

    void seeded_once_from_the_earlier_folder() {
        QTemporaryDir dir;
        // The "new" folder does not exist yet, so prepare_archive has to create it before it can
        // copy anything.
        const QString path = dir.filePath(QStringLiteral("new/archive_audio.txt"));
        const QString legacy = legacy_archive_dir() + QStringLiteral("/archive_audio.txt");
        QVERIFY(QDir().mkpath(legacy_archive_dir()));
        QVERIFY(!fixtures::write_file(legacy, "youtube abc\n").isEmpty());
        // The folder is made and the earlier archive copied into it.
        QVERIFY(prepare_archive(path));
        QCOMPARE(read(path), QByteArray("youtube abc\n"));
        // Once: what the new archive holds since stays.
        QVERIFY(!fixtures::write_file(path, "youtube abc\nvimeo 42\n").isEmpty());
        // The earlier archive still holds only its one line here, so a second copy would lose
        // "vimeo 42".
        QVERIFY(prepare_archive(path));
        QCOMPARE(read(path), QByteArray("youtube abc\nvimeo 42\n"));
        // An earlier archive that is not text is not taken over.
        const QString other = dir.filePath(QStringLiteral("other/archive_audio.txt"));
        // The bytes FF and FE never occur in valid UTF-8, which makes this file unreadable as
        // text.
        QVERIFY(!fixtures::write_file(legacy, "youtube \xFF\xFE\n").isEmpty());
        QVERIFY(!prepare_archive(other));
        QVERIFY(!QFile::exists(other));
        // With the earlier file gone, the same path that was just refused is accepted.
        QVERIFY(QFile::remove(legacy));
        // Nothing earlier: the folder only.
        QVERIFY(prepare_archive(other));
        QVERIFY(QDir(dir.filePath(QStringLiteral("other"))).exists());
        QVERIFY(!QFile::exists(other));
    }

    void lines_of_information_records_data() {
        QTest::addColumn<QJsonObject>("info");
        QTest::addColumn<QString>("line");
        QTest::newRow("extractor key")
            << QJsonObject{{QStringLiteral("extractor_key"), QStringLiteral("Youtube")},
                           {QStringLiteral("id"), QStringLiteral("abc")}}
            << QStringLiteral("youtube abc");
        // ie_key serves when extractor_key is absent, and the JSON number 42 is written as plain
        // digits.
        QTest::newRow("ie key, numeric id")
            << QJsonObject{{QStringLiteral("ie_key"), QStringLiteral("Vimeo")}, {QStringLiteral("id"), 42}}
            << QStringLiteral("vimeo 42");
        // A line needs both halves; with either one missing the result is empty.
        QTest::newRow("no id") << QJsonObject{{QStringLiteral("extractor_key"), QStringLiteral("Generic")}}
                               << QString();
        QTest::newRow("no extractor")
            << QJsonObject{{QStringLiteral("id"), QStringLiteral("abc")}} << QString();
    }

    void lines_of_information_records() {
        QFETCH(QJsonObject, info);
        QFETCH(QString, line);
        QCOMPARE(archive_line(info), line);
    }

    void a_line_taken_out_leaves_the_others() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("archive_video.txt"));
        QVERIFY(!fixtures::write_file(path, "youtube abc\r\ngeneric clip\nyoutube def\n").isEmpty());
        QCOMPARE(read_archive_keys(path),
                 (QSet<QString>{QStringLiteral("youtube abc"), QStringLiteral("generic clip"),
                                QStringLiteral("youtube def")}));
        // A line the engine ended with CR LF is found all the same.
        forget_archive_line(path, QStringLiteral("youtube abc"));
        QCOMPARE(read_archive_keys(path),
                 (QSet<QString>{QStringLiteral("generic clip"), QStringLiteral("youtube def")}));
        // A line it does not hold changes nothing, not even the file's bytes.
        const QByteArray before = read(path);
        // The bytes are compared, not the keys, because a rewrite could keep the same keys and
        // still change line endings.
        forget_archive_line(path, QStringLiteral("vimeo 42"));
        QCOMPARE(read(path), before);
        QVERIFY(read_archive_keys(dir.filePath(QStringLiteral("none.txt"))).isEmpty());
    }

    void one_download_claims_an_item_at_a_time() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("archive_video.txt"));
        auto first = archive_item_lock(path, QStringLiteral("youtube abc"));
        QVERIFY(first->tryLock(0));
        // The claims lie beside the archive, where every window and the command line look.
        QCOMPARE(QDir(path + QStringLiteral(".running")).entryList(QDir::Files).size(), 1);
        // A second lock object for the same path and key stands for another download of that item;
        // a timeout of 0 makes it fail at once instead of waiting.
        auto again = archive_item_lock(path, QStringLiteral("youtube abc"));
        QVERIFY(!again->tryLock(0));
        QCOMPARE(again->error(), QLockFile::LockFailedError);
        // The claim is per item, so a different key in the same archive is free while the first is
        // held.
        auto other = archive_item_lock(path, QStringLiteral("youtube def"));
        QVERIFY(other->tryLock(0));
        first->unlock();
        QVERIFY(again->tryLock(0));
    }
};

QTEST_GUILESS_MAIN(TestDownloadArchive)
#include "test_download_archive.moc"
