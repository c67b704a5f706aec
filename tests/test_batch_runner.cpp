// The batch runner without any widget: scheduling with stand-in jobs, then real downloads through
// the engine against a loopback server and real conversions through ffmpeg.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/batch/batch_runner.h"
#include "core/batch/convert_job.h"
#include "core/batch/download_job.h"
#include "core/convert/converter_worker.h"
#include "core/engine/engine.h"
#include "core/platform/base_worker.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

// A worker that runs until its gate opens; `deaf` ones ignore cancel, as a worker stuck in a
// call that cannot be interrupted would.
class GateWorker : public CancellableWorker {
    Q_OBJECT

public:
    // The worker runs nothing until it is started, and it has no end of its own: without a cancel
    // it heeds or a call to open(), its thread polls forever, so a test must provide one of the
    // two.
    explicit GateWorker(bool deaf)
        : _deaf(deaf) {}
    // Called from the test's thread. The result is stored before the permit is released, so run(),
    // which reads it only after taking the permit, sees the right outcome. Opening the gate before
    // the thread has begun works too, since the permit stays in the semaphore until it is taken.
    void open(bool ok) {
        _ok = ok;
        _gate.release();
    }

signals:
    void finished_ok();
    void failed();

protected:
    // Waits for the gate in steps of 5 ms instead of blocking, so that a cancel is noticed about
    // one step later. A cancelled worker that listens returns without sending either signal. A
    // deaf one keeps waiting for the gate and then still sends its result, long after the cancel,
    // which is the late signal GateJob has to ignore.
    void run() override {
        while (!_gate.tryAcquire(1, 5)) {
            if (cancelled() && !_deaf)
                return;
        }
        if (_ok)
            emit finished_ok();
        else
            emit failed();
    }

private:
    const bool _deaf;
    // Atomic because the test's thread writes it while the worker's thread may be running.
    std::atomic_bool _ok{true};
    // Starts without a permit, so the gate is closed until open() releases one.
    QSemaphore _gate;
};

// A job whose worker the test lets go when it likes.
class GateJob : public BatchJob {
    Q_OBJECT

public:
    explicit GateJob(bool deaf = false)
        : _deaf(deaf) {}
    // Stores the label and the worker for the test to look at, so an empty label shows that a job
    // was never started. The job is the context object of both connections, so the handlers run in
    // the job's thread although the worker emits from its own.
    CancellableWorker* make_worker(const QString& place) override {
        label = place;
        auto* w = new GateWorker(_deaf);
        worker = w;
        connect(w, &GateWorker::finished_ok, this, [this, w] {
            // Only the current worker may end the job. After on_cancelled() the pointer is null,
            // so a late result from a deaf worker fails this comparison and cannot turn a
            // cancelled job into a finished one. The captured pointer is compared and not
            // dereferenced.
            if (worker == w)
                finish(JobState::Done, QStringLiteral("ok"));
        });
        connect(w, &GateWorker::failed, this, [this, w] {
            if (worker == w)
                finish(JobState::Failed, QStringLiteral("no"));
        });
        // The job keeps only a QPointer to the worker and does not delete it; the tests expect it
        // to be gone once its thread has returned.
        return w;
    }
    // Forgetting the worker is what makes the handlers in make_worker() drop its later signals. A
    // test that still needs the worker after a cancel must copy the pointer beforehand.
    void on_cancelled() override { worker = nullptr; }
    // Lets the test set the progress directly, as the gate worker reports none.
    void set_percent(int percent) { report_progress(percent); }

    // Becomes null by itself when the worker is deleted, so a test can both wait for it to be set
    // and check it without holding a dangling pointer.
    QPointer<GateWorker> worker;
    QString label;

private:
    const bool _deaf;
};

