#include "core/platform/base_worker.h"

namespace orvella {

CancellableWorker::CancellableWorker()
    : QThread(nullptr) {}

CancellableWorker::~CancellableWorker() {
    // Destroying a running QThread aborts the process; owners must never let that happen,
    // but a last wait here keeps a mistake from becoming a crash.
    if (isRunning()) {
        cancel();
        wait();
    }
}

void CancellableWorker::cancel() {
    _cancelled.store(true, std::memory_order_release);
}

void release_worker(CancellableWorker* worker) {
    if (worker == nullptr)
        return;
    worker->cancel();
    if (worker->isFinished() || !worker->isRunning()) {
        // Not running: either never started or already returned from run().
        worker->deleteLater();
        return;
    }
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // The thread may have finished between the check and the connection.
    if (worker->isFinished())
        worker->deleteLater();
}

} // namespace orvella
