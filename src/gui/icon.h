#pragma once

#include <QIcon>
#include <QString>

namespace orvella {

/// Renders an SVG file into a square icon; an empty icon on any failure.
QIcon load_svg_icon(const QString& path, int size = 256);

} // namespace orvella
