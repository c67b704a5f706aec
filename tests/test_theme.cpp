/*
 * Checks the style sheets, colour helpers and SVG icons of the theme code, partly as text and
 * partly as drawn pixels. For the text checks, parse_sheet turns a generated sheet into a list of
 * Rule and declared looks up a single value in it. For the pixel checks, real widgets get a
 * palette and the sheet made from it, are grabbed as an image and are measured by colour or
 * contrast. The palettes are built by the functions at the top, so a test can pass the same one to
 * the sheet and to its own expectations.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/stores/download_queue.h"
#include "gui/icon.h"
#include "gui/theme.h"
#include "gui/widgets/queue_view.h"

using namespace orvella;

namespace {

// One block of a style sheet: the whole selector list as a single string, and declarations such as
// "color: #202122" without their semicolon.
struct Rule {
    QString selector;
    QStringList declarations;
};

// Splits a style sheet into its rules, keeping their order and the order of their declarations.
QList<Rule> parse_sheet(const QString& sheet) {
    QList<Rule> rules;
    // Splitting at the closing brace leaves "selector { declarations" in each block. This holds
    // for flat sheets only: a nested block or a brace inside a string would be cut in the wrong
    // place.
    const QStringList blocks = sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts);
    for (const QString& block : blocks) {
        const qsizetype open = block.indexOf(QLatin1Char('{'));
        // Text after the last closing brace, such as a final line break, has no opening brace and
        // is dropped.
        if (open < 0)
            continue;
        Rule rule;
        // Line breaks and runs of spaces become single spaces, so a selector list spread over
        // several lines can be compared with a one-line string.
        rule.selector = block.left(open).simplified();
        for (const QString& decl : block.mid(open + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString d = decl.simplified();
            if (!d.isEmpty())
                rule.declarations << d;
        }
        // A rule without declarations is added too, so the rule count in global_sheet includes
        // empty rules.
        rules << rule;
    }
    return rules;
}

// Every role gets its own colour so that a swapped role shows up.
QPalette distinct_palette() {
    QPalette p;
    // The three channels of each colour differ as well, so mixed-up channels are noticed just like
    // a swapped role.
    const QList<QPair<QPalette::ColorRole, QColor>> colors = {
        {QPalette::Window, QColor(0x10, 0x11, 0x12)},
        {QPalette::WindowText, QColor(0x20, 0x21, 0x22)},
        {QPalette::Base, QColor(0x30, 0x31, 0x32)},
        {QPalette::Text, QColor(0x40, 0x41, 0x42)},
        {QPalette::Highlight, QColor(0x50, 0x51, 0x52)},
        {QPalette::HighlightedText, QColor(0x60, 0x61, 0x62)},
        {QPalette::Button, QColor(0x70, 0x71, 0x72)},
        {QPalette::ButtonText, QColor(0x80, 0x81, 0x82)},
        {QPalette::Mid, QColor(0x90, 0x91, 0x92)},
        {QPalette::Midlight, QColor(0xa0, 0xa1, 0xa2)},
        {QPalette::Dark, QColor(0xb0, 0xb1, 0xb2)},
    };
    // Sets the Active group only, the same group the expected colours are read from.
    for (const auto& [role, color] : colors)
        p.setColor(QPalette::Active, role, color);
    return p;
}

// A dark palette as desktops ship it.
QPalette dark_palette() {
    QPalette p;
    const QList<QPair<QPalette::ColorRole, QColor>> colors = {
        {QPalette::Window, QColor(0x2b, 0x2b, 0x2b)},
        {QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6)},
        {QPalette::Base, QColor(0x1e, 0x1e, 0x1e)},
        {QPalette::Text, QColor(0xe6, 0xe6, 0xe6)},
        {QPalette::Highlight, QColor(0x2f, 0x65, 0xca)},
        {QPalette::HighlightedText, QColor(0xff, 0xff, 0xff)},
        {QPalette::Button, QColor(0x35, 0x35, 0x35)},
        {QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6)},
        {QPalette::Mid, QColor(0x40, 0x40, 0x40)},
        {QPalette::Midlight, QColor(0x4a, 0x4a, 0x4a)},
        {QPalette::Dark, QColor(0x1a, 0x1a, 0x1a)},
    };
    for (const auto& [role, color] : colors)
        p.setColor(QPalette::Active, role, color);
    return p;
}

// A desktop's dark theme as qt6ct's "darker" colour scheme gives it: Mid and Base nearly alike.
QPalette darker_palette() {
    QPalette p;
    const QList<QPair<QPalette::ColorRole, QColor>> colors = {
        {QPalette::Window, QColor(0x22, 0x20, 0x20)},
        {QPalette::WindowText, QColor(0xff, 0xff, 0xff)},
        {QPalette::Base, QColor(0x3d, 0x3d, 0x3d)},
        {QPalette::Text, QColor(0xff, 0xff, 0xff)},
        {QPalette::Highlight, QColor(0x12, 0x60, 0x8a)},
        {QPalette::HighlightedText, QColor(0xf9, 0xf9, 0xf9)},
        {QPalette::Button, QColor(0x42, 0x42, 0x45)},
        {QPalette::ButtonText, QColor(0xff, 0xff, 0xff)},
        {QPalette::Mid, QColor(0x4a, 0x49, 0x47)},
        {QPalette::Midlight, QColor(0x5e, 0x5c, 0x5b)},
        {QPalette::Dark, QColor(0x30, 0x2f, 0x2e)},
        {QPalette::Light, QColor(0x97, 0x97, 0x97)},
    };
    // Inactive is set along with Active because a widget that is not in an active window is drawn
    // with its Inactive colours.
    for (const auto& [role, color] : colors) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
    }
    return p;
}

// Taken from the style of the running application, so the exact colours depend on the platform.
// Tests that use it compare contrasts and differences, not fixed values.
QPalette light_palette() {
    return QApplication::style()->standardPalette();
}

// The value of `property` in the rule of `selector`; for shorthand borders, the colour at its end.
QString declared(const QList<Rule>& rules, const QString& selector, const QString& property) {
    // The selector must match exactly, so "QPushButton" does not find "QPushButton:hover". If a
    // matching rule lacks the property, the search goes on to later rules with the same selector.
    for (const Rule& rule : rules) {
        if (rule.selector != selector)
            continue;
        // The colon belongs to the prefix, so "background" does not match "background-color". Only
        // the last word of the value is returned: "border: 1px solid #505152" gives "#505152".
        for (const QString& d : rule.declarations) {
            if (d.startsWith(property + QLatin1Char(':')))
                return d.mid(property.size() + 1).trimmed().section(QLatin1Char(' '), -1);
        }
    }
    // An empty string makes an invalid QColor, which states_stay_legible tests for.
    return QString();
}

} // namespace

// Qt Test runs each slot once, or once for every row if there is a slot of the same name ending in
// `_data`. A failed check returns from the slot at once, so shared state has to be restored before
// the checks.
class TestTheme : public QObject {
    Q_OBJECT

private slots:
    // An invalid QVariant removes the property from the application object, so a value set during
    // one test does not reach the next.
    void cleanup() { qApp->setProperty("colorScheme", QVariant()); }

    void platform_values() {
#if defined(Q_OS_MACOS)
        QCOMPARE(base_font_size(), QStringLiteral("11pt"));
#else
        QCOMPARE(base_font_size(), QStringLiteral("9pt"));
#endif
#if defined(Q_OS_LINUX)
        // A raw string, because the font names carry their own quotes in the style sheet.
        QCOMPARE(font_family(), QStringLiteral(R"("Noto Sans", "Segoe UI", Arial, sans-serif)"));
#endif
    }

    // Pins the sheet down to its exact rules and their order. Order matters in a style sheet: of
    // two rules with equal weight, the later one wins.
    void global_sheet() {
        const QList<Rule> rules = parse_sheet(global_stylesheet());
        QCOMPARE(rules.size(), 3);
        QCOMPARE(rules[0].selector, QStringLiteral("*"));
        QCOMPARE(rules[0].declarations, QStringList({QStringLiteral("font-family: ") + font_family(),
                                                     QStringLiteral("font-size: ") + base_font_size()}));
        QCOMPARE(
            rules[1].selector,
            QStringLiteral("QLabel, QLineEdit, QTextEdit, QComboBox, QPushButton, QListWidget, QGroupBox, "
                           "QTabWidget::pane, QRadioButton, QCheckBox"));
        QCOMPARE(rules[1].declarations, QStringList({QStringLiteral("color: palette(windowText)")}));
        QCOMPARE(rules[2].selector, QStringLiteral("QWidget"));
        QCOMPARE(rules[2].declarations, QStringList({QStringLiteral("background-color: palette(window)"),
                                                     QStringLiteral("color: palette(windowText)")}));
    }

    // Each row names a selector, a property and the palette role whose colour must appear there.
    // The role travels as an int and is cast back in the test.
    void palette_roles_land_where_they_belong_data() {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("property");
        QTest::addColumn<int>("role");
        // Has to equal the sheet's selector list word for word, including the order, since
        // declared compares whole selectors.
        const QString inputs = QStringLiteral("QLineEdit, QComboBox, QListWidget, QDoubleSpinBox, QSpinBox");
        QTest::newRow("window") << QStringLiteral("QWidget") << QStringLiteral("background-color")
                                << int(QPalette::Window);
        QTest::newRow("window text") << QStringLiteral("QWidget") << QStringLiteral("color")
                                     << int(QPalette::WindowText);
        QTest::newRow("input background") << inputs << QStringLiteral("background") << int(QPalette::Base);
        QTest::newRow("input text") << inputs << QStringLiteral("color") << int(QPalette::Text);
        QTest::newRow("pane") << QStringLiteral("QTabWidget::pane") << QStringLiteral("background")
                              << int(QPalette::Base);
        QTest::newRow("button") << QStringLiteral("QPushButton") << QStringLiteral("background")
                                << int(QPalette::Button);
        QTest::newRow("button text") << QStringLiteral("QPushButton") << QStringLiteral("color")
                                     << int(QPalette::ButtonText);
        QTest::newRow("primary") << QStringLiteral("QPushButton#primaryButton")
                                 << QStringLiteral("background") << int(QPalette::Highlight);
        QTest::newRow("progress") << QStringLiteral("QProgressBar::chunk") << QStringLiteral("background")
                                  << int(QPalette::Highlight);
        // Joining puts ":focus, " between the names and the last one gets its ":focus" appended,
        // which gives "QLineEdit:focus, QComboBox:focus, ... QSpinBox:focus".
        QTest::newRow("focus ring") << inputs.split(QStringLiteral(", ")).join(QStringLiteral(":focus, ")) +
                                           QStringLiteral(":focus")
                                    << QStringLiteral("border") << int(QPalette::Highlight);
    }

    void palette_roles_land_where_they_belong() {
        QFETCH(QString, selector);
        QFETCH(QString, property);
        QFETCH(int, role);
        // The application's palette differs: only the palette passed in may be used.
        QApplication::setPalette(QPalette(QColor(Qt::yellow)));
        // The sheet is made while the application's palette is yellow, so a colour taken from
        // there cannot match the expected one.
        const QList<Rule> rules = parse_sheet(widget_stylesheet(distinct_palette()));
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave later tests with the yellow palette.
        QApplication::setPalette(QPalette());
        // name() gives the "#rrggbb" form; for the window row that is "#101112".
        QCOMPARE(declared(rules, selector, property),
                 distinct_palette().color(QPalette::Active, static_cast<QPalette::ColorRole>(role)).name());
    }

    void states_stay_legible_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("background"); // a selector, or empty for the window colour
        const QList<QPair<const char*, QPalette>> palettes = {{"light", light_palette()},
                                                              {"dark", dark_palette()}};
        // These rules set a background of their own, so each selector is passed twice: once for
        // the text colour and once for what lies behind it.
        const QStringList own_background = {
            QStringLiteral("QPushButton:disabled"),
            QStringLiteral("QPushButton#primaryButton:disabled"),
            QStringLiteral("QPushButton:hover"),
            QStringLiteral("QPushButton#primaryButton:hover"),
            QStringLiteral("QPushButton#primaryButton"),
            QStringLiteral(
                "QLineEdit:disabled, QComboBox:disabled, QDoubleSpinBox:disabled, QSpinBox:disabled, "
                "QListWidget:disabled")};
        // These have their text measured against the window colour, which the empty third column
        // stands for.
        const QStringList on_window = {
            QStringLiteral("QPushButton#dangerButton:disabled"),
            QStringLiteral("QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled"),
            QStringLiteral("QLabel#versionLabel")};
        // Two palettes with six and three selectors each give 18 rows.
        for (const auto& [name, palette] : palettes) {
            for (const QString& selector : own_background)
                QTest::addRow("%s: %s", name, qPrintable(selector)) << palette << selector << selector;
            for (const QString& selector : on_window)
                QTest::addRow("%s: %s", name, qPrintable(selector)) << palette << selector << QString();
        }
    }

    void states_stay_legible() {
        QFETCH(QPalette, palette);
        QFETCH(QString, selector);
        QFETCH(QString, background);
        const QList<Rule> rules = parse_sheet(widget_stylesheet(palette));
        // A selector or property missing from the sheet leads to an invalid colour. The validity
        // check below reports it by name before any contrast is computed.
        const QColor text(declared(rules, selector, QStringLiteral("color")));
        const QColor behind = background.isEmpty()
                                  ? palette.color(QPalette::Active, QPalette::Window)
                                  : QColor(declared(rules, background, QStringLiteral("background")));
        QVERIFY2(text.isValid() && behind.isValid(), qPrintable(selector));
        QVERIFY2(contrast_ratio(text, behind) >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3")
                                                                     .arg(text.name(), behind.name())
                                                                     .arg(contrast_ratio(text, behind))));
    }

    void disabled_and_hover_look_different_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << light_palette();
        QTest::newRow("dark") << dark_palette();
    }

    void disabled_and_hover_look_different() {
        QFETCH(QPalette, palette);
        const QList<Rule> rules = parse_sheet(widget_stylesheet(palette));
        // Shortens the lookups below. Each selector has to be written exactly as it stands in the
        // sheet.
        const auto get = [&rules](const char* selector, const char* property) {
            return QColor(declared(rules, QString::fromLatin1(selector), QString::fromLatin1(property)));
        };
        // Disabled is not the enabled look, for plain, primary and danger buttons.
        QVERIFY(get("QPushButton:disabled", "color") != get("QPushButton", "color"));
        QVERIFY(get("QPushButton#primaryButton:disabled", "background") !=
                get("QPushButton#primaryButton", "background"));
        QVERIFY(get("QPushButton#dangerButton:disabled", "color") !=
                get("QPushButton#dangerButton", "color"));
        // Hover is a shade of the highlight colour and never the disabled look.
        const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
        const QColor button = palette.color(QPalette::Active, QPalette::Button);
        // The sum of the differences per channel. For the dark palette, button #353535 to
        // highlight #2f65ca gives 6 + 48 + 149 = 203, so the hover background must be closer to
        // the highlight than 203.
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        QVERIFY(distance(get("QPushButton:hover", "background"), highlight) < distance(button, highlight));
        QVERIFY(get("QPushButton:hover", "background") != get("QPushButton:disabled", "background"));
        QVERIFY(get("QPushButton#primaryButton:hover", "background") !=
                get("QPushButton#primaryButton:disabled", "background"));
        // The primary button already rests in the plain highlight colour, so its hover shade has
        // to differ from that to be visible.
        QVERIFY(get("QPushButton#primaryButton:hover", "background") != highlight);
    }

    void selected_tab_and_menu_stand_out_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << light_palette();
        QTest::newRow("dark") << dark_palette();
        // In this palette Mid (#4a4947) and Base (#3d3d3d) are so close that a tab bar built on
        // their difference would look flat.
        QTest::newRow("dark theme of the desktop") << darker_palette();
    }

    // Drawn as the window draws them: the selected tab's face differs from the others' and an
    // accent line marks it; a menu has a frame around it.
    void selected_tab_and_menu_stand_out() {
        QFETCH(QPalette, palette);
        QWidget host;
        host.setPalette(palette);
        host.setStyleSheet(widget_stylesheet(palette));
        auto* tabs = new QTabWidget(&host);
        for (const char* name : {"Downloader", "History", "Subscriptions"})
            tabs->addTab(new QWidget(), QString::fromLatin1(name));
        // The middle tab is selected, so the selected tab and the unselected one at index 0 are
        // both in the same picture.
        tabs->setCurrentIndex(1);
        // The host is never shown, so no layout sets the sizes and they are given by hand.
        tabs->resize(420, 160);
        host.resize(420, 160);
        const QImage image = host.grab().toImage();
        const QTabBar* bar = tabs->tabBar();
        // Tab rectangles are relative to the tab bar while the image covers the whole host, so
        // they are moved into the host's coordinates.
        const auto rect_of = [&](int index) {
            return bar->tabRect(index).translated(bar->mapTo(&host, QPoint()));
        };
        // Just inside the left padding, halfway down: the tab's face, clear of its text.
        const auto face = [&](int index) {
            const QRect r = rect_of(index);
            return image.pixelColor(r.left() + 4, r.center().y());
        };
        const QColor selected = face(1);
        const QColor other = face(0);
        QVERIFY2(contrast_ratio(selected, other) >= 1.3,
                 qPrintable(QStringLiteral("%1 beside %2").arg(selected.name(), other.name())));
        // Takes the strongest contrast within the top four pixel rows at the tab's centre, so the
        // line may sit on any of them and may be a single pixel thick. It is measured against the
        // face of an unselected tab.
        double accent = 0;
        const QRect chosen = rect_of(1);
        for (int y = chosen.top(); y < chosen.top() + 4; ++y)
            accent = std::max(accent, contrast_ratio(image.pixelColor(chosen.center().x(), y), other));
        QVERIFY2(accent >= 2.5, qPrintable(QString::number(accent)));

        QMenu menu(&host);
        menu.addAction(QStringLiteral("Import presets\u2026"));
        menu.addAction(QStringLiteral("Export the chosen preset\u2026"));
        // The menu is never opened. Polishing applies the style sheet first, so the size hint
        // below already includes its frame and padding.
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        const QImage drawn = menu.grab().toImage();
        const int y = drawn.height() / 2;
        // Column 0 is the frame itself, and four pixels from the right edge is the menu's inside,
        // clear of the text. Both are taken at the same height.
        const QColor edge = drawn.pixelColor(0, y);
        const QColor inside = drawn.pixelColor(drawn.width() - 4, y);
        QVERIFY2(contrast_ratio(edge, inside) >= 1.5,
                 qPrintable(QStringLiteral("%1 around %2").arg(edge.name(), inside.name())));
    }

    void spin_box_arrows_are_drawn_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << light_palette();
        QTest::newRow("dark") << dark_palette();
    }

    void spin_box_arrows_are_drawn() {
        QFETCH(QPalette, palette);
        QWidget host;
        host.setPalette(palette);
        host.setStyleSheet(widget_stylesheet(palette));
        auto* spin = new QDoubleSpinBox(&host);
        // The value lies strictly between the limits, because at a limit the arrow in that
        // direction would be disabled.
        spin->setRange(-70, -5);
        spin->setValue(-14);
        spin->resize(120, 30);
        host.resize(140, 40);
        const QImage image = spin->grab().toImage();
        // The arrows are the button text colour inside the rightmost 18 pixels: triangles, so the
        // up arrow widens downwards and the down arrow narrows.
        const QColor arrow = palette.color(QPalette::Active, QPalette::ButtonText);
        // For each pixel row, how many pixels are close to the arrow colour. The tolerance of 60
        // per channel also lets in the softened edge pixels that smoothing leaves.
        QList<int> widths;
        for (int y = 0; y < image.height(); ++y) {
            int width = 0;
            for (int x = image.width() - 18; x < image.width(); ++x) {
                const QColor pixel(image.pixel(x, y));
                if (std::abs(pixel.red() - arrow.red()) < 60 &&
                    std::abs(pixel.green() - arrow.green()) < 60 &&
                    std::abs(pixel.blue() - arrow.blue()) < 60)
                    ++width;
            }
            widths << width;
        }
        // Skips rows without arrow pixels, so the space around a triangle does not count and the
        // first and last entries are its tip and its base, or the reverse.
        const auto shape = [&widths](int from, int to) {
            QList<int> rows;
            for (int y = from; y < to; ++y)
                if (widths[y] > 0)
                    rows << widths[y];
            return rows;
        };
        // The up arrow is in the upper half and the down arrow in the lower; at a height of 30
        // these are rows 0 to 14 and 15 to 29.
        const QList<int> up = shape(0, image.height() / 2);
        const QList<int> down = shape(image.height() / 2, image.height());
        // The width of every row as text, so that a failure shows the shape that was actually
        // drawn.
        const QString seen = QStringLiteral("row widths: ") + [&widths] {
            QStringList parts;
            for (int w : widths)
                parts << QString::number(w);
            return parts.join(QLatin1Char(' '));
        }();
        // Has to come before the next two checks, since first() and last() must not be called on
        // an empty list.
        QVERIFY2(up.size() >= 3 && down.size() >= 3, qPrintable(seen));
        // Widths such as 1, 3, 5 pass here. A plain rectangle has equal widths and would fail.
        QVERIFY2(up.first() < up.last(), qPrintable(seen));
        QVERIFY2(down.first() > down.last(), qPrintable(seen));
    }

    void indicators_stand_out_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("radio");
        for (const bool dark : {false, true})
            for (const bool radio : {false, true})
                QTest::addRow("%s %s", dark ? "dark" : "light", radio ? "radio" : "check")
                    << (dark ? dark_palette() : light_palette()) << radio;
    }

    // Both states are findable on the window, and they look clearly different.
    void indicators_stand_out() {
        QFETCH(QPalette, palette);
        QFETCH(bool, radio);
        const QColor window = palette.color(QPalette::Active, QPalette::Window);
        // Builds a new host for each state, so the two pictures differ in nothing but the checked
        // state.
        const auto picture = [&](bool checked) {
            QWidget host;
            host.setPalette(palette);
            host.setStyleSheet(widget_stylesheet(palette));
            // Both branches are cast to the common base class because a conditional expression
            // needs one type for its result.
            QAbstractButton* button = radio ? static_cast<QAbstractButton*>(new QRadioButton(&host))
                                            : static_cast<QAbstractButton*>(new QCheckBox(&host));
            button->setChecked(checked);
            // The button has no text and is only 20 by 20, so what stands out in the picture is
            // the indicator.
            button->resize(20, 20);
            host.resize(30, 30);
            return button->grab().toImage();
        };
        const QImage off = picture(false);
        const QImage on = picture(true);
        // The loop reads both images at the same coordinates, so their sizes have to agree first.
        QCOMPARE(on.size(), off.size());
        // 1.0 is the ratio of two equal colours, so an image showing nothing but the window colour
        // stays there and fails.
        double off_best = 1.0;
        double on_best = 1.0;
        int changed = 0;
        for (int x = 0; x < off.width(); ++x)
            for (int y = 0; y < off.height(); ++y) {
                // One clearly visible pixel is enough for each state, while `changed` counts the
                // pixels that differ between the two. At least 12 are needed, so a slightly
                // shifted edge does not pass as a different look.
                off_best = std::max(off_best, contrast_ratio(QColor(off.pixel(x, y)), window));
                on_best = std::max(on_best, contrast_ratio(QColor(on.pixel(x, y)), window));
                changed += contrast_ratio(QColor(off.pixel(x, y)), QColor(on.pixel(x, y))) >= 1.5 ? 1 : 0;
            }
        QVERIFY2(off_best >= 3.0, qPrintable(QString::number(off_best)));
        QVERIFY2(on_best >= 3.0, qPrintable(QString::number(on_best)));
        QVERIFY2(changed >= 12, qPrintable(QString::number(changed)));
    }

    // A row is its address and, below it, its state; a failure's state is red and keeps its start in view.
    void failed_queue_row_is_red_below_its_address() {
        // The first of two entries is set to failed and the second is left waiting as a
        // counterexample. The message is far wider than the 400 pixels of the view, so it cannot
        // be shown whole.
        DownloadQueue queue;
        queue.add({QStringLiteral("https://example.org/one"), QStringLiteral("https://example.org/two")});
        queue.set_failed(queue.at(0).id, QStringLiteral("ERROR: ") + QString(300, QLatin1Char('x')));
        QueueView view;
        view.setPalette(light_palette());
        view.setModel(&queue);
        view.resize(400, 120);
        view.show();
        // The rows are laid out and painted only for a view that is on screen, so the test waits
        // before grabbing it.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage image = view.viewport()->grab().toImage();
        const QRect failed = view.visualRect(queue.index(0, 0));
        const QRect waiting = view.visualRect(queue.index(1, 0));
        // Lists the heights at which a row has at least one clearly red pixel. The bounds are
        // clipped to the image, since a row can reach beyond the visible part.
        const auto red_rows = [&image](const QRect& rect) {
            QList<int> rows;
            for (int y = rect.top(); y <= rect.bottom() && y < image.height(); ++y)
                for (int x = rect.left(); x <= rect.right() && x < image.width(); ++x) {
                    const QColor c(image.pixel(x, y));
                    if (c.red() > 150 && c.green() < 110 && c.blue() < 110) {
                        rows << y;
                        // Leaves the inner loop only, so each height is listed once however many
                        // red pixels it has.
                        break;
                    }
                }
            return rows;
        };
        const QList<int> red = red_rows(failed);
        QVERIFY2(!red.isEmpty(), "no red text in the failed row");
        // The two pixels leave room for rounding of the centre. With the centre at 20, red may
        // begin at 19 but not at 18.
        QVERIFY(red.first() > failed.center().y() - 2); // the lower line only
        QVERIFY(red_rows(waiting).isEmpty());
    }

    void palette_color_form() {
        QPalette p;
        // The alpha value 0x40 must not show up in the result, and the hex digits are expected in
        // lower case.
        p.setColor(QPalette::Active, QPalette::Highlight, QColor(0xAB, 0x0C, 0xFF, 0x40));
        QCOMPARE(palette_color(p, QPalette::Highlight), QStringLiteral("#ab0cff"));
        // NColorRoles is the number of roles and not a role itself, so a fixed fallback colour is
        // expected.
        QCOMPARE(palette_color(p, QPalette::NColorRoles), QStringLiteral("#8a94a0"));
    }

    void darkness_threshold_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("dark");
        QTest::newRow("0") << 0 << true;
        QTest::newRow("127") << 127 << true;
        QTest::newRow("128") << 128 << false;
        QTest::newRow("255") << 255 << false;
    }

    // Fixes the border between 127, still dark, and 128, no longer dark. With hue 240 the value
    // 128 is RGB (0, 0, 128), whose lightness is only 64, so a test on lightness would call it
    // dark and fail this row.
    void darkness_threshold() {
        QFETCH(int, value);
        QFETCH(bool, dark);
        QPalette p;
        // A saturated hue shows that the value component counts, not the lightness.
        p.setColor(QPalette::Active, QPalette::Window, QColor::fromHsv(240, 255, value));
        QCOMPARE(is_dark_palette(p), dark);
    }

    void icon_loading_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("valid");
        // Content that is no complete SVG must give a null icon, so that a caller can tell it from
        // a picture.
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("malformed") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'><rect") << false;
        QTest::newRow("not svg") << QByteArray("hello") << false;
        QTest::newRow("valid") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                             "<rect width='10' height='10' fill='red'/></svg>")
                               << true;
    }

    void icon_loading() {
        QFETCH(QByteArray, content);
        QFETCH(bool, valid);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("icon.svg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes out the buffered bytes; without it the loader could find an empty file.
        file.close();
        const QIcon icon = load_svg_icon(path, 64);
        QCOMPARE(!icon.isNull(), valid);
        if (valid) {
            // The drawing is 10 by 10 but is asked for at 64 by 64. A red centre pixel shows that
            // it was scaled up and really painted.
            const QImage image = icon.pixmap(64, 64).toImage();
            QCOMPARE(image.size(), QSize(64, 64));
            QCOMPARE(QColor(image.pixel(32, 32)), QColor(Qt::red));
        }
    }

    // A path that does not exist and one that exists but is a folder must both give a null icon.
    void icon_missing_or_folder() {
        QTemporaryDir dir;
        QVERIFY(load_svg_icon(dir.filePath(QStringLiteral("missing.svg"))).isNull());
        QVERIFY(load_svg_icon(dir.path()).isNull());
    }

    void shipped_icon_renders() {
        // The test run has to set this environment variable to the source folder. Without it the
        // path becomes "/src/icon.svg" and the check fails unless such a file happens to exist.
        const QString path = qEnvironmentVariable("ORVELLA_SOURCE_DIR") + QStringLiteral("/src/icon.svg");
        QVERIFY(!load_svg_icon(path).isNull());
    }
};

// Creates the QApplication that the widgets, the palettes and light_palette need before any slot
// runs.
QTEST_MAIN(TestTheme)
#include "test_theme.moc"
