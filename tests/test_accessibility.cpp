// What a keyboard or screen reader user meets on each page: a tooltip and a name on every control,
// labels that lead to their fields, and a Tab order that reads like the page.
#include <memory>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include "core/platform/about_info.h"
#include "core/constants.h"
#include "gui/pages/about_dialog.h"
#include "gui/main_window.h"
#include "core/platform/worker_tracker.h"

using namespace orvella;

namespace {

// The frame's header, one of the four pages (with its footer), or the About dialog.
enum class Where { frame, downloader, downloader_advanced, audio, video, history, about };

QString describe(const QWidget* w) {
    return QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
}

bool is_link_label(const QWidget* w) {
    const auto* label = qobject_cast<const QLabel*>(w);
    return label != nullptr && label->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard);
}

// A widget a user operates. The parts of a composite control (a spin box's edit, a line edit's
// clear button, a view's scroll bars, a combo box's popup) belong to the control itself.
bool is_control(const QWidget* w, const QWidget* root) {
    if (w->window() != root->window())
        return false;
    for (const QWidget* p = w->parentWidget(); p != nullptr && p != root; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QLineEdit*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
            qobject_cast<const QTabBar*>(p))
            return false;
    }
    if (qobject_cast<const QScrollBar*>(w))
        return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           is_link_label(w);
}

// What Tab stops at, as Qt decides it: a widget without a focus proxy that takes Tab focus.
bool is_tab_stop(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr &&
           w->isVisible() && w->isEnabled();
}

// The stops of the window's whole focus chain, in chain order.
QList<QWidget*> tab_stops(QWidget* window) {
    QList<QWidget*> stops;
    QWidget* w = window->nextInFocusChain();
    for (int guard = 0; w != window && guard < 100000; ++guard, w = w->nextInFocusChain()) {
        if (is_tab_stop(w))
            stops << w;
    }
    return stops;
}

// Where a control stands in reading order within `root`: a page's controls by their place on the
// whole (scrolling) page, the footer's below all of them.
QRect reading_rect(const QWidget* w, QWidget* root) {
    const auto* scroll = root->findChild<QScrollArea*>();
    const QWidget* page = scroll != nullptr ? scroll->widget() : nullptr;
    if (page != nullptr && page->isAncestorOf(w))
        return {w->mapTo(page, QPoint()), w->size()};
    const int below = page != nullptr ? page->height() : 0;
    return {w->mapTo(root, QPoint()) + QPoint(0, below), w->size()};
}

// Top to bottom, and left to right within a row.
bool reads_before(const QRect& a, const QRect& b) {
    const int overlap = qMin(a.bottom(), b.bottom()) - qMax(a.top(), b.top());
    if (overlap > qMin(a.height(), b.height()) / 2)
        return a.left() < b.left();
    return a.center().y() < b.center().y();
}

