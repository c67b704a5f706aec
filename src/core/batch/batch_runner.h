#pragma once
// Runs a list of jobs a few at a time, without any widget: the pages, the command line and timers
// fill it and show what it reports. GUI (or main) thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "core/batch/pacing.h"

namespace orvella {

class CancellableWorker;
class WorkerTracker;

/// Where a job stands. Stored values and tests use `job_state_name`.
enum class JobState { Waiting, Running, Done, Skipped, Failed, Cancelled };

/// "waiting", "running", "done", "skipped", "failed", "cancelled".
QString job_state_name(JobState state);

/// One unit of a batch: it makes its worker when a lane is free and turns the worker's reports
/// into its own. Owned by the runner; lives on the runner's thread.
class BatchJob : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// A worker for this job, not yet started, or nullptr when the job has already ended (it
    /// called `finish`). `label` is its place in the batch, such as "[2/5]".
    virtual CancellableWorker* make_worker(const QString& label) = 0;
    /// Called after the job's worker was told to stop and let go of; nothing it sends arrives.
    virtual void on_cancelled() {}
    /// The site pushed back: from now on the job asks for as little at once as it can.
    virtual void slow_down() {}
    /// Ends the recording of a live stream and keeps what was recorded; false when the job records
    /// nothing now. The job then ends as it would at the stream's end.
    virtual bool stop_recording() { return false; }

    /// How often the site has pushed back on this job.
    int back_offs() const { return _back_offs; }

    JobState state() const { return _state; }
    int percent() const { return _percent; }
    /// The outcome's text: a result when done or skipped, the error when failed.
    QString text() const { return _text; }

signals:
    void progress(int percent);
    /// One line about what the job is doing now.
    void status(const QString& text);
    /// Sent once, when the job has reached its final state.
    void ended(orvella::JobState state, const QString& text);
    /// The site refused for now (too many requests): the runner pauses the job and tries again.
    void pushed_back(const QString& error);

protected:
    /// Every report of the job's worker goes through here, so that late ones are dropped.
    void report_progress(int percent);
    void finish(JobState state, const QString& text);

private:
    friend class BatchRunner;
    JobState _state = JobState::Waiting;
    int _percent = 0;
    QString _text;
    int _back_offs = 0;
};

/// What a finished batch did.
struct BatchSummary {
    int total = 0;
    int done = 0;
    int skipped = 0;
    int failed = 0;
    int cancelled = 0;
    bool was_cancelled = false; // by cancel(), not by jobs cancelled one by one
};

/// Runs its jobs in order, up to `lanes` at once; every worker is registered with the tracker so
/// that closing the program stops it. Cancel never waits for a worker: each is told to stop and is
/// deleted once its thread has returned.
class BatchRunner : public QObject {
    Q_OBJECT

public:
    explicit BatchRunner(WorkerTracker& tracker, QObject* parent = nullptr);
    ~BatchRunner() override;

    /// Starts a batch of `jobs` (taken over); refused while one runs.
    bool start(std::vector<std::unique_ptr<BatchJob>> jobs, int lanes);
    /// Adds a job at the end of the running batch, or starts a batch of it when none runs; up to
    /// `lanes` jobs run at once from now on.
    void add(std::unique_ptr<BatchJob> job, int lanes);
    /// The number of jobs at once; a change during a batch applies from the next start of a job.
    void set_lanes(int lanes);
    int lanes() const { return _lanes; }
    bool running() const { return _active; }

    /// Stops every running job now, marks the waiting ones cancelled and ends the batch.
    void cancel();
    /// Stops one job: a running one now, a waiting one before it starts. The batch goes on.
    void cancel_job(int index);
    /// Takes a waiting job out of the batch: it never starts and no longer counts in the total.
    void remove_job(int index);
    /// Stops the recording of a running job's live stream; the job keeps what was recorded and
    /// ends as done. False when that job records nothing.
    bool stop_recording(int index);

    /// How long the first pause after a push-back of the site lasts, and the longest one; each
    /// push-back of a batch doubles it.
    void set_back_off(qint64 first_ms, qint64 max_ms);
    /// How often one job may be paused before its push-back counts as its failure.
    static constexpr int MAX_BACK_OFFS = 3;
    /// Whether the job waits out a pause of the site.
    bool paused(int index) const { return _pauses.count(index) > 0; }
    /// Ends every pause now: the paused jobs try again at once.
    void resume_now();

    /// Downloads run only inside this window of the day; none: at any time. Taken at the next start.
    void set_window(std::optional<TimeWindow> window);
    /// The time source of the window (tests); the local clock by default.
    void set_clock(std::function<QDateTime()> now);
    /// Looks at the clock: starts a batch whose window has opened, interrupts one whose window
    /// has closed. The runner's timer calls it when the window opens or closes.
    void check_window();
    /// Whether the batch waits for its window to open.
    bool waiting_for_window() const { return _window_wait; }

    int size() const { return static_cast<int>(_jobs.size()); }
    /// The jobs that count: all but the removed ones.
    int total() const;
    BatchJob* job(int index) const;
    /// Jobs that have reached a final state.
    int ended_count() const { return _ended; }
    int running_count() const;
    /// The batch's progress: finished jobs count 100 %, running ones their percentage (0 to 100).
    int overall_percent() const;

signals:
    /// `label` is the job's place in the batch, such as "[2/5]".
    void job_started(int index, const QString& label);
    void job_progress(int index, int percent);
    void job_status(int index, const QString& text);
    void job_finished(int index, orvella::JobState state, const QString& text);
    void batch_finished(const orvella::BatchSummary& summary);
    /// A paused job, every second: the time left before it tries again.
    void job_paused(int index, qint64 remaining_ms);
    /// A running job was stopped because its window closed; it runs again when it opens.
    void job_interrupted(int index);
    /// The batch waits outside its window until `at`: at its start or when the window closed.
    void window_wait(const QDateTime& at);

private:
    void _connect_job(int index);
    void _kick_next();
    void _start_job(int index);
    /// Makes and starts the job's worker, as it starts or after a pause.
    void _run_worker(int index, const QString& label);
    void _on_job_ended(int index);
    void _stop(int index);
    void _finish_batch(bool was_cancelled);
    void _back_off(int index, const QString& error);
    void _tick_pause(int index);
    void _end_pause(int index);
    void _release(int index);
    void _arm_window_timer(const QDateTime& at);

    WorkerTracker& _tracker;
    std::vector<std::unique_ptr<BatchJob>> _jobs;
    std::vector<QPointer<CancellableWorker>> _workers; // by job index; null when not running
    std::vector<bool> _removed;                          // by job index
    int _started = 0; // jobs started so far, for their place in the batch
    int _lanes = 1;
    int _next = 0;  // the next job to start
    int _ended = 0; // jobs in a final state
    bool _active = false;
    std::vector<QString> _labels; // by job index: its place in the batch, kept for a new try

    struct Pause {
        QDateTime until;
        std::unique_ptr<QTimer> tick;
        qint64 shown = -1; // the seconds last shown
    };
    std::map<int, Pause> _pauses; // paused jobs by index
    int _batch_back_offs = 0;
    qint64 _first_pause_ms = 60'000;
    qint64 _max_pause_ms = 30 * 60'000;

    std::optional<TimeWindow> _window;
    std::function<QDateTime()> _now;
    bool _window_wait = false;
    QTimer _window_timer;
};

} // namespace orvella

Q_DECLARE_METATYPE(orvella::BatchSummary)
