// Per-item choices through the real engine against the loopback server: a chosen format, some
// entries of a playlist, file names from a template.

#include <QDirIterator>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/batch/batch_runner.h"
#include "core/batch/download_job.h"
#include "core/engine/download_worker.h"
#include "core/engine/item_info.h"
#include "core/platform/worker_tracker.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/util.h"

using namespace orvella;
using fixtures::files_below;

namespace {

const QString LABEL = QStringLiteral("[1/1]");

// Common starting point for the worker tests: mp4 into the given folder. Tests that want sound
// only have to set both `audio_only` and the container, since mp4 is already filled in here.
DownloadOptions options_into(const QString& outdir) {
    DownloadOptions o;
    o.container = QStringLiteral("mp4");
    o.outdir = outdir;
    return o;
}

// What one worker run reported. A field stays empty when its signal did not come, so the tests
// check an empty `error` for success and an empty `result` for failure.
struct Outcome {
    QString result;
    QString error;
    QStringList notices;
};

// Runs the worker from start to end and gathers its signals. The spies have to be connected before
// start(), because a spy records only what is emitted after it was made.
Outcome run(DownloadWorker& worker) {
    QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
    QSignalSpy failed(&worker, &DownloadWorker::failed);
    QSignalSpy notices(&worker, &DownloadWorker::notice);
    worker.start();
    fixtures::finish_thread(worker);
    Outcome out;
    // Only the first emission is read, and of it the first argument. The check for an empty spy is
    // needed because at(0) on an empty list is out of range.
    if (!ok.isEmpty())
        out.result = ok.at(0).at(0).toString();
    if (!failed.isEmpty())
        out.error = failed.at(0).at(0).toString();
    for (const QList<QVariant>& n : std::as_const(notices))
        out.notices << n.at(0).toString();
    return out;
}

} // namespace

