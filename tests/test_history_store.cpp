// The history store's file when more than one writer uses it, and what an error record keeps.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocalServer>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include "core/constants.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "fixtures/history.h"
#include "fixtures/util.h"

using namespace orvella;
using fixtures::finished_loading;

using fixtures::read_bytes;

namespace {

// Appends and waits for the save, as the tests below read the file at once.
void append(HistoryStore& store, const QString& name) {
    // The address is built from the name, so two appends with the same name give records that
    // agree in address, name, type and size. The tests on records of one second rely on that.
    store._history_append(QStringLiteral("https://example.org/") + name, QString(), name, 0,
                          QStringLiteral("video"), QStringLiteral("mp4"), false, QStringLiteral("completed"));
    store.flush();
}

// Keeps the order of the records. One without a file name gives an empty string instead of being
// skipped, so the length of the list is still the number of records.
QStringList names(const QJsonArray& items) {
    QStringList out;
    for (const QJsonValue& v : items)
        out << v.toObject().value(QStringLiteral("filename")).toString();
    return out;
}

// Reads the file afresh through history_load instead of asking a store, so a check on it proves
// what was written and not what a store holds in memory.
QStringList names_on_disk(const QString& folder) {
    return names(history_load(folder + QStringLiteral("/download-history.json")).items);
}

// Takes the time as an argument, which the store's own append does not, so the merge tests can fix
// the order. Two calls with equal arguments count as one record when merged.
QJsonObject record_at(qint64 time, const QString& name) {
    return history_record(QStringLiteral("https://example.org/") + name, QString(), name, 0,
                          QStringLiteral("video"), QStringLiteral("mp4"), false, time,
                          QStringLiteral("completed"));
}

} // namespace

