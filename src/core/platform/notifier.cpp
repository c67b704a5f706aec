#include "core/platform/notifier.h"

#include <QDBusConnection>
#include <QDBusError>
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
    // Whether the service reads markup in the body decides whether titles and errors in it are escaped.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(SERVICE, OBJECT_PATH, INTERFACE, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<QStringList> reply = *w;
                w->deleteLater();
                if (reply.isError()) {
                    const QDBusError::ErrorType type = reply.error().type();
                    // No service, or one that hangs: the notice would fare no better.
                    if (type == QDBusError::ServiceUnknown || type == QDBusError::NoReply ||
                        type == QDBusError::Timeout || type == QDBusError::Disconnected) {
                        _fail(summary, body);
                        return;
                    }
                    // A service that cannot tell: escaped text is safe on either kind.
                    _send(summary, body, true);
                    return;
                }
                _send(summary, body, reply.value().contains(QStringLiteral("body-markup")));
            });
}

void Notifier::_send(const QString& summary, const QString& body, bool body_markup) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, OBJECT_PATH, INTERFACE, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), DESKTOP_NAME}};
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    // The summary is plain text for every service; only the body may be read as markup.
    call << APP_NAME << 0U << DESKTOP_NAME << summary << (body_markup ? body.toHtmlEscaped() : body)
         << QStringList() << hints << -1;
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
