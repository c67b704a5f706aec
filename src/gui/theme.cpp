/*
 * Turns a QPalette into Qt style sheet text. Palette colours are mixed in RGB and tested by
 * contrast ratio, so that derived shades stay distinguishable in light and dark themes. Arrows and
 * check marks are drawn as SVG, written to a temporary folder and referenced by path, so a sheet
 * relies on that folder for as long as it is in use. Rules are appended from general to specific,
 * and their order matters. The finished widget sheet holds fixed colours, so a changed palette
 * takes effect only through a new sheet.
 */
#include "gui/theme.h"

#include <cmath>

#include <QApplication>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QVariant>

#include "core/platform/leftovers.h"

namespace orvella {

namespace {

// Stands in for a palette role that is out of range or has no valid colour, so a rule is not left
// with an empty value.
const QString FALLBACK_COLOR = QStringLiteral("#8a94a0");
// WCAG's minimum for large or incidental text: faded, yet readable.
constexpr double MIN_DISABLED_CONTRAST = 3.0;
// Least contrast between the selected tab and the others: some dark themes give Mid and Base
// nearly the same colour.
constexpr double MIN_TAB_CONTRAST = 1.35;

// Falls back to a default palette when there is no application object or only a non-GUI one.
QPalette current_palette() {
    if (QCoreApplication::instance() != nullptr &&
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette();
    return QPalette();
}

// Style sheets draw spin-box arrows and check marks only from images: each small picture is
// written once, named by its content, into a private folder that goes away with the process.
QString svg_image(const QString& svg) {
    // Created on the first call and shared by later ones; Qt replaces the XXXXXX with random
    // characters, so each process gets its own folder. It is removed when statics are destroyed.
    static QTemporaryDir folder(QDir::tempPath() + QLatin1Char('/') + temp_prefix(QStringLiteral("images")) +
                                QStringLiteral("XXXXXX"));
    // An empty path is the signal for "no image" throughout; the callers then use a plain mark or
    // leave the style's own drawing.
    if (!folder.isValid())
        return QString();
    const QByteArray data = svg.toUtf8();
    // Sixteen hex digits are the first 64 bits of the hash. Equal pictures share one file, and a
    // new colour changes the content and therefore the name, so a file already in use is not
    // rewritten.
    const QString path = folder.filePath(
        QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex().left(16)) +
        QStringLiteral(".svg"));
    if (!QFileInfo::exists(path)) {
        // A private folder that dies with the process: no flush to the disk needed (it cost the
        // start-up tens of milliseconds), only a whole file under its final name.
        QFile file(path + QStringLiteral(".part"));
        // A short write, such as on a full disk, also counts as a failure, so an incomplete
        // picture does not get the final name.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return QString();
        // Closing flushes the buffered bytes before the file takes its final name.
        file.close();
        // QFile does not rename over an existing file. If the target has appeared in the meantime,
        // it has the same content by name and can be used.
        if (!file.rename(path) && !QFileInfo::exists(path))
            return QString();
    }
    return path;
}

// The viewBox equals the pixel size, so one drawing unit is one pixel: 8 and 5 give a viewBox of
// "0 0 8 5". The body is inserted last, so a percent sequence in it is not taken for a
// placeholder.
QString svg_of(int width, int height, const QString& body) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                          "viewBox=\"0 0 %1 %2\">%3</svg>")
        .arg(width)
        .arg(height)
        .arg(body);
}

// The declarations of one arrow: its image, or a plain mark when no image could be written.
QString arrow_rule(const QString& color, bool up) {
    // Both triangles fill the 8 by 5 box: the upper one has its tip at (4, 0) and the lower one at
    // (4, 5).
    const QString shape = up ? QStringLiteral("M0 5 L4 0 L8 5 Z") : QStringLiteral("M0 0 L8 0 L4 5 Z");
    const QString image =
        svg_image(svg_of(8, 5, QStringLiteral("<path d=\"%1\" fill=\"%2\"/>").arg(shape, color)));
    // The fallback is a bar of 8 by 2 pixels in the arrow's colour, so the button still shows a
    // mark.
    if (image.isEmpty())
        return QStringLiteral("width: 8px; height: 2px; background: %1;").arg(color);
    return QStringLiteral("image: url(\"%1\"); width: 8px; height: 5px;").arg(image);
}

