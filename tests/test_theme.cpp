#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "app/icon.h"
#include "app/theme.h"

using namespace orvella;

namespace {

struct Rule {
    QString selector;
    QStringList declarations;
};

// Splits a style sheet into its rules, keeping their order and the order of their declarations.
QList<Rule> parse_sheet(const QString& sheet) {
    QList<Rule> rules;
    const QStringList blocks = sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts);
    for (const QString& block : blocks) {
        const qsizetype open = block.indexOf(QLatin1Char('{'));
        if (open < 0)
            continue;
        Rule rule;
        rule.selector = block.left(open).simplified();
        for (const QString& decl : block.mid(open + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString d = decl.simplified();
            if (!d.isEmpty())
                rule.declarations << d;
        }
        rules << rule;
    }
    return rules;
}

// Every role gets its own colour so that a swapped role shows up.
QPalette distinct_palette() {
    QPalette p;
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
    for (const auto& [role, color] : colors)
        p.setColor(QPalette::Active, role, color);
    return p;
}

QString fill(QString text) {
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("{Window}"), QStringLiteral("#101112")},
        {QStringLiteral("{WindowText}"), QStringLiteral("#202122")},
        {QStringLiteral("{Base}"), QStringLiteral("#303132")},
        {QStringLiteral("{Text}"), QStringLiteral("#404142")},
        {QStringLiteral("{Highlight}"), QStringLiteral("#505152")},
        {QStringLiteral("{HighlightedText}"), QStringLiteral("#606162")},
        {QStringLiteral("{Button}"), QStringLiteral("#707172")},
        {QStringLiteral("{ButtonText}"), QStringLiteral("#808182")},
        {QStringLiteral("{Midlight}"), QStringLiteral("#a0a1a2")},
        {QStringLiteral("{Mid}"), QStringLiteral("#909192")},
        {QStringLiteral("{Dark}"), QStringLiteral("#b0b1b2")},
        {QStringLiteral("{fs}"), base_font_size()},
        {QStringLiteral("{ff}"), font_family()},
    };
    for (const auto& [key, value] : values)
        text.replace(key, value);
    return text;
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qApp->setProperty("colorScheme", QVariant()); }

    void platform_values() {
#if defined(Q_OS_MACOS)
        QCOMPARE(base_font_size(), QStringLiteral("11pt"));
#else
        QCOMPARE(base_font_size(), QStringLiteral("9pt"));
#endif
#if defined(Q_OS_LINUX)
        QCOMPARE(font_family(), QStringLiteral(R"("Noto Sans", "Segoe UI", Arial, sans-serif)"));
#endif
    }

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

    void widget_sheet_rules_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("declarations");
        const auto row = [](int no, const char* selector, const char* declarations) {
            QTest::addRow("%d %s", no, selector)
                << no - 1 << QString::fromUtf8(selector) << fill(QString::fromUtf8(declarations));
        };
        row(1, "QWidget",
            "font-family: {ff}; font-size: {fs}; background-color: {Window}; color: {WindowText}");
        row(2, "QTabWidget::pane", "border: 1px solid {Midlight}; border-radius: 6px; background: {Base}");
        row(3, "QTabBar::tab",
            "padding: 4px 10px; margin-right: 2px; border-top-left-radius: 5px; border-top-right-radius: "
            "5px; "
            "background: {Mid}; color: {WindowText}; font-size: {fs}");
        row(4, "QTabBar::tab:selected",
            "background: {Base}; border: 1px solid {Midlight}; border-bottom-color: {Base}");
        row(5, "QGroupBox",
            "border: 1px solid {Midlight}; border-radius: 6px; margin-top: 8px; padding: 8px 8px 6px 8px; "
            "font-weight: 600");
        row(6, "QGroupBox::title", "subcontrol-origin: margin; left: 8px; padding: 0 3px");
        row(7, "QLineEdit, QComboBox, QListWidget, QDoubleSpinBox, QSpinBox",
            "min-height: 26px; border: 1px solid {Dark}; border-radius: 5px; padding: 2px 6px; background: "
            "{Base}; "
            "color: {Text}; font-size: {fs}");
        row(8, "QPushButton",
            "min-height: 27px; padding: 3px 10px; border: 1px solid {Mid}; border-radius: 5px; "
            "background: {Button}; color: {ButtonText}; font-size: {fs}");
        row(9, "QPushButton:hover", "background: {Midlight}");
        row(10, "QPushButton:pressed", "background: {Dark}");
        row(11, "QPushButton:disabled", "color: {Mid}; background: {Mid}");
        row(12, "QPushButton#primaryButton",
            "color: {HighlightedText}; border-color: {Highlight}; background: {Highlight}; font-weight: 600");
        row(13, "QPushButton#primaryButton:hover", "background: {Midlight}");
        row(14, "QPushButton#dangerButton",
            "color: {WindowText}; border-color: {Midlight}; background: transparent");
        row(15, "QPushButton#dangerButton:hover", "background: {Mid}");
        row(16, "QCheckBox, QRadioButton", "font-size: {fs}; color: {WindowText}");
        row(17, "QProgressBar",
            "min-height: 14px; max-height: 16px; border: 1px solid {Dark}; border-radius: 6px; text-align: "
            "center; "
            "background: {Mid}");
        row(18, "QProgressBar::chunk", "border-radius: 6px; background: {Highlight}");
        row(19, "QLabel#appNameLabel", "font-size: 13pt; font-weight: 700; color: {WindowText}");
        row(20, "QLabel#versionLabel", "font-size: 8pt; color: {Mid}; padding-top: 2px");
        row(21, "QPushButton#aboutButton",
            "font-size: 8pt; color: {WindowText}; border-color: {Midlight}; background: transparent; "
            "min-height: 24px; padding: 2px 8px");
        row(22, "QPushButton#aboutButton:hover", "background: {Mid}");
    }

    void widget_sheet_rules() {
        QFETCH(int, index);
        QFETCH(QString, selector);
        QFETCH(QString, declarations);
        // The application's palette differs: only the palette passed in may be used.
        QApplication::setPalette(QPalette(QColor(Qt::yellow)));
        const QList<Rule> rules = parse_sheet(widget_stylesheet(distinct_palette()));
        QApplication::setPalette(QPalette());
        QCOMPARE(rules.size(), 22);
        QCOMPARE(rules[index].selector, selector);
        QStringList expected;
        for (const QString& d : declarations.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            expected << d.simplified();
        QCOMPARE(rules[index].declarations, expected);
    }

    void refresh_uses_application_palette() {
        QApplication::setPalette(distinct_palette());
        QCOMPARE(refresh_palette(), widget_stylesheet(distinct_palette()));
        QVERIFY(refresh_palette().contains(QStringLiteral("#505152")));
        QApplication::setPalette(QPalette());
    }

    void palette_color_form() {
        QPalette p;
        p.setColor(QPalette::Active, QPalette::Highlight, QColor(0xAB, 0x0C, 0xFF, 0x40));
        QCOMPARE(palette_color(p, QPalette::Highlight), QStringLiteral("#ab0cff"));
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

    void darkness_threshold() {
        QFETCH(int, value);
        QFETCH(bool, dark);
        QPalette p;
        // A saturated hue shows that the value component counts, not the lightness.
        p.setColor(QPalette::Active, QPalette::Window, QColor::fromHsv(240, 255, value));
        QCOMPARE(is_dark_palette(p), dark);
        QCOMPARE(is_dark_mode(p), dark);
    }

    void color_scheme_property_wins() {
        QPalette light;
        light.setColor(QPalette::Active, QPalette::Window, Qt::white);
        QPalette dark;
        dark.setColor(QPalette::Active, QPalette::Window, Qt::black);
        qApp->setProperty("colorScheme", QStringLiteral("dark"));
        QVERIFY(is_dark_mode(light));
        qApp->setProperty("colorScheme", QStringLiteral("light"));
        QVERIFY(!is_dark_mode(dark));
        qApp->setProperty("colorScheme", QStringLiteral("unknown"));
        QVERIFY(is_dark_mode(dark));
        QVERIFY(!is_dark_mode(light));
    }

    void icon_loading_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("valid");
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
        file.close();
        const QIcon icon = load_svg_icon(path, 64);
        QCOMPARE(!icon.isNull(), valid);
        if (valid) {
            const QImage image = icon.pixmap(64, 64).toImage();
            QCOMPARE(image.size(), QSize(64, 64));
            QCOMPARE(QColor(image.pixel(32, 32)), QColor(Qt::red));
        }
    }

    void icon_missing_or_folder() {
        QTemporaryDir dir;
        QVERIFY(load_svg_icon(dir.filePath(QStringLiteral("missing.svg"))).isNull());
        QVERIFY(load_svg_icon(dir.path()).isNull());
    }

    void shipped_icon_renders() {
        const QString path = qEnvironmentVariable("ORVELLA_SOURCE_DIR") + QStringLiteral("/src/icon.svg");
        QVERIFY(!load_svg_icon(path).isNull());
    }
};

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
