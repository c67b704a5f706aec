/*
 * Holds the default behaviour of a page and the folder helpers shared with the main window.
 * Remembered folders live in the settings under "dirs/" plus a key, and are checked for existence
 * both when saved and when read.
 */
#include "app/window/page.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

#include "app/constants.h"

namespace orvella {

bool Page::can_drop(const QMimeData& mime) const {
    return mime.hasText() || mime.hasUrls();
}

// Takes nothing by default; the false result makes MainWindow::dropEvent leave the event
// unaccepted.
bool Page::drop(const QMimeData&) {
    return false;
}

void Page::start_run() {
    // The main action carries the style's object name; a page may have only one.
    auto* start = findChild<QPushButton*>(QStringLiteral("primaryButton"));
    // isVisibleTo ignores whether the page itself is on screen, so this also works from another
    // tab.
    if (start != nullptr && start->isEnabled() && start->isVisibleTo(this))
        start->click();
}

QString Page::_saved_dir(const QString& key, const QString& default_dir) {
    const QSettings settings(ORG_NAME, APP_NAME);
    const QString value = settings.value(QStringLiteral("dirs/") + key, QString()).toString();
    // A remembered folder that has since been removed gives way to the default.
    if (!value.isEmpty() && QFileInfo(value).isDir())
        return value;
    return default_dir;
}

void Page::_save_dir(const QString& key, const QString& path) {
    // A path that isn't an existing folder is ignored, and the earlier value stays.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        QSettings(ORG_NAME, APP_NAME).setValue(QStringLiteral("dirs/") + key, path);
}

void Page::_open_in_explorer(const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace orvella
