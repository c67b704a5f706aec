/*
 * Runs a batch of jobs, at most `_lanes` at a time, and sums up how they ended. `start` connects
 * the jobs, then `_kick_next` moves the cursor `_next` along the list and starts those still
 * waiting. A job's `ended` signal leads to `_on_job_ended`, which lets its worker go and queues
 * `_kick_next` again, until nothing is left and `_finish_batch` reports. A push-back from the site
 * pauses one job on a timer; a closing time window puts running jobs back to waiting. `_jobs`,
 * `_workers`, `_removed` and `_labels` share one index, fixed for the whole batch.
 */
#include "core/batch/batch_runner.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "core/platform/base_worker.h"
#include "core/platform/worker_tracker.h"

namespace orvella {

// The switch has no default, so a compiler that checks enum switches can point out a state left
// out here. A value outside the enum gives an empty string.
QString job_state_name(JobState state) {
    switch (state) {
    case JobState::Waiting:
        return QStringLiteral("waiting");
    case JobState::Running:
        return QStringLiteral("running");
    case JobState::Done:
        return QStringLiteral("done");
    case JobState::Skipped:
        return QStringLiteral("skipped");
    case JobState::Failed:
        return QStringLiteral("failed");
    case JobState::Cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

namespace {

// Defined by exclusion: a state added to the enum counts as final unless it is named here.
bool is_final(JobState state) {
    return state != JobState::Waiting && state != JobState::Running;
}

} // namespace

void BatchJob::report_progress(int percent) {
    if (_state != JobState::Running)
        return;
    _percent = percent;
    emit progress(percent);
}

// The first final state wins: a second call, or one with Waiting or Running, changes nothing.
// State and text are stored before the signal because `_on_job_ended` reads them back from the
// job. A waiting job may be finished too, which is how `remove_job` ends one.
void BatchJob::finish(JobState state, const QString& text) {
    if (is_final(_state) || !is_final(state))
        return;
    _state = state;
    _text = text;
    emit ended(state, text);
}

BatchRunner::BatchRunner(WorkerTracker& tracker, QObject* parent) : QObject(parent), _tracker(tracker) {
    // Qt needs both types registered to carry them through queued connections.
    qRegisterMetaType<BatchSummary>();
    qRegisterMetaType<JobState>();
    _now = [] { return QDateTime::currentDateTime(); };
    _window_timer.setSingleShot(true);
    connect(&_window_timer, &QTimer::timeout, this, &BatchRunner::check_window);
}

BatchRunner::~BatchRunner() {
    // Workers still running are stopped and deleted once their threads return.
    for (const auto& worker : _workers) {
        if (worker)
            release_worker(worker);
    }
}

// Returns false while a batch runs; the jobs passed in are then destroyed with the parameter. True
// only means the batch was accepted: it may still be waiting for its window. An empty list
// finishes inside this call, so `batch_finished` can arrive before it returns.
bool BatchRunner::start(std::vector<std::unique_ptr<BatchJob>> jobs, int lanes) {
    if (_active)
        return false;
    // The last batch's jobs may be the senders of the signal that led here.
    for (auto& old : _jobs)
        old.release()->deleteLater();
    _jobs = std::move(jobs);
    _workers.assign(_jobs.size(), nullptr);
    _removed.assign(_jobs.size(), false);
    _started = 0;
    _next = 0;
    _ended = 0;
    // At least one lane: with none, no job would start and the batch would never end.
    _lanes = std::max(1, lanes);
    _active = true;
    _labels.assign(_jobs.size(), QString());
    _pauses.clear();
    _batch_back_offs = 0;
    _window_wait = false;
    for (int index = 0; index < size(); ++index)
        _connect_job(index);
    if (_window) {
        const QDateTime now = _now();
        if (!_window->contains(now.time())) {
            // Nothing starts before the window opens; the timer looks again then.
            _window_wait = true;
            const QDateTime at = _window->next_open(now);
            _arm_window_timer(at);
            emit window_wait(at);
            return true;
        }
        _arm_window_timer(_window->next_close(now));
    }
    _kick_next();
    return true;
}

// Forces the pauses into a usable order: at least 1 ms, and a maximum no smaller than the first.
// For example, 5000 and 2000 become 5000 and 5000.
void BatchRunner::set_back_off(qint64 first_ms, qint64 max_ms) {
    _first_pause_ms = std::max<qint64>(1, first_ms);
    _max_pause_ms = std::max(_first_pause_ms, max_ms);
}

void BatchRunner::_release(int index) {
    if (auto& worker = _workers[static_cast<size_t>(index)]) {
        release_worker(worker);
        // An empty slot keeps a later `_stop`, `_on_job_ended` or the destructor from releasing
        // the same worker twice.
        worker = nullptr;
    }
}

// The job stays Running throughout its pause although it has no worker. It therefore keeps its
// lane, and `_kick_next` neither starts another job in its place nor takes the batch for finished.
// Jobs already running beside it carry on; the single lane only holds back new starts.
void BatchRunner::_back_off(int index, const QString& error) {
    Q_UNUSED(error)
    BatchJob* pushed = job(index);
    // The worker has sent its last report.
    _release(index);
    ++pushed->_back_offs;
    ++_batch_back_offs;
    // The site wants fewer requests: one job at a time, each asking as little as it can.
    _lanes = 1;
    for (const auto& each : _jobs)
        each->slow_down();
    // The delay follows the push-backs of the whole batch, not those of this job alone.
    const qint64 delay = back_off_delay(_batch_back_offs, _first_pause_ms, _max_pause_ms);
    Pause& pause = _pauses[index];
    // A fixed end time lets each tick measure what is really left, so late timers do not add up to
    // a longer pause.
    pause.until = QDateTime::currentDateTimeUtc().addMSecs(delay);
    pause.tick = std::make_unique<QTimer>();
    pause.tick->setSingleShot(true);
    pause.tick->setTimerType(Qt::PreciseTimer);
    connect(pause.tick.get(), &QTimer::timeout, this, [this, index] { _tick_pause(index); });
    pushed->_percent = 0;
    // This first tick announces the pause and starts the timer, which has only been set up so far.
    _tick_pause(index);
}

void BatchRunner::_tick_pause(int index) {
    const auto found = _pauses.find(index);
    if (found == _pauses.end())
        return;
    const qint64 left = QDateTime::currentDateTimeUtc().msecsTo(found->second.until);
    if (left <= 0) {
        _end_pause(index);
        return;
    }
    // Said once a second, when the shown second changes: a timer, no polling.
    const qint64 seconds = (left + 999) / 1000;
    if (seconds != found->second.shown) {
        found->second.shown = seconds;
        emit job_paused(index, left);
        emit job_status(index,
                        QCoreApplication::translate("orvella::BatchRunner", "Paused by the site — retrying in %1")
                            .arg(countdown_text(left)));
    }
    // Sleeps until just past the next change of the shown second; the extra 5 ms make sure it has
    // changed. With 2500 ms left the step is 499 + 1 + 5 = 505, so the next tick finds about 1995
    // ms and shows 2.
    const qint64 step = (left - 1) % 1000 + 1 + 5;
    found->second.tick->start(static_cast<int>(std::min(step, left + 5)));
}

void BatchRunner::_end_pause(int index) {
    const auto found = _pauses.find(index);
    if (found == _pauses.end())
        return;
    // Deleted later: this may run inside the timer's own signal.
    found->second.tick.release()->deleteLater();
    _pauses.erase(found);
    BatchJob* again = job(index);
    if (!_active || again->state() != JobState::Running)
        return;
    // The retry keeps the label of the first start, so the job is not numbered again.
    _run_worker(index, _labels[static_cast<size_t>(index)]);
}

void BatchRunner::resume_now() {
    // The indexes are copied first because `_end_pause` erases from the map being walked.
    std::vector<int> paused_jobs;
    for (const auto& [index, pause] : _pauses)
        paused_jobs.push_back(index);
    for (int index : paused_jobs)
        _end_pause(index);
}

// Only stores the window; `start` and `check_window` are what read it.
void BatchRunner::set_window(std::optional<TimeWindow> window) {
    _window = window;
}

void BatchRunner::set_clock(std::function<QDateTime()> now) {
    // An empty function brings back the system clock, so `_now` can be called without a check.
    _now = now ? std::move(now) : [] { return QDateTime::currentDateTime(); };
}

void BatchRunner::_arm_window_timer(const QDateTime& at) {
    if (!at.isValid()) {
        _window_timer.stop();
        return;
    }
    // Looked at again at least every minute: the timer's clock stands still while the computer
    // sleeps, the time of day does not.
    const qint64 ms = std::clamp<qint64>(_now().msecsTo(at), 1000, 60'000);
    _window_timer.start(static_cast<int>(ms));
}

// Handles three cases: waiting for the window to open, running while it is open, and running when
// it has closed. The first two arm the timer for the next change; the last also stops the running
// jobs.
void BatchRunner::check_window() {
    if (!_active || !_window)
        return;
    const QDateTime now = _now();
    const bool open = _window->contains(now.time());
    if (_window_wait) {
        if (!open) {
            _arm_window_timer(_window->next_open(now));
            return;
        }
        _window_wait = false;
        _arm_window_timer(_window->next_close(now));
        _kick_next();
        return;
    }
    if (open) {
        _arm_window_timer(_window->next_close(now));
        return;
    }
    // The window has closed: running jobs stop and wait, keeping what they have downloaded.
    for (int index = 0; index < size(); ++index) {
        BatchJob* stopped = job(index);
        if (stopped->state() != JobState::Running)
            continue;
        // A paused job has no worker, only its timer; left in place, that timer would go on
        // ticking while the window is closed.
        if (const auto found = _pauses.find(index); found != _pauses.end()) {
            found->second.tick.release()->deleteLater();
            _pauses.erase(found);
        }
        if (auto& worker = _workers[static_cast<size_t>(index)]) {
            worker->cancel();
            stopped->on_cancelled();
            release_worker(worker);
            worker = nullptr;
        }
        // Set directly and not through `finish`, which refuses states that are not final. No
        // `ended` signal is sent, so the job is not counted as ended and can start again.
        stopped->_state = JobState::Waiting;
        stopped->_percent = 0;
        emit job_interrupted(index);
    }
    // The interrupted jobs lie behind the cursor, so it goes back to the start; `_kick_next`
    // passes over those that are already final.
    _next = 0;
    _window_wait = true;
    const QDateTime at = _window->next_open(now);
    _arm_window_timer(at);
    emit window_wait(at);
}

void BatchRunner::_connect_job(int index) {
    BatchJob* job = _jobs[static_cast<size_t>(index)].get();
    // The list's `unique_ptr` owns the job; a QObject parent would delete it as well.
    job->setParent(nullptr);
    // A job reports only while it runs in this batch; anything later is dropped here.
    connect(job, &BatchJob::progress, this, [this, index, job](int percent) {
        // Jobs of the previous batch live on until their deferred deletion, and their index may
        // now belong to a new job. Comparing the pointers drops their late signals.
        if (this->job(index) == job && job->state() == JobState::Running)
            emit job_progress(index, percent);
    });
    connect(job, &BatchJob::status, this, [this, index, job](const QString& text) {
        if (this->job(index) == job && job->state() == JobState::Running)
            emit job_status(index, text);
    });
    // There is no test for Running here, since `finish` has already set the final state when this
    // signal is sent.
    connect(job, &BatchJob::ended, this, [this, index, job] {
        if (this->job(index) == job)
            _on_job_ended(index);
    });
    connect(job, &BatchJob::pushed_back, this, [this, index, job](const QString& error) {
        if (this->job(index) == job && job->state() == JobState::Running)
            _back_off(index, error);
    });
}

// With no batch active, the job becomes a batch of its own. Otherwise it goes to the end of the
// list, where the cursor has yet to pass, so it is started even if all earlier jobs have been.
void BatchRunner::add(std::unique_ptr<BatchJob> job, int lanes) {
    if (!_active) {
        std::vector<std::unique_ptr<BatchJob>> jobs;
        jobs.push_back(std::move(job));
        start(std::move(jobs), lanes);
        return;
    }
    _jobs.push_back(std::move(job));
    _workers.push_back(nullptr);
    _removed.push_back(false);
    _labels.push_back(QString());
    _connect_job(size() - 1);
    _lanes = std::max(1, lanes);
    _kick_next();
}

// Lowering the number stops no job; the surplus ones run to their end before another starts.
void BatchRunner::set_lanes(int lanes) {
    _lanes = std::max(1, lanes);
    if (_active)
        _kick_next();
}

BatchJob* BatchRunner::job(int index) const {
    return index >= 0 && index < size() ? _jobs[static_cast<size_t>(index)].get() : nullptr;
}

int BatchRunner::total() const {
    return size() - static_cast<int>(std::count(_removed.begin(), _removed.end(), true));
}

int BatchRunner::running_count() const {
    return static_cast<int>(std::count_if(_jobs.begin(), _jobs.end(),
                                          [](const auto& j) { return j->state() == JobState::Running; }));
}

// The mean over the jobs not removed, where any final state counts as 100, failed and skipped
// included. One done, one running at 50 and two waiting give 150 / 4 = 37.
int BatchRunner::overall_percent() const {
    if (total() <= 0)
        return 0;
    qint64 sum = 0;
    for (int index = 0; index < size(); ++index) {
        const BatchJob* j = job(index);
        if (_removed[static_cast<size_t>(index)])
            continue;
        if (is_final(j->state()))
            sum += 100;
        else if (j->state() == JobState::Running)
            sum += std::clamp(j->percent(), 0, 100);
    }
    return static_cast<int>(sum / total());
}

void BatchRunner::_kick_next() {
    if (_window_wait)
        return;
    // `_active` is read again each round because a job can end within `_start_job`, and a listener
    // to its signals may cancel the batch.
    while (_active && _next < size() && running_count() < _lanes) {
        const int index = _next++;
        if (job(index)->state() == JobState::Waiting)
            _start_job(index);
    }
    if (_active && _next >= size() && running_count() == 0)
        _finish_batch(false);
}

void BatchRunner::_start_job(int index) {
    BatchJob* started = job(index);
    started->_state = JobState::Running;
    started->_percent = 0;
    const QString label = QStringLiteral("[%1/%2]").arg(++_started).arg(total());
    _labels[static_cast<size_t>(index)] = label;
    _run_worker(index, label);
}

void BatchRunner::_run_worker(int index, const QString& label) {
    BatchJob* running = job(index);
    emit job_started(index, label);
    CancellableWorker* worker = running->make_worker(label);
    if (!worker) {
        // The job ended without a worker (a file gone since it was listed); its report has come.
        if (running->state() == JobState::Running)
            running->finish(JobState::Failed, QString());
        return;
    }
    _workers[static_cast<size_t>(index)] = worker;
    _tracker.track(worker);
    worker->start();
}

void BatchRunner::_on_job_ended(int index) {
    BatchJob* ended = job(index);
    if (auto& worker = _workers[static_cast<size_t>(index)]) {
        // It has sent its last report; deleted once its thread returns.
        release_worker(worker);
        worker = nullptr;
    }
    if (!_removed[static_cast<size_t>(index)])
        ++_ended;
    emit job_finished(index, ended->state(), ended->text());
    // Inside the start loop the loop itself goes on.
    if (_active && running_count() < _lanes)
        QMetaObject::invokeMethod(this, &BatchRunner::_kick_next, Qt::QueuedConnection);
}

void BatchRunner::_stop(int index) {
    BatchJob* stopped = job(index);
    if (const auto found = _pauses.find(index); found != _pauses.end()) {
        found->second.tick.release()->deleteLater();
        _pauses.erase(found);
    }
    if (auto& worker = _workers[static_cast<size_t>(index)]) {
        // Ends the engine or ffmpeg and their children now; nothing is waited for.
        worker->cancel();
        stopped->on_cancelled();
        release_worker(worker);
        worker = nullptr;
    }
    // Comes last: `finish` leads straight into `_on_job_ended`, which must find the worker's slot
    // already empty.
    stopped->finish(JobState::Cancelled, QString());
}

void BatchRunner::cancel_job(int index) {
    BatchJob* target = job(index);
    if (!_active || !target || is_final(target->state()))
        return;
    _stop(index);
}

bool BatchRunner::stop_recording(int index) {
    BatchJob* j = job(index);
    // A paused job also counts as Running but has no worker, so it is ruled out separately.
    return j && j->state() == JobState::Running && !paused(index) && j->stop_recording();
}

void BatchRunner::remove_job(int index) {
    BatchJob* target = job(index);
    if (!_active || !target || target->state() != JobState::Waiting)
        return;
    // Marked before `_stop`, because the job's end is handled within that call and must not add to
    // `_ended`.
    _removed[static_cast<size_t>(index)] = true;
    _stop(index);
}

void BatchRunner::cancel() {
    if (!_active)
        return;
    // Every running job is told at once; waiting ones never start.
    for (int index = 0; index < size(); ++index) {
        if (job(index)->state() == JobState::Running)
            _stop(index);
    }
    _next = size();
    _finish_batch(true);
}

void BatchRunner::_finish_batch(bool was_cancelled) {
    if (!_active)
        return;
    // Cleared before `batch_finished` is sent, so that a listener can start the next batch right
    // away.
    _active = false;
    for (auto& [index, pause] : _pauses)
        pause.tick.release()->deleteLater();
    _pauses.clear();
    _window_wait = false;
    _window_timer.stop();
    BatchSummary summary;
    summary.total = total();
    summary.was_cancelled = was_cancelled;
    for (int index = 0; index < size(); ++index) {
        if (_removed[static_cast<size_t>(index)])
            continue;
        switch (job(index)->state()) {
        case JobState::Done:
            ++summary.done;
            break;
        case JobState::Skipped:
            ++summary.skipped;
            break;
        case JobState::Failed:
            ++summary.failed;
            break;
        case JobState::Cancelled:
            ++summary.cancelled;
            break;
        case JobState::Waiting:
        // After a cancel, jobs that never started are part of the total but of no other count:
        // with 5 jobs, 1 done, 2 stopped and 2 waiting, the summary says total 5, done 1,
        // cancelled 2.
        case JobState::Running:
            break;
        }
    }
    emit batch_finished(summary);
}

} // namespace orvella
