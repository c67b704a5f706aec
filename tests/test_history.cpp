/*
 * Checks the JSON history file and the HistoryStore that holds its records in memory: exact bytes,
 * which files are accepted, backups, order, the size cap and what survives a failed or killed
 * save. The program has three roles: main() reads two environment variables and becomes an endless
 * writer, a writer under a file-size limit, or the test run, which starts its own binary again as
 * a child for the first two. Tests wait for a store to finish loading before they use its records,
 * and mostly call flush() before they read the file back.
 */
#include <csignal>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>
#include <unistd.h>

#include "core/constants.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "fixtures/history.h"
#include "fixtures/util.h"

using namespace orvella;
using fixtures::finished_loading;

using fixtures::config_dir;
using fixtures::read_bytes;

namespace {

// The index goes into the URL, title, size and timestamp, so a record's URL tells its original
// position. Timestamps rise with the position although the store puts new records in front; the
// tests using these lists look at position, not time.
QJsonArray numbered_records(int count) {
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        items.append(history_record(QStringLiteral("https://example.org/%1").arg(i), QString(),
                                    QStringLiteral("item %1").arg(i), i, QStringLiteral("video"),
                                    QStringLiteral("mp4"), false, 1'700'000'000 + i,
                                    QStringLiteral("completed")));
    }
    return items;
}

// Must name the same file as HistoryStore::path(); missing_file_is_not_created_by_loading() checks
// that they agree.
QString history_file() {
    return config_dir() + QStringLiteral("/download-history.json");
}

// Run as a child process: saves two different histories in turn until killed, telling the test on
// standard output as each save begins.
int run_writer(const QString& path) {
    // Two sizes that cannot be confused: after a kill, 3 or 1000 records means one whole save, and
    // any other number would mean a mixture.
    const QJsonArray small = numbered_records(3);
    const QJsonArray large = numbered_records(1000);
    for (int i = 0;; ++i) {
        ::write(STDOUT_FILENO, "s\n", 2);
        // Even turns save the small list and odd ones the large, starting with small. The mark
        // above goes out through a raw write() because buffered output to a pipe could reach the
        // test long after the save it announces.
        history_save(path, i % 2 ? large : small);
    }
}

