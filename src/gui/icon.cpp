/*
 * Reads the whole SVG into memory, then checks it and draws it on a transparent pixmap.
 */
#include "gui/icon.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace orvella {

QIcon load_svg_icon(const QString& path, int size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got, so a failed read shows only in the error state.
    if (file.error() != QFileDevice::NoError)
        return {};

    QSvgRenderer renderer(bytes);
    if (!renderer.isValid())
        return {};

    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    return QIcon(pixmap);
}

} // namespace orvella
