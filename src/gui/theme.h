#pragma once

#include <optional>

#include <QColor>
#include <QPalette>
#include <QString>

namespace orvella {

/// Sets the high-DPI application attributes; call before the application object exists.
void enable_high_dpi();

/// Base font size of the style sheets for this platform, such as "9pt".
QString base_font_size();
/// Font family list of the style sheets for this platform.
QString font_family();

/// True when the palette's active Window colour has an HSV value below 128.
bool is_dark_palette(const QPalette& palette);

/// The application-wide style sheet, which refers to palette roles.
QString global_stylesheet();

/// Colour of a role in the active group as "#rrggbb".
QString palette_color(const QPalette& palette, QPalette::ColorRole role);

/// The main window's style sheet with concrete colours of the palette (or the application's).
QString widget_stylesheet(const std::optional<QPalette>& palette = std::nullopt);

/// The colour a fraction `t` of the way from `a` to `b`.
QColor mix_colors(const QColor& a, const QColor& b, double t);
/// WCAG contrast ratio of two colours, from 1 (none) to 21.
double contrast_ratio(const QColor& a, const QColor& b);

} // namespace orvella