// Ownership leaves with the returned vector, while `out` receives plain pointers in the same
// order, so that gates[i] steers the runner's job i. These pointers are good only as long as the
// runner keeps the jobs. `out` is appended to, not cleared.
std::vector<std::unique_ptr<BatchJob>> gate_jobs(int count, std::vector<GateJob*>& out, bool deaf = false) {
    std::vector<std::unique_ptr<BatchJob>> jobs;
    for (int i = 0; i < count; ++i) {
        auto job = std::make_unique<GateJob>(deaf);
        out.push_back(job.get());
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// Reads the states of the jobs rather than the runner's own counter. The result is in ascending
// order, so it can be compared directly with a list such as {0, 1}.
QList<int> running_indexes(const BatchRunner& runner) {
    QList<int> indexes;
    for (int i = 0; i < runner.size(); ++i) {
        if (runner.job(i)->state() == JobState::Running)
            indexes << i;
    }
    return indexes;
}

// Engine programs started by this test process.
int engines() {
    // The engine can show up under its own name or as a python3 process with yt_dlp among its
    // arguments, so the two counts are added.
    return fixtures::children_named(QStringLiteral("yt-dlp")) +
           fixtures::processes_with_arg(QStringLiteral("yt_dlp"), QStringLiteral("python3"));
}

// Runs one address through a runner and waits for the batch to end.
DownloadJob* run_one(BatchRunner& runner, const std::shared_ptr<DownloadBatchContext>& batch,
                     const QString& url) {
    std::vector<std::unique_ptr<BatchJob>> jobs;
    jobs.push_back(std::make_unique<DownloadJob>(batch, 1, url, batch->options));
    QSignalSpy finished(&runner, &BatchRunner::batch_finished);
    runner.start(std::move(jobs), 1);
    // After two minutes without an end the caller gets null, so it has to check the result before
    // using it.
    if (!finished.wait(120000))
        return nullptr;
    // The cast holds because the only job put in above is a DownloadJob. The runner still owns it,
    // so the pointer must not be used after the runner is gone or has begun another batch.
    return static_cast<DownloadJob*>(runner.job(0));
}

} // namespace

// Qt Test calls each private slot as a test of its own. The tests share only the media folder and
// the server, which are set up once; trackers, runners, output folders and histories are local to
// a test. Files a test adds to the shared folder are removed at its end, but a failed check
// returns early and leaves them there.
class TestBatchRunner : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The signal spies keep arguments as QVariant, and reading them back with
        // value<JobState>() or value<BatchSummary>() needs both types known to the meta-type
        // system, so this comes before any spy is made.
        qRegisterMetaType<JobState>();
        qRegisterMetaType<BatchSummary>();
        QVERIFY(fixtures::make_download_media(QDir(_root.path())));
        // Two sites' media of the same file name, different in content.
        QVERIFY(QDir().mkpath(_root.filePath(QStringLiteral("one"))));
        QVERIFY(QDir().mkpath(_root.filePath(QStringLiteral("two"))));
        // The lengths, 2 s here and 3 s for the other one, are how a later test tells the two
        // files apart, since their names are the same.
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("one/video.mp4")), 2.0));
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("two/video.mp4")), 3.0, QString(),
                                     QStringLiteral("160x120")));
        QVERIFY(fixtures::make_hls(_root.filePath(QStringLiteral("one/hls")), 2.0));
        QVERIFY(fixtures::make_hls(_root.filePath(QStringLiteral("two/hls")), 3.0));
        // The server hands out what lies under the shared folder, so a test can offer a new file
        // just by copying it there.
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        // The feed contains full addresses of its two entries, so it can be written only once the
        // server is up and its address is known.
        QVERIFY(fixtures::write_junk_feed(QDir(_root.path()), _server->url(QStringLiteral("a.mp3")),
                                          _server->url(QStringLiteral("b.mp3"))));
    }

    // Stops the server while the folder it serves still exists; the folder goes only with the test
    // object.
    void cleanupTestCase() { _server.reset(); }

    // ---- scheduling ----

    // The batch's bar is the mean of its items: a finished item and one at 53 % are 76 %, never 100 %.
    void overall_percent_is_the_mean_data() {
        QTest::addColumn<int>("lanes");
        QTest::addColumn<QList<int>>("percents"); // -1: the job has finished; -2: it waits for a lane
        QTest::addColumn<int>("overall");
        // A finished job counts as 100: (100 + 53) / 2 = 76.5, and the fraction is cut off to give
        // 76.
        QTest::addRow("one done, one at 53") << 2 << QList<int>{-1, 53} << 76;
        // A waiting job counts as 0 but still belongs to the divisor: (100 + 53 + 0) / 3 = 51.
        QTest::addRow("one lane, the second waits") << 1 << QList<int>{-1, 53, -2} << 51;
        // No job has finished here: (10 + 20 + 90) / 3 = 40.
        QTest::addRow("three running") << 3 << QList<int>{10, 20, 90} << 40;
    }
    void overall_percent_is_the_mean() {
        QFETCH(int, lanes);
        QFETCH(QList<int>, percents);
        QFETCH(int, overall);
        // Declared before the runner that is given it, so it is destroyed after the runner. The
        // other tests keep the same order.
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        std::vector<GateJob*> gates;
        QVERIFY(runner.start(gate_jobs(int(percents.size()), gates), lanes));
        for (qsizetype i = 0; i < percents.size(); ++i) {
            GateJob* gate = gates[static_cast<size_t>(i)];
            // With one lane, the first job has ended and the second holds the lane by the time
            // this is reached, so the third must still be waiting and has no worker to steer.
            if (percents[i] == -2) {
                QCOMPARE(gate->state(), JobState::Waiting);
                continue;
            }
            // With a single lane the second job gets its worker only after the end of the first
            // has been handled, so the worker has to be waited for.
            QTRY_VERIFY(gate->worker);
            if (percents[i] < 0) {
                gate->worker->open(true);
                // Waiting for the state matters: the result arrives through the event loop, and
                // the mean must not be read before it has been counted.
                QTRY_COMPARE(gate->state(), JobState::Done);
            } else {
                gate->set_percent(percents[i]);
            }
        }
        QCOMPARE(runner.overall_percent(), overall);
        // The jobs that only reported a percentage are still running and their gates stay shut, so
        // the cancel is what ends their workers.
        runner.cancel();
        QTRY_VERIFY(!runner.running());
    }

    void lanes_bound_the_jobs_at_once_data() {
        QTest::addColumn<int>("lanes");
        QTest::addColumn<int>("jobs");
        QTest::addRow("one lane") << 1 << 4;
        QTest::addRow("two lanes") << 2 << 5;
        // Here the jobs are the limit: with six lanes and three jobs the peak checked below is
        // min(6, 3) = 3.
        QTest::addRow("more lanes than jobs") << 6 << 3;
    }
    void lanes_bound_the_jobs_at_once() {
        QFETCH(int, lanes);
        QFETCH(int, jobs);
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy started(&runner, &BatchRunner::job_started);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        std::vector<GateJob*> gates;
        QVERIFY(runner.start(gate_jobs(jobs, gates), lanes));
        QVERIFY(!runner.start({}, 1)); // one batch at a time
        int most = 0;
        // Jobs start in order and never more than the lanes allow; each ending lets the next in.
        for (int done = 0; done < jobs; ++done) {
            // The gates are opened in index order, so the job whose turn it is must be running by
            // now, whether it started with the batch or took over a lane that became free.
            QTRY_VERIFY(running_indexes(runner).contains(done));
            most = std::max(most, runner.running_count());
            QVERIFY(runner.running_count() <= lanes);
            QVERIFY(gates[static_cast<size_t>(done)]->worker);
            // Only job 1 is made to fail. Each row has at least three jobs, so every row also
            // shows that the jobs after a failure still run, and the summary must read jobs - 1
            // done and 1 failed.
            gates[static_cast<size_t>(done)]->worker->open(done != 1);
            // Lets one end be counted before the next gate opens, so the running jobs are looked
            // at after each single change.
            QTRY_COMPARE(runner.ended_count(), done + 1);
        }
        QTRY_COMPARE(finished.count(), 1);
        // The checks in the loop only prove that the limit is not exceeded. This one proves that
        // it is reached: 2 for two lanes and five jobs, 3 for six lanes and three jobs.
        QCOMPARE(most, std::min(lanes, jobs));
        QCOMPARE(started.count(), jobs);
        for (int i = 0; i < jobs; ++i)
            QCOMPARE(started.at(i).at(1).toString(), QStringLiteral("[%1/%2]").arg(i + 1).arg(jobs));
        const auto summary = finished.first().first().value<BatchSummary>();
        QCOMPARE(summary.total, jobs);
        QCOMPARE(summary.done, jobs - 1);
        QCOMPARE(summary.failed, 1); // a failure lets the batch go on
        QVERIFY(!summary.was_cancelled);
        QVERIFY(!runner.running());
        // A worker sends its result from inside run(), so the batch can end a moment before the
        // last thread has returned; hence the wait.
        QTRY_VERIFY(!tracker.any_running());
    }

    void removing_and_stopping_single_jobs() {
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy job_finished(&runner, &BatchRunner::job_finished);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        std::vector<GateJob*> gates;
        runner.start(gate_jobs(5, gates), 2);
        // Checked without waiting: the first two jobs are started within start() itself.
        QCOMPARE(running_indexes(runner), QList<int>({0, 1}));
        // A waiting job taken out never starts and leaves the total; a running one stopped is
        // cancelled and the next waiting one takes its lane.
        runner.remove_job(4);
        // Only the total shrinks. The job object is kept by the runner, which is why gates[4] can
        // still be read at the end of the test.
        QCOMPARE(runner.total(), 4);
        // Copied before the cancel, because on_cancelled() clears the job's own pointer and the
        // worker's deletion could then no longer be observed.
        QPointer<GateWorker> stopped = gates[0]->worker;
        runner.cancel_job(0);
        QCOMPARE(runner.job(0)->state(), JobState::Cancelled);
        QTRY_COMPARE(running_indexes(runner), QList<int>({1, 2}));
        // The label is made when the job starts, after job 4 was taken out, so the third job reads
        // 3 of 4 and not 3 of 5.
        QCOMPARE(gates[2]->label, QStringLiteral("[3/4]"));
        QTRY_VERIFY(stopped.isNull()); // deleted once its thread returned
        // Taking out a running job is refused: it is stopped instead.
        runner.remove_job(1);
        QCOMPARE(runner.total(), 4);
        // Job 1 is still running after the refused removal and ends in the normal way. Job 3 gets
        // a worker only when 1 or 2 has ended, so each worker is waited for before its gate is
        // opened.
        for (int i : {1, 2, 3}) {
            QTRY_VERIFY(gates[static_cast<size_t>(i)]->worker);
            gates[static_cast<size_t>(i)]->worker->open(true);
        }
        QTRY_COMPARE(finished.count(), 1);
        // The removed job has the state Cancelled but is left out of the summary: jobs 1, 2 and 3
        // are done and job 0 is cancelled, which makes the total of 4.
        QCOMPARE(gates[4]->state(), JobState::Cancelled);
        QVERIFY(gates[4]->label.isEmpty());
        const auto summary = finished.first().first().value<BatchSummary>();
        QCOMPARE(summary.total, 4);
        QCOMPARE(summary.done, 3);
        QCOMPARE(summary.cancelled, 1);
    }

    void raising_the_lanes_starts_more_at_once() {
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        std::vector<GateJob*> gates;
        runner.start(gate_jobs(4, gates), 1);
        QCOMPARE(runner.running_count(), 1);
        runner.set_lanes(3);
        // Two of the three waiting jobs start because of the new limit alone; no job has ended and
        // no gate has been opened.
        QTRY_COMPARE(runner.running_count(), 3);
        runner.cancel();
    }

    void jobs_added_join_the_running_batch_or_start_one() {
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        std::vector<GateJob*> gates;
        // Nothing runs: the job starts a batch of its own.
        auto first = std::make_unique<GateJob>();
        gates.push_back(first.get());
        runner.add(std::move(first), 1);
        // add() on an idle runner starts the batch before it returns, so neither of these checks
        // has to wait.
        QVERIFY(runner.running());
        QCOMPARE(running_indexes(runner), QList<int>({0}));
        // Added while it runs: it waits for a lane in the same batch and reports under its index.
        for (int lanes : {1, 2}) {
            auto more = std::make_unique<GateJob>();
            gates.push_back(more.get());
            // The lane count comes with each added job and applies to the running batch: with 1
            // the second job has to wait, with 2 a lane opens for it.
            runner.add(std::move(more), lanes);
        }
        QCOMPARE(runner.total(), 3);
        // The third brought a second lane: the second job starts at once, the third waits.
        QCOMPARE(running_indexes(runner), QList<int>({0, 1}));
        // The second job started only when the third was added, so the total in its label is
        // already 3.
        QCOMPARE(gates[1]->label, QStringLiteral("[2/3]"));
        QCOMPARE(gates[2]->state(), JobState::Waiting);
        QSignalSpy job_finished(&runner, &BatchRunner::job_finished);
        gates[0]->worker->open(true);
        gates[1]->worker->open(true);
        // The third job has no worker until one of the first two has ended and given up its lane.
        QTRY_VERIFY(gates[2]->worker);
        gates[2]->worker->open(false);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(job_finished.count(), 3);
        QCOMPARE(job_finished.last().at(0).toInt(), 2);
        QCOMPARE(job_finished.last().at(1).value<JobState>(), JobState::Failed);
        const auto summary = finished.first().first().value<BatchSummary>();
        QCOMPARE(summary.total, 3);
        QCOMPARE(summary.done, 2);
        QCOMPARE(summary.failed, 1);
        // After the batch, the next job starts a new one.
        auto third = std::make_unique<GateJob>();
        // Taken before the move, after which `third` is null and the runner owns the job.
        GateJob* gate = third.get();
        runner.add(std::move(third), 1);
        // The new batch counts from scratch: the three jobs of the ended one are no longer part of
        // the total.
        QCOMPARE(runner.total(), 1);
        QTRY_VERIFY(gate->worker);
        gate->worker->open(true);
        QTRY_COMPARE(finished.count(), 2);
        QTRY_VERIFY(!tracker.any_running());
    }

    void cancel_stops_every_job_without_waiting() {
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy job_finished(&runner, &BatchRunner::job_finished);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        std::vector<GateJob*> gates;
        // Deaf workers: a cancel that waited for them would hang here.
        runner.start(gate_jobs(5, gates, true), 3);
        // These copies outlive the cancel. The jobs drop their own pointers in on_cancelled(), and
        // without the copies the deaf workers could neither be opened nor watched until they are
        // deleted.
        QList<QPointer<GateWorker>> workers;
        for (int i = 0; i < 3; ++i)
            workers << gates[static_cast<size_t>(i)]->worker;
        // Makes sure the three threads are really running, so the cancel below meets workers that
        // are busy in their loop.
        QTRY_VERIFY(
            std::all_of(workers.begin(), workers.end(), [](const auto& w) { return w->isRunning(); }));
        runner.cancel();
        // The batch has ended before cancel returned, with every running job told.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!runner.running());
        const auto summary = finished.first().first().value<BatchSummary>();
        QVERIFY(summary.was_cancelled);
        // Only the three running jobs count as cancelled. The two that had not started stay
        // Waiting, send no job_finished and are found in the summary only through the total.
        QCOMPARE(summary.cancelled, 3);
        QCOMPARE(job_finished.count(), 3);
        for (const auto& w : std::as_const(workers))
            QVERIFY(w && w->cancelled());
        for (int i = 3; i < 5; ++i)
            QCOMPARE(gates[static_cast<size_t>(i)]->state(), JobState::Waiting);
        // What the deaf workers send at last is dropped; they are deleted once they return.
        for (const auto& w : std::as_const(workers))
            w->open(true);
        // Each worker object must disappear after its thread has returned, although its job no
        // longer knows it.
        QTRY_VERIFY(std::all_of(workers.begin(), workers.end(), [](const auto& w) { return w.isNull(); }));
        // The count is still the three ends reported by the cancel: the successes sent by the
        // opened workers added none, and the states below stay Cancelled.
        QCOMPARE(job_finished.count(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(gates[static_cast<size_t>(i)]->state(), JobState::Cancelled);
    }

    // ---- downloads through the engine ----

    void downloads_go_on_after_a_failure_and_are_recorded() {
        QTemporaryDir out;
        QTemporaryDir config;
        // The batch keeps a plain pointer to this store, so it is declared before the runner and
        // outlives the jobs that record into it.
        HistoryStore history(config.path());
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options.outdir = out.path();
        batch->options.container = QStringLiteral("mp4");
        batch->history = &history;
        batch->mark_start();
        QVERIFY(QFile::copy(_root.filePath(QStringLiteral("clip.mp4")),
                            _root.filePath(QStringLiteral("Song (Official Video).mp4"))));
        // The file copied above carries this tag in its name, so cleaning has something to remove:
        // "Song (Official Video).mp4" must become "Song.mp4".
        batch->clean_tags = QStringList{QStringLiteral("Official Video")};
        const QStringList urls = {_server->url(QStringLiteral("Song%20(Official%20Video).mp4")),
                                  _server->url(QStringLiteral("missing.mp4")),
                                  _server->url(QStringLiteral("clip.mp4"))};
        std::vector<std::unique_ptr<BatchJob>> jobs;
        quint64 id = 1;
        for (const QString& url : urls)
            jobs.push_back(std::make_unique<DownloadJob>(batch, id++, url, batch->options));
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        QSignalSpy statuses(&runner, &BatchRunner::job_status);
        // A single lane makes the jobs end in the order of the addresses, and the positions of the
        // history records below depend on that.
        runner.start(std::move(jobs), 1);
        QVERIFY(finished.wait(120000));
        const auto summary = finished.first().first().value<BatchSummary>();
        QCOMPARE(summary.done, 2);
        QCOMPARE(summary.failed, 1);
        QCOMPARE(runner.job(0)->state(), JobState::Done);
        QCOMPARE(runner.job(1)->state(), JobState::Failed);
        QVERIFY(runner.job(1)->text().contains(QStringLiteral("404")));
        QCOMPARE(runner.job(2)->state(), JobState::Done);

        // The cleaner's rename happened, and the history names the file as it is now.
        auto* cleaned = static_cast<DownloadJob*>(runner.job(0));
        QCOMPARE(cleaned->renamed(), QStringList{QStringLiteral("Song.mp4")});
        QCOMPARE(cleaned->saved_files(), QStringList{out.filePath(QStringLiteral("Song.mp4"))});
        QVERIFY(runner.job(0)->text().startsWith(QStringLiteral("Song.mp4 (")));
        QVERIFY(history.flush());                                      // saved on the store's own thread
        const QJsonArray records = history_load(history.path()).items; // newest first
        // The failed download has a record as well. Newest first means that index 2 is the first
        // address, 1 the missing file and 0 the last clip.
        QCOMPARE(records.size(), 3);
        const QJsonObject song = records.at(2).toObject();
        QCOMPARE(song.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QCOMPARE(song.value(QStringLiteral("filepath")).toString(), out.filePath(QStringLiteral("Song.mp4")));
        QVERIFY(song.value(QStringLiteral("filesize_bytes")).toInteger() > 0);
        const QJsonObject failed = records.at(1).toObject();
        QCOMPARE(failed.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
        // Nothing was saved for this item, yet its record still has a name, which matches the last
        // part of its address.
        QCOMPARE(failed.value(QStringLiteral("filename")).toString(), QStringLiteral("missing.mp4"));
        QVERIFY(failed.value(QStringLiteral("error")).toString().contains(QStringLiteral("404")));
        QCOMPARE(records.at(0).toObject().value(QStringLiteral("status")).toString(),
                 QStringLiteral("completed"));
        QFile::remove(_root.filePath(QStringLiteral("Song (Official Video).mp4")));
    }

    void archive_skips_are_skipped_and_asking_again_downloads_data() {
        QTest::addColumn<bool>("playlist");
        QTest::addRow("single address") << false;
        QTest::addRow("playlist") << true;
    }
    void archive_skips_are_skipped_and_asking_again_downloads() {
        QFETCH(bool, playlist);
        QTemporaryDir out;
        QTemporaryDir config;
        HistoryStore history(config.path());
        const QString url = _server->url(playlist ? QStringLiteral("junk.xml") : QStringLiteral("clip.mp4"));
        // Performs one complete batch with a context, tracker and runner of its own. What carries
        // over from run to run is the output folder, the archive file and the history, so a later
        // run sees what an earlier one left.
        const auto run = [&](bool archive) {
            auto batch = std::make_shared<DownloadBatchContext>();
            batch->options.outdir = out.path();
            batch->options.audio_only = playlist;
            batch->options.container = playlist ? QStringLiteral("m4a") : QStringLiteral("mp4");
            batch->options.playlist = playlist;
            batch->options.archive_path = config.filePath(QStringLiteral("archive.txt"));
            batch->history = &history;
            batch->mark_start();
            // The job gets its own copy of the options, so leaving the archive out for one item
            // does not change the options of the batch.
            DownloadOptions options = batch->options;
            if (!archive)
                options.archive_path.reset(); // what "Download again" does for its item
            std::vector<std::unique_ptr<BatchJob>> jobs;
            jobs.push_back(std::make_unique<DownloadJob>(batch, 1, url, options));
            WorkerTracker tracker;
            BatchRunner runner(tracker);
            QSignalSpy finished(&runner, &BatchRunner::batch_finished);
            runner.start(std::move(jobs), 1);
            if (!finished.wait(120000))
                return BatchSummary{};
            return finished.first().first().value<BatchSummary>();
        };
        QCOMPARE(run(true).done, 1);
        // Kept as the reference for both later runs: the skip must leave exactly these names, and
        // the repeated download must bring them back.
        const QStringList first = QDir(out.path()).entryList(QDir::Files);
        QVERIFY(!first.isEmpty());

        // The archive has it: counted and recorded as skipped, never as completed, no made-up file.
        const BatchSummary again = run(true);
        QCOMPARE(again.skipped, 1);
        QCOMPARE(again.done, 0);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), first);
        QVERIFY(history.flush()); // saved on the store's own thread
        QJsonObject record = history_load(history.path()).items.at(0).toObject();
        QCOMPARE(record.value(QStringLiteral("status")).toString(), HISTORY_STATUS_SKIPPED);
        // The engine writes NA for a field it does not know, so a name with this ending would be a
        // placeholder for a file that does not exist.
        QVERIFY2(!record.value(QStringLiteral("filename")).toString().endsWith(QStringLiteral(".NA")),
                 qPrintable(record.value(QStringLiteral("filename")).toString()));

        // Asked for again after the files were deleted: downloaded anew despite the archive.
        for (const QString& name : first)
            QVERIFY(QFile::remove(out.filePath(name)));
        // The archive file still lists the item from the first run; the download happens only
        // because this job's options do not point to it.
        QCOMPARE(run(false).done, 1);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), first);
        QVERIFY(history.flush()); // saved on the store's own thread
        record = history_load(history.path()).items.at(0).toObject();
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
    }

    // The archive knows a direct link by its address: the same file name from another address is
    // other media and is downloaded; the same address again is skipped.
    void same_file_name_from_another_address_is_downloaded_data() {
        QTest::addColumn<QString>("name");
        QTest::addRow("direct file") << QStringLiteral("video.mp4");
        QTest::addRow("HLS master playlist") << QStringLiteral("hls/master.m3u8");
    }
    void same_file_name_from_another_address_is_downloaded() {
        QFETCH(QString, name);
        QTemporaryDir out;
        QTemporaryDir config;
        HistoryStore history(config.path());
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options.outdir = out.path();
        batch->options.container = QStringLiteral("mp4");
        batch->options.archive_path = config.filePath(QStringLiteral("archive_video.txt"));
        batch->history = &history;
        batch->mark_start();
        // The first and third address are equal and the second differs only in its folder, so one
        // batch covers both cases: same name from elsewhere, and same address again.
        const QStringList urls = {_server->url(QStringLiteral("one/") + name),
                                  _server->url(QStringLiteral("two/") + name),
                                  _server->url(QStringLiteral("one/") + name)};
        std::vector<std::unique_ptr<BatchJob>> jobs;
        quint64 id = 1;
        for (const QString& url : urls)
            jobs.push_back(std::make_unique<DownloadJob>(batch, id++, url, batch->options));
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        // One lane ensures that the first address is finished and in the archive before the third,
        // its repeat, gets its turn.
        runner.start(std::move(jobs), 1);
        QVERIFY(finished.wait(120000));
        QCOMPARE(runner.job(0)->state(), JobState::Done);
        QCOMPARE(runner.job(1)->state(), JobState::Done);
        QCOMPARE(runner.job(2)->state(), JobState::Skipped);
        // Both downloads have the same file name on the server, so two files prove that the second
        // did not overwrite the first.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 2);
        // The two files are the two sites' media.
        const auto* first = static_cast<DownloadJob*>(runner.job(0));
        const auto* second = static_cast<DownloadJob*>(runner.job(1));
        QCOMPARE(first->saved_files().size(), 1);
        QCOMPARE(second->saved_files().size(), 1);
        // The tolerance of half a second keeps the two ranges apart, 1.5 to 2.5 s here and 2.5 to
        // 3.5 s below, so swapped files or the same media twice would fail.
        QVERIFY(std::abs(fixtures::duration_of(first->saved_files().first()) - 2.0) < 0.5);
        QVERIFY(std::abs(fixtures::duration_of(second->saved_files().first()) - 3.0) < 0.5);
    }

    // Three lanes, three addresses of one item (an address differs only in its fragment, which no
    // server sees): the first to start downloads it, the others wait for it and are then skipped
    // by the archive.
    void lanes_never_download_one_archive_item_twice() {
        QTemporaryDir out;
        QTemporaryDir config;
        const QString name = QStringLiteral("stream.mp4");
        QVERIFY(QFile::copy(_root.filePath(QStringLiteral("long.mp4")), _root.filePath(name)));
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options.outdir = out.path();
        batch->options.container = QStringLiteral("mp4");
        batch->options.archive_path = config.filePath(QStringLiteral("archive_video.txt"));
        batch->mark_start();
        std::vector<std::unique_ptr<BatchJob>> jobs;
        for (int i = 1; i <= 3; ++i)
            jobs.push_back(std::make_unique<DownloadJob>(
                batch, quint64(i), _server->url(QStringLiteral("slow/%1#part%2").arg(name).arg(i)),
                batch->options));
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        QSignalSpy statuses(&runner, &BatchRunner::job_status);
        // As many lanes as jobs, so that all three start together and compete for the item; with
        // one lane the archive alone would be enough to skip the later two.
        runner.start(std::move(jobs), 3);
        QVERIFY(finished.wait(180000));
        const auto summary = finished.first().first().value<BatchSummary>();
        QCOMPARE(summary.done, 1);
        QCOMPARE(summary.skipped, 2);
        // One file, whole (the engine takes its extension from the address, fragment and all).
        const QStringList files = QDir(out.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        // Equal size with the source shows that no second download wrote into the file or cut it
        // short.
        QCOMPARE(QFileInfo(out.filePath(files.first())).size(), QFileInfo(_root.filePath(name)).size());
        // The two held back said so while they waited.
        bool waited = false;
        // Looks through the status lines of all jobs, because which of the three starts the
        // download first is not fixed.
        for (const auto& status : std::as_const(statuses))
            waited = waited || status.at(1).toString().contains(QStringLiteral("Waiting"));
        QVERIFY(waited);
        QFile::remove(_root.filePath(name));
    }

    void playlist_record_keeps_the_history_text_form() {
        QTemporaryDir out;
        QTemporaryDir config;
        HistoryStore history(config.path());
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options.outdir = out.path();
        batch->options.audio_only = true;
        batch->options.container = QStringLiteral("m4a");
        batch->options.playlist = true;
        batch->clean_tags = QStringList{QStringLiteral("Official Audio"), QStringLiteral("HD")};
        batch->history = &history;
        batch->mark_start();
        std::vector<std::unique_ptr<BatchJob>> jobs;
        jobs.push_back(std::make_unique<DownloadJob>(batch, 1, _server->url(QStringLiteral("junk.xml")),
                                                     batch->options));
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        runner.start(std::move(jobs), 1);
        QVERIFY(finished.wait(120000));
        QCOMPARE(runner.job(0)->state(), JobState::Done);
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("Artist - First.m4a"))).isFile());
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("Artist - Second.m4a"))).isFile());
        QVERIFY(history.flush()); // saved on the store's own thread
        // For a playlist the file name field holds a text built from a prefix and a list, such as
        // playlist_files:["Artist - First.m4a", "Artist - Second.m4a"].
        const QString name =
            history_load(history.path()).items.at(0).toObject().value(QStringLiteral("filename")).toString();
        // The form every record of the file has: ", " between names, as the worker writes it.
        QVERIFY2(name.startsWith(QStringLiteral("playlist_files:[\"")), qPrintable(name));
        // The space after the comma is the point of this check: Qt's compact JSON writes none, so
        // a list produced that way would not match.
        QVERIFY2(name.contains(QStringLiteral(".m4a\", \"")), qPrintable(name));
        // Named as the engine names the playlist, for the History to show.
        QCOMPARE(
            history_load(history.path()).items.at(0).toObject().value(QStringLiteral("title")).toString(),
            QStringLiteral("Junk Mix"));
    }

    void parallel_downloads_and_a_cancel_that_ends_every_engine() {
        QTemporaryDir out;
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options.outdir = out.path();
        batch->options.container = QStringLiteral("mp4");
        batch->mark_start();
        std::vector<std::unique_ptr<BatchJob>> jobs;
        for (int i = 1; i <= 4; ++i) {
            // Each job gets a file name of its own, so the four are separate items and none has to
            // wait for another to finish the same one.
            const QString name = QStringLiteral("par%1.mp4").arg(i);
            QFile::copy(_root.filePath(QStringLiteral("long.mp4")), _root.filePath(name));
            jobs.push_back(std::make_unique<DownloadJob>(
                batch, quint64(i), _server->url(QStringLiteral("slow/") + name), batch->options));
        }
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        runner.start(std::move(jobs), 3);
        // A running job does not yet mean a running process, so the three engines get up to 30
        // seconds to appear.
        QTRY_COMPARE_WITH_TIMEOUT(engines(), 3, 30000);
        QCOMPARE(runner.running_count(), 3);
        QCOMPARE(runner.job(3)->state(), JobState::Waiting);
        runner.cancel();
        // Checked straight after the cancel, without waiting: the batch is over at once, while the
        // processes and threads get their time in the next two checks.
        QCOMPARE(finished.count(), 1);
        QVERIFY(finished.first().first().value<BatchSummary>().was_cancelled);
        QTRY_COMPARE_WITH_TIMEOUT(engines(), 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!tracker.any_running(), 10000);
        QCOMPARE(runner.job(3)->state(), JobState::Waiting);
        // No file with the final extension may be left directly in the output folder by a download
        // that was cut off.
        QVERIFY(QDir(out.path()).entryList({QStringLiteral("*.mp4")}, QDir::Files).isEmpty());
        for (int i = 1; i <= 4; ++i)
            QFile::remove(_root.filePath(QStringLiteral("par%1.mp4").arg(i)));
    }

    // The engine lists a playlist's entries but names no saved file: the record carries the count
    // and title, and the files that appeared in the folder are cleaned all the same.
    void playlist_without_saved_names_is_recorded_by_count_and_title() {
        QTemporaryDir bin;
        QTemporaryDir out;
        QTemporaryDir config;
        // Stands in for the engine: it puts the clip into the output folder and prints a playlist
        // description, but no line that names a saved file. Neither of the two entries, null and
        // 3, is an object with details, so only their number can be used.
        QVERIFY(fixtures::write_script(
            bin.filePath(QStringLiteral("yt-dlp")),
            "cp '" + QFile::encodeName(_root.filePath(QStringLiteral("clip.mp4"))) + "' '" +
                QFile::encodeName(out.filePath(QStringLiteral("Road Song (Official Video).mp4"))) +
                "'\necho '{\"title\": \"Road Mix\", \"entries\": [null, 3]}'\n"));
        // The script's folder comes first, so the name yt-dlp leads to it; the rest of PATH stays
        // because the script itself needs cp.
        fixtures::ScopedPath path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        HistoryStore history(config.path());
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options.outdir = out.path();
        batch->options.container = QStringLiteral("mp4");
        batch->options.playlist = true;
        batch->clean_tags = QStringList{QStringLiteral("Official Video")};
        batch->history = &history;
        batch->mark_start();
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        // The script ignores its arguments, so nothing has to answer at this address.
        const DownloadJob* job = run_one(runner, batch, QStringLiteral("http://127.0.0.1:9/list"));
        QVERIFY(job);
        QCOMPARE(job->state(), JobState::Done);
        // The file was never announced by name, so finding it without its tag shows that the
        // folder was searched for new files.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("Road Song.mp4")});
        QVERIFY(history.flush()); // saved on the store's own thread
        const QJsonArray records = history_load(history.path()).items;
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records.at(0).toObject();
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QCOMPARE(record.value(QStringLiteral("type")).toString(), QStringLiteral("playlist"));
        // Built from the two facts the engine did give: the number of entries, 2, and the title.
        QCOMPARE(record.value(QStringLiteral("filename")).toString(), QStringLiteral("playlist:2:Road Mix"));
        // With no single file to point at, the record names the output folder.
        QCOMPARE(record.value(QStringLiteral("filepath")).toString(), out.path());
    }

    // The engine saves the file, then cannot write the download archive and ends with a traceback.
    void archive_failure_after_the_save_completes_with_a_note() {
        QTemporaryDir bin;
        QTemporaryDir out;
        QTemporaryDir config;
        // The script walks through its arguments until it finds -o and uses the folder of the
        // value after it, as the engine would. It saves the clip there, prints the marker followed
        // by the quoted path, then writes the traceback to stderr and ends with 1.
        QVERIFY(fixtures::write_script(
            bin.filePath(QStringLiteral("yt-dlp")),
            "out=''\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
            "dir=$(dirname \"$out\")\nmkdir -p \"$dir\"\ncp '" +
                QFile::encodeName(_root.filePath(QStringLiteral("clip.mp4"))) +
                "' \"$dir/clip.mp4\"\necho '" + ENGINE_SAVED_MARKER.toUtf8() +
                "'\"\\\"$dir/clip.mp4\\\"\"\n"
                "echo 'Traceback (most recent call last):' >&2\n"
                "echo \"PermissionError: [Errno 13] Permission denied: 'archive_video.txt'\" >&2\nexit 1\n"));
        fixtures::ScopedPath path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        HistoryStore history(config.path());
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options.outdir = out.path();
        batch->options.container = QStringLiteral("mp4");
        batch->options.archive_path = config.filePath(QStringLiteral("archive_video.txt"));
        batch->history = &history;
        batch->mark_start();
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        const DownloadJob* job = run_one(runner, batch, QStringLiteral("http://127.0.0.1:9/clip"));
        QVERIFY(job);
        // The exit code alone would mean a failure, but the file had been reported as saved
        // before, and that decides the state.
        QCOMPARE(job->state(), JobState::Done);
        QVERIFY(history.flush()); // saved on the store's own thread
        const QJsonObject record = history_load(history.path()).items.at(0).toObject();
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QCOMPARE(record.value(QStringLiteral("filename")).toString(), QStringLiteral("clip.mp4"));
        // The error field of a completed record carries the note: it must give the line with the
        // actual reason and leave out the traceback's heading, which explains nothing.
        const QString note = record.value(QStringLiteral("error")).toString();
        QVERIFY2(note.contains(QStringLiteral("PermissionError")) &&
                     !note.contains(QStringLiteral("Traceback")),
                 qPrintable(note));
        // The script saved into the folder it was given with -o; wherever that was, the file has
        // to end up in the output folder.
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("clip.mp4"))).size() > 0);
    }

    // Stopped mid-download (a cancel, or the program ending), an item keeps its staging folder;
    // the next run continues the partial file from where it stopped, then the folder goes.
    void a_stopped_download_resumes_in_its_staging_folder() {
        QTemporaryDir out;
        const QString name = QStringLiteral("resume.mp4");
        QVERIFY(QFile::copy(_root.filePath(QStringLiteral("long.mp4")), _root.filePath(name)));
        // Throttled from the first byte only: the resumed rest comes at once.
        const QString url = _server->url(QStringLiteral("lag/") + name);
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options.outdir = out.path();
        batch->options.container = QStringLiteral("mp4");
        // Fixed by the test, so that both runs use the same folder and the second can find what
        // the first one left.
        batch->options.staging_dir = out.filePath(QStringLiteral(".orvella-download-item1"));
        batch->mark_start();
        // Adds up the sizes of the files at any depth below the staging folder, hidden ones
        // included, so it does not depend on how the engine names its partial file. While the
        // folder does not exist yet, the sum is 0.
        const auto partial_bytes = [&] {
            qint64 bytes = 0;
            QDirIterator it(batch->options.staging_dir, QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                bytes += QFileInfo(it.next()).size();
            return bytes;
        };
        {
            // This tracker and runner belong to the first run only and are destroyed at the end of
            // the block, so the second run shares nothing with them except the batch context and
            // the files on disk.
            WorkerTracker tracker;
            BatchRunner runner(tracker);
            std::vector<std::unique_ptr<BatchJob>> jobs;
            jobs.push_back(std::make_unique<DownloadJob>(batch, 1, url, batch->options));
            runner.start(std::move(jobs), 1);
            // Cancelling earlier could leave nothing to resume; more than 40000 bytes on disk make
            // sure that there is a real partial file.
            QTRY_VERIFY_WITH_TIMEOUT(partial_bytes() > 40000, 60000);
            runner.cancel();
            // The engine must be gone before the bytes are counted below, otherwise it could still
            // be writing and the count would not be settled.
            QTRY_COMPARE_WITH_TIMEOUT(engines(), 0, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!tracker.any_running(), 10000);
        }
        const qint64 kept = partial_bytes();
        QVERIFY2(kept > 40000, "the partial file was not kept");

        const DownloadJob* job = nullptr;
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        // The same context and the same address give the same staging folder, which is all that
        // connects this run with the stopped one.
        job = run_one(runner, batch, url);
        QVERIFY(job);
        QCOMPARE(job->state(), JobState::Done);
        // The full size shows that the rest was joined to the kept part without a gap or a
        // repeated stretch.
        QCOMPARE(QFileInfo(out.filePath(name)).size(), QFileInfo(_root.filePath(name)).size());
        QVERIFY(!QFileInfo::exists(batch->options.staging_dir));
        // The server was asked for the rest only.
        const QList<qint64> starts = _server->range_starts(QStringLiteral("/lag/") + name);
        // Requests from the first byte are of no interest here, so the largest start is taken: one
        // request that began beyond 0 proves a resume. An empty list counts as 0 and fails the
        // check.
        const qint64 resumed_at = starts.isEmpty() ? 0 : *std::max_element(starts.begin(), starts.end());
        QVERIFY2(resumed_at > 0, "the second run started from the first byte");
        QFile::remove(_root.filePath(name));
    }

    // ---- conversions through ffmpeg ----

    void conversions_go_on_after_a_missing_file() {
        QTemporaryDir in;
        QTemporaryDir out;
        QStringList sources;
        for (const QString& name :
             {QStringLiteral("a.wav"), QStringLiteral("gone.wav"), QStringLiteral("b.wav")}) {
            sources << in.filePath(name);
            // gone.wav stays in the list of sources but is never created, so the middle job is
            // bound to fail.
            if (name != QLatin1String("gone.wav"))
                QVERIFY(fixtures::make_tone(in.filePath(name), 1.0));
        }
        std::vector<std::unique_ptr<BatchJob>> jobs;
        for (const QString& src : std::as_const(sources)) {
            // The job is given a function that builds its worker once the label is known. `src` is
            // captured by value because the loop variable is gone by the time the function runs;
            // `out` can be a reference because it is declared before the runner and outlives it.
            jobs.push_back(std::make_unique<ConvertJob>(src, [&out, src](const QString& label) {
                ConvertOptions options;
                options.idx_label = label;
                return new ConvertWorker(src, out.path(), QStringLiteral("mp3"), options);
            }));
        }
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        QSignalSpy statuses(&runner, &BatchRunner::job_status);
        runner.start(std::move(jobs), 2);
        QVERIFY(finished.wait(120000));
        const auto summary = finished.first().first().value<BatchSummary>();
        QCOMPARE(summary.done, 2);
        QCOMPARE(summary.failed, 1);
        QCOMPARE(runner.job(1)->text(), QStringLiteral("File not found: %1").arg(sources[1]));
        // For a finished conversion the job's text is the path of the result, while for a failed
        // one it is the error message.
        QCOMPARE(QFileInfo(runner.job(0)->text()).fileName(), QStringLiteral("a.mp3"));
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("a.mp3"))).isFile());
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("b.mp3"))).isFile());
        // Each file's own lines reach whoever shows them, the first one naming it.
        QStringList lines;
        // With two lanes the lines of different files may be mixed, so only those reported under
        // index 0 are collected.
        for (const auto& args : std::as_const(statuses))
            if (args.at(0).toInt() == 0)
                lines << args.at(1).toString();
        // The position in the label comes from the runner and passes through the options into the
        // worker's own text: first of three gives [1/3].
        QVERIFY2(!lines.isEmpty() && lines.first() == QStringLiteral("[1/3] Preparing a.wav..."),
                 qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY2(lines.contains(QStringLiteral("[1/3] Converting a.wav...")),
                 qPrintable(lines.join(QLatin1Char('|'))));
    }

private:
    // Declared before the server, so on destruction the folder goes after the server that reads
    // from it.
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

// Runs the tests with a core application only: no display is needed, and there is still an event
// loop to deliver the workers' signals across threads.
QTEST_GUILESS_MAIN(TestBatchRunner)
#include "test_batch_runner.moc"
