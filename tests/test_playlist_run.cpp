// A playlist's entries as jobs of their own in the batch's lanes: the real engine against a
// throttled loopback feed of short tones.

#include <algorithm>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/batch/batch_runner.h"
#include "core/batch/download_job.h"
#include "core/batch/playlist_run.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "fixtures/feeds.h"
#include "fixtures/server.h"

using namespace orvella;

namespace {

// Loads the records from the file on disk, not from the store's memory, so a test sees only what
// was really saved. The list comes newest first: the retry test finds its second record at the
// front.
QJsonArray records(HistoryStore& history) {
    history.flush(); // saved on the store's own thread
    return history_load(history.path()).items;
}

// A playlist's record keeps its file list inside the filename field, as the prefix playlist_files:
// followed by a JSON array of paths. The prefix is 15 characters long, so mid(15) leaves just the
// array. A record without the prefix gives an empty list, which then fails the callers' size
// checks.
QStringList record_files(const QJsonObject& record) {
    QStringList files;
    const QString name = record.value(QStringLiteral("filename")).toString();
    if (!name.startsWith(QLatin1String("playlist_files:")))
        return files;
    for (const QJsonValue v : QJsonDocument::fromJson(name.mid(15).toUtf8()).array())
        files << v.toString();
    return files;
}

// The paths the server was asked for, in order.
QStringList requested_paths(const fixtures::MediaServer& server) {
    // The list covers everything asked for since the server started, not just the current test.
    // Callers therefore take the list before a run and cut that many entries off the later one
    // with mid(before.size()).
    QNetworkAccessManager http;
    QNetworkReply* reply = http.get(QNetworkRequest(QUrl(server.url(QStringLiteral("_requests")))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The spy is connected before this check, so a reply that finishes in between is not missed.
    // wait() runs the event loop the request needs; after ten seconds the code goes on with
    // whatever has arrived.
    if (!reply->isFinished())
        finished.wait(10000);
    QStringList paths;
    for (const QByteArray& line : reply->readAll().split('\n')) {
        // Splitting at line ends leaves an empty piece after the last one, which is no request. In
        // the other lines the path is the first word.
        if (!line.isEmpty())
            paths << QString::fromUtf8(line.split(' ').value(0));
    }
    reply->deleteLater();
    return paths;
}

} // namespace

// Every test builds its own feed, PlaylistRun and BatchRunner on the stack, while the server runs
// for the whole class. The playlist makes the jobs, the runner works through them in its lanes,
// and the tests then compare the playlist's state, the History file and the server's request list.
class TestPlaylistRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Registered before any spy is made, so that QSignalSpy can keep these signal arguments
        // and value<>() can read them back.
        qRegisterMetaType<JobState>();
        qRegisterMetaType<BatchSummary>();
        // The server hands out the files under _root, which is where the feeds write their
        // entries.
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
    }
    void cleanupTestCase() { _server.reset(); }

    // Gives each test an empty history and a fresh batch. The batch gets only a plain pointer to
    // the history store, so no job may still be running when cleanup() destroys that store.
    void init() {
        QVERIFY(_out.isValid() && _config.isValid());
        _history = std::make_unique<HistoryStore>(_config.path());
        _batch = std::make_shared<DownloadBatchContext>();
        _batch->options.outdir = _out.path();
        // Audio only with mp3 fixes the ending of the saved files, which the tests look for by
        // name.
        _batch->options.audio_only = true;
        _batch->options.container = QStringLiteral("mp3");
        _batch->history = _history.get();
        _batch->mark_start();
    }
    // The store goes first, because it saves into the config folder from its own thread. Both
    // folders are then removed with their contents and made again under the same path, so the
    // QTemporaryDir objects stay usable for the next test.
    void cleanup() {
        _history.reset();
        QDir(_out.path()).removeRecursively();
        QDir().mkpath(_out.path());
        QDir(_config.path()).removeRecursively();
        QDir().mkpath(_config.path());
    }