// Each test makes a temporary folder of its own and gives it to the store, which keeps
// download-history.json inside. Nothing is shared between the slots, so they can run alone or in
// any order.
class TestHistoryStore : public QObject {
    Q_OBJECT

private slots:
    // Both stores finish loading while the folder is still empty. Neither can know of the other's
    // records from its load, so whatever it shows of them later must have come from the file
    // during a save.
    void two_stores_on_one_file() {
        QTemporaryDir dir;
        HistoryStore first(dir.path());
        QVERIFY(finished_loading(first));
        HistoryStore second(dir.path());
        QVERIFY(finished_loading(second));
        append(first, QStringLiteral("a"));
        append(second, QStringLiteral("b"));
        append(first, QStringLiteral("c"));
        // Neither writer drops the other's records, on disk or in what it shows.
        const QStringList on_disk = names_on_disk(dir.path());
        // Compared as sets, because the appends can fall within one second and this check leaves
        // their order on disk open.
        QCOMPARE(QSet<QString>(on_disk.begin(), on_disk.end()),
                 (QSet<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        // The record "b" was appended through the second store alone. The first one shows it
        // because saving "c" merged the file's records into its memory as well.
        QCOMPARE(names(first.records()).size(), 3);
        QCOMPARE(names(first.records()).first(), QStringLiteral("c"));

        // Clear still clears, for the other writer too once it saves again.
        QSignalSpy changed(&second, &HistoryStore::changed);
        // When the clear is asked for, "c" was saved by the other store after this one's last
        // save. The clear must remove it too, not just the records this store has seen.
        second._history_clear();
        QVERIFY(second.flush());
        // The spy was made after the appends, so it counts the clear and its save together: one
        // signal for both, and no second one when the save ends.
        QCOMPARE(changed.count(), 1);
        QVERIFY(second.records().isEmpty());
        QVERIFY(names_on_disk(dir.path()).isEmpty());
        // The first store still holds "a", "b" and "c" here. A plain union of memory and file
        // would write them back; records that were saved once and are now gone from the file have
        // to leave memory instead.
        append(first, QStringLiteral("d"));
        QCOMPARE(names_on_disk(dir.path()), QStringList{QStringLiteral("d")});
        QCOMPARE(names(first.records()), QStringList{QStringLiteral("d")});
    }

    // The file is read on the store's own thread: the window goes on while a large history loads,
    // and the records arrive with `loaded`.
    void loading_leaves_the_caller_free() {
        QTemporaryDir dir;
        QJsonArray items;
        // Times fall by one second per record, so the list is already newest first and can be
        // compared with the loaded one as it stands. It is exactly as long as the cap, so no
        // record may be cut.
        for (int i = 0; i < MAX_HISTORY_ENTRIES; ++i)
            items.append(record_at(100000 - i, QStringLiteral("r%1").arg(i)));
        QVERIFY(history_save(dir.filePath(QStringLiteral("download-history.json")), items));
        HistoryStore store(dir.path());
        QSignalSpy done(&store, &HistoryStore::loaded);
        // No event loop runs between the constructor and these two checks, so the store must still
        // look empty even if its thread has already read the file. The wait below runs the loop
        // that lets the result arrive.
        QVERIFY(!store.is_loaded());
        QVERIFY(store.records().isEmpty());
        QVERIFY(done.wait(10000));
        QVERIFY(store.is_loaded());
        QCOMPARE(store.records(), items);
        QVERIFY(store.load_notice().isEmpty());
    }

    // Saves run behind the caller's back; whatever was asked last is on disk when the store ends.
    void every_change_is_on_disk_when_the_store_ends() {
        QTemporaryDir dir;
        QJsonArray shown;
        {
            HistoryStore store(dir.path());
            QVERIFY(finished_loading(store));
            // No flush follows these appends, so saves may still be waiting or running when the
            // scope ends.
            for (int i = 0; i < 30; ++i)
                store._history_append(QStringLiteral("https://example.org/%1").arg(i), QString(),
                                      QStringLiteral("n%1").arg(i), 0, QStringLiteral("video"),
                                      QStringLiteral("mp4"), false, QStringLiteral("completed"));
            // The records stand newest first, so index 3 is "n26". Removing one from the middle
            // shows that the last save carries removals as well as appends.
            QVERIFY(store._history_remove(store.records().at(3).toObject()));
            // Copied inside the scope, as the store is gone after the brace. Its destructor has to
            // finish the writing before the file is read below.
            shown = store.records();
        }
        QCOMPARE(shown.size(), 29);
        // Compares whole records and their order, not just names or the count of 29.
        QCOMPARE(history_load(dir.filePath(QStringLiteral("download-history.json"))).items, shown);
    }

    // A file far larger than any history is not read: it is moved aside whole and the user is told.
    void oversized_file_is_kept_aside_and_reported() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("download-history.json"));
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.write("{\"version\": 1, \"items\": [") > 0);
        // Sparse: no real disk space is used.
        QVERIFY(big.resize(MAX_HISTORY_FILE_BYTES + 1));
        // Closed before the store is built, so the start of the text and the full size are in
        // place when the store looks at the file.
        big.close();
        HistoryStore store(dir.path());
        QVERIFY(finished_loading(store));
        QVERIFY(store.records().isEmpty());
        QVERIFY(!QFile::exists(path));
        // The size is one byte over the limit, both before and after the move, which shows that
        // the file was moved whole and not cut down to the limit.
        QCOMPARE(QFileInfo(path + QStringLiteral(".bak")).size(), MAX_HISTORY_FILE_BYTES + 1);
        QVERIFY2(store.load_notice().contains(QStringLiteral("download-history.json.bak")),
                 qPrintable(store.load_notice()));
        // With the large file out of the way the store goes on as with an empty folder: the next
        // save makes a new file holding just the new record.
        append(store, QStringLiteral("after"));
        QCOMPARE(names_on_disk(dir.path()), QStringList{QStringLiteral("after")});
    }

    // Newest first; at equal times the added record goes before the one from disk; a record found
    // in both lists appears once. Five records go in here and four come out: n3 and d3 share time
    // 300 with n3 first, then n2 at 200, then a single d1 at 100.
    void merge_keeps_order_identity_and_cap() {
        const QJsonArray disk = {record_at(300, QStringLiteral("d3")), record_at(100, QStringLiteral("d1"))};
        const QJsonArray added = {record_at(300, QStringLiteral("n3")), record_at(200, QStringLiteral("n2")),
                                  record_at(100, QStringLiteral("d1"))};
        QCOMPARE(names(history_merge(disk, added)),
                 (QStringList{QStringLiteral("n3"), QStringLiteral("d3"), QStringLiteral("n2"),
                              QStringLiteral("d1")}));

        QJsonArray full;
        for (int i = 0; i < MAX_HISTORY_ENTRIES; ++i)
            full.append(record_at(5000 - i, QString::number(i)));
        // One record more than the cap. The newest goes to the front and the oldest falls off:
        // names run from 0 to the cap minus 1, so the last one left is the cap minus 2.
        const QJsonArray merged = history_merge(full, {record_at(9000, QStringLiteral("newest"))});
        QCOMPARE(merged.size(), MAX_HISTORY_ENTRIES);
        QCOMPARE(names(merged).first(), QStringLiteral("newest"));
        QCOMPARE(names(merged).last(), QString::number(MAX_HISTORY_ENTRIES - 2));
    }

    void another_process_appends_at_the_same_time() {
        QTemporaryDir dir;
        constexpr int COUNT = 40;
        QProcess child;
        child.setProgram(QStringLiteral(ORVELLA_TEST_CHILD));
        // The child gets the folder, the number of appends and the start of its names, so its
        // records are child-0 to child-39 in the same file.
        child.setArguments(
            {QStringLiteral("history"), dir.path(), QString::number(COUNT), QStringLiteral("child")});
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The child may end while the appends below run the event loop: its end is caught by the spy.
        QSignalSpy ended(&child, &QProcess::finished);
        child.start();
        QVERIFY(child.waitForStarted());
        HistoryStore store(dir.path());
        QVERIFY(finished_loading(store));
        // Every append here waits for its own save. That gives 40 separate rewrites of the file
        // that can fall between the child's, where one save at the end would hardly test anything.
        for (int i = 0; i < COUNT; ++i)
            append(store, QStringLiteral("parent-%1").arg(i));
        // The count is asked first because wait() looks for a further signal. If the child has
        // already ended, waiting would last the full minute and then fail.
        QVERIFY(ended.count() > 0 || ended.wait(60000));
        // Checked before the exit code, which means nothing when a process has crashed.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList on_disk = names_on_disk(dir.path());
        // The total of 80 catches duplicates as well as losses; the loop below then names the
        // record that is missing.
        QCOMPARE(on_disk.size(), 2 * COUNT);
        for (int i = 0; i < COUNT; ++i) {
            QVERIFY2(on_disk.contains(QStringLiteral("child-%1").arg(i)), qPrintable(QString::number(i)));
            QVERIFY2(on_disk.contains(QStringLiteral("parent-%1").arg(i)), qPrintable(QString::number(i)));
        }
    }

    // Outcomes of one address that end within the same second are separate records: each carries an
    // id of its own, and a merge keeps them all; records of older files (no id) still merge by fields.
    void records_of_the_same_second_stay_apart() {
        QTemporaryDir dir;
        HistoryStore first(dir.path());
        QVERIFY(finished_loading(first));
        HistoryStore second(dir.path());
        QVERIFY(finished_loading(second));
        // These three and the one from the second store agree in every field but the id and
        // perhaps the time, so nothing but the id can keep them apart when they end in the same
        // second.
        for (int i = 0; i < 3; ++i)
            append(first, QStringLiteral("same"));
        append(second, QStringLiteral("same"));
        const QJsonArray on_disk = history_load(dir.filePath(QStringLiteral("download-history.json"))).items;
        QCOMPARE(names(on_disk), QStringList(4, QStringLiteral("same")));
        QSet<QString> ids;
        for (const QJsonValue& record : on_disk)
            ids.insert(record.toObject().value(QStringLiteral("id")).toString());
        QCOMPARE(ids.size(), 4);
        // A missing id reads as an empty string, and one such record would still count as a
        // distinct member of the set. The size of 4 alone would not notice it.
        QVERIFY(!ids.contains(QString()));

        QJsonObject a = record_at(500, QStringLiteral("x"));
        QJsonObject b = a;
        a.insert(QStringLiteral("id"), QStringLiteral("a"));
        b.insert(QStringLiteral("id"), QStringLiteral("b"));
        // The record "a" is in both lists and is kept once, while "b" differs from it by nothing
        // but its id and stays: two in all.
        QCOMPARE(history_merge({a}, {b, a}).size(), 2);
        const QJsonObject old = record_at(500, QStringLiteral("x"));
        QCOMPARE(history_merge({old}, {old}).size(), 1);
    }

    void unwritable_file_keeps_records_until_a_save_succeeds() {
        QTemporaryDir dir;
        HistoryStore store(dir.path());
        QVERIFY(finished_loading(store));
        // A folder where the file should be makes every save fail, whoever runs the test.
        const QString path = dir.filePath(QStringLiteral("download-history.json"));
        QVERIFY(QDir().mkpath(path));
        // The helper ignores what flush returns, which matters here: this save is meant to fail,
        // and the record must stay in memory all the same.
        append(store, QStringLiteral("kept"));
        QCOMPARE(names(store.records()), QStringList{QStringLiteral("kept")});
        QVERIFY(QDir(path).removeRecursively());
        // "kept" is not in the file either, yet it is written now, unlike records dropped after
        // another writer's clear. The difference is that it never reached the disk.
        append(store, QStringLiteral("next"));
        QCOMPARE(names_on_disk(dir.path()), (QStringList{QStringLiteral("next"), QStringLiteral("kept")}));
    }

    // Two ways in which a file cannot be opened: a regular file without permissions, which can
    // still be renamed, and a socket, which is expected to stay where it is.
    void unreadable_file_is_never_replaced_unseen_data() {
        QTest::addColumn<bool>("regular");
        QTest::addRow("no read permission") << true;
        QTest::addRow("not a regular file") << false;
    }

    // A history file that is there but cannot be opened is moved aside whole before a save
    // replaces it; when even that cannot be done, nothing replaces it and the records wait.
    void unreadable_file_is_never_replaced_unseen() {
        QFETCH(bool, regular);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("download-history.json"));
        // Declared outside the branch so that it outlives it. A server destroyed at the end of the
        // branch would close and take the socket file with it.
        QLocalServer socket;
        QByteArray before;
        if (regular) {
            if (::geteuid() == 0)
                QSKIP("root reads every file");
            QVERIFY(history_save(path, {record_at(100, QStringLiteral("old"))}));
            before = read_bytes(path);
            // Renaming needs rights on the folder, not on the file, so the file can be moved aside
            // though nobody may read it.
            QVERIFY(QFile::setPermissions(path, {}));
        } else {
            // Given a full path, the server makes a socket file there: the path exists but cannot
            // be opened as a file.
            QVERIFY(socket.listen(path));
        }
        HistoryStore store(dir.path());
        QVERIFY(finished_loading(store));
        append(store, QStringLiteral("new"));
        QCOMPARE(names(store.records()), QStringList{QStringLiteral("new")});
        if (regular) {
            const QString aside = path + QStringLiteral(".bak");
            // The moved file kept its empty permissions, so the test has to grant itself access
            // before it can compare the bytes.
            QVERIFY(QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(read_bytes(aside), before);
            QCOMPARE(names_on_disk(dir.path()), QStringList{QStringLiteral("new")});
        } else {
            QVERIFY(QFileInfo::exists(path) && !QFileInfo(path).isFile());
            QVERIFY(!QFile::exists(path + QStringLiteral(".bak")));
            // Closing the server removes the socket file and frees the path. The next save then
            // writes the waiting record together with the new one.
            socket.close();
            QVERIFY(!QFile::exists(path));
            append(store, QStringLiteral("next"));
            QCOMPARE(names_on_disk(dir.path()), (QStringList{QStringLiteral("next"), QStringLiteral("new")}));
        }
    }

    void stored_error_text_is_short_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("kept_start");
        QTest::addColumn<QString>("kept_end");
        QString huge = QStringLiteral("ERROR: [generic] first failure\n");
        for (int i = 0; i < 200000; ++i)
            huge += QStringLiteral("noise line %1 \u00e9\u00e9\n").arg(i);
        // The text is several megabytes of lines, with accented letters that take two bytes each
        // in UTF-8, so a limit counted in characters would not pass for one counted in bytes.
        huge += QStringLiteral("the last line");
        QTest::addRow("100 MB-like text")
            << huge << QStringLiteral("ERROR: [generic] first failure") << QStringLiteral("the last line");
        // Of a traceback just the closing line with the error itself is kept: the stored text must
        // start with it, so the header and the "File" line are gone.
        QTest::addRow("traceback")
            << QStringLiteral("Traceback (most recent call last):\n  File \"x.py\", line 1, in <module>\n"
                              "PermissionError: [Errno 13] Permission denied: '/c/archive.txt'\n")
            << QStringLiteral("PermissionError: [Errno 13] Permission denied: '/c/archive.txt'")
            << QStringLiteral("archive.txt'");
        QTest::addRow("short text unchanged")
            << QStringLiteral("ERROR: short") << QStringLiteral("ERROR: short") << QStringLiteral("short");
    }

    void stored_error_text_is_short() {
        QFETCH(QString, error);
        QFETCH(QString, kept_start);
        QFETCH(QString, kept_end);
        const QJsonObject record =
            history_record(QStringLiteral("u"), QString(), QStringLiteral("f"), 0, QStringLiteral("video"),
                           QStringLiteral("mp4"), false, 1, QStringLiteral("failed"), error);
        const QString stored = record.value(QStringLiteral("error")).toString();
        // Measured in UTF-8 bytes. Together with the two checks below it means that a long text
        // loses its middle: the first failure and the last line both survive.
        QVERIFY2(stored.toUtf8().size() <= 4096, qPrintable(QString::number(stored.toUtf8().size())));
        QVERIFY2(stored.startsWith(kept_start), qPrintable(stored.left(200)));
        QVERIFY2(stored.endsWith(kept_end), qPrintable(stored.right(200)));
        QVERIFY(!stored.contains(QStringLiteral("Traceback")));
    }
};

// Runs the tests under a QCoreApplication: signals, waits and threads get an event loop, and no
// display is needed.
QTEST_GUILESS_MAIN(TestHistoryStore)
#include "test_history_store.moc"
