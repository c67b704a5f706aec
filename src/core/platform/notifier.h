#pragma once

#include <functional>

#include <QObject>
#include <QString>

namespace orvella {

/// Sends desktop notifications through the freedesktop Notifications service on the session bus.
/// GUI thread only; the call never blocks: the outcome arrives through `finished`.
class Notifier : public QObject {
    Q_OBJECT

public:
    /// Called with summary and body when the bus or its notification service did not take a notice.
    using Fallback = std::function<void(const QString& summary, const QString& body)>;

    explicit Notifier(QObject* parent = nullptr);

    void set_fallback(Fallback fallback) { _fallback = std::move(fallback); }

    /// Sends one notice; `finished` tells whether the service took it (the fallback ran when not).
    /// `body` is plain text: it is escaped for a service that reads markup in it.
    void notify(const QString& summary, const QString& body);

signals:
    /// `delivered` is true when the notification service answered with an id.
    void finished(bool delivered);

private:
    void _send(const QString& summary, const QString& body, bool body_markup);
    void _fail(const QString& summary, const QString& body);

    Fallback _fallback;
};

} // namespace orvella