    // Twelve entries in four lanes: never more than four engines at once, four at some point, and
    // one History record naming every entry's file.
    void entries_share_the_lanes_and_make_one_record() {
        // The entries' addresses go through slow/, so that the downloads last long enough to
        // overlap in the lanes.
        fixtures::GrowingFeed feed(_root.path(), QStringLiteral("Lanes Mix"),
                                   _server->url(QStringLiteral("slow/")), QStringLiteral("lanes.xml"));
        QVERIFY(feed.grow(12, true));
        PlaylistRun playlist(_batch, 1, feed.url(), range(12));
        // The lambda reads the batch's options at the moment it is called, so it needs this test
        // object and its _batch alive for as long as the playlist may ask.
        playlist.set_options_source([this] { return _batch->options; });
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        // The number of running jobs can only rise when one starts, so sampling it at every
        // job_started finds the true peak.
        int most = 0;
        connect(&runner, &BatchRunner::job_started, this,
                [&] { most = std::max(most, runner.running_count()); });
        QSignalSpy ended(&playlist, &PlaylistRun::finished);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        QVERIFY(runner.start(playlist.make_jobs(), 4));
        QCOMPARE(runner.size(), 12);
        QVERIFY(finished.wait(180000));
        // Equality checks both sides: 5 would mean the lane limit was broken, 3 that the lanes
        // were never all in use.
        QCOMPARE(most, 4);
        // Twelve jobs ended, but the playlist reports once for the round as a whole.
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().value<JobState>(), JobState::Done);
        QCOMPARE(playlist.progress_text(), QStringLiteral("12 of 12 done"));
        QCOMPARE(playlist.percent(), 100);
        const QJsonArray saved = records(*_history);
        QCOMPARE(saved.size(), 1);
        const QJsonObject record = saved.first().toObject();
        QCOMPARE(record.value(QStringLiteral("type")).toString(), QStringLiteral("playlist"));
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QCOMPARE(record.value(QStringLiteral("url")).toString(), feed.url());
        QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("Lanes Mix"));
        const QStringList files = record_files(record);
        QCOMPARE(files.size(), 12);
        // The files stand in playlist order, whatever order the four lanes finished in: index 0
        // must end with lanes-entry-1.mp3 and index 11 with lanes-entry-12.mp3.
        for (int n = 1; n <= 12; ++n)
            QVERIFY2(files.at(n - 1).endsWith(QStringLiteral("lanes-entry-%1.mp3").arg(n)),
                     qPrintable(files.join(QLatin1Char('|'))));
        for (const QString& file : files)
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
    }

    // An entry whose file is gone fails alone; the others are saved, and a retry runs only it.
    void an_entry_fails_alone_and_is_retried() {
        fixtures::GrowingFeed feed(_root.path(), QStringLiteral("Gap Mix"), _server->url(QString()),
                                   QStringLiteral("gap.xml"));
        QVERIFY(feed.grow(3, true));
        // Only the file is moved away; the feed still lists entry 2, so its job starts and finds
        // nothing to fetch. Moving the file back later lets the same entry succeed.
        const QString missing = _root.filePath(feed.file(2));
        const QString aside = missing + QStringLiteral(".aside");
        QVERIFY(QFile::rename(missing, aside));
        PlaylistRun playlist(_batch, 1, feed.url(), range(3));
        playlist.set_options_source([this] { return _batch->options; });
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy ended(&playlist, &PlaylistRun::finished);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        QVERIFY(runner.start(playlist.make_jobs(), 3));
        QVERIFY(finished.wait(120000));
        QCOMPARE(finished.first().first().value<BatchSummary>().failed, 1);
        QCOMPARE(ended.count(), 1);
        // One failed entry makes the whole round Failed, although the other two were saved. The
        // History record below still says completed and carries the failure in its error text.
        QCOMPARE(ended.first().first().value<JobState>(), JobState::Failed);
        QCOMPARE(playlist.entries().at(0).state, JobState::Done);
        // entries() counts from 0 while entry numbers count from 1, so position 1 is the entry
        // that the error text calls Entry 2.
        QCOMPARE(playlist.entries().at(1).state, JobState::Failed);
        QCOMPARE(playlist.entries().at(2).state, JobState::Done);
        QCOMPARE(playlist.progress_text(), QStringLiteral("2 of 3 done \u00b7 1 failed"));
        QJsonArray saved = records(*_history);
        QCOMPARE(saved.size(), 1);
        QJsonObject record = saved.first().toObject();
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QCOMPARE(record_files(record).size(), 2);
        const QString error = record.value(QStringLiteral("error")).toString();
        QVERIFY2(error.startsWith(QStringLiteral("Saved 2 of 3 entries. Failed:\nEntry 2: ")),
                 qPrintable(error));

        QVERIFY(QFile::rename(aside, missing));
        // Asking the same playlist for jobs again gives only the entries not yet done: 3 entries
        // less 2 saved leaves 1.
        std::vector<std::unique_ptr<BatchJob>> again = playlist.make_jobs();
        QCOMPARE(again.size(), size_t(1));
        const QStringList before = requested_paths(*_server);
        finished.clear();
        QVERIFY(runner.start(std::move(again), 3));
        QVERIFY(finished.wait(120000));
        // This spy was not cleared, so it counts both rounds: one Failed, then one Done.
        QCOMPARE(ended.count(), 2);
        QCOMPARE(ended.last().first().value<JobState>(), JobState::Done);
        QCOMPARE(playlist.progress_text(), QStringLiteral("3 of 3 done"));
        // Only the retried entry's file was fetched again.
        const QStringList fetched = requested_paths(*_server).mid(before.size());
        QVERIFY2(fetched.contains(QLatin1Char('/') + feed.file(2)),
                 qPrintable(fetched.join(QLatin1Char(' '))));
        QVERIFY2(!fetched.contains(QLatin1Char('/') + feed.file(1)),
                 qPrintable(fetched.join(QLatin1Char(' '))));
        // The retry adds a second record and leaves the first in place. The new one, at the front,
        // names all 3 files, the 2 from the first round included, and has no error key at all.
        saved = records(*_history);
        QCOMPARE(saved.size(), 2);
        record = saved.first().toObject();
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QVERIFY(!record.contains(QStringLiteral("error")));
        QCOMPARE(record_files(record).size(), 3);
    }

    // After a restart the entries done before stay done: only the rest is downloaded, and the
    // record names the files of both runs.
    void resume_keeps_the_entries_done() {
        fixtures::GrowingFeed feed(_root.path(), QStringLiteral("Resume Mix"), _server->url(QString()),
                                   QStringLiteral("resume.xml"));
        QVERIFY(feed.grow(4, true));
        const QString earlier = _out.filePath(QStringLiteral("resume-entry-1.mp3"));
        // Puts entry 1's source file under the name its finished download would have, as if an
        // earlier run had saved it.
        QVERIFY(QFile::copy(_root.filePath(feed.file(1)), earlier));
        PlaylistRun playlist(_batch, 1, feed.url(), range(4));
        playlist.set_options_source([this] { return _batch->options; });
        // Entries 1 and 2 are given as done, but a file is named for entry 1 only. The record at
        // the end therefore has 3 files, not 4: this one and the two downloaded now.
        playlist.set_finished_before({1, 2}, {earlier});
        // Entries done before count at once, before any job has been made.
        QCOMPARE(playlist.progress_text(), QStringLiteral("2 of 4 done"));
        const QStringList before = requested_paths(*_server);
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        std::vector<std::unique_ptr<BatchJob>> jobs = playlist.make_jobs();
        QCOMPARE(jobs.size(), size_t(2));
        QVERIFY(runner.start(std::move(jobs), 2));
        QVERIFY(finished.wait(120000));
        QCOMPARE(playlist.finished_indices(), (QList<int>{1, 2, 3, 4}));
        const QStringList fetched = requested_paths(*_server).mid(before.size());
        for (int n : {1, 2})
            QVERIFY2(!fetched.contains(QLatin1Char('/') + feed.file(n)),
                     qPrintable(fetched.join(QLatin1Char(' '))));
        for (int n : {3, 4})
            QVERIFY2(fetched.contains(QLatin1Char('/') + feed.file(n)),
                     qPrintable(fetched.join(QLatin1Char(' '))));
        const QJsonArray saved = records(*_history);
        QCOMPARE(saved.size(), 1);
        const QStringList files = record_files(saved.first().toObject());
        QCOMPARE(files.size(), 3);
        // Files from the earlier run come before those of this one.
        QCOMPARE(files.first(), earlier);
    }

    // Cancel ends the running entry and the ones that never started with it: no record, nothing
    // counted as done, every entry to run again.
    void cancel_ends_the_round_without_a_record() {
        fixtures::GrowingFeed feed(_root.path(), QStringLiteral("Stop Mix"),
                                   _server->url(QStringLiteral("slow/")), QStringLiteral("stop.xml"));
        QVERIFY(feed.grow(3, true));
        PlaylistRun playlist(_batch, 1, feed.url(), range(3));
        playlist.set_options_source([this] { return _batch->options; });
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy ended(&playlist, &PlaylistRun::finished);
        // With a single lane, entry 1 runs while entries 2 and 3 wait, so the cancel meets both
        // kinds.
        QVERIFY(runner.start(playlist.make_jobs(), 1));
        QTRY_VERIFY_WITH_TIMEOUT(playlist.count(JobState::Running) == 1, 30000);
        runner.cancel();
        // The checks that follow do not wait, so the playlist must have sent finished by the time
        // stop() returns.
        playlist.stop();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().value<JobState>(), JobState::Cancelled);
        QVERIFY(!playlist.active());
        QVERIFY(playlist.finished_indices().isEmpty());
        QCOMPARE(playlist.make_jobs().size(), size_t(3));
        QVERIFY(records(*_history).isEmpty());
        // The cancelled worker may need a moment to wind down. It has to be gone before the
        // tracker and the history store are destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(!tracker.any_running(), 10000);
    }

private:
    // Entry numbers start at 1: range(3) gives 1, 2, 3, and range(0) an empty list.
    static QList<int> range(int count) {
        QList<int> indices;
        for (int n = 1; n <= count; ++n)
            indices << n;
        return indices;
    }

    QTemporaryDir _root;
    QTemporaryDir _out;
    QTemporaryDir _config;
    // Declared after the folders, so it would be destroyed before the one it serves from.
    std::unique_ptr<fixtures::MediaServer> _server;
    std::unique_ptr<HistoryStore> _history;
    std::shared_ptr<DownloadBatchContext> _batch;
};

QTEST_GUILESS_MAIN(TestPlaylistRun)
#include "test_playlist_run.moc"
