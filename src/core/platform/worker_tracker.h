#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include "core/platform/base_worker.h"

namespace orvella {

/// Every worker the pages start, so that closing the window can stop them all and wait.
/// GUI thread only.
class WorkerTracker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Remembers a started worker until it is deleted.
    void track(CancellableWorker* worker);
    /// Cancels every running worker and waits for each, at most `timeout_ms` in all.
    /// True when every one has ended.
    bool stop_all(int timeout_ms);
    /// Whether any tracked worker still runs.
    bool any_running() const;
    /// The tracked workers not yet deleted.
    QList<CancellableWorker*> workers() const;

private:
    void _prune();
    QList<QPointer<CancellableWorker>> _live_workers;
};

} // namespace orvella
