#include "gui/first_frame.h"

#include <cstdio>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace orvella {

namespace {

class FirstFrameWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            // After this paint has reached the screen: the next turn of the loop.
            QTimer::singleShot(0, qApp, [] {
                std::fputs("first-frame\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _seen = false;
};

} // namespace

void quit_after_first_frame_if_asked(QWidget* window) {
    if (qEnvironmentVariableIsEmpty("ORVELLA_QUIT_AFTER_FIRST_FRAME"))
        return;
    window->installEventFilter(new FirstFrameWatch(window));
}

} // namespace orvella
