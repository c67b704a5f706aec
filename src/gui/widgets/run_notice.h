#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace orvella {

class Notifier;

/// Tells the user that a batch or a conversion run ended while they were looking elsewhere:
/// a desktop notification (or the tray's message where there is no notification service) and
/// a request for the window manager's attention. The setting `notify/enabled` turns it off.
class RunNotice : public QObject {
    Q_OBJECT

public:
    explicit RunNotice(QWidget* window, QObject* parent = nullptr);

    /// `title` names the page, `text` is its final status line. Does nothing while the window is
    /// the active one or the setting is off; returns whether a notice was sent.
    bool notify_run_finished(const QString& title, const QString& text);

signals:
    /// The notice went out: through the notification service, or else through the fallback.
    void notice_sent(bool through_service);

private:
    void _show_in_tray(const QString& summary, const QString& body);

    QPointer<QWidget> _window;
    Notifier* _notifier = nullptr;
    QSystemTrayIcon* _tray = nullptr; // made on the first fallback
    QTimer* _tray_timer = nullptr;
};

} // namespace orvella
