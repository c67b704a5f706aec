/*
 * Defers work until a window has painted, through a child object that filters the window's events
 * and deletes itself after one run. A paint event and a timer started on construction lead to the
 * same step, and whichever gets there first takes the stored function. The start-up reports act
 * only when their environment variable is non-empty.
 */
#include "gui/first_frame.h"

#include <cstdio>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace orvella {

namespace {

// Milliseconds: the latest moment for the work of a window that never paints.
constexpr int LATEST_MS = 2000;

class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget* window, std::function<void()> work)
        : QObject(window)
        , _work(std::move(work)) {
        window->installEventFilter(this);
        QTimer::singleShot(LATEST_MS, this, [this] { _run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // After this paint has reached the screen: the next turn of the loop.
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { _run(); });
        return QObject::eventFilter(watched, event);
    }

private:
    void _run() {
        if (!_work)
            return;
        // Taken out before the call, so a further paint or the late timer, firing while the work
        // runs an event loop, finds nothing to run.
        const std::function<void()> work = std::move(_work);
        // A moved-from std::function is in an unspecified state, so the empty mark is set
        // explicitly.
        _work = nullptr;
        deleteLater();
        work();
    }

    std::function<void()> _work;
};

} // namespace

void after_first_frame(QWidget* window, std::function<void()> work) {
    new FirstFrameWatch(window, std::move(work));
}

bool report_start_up_if_asked(const char* line, bool last) {
    if (qEnvironmentVariableIsEmpty("ORVELLA_QUIT_AFTER_FIRST_FRAME"))
        return false;
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (last)
        QCoreApplication::quit();
    return true;
}

void quit_after_first_frame_if_asked(QWidget* window) {
    if (qEnvironmentVariableIsEmpty("ORVELLA_QUIT_AFTER_FIRST_FRAME"))
        return;
    after_first_frame(window, [] { report_start_up_if_asked("first-frame", true); });
}

} // namespace orvella
