/*
 * Exercises the download queue: its rows, the JSON file behind it, and the text shown for
 * progress. Many cases fill a DownloadQueue in an inner block, let it go out of scope, then load a
 * second one from the same path, which plays the part of a restart. Items are changed through
 * their ids, while rows serve for reading, moving and removing. The binary has two roles: main
 * normally runs the tests, but with ORVELLA_QUEUE_LIMITED set it performs one save under a
 * file-size limit, so that the limit never touches the test process.
 */
#include <csignal>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/resource.h>

#include "core/stores/download_queue.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

// Addresses in row order, so that comparing the lists checks order as well as content.
QStringList urls_of(const DownloadQueue& queue) {
    QStringList urls;
    for (int row = 0; row < queue.size(); ++row)
        urls << queue.at(row).url;
    return urls;
}

// With a one-letter tail the address ends in that letter, which is what the moves case reads back.
QString u(const char* tail) {
    return QStringLiteral("https://example.org/") + QLatin1String(tail);
}

// In a child whose file-size limit is below the next save: adds addresses to the queue in
// `path`, saves, and says whether the file took them.
int run_limited_save(const QString& path) {
    // A size in bytes. An unset or unreadable variable gives 0, which would refuse every write
    // that adds bytes to a file.
    const rlim_t limit = qEnvironmentVariable("ORVELLA_FSIZE_LIMIT").toULongLong();
    const rlimit fsize{limit, limit};
    // The limit holds for the whole process, which is why this runs in a child.
    setrlimit(RLIMIT_FSIZE, &fsize);
    // Past the limit a write fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    DownloadQueue queue(path);
    queue.load();
    // The addresses alone come to well over 1000 bytes, far beyond the 64 bytes of room the parent
    // leaves above the old file.
    for (int i = 0; i < 50; ++i)
        queue.add({QStringLiteral("https://example.org/more/%1").arg(i)});
    queue.flush();
    // Counts what a fresh read of the file finds, not what the queue holds in memory: 3 if the old
    // file survived, 53 had the save gone through. The parent compares this output literally.
    std::printf("items=%d\n", static_cast<int>(queue_load(path).items.size()));
    return 0;
}

} // namespace