const std::pair<const char*, Where> PLACES[] = {
    {"frame", Where::frame},
    {"downloader", Where::downloader},
    {"downloader, advanced unfolded", Where::downloader_advanced},
    {"audio converter", Where::audio},
    {"video converter", Where::video},
    {"history", Where::history},
    {"about dialog", Where::about},
};

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCoreApplication::setOrganizationName(ORG_NAME);
        QCoreApplication::setApplicationName(APP_NAME);
    }

    void init() {
        QSettings settings(ORG_NAME, APP_NAME);
        settings.clear();
        // The About dialog asks for the latest engine release: a closed loopback port answers at once.
        settings.setValue(RELEASE_INFO_URL_KEY, QStringLiteral("http://127.0.0.1:1/none.json"));
    }

    void controls_are_described_data() { places(); }

    void controls_are_described() {
        QFETCH(int, where);
        QWidget* root = open(static_cast<Where>(where));
        QVERIFY(root);
        QStringList without_tip;
        QStringList without_name;
        int controls = 0;
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!is_control(w, root) || (static_cast<Where>(where) == Where::frame && in_a_page(w)))
                continue;
            ++controls;
            if (w->toolTip().trimmed().isEmpty())
                without_tip << describe(w);
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
            if (face == nullptr || face->text(QAccessible::Name).trimmed().isEmpty())
                without_name << describe(w);
        }
        QVERIFY(controls > 0);
        QVERIFY2(without_tip.isEmpty(), qPrintable(QStringLiteral("no tooltip: ") + without_tip.join(u", ")));
        QVERIFY2(without_name.isEmpty(),
                 qPrintable(QStringLiteral("no accessible name: ") + without_name.join(u", ")));
        if (static_cast<Where>(where) == Where::frame) {
            // The tabs say what each page is for and which key opens it.
            auto* tabs = _window->findChild<QTabWidget*>(QStringLiteral("_tabs"));
            for (int i = 0; i < tabs->count(); ++i)
                QVERIFY2(tabs->tabToolTip(i).contains(QStringLiteral("Ctrl+%1").arg(i + 1)),
                         qPrintable(tabs->tabText(i)));
        }
    }

    void labels_lead_to_their_fields_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<bool>("german");
        for (const bool german : {false, true}) {
            for (const auto& [name, place] : PLACES)
                QTest::addRow("%s%s", name, german ? ", German" : "") << int(place) << german;
        }
    }

    void labels_lead_to_their_fields() {
        QFETCH(int, where);
        QFETCH(bool, german);
        // Translated labels keep their buddies, and the German accelerators must not clash either.
        QTranslator translator;
        if (german) {
#ifdef ORVELLA_TRANSLATIONS_DIR
            QVERIFY(translator.load(QStringLiteral("orvella_de"), QStringLiteral(ORVELLA_TRANSLATIONS_DIR)));
            QVERIFY(QCoreApplication::installTranslator(&translator));
#else
            QSKIP("built without translations");
#endif
        }
        QWidget* root = open(static_cast<Where>(where));
        QCoreApplication::removeTranslator(&translator);
        QVERIFY(root);
        // Every label that names a field ("Output:") leads to it, and no two accelerators of the
        // page and the header share a key.
        QStringList without_buddy;
        QHash<QKeySequence, QString> keys;
        QList<QLabel*> labels = root->findChildren<QLabel*>();
        if (_window != nullptr && root != _window.get())
            labels += _window->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        for (QLabel* label : std::as_const(labels)) {
            if (static_cast<Where>(where) == Where::frame && in_a_page(label))
                continue;
            if (label->text().trimmed().endsWith(QLatin1Char(':')) && label->buddy() == nullptr)
                without_buddy << label->text();
            const QKeySequence key = QKeySequence::mnemonic(label->text());
            if (key.isEmpty())
                continue;
            QVERIFY2(label->buddy() != nullptr, qPrintable(label->text()));
            QVERIFY2(!keys.contains(key),
                     qPrintable(keys.value(key) + QStringLiteral(" / ") + label->text()));
            keys.insert(key, label->text());
        }
        QVERIFY2(without_buddy.isEmpty(),
                 qPrintable(QStringLiteral("no buddy: ") + without_buddy.join(u", ")));
    }

    void tab_order_reads_like_the_page_data() {
        places();
    }

    void tab_order_reads_like_the_page() {
        QFETCH(int, where);
        const auto place = static_cast<Where>(where);
        QWidget* root = open(place);
        QVERIFY(root);
        QList<QWidget*> stops = tab_stops(root->window());
        if (place != Where::about) {
            // The header's button, then the tabs, then the page in view.
            QVERIFY(stops.size() > 2);
            QCOMPARE(stops.takeFirst()->objectName(), QStringLiteral("aboutButton"));
            QVERIFY2(qobject_cast<QTabBar*>(stops.first()), qPrintable(describe(stops.first())));
            stops.removeFirst();
        }
        if (place == Where::frame)
            return;
        QVERIFY(stops.size() > 1);
        for (QWidget* w : std::as_const(stops))
            QVERIFY2(root->isAncestorOf(w), qPrintable(describe(w)));
        for (qsizetype i = 1; i < stops.size(); ++i) {
            const QWidget* a = stops.at(i - 1);
            const QWidget* b = stops.at(i);
            QVERIFY2(reads_before(reading_rect(a, root), reading_rect(b, root)),
                     qPrintable(QStringLiteral("%1 comes before %2").arg(describe(a), describe(b))));
        }
    }

    void cleanup() {
        _about.reset();
        _window.reset();
    }

private:
    void places() {
        QTest::addColumn<int>("where");
        for (const auto& [name, place] : PLACES)
            QTest::addRow("%s", name) << int(place);
    }

    // Shows the place and returns the widget whose controls belong to it.
    QWidget* open(Where place) {
        if (place == Where::about) {
            _about = std::make_unique<AboutDialog>(_tracker);
            _about->show();
            if (!QTest::qWaitForWindowExposed(_about.get()))
                return nullptr;
            return _about.get();
        }
        _window = std::make_unique<MainWindow>();
        _window->build_all_pages();
        auto* tabs = _window->findChild<QTabWidget*>(QStringLiteral("_tabs"));
        const int index = place == Where::audio     ? 1
                          : place == Where::video   ? 2
                          : place == Where::history ? 3
                                                    : 0;
        tabs->setCurrentIndex(index);
        _window->show();
        if (!QTest::qWaitForWindowExposed(_window.get()))
            return nullptr;
        if (place == Where::downloader_advanced) {
            // Unfolded, with the options on that enable the rest of the section.
            _window->findChild<QToolButton*>(QStringLiteral("advanced_btn"))->setChecked(true);
            for (const char* name : {"audio_only_chk", "subs_chk"})
                _window->findChild<QCheckBox*>(QString::fromLatin1(name))->setChecked(true);
            auto* loudness = _window->findChild<QComboBox*>(QStringLiteral("loudness_mode_combo"));
            loudness->setCurrentIndex(loudness->findData(QStringLiteral("level")));
            auto* spin = _window->findChild<QWidget*>(QStringLiteral("loudness_spin"));
            if (!QTest::qWaitFor([spin] { return spin->isVisible() && spin->isEnabled(); }))
                return nullptr;
        }
        QApplication::processEvents();
        return place == Where::frame ? _window.get() : tabs->widget(index);
    }

    bool in_a_page(const QWidget* w) const {
        const auto* tabs = _window->findChild<QTabWidget*>(QStringLiteral("_tabs"));
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->widget(i)->isAncestorOf(w))
                return true;
        }
        return false;
    }

    WorkerTracker _tracker;
    std::unique_ptr<MainWindow> _window;
    std::unique_ptr<AboutDialog> _about;
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