// Colours of one indicator state. Instances are filled by position, so the order of the fields
// matters. A checked box uses only `mark_fill` and `mark`; a radio button has no use for `mark`.
struct IndicatorColors {
    QString border;
    QString fill;
    QString mark_fill; // the checked box's fill, or the radio's dot
    QString mark;      // the check mark on the filled box
};

// A check box or radio indicator in one state; empty when no image could be written, so the
// style's own indicator stays.
QString indicator_rule(bool radio, bool checked, const IndicatorColors& c) {
    QString body;
    if (radio) {
        // The radius of 6.25 plus half the 1.5 stroke makes 7, so the ring just touches the edge
        // of the 14 pixel picture. When checked, the ring takes the colour of the dot.
        body = QStringLiteral("<circle cx=\"7\" cy=\"7\" r=\"6.25\" fill=\"%1\" stroke=\"%2\" "
                              "stroke-width=\"1.5\"/>")
                   .arg(c.fill, checked ? c.mark_fill : c.border);
        if (checked)
            body += QStringLiteral("<circle cx=\"7\" cy=\"7\" r=\"3.5\" fill=\"%1\"/>").arg(c.mark_fill);
    } else if (checked) {
        // The square starts at 0.75 and ends at 13.25; half the stroke on each side extends it to
        // exactly 0 and 14, so nothing is cut off.
        body = QStringLiteral("<rect x=\"0.75\" y=\"0.75\" width=\"12.5\" height=\"12.5\" rx=\"3\" "
                              "fill=\"%1\" stroke=\"%1\" stroke-width=\"1.5\"/>"
                              "<path d=\"M3.5 7.2 L6 9.6 L10.6 4.4\" fill=\"none\" stroke=\"%2\" "
                              "stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>")
                   .arg(c.mark_fill, c.mark);
    } else {
        body = QStringLiteral("<rect x=\"0.75\" y=\"0.75\" width=\"12.5\" height=\"12.5\" rx=\"3\" "
                              "fill=\"%1\" stroke=\"%2\" stroke-width=\"1.5\"/>")
                   .arg(c.fill, c.border);
    }
    const QString image = svg_image(svg_of(14, 14, body));
    return image.isEmpty() ? QString() : QStringLiteral("image: url(\"%1\");").arg(image);
}

} // namespace

// Where the scaling attribute has an effect, Qt reads it while the application object is created,
// so this has to be called before that. The pushed warning state limits the silenced deprecation
// to these two calls.
void enable_high_dpi() {
    // Both attributes are no-ops in Qt 6, which always scales; they are set for older behaviour.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QT_WARNING_POP
}

// Qt counts 72 dots per inch on macOS and usually 96 elsewhere, so 11pt is 11 pixels there and 9pt
// is 12 pixels on the other platforms.
QString base_font_size() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("11pt");
#else
    return QStringLiteral("9pt");
#endif
}

// A ready-made value for a `font-family` declaration, quotes included, with the platform's own
// font first and the generic family last.
QString font_family() {
#if defined(Q_OS_MACOS)
    return QStringLiteral(R"(".SF NS Text", "-apple-system", "Segoe UI", "Noto Sans", Arial, sans-serif)");
#elif defined(Q_OS_WIN)
    return QStringLiteral(R"("Segoe UI", "Noto Sans", Arial, sans-serif)");
#else
    return QStringLiteral(R"("Noto Sans", "Segoe UI", Arial, sans-serif)");
#endif
}

// Uses the HSV value, which is the largest of the three channels, not the perceived brightness:
// #202020 gives 32 and is dark, while a pure blue of 200 gives 200 and counts as light. An invalid
// colour also counts as light.
bool is_dark_palette(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    if (!window.isValid())
        return false;
    return window.value() < 128;
}

// Font values are written in as text while the colours remain palette references, unlike
// `widget_stylesheet`, which writes computed hex values.
QString global_stylesheet() {
    const QString ff = font_family();
    const QString fs = base_font_size();
    return QStringLiteral("* { font-family: %1; font-size: %2; }\n").arg(ff, fs) +
           QStringLiteral("QLabel, QLineEdit, QTextEdit, QComboBox, QPushButton, QListWidget, QGroupBox, "
                          "QTabWidget::pane, QRadioButton, QCheckBox { color: palette(windowText); }\n") +
           QStringLiteral("QWidget { background-color: palette(window); color: palette(windowText); }\n");
}

