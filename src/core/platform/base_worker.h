#pragma once

#include <atomic>

#include <QThread>

namespace orvella {

/// A single-use thread that reports only through signals and can be asked to stop.
class CancellableWorker : public QThread {
    Q_OBJECT
    Q_PROPERTY(bool cancelled READ cancelled)

public:
    CancellableWorker();
    ~CancellableWorker() override;

    /// Requests cancellation; returns at once and never waits for the thread.
    virtual void cancel();
    bool cancelled() const { return _cancelled.load(std::memory_order_acquire); }

private:
    // Written on the GUI thread, read on the worker thread.
    std::atomic_bool _cancelled{false};
};

/// Lets the GUI thread drop a worker: cancels it, and deletes it as soon as its thread has ended.
/// The worker's signals should be disconnected first where late results must not arrive.
void release_worker(CancellableWorker* worker);

} // namespace orvella