// Media and feed are generated once and served to every test from `_root`. Each test downloads
// into a temporary folder of its own, so the files found there can be compared exactly.
class TestItemDownloads : public QObject {
    Q_OBJECT

private slots:
    // Builds the served files. Qt Test skips all the test functions when a check fails here, so a
    // missing fixture is not reported as a download error.
    void initTestCase() {
        QVERIFY(fixtures::make_hls_ladder(_root.filePath(QStringLiteral("ladder"))));
        for (int i = 1; i <= 5; ++i)
            QVERIFY(fixtures::make_tone(_root.filePath(QStringLiteral("e%1.mp3").arg(i)), 1.0));
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("song (Official Video).mp4")), 2.0));
        // The server has to exist before the feed is written, since each feed entry holds an
        // address that `_server->url()` gives out.
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        QList<QPair<QString, QString>> items;
        for (int i = 1; i <= 5; ++i)
            items.append({QStringLiteral("Entry %1").arg(i), _server->url(QStringLiteral("e%1.mp3").arg(i))});
        QVERIFY(fixtures::write_feed(_root.filePath(QStringLiteral("five.xml")), QStringLiteral("Five Songs"),
                                     items));
    }

    void cleanupTestCase() { _server.reset(); }

    // The engine is asked twice: first for its list of formats, then for the download. `id` and
    // `needs_audio` go unchanged from the first answer into the options of the second run.
    void chosen_format_of_the_engine_list_is_downloaded() {
        // The list the dialog shows comes from the engine: the 360p entry of it is taken.
        ItemInfoWorker info(_server->url(QStringLiteral("ladder/master.m3u8")));
        QSignalSpy records(&info, &ItemInfoWorker::record);
        info.start();
        QVERIFY(fixtures::finish_thread(info));
        QCOMPARE(records.count(), 1);
        const ItemInfo item = item_info_from_record(records.at(0).at(0).toJsonObject());
        QVERIFY(!item.playlist);
        QStringList labels;
        // Points into `item.formats`, which is const and lives to the end of the test, so the
        // pointer stays valid. If several labels began with 360p, the last one would be taken.
        const ItemFormat* chosen = nullptr;
        for (const ItemFormat& f : item.formats) {
            labels << f.label;
            if (f.label.startsWith(QStringLiteral("360p")))
                chosen = &f;
        }
        // value(0) gives an empty string for an empty list, so a run without formats fails here
        // with a message instead of an out-of-range access.
        QVERIFY2(labels.value(0).startsWith(QStringLiteral("720p")),
                 qPrintable(labels.join(QLatin1Char('|'))));
        QVERIFY2(chosen, qPrintable(labels.join(QLatin1Char('|'))));
        // Without this the sound found at the end could have come with the chosen format itself,
        // and the test would prove nothing about merging.
        QVERIFY(chosen->needs_audio);

        QTemporaryDir out;
        DownloadOptions o = options_into(out.path());
        o.format_id = chosen->id;
        o.format_needs_audio = chosen->needs_audio;
        DownloadWorker worker(_server->url(QStringLiteral("ladder/master.m3u8")), LABEL, o);
        const Outcome outcome = run(worker);
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        // The list starts with 720p, so a height of 360 shows that the chosen id was followed.
        QCOMPARE(
            fixtures::stream(outcome.result, QStringLiteral("video")).value(QStringLiteral("height")).toInt(),
            360);
        // The best sound was merged in.
        QVERIFY(!fixtures::stream(outcome.result, QStringLiteral("audio")).isEmpty());
    }

    void format_the_site_no_longer_offers_asks_to_choose_again() {
        QTemporaryDir out;
        DownloadOptions o = options_into(out.path());
        o.format_id = QStringLiteral("gone-1");
        DownloadWorker worker(_server->url(QStringLiteral("ladder/master.m3u8")), LABEL, o);
        const Outcome outcome = run(worker);
        QVERIFY(outcome.result.isEmpty());
        QVERIFY2(outcome.error.contains(QStringLiteral("gone-1")) &&
                     outcome.error.contains(QStringLiteral("choose again")),
                 qPrintable(outcome.error));
    }

    void checked_entries_of_a_feed_data() {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("noted");
        QTest::addRow("two of five") << QStringLiteral("2,4")
                                     << QStringList{QStringLiteral("Entry 2.mp3"),
                                                    QStringLiteral("Entry 4.mp3")}
                                     << false;
        // The feed has five entries: 5 exists, 7 and 8 do not. The run still succeeds with the one
        // file, and the part that matched nothing is reported.
        QTest::addRow("beyond the end")
            << QStringLiteral("5,7-8") << QStringList{QStringLiteral("Entry 5.mp3")} << true;
    }

    void checked_entries_of_a_feed() {
        QFETCH(QString, items);
        QFETCH(QStringList, files);
        QFETCH(bool, noted);
        QTemporaryDir out;
        DownloadOptions o = options_into(out.path());
        o.audio_only = true;
        o.container = QStringLiteral("mp3");
        o.playlist = true;
        o.playlist_items = items;
        DownloadWorker worker(_server->url(QStringLiteral("five.xml")), LABEL, o);
        const Outcome outcome = run(worker);
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        // The whole list is compared, so an entry that was not asked for fails the test just as a
        // missing one does.
        QCOMPARE(files_below(out.path()), files);
        // True only when the worker keeps a note and a notice names the range "7-8". For "2,4" it
        // has to come out false.
        const bool told =
            !worker.note().isEmpty() && outcome.notices.join(QString()).contains(QStringLiteral("7-8"));
        QCOMPARE(told, noted);
    }

    void template_with_a_sub_folder() {
        QTemporaryDir out;
        DownloadOptions o = options_into(out.path());
        o.audio_only = true;
        o.container = QStringLiteral("mp3");
        o.playlist = true;
        o.playlist_items = QStringLiteral("1-2");
        // The feed's title becomes the folder, and 02d pads the index to two digits: entry 1 of
        // "Five Songs" is saved as "Five Songs/01 - Entry 1.mp3".
        o.name_template = QStringLiteral("%(playlist)s/%(playlist_index)02d - %(title)s");
        DownloadWorker worker(_server->url(QStringLiteral("five.xml")), LABEL, o);
        const Outcome outcome = run(worker);
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        QCOMPARE(files_below(out.path()), QStringList({QStringLiteral("Five Songs/01 - Entry 1.mp3"),
                                                       QStringLiteral("Five Songs/02 - Entry 2.mp3")}));
        QVERIFY2(outcome.result.contains(QStringLiteral("Five Songs/01 - Entry 1.mp3")),
                 qPrintable(outcome.result));
    }

    void template_names_are_cleaned_and_kept_unique() {
        // Through the batch job, as the page runs it: the cleaner works on the title part only,
        // the template's own words stay, and a second download gets a free name.
        QTemporaryDir out;
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options = options_into(out.path());
        batch->clean_tags = QStringList{QStringLiteral("Official Video")};
        batch->mark_start();
        // A copy, so the template is set for the jobs only and `batch->options` stays without one.
        DownloadOptions o = batch->options;
        o.name_template = QStringLiteral("Sub/%(title)s (Official Video)");
        const QString url = _server->url(QStringLiteral("song%20(Official%20Video).mp4"));
        // Each pass runs a whole batch, and the second depends on the file the first left behind.
        // The title "song (Official Video)" is cleaned to "song", then the template adds its own
        // "(Official Video)". Cleaning the finished name would give "song.mp4"; no cleaning would
        // give the words twice.
        for (const QString& expected : {QStringLiteral("Sub/song (Official Video).mp4"),
                                        QStringLiteral("Sub/song (Official Video) (1).mp4")}) {
            WorkerTracker tracker;
            BatchRunner runner(tracker);
            std::vector<std::unique_ptr<BatchJob>> jobs;
            jobs.push_back(std::make_unique<DownloadJob>(batch, 1, url, o));
            QSignalSpy finished(&runner, &BatchRunner::batch_finished);
            QSignalSpy ended(&runner, &BatchRunner::job_finished);
            runner.start(std::move(jobs), 1);
            // The count is looked at first because wait() waits for a new emission: if the batch
            // had already finished, it would run into its timeout.
            QVERIFY(finished.count() == 1 || finished.wait(60000));
            QCOMPARE(ended.at(0).at(1).value<JobState>(), JobState::Done);
            QVERIFY2(QFileInfo::exists(out.filePath(expected)),
                     qPrintable(files_below(out.path()).join(QLatin1Char('|'))));
        }
    }

private:
    QTemporaryDir _root;
    // Declared after `_root` and so destroyed before it: the folder outlives the server that reads
    // from it.
    std::unique_ptr<fixtures::MediaServer> _server;
};

QTEST_GUILESS_MAIN(TestItemDownloads)
#include "test_item_downloads.moc"