// Gives "#rrggbb" from the Active group, so a window that loses focus keeps the same colours. Any
// alpha is dropped.
QString palette_color(const QPalette& palette, QPalette::ColorRole role) {
    if (role < 0 || role >= QPalette::NColorRoles)
        return FALLBACK_COLOR;
    const QColor color = palette.color(QPalette::Active, role);
    if (!color.isValid())
        return FALLBACK_COLOR;
    return color.name();
}

// Linear mix in which `t` = 0 gives `a` and 1 gives `b`; values outside that range can push a
// channel out of 0 to 255. Adding 0.5 before the cast rounds to the nearest integer: 0 and 255 at
// 0.5 give 128. Alpha is not carried over.
QColor mix_colors(const QColor& a, const QColor& b, double t) {
    const auto channel = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

// The WCAG ratio, from 1 for equal colours to 21 for black on white (1.05 / 0.05). The order of
// the arguments does not matter.
double contrast_ratio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB curve, because luminance adds up only in linear light: a grey of 128 is
        // about 0.50 encoded but only about 0.22 linear.
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

namespace {

// Text for a disabled control: faded toward its background, but never below a legible contrast.
QColor faded_text(const QColor& text, const QColor& background) {
    // Starts at an even mix and takes back 5% of the background at each step, so the most faded
    // colour that passes wins. Black on white passes at once: #808080 has a contrast of about 3.9.
    for (double t = 0.5; t > 0.0; t -= 0.05) {
        const QColor candidate = mix_colors(text, background, t);
        if (contrast_ratio(candidate, background) >= MIN_DISABLED_CONTRAST)
            return candidate;
    }
    // No mix reached the minimum, so the text stays unfaded and keeps whatever contrast the
    // palette gave it.
    return text;
}

// The better of the given colour and black or white on a background.
QColor legible_on(const QColor& preferred, const QColor& background) {
    // 4.5 is WCAG's minimum for normal text. The fallback meets it on any background: at the worst
    // luminance, about 0.18, black and white both reach about 4.58.
    if (contrast_ratio(preferred, background) >= 4.5)
        return preferred;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    return contrast_ratio(black, background) > contrast_ratio(white, background) ? black : white;
}

// The highlight colour, moved towards the text colour until it stands out on the field and the
// window around it.
QColor accent_on(const QColor& highlight, const QColor& text, const QColor& field, const QColor& window) {
    // The first round tests the highlight itself, so a theme's own accent stays unchanged if it
    // stands out. Both surfaces must pass in the same round; otherwise the text colour is the last
    // resort.
    for (double t = 0.0; t < 1.0; t += 0.1) {
        const QColor candidate = mix_colors(highlight, text, t);
        if (contrast_ratio(candidate, field) >= MIN_DISABLED_CONTRAST &&
            contrast_ratio(candidate, window) >= MIN_DISABLED_CONTRAST)
            return candidate;
    }
    return text;
}

// The unselected tabs' background: the palette's Mid, moved towards the window (and past it
// towards the text) until the selected tab, on Base, stands apart from it.
QColor tab_background(const QColor& mid, const QColor& base, const QColor& window, const QColor& text) {
    // Only the contrast with Base counts, because the selected tab is painted in it. Mid #a0a0a0
    // on white gives about 2.6 and is kept; #242424 on #202020 gives only about 1.05 and has to
    // move on.
    for (double t = 0.0; t <= 1.0; t += 0.1) {
        const QColor candidate = mix_colors(mid, window, t);
        if (contrast_ratio(candidate, base) >= MIN_TAB_CONTRAST)
            return candidate;
    }
    // Starts at 0.1 because the previous loop ended at the plain window colour. Moving towards the
    // text leads away from the backgrounds, in light and dark themes alike.
    for (double t = 0.1; t < 1.0; t += 0.1) {
        const QColor candidate = mix_colors(window, text, t);
        if (contrast_ratio(candidate, base) >= MIN_TAB_CONTRAST)
            return candidate;
    }
    return mid;
}

} // namespace

// Builds the complete sheet from the given palette, or from the application's current one when
// none is given. Apart from the image files that the arrows and indicators need, it only returns
// text; applying it is up to the caller.
QString widget_stylesheet(const std::optional<QPalette>& palette) {
    const QPalette pal = palette ? *palette : current_palette();
    const auto c = [&pal](QPalette::ColorRole role) { return palette_color(pal, role); };
    // Goes through `palette_color` as well, so a mixed shade starts from the same value, fallback
    // included, that the rules print directly.
    const auto color = [&pal](QPalette::ColorRole role) { return QColor(palette_color(pal, role)); };
    const QString window = c(QPalette::Window);
    const QString window_text = c(QPalette::WindowText);
    const QString base = c(QPalette::Base);
    const QString text = c(QPalette::Text);
    const QString highlight = c(QPalette::Highlight);
    const QString button = c(QPalette::Button);
    const QString button_text = c(QPalette::ButtonText);
    const QString mid = c(QPalette::Mid);
    const QString midlight = c(QPalette::Midlight);
    const QString dark = c(QPalette::Dark);
    const QString fs = base_font_size();
    const QString ff = font_family();

    // Derived colours: each state is a shade of the palette's own, and text stays legible on it.
    const QColor primary_text = legible_on(color(QPalette::HighlightedText), color(QPalette::Highlight));
    // A light tint of the highlight: a channel of 240 in the button and 0 in the highlight becomes
    // 187. The text is then chosen against this tint, since a colour legible on the plain button
    // may not be legible here.
    const QString hover = mix_colors(color(QPalette::Button), color(QPalette::Highlight), 0.22).name();
    const QString hover_text = legible_on(color(QPalette::ButtonText), QColor(hover)).name();
    // Mixing towards the window text darkens the button in a light theme and lightens it in a dark
    // one.
    const QString primary_hover =
        mix_colors(color(QPalette::Highlight), color(QPalette::WindowText), 0.18).name();
    const QString primary_hover_text = legible_on(primary_text, QColor(primary_hover)).name();
    const QColor disabled_bg = mix_colors(color(QPalette::Button), color(QPalette::Window), 0.6);
    const QString disabled_text = faded_text(color(QPalette::ButtonText), disabled_bg).name();
    const QColor primary_disabled_bg = mix_colors(color(QPalette::Highlight), color(QPalette::Window), 0.55);
    // Two steps: first a colour that reads well on the washed-out highlight, then its faded form.
    // As the first reaches 4.5, the result does not fall below the minimum of 3.
    const QString primary_disabled_text =
        faded_text(legible_on(primary_text, primary_disabled_bg), primary_disabled_bg).name();
    const QColor input_disabled_bg = mix_colors(color(QPalette::Base), color(QPalette::Window), 0.6);
    const QString input_disabled_text = faded_text(color(QPalette::Text), input_disabled_bg).name();
    const QString label_disabled_text =
        faded_text(color(QPalette::WindowText), color(QPalette::Window)).name();
    // Computed like the disabled label colour but used for text that is merely less important, so
    // the two can be changed separately.
    const QString secondary_text = faded_text(color(QPalette::WindowText), color(QPalette::Window)).name();
    // The primary button's normal border is already the highlight colour, so the usual focus
    // border would not show on it.
    const QString focus_on_primary =
        mix_colors(color(QPalette::Highlight), color(QPalette::WindowText), 0.5).name();

    QString sheet;
    // Appends one block to `sheet`. Where selectors weigh the same, Qt lets the later rule win, so
    // the general rules must come before the states and exceptions that override them.
    const auto rule = [&sheet](const QString& selector, const QString& declarations) {
        sheet += selector + QStringLiteral(" {\n    ") + declarations + QStringLiteral("\n}\n");
    };
    // Matches subclasses too, so it is the baseline for every widget that the later rules do not
    // refine.
    rule(QStringLiteral("QWidget"),
         QStringLiteral("font-family: %1; font-size: %2; background-color: %3; color: %4;")
             .arg(ff, fs, window, window_text));
    // The pane is painted in Base like the selected tab, whose bottom border also takes that
    // colour, so that the two appear joined.
    rule(QStringLiteral("QTabWidget::pane"),
         QStringLiteral("border: 1px solid %1; border-radius: 6px; background: %2;").arg(midlight, base));
    // Computed before the tab rules because both use it: as the background of the unselected tabs,
    // and as a surface on which the selected tab's accent line must stand out.
    const QColor tab_bg = tab_background(color(QPalette::Mid), color(QPalette::Base), color(QPalette::Window),
                                         color(QPalette::WindowText));
    rule(QStringLiteral("QTabBar::tab"),
         QStringLiteral("padding: 4px 10px; margin-right: 2px; border-top-left-radius: 5px; "
                        "border-top-right-radius: 5px; background: %1; color: %2; font-size: %3;")
             .arg(tab_bg.name(), legible_on(color(QPalette::WindowText), tab_bg).name(), fs));
    // The selected tab also carries an accent line on top, so that it shows in any palette.
    rule(QStringLiteral("QTabBar::tab:selected"),
         QStringLiteral("background: %1; border: 1px solid %2; border-bottom-color: %1; "
                        "border-top: 2px solid %3; color: %4;")
             .arg(base, midlight,
                  accent_on(color(QPalette::Highlight), color(QPalette::Text), color(QPalette::Base), tab_bg)
                      .name(),
                  legible_on(color(QPalette::Text), color(QPalette::Base)).name()));
    // Menus drawn by the sheet get no frame of their own; a line of the text faded into the window.
    rule(QStringLiteral("QMenu"),
         QStringLiteral("border: 1px solid %1; padding: 2px 0px;")
             .arg(mix_colors(color(QPalette::Window), color(QPalette::WindowText), 0.4).name()));
    rule(
        QStringLiteral("QGroupBox"),
        QStringLiteral("border: 1px solid %1; border-radius: 6px; margin-top: 8px; padding: 8px 8px 6px 8px; "
                       "font-weight: 600;")
            .arg(midlight));
    // The title is placed in the margin area, for which the box rule above reserves 8 pixels at
    // the top.
    rule(QStringLiteral("QGroupBox::title"),
         QStringLiteral("subcontrol-origin: margin; left: 8px; padding: 0 3px;"));
    rule(QStringLiteral("QLineEdit, QComboBox, QListWidget, QDoubleSpinBox, QSpinBox"),
         QStringLiteral("min-height: 26px; border: 1px solid %1; border-radius: 5px; padding: 2px 6px; "
                        "background: %2; color: %3; font-size: %4;")
             .arg(dark, base, text, fs));
    // The border keeps its width of 1 pixel and changes only its colour, so the contents do not
    // shift on focus.
    rule(QStringLiteral("QLineEdit:focus, QComboBox:focus, QListWidget:focus, QDoubleSpinBox:focus, "
                        "QSpinBox:focus"),
         QStringLiteral("border: 1px solid %1;").arg(highlight));
    rule(QStringLiteral("QLineEdit:disabled, QComboBox:disabled, QDoubleSpinBox:disabled, QSpinBox:disabled, "
                        "QListWidget:disabled"),
         QStringLiteral("color: %1; background: %2; border-color: %3;")
             .arg(input_disabled_text, input_disabled_bg.name(), midlight));
    // The History list is a view over its own model: framed and coloured like the other lists.
    rule(QStringLiteral("QListView#_history_list"),
         QStringLiteral("min-height: 26px; border: 1px solid %1; border-radius: 5px; padding: 2px 6px; "
                        "background: %2; color: %3; font-size: %4;")
             .arg(dark, base, text, fs));
    // The shared rules name QListWidget, which a plain QListView does not match, so the focus and
    // disabled states are repeated here. A change to the shared ones has to be made here too.
    rule(QStringLiteral("QListView#_history_list:focus"),
         QStringLiteral("border: 1px solid %1;").arg(highlight));
    rule(QStringLiteral("QListView#_history_list:disabled"),
         QStringLiteral("color: %1; background: %2; border-color: %3;")
             .arg(input_disabled_text, input_disabled_bg.name(), midlight));
    // Spin box buttons drawn by the sheet itself, so their arrows show in every palette.
    rule(QStringLiteral("QDoubleSpinBox, QSpinBox"), QStringLiteral("padding-right: 20px;"));
    // The buttons are 18 pixels wide, within the 20 pixels of right padding set just before, so
    // the number does not run under them.
    rule(QStringLiteral("QDoubleSpinBox::up-button, QSpinBox::up-button, QDoubleSpinBox::down-button, "
                        "QSpinBox::down-button"),
         QStringLiteral("subcontrol-origin: border; width: 18px; border-left: 1px solid %1; background: %2;")
             .arg(dark, button));
    // The outer corners repeat the field's 5 pixel radius; square buttons would cover its rounded
    // border.
    rule(QStringLiteral("QDoubleSpinBox::up-button, QSpinBox::up-button"),
         QStringLiteral("subcontrol-position: top right; border-top-right-radius: 5px;"));
    rule(QStringLiteral("QDoubleSpinBox::down-button, QSpinBox::down-button"),
         QStringLiteral("subcontrol-position: bottom right; border-bottom-right-radius: 5px;"));
    rule(QStringLiteral("QDoubleSpinBox::up-button:hover, QSpinBox::up-button:hover, "
                        "QDoubleSpinBox::down-button:hover, QSpinBox::down-button:hover"),
         QStringLiteral("background: %1;").arg(hover));
    rule(QStringLiteral("QDoubleSpinBox::up-arrow, QSpinBox::up-arrow"), arrow_rule(button_text, true));
    rule(QStringLiteral("QDoubleSpinBox::down-arrow, QSpinBox::down-arrow"), arrow_rule(button_text, false));
    // The colour is part of the picture, so a disabled arrow needs an image of its own; a `color`
    // declaration would not change it.
    rule(QStringLiteral("QDoubleSpinBox::up-arrow:disabled, QSpinBox::up-arrow:disabled"),
         arrow_rule(input_disabled_text, true));
    rule(QStringLiteral("QDoubleSpinBox::down-arrow:disabled, QSpinBox::down-arrow:disabled"),
         arrow_rule(input_disabled_text, false));
    // The combo box's own button, drawn to match the spin boxes instead of the style's framed corner.
    rule(QStringLiteral("QComboBox::drop-down"),
         QStringLiteral("subcontrol-origin: padding; subcontrol-position: center right; width: 18px; "
                        "border: none; background: transparent;"));
    rule(QStringLiteral("QComboBox::down-arrow"), arrow_rule(button_text, false));
    rule(QStringLiteral("QComboBox::down-arrow:disabled"), arrow_rule(input_disabled_text, false));
    rule(QStringLiteral("QPushButton"),
         QStringLiteral("min-height: 27px; padding: 3px 10px; border: 1px solid %1; border-radius: 5px; "
                        "background: %2; color: %3; font-size: %4;")
             .arg(mid, button, button_text, fs));
    rule(QStringLiteral("QPushButton:hover"),
         QStringLiteral("background: %1; color: %2; border-color: %3;").arg(hover, hover_text, highlight));
    // Follows the hover rule because a button pressed with the mouse is hovered too; the later
    // rule decides the background.
    rule(QStringLiteral("QPushButton:pressed"), QStringLiteral("background: %1;").arg(dark));
    rule(QStringLiteral("QPushButton:focus"), QStringLiteral("border: 1px solid %1;").arg(highlight));
    rule(QStringLiteral("QPushButton:disabled"),
         QStringLiteral("color: %1; background: %2; border-color: %3;")
             .arg(disabled_text, disabled_bg.name(), midlight));
    // A selector with an object name outweighs the plain QPushButton rules, including their
    // states. The hover, focus and disabled looks therefore have to be given again for this name.
    rule(QStringLiteral("QPushButton#primaryButton"),
         QStringLiteral("color: %1; border-color: %2; background: %2; font-weight: 600;")
             .arg(primary_text.name(), highlight));
    rule(QStringLiteral("QPushButton#primaryButton:hover"),
         QStringLiteral("color: %1; border-color: %2; background: %2;")
             .arg(primary_hover_text, primary_hover));
    rule(QStringLiteral("QPushButton#primaryButton:focus"),
         QStringLiteral("border: 1px solid %1;").arg(focus_on_primary));
    rule(QStringLiteral("QPushButton#primaryButton:disabled"),
         QStringLiteral("color: %1; border-color: %2; background: %2;")
             .arg(primary_disabled_text, primary_disabled_bg.name()));
    // Drawn as an outline that lets the surface behind it show through; the fill appears only on
    // hover. It has its own disabled rule, since the general one would lose to the object name.
    rule(QStringLiteral("QPushButton#dangerButton"),
         QStringLiteral("color: %1; border-color: %2; background: transparent;").arg(window_text, midlight));
    rule(QStringLiteral("QPushButton#dangerButton:hover"),
         QStringLiteral("background: %1; color: %2; border-color: %3;").arg(hover, hover_text, highlight));
    rule(QStringLiteral("QPushButton#dangerButton:disabled"),
         QStringLiteral("color: %1; border-color: %2; background: transparent;")
             .arg(label_disabled_text, midlight));
    rule(QStringLiteral("QCheckBox, QRadioButton"),
         QStringLiteral("font-size: %1; color: %2;").arg(fs, window_text));
    rule(QStringLiteral("QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled"),
         QStringLiteral("color: %1;").arg(label_disabled_text));
    // Indicators of the palette's own colours: the style's grey ones nearly vanish on dark windows.
    {
        // An indicator sits on the window but also borders its own Base fill, so the accent is
        // tested against both.
        const QColor accent = accent_on(color(QPalette::Highlight), color(QPalette::Text),
                                        color(QPalette::Base), color(QPalette::Window));
        const QString mark = legible_on(primary_text, accent).name();
        // By position: border, fill, checked fill, check mark. The idle border is faded text,
        // which keeps it visible where a fixed grey might not be.
        const IndicatorColors normal{faded_text(color(QPalette::Text), color(QPalette::Base)).name(), base,
                                     accent.name(), mark};
        // Differs from `normal` only in its border, which takes the accent to announce the click.
        const IndicatorColors hovered{accent.name(), base, accent.name(), mark};
        // The checked fill takes the muted text colour and the mark the disabled background, so
        // the mark looks cut out of the box.
        const IndicatorColors disabled{input_disabled_text, input_disabled_bg.name(), input_disabled_text,
                                       input_disabled_bg.name()};
        // An empty declaration means that the picture could not be written; leaving the rule out
        // keeps the style's own indicator instead of hiding it.
        const auto indicators = [&rule](const QString& selector, const QString& declarations) {
            if (!declarations.isEmpty())
                rule(selector, declarations);
        };
        // Matches the 14 by 14 pictures, so they are shown without scaling.
        rule(QStringLiteral("QCheckBox::indicator, QRadioButton::indicator"),
             QStringLiteral("width: 14px; height: 14px;"));
        // Five states for each of the two kinds, so at most ten rules. A checked indicator has no
        // hover rule and keeps its normal picture under the mouse.
        for (const bool radio : {false, true}) {
            const QString name = radio ? QStringLiteral("QRadioButton") : QStringLiteral("QCheckBox");
            indicators(name + QStringLiteral("::indicator:unchecked"), indicator_rule(radio, false, normal));
            indicators(name + QStringLiteral("::indicator:unchecked:hover"),
                       indicator_rule(radio, false, hovered));
            indicators(name + QStringLiteral("::indicator:checked"), indicator_rule(radio, true, normal));
            indicators(name + QStringLiteral("::indicator:unchecked:disabled"),
                       indicator_rule(radio, false, disabled));
            indicators(name + QStringLiteral("::indicator:checked:disabled"),
                       indicator_rule(radio, true, disabled));
        }
    }
    rule(QStringLiteral("QProgressBar"),
         QStringLiteral("min-height: 14px; max-height: 16px; border: 1px solid %1; border-radius: 6px; "
                        "text-align: center; background: %2;")
             .arg(dark, mid));
    // Uses the same 6 pixel radius as the frame, so the filled part follows its rounded ends.
    rule(QStringLiteral("QProgressBar::chunk"),
         QStringLiteral("border-radius: 6px; background: %1;").arg(highlight));
    rule(QStringLiteral("QLabel#appNameLabel"),
         QStringLiteral("font-size: 13pt; font-weight: 700; color: %1;").arg(window_text));
    rule(QStringLiteral("QLabel#versionLabel"),
         QStringLiteral("font-size: 8pt; color: %1; padding-top: 2px;").arg(secondary_text));
    rule(QStringLiteral("QPushButton#aboutButton"),
         QStringLiteral(
             "font-size: 8pt; color: %1; border-color: %2; background: transparent; min-height: 24px; "
             "padding: 2px 8px;")
             .arg(window_text, midlight));
    // The transparent background set for this name outweighs the general hover rule, so the hover
    // colours are repeated here.
    rule(QStringLiteral("QPushButton#aboutButton:hover"),
         QStringLiteral("background: %1; color: %2;").arg(hover, hover_text));
    return sheet;
}

} // namespace orvella
