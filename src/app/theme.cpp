/*
 * Builds the Qt style sheets and answers whether the interface is dark, working from a QPalette.
 * Colours pass through palette_color, which turns a palette role into a hex string, and
 * widget_stylesheet writes those strings into its rules as fixed text. global_stylesheet instead
 * leaves palette(...) references for Qt to resolve. Both sheets take their font family and size
 * from the same two platform-dependent functions. No state is kept here, so a sheet from
 * widget_stylesheet has to be built again after the palette changes.
 */
#include "app/theme.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QVariant>

namespace orvella {

namespace {

// Stands in when a role is out of range or its colour is invalid, so a rule never ends up with an
// empty colour value.
const QString FALLBACK_COLOR = QStringLiteral("#8a94a0");

// The cast also rejects a plain QCoreApplication, which has no GUI palette. In that case a
// default-constructed palette is returned.
QPalette current_palette() {
    if (QCoreApplication::instance() != nullptr &&
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette();
    return QPalette();
}

} // namespace

// Call this before the QApplication is constructed, because Qt 5 reads the scaling attribute
// during construction.
void enable_high_dpi() {
    // Both attributes are no-ops in Qt 6, which always scales; they are set for older behaviour.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QT_WARNING_POP
}

// The unit is part of the string, since callers paste it straight after "font-size:".
QString base_font_size() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("11pt");
#else
    return QStringLiteral("9pt");
#endif
}

// Returns a comma-separated list with the quotes already in place, ready to follow "font-family:".
// The platform's own font comes first and the others are fallbacks.
QString font_family() {
#if defined(Q_OS_MACOS)
    return QStringLiteral(R"(".SF NS Text", "-apple-system", "Segoe UI", "Noto Sans", Arial, sans-serif)");
#elif defined(Q_OS_WIN)
    return QStringLiteral(R"("Segoe UI", "Noto Sans", Arial, sans-serif)");
#else
    return QStringLiteral(R"("Noto Sans", "Segoe UI", Arial, sans-serif)");
#endif
}

// Judges by the HSV value of the window colour, which is its largest RGB component on a 0 to 255
// scale. For example #202020 gives 32 and is dark, #f0f0f0 gives 240 and is light, and a saturated
// blue #0000ff gives 255 and so counts as light.
bool is_dark_palette(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    if (!window.isValid())
        return false;
    return window.value() < 128;
}

// Sources are tried in order: the application's "colorScheme" property, the palette passed in, the
// GUI application's palette, then false. The property wins even over an explicit palette, so
// "dark" returns true for a light one.
bool is_dark_mode(const std::optional<QPalette>& palette) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The match is exact and case-sensitive. Any other text, such as "Dark" or "auto", falls
        // through to the palettes below.
        const QVariant scheme = app->property("colorScheme");
        if (scheme.isValid()) {
            const QString text = scheme.toString();
            if (text == QLatin1String("dark"))
                return true;
            if (text == QLatin1String("light"))
                return false;
        }
    }
    if (palette)
        return is_dark_palette(*palette);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return is_dark_palette(QGuiApplication::palette());
    return false;
}

QString global_stylesheet() {
    const QString ff = font_family();
    const QString fs = base_font_size();
    // The placeholders are filled in the first literal alone, before the pieces are joined, so the
    // other two are appended unchanged.
    return QStringLiteral("* { font-family: %1; font-size: %2; }\n").arg(ff, fs) +
           QStringLiteral("QLabel, QLineEdit, QTextEdit, QComboBox, QPushButton, QListWidget, QGroupBox, "
                          "QTabWidget::pane, QRadioButton, QCheckBox { color: palette(windowText); }\n") +
           QStringLiteral("QWidget { background-color: palette(window); color: palette(windowText); }\n");
}

// Reads the Active group and returns "#rrggbb". Alpha is dropped, so a half-transparent red still
// yields "#ff0000".
QString palette_color(const QPalette& palette, QPalette::ColorRole role) {
    // NColorRoles is the number of roles and not a role itself, hence the >= test.
    if (role < 0 || role >= QPalette::NColorRoles)
        return FALLBACK_COLOR;
    const QColor color = palette.color(QPalette::Active, role);
    if (!color.isValid())
        return FALLBACK_COLOR;
    return color.name();
}

