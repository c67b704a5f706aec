/*
 * Runs a one-second countdown and then sends a single suspend or power-off request to logind. The
 * timer and the remaining count carry the state; the D-Bus call is asynchronous, and its outcome
 * is reported through the requested signal, as is a missing system bus.
 */
#include "core/platform/power.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace orvella {

PowerCountdown::PowerCountdown(PowerAction action, int seconds, QObject* parent)
    : QObject(parent)
    , _action(action)
    , _remaining(std::max(0, seconds))
    , _timer(new QTimer(this)) {
    _timer->setInterval(1000);
    connect(_timer, &QTimer::timeout, this, [this] {
        // With 3 seconds, start emits tick(3), the timer then gives 2 and 1, and the third timeout
        // sends the request without a tick(0).
        --_remaining;
        if (_remaining > 0) {
            emit tick(_remaining);
            return;
        }
        _timer->stop();
        _request();
    });
}

bool PowerCountdown::running() const {
    return _timer->isActive();
}

void PowerCountdown::start() {
    // Zero seconds, or a negative value raised to zero by the constructor, sends the request at
    // once.
    if (_remaining <= 0) {
        _request();
        return;
    }
    emit tick(_remaining);
    _timer->start();
}

// The remaining count is kept, so a later start goes on from there. A request already sent is not
// recalled.
void PowerCountdown::cancel() {
    _timer->stop();
}

void PowerCountdown::_request() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"),
        _action == PowerAction::Suspend ? QStringLiteral("Suspend") : QStringLiteral("PowerOff"));
    call << true; // interactive: logind may ask for the password
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        emit requested(false, bus.lastError().message());
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<> reply = *w;
        w->deleteLater();
        emit requested(!reply.isError(), reply.isError() ? reply.error().message() : QString());
    });
}

} // namespace orvella
