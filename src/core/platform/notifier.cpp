#include "core/platform/notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "core/constants.h"

namespace orvella {

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString OBJECT_PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");
// The name the desktop entry and the installed icon share.
const QString DESKTOP_NAME = QStringLiteral("orvella-media-toolkit");
// A notification daemon that hangs must not leave the fallback waiting long.
constexpr int CALL_TIMEOUT_MS = 3000;

} // namespace

Notifier::Notifier(QObject* parent)
    : QObject(parent) {}

void Notifier::notify(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        _fail(summary, body);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, OBJECT_PATH, INTERFACE, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), DESKTOP_NAME}};
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    call << APP_NAME << 0U << DESKTOP_NAME << summary << body << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (reply.isError()) {
                    _fail(summary, body);
                    return;
                }
                emit finished(true);
            });
}

void Notifier::_fail(const QString& summary, const QString& body) {
    if (_fallback)
        _fallback(summary, body);
    emit finished(false);
}

} // namespace orvella