// Run as a child process: appends one record to the history under a file-size limit.
int run_limited_append(const QString& folder) {
    const rlim_t limit = qEnvironmentVariable("ORVELLA_FSIZE_LIMIT").toULongLong();
    // Sets the soft and the hard limit alike, before the store exists, so its save falls under the
    // limit.
    const rlimit fsize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fsize);
    // Past the limit a write fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    HistoryStore store(folder);
    // Leaving here prints nothing, so the parent's comparison of the output fails instead of
    // mistaking a slow load for a failed save.
    if (!QTest::qWaitFor([&store] { return store.is_loaded(); }, 10000))
        return 1;
    store._history_append(QStringLiteral("https://example.org/new"), QString(), QStringLiteral("new"), 0,
                          QStringLiteral("video"), QStringLiteral("mp4"), false, QStringLiteral("completed"));
    store.flush();
    // Success is judged by reading the file back: the parent prepared 2 records, so a save that
    // went through gives 3. The count printed next to it comes from memory and must be 3 either
    // way.
    const bool saved = history_load(store.path()).items.size() == 3;
    std::printf("saved=%d records=%d\n", saved ? 1 : 0, static_cast<int>(store.records().size()));
    return 0;
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    // Removes the whole folder, including .bak files from the test before, so that backup
    // numbering starts afresh and no test depends on another.
    void init() {
        QFile::remove(history_file());
        QDir(QFileInfo(history_file()).absolutePath()).removeRecursively();
    }

    void exact_bytes() {
        QJsonArray items;
        items.append(history_record(QStringLiteral("https://example.org/a"), QStringLiteral("/m/Песня 🎵.mp3"),
                                    QStringLiteral("Песня 🎵.mp3"), 1234, QStringLiteral("audio"),
                                    QStringLiteral("mp3"), true, 1700000000, QStringLiteral("completed")));
        // The error text gathers the escaping cases: quote and backslash get a backslash in front,
        // tab and newline their short forms, and control character 1 a four-digit escape, while
        // the slash stays as it is. Letters outside ASCII and the emoji in the first record are
        // written as plain UTF-8.
        items.append(history_record(QStringLiteral("https://example.org/b"), QString(), QStringLiteral("b"),
                                    0, QStringLiteral("video"), QStringLiteral("mp4"), false, 1700000001,
                                    QStringLiteral("failed"),
                                    QStringLiteral("ERROR: \"quoted\" \\ tab\t/ line\n\x01")));
        // QJsonObject keeps its keys sorted and would put audio_only first, so the order expected
        // here has to come from history_serialize(). Only the failed record has an error member,
        // and no newline follows the last brace.
        const QByteArray expected =
            QStringLiteral("{\n"
                           "  \"version\": 1,\n"
                           "  \"items\": [\n"
                           "    {\n"
                           "      \"url\": \"https://example.org/a\",\n"
                           "      \"filepath\": \"/m/Песня 🎵.mp3\",\n"
                           "      \"filename\": \"Песня 🎵.mp3\",\n"
                           "      \"filesize_bytes\": 1234,\n"
                           "      \"type\": \"audio\",\n"
                           "      \"container\": \"mp3\",\n"
                           "      \"audio_only\": true,\n"
                           "      \"timestamp\": 1700000000,\n"
                           "      \"status\": \"completed\"\n"
                           "    },\n"
                           "    {\n"
                           "      \"url\": \"https://example.org/b\",\n"
                           "      \"filepath\": \"\",\n"
                           "      \"filename\": \"b\",\n"
                           "      \"filesize_bytes\": 0,\n"
                           "      \"type\": \"video\",\n"
                           "      \"container\": \"mp4\",\n"
                           "      \"audio_only\": false,\n"
                           "      \"timestamp\": 1700000001,\n"
                           "      \"status\": \"failed\",\n"
                           "      \"error\": \"ERROR: \\\"quoted\\\" \\\\ tab\\t/ line\\n\\u0001\"\n"
                           "    }\n"
                           "  ]\n"
                           "}")
                .toUtf8();
        QCOMPARE(history_serialize(items), expected);
        // An empty list stays on one line as a bare pair of brackets.
        QCOMPARE(history_serialize(QJsonArray()), QByteArray("{\n  \"version\": 1,\n  \"items\": []\n}"));

        // Loading and saving again gives the same bytes: member order survives the round trip.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.json"));
        QVERIFY(history_save(path, items));
        QCOMPARE(read_bytes(path), expected);
        const HistoryLoad loaded = history_load(path);
        QVERIFY(!loaded.rejected_file);
        QCOMPARE(history_serialize(loaded.items), expected);
    }

    void loading_files_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<int>("loaded");
        // The items are well formed, but an unknown version rejects the file as a whole, so
        // nothing is loaded from it.
        QTest::newRow("version 2") << QByteArray(R"({"version": 2, "items": [{"url": "x"}]})") << true << 0;
        QTest::newRow("top-level array") << QByteArray(R"([{"url": "x"}])") << true << 0;
        QTest::newRow("items not an array") << QByteArray(R"({"version": 1, "items": {}})") << true << 0;
        QTest::newRow("no version") << QByteArray(R"({"items": []})") << true << 0;
        // The version has to be a JSON number. Text is refused, while 1.0 further down equals 1
        // and passes.
        QTest::newRow("version as text") << QByteArray(R"({"version": "1", "items": []})") << true << 0;
        QTest::newRow("not json") << QByteArray("{\"version\": 1, \"items\": [") << true << 0;
        // The byte 0xFF cannot occur in UTF-8, so this fails on encoding although the brackets
        // match.
        QTest::newRow("not utf-8") << QByteArray("{\"version\": 1, \"items\": [\"\xff\"]}") << true << 0;
        // A file of zero bytes counts as damaged, unlike a missing file, which is simply an empty
        // history.
        QTest::newRow("empty file") << QByteArray() << true << 0;
        QTest::newRow("empty list") << QByteArray(R"({"version": 1, "items": []})") << false << 0;
        QTest::newRow("version as 1.0")
            << QByteArray(R"({"version": 1.0, "items": [{"url": "a"}]})") << false << 1;
        // The unknown member x does no harm, and the bare 7 is counted as an item although it is
        // no object, hence 2.
        QTest::newRow("foreign members kept")
            << QByteArray(R"({"version": 1, "x": 2, "items": [{"url": "a"}, 7]})") << false << 2;
    }

    // Takes each file through load, append, save, clear and save again, to show when a backup is
    // made and when not.
    void loading_files() {
        QFETCH(QByteArray, content);
        QFETCH(bool, rejected);
        QFETCH(int, loaded);
        QVERIFY(!fixtures::write_file(history_file(), content).isEmpty());
        HistoryStore store(config_dir());
        QVERIFY(finished_loading(store));
        QCOMPARE(store.records().size(), loaded);
        // Untouched until the history changes.
        QCOMPARE(read_bytes(history_file()), content);

        store._history_append(QStringLiteral("https://example.org/v"), QString(), QStringLiteral("v"), 0,
                              QStringLiteral("video"), QStringLiteral("mp4"), false, QStringLiteral("failed"),
                              QStringLiteral("boom"));
        QVERIFY(store.flush());
        const HistoryLoad now = history_load(history_file());
        QVERIFY(!now.rejected_file);
        // A rejected file starts from nothing and ends with 1 record; the row with 2 loaded items
        // ends with 3.
        QCOMPARE(now.items.size(), loaded + 1);
        // A file that could not be used is kept beside it, once; a usable one is simply extended.
        QCOMPARE(QFile::exists(history_file() + QStringLiteral(".bak")), rejected);
        if (rejected)
            QCOMPARE(read_bytes(history_file() + QStringLiteral(".bak")), content);
        // By now the file on disk is the store's own valid one, so this second save must not make
        // another backup.
        store._history_clear();
        QVERIFY(store.flush());
        QVERIFY(!QFile::exists(history_file() + QStringLiteral(".bak.1")));
    }

    void backups_are_numbered() {
        // Three damaged files in turn, each replaced by a save: none of them is lost.
        for (int i = 0; i < 3; ++i) {
            const QByteArray damaged = "damaged " + QByteArray::number(i);
            QVERIFY(!fixtures::write_file(history_file(), damaged).isEmpty());
            HistoryStore store(config_dir());
            QVERIFY(finished_loading(store));
            // There is no flush() here: the test counts on the save being done once the store goes
            // out of scope, because the next round overwrites the file.
            store._history_clear();
        }
        // Each backup takes the next free name, .bak, then .bak.1, then .bak.2, and leaves the
        // older ones untouched.
        QCOMPARE(read_bytes(history_file() + QStringLiteral(".bak")), QByteArray("damaged 0"));
        QCOMPARE(read_bytes(history_file() + QStringLiteral(".bak.1")), QByteArray("damaged 1"));
        QCOMPARE(read_bytes(history_file() + QStringLiteral(".bak.2")), QByteArray("damaged 2"));
        QVERIFY(!QFile::exists(history_file() + QStringLiteral(".bak.3")));
    }

    void missing_file_is_not_created_by_loading() {
        HistoryStore store(config_dir());
        QVERIFY(finished_loading(store));
        QVERIFY(store.records().isEmpty());
        QVERIFY(!QFile::exists(history_file()));
        QCOMPARE(store.path(), history_file());
    }

    void append_fields_order_and_signals() {
        HistoryStore store(config_dir());
        QVERIFY(finished_loading(store));
        // The spies are attached after loading, so only the two appends are counted.
        QSignalSpy appended(&store, &HistoryStore::record_appended);
        QSignalSpy changed(&store, &HistoryStore::changed);
        // Lower bound for the record's timestamp. Both are whole seconds, so an append within the
        // same second still passes.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        store._history_append(QStringLiteral("u1"), QStringLiteral("/a/b.mp4"), QStringLiteral("b.mp4"), 42,
                              QStringLiteral("video"), QStringLiteral("mp4"), false,
                              QStringLiteral("completed"), QString());
        store._history_append(QStringLiteral("u2"), QString(), QStringLiteral("u2"), 0,
                              QStringLiteral("audio"), QStringLiteral("mp3"), true, QStringLiteral("failed"),
                              QStringLiteral("ERROR: x"));
        QVERIFY(store.flush());
        QCOMPARE(appended.size(), 2);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(appended.at(1).at(0).toJsonObject().value(QStringLiteral("url")).toString(),
                 QStringLiteral("u2"));
        const HistoryLoad loaded = history_load(history_file());
        QCOMPARE(loaded.items.size(), 2);
        // New records go to the front: u2 was appended last and is at index 0.
        const QJsonObject newest = loaded.items.at(0).toObject();
        const QJsonObject oldest = loaded.items.at(1).toObject();
        QCOMPARE(newest.value(QStringLiteral("url")).toString(), QStringLiteral("u2"));
        QCOMPARE(newest.value(QStringLiteral("error")).toString(), QStringLiteral("ERROR: x"));
        // The first append passed an empty error text, and the member is then left out instead of
        // being stored empty.
        QVERIFY(!oldest.contains(QStringLiteral("error")));
        QCOMPARE(oldest.value(QStringLiteral("filesize_bytes")).toInteger(), 42);
        const qint64 ts = oldest.value(QStringLiteral("timestamp")).toInteger();
        QVERIFY(ts >= before && ts <= QDateTime::currentSecsSinceEpoch());
        // The stored members in their order; each record's own id comes after them.
        QVERIFY(read_bytes(history_file())
                    .contains("\"status\": \"failed\",\n      \"error\": \"ERROR: x\",\n      \"id\": \""));
        QVERIFY(!newest.value(QStringLiteral("id")).toString().isEmpty());
        QVERIFY(newest.value(QStringLiteral("id")) != oldest.value(QStringLiteral("id")));

        // A restart sees the same list.
        HistoryStore again(config_dir());
        QVERIFY(finished_loading(again));
        // The comparison covers the ids too, so a reload has to keep them and not hand out new
        // ones.
        QCOMPARE(again.records(), loaded.items);
    }

    void cap_at_thousand() {
        QVERIFY(history_save(history_file(), numbered_records(MAX_HISTORY_ENTRIES)));
        HistoryStore store(config_dir());
        QVERIFY(finished_loading(store));
        // The literal ties MAX_HISTORY_ENTRIES to 1000; changing the constant makes this test fail
        // on purpose.
        QCOMPARE(store.records().size(), 1000);
        store._history_append(QStringLiteral("newest"), QString(), QStringLiteral("n"), 0,
                              QStringLiteral("video"), QStringLiteral("mp4"), false,
                              QStringLiteral("completed"));
        // The cap already holds in memory, before anything is saved.
        QCOMPARE(store.records().size(), 1000);
        QVERIFY(store.flush());
        const HistoryLoad loaded = history_load(history_file());
        QCOMPARE(loaded.items.size(), 1000);
        QCOMPARE(loaded.items.first().toObject().value(QStringLiteral("url")).toString(),
                 QStringLiteral("newest"));
        // The file held 0 to 999. The new record in front pushes out the one at the end, 999, so
        // 998 is now last.
        QCOMPARE(loaded.items.last().toObject().value(QStringLiteral("url")).toString(),
                 QStringLiteral("https://example.org/998"));
    }

    void clear_writes_empty_items() {
        QVERIFY(history_save(history_file(), numbered_records(2)));
        HistoryStore store(config_dir());
        QVERIFY(finished_loading(store));
        QSignalSpy changed(&store, &HistoryStore::changed);
        store._history_clear();
        QVERIFY(store.flush());
        // Clearing two records emits one signal for the whole change, not one for each record.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(read_bytes(history_file()), QByteArray("{\n  \"version\": 1,\n  \"items\": []\n}"));
        HistoryStore again(config_dir());
        QVERIFY(finished_loading(again));
        QVERIFY(again.records().isEmpty());
    }

    void remove_one_record() {
        QVERIFY(history_save(history_file(), numbered_records(3)));
        HistoryStore store(config_dir());
        QVERIFY(finished_loading(store));
        QSignalSpy changed(&store, &HistoryStore::changed);
        // The History page hands back the record as its row carried it.
        const QJsonObject middle =
            QJsonObject::fromVariantMap(store.records().at(1).toObject().toVariantMap());
        // The record went through a variant map and back, so the store has to find it by equal
        // content and not by identity.
        QVERIFY(store._history_remove(middle));
        QVERIFY(store.flush());
        QCOMPARE(changed.size(), 1);
        const HistoryLoad loaded = history_load(history_file());
        QCOMPARE(loaded.items.size(), 2);
        QCOMPARE(loaded.items, store.records());
        QVERIFY(!loaded.items.contains(middle));
        // A record that is no longer there changes nothing.
        QVERIFY(!store._history_remove(middle));
        // With nothing changed there is nothing to write, and flush() still has to report success.
        QVERIFY(store.flush());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(history_load(history_file()).items.size(), 2);
    }

    void failed_save_keeps_memory_and_old_file() {
        // A real write failure: a child process whose file-size limit is smaller than the new file.
        QVERIFY(history_save(history_file(), numbered_records(2)));
        const QByteArray before = read_bytes(history_file());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // This variable switches the child into run_limited_append() and tells it which folder to
        // use.
        env.insert(QStringLiteral("ORVELLA_HISTORY_LIMITED"), config_dir());
        // The limit is the old file's size plus 16 bytes. A third record needs more than that for
        // its member names alone, so the write has to break off partway.
        env.insert(QStringLiteral("ORVELLA_FSIZE_LIMIT"), QString::number(before.size() + 16));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        // The child saw the save fail and still held all three records in memory.
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("saved=0 records=3"));
        // Byte equality shows that the failed save never wrote into the existing file.
        QCOMPARE(read_bytes(history_file()), before);
        HistoryStore again(config_dir());
        QVERIFY(finished_loading(again));
        QCOMPARE(again.records().size(), 2);
    }

    void interrupted_saves_never_leave_a_partial_file() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("download-history.json"));
        // Gives the path a whole file from the start, so a kill during the very first save still
        // has something valid to leave behind.
        QVERIFY(history_save(path, numbered_records(3)));
        for (int round = 0; round < 6; ++round) {
            QProcess writer;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ORVELLA_HISTORY_WRITER"), path);
            writer.setProcessEnvironment(env);
            writer.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(writer.waitForStarted());
            // Killed as a save begins, a little later each round: within the write or the rename.
            qsizetype begun = 0;
            // Round 0 waits for 2 marks, round 1 for 5, up to 17 in round 5. The 2nd mark
            // announces a large save and the 5th a small one, so the target alternates. Several
            // marks can arrive together, which makes the number a minimum; ten seconds without
            // output end the loop.
            while (begun < 2 + round * 3 && writer.waitForReadyRead(10000))
                begun += writer.readAllStandardOutput().count('s');
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            // SIGKILL leaves the child no chance to tidy up. Waiting for its end makes sure that
            // nothing changes the file while it is read.
            QVERIFY(writer.waitForFinished(5000));
            const HistoryLoad loaded = history_load(path);
            QVERIFY2(!loaded.rejected_file, "history file left damaged by a killed save");
            // Either list is correct, since the kill may land before or after the new file takes
            // the old one's place.
            QVERIFY(loaded.items.size() == 3 || loaded.items.size() == 1000);
        }
    }
};

// The child roles are settled before the test run is set up, otherwise each child would run the
// whole test again and start children of its own.
int main(int argc, char** argv) {
    const QString writer = qEnvironmentVariable("ORVELLA_HISTORY_WRITER");
    if (!writer.isEmpty())
        return run_writer(writer);
    const QString limited = qEnvironmentVariable("ORVELLA_HISTORY_LIMITED");
    if (!limited.isEmpty()) {
        // The store and the wait for its loading need an application object and its events; the
        // endless writer only calls history_save() and does without.
        QCoreApplication child(argc, argv);
        return run_limited_append(limited);
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
    TestHistory test;
    // qExec() returns the number of failed tests, so the process exits with 0 only when none
    // failed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_history.moc"
