#pragma once
// Suspending or switching off the computer after a batch, through logind on the system bus.

#include <QObject>
#include <QString>

class QTimer;

namespace orvella {

enum class PowerAction { Suspend, PowerOff };

/// Counts down, then asks logind (org.freedesktop.login1.Manager.Suspend or PowerOff,
/// interactive, so that it may ask for a password) to do the action. Cancel before the end
/// stops it for good. GUI thread.
class PowerCountdown : public QObject {
    Q_OBJECT

public:
    PowerCountdown(PowerAction action, int seconds, QObject* parent = nullptr);

    PowerAction action() const { return _action; }
    int remaining() const { return _remaining; }
    bool running() const;
    void start();
    void cancel();

signals:
    /// Once a second while counting, with the seconds left.
    void tick(int remaining);
    /// logind answered the request: `error` is its message when it refused.
    void requested(bool ok, const QString& error);

private:
    void _request();

    PowerAction _action;
    int _remaining;
    QTimer* _timer = nullptr;
};

} // namespace orvella
