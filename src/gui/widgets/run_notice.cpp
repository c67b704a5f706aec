#include "gui/widgets/run_notice.h"

#include <QApplication>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "core/constants.h"
#include "core/platform/notifier.h"

namespace orvella {

namespace {

// How long the fallback tray icon stays after its message, in milliseconds.
constexpr int TRAY_MESSAGE_MS = 10000;

} // namespace

RunNotice::RunNotice(QWidget* window, QObject* parent)
    : QObject(parent)
    , _window(window)
    , _notifier(new Notifier(this)) {
    _notifier->set_fallback(
        [this](const QString& summary, const QString& body) { _show_in_tray(summary, body); });
    connect(_notifier, &Notifier::finished, this, &RunNotice::notice_sent);
}

bool RunNotice::notify_run_finished(const QString& title, const QString& text) {
    if (!QSettings(ORG_NAME, APP_NAME).value(QStringLiteral("notify/enabled"), true).toBool())
        return false;
    if (_window == nullptr || _window->isActiveWindow())
        return false;
    _notifier->notify(title, text);
    QApplication::alert(_window);
    return true;
}

void RunNotice::_show_in_tray(const QString& summary, const QString& body) {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return;
    if (_tray == nullptr) {
        _tray = new QSystemTrayIcon(this);
        if (_window != nullptr)
            _tray->setIcon(_window->windowIcon());
        _tray->setToolTip(APP_NAME);
        // A click on the message or the icon brings the window back.
        const auto raise_window = [this] {
            if (_window == nullptr)
                return;
            if (_window->isMinimized())
                _window->showNormal();
            _window->raise();
            _window->activateWindow();
        };
        connect(_tray, &QSystemTrayIcon::messageClicked, this, raise_window);
        connect(_tray, &QSystemTrayIcon::activated, this, raise_window);
        _tray_timer = new QTimer(this);
        _tray_timer->setSingleShot(true);
        connect(_tray_timer, &QTimer::timeout, _tray, &QSystemTrayIcon::hide);
    }
    _tray->show();
    _tray->showMessage(summary, body, QSystemTrayIcon::Information, TRAY_MESSAGE_MS);
    // The icon is only there to carry the message; it leaves with the last one.
    _tray_timer->start(TRAY_MESSAGE_MS);
}

} // namespace orvella
