#include "core/batch/batch_runner.h"

#include <algorithm>

#include "core/platform/base_worker.h"
#include "core/platform/worker_tracker.h"

namespace orvella {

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

void BatchJob::finish(JobState state, const QString& text) {
    if (is_final(_state) || !is_final(state))
        return;
    _state = state;
    _text = text;
    emit ended(state, text);
}

BatchRunner::BatchRunner(WorkerTracker& tracker, QObject* parent) : QObject(parent), _tracker(tracker) {
    qRegisterMetaType<BatchSummary>();
    qRegisterMetaType<JobState>();
}

BatchRunner::~BatchRunner() {
    // Workers still running are stopped and deleted once their threads return.
    for (const auto& worker : _workers) {
        if (worker)
            release_worker(worker);
    }
}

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
    _lanes = std::max(1, lanes);
    _active = true;
    for (int index = 0; index < size(); ++index)
        _connect_job(index);
    _kick_next();
    return true;
}

void BatchRunner::_connect_job(int index) {
    BatchJob* job = _jobs[static_cast<size_t>(index)].get();
    job->setParent(nullptr);
    // A job reports only while it runs in this batch; anything later is dropped here.
    connect(job, &BatchJob::progress, this, [this, index, job](int percent) {
        if (this->job(index) == job && job->state() == JobState::Running)
            emit job_progress(index, percent);
    });
    connect(job, &BatchJob::status, this, [this, index, job](const QString& text) {
        if (this->job(index) == job && job->state() == JobState::Running)
            emit job_status(index, text);
    });
    connect(job, &BatchJob::ended, this, [this, index, job] {
        if (this->job(index) == job)
            _on_job_ended(index);
    });
}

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
    _connect_job(size() - 1);
    _lanes = std::max(1, lanes);
    _kick_next();
}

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
    emit job_started(index, label);
    CancellableWorker* worker = started->make_worker(label);
    if (!worker) {
        // The job ended without a worker (a file gone since it was listed); its report has come.
        if (started->state() == JobState::Running)
            started->finish(JobState::Failed, QString());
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
    if (auto& worker = _workers[static_cast<size_t>(index)]) {
        // Ends the engine or ffmpeg and their children now; nothing is waited for.
        worker->cancel();
        stopped->on_cancelled();
        release_worker(worker);
        worker = nullptr;
    }
    stopped->finish(JobState::Cancelled, QString());
}

void BatchRunner::cancel_job(int index) {
    BatchJob* target = job(index);
    if (!_active || !target || is_final(target->state()))
        return;
    _stop(index);
}

void BatchRunner::remove_job(int index) {
    BatchJob* target = job(index);
    if (!_active || !target || target->state() != JobState::Waiting)
        return;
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
    _active = false;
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
        case JobState::Running:
            break;
        }
    }
    emit batch_finished(summary);
}

} // namespace orvella