// Without a palette argument the application's current one is used. Each colour is looked up once
// and then inserted as hex text.
QString widget_stylesheet(const std::optional<QPalette>& palette) {
    const QPalette pal = palette ? *palette : current_palette();
    const auto c = [&pal](QPalette::ColorRole role) { return palette_color(pal, role); };
    const QString window = c(QPalette::Window);
    const QString window_text = c(QPalette::WindowText);
    const QString base = c(QPalette::Base);
    const QString text = c(QPalette::Text);
    const QString highlight = c(QPalette::Highlight);
    const QString highlighted_text = c(QPalette::HighlightedText);
    const QString button = c(QPalette::Button);
    const QString button_text = c(QPalette::ButtonText);
    const QString mid = c(QPalette::Mid);
    const QString midlight = c(QPalette::Midlight);
    const QString dark = c(QPalette::Dark);
    const QString fs = base_font_size();
    const QString ff = font_family();

    QString sheet;
    // Appends one block to the sheet. The order of calls matters, because between selectors of
    // equal weight Qt lets the later rule win.
    const auto rule = [&sheet](const QString& selector, const QString& declarations) {
        sheet += selector + QStringLiteral(" {\n    ") + declarations + QStringLiteral("\n}\n");
    };
    // This rule comes first because a QWidget selector also matches subclasses and weighs the same
    // as QLineEdit or QPushButton. Placed last, it would override their backgrounds.
    rule(QStringLiteral("QWidget"),
         QStringLiteral("font-family: %1; font-size: %2; background-color: %3; color: %4;")
             .arg(ff, fs, window, window_text));
    rule(QStringLiteral("QTabWidget::pane"),
         QStringLiteral("border: 1px solid %1; border-radius: 6px; background: %2;").arg(midlight, base));
    rule(QStringLiteral("QTabBar::tab"),
         QStringLiteral("padding: 4px 10px; margin-right: 2px; border-top-left-radius: 5px; "
                        "border-top-right-radius: 5px; background: %1; color: %2; font-size: %3;")
             .arg(mid, window_text, fs));
    // %1 appears twice and both take the base colour, so the bottom border of the selected tab
    // blends into the pane, which has the same background.
    rule(
        QStringLiteral("QTabBar::tab:selected"),
        QStringLiteral("background: %1; border: 1px solid %2; border-bottom-color: %1;").arg(base, midlight));
    rule(
        QStringLiteral("QGroupBox"),
        QStringLiteral("border: 1px solid %1; border-radius: 6px; margin-top: 8px; padding: 8px 8px 6px 8px; "
                       "font-weight: 600;")
            .arg(midlight));
    // Places the title in the 8px top margin that the QGroupBox rule reserves for it.
    rule(QStringLiteral("QGroupBox::title"),
         QStringLiteral("subcontrol-origin: margin; left: 8px; padding: 0 3px;"));
    rule(QStringLiteral("QLineEdit, QComboBox, QListWidget, QDoubleSpinBox, QSpinBox"),
         QStringLiteral("min-height: 26px; border: 1px solid %1; border-radius: 5px; padding: 2px 6px; "
                        "background: %2; color: %3; font-size: %4;")
             .arg(dark, base, text, fs));
    rule(QStringLiteral("QPushButton"),
         QStringLiteral("min-height: 27px; padding: 3px 10px; border: 1px solid %1; border-radius: 5px; "
                        "background: %2; color: %3; font-size: %4;")
             .arg(mid, button, button_text, fs));
    rule(QStringLiteral("QPushButton:hover"), QStringLiteral("background: %1;").arg(midlight));
    // Comes after :hover because a pressed button is usually hovered too, and the later rule of
    // equal weight applies.
    rule(QStringLiteral("QPushButton:pressed"), QStringLiteral("background: %1;").arg(dark));
    rule(QStringLiteral("QPushButton:disabled"), QStringLiteral("color: %1; background: %1;").arg(mid));
    // Matches by object name. Height, padding and radius still come from the general QPushButton
    // rule.
    rule(QStringLiteral("QPushButton#primaryButton"),
         QStringLiteral("color: %1; border-color: %2; background: %2; font-weight: 600;")
             .arg(highlighted_text, highlight));
    // Needed because the #primaryButton rule outweighs the plain QPushButton:hover rule, so its
    // background would otherwise stay unchanged on hover.
    rule(QStringLiteral("QPushButton#primaryButton:hover"), QStringLiteral("background: %1;").arg(midlight));
    rule(QStringLiteral("QPushButton#dangerButton"),
         QStringLiteral("color: %1; border-color: %2; background: transparent;").arg(window_text, midlight));
    rule(QStringLiteral("QPushButton#dangerButton:hover"), QStringLiteral("background: %1;").arg(mid));
    rule(QStringLiteral("QCheckBox, QRadioButton"),
         QStringLiteral("font-size: %1; color: %2;").arg(fs, window_text));
    rule(QStringLiteral("QProgressBar"),
         QStringLiteral("min-height: 14px; max-height: 16px; border: 1px solid %1; border-radius: 6px; "
                        "text-align: center; background: %2;")
             .arg(dark, mid));
    rule(QStringLiteral("QProgressBar::chunk"),
         QStringLiteral("border-radius: 6px; background: %1;").arg(highlight));
    rule(QStringLiteral("QLabel#appNameLabel"),
         QStringLiteral("font-size: 13pt; font-weight: 700; color: %1;").arg(window_text));
    rule(QStringLiteral("QLabel#versionLabel"),
         QStringLiteral("font-size: 8pt; color: %1; padding-top: 2px;").arg(mid));
    rule(QStringLiteral("QPushButton#aboutButton"),
         QStringLiteral(
             "font-size: 8pt; color: %1; border-color: %2; background: transparent; min-height: 24px; "
             "padding: 2px 8px;")
             .arg(window_text, midlight));
    rule(QStringLiteral("QPushButton#aboutButton:hover"), QStringLiteral("background: %1;").arg(mid));
    return sheet;
}

// Reads the palette anew and returns a fresh sheet. Nothing is applied here; the caller has to set
// the result.
QString refresh_palette() {
    return widget_stylesheet(current_palette());
}

} // namespace orvella