class TestDownloadQueue : public QObject {
    Q_OBJECT

private slots:
    void saved_and_loaded_again() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("queue.json"));
        {
            DownloadQueue queue(path);
            // Five addresses with "a" given twice make four rows; add returns how many were new.
            QCOMPARE(queue.add({u("a"), u("b"), u("a"), u("c"), u("d")}), 4);
            QCOMPARE(queue.add({u("b")}), 0);
            queue.set_failed(queue.at(1).id, QStringLiteral("ERROR: gone\nmore lines"));
            // Reporting progress is enough to make a waiting item a running one; no set_state
            // comes first.
            queue.set_progress(queue.at(2).id, 42, QStringLiteral("42%"));
            queue.set_state(queue.at(3).id, ItemState::PostProcessing, QStringLiteral("Merging\u2026"));
            // The block ends without a flush, so the checks below also show that pending changes
            // reach the file by the time the queue is destroyed.
            queue.set_done(queue.at(0).id, ItemState::Done, {dir.filePath(QStringLiteral("a.mp4"))},
                           QStringLiteral("a.mp4 (1.0 KB)"));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(root.value(QStringLiteral("version")).toInt(), 1);
        const QJsonObject second = root.value(QStringLiteral("items")).toArray().at(1).toObject();
        // QJsonObject returns its keys sorted, hence the alphabetical list. The exact match also
        // shows that an item without choices, options or source writes no keys for them.
        QCOMPARE(QStringList(second.keys()),
                 QStringList({QStringLiteral("added"), QStringLiteral("error"), QStringLiteral("files"),
                              QStringLiteral("id"), QStringLiteral("percent"), QStringLiteral("state"),
                              QStringLiteral("url")}));
        QCOMPARE(second.value(QStringLiteral("state")).toString(), QStringLiteral("failed"));
        QVERIFY(second.value(QStringLiteral("added")).toInteger() > 0);

        DownloadQueue again(path);
        QVERIFY(!again.load().damaged);
        QCOMPARE(urls_of(again), QStringList({u("a"), u("b"), u("c"), u("d")}));
        QCOMPARE(again.at(0).state, ItemState::Done);
        QCOMPARE(again.at(0).files, QStringList{dir.filePath(QStringLiteral("a.mp4"))});
        QCOMPARE(again.at(1).state, ItemState::Failed);
        // The stored error has two lines, but only the first goes into the state line.
        QCOMPARE(state_line(again.at(1)), QStringLiteral("Failed: ERROR: gone"));
        // Running items come back interrupted, with their progress.
        QCOMPARE(again.at(2).state, ItemState::Interrupted);
        QCOMPARE(again.at(2).percent, 42);
        QCOMPARE(again.at(3).state, ItemState::Interrupted);
        // Loading an undamaged file leaves no .bak copy beside it.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".bak")));
    }

    void ids_stay_with_their_items_across_loads() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("queue.json"));
        // An older file without ids, one item given twice the same id by hand: all get ids of their own.
        fixtures::write_file(path, "{\"version\":1,\"items\":["
                                   "{\"url\":\"https://example.org/old\",\"state\":\"failed\"},"
                                   "{\"url\":\"https://example.org/seven\",\"state\":\"failed\",\"id\":7},"
                                   "{\"url\":\"https://example.org/twin\",\"state\":\"failed\",\"id\":7}]}");
        QList<quint64> ids;
        quint64 removed = 0;
        {
            DownloadQueue queue(path);
            QVERIFY(!queue.load().damaged);
            QCOMPARE(queue.size(), 3);
            // The first item with a given id keeps it; the twin further down is the one that gets
            // a new id.
            QCOMPARE(queue.at(1).id, quint64(7));
            const QSet<quint64> distinct{queue.at(0).id, queue.at(1).id, queue.at(2).id};
            QCOMPARE(distinct.size(), 3);
            // Zero is not a usable id, so the item saved without one must not end up with it.
            QVERIFY(!distinct.contains(0));
            queue.add({u("new"), u("last")});
            // Three loaded rows plus "new" and "last" put "last" in row 4. Taking out the item
            // added last is the telling case, because its id can no longer be worked out from the
            // rows that remain.
            removed = queue.at(4).id;
            queue.remove_rows({4});
            for (int row = 0; row < queue.size(); ++row)
                ids << queue.at(row).id;
        }
        DownloadQueue again(path);
        QVERIFY(!again.load().damaged);
        QList<quint64> loaded;
        for (int row = 0; row < again.size(); ++row)
            loaded << again.at(row).id;
        QCOMPARE(loaded, ids);
        // The id of an item taken out is not given again after a restart.
        again.add({u("after")});
        // Counting on from the highest id still in the file could hand out the removed one again,
        // so the queue has to remember more than its rows.
        QVERIFY(again.at(again.size() - 1).id > removed);
    }

    void item_choices_round_trip() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("queue.json"));
        // A file as earlier versions wrote it: no choices, loaded as it is.
        fixtures::write_file(path, "{\"version\":1,\"items\":[{\"url\":\"https://example.org/old\",\"state\":"
                                   "\"waiting\",\"percent\":0,\"error\":\"\",\"files\":[],\"added\":5}]}");
        const ItemChoices chosen{QStringLiteral("137"),
                                 true,
                                 QStringLiteral("1-3,7"),
                                 QStringLiteral("%(uploader)s/%(title)s"),
                                 QStringLiteral("1080p \u00b7 mp4 \u00b7 4 of 12 entries"),
                                 QStringLiteral("everywhere"),
                                 true};
        {
            DownloadQueue queue(path);
            QVERIFY(!queue.load().damaged);
            QCOMPARE(queue.size(), 1);
            // Keys missing from the file load as empty values and do not count as damage.
            QVERIFY(queue.at(0).format_id.isEmpty() && queue.at(0).playlist_items.isEmpty() &&
                    queue.at(0).name_template.isEmpty() && queue.at(0).summary.isEmpty());
            QCOMPARE(queue.at(0).added, 5);
            // The display text has the address on its first line; section from 1 keeps what
            // follows the first line break, the state.
            QCOMPARE(queue.index(0).data().toString().section(QLatin1Char('\n'), 1),
                     QStringLiteral("Waiting"));
            queue.add({u("new")});
            queue.set_choices(queue.at(1).id, chosen);
            // While an item waits, the summary of its choices follows the state after a middle
            // dot.
            QCOMPARE(queue.index(1).data().toString().section(QLatin1Char('\n'), 1),
                     QStringLiteral("Waiting \u00b7 1080p \u00b7 mp4 \u00b7 4 of 12 entries"));
            queue.flush();
        }
        DownloadQueue again(path);
        QVERIFY(!again.load().damaged);
        QCOMPARE(urls_of(again), QStringList({QStringLiteral("https://example.org/old"), u("new")}));
        const QueueItem& item = again.at(1);
        QCOMPARE(item.format_id, chosen.format_id);
        QCOMPARE(item.format_needs_audio, true);
        QCOMPARE(item.playlist_items, chosen.playlist_items);
        QCOMPARE(item.name_template, chosen.name_template);
        QCOMPARE(item.summary, chosen.summary);
        QCOMPARE(item.compat, QStringLiteral("everywhere"));
        QVERIFY(item.live_from_start);
        // The older item was saved again together with the new one and must not pick up its
        // choices.
        QVERIFY(again.at(0).format_id.isEmpty() && !again.at(0).format_needs_audio);
        QVERIFY(again.at(0).compat.isEmpty() && !again.at(0).live_from_start);
    }

    // A playlist whose entries ran in lanes: the finished ones and their files come back after a
    // restart, and a retry keeps them; a file without them loads as before.
    void playlist_entries_done_survive_a_restart() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("queue.json"));
        fixtures::write_file(path,
                             "{\"version\":1,\"items\":[{\"url\":\"https://example.org/old\",\"state\":"
                             "\"downloading\",\"percent\":30,\"error\":\"\",\"files\":[],\"added\":5}]}");
        const QStringList files = {dir.filePath(QStringLiteral("one.mp3")),
                                   dir.filePath(QStringLiteral("two.mp3"))};
        {
            DownloadQueue queue(path);
            QVERIFY(!queue.load().damaged);
            QVERIFY(queue.at(0).entries_done.isEmpty());
            queue.add({u("list")});
            const quint64 id = queue.at(1).id;
            // Entries 1 and 3 are finished. Their numbers and files are saved, while the text
            // lines are for display only, as the check of entry_lines after the reload shows.
            queue.set_entries(id, {1, 3}, files, {QStringLiteral("1. One \u2014 done")});
            queue.set_progress(id, 40, QStringLiteral("2 of 5 done \u00b7 3 downloading"));
            // The detail given with the progress replaces the usual state text, so a playlist can
            // report counts over its lanes.
            QCOMPARE(queue.index(1).data().toString().section(QLatin1Char('\n'), 1),
                     QStringLiteral("2 of 5 done \u00b7 3 downloading"));
            // The lines for single entries travel under a role of their own and stay out of the
            // display text.
            QCOMPARE(queue.index(1).data(DownloadQueue::EntriesRole).toStringList(),
                     QStringList{QStringLiteral("1. One \u2014 done")});
            queue.flush();
        }
        DownloadQueue again(path);
        QVERIFY(!again.load().damaged);
        QCOMPARE(again.at(0).state, ItemState::Interrupted);
        QVERIFY(again.at(0).entries_done.isEmpty());
        const QueueItem& item = again.at(1);
        QCOMPARE(item.state, ItemState::Interrupted);
        QCOMPARE(item.entries_done, (QList<int>{1, 3}));
        QCOMPARE(item.files, files);
        QVERIFY(item.entry_lines.isEmpty());
        // A retry puts the item back to waiting. Clearing the files at that point would lose track
        // of entries that are not fetched again.
        again.set_state(item.id, ItemState::Waiting);
        QCOMPARE(again.at(1).files, files);
    }

    // Entries of a subscription keep their own options and where they came from across a restart.
    void subscription_items_keep_options_and_source() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("queue.json"));
        const QVariantMap options{{QStringLiteral("audio_only"), true},
                                  {QStringLiteral("container_audio"), QStringLiteral("opus")}};
        // The fragment is part of the address the item is stored under, so it has to survive
        // saving unchanged.
        const QString entry =
            u("e.mp3") + QStringLiteral("#__youtubedl_smuggle=%7B%22force_videoid%22%3A+%22e%22%7D");
        {
            DownloadQueue queue(path);
            queue.add({u("plain")});
            // "plain" is already queued, so one item is added. The checks after the reload show
            // that the skipped duplicate did not pass its options or source on to the existing
            // row.
            QCOMPARE(queue.add_from({entry, u("plain")}, options, QStringLiteral("Talks")), 1);
        }
        DownloadQueue again(path);
        QVERIFY(!again.load().damaged);
        QCOMPARE(again.size(), 2);
        QVERIFY(again.at(0).options.isEmpty());
        QVERIFY(again.at(0).source.isEmpty());
        QCOMPARE(again.at(1).options, options);
        QCOMPARE(again.at(1).source, QStringLiteral("Talks"));
        const QString line = again.data(again.index(1), DownloadQueue::AddressLineRole).toString();
        QVERIFY2(line.endsWith(QStringLiteral("from Talks")), qPrintable(line));
        // The line for people hides the fragment; UrlRole below still gives the full address.
        QVERIFY2(!line.contains(QStringLiteral("smuggle")), qPrintable(line));
        QCOMPARE(again.data(again.index(1), DownloadQueue::UrlRole).toString(), entry);
    }

    // Two windows of the program (started with different temporary folders) on one queue file:
    // each keeps the other's items, and what one removes stays removed.
    void two_queues_on_one_file_keep_each_others_items() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("queue.json"));
        DownloadQueue first(path);
        DownloadQueue second(path);
        // Both queues load before anything is saved, so neither knows the other's items when it
        // starts to add.
        first.load();
        second.load();
        QStringList mine;
        QStringList theirs;
        for (int i = 0; i < 12; ++i) {
            mine << QStringLiteral("https://example.org/first/%1").arg(i);
            theirs << QStringLiteral("https://example.org/second/%1").arg(i);
        }
        first.add(mine);
        first.flush();
        // The second queue is not told to load again. Its save has to take in what the first wrote
        // meanwhile, or the first twelve would be lost.
        second.add(theirs);
        second.flush();
        QStringList saved;
        for (const QueueItem& item : queue_load(path).items)
            saved << item.url;
        // The saving queue's own rows come first, followed by the ones found only in the file.
        QCOMPARE(saved, theirs + mine);
        // Removed by the first window: gone from the file, the second's items untouched.
        first.remove_rows({0, 1});
        first.flush();
        // This save comes after the removal and must not bring the two items back, even if the
        // second queue has seen them before.
        second.set_failed(second.at(0).id, QStringLiteral("ERROR: gone"));
        second.flush();
        const QList<QueueItem> items = queue_load(path).items;
        // 12 + 12 - 2 = 22.
        QCOMPARE(items.size(), 22);
        QCOMPARE(items.at(0).url, theirs.at(0));
        QCOMPARE(items.at(0).state, ItemState::Failed);
        for (const QueueItem& item : items) {
            QVERIFY(item.url != mine.at(0));
            QVERIFY(item.url != mine.at(1));
        }
        // A window started later sees everything both left.
        DownloadQueue later(path);
        QCOMPARE(later.load().items.size(), 22);
    }

    // A save that cannot be written whole leaves the last good file as it was.
    void failed_save_keeps_the_old_file() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("queue.json"));
        {
            DownloadQueue queue(path);
            queue.add({u("a"), u("b"), u("c")});
            queue.flush();
        }
        const QByteArray before = fixtures::read_bytes(path);
        QVERIFY(!before.isEmpty());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVELLA_QUEUE_LIMITED"), path);
        // The limit is the old size plus 64 bytes: rewriting the same three items would fit,
        // adding fifty more does not. The old file must therefore survive a write that breaks off
        // partway.
        env.insert(QStringLiteral("ORVELLA_FSIZE_LIMIT"), QString::number(before.size() + 64));
        child.setProcessEnvironment(env);
        // Starts this same test binary; the variables set above make main take the child's path
        // instead of running the tests.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("items=3"));
        // Equal bytes are a stronger check than the item count, which would miss a rewritten file.
        QCOMPARE(fixtures::read_bytes(path), before);
    }

    void progress_is_written_at_most_once_a_second() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("queue.json"));
        DownloadQueue queue(path);
        queue.add({u("a")});
        queue.set_progress(queue.at(0).id, 1, QString()); // a change of state: written at once
        queue.set_progress(queue.at(0).id, 50, QString());
        // The second change leaves the state as it is, so it is held back and the file still says
        // 1.
        QCOMPARE(queue_load(path).items.at(0).percent, 1);
        // QTRY keeps the event loop running while it waits, which gives the delayed write a chance
        // to happen; 3000 ms leaves room beyond the one second.
        QTRY_COMPARE_WITH_TIMEOUT(queue_load(path).items.at(0).percent, 50, 3000);
    }

    void moves_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("order");
        // `before` is counted in the rows as they stand before the move, and 4, the row count,
        // means the end.
        QTest::newRow("last to first") << QList<int>{3} << 0 << QStringLiteral("dabc");
        QTest::newRow("first to end") << QList<int>{0} << 4 << QStringLiteral("bcda");
        // Taking out a and d leaves b, c. One moved row lay above position 2, so the target
        // becomes 1, and the two go in there in their old order: b, a, d, c.
        QTest::newRow("two apart to the middle") << QList<int>{0, 3} << 2 << QStringLiteral("badc");
        QTest::newRow("onto itself") << QList<int>{1} << 1 << QStringLiteral("abcd");
        // 99 is cut down to the row count, with the same effect as 4.
        QTest::newRow("past the end is the end") << QList<int>{1} << 99 << QStringLiteral("acdb");
    }

    void moves() {
        QFETCH(QList<int>, rows);
        QFETCH(int, before);
        QFETCH(QString, order);
        DownloadQueue queue;
        queue.add({u("a"), u("b"), u("c"), u("d")});
        queue.move_rows(rows, before);
        QString got;
        // Each address ends in its letter, so the last characters spell the order.
        for (const QString& url : urls_of(queue))
            got += url.right(1);
        QCOMPARE(got, order);
    }

    void detail_lines_data() {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QString>("detail");
        // 512 of 1024 bytes is 50%, 1572864 / 1048576 is 1.5 MB/s, and 75 seconds is 1:15.
        QTest::newRow("single item")
            << QByteArray(
                   R"({"status":"downloading","downloaded_bytes":512,"total_bytes":1024,"speed":1572864,"eta":75})")
            << QStringLiteral("50% \u00b7 1.5 MB/s \u00b7 ETA 1:15");
        // Without total_bytes the estimate serves as the total: 1 of 4 is 25%. Absent speed and
        // time leave no empty separators behind.
        QTest::newRow("playlist entry")
            << QByteArray(R"({"status":"downloading","downloaded_bytes":1,"total_bytes_estimate":4,)"
                          R"("playlist_index":3,"n_entries":50})")
            << QStringLiteral("25% \u00b7 entry 3 of 50");
        QTest::newRow("nothing known yet") << QByteArray(R"({"status":"downloading"})") << QString();
        // 3725 = 3600 + 2 * 60 + 5. From an hour on, the minutes get two digits.
        QTest::newRow("long wait") << QByteArray(R"({"status":"downloading","eta":3725})")
                                   << QStringLiteral("ETA 1:02:05");
        // Numbers no download has are left out rather than overflowing what shows them.
        QTest::newRow("beyond any download")
            << QByteArray(R"({"status":"downloading","downloaded_bytes":1e12,"total_bytes":1,"speed":1e300,)"
                          R"("eta":1e300,"playlist_index":1,"n_entries":2})")
            << QStringLiteral("entry 1 of 2");
        QTest::newRow("negative wait") << QByteArray(R"({"status":"downloading","eta":-5})") << QString();
    }

    void detail_lines() {
        QFETCH(QByteArray, event);
        QFETCH(QString, detail);
        QCOMPARE(download_detail(QJsonDocument::fromJson(event).object()), detail);
    }

    // Events of one download in a row: a speed or time left that an event leaves out is the last
    // one given, until a new one comes; a new phase starts without one.
    void rate_kept_between_events_data() {
        QTest::addColumn<QByteArrayList>("events");
        QTest::addColumn<QString>("line");
        const QByteArray fast =
            R"({"status":"downloading","downloaded_bytes":9,"total_bytes":100,"speed":2097152,"eta":5})";
        const QByteArray bare = R"({"status":"downloading","downloaded_bytes":10,"total_bytes":100})";
        // An explicit null counts as left out; it neither clears the kept speed nor shows as zero.
        const QByteArray nulls =
            R"({"status":"downloading","downloaded_bytes":11,"total_bytes":100,"speed":null,"eta":null})";
        const QByteArray slow =
            R"({"status":"downloading","downloaded_bytes":12,"total_bytes":100,"speed":1048576,"eta":9})";
        QTest::addRow("speed given") << QByteArrayList{fast}
                                     << QStringLiteral("Downloading 9% \u00b7 2.0 MB/s "
                                                       "\u00b7 ETA 0:05");
        QTest::addRow("left out") << QByteArrayList{fast, bare}
                                  << QStringLiteral("Downloading 10% \u00b7 2.0 MB/s \u00b7 ETA 0:05");
        QTest::addRow("null") << QByteArrayList{fast, bare, nulls}
                              << QStringLiteral("Downloading 11% \u00b7 2.0 MB/s \u00b7 ETA 0:05");
        // The last event has no speed, so it shows 1.0 MB/s and 0:09 from `slow`, not the older
        // values from `fast`. The percentage is not kept: it goes back from 12 to the 10 that
        // `bare` reports.
        QTest::addRow("a new one") << QByteArrayList{fast, bare, slow, bare}
                                   << QStringLiteral("Downloading 10% \u00b7 1.0 MB/s \u00b7 ETA 0:09");
        QTest::addRow("none yet") << QByteArrayList{bare} << QStringLiteral("Downloading 10%");
        // "phase" is a marker for the loop in the test, not an event. It puts a change to
        // post-processing between two downloads.
        QTest::addRow("after a phase")
            << QByteArrayList{fast, QByteArray("phase"), bare} << QStringLiteral("Downloading 10%");
    }
    void rate_kept_between_events() {
        QFETCH(QByteArrayList, events);
        QFETCH(QString, line);
        QTemporaryDir dir;
        DownloadQueue queue(dir.filePath(QStringLiteral("queue.json")));
        QCOMPARE(queue.add({QStringLiteral("https://example.org/a")}), 1);
        const quint64 id = queue.at(0).id;
        for (const QByteArray& event : std::as_const(events)) {
            // The state change is what drops the kept speed and time, so it goes through set_state
            // as a phase would, rather than through an event.
            if (event == "phase")
                queue.set_state(id, ItemState::PostProcessing, QStringLiteral("Merging\u2026"));
            else
                queue.set_download_progress(id, 0, QJsonDocument::fromJson(event).object());
        }
        QCOMPARE(state_line(queue.at(0)), line);
    }

    void phases_data() {
        QTest::addColumn<QString>("postprocessor");
        QTest::addColumn<QString>("phase");
        QTest::newRow("merge") << QStringLiteral("Merger") << QStringLiteral("Merging\u2026");
        QTest::newRow("audio") << QStringLiteral("ExtractAudio") << QStringLiteral("Extracting audio\u2026");
        // Metadata and EmbedThumbnail share one text, so going from one to the other changes
        // nothing on screen.
        QTest::newRow("tags") << QStringLiteral("Metadata") << QStringLiteral("Embedding\u2026");
        QTest::newRow("cover") << QStringLiteral("EmbedThumbnail") << QStringLiteral("Embedding\u2026");
        // A name without a text of its own falls back to the general one instead of showing
        // nothing.
        QTest::newRow("other") << QStringLiteral("SponsorBlock") << QStringLiteral("Post-processing\u2026");
    }

    void phases() {
        QFETCH(QString, postprocessor);
        QFETCH(QString, phase);
        QCOMPARE(postprocessor_phase(postprocessor), phase);
    }
};

// Written out instead of using a QTEST macro, because the choice between the two roles has to come
// before any test runs.
int main(int argc, char** argv) {
    const QString limited = qEnvironmentVariable("ORVELLA_QUEUE_LIMITED");
    if (!limited.isEmpty()) {
        // The child needs an application object as well, but returns before QTest starts, so its
        // output holds just the one line the parent expects.
        QCoreApplication child(argc, argv);
        return run_limited_save(limited);
    }
    // The application object must exist before the tests: the delayed write, the child process and
    // the waiting checks rely on its event handling and its file path.
    QCoreApplication app(argc, argv);
    TestDownloadQueue test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_download_queue.moc"
