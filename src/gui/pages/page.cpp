#include "gui/pages/page.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

#include "core/constants.h"
#include "gui/widgets/named.h"

namespace orvella {

bool Page::can_drop(const QMimeData& mime) const {
    return mime.hasText() || mime.hasUrls();
}

bool Page::drop(const QMimeData&) {
    return false;
}

QVBoxLayout* Page::_make_footer(QVBoxLayout* page_layout) {
    _footer = named(new QWidget(this), "page_footer");
    auto* layout = new QVBoxLayout(_footer);
    layout->setContentsMargins(10, 4, 10, 6);
    layout->setSpacing(5);
    page_layout->addWidget(_footer);
    return layout;
}

void Page::_bring_into_view(QWidget* widget) {
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(widget)] {
        if (!target)
            return;
        // The window puts each page into a scroll area; a page on its own has nothing to scroll.
        for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(target, 0, 8);
                return;
            }
        }
    });
}

void Page::start_run() {
    // The main action carries the style's object name; a page may have only one. It lives in the
    // footer, which the window may have moved out of the page.
    QWidget* scope = _footer != nullptr ? _footer : this;
    auto* start = scope->findChild<QPushButton*>(QStringLiteral("primaryButton"));
    if (start != nullptr && start->isEnabled() && start->isVisibleTo(scope))
        start->click();
}

QString Page::_saved_dir(Opt id, const QString& default_dir) {
    const QString value = read_option(QSettings(ORG_NAME, APP_NAME), id).toString();
    if (!value.isEmpty() && QFileInfo(value).isDir())
        return value;
    return default_dir;
}

void Page::_save_dir(Opt id, const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        QSettings settings(ORG_NAME, APP_NAME);
        write_option(settings, id, path);
    }
}

void Page::_open_in_explorer(const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace orvella
