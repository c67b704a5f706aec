/*
 * Cancels and awaits background workers through weak pointers, so a worker deleted elsewhere reads
 * as null here and leaves no dangling entry.
 */
#include "core/platform/worker_tracker.h"

#include <QDeadlineTimer>

namespace orvella {

void WorkerTracker::_prune() {
    _live_workers.removeIf([](const QPointer<CancellableWorker>& w) { return w.isNull(); });
}

void WorkerTracker::track(CancellableWorker* worker) {
    _prune();
    if (worker != nullptr)
        _live_workers.append(worker);
}

bool WorkerTracker::stop_all(int timeout_ms) {
    _prune();
    for (const auto& live : std::as_const(_live_workers)) {
        if (live->isRunning())
            live->cancel();
    }
    // One deadline covers the whole loop: with 3000 ms, a first worker that takes 2000 ms leaves
    // 1000 ms for the rest. Cancelling all of them beforehand lets them wind down side by side.
    QDeadlineTimer deadline(timeout_ms);
    bool all_ended = true;
    for (const auto& live : std::as_const(_live_workers)) {
        if (!live.isNull() && live->isRunning() && !live->wait(deadline))
            all_ended = false;
    }
    return all_ended;
}

bool WorkerTracker::any_running() const {
    for (const auto& live : _live_workers) {
        if (!live.isNull() && live->isRunning())
            return true;
    }
    return false;
}

QList<CancellableWorker*> WorkerTracker::workers() const {
    QList<CancellableWorker*> alive;
    for (const auto& live : _live_workers) {
        if (!live.isNull())
            alive << live.data();
    }
    return alive;
}

} // namespace orvella
