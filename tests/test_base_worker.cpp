/*
 * Checks the cancel flag and the release of worker threads, using one worker that loops until
 * cancelled and one that ends at once. The flag is raised from the test's thread and read in
 * run(), and signals carry back what the worker saw. Release is checked through a QPointer, which
 * turns null when the object is deleted.
 */
#include <atomic>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "core/platform/base_worker.h"

using namespace orvella;

namespace {

// Spins until it sees the flag, then reports what it saw from its own thread.
class SpinWorker : public CancellableWorker {
    Q_OBJECT
public:
    std::atomic_bool spinning{false};
signals:
    void started_spinning();
    void saw_cancel(bool cancelled);

protected:
    void run() override {
        spinning.store(true);
        emit started_spinning();
        while (!cancelled())
            QThread::usleep(200);
        emit saw_cancel(cancelled());
    }
};

class QuickWorker : public CancellableWorker {
    Q_OBJECT
signals:
    void done();

protected:
    void run() override { emit done(); }
};

} // namespace

class TestBaseWorker : public QObject {
    Q_OBJECT

private slots:
    void flag_starts_false_and_only_rises() {
        // The second cancel() shows that repeating the call is harmless and does not toggle the
        // flag.
        QuickWorker worker;
        QVERIFY(!worker.cancelled());
        QVERIFY(!worker.property("cancelled").toBool());
        worker.cancel();
        worker.cancel();
        QVERIFY(worker.cancelled());
        QVERIFY(worker.property("cancelled").toBool());
    }

    void cancel_is_seen_on_the_worker_thread() {
        SpinWorker worker;
        QSignalSpy seen(&worker, &SpinWorker::saw_cancel);
        worker.start();
        QTRY_VERIFY_WITH_TIMEOUT(worker.spinning.load(), 5000);
        QVERIFY(!worker.cancelled());
        worker.cancel();
        QVERIFY(worker.wait(5000));
        // QSignalSpy records directly in the emitting thread, so once wait() has returned the
        // count is final without running the event loop.
        QCOMPARE(seen.count(), 1);
        QCOMPARE(seen.at(0).at(0).toBool(), true);
    }

    void cancel_after_run_changes_nothing_else() {
        QuickWorker worker;
        QSignalSpy done(&worker, &QuickWorker::done);
        worker.start();
        QVERIFY(worker.wait(5000));
        QCOMPARE(done.count(), 1);
        worker.cancel();
        QCoreApplication::processEvents();
        QCOMPARE(done.count(), 1);
        QVERIFY(worker.cancelled());
    }

    void released_worker_is_deleted_only_after_its_thread_ends() {
        auto* worker = new SpinWorker();
        // After release_worker() the raw pointer may dangle at any time; only the guard may be
        // read.
        QPointer<SpinWorker> guard(worker);
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->spinning.load(), 5000);
        release_worker(worker);
        // Cancelled, and gone once the thread has returned and the event loop has run.
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
    }

    void released_idle_worker_is_deleted() {
        // A thread that was never started emits no finished signal, so deletion cannot depend on
        // that signal alone.
        QPointer<QuickWorker> guard(new QuickWorker());
        release_worker(guard.data());
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestBaseWorker)
#include "test_base_worker.moc"
