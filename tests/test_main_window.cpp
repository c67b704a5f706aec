/*
 * Drives MainWindow through its widgets' object names, synthetic events and real downloads and
 * conversions, and checks what the user would see. Cases make their own windows, but QSettings,
 * the config folder and the saved queue outlive a case, so many of them clear the keys and files
 * they depend on. One media server and one clip, made before the first case, serve the whole run.
 * Cases that need a certain screen size start this program again as a child and let the child run
 * the body, because the screen is fixed when the application starts.
 */
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QWheelEvent>

#include "core/constants.h"
#include "core/platform/environment.h"
#include "core/stores/history.h"
#include "fixtures/dialogs.h"
#include "fixtures/drops.h"
#include "fixtures/media.h"
#include "fixtures/processes.h"
#include "fixtures/server.h"
#include "fixtures/util.h"
#include "fixtures/widgets.h"
#include "gui/first_frame.h"
#include "gui/main_window.h"
#include "gui/pages/page.h"
#include "gui/theme.h"
#include "gui/translations.h"

using namespace orvella;

using fixtures::config_dir;

namespace {

// Searches the whole widget tree by object name and yields null when nothing matches. The page
// numbers used throughout are indexes into this widget: 0 Downloader, 1 Audio Converter, 2 Video
// Converter, 3 History, 4 Subscriptions.
QTabWidget* tabs_of(QWidget& w) {
    return w.findChild<QTabWidget*>(QStringLiteral("_tabs"));
}

// Drags `data` onto the window and drops it while `page` is the current tab.
void drop_on(QWidget& w, int page, const QMimeData& data) {
    // The tab must be chosen before the drop, because the page in view decides what the drop
    // means.
    tabs_of(w)->setCurrentIndex(page);
    fixtures::drop_on(w, data);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The counter is a child of the widget it watches, so it is deleted with it and callers that
    // use new need no delete.
    explicit PaintCounter(QWidget* widget)
        : QObject(widget) {
        widget->installEventFilter(this);
    }
    int paints = 0;

protected:
    // Only counts. The base class returns false, which lets the event go on to the widget, so the
    // paint still happens.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Runs test function `test` with the current data row again in a child of this program, on an
// offscreen screen of `screen` device pixels at `scale`; passes when the child passes.
void run_on_screen(const QSize& screen, const QString& scale, const char* test) {
    // Must outlive the child process, which reads its screen description from this folder. It is
    // declared before the child, so it is destroyed after it.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The screen is described in device pixels with a ratio of 1, and the scale comes from
    // QT_SCALE_FACTOR alone. With 1366x768 at 1.25 the child sees a screen of about 1093x614.
    file.write(QStringLiteral("{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"S\", "
                              "\"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                              "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(screen.width())
                   .arg(screen.height())
                   .toUtf8());
    file.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Tells the child that it already runs on the wanted screen. Without it the child would take
    // the parent's branch and start a child of its own, and so on.
    env.insert(QStringLiteral("ORVELLA_TEST_SCALED_SCREEN"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    child.setProcessEnvironment(env);
    // One stream for both outputs, so a failing check below prints everything the child wrote, in
    // one piece.
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString function = QString::fromLatin1(test);
    // QTest takes function:tag as an argument and then runs that one data row, so the child
    // fetches the same values as the parent.
    child.start(QCoreApplication::applicationFilePath(),
                {function + QLatin1Char(':') + QString::fromUtf8(QTest::currentDataTag())});
    // A failed QVERIFY returns from this helper only, but it still marks the running test as
    // failed. After a timeout the QProcess destructor kills the child.
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // Exit code 0 alone does not prove the body ran, since a skipped test ends that way too. The
    // PASS line with the function's name does.
    QVERIFY2(output.contains(QString(QStringLiteral("PASS   : TestMainWindow::") + function).toUtf8()),
             output.constData());
}

} // namespace

// QTest runs the private slots in the order they are declared, and a slot whose name ends in _data
// fills the table for the slot it is named after. State that one case stores is therefore seen by
// the cases further down unless it is removed.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Set before any window exists, so that a plain QSettings() opens the same store as
        // QSettings(ORG_NAME, APP_NAME). The cases use both forms.
        QCoreApplication::setOrganizationName(ORG_NAME);
        QCoreApplication::setApplicationName(APP_NAME);
        // Serves the _root folder, so the clip made two steps later can be fetched by its file
        // name. The cases ask for it as clip.mp4 and as slow/clip.mp4.
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("clip.mp4")), 20));
    }

    void cleanupTestCase() { _server.reset(); }

    void frame() {
        MainWindow w;
        w.build_all_pages();
        QCOMPARE(w.windowTitle(), QStringLiteral("Orvella Media Toolkit v0.2.0-beta.2"));
        QCOMPARE(w.minimumSize(), QSize(700, 480));
        // 900×620 unless the screen's free area is smaller (the offscreen screen is 800×600).
        const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
        QCOMPARE(w.size(), QSize(qMin(900, room.width()), qMin(620, room.height())));
        QVERIFY(w.acceptDrops());
        QVERIFY(QFileInfo(config_dir()).isDir());

        auto* name = w.findChild<QLabel*>(QStringLiteral("appNameLabel"));
        auto* version = w.findChild<QLabel*>(QStringLiteral("versionLabel"));
        auto* about = w.findChild<QPushButton*>(QStringLiteral("aboutButton"));
        // QVERIFY returns from the test when it fails, so a missing widget is reported here and
        // the lines below never use a null pointer.
        QVERIFY(name && version && about);
        QCOMPARE(name->text(), QStringLiteral("Orvella Media Toolkit"));
        QCOMPARE(version->text(), QStringLiteral("v0.2.0-beta.2"));
        QCOMPARE(about->text(), QStringLiteral("About"));
        QCOMPARE(about->width(), 56);
        // The window carries the sheet made for the current palette. A case that changes the
        // application palette has to put it back, or comparisons such as this one would depend on
        // the order of the cases.
        QCOMPARE(w.styleSheet(), widget_stylesheet());
    }

    void run_rows_stay_in_view_below_the_page() {
        MainWindow w;
        w.build_all_pages();
        w.show();
        for (int i = 0; i < 3; ++i) {
            tabs_of(w)->setCurrentIndex(i);
            // The search starts from the tab's own widget because the Start buttons of the pages
            // share the object name primaryButton, and a search from the window would find the
            // same one each time.
            QWidget* frame = tabs_of(w)->widget(i);
            auto* scroll = frame->findChild<QScrollArea*>();
            auto* start = frame->findChild<QPushButton*>(QStringLiteral("primaryButton"));
            QVERIFY(scroll && start);
            // Outside the scrolling part, so no scroll position can hide it.
            QVERIFY(!scroll->widget()->isAncestorOf(start));
            // isVisibleTo asks whether the button would show if the frame did. It tells that the
            // button is not hidden, not that it lies within the frame's area.
            QVERIFY(start->isVisibleTo(frame));
        }
    }

    // Only the page in view is built with the window; another is built when its tab first shows,
    // and addresses from outside build the Downloader wherever the window stands.
    void pages_built_on_first_show() {
        // Stored before the window is made, since the constructor reads it to choose the tab, and
        // with it the one page it builds.
        QSettings().setValue(QStringLiteral("window/tab"), 3);
        // With the saved queue gone, the row count of 1 further down can only come from the
        // address added here.
        QFile::remove(user_config_dir() + QStringLiteral("/queue.json"));
        MainWindow w;
        auto* tabs = tabs_of(w);
        QCOMPARE(tabs->currentIndex(), 3);
        QVERIFY(w.findChild<QWidget*>(QStringLiteral("_history_list")));
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("url_input")));
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("conv_file_list")));
        // The page is built inside the tab change itself: the next line finds its list without the
        // event loop having run.
        tabs->setCurrentIndex(1);
        QVERIFY(tabs->widget(1)->findChild<QWidget*>(QStringLiteral("conv_file_list")));
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("video_conv_file_list")));
        w.add_addresses({QStringLiteral("https://example.org/outside")});
        // The window stood on tab 1, so index 0 shows that adding an address also brings the
        // Downloader to the front.
        QCOMPARE(tabs->currentIndex(), 0);
        auto* queue = w.findChild<QListView*>(QStringLiteral("queue_list"));
        QVERIFY(queue);
        QCOMPARE(queue->model()->rowCount(), 1);
        // Adding addresses builds the Downloader and nothing else; the Video Converter is still
        // waiting for its first show.
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("video_conv_file_list")));
        // The next cases start from an empty queue and the first tab.
        w.findChild<QPushButton*>(QStringLiteral("clear_btn"))->click();
        // Without this the next window would again open on the History tab.
        QSettings().remove(QStringLiteral("window/tab"));
    }

    // A start paints the window's frame before any page: the page of the restored tab comes when
    // asked for, later tabs when first shown, and addresses from outside reach the Downloader
    // whenever they come.
    void page_in_view_built_after_the_frame() {
        QSettings().setValue(QStringLiteral("window/tab"), 3);
        QFile::remove(user_config_dir() + QStringLiteral("/queue.json"));
        // With Later the constructor restores the tab and its labels but builds no page, so
        // page_in_view() is null until build_current_page() is called.
        MainWindow w(MainWindow::PageBuild::Later);
        auto* tabs = tabs_of(w);
        QCOMPARE(tabs->currentIndex(), 3);
        QCOMPARE(tabs->tabText(3), QStringLiteral("\u25F7  History"));
        QVERIFY(!w.page_in_view());
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("_history_list")));
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("url_input")));
        // A tab chosen before the page is wanted is the one built.
        tabs->setCurrentIndex(1);
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("conv_file_list")));
        // Builds the tab that is current now, 1, and not the restored 3. That is why the history
        // list is still missing two checks further on.
        w.build_current_page();
        QVERIFY(w.page_in_view());
        QVERIFY(w.page_in_view()->findChild<QWidget*>(QStringLiteral("conv_file_list")));
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("_history_list")));
        // Once the first page has been built, a tab change builds its page at once. Before that
        // call the change to tab 1 built nothing.
        tabs->setCurrentIndex(3);
        QVERIFY(w.page_in_view()->findChild<QWidget*>(QStringLiteral("_history_list")));

        // build_current_page() is never called on this window, so add_addresses() has to build the
        // Downloader itself before it can queue anything.
        MainWindow early(MainWindow::PageBuild::Later);
        early.add_addresses({QStringLiteral("https://example.org/early")});
        QCOMPARE(tabs_of(early)->currentIndex(), 0);
        auto* queue = early.findChild<QListView*>(QStringLiteral("queue_list"));
        QVERIFY(queue);
        QCOMPARE(queue->model()->rowCount(), 1);
        early.findChild<QPushButton*>(QStringLiteral("clear_btn"))->click();
        QSettings().remove(QStringLiteral("window/tab"));
    }

    // At the first size the queue shows four rows, and what opens or arrives below the options
    // (the Advanced section, Info's result) is scrolled into view.
    void results_in_view_at_the_first_size() {
        // A stored size, tab or open section would change the layout being measured, so the window
        // is made without them.
        QSettings().remove(QStringLiteral("window/geometry"));
        QSettings().remove(QStringLiteral("window/tab"));
        QSettings().remove(QStringLiteral("download/advanced_open"));
        QFile::remove(user_config_dir() + QStringLiteral("/queue.json"));
        MainWindow w;
        // The first size; the offscreen screen is smaller than a real one.
        w.resize(900, 620);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* frame = w.findChild<QWidget*>(QStringLiteral("downloader_page_frame"));
        QVERIFY(frame);
        auto* scroll = frame->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // Maps the widget into viewport coordinates and asks for the whole rectangle. A box that
        // is scrolled only partly into view does not count, nor does a hidden one.
        const auto in_view = [scroll](QWidget* widget) {
            const QRect rect(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
            return widget->isVisible() && scroll->viewport()->rect().contains(rect);
        };
        w.add_addresses({QStringLiteral("https://example.org/1"), QStringLiteral("https://example.org/2"),
                         QStringLiteral("https://example.org/3"), QStringLiteral("https://example.org/4")});
        auto* queue = w.findChild<QListView*>(QStringLiteral("queue_list"));
        // Row 3 is the fourth address. The layout settles through the event loop after the rows
        // are added, hence the retrying check.
        QTRY_VERIFY(queue->viewport()->rect().contains(queue->visualRect(queue->model()->index(3, 0))));

        auto* advanced = w.findChild<QWidget*>(QStringLiteral("advanced_box"));
        // Closed before the click, so the section found in view afterwards was opened and scrolled
        // to by that click.
        QVERIFY(!advanced->isVisible());
        QTest::mouseClick(w.findChild<QAbstractButton*>(QStringLiteral("advanced_btn")), Qt::LeftButton);
        QTRY_VERIFY(in_view(advanced));
        // Folds the section again, so the info box below is measured on the page as it first
        // looks.
        QTest::mouseClick(w.findChild<QAbstractButton*>(QStringLiteral("advanced_btn")), Qt::LeftButton);
        QSettings().remove(QStringLiteral("download/advanced_open"));

        // Back to the top: if the info box ends up in view, the page has scrolled there by itself
        // and not thanks to the Advanced step.
        scroll->verticalScrollBar()->setValue(0);
        w.findChild<QLineEdit*>(QStringLiteral("url_input"))
            ->setText(_server->url(QStringLiteral("clip.mp4")));
        w.findChild<QPushButton*>(QStringLiteral("info_btn"))->click();
        auto* info = w.findChild<QLabel*>(QStringLiteral("info_box"));
        // The result comes from real work on the served clip, which can take far longer than the
        // default five seconds of the QTRY macros.
        QTRY_VERIFY_WITH_TIMEOUT(info->isVisible(), 60000);
        QTRY_VERIFY(in_view(info));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("status_label"))->text(),
                 QStringLiteral("Ready. Info below."));
        w.findChild<QPushButton*>(QStringLiteral("clear_btn"))->click();
    }

    // At the first size the address row, the queue, Resolution, Format, Output and Start show
    // without scrolling, with the engine's notice up and the Advanced section left open last
    // time; the page opens at its top, and a taller window gives its room to the queue. Each row
    // runs on an offscreen screen of that size (device pixels) and scale.
    void essentials_in_view_at_the_first_size_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("scale");
        QTest::newRow("900x620 on 1280x800") << QSize(1280, 800) << QStringLiteral("1");
        // At 1.25 this screen is about 1093x614 for the window, less than the 620 of the first
        // size. The exact size is therefore checked only in the row with scale 1.
        QTest::newRow("1366x768 at 125 %") << QSize(1366, 768) << QStringLiteral("1.25");
    }

    void essentials_in_view_at_the_first_size() {
        QFETCH(QSize, screen);
        QFETCH(QString, scale);
        // In the parent this variable is empty: it starts the child for the current row and is
        // done. Only the child goes on to the body.
        if (qEnvironmentVariableIsEmpty("ORVELLA_TEST_SCALED_SCREEN")) {
            run_on_screen(screen, scale, "essentials_in_view_at_the_first_size");
            return;
        }
        // Removing a group key drops everything below it, here both window/geometry and
        // window/tab.
        QSettings().remove(QStringLiteral("window"));
        // The page reads this when it is built, so the section is open from the start. That is the
        // layout with the least room for the rest.
        QSettings().setValue(QStringLiteral("download/advanced_open"), true);
        QFile::remove(user_config_dir() + QStringLiteral("/queue.json"));
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (scale == QLatin1String("1"))
            QCOMPARE(w.size(), QSize(900, 620));
        auto* frame = w.findChild<QWidget*>(QStringLiteral("downloader_page_frame"));
        QVERIFY(frame);
        auto* scroll = frame->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // What the engine check shows for an old engine, without running one.
        auto* notice = frame->findChild<QWidget*>(QStringLiteral("engine_notice"));
        auto* notice_text = frame->findChild<QLabel*>(QStringLiteral("engine_notice_text"));
        QVERIFY(notice && notice_text);
        // A full sentence, because a notice that wraps onto more lines takes more height away from
        // the widgets checked below.
        notice_text->setText(QStringLiteral("The download engine is 1401 days old; sites change often and "
                                            "need a current one."));
        notice->show();
        frame->findChild<QLabel*>(QStringLiteral("engine_label"))
            ->setText(QStringLiteral("Download engine from March 2023 \u2014 update for today's sites"));
        QTRY_VERIFY(frame->findChild<QWidget*>(QStringLiteral("advanced_box"))->isVisible());
        QCoreApplication::processEvents();
        // An open section must not pull the page down when it is restored; only a click on its
        // button may scroll to it.
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        // Nothing to say yet: the info box takes no room.
        auto* info = frame->findChild<QWidget*>(QStringLiteral("info_box"));
        QVERIFY(info && !info->isVisible());

        // Collects the names of the widgets that are hidden or cut, so a failing comparison says
        // which ones. An empty string means that all of them are fully in view.
        const auto outside = [scroll, frame] {
            QStringList cut;
            for (const char* name : {"url_input", "add_queue_btn", "info_btn", "queue_list", "res_combo",
                                     "container_combo", "dir_input"}) {
                auto* widget = frame->findChild<QWidget*>(QLatin1String(name));
                const QRect rect(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
                if (!widget->isVisible() || !scroll->viewport()->rect().contains(rect))
                    cut << QLatin1String(name);
            }
            // Start lies outside the scroll area, so it is measured against the page's frame and
            // not against the viewport.
            auto* start = frame->findChild<QPushButton*>(QStringLiteral("primaryButton"));
            const QRect rect(start->mapTo(frame, QPoint(0, 0)), start->size());
            if (!start->isVisible() || !frame->rect().contains(rect))
                cut << QStringLiteral("primaryButton");
            return cut.join(QLatin1Char(' '));
        };
        QCOMPARE(outside(), QString());
        // About four rows of the queue at this size.
        auto* queue = frame->findChild<QListView*>(QStringLiteral("queue_list"));
        // An estimate of a queue row: two lines of text and 8 pixels of padding. With a font
        // height of 16 that is 40, so the queue must be at least 160 high.
        const int row = 2 * queue->fontMetrics().height() + 8;
        QVERIFY2(queue->height() >= 4 * row, qPrintable(QString::number(queue->height())));

        // The rest gives the window a new size, which has no meaning for a maximised one.
        if (w.isMaximized())
            return;
        // A taller window, the section folded: the queue takes the room, the essentials stay in view.
        QTest::mouseClick(frame->findChild<QAbstractButton*>(QStringLiteral("advanced_btn")), Qt::LeftButton);
        QTRY_VERIFY(!frame->findChild<QWidget*>(QStringLiteral("advanced_box"))->isVisible());
        // Measured after the section has folded, so the gain asked for below is counted from the
        // folded layout and not from the open one.
        const int before = queue->height();
        w.resize(900, 800);
        // At scale 1 the window grows from 620 to 800, which is 180 more, and the queue has to get
        // at least 80 of it.
        QTRY_VERIFY2(queue->height() >= before + 80, qPrintable(QString::number(queue->height())));
        QCOMPARE(outside(), QString());
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        QSettings().remove(QStringLiteral("download/advanced_open"));
    }

    // Work held back until the first frame runs once, after the window has painted.
    void work_after_the_first_frame() {
        QWidget window;
        int runs = 0;
        after_first_frame(&window, [&runs] { ++runs; });
        // The window is not shown yet. Work that was merely put off to the next turn of the event
        // loop would run here and fail the check.
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(runs, 1);
        // A later paint does not run it again.
        auto* counter = new PaintCounter(&window);
        window.update();
        // Waits until a second paint has really happened. Without that, the count of 1 below would
        // hold even if every paint ran the work again.
        QTRY_VERIFY(counter->paints > 0);
        QCOMPARE(runs, 1);
    }

    void tabs() {
        MainWindow w;
        w.build_all_pages();
        auto* tabs = tabs_of(w);
        QVERIFY(tabs);
        // Runs parallel to the list of pages below: entry i of both belongs to tab i. A new tab
        // needs an entry in each, and the counts of 5 changed.
        const QStringList labels = {
            QStringLiteral("\u2B07  Downloader"), QStringLiteral("\u266B  Audio Converter"),
            QStringLiteral("\u25A3  Video Converter"), QStringLiteral("\u25F7  History"),
            QStringLiteral("\u21BB  Subscriptions")};
        // One object name per page, each that of a widget which only that page holds. It serves as
        // proof that the tab got the right page.
        const QStringList pages = {QStringLiteral("url_input"), QStringLiteral("conv_file_list"),
                                   QStringLiteral("video_conv_file_list"), QStringLiteral("_history_list"),
                                   QStringLiteral("feeds_list")};
        QCOMPARE(tabs->count(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(tabs->tabText(i), labels[i]);
            auto* scroll = tabs->widget(i)->findChild<QScrollArea*>();
            QVERIFY(scroll);
            QVERIFY(scroll->widgetResizable());
            QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
            QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            // Each tab holds its own page: the page's widgets are found inside it, not in the others.
            QVERIFY(qobject_cast<Page*>(scroll->widget()));
            QVERIFY2(scroll->widget()->findChild<QWidget*>(pages[i]), qPrintable(pages[i]));
            // A text symbol of one code unit, drawn like the others (no colour emoji), and never
            // one of the marks the History rows use for a kind.
            const QString symbol = tabs->tabText(i).section(QStringLiteral("  "), 0, 0);
            // Counts UTF-16 units: a character above U+FFFF, such as the emoji listed below, takes
            // two and would give 2 here. The symbol is whatever stands before the double space in
            // the label.
            QCOMPARE(symbol.size(), 1);
            QVERIFY(!QStringList({QStringLiteral("\U0001F3B5"), QStringLiteral("\U0001F3AC"),
                                  QStringLiteral("\U0001F4CB"), QStringLiteral("\U0001F4C1")})
                         .contains(symbol));
        }
    }

    // The same choice has the same name on the Downloader and on the Audio Converter; the stored
    // value stays what it was.
    void tags_only_has_one_name() {
        MainWindow w;
        w.build_all_pages();
        // The Advanced section's fields are made on first open; folded again, it stays so.
        w.findChild<QAbstractButton*>(QStringLiteral("advanced_btn"))->click();
        w.findChild<QAbstractButton*>(QStringLiteral("advanced_btn"))->click();
        auto* combo = w.findChild<QComboBox*>(QStringLiteral("loudness_mode_combo"));
        auto* radio = w.findChild<QAbstractButton*>(QStringLiteral("conv_norm_tags_radio"));
        QVERIFY(combo && radio);
        // Looked up by the stored value and not by the text, so a renamed entry still has to keep
        // the value that settings already hold.
        const int index = combo->findData(QStringLiteral("tags"));
        QVERIFY(index >= 0);
        QCOMPARE(combo->itemText(index), QStringLiteral("Tags only (ReplayGain)"));
        // The radio button is compared with the combo's text and not with a second literal, so the
        // two pages cannot drift apart unnoticed.
        QCOMPARE(radio->text(), combo->itemText(index));
    }

    void saved_dir_data() {
        QTest::addColumn<QString>("stored"); // "<dir>" stands for an existing folder
        QTest::addColumn<bool>("expect_stored");
        QTest::newRow("nothing stored") << QString() << false;
        QTest::newRow("existing folder") << QStringLiteral("<dir>") << true;
        QTest::newRow("deleted folder") << QStringLiteral("<dir>/gone") << false;
        QTest::newRow("a file") << QStringLiteral("<dir>/file.txt") << false;
    }

    void saved_dir() {
        QFETCH(QString, stored);
        QFETCH(bool, expect_stored);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The rows are made before this function runs and cannot know the folder created here, so
        // the placeholder is filled in now.
        stored.replace(QStringLiteral("<dir>"), dir.path());

        QSettings settings(ORG_NAME, APP_NAME);
        settings.remove(QStringLiteral("dirs/download_audio"));
        if (!stored.isEmpty())
            settings.setValue(QStringLiteral("dirs/download_audio"), stored);
        // This folder is not expected to exist either: the fallback is handed back as it is, and
        // only the stored path has to be an existing folder.
        const QString fallback = QDir::homePath() + QStringLiteral("/Music-does-not-exist");
        QCOMPARE(Page::_saved_dir(Opt::DirDownloadAudio, fallback), expect_stored ? stored : fallback);
        // The stored value is never removed by reading it.
        QCOMPARE(settings.value(QStringLiteral("dirs/download_audio")).toString(), stored);
        settings.remove(QStringLiteral("dirs/download_audio"));
    }

    void save_dir_only_existing_folders() {
        QTemporaryDir dir;
        QSettings settings(ORG_NAME, APP_NAME);
        const QString key = QStringLiteral("dirs/convert_video");
        // A good value is stored first, so that the two refused calls below would show up as a
        // change to it.
        settings.setValue(key, dir.path());
        Page::_save_dir(Opt::DirConvertVideo, QString());
        Page::_save_dir(Opt::DirConvertVideo, dir.filePath(QStringLiteral("missing")));
        QCOMPARE(settings.value(key).toString(), dir.path());
        // Names the same existing folder in an untidy way. It is accepted and kept letter for
        // letter, so the setting holds what was given and not a cleaned path.
        const QString unnormalised = dir.path() + QStringLiteral("/./");
        Page::_save_dir(Opt::DirConvertVideo, unnormalised);
        QCOMPARE(settings.value(key).toString(), unnormalised);
        settings.remove(key);
    }

    void theme_refresh_data() {
        QTest::addColumn<int>("event");
        QTest::newRow("palette change") << int(QEvent::PaletteChange);
        QTest::newRow("theme change") << int(QEvent::ThemeChange);
    }

    void theme_refresh() {
        QFETCH(int, event);
        MainWindow w;
        w.build_all_pages();
        QPalette changed;
        // An unusual colour that comes back as the text #123456, so finding that in the sheet
        // proves it was made from this palette.
        changed.setColor(QPalette::Active, QPalette::Highlight, QColor(0x12, 0x34, 0x56));
        QApplication::setPalette(changed);
        // Setting the palette may already have refreshed the sheet. Emptying it makes sure that
        // the sheet found later was made by the event sent below.
        w.setStyleSheet(QString());
        // Setting the sheet inside the handler raises another change event: it must not recurse.
        QEvent change(static_cast<QEvent::Type>(event));
        // sendEvent delivers before it returns, so the sheet can be read on the next line without
        // waiting.
        QApplication::sendEvent(&w, &change);
        QVERIFY(w.styleSheet().contains(QStringLiteral("#123456")));
        QCOMPARE(w.styleSheet(), widget_stylesheet(changed));
        // The palette belongs to the whole application, so a later case would otherwise start with
        // the changed highlight colour.
        QApplication::setPalette(QPalette());
    }

    void drag_enter_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("text") << QStringLiteral("text") << true;
        QTest::newRow("urls") << QStringLiteral("urls") << true;
        QTest::newRow("image only") << QStringLiteral("image") << false;
    }

    void drag_enter() {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        MainWindow w;
        w.build_all_pages();
        // The answer is the same on each of these four pages. What a page then does with the data
        // is decided at the drop.
        for (int page = 0; page < 4; ++page) {
            tabs_of(w)->setCurrentIndex(page);
            QMimeData data;
            if (kind == QLatin1String("text"))
                data.setText(QStringLiteral("https://example.org/v"));
            else if (kind == QLatin1String("urls"))
                data.setUrls({QUrl(QStringLiteral("https://example.org/v"))});
            else
                data.setData(QStringLiteral("image/png"), QByteArray("x"));
            QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            // Cleared first, so an accepted event was accepted by the window and did not just keep
            // an earlier state.
            event.setAccepted(false);
            QApplication::sendEvent(&w, &event);
            QCOMPARE(event.isAccepted(), accepted);
        }
    }

    void drops_go_to_the_page_in_view() {
        MainWindow w;
        w.build_all_pages();
        auto* queue = w.findChild<QListView*>(QStringLiteral("queue_list"))->model();
        auto* audio_files = w.findChild<QListWidget*>(QStringLiteral("conv_file_list"));
        auto* video_files = w.findChild<QListWidget*>(QStringLiteral("video_conv_file_list"));
        QTemporaryDir dir;
        const QString song = dir.filePath(QStringLiteral("song.mp3"));
        QVERIFY(fixtures::make_tone(song, 1));

        // Text on a converter page means nothing; on the Downloader and History pages it is addresses.
        QMimeData text;
        text.setText(QStringLiteral("https://example.org/a"));
        drop_on(w, 1, text);
        drop_on(w, 2, text);
        // Checked before the text is dropped on the History, so the row that appears next cannot
        // come from one of the converter pages.
        QCOMPARE(queue->rowCount(), 0);
        drop_on(w, 3, text);
        QCOMPARE(queue->rowCount(), 1);
        QMimeData more;
        // A different address from the first, so the count of 2 does not depend on how the queue
        // treats duplicates.
        more.setText(QStringLiteral("https://example.org/b"));
        drop_on(w, 0, more);
        QCOMPARE(queue->rowCount(), 2);

        // A file goes to the converter in view only.
        QMimeData file;
        file.setUrls({QUrl::fromLocalFile(song)});
        drop_on(w, 1, file);
        QCOMPARE(audio_files->count(), 1);
        QCOMPARE(video_files->count(), 0);
        QMimeData clip;
        clip.setUrls({QUrl::fromLocalFile(_root.filePath(QStringLiteral("clip.mp4")))});
        drop_on(w, 2, clip);
        QCOMPARE(video_files->count(), 1);
        QCOMPARE(audio_files->count(), 1);
        // Neither of the file drops added to the two addresses queued before.
        QCOMPARE(queue->rowCount(), 2);
    }

    void history_requeues_on_the_downloader_page() {
        // Empties the config folder of whatever earlier cases left, so the record written below is
        // the whole history.
        QDir(config_dir()).removeRecursively();
        QJsonArray items;
        items << history_record(QStringLiteral("https://example.org/clips/other"), QString(),
                                QStringLiteral("other"), 0, QStringLiteral("video"), QStringLiteral("mp4"),
                                false, QDateTime::currentSecsSinceEpoch(), QStringLiteral("failed"),
                                QStringLiteral("ERROR: x"));
        // Written before the window is made, because the History page reads the file when it is
        // built and would otherwise find nothing.
        QVERIFY(history_save(config_dir() + QStringLiteral("/download-history.json"), items));
        MainWindow w;
        w.build_all_pages();
        tabs_of(w)->setCurrentIndex(3);
        auto* history = w.findChild<QListView*>(QStringLiteral("_history_list"));
        // The history is read on a thread of its own; the list fills when it is in.
        QTRY_COMPARE(history->model()->rowCount(), 1);
        // The view's signal is emitted directly, which needs no laid out row and no mouse
        // position. The connected code runs within the emit, so the checks that follow need no
        // waiting.
        emit history->doubleClicked(history->model()->index(0, 0));
        QCOMPARE(tabs_of(w)->currentIndex(), 0);
        auto* queue = w.findChild<QListView*>(QStringLiteral("queue_list"))->model();
        QCOMPARE(queue->rowCount(), 1);
        QVERIFY(
            queue->index(0, 0).data().toString().contains(QStringLiteral("https://example.org/clips/other")));
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("url_input"))->text(),
                 QStringLiteral("https://example.org/clips/other"));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("status_label"))->text(),
                 QStringLiteral("Re-queued: other"));
        QDir(config_dir()).removeRecursively();
    }

    // A failed record's fix chosen on the History is done on the Downloader: the box ticked, the
    // address queued again.
    void history_fix_is_done_on_the_downloader_page() {
        QDir(config_dir()).removeRecursively();
        // A remembered choice would tick the box from the start, and the tick made by the fix
        // could not be told from it.
        QSettings().remove(QStringLiteral("cookies_from_browser"));
        QJsonArray items;
        // The error text matters here: it is for this message that the menu is expected to offer
        // the fix with the browser's cookies.
        items << history_record(
            QStringLiteral("https://example.org/clips/bot"), QString(), QStringLiteral("bot clip"), 0,
            QStringLiteral("video"), QStringLiteral("mp4"), false, QDateTime::currentSecsSinceEpoch(),
            QStringLiteral("failed"),
            QStringLiteral("ERROR: [youtube] bot: Sign in to confirm you\u2019re not a bot."));
        QVERIFY(history_save(config_dir() + QStringLiteral("/download-history.json"), items));
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        tabs_of(w)->setCurrentIndex(3);
        auto* history = w.findChild<QListView*>(QStringLiteral("_history_list"));
        QTRY_COMPARE(history->model()->rowCount(), 1);
        // A row has a rectangle only once the list has been laid out, and the menu request below
        // needs its centre.
        QTRY_VERIFY(!history->visualRect(history->model()->index(0, 0)).isEmpty());
        auto* cookies = w.findChild<QCheckBox*>(QStringLiteral("cookies_browser_chk"));
        QVERIFY(!cookies->isChecked());
        // Asks for the menu at the middle of row 0, as a right click there would; the position is
        // what ties the menu to the record.
        emit history->customContextMenuRequested(history->visualRect(history->model()->index(0, 0)).center());
        // Looked up straight after the emit, which works only while the menu is opened without
        // blocking. A menu that ran its own event loop would hold the test inside the emit.
        auto* menu = w.findChild<QMenu*>(QStringLiteral("history_menu"));
        QVERIFY(menu);
        auto* fix = menu->findChild<QAction*>(QStringLiteral("hint_browser_cookies_action"));
        QVERIFY(fix);
        fix->trigger();
        menu->close();
        QCOMPARE(tabs_of(w)->currentIndex(), 0);
        QVERIFY(cookies->isChecked());
        auto* queue = w.findChild<QListView*>(QStringLiteral("queue_list"))->model();
        QCOMPARE(queue->rowCount(), 1);
        QVERIFY(
            queue->index(0, 0).data().toString().contains(QStringLiteral("https://example.org/clips/bot")));
        QDir(config_dir()).removeRecursively();
        QSettings().remove(QStringLiteral("cookies_from_browser"));
    }

    void closing_during_a_download_ends_the_engine() {
        QTemporaryDir out;
        // On the heap, so that it can be deleted in the middle of the test, before the window that
        // stands for the next start is made.
        auto* w = new MainWindow();
        w->build_all_pages();
        w->show();
        w->findChild<QLineEdit*>(QStringLiteral("dir_input"))->setText(out.path());
        w->findChild<QCheckBox*>(QStringLiteral("skip_dup_chk"))->setChecked(false);
        // The slow path throttles one connection; aria2c's several would finish it at once.
        w->findChild<QAbstractButton*>(QStringLiteral("advanced_btn"))->click();
        // The box exists only once the Advanced section has been opened, hence the click before
        // it. The click after it folds the section again.
        w->findChild<QCheckBox*>(QStringLiteral("aria2c_chk"))->setChecked(false);
        w->findChild<QAbstractButton*>(QStringLiteral("advanced_btn"))->click();
        auto* url = w->findChild<QLineEdit*>(QStringLiteral("url_input"));
        url->setText(_server->url(QStringLiteral("slow/clip.mp4")));
        w->findChild<QPushButton*>(QStringLiteral("add_queue_btn"))->click();
        // Start carries the style's object name; the Downloader page is the first tab.
        tabs_of(*w)->widget(0)->findChild<QPushButton*>(QStringLiteral("primaryButton"))->click();
        auto* status = w->findChild<QLabel*>(QStringLiteral("status_label"));
        // The engine is running once it reports progress.
        QTRY_VERIFY2_WITH_TIMEOUT(status->text().contains(QStringLiteral("Downloading")),
                                  qPrintable(status->text()), 60000);
        // Proves that the helper sees the engine while it runs. Without this, the empty list after
        // closing would say nothing.
        QVERIFY(!fixtures::engine_children().isEmpty());

        // Closing asks first; No keeps the window and the download.
        auto box = fixtures::answer_next_box(QMessageBox::No);
        // The box is modal and holds close() until it is answered, so the answer has to be
        // arranged first. close() returns false when the window refuses.
        QVERIFY(!w->close());
        QVERIFY(box->seen);
        QCOMPARE(box->text, QStringLiteral("Stop the running work and quit?"));
        // The default is the harmless answer: pressing Enter by reflex keeps the download going.
        QCOMPARE(box->default_button, QMessageBox::No);
        QVERIFY(w->isVisible());
        QVERIFY(!fixtures::engine_children().isEmpty());
        // Each call answers one box only, so the second close needs a new one.
        box = fixtures::answer_next_box(QMessageBox::Yes);
        QVERIFY(w->close());
        QVERIFY(box->seen);
        // Close returns only after the workers have ended, and the engine with them.
        QVERIFY2(fixtures::engine_children().isEmpty(),
                 qPrintable(fixtures::engine_children().join(QLatin1Char('\n'))));
        // The old window is gone before the next is made, so the new one can know the address only
        // from what was saved.
        delete w;
        // The next start shows the address again, interrupted, for Start to resume.
        {
            MainWindow again;
            again.build_all_pages();
            auto* queue = again.findChild<QListView*>(QStringLiteral("queue_list"))->model();
            QCOMPARE(queue->rowCount(), 1);
            QVERIFY(queue->index(0, 0).data().toString().contains(QStringLiteral("Interrupted")));
        }
        QDir(config_dir()).removeRecursively();
    }

    void wheel_changes_only_focused_boxes_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        QTest::newRow("audio format") << 1 << QStringLiteral("conv_fmt_combo");
        QTest::newRow("resolution") << 0 << QStringLiteral("res_combo");
        QTest::newRow("loudness target") << 1 << QStringLiteral("conv_lufs_spin");
    }

    void wheel_changes_only_focused_boxes() {
        QFETCH(int, page);
        QFETCH(QString, name);
        MainWindow w;
        w.build_all_pages();
        w.show();
        // Only an active window can give a widget the keyboard focus, which the second half
        // depends on.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        tabs_of(w)->setCurrentIndex(page);
        auto* box = w.findChild<QWidget*>(name);
        QVERIFY(box);
        // The remembered options may leave the box disabled or hidden. Then the wheel would do
        // nothing for the wrong reason, and the box could not take the focus.
        box->setEnabled(true);
        box->setVisible(true);
        // From a middle entry, so the wheel has somewhere to go whatever was remembered.
        if (auto* combo = qobject_cast<QComboBox*>(box))
            combo->setCurrentIndex(combo->count() / 2);
        // A combo box is compared by its index and a spin box by its text, so the same steps serve
        // both kinds.
        const auto value = [box] {
            if (auto* combo = qobject_cast<QComboBox*>(box))
                return QVariant(combo->currentIndex());
            return QVariant(qobject_cast<QAbstractSpinBox*>(box)->text());
        };
        const auto roll = [box] {
            const QPointF at(box->width() / 2.0, box->height() / 2.0);
            // An angle of -120 is one notch of a common wheel, turned towards the user.
            QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // Goes straight to the box and is handled before the call returns. Whatever keeps the
            // value from changing must therefore act on events for the box itself.
            QApplication::sendEvent(box, &wheel);
        };
        const QVariant before = value();
        // Scrolling past the box leaves it alone and does not take the focus.
        roll();
        QCOMPARE(value(), before);
        QVERIFY(!box->hasFocus());
        // StrongFocus takes the focus by Tab and by click but not by wheel. With WheelFocus,
        // scrolling past would focus the box.
        QCOMPARE(box->focusPolicy(), Qt::StrongFocus);
        // Once the user has chosen it, the wheel changes it as usual.
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        roll();
        QVERIFY(value() != before);
    }

    void geometry_and_tab_survive_a_restart() {
        // Drops the stored geometry and tab of earlier cases together, since both lie below this
        // key.
        QSettings(ORG_NAME, APP_NAME).remove(QStringLiteral("window"));
        {
            MainWindow w;
            w.build_all_pages();
            w.show();
            // Larger than the minimum of 700x480 and smaller than the offscreen screen of 800x600,
            // so neither limit changes the size before it is saved.
            w.resize(720, 500);
            w.move(20, 30);
            tabs_of(w)->setCurrentIndex(2);
            // Whatever the second window restores must be stored by the end of this block, when
            // the first one is closed and destroyed.
            QVERIFY(w.close());
        }
        MainWindow again;
        again.build_all_pages();
        // Size and tab are compared. The position set above is not.
        QCOMPARE(again.size(), QSize(720, 500));
        QCOMPARE(tabs_of(again)->currentIndex(), 2);
        QSettings(ORG_NAME, APP_NAME).remove(QStringLiteral("window"));
    }

    // At 125 % a geometry saved on a larger screen or at another scale is cut down to the free
    // area, frame included; a screen too small for the first size starts the window maximised.
    // Each row runs this program again on an offscreen screen of that size and scale.
    void fits_the_screen_at_125_percent_data() {
        QTest::addColumn<QSize>("screen"); // in device pixels
        QTest::addColumn<QRect>("saved");  // empty: nothing saved
        QTest::addColumn<bool>("maximised");
        // 1366x768 at 1.25 leaves a height of about 614, under the 620 of the first size, so the
        // window starts maximised.
        QTest::newRow("1366x768, first start") << QSize(1366, 768) << QRect() << true;
        QTest::newRow("1366x768, saved larger") << QSize(1366, 768) << QRect(200, 40, 1600, 1000) << true;
        // 1600x1000 at 1.25 is 1280x800, which has room for the first size of 900x620.
        QTest::newRow("1600x1000, first start") << QSize(1600, 1000) << QRect() << false;
        QTest::newRow("1600x1000, saved larger") << QSize(1600, 1000) << QRect(400, 100, 1800, 1000) << false;
        // The size would fit, but 1100 + 900 = 2000 passes the right edge at 1280 and 500 + 620 =
        // 1120 passes the bottom at 800, so only the position has to give way.
        QTest::newRow("1600x1000, saved off the edge")
            << QSize(1600, 1000) << QRect(1100, 500, 900, 620) << false;
        // Ends at 780 by 580 on a screen of 1280x800, so nothing about it needs changing.
        QTest::newRow("1600x1000, saved smaller") << QSize(1600, 1000) << QRect(60, 80, 720, 500) << false;
    }

    void fits_the_screen_at_125_percent() {
        QFETCH(QSize, screen);
        QFETCH(QRect, saved);
        QFETCH(bool, maximised);
        if (qEnvironmentVariableIsEmpty("ORVELLA_TEST_SCALED_SCREEN")) {
            run_on_screen(screen, QStringLiteral("1.25"), "fits_the_screen_at_125_percent");
            return;
        }
        const QScreen* primary = QGuiApplication::primaryScreen();
        // Makes sure that the child really got the screen and the scale. Otherwise the rows would
        // pass or fail on some other size.
        QCOMPARE(primary->geometry().size(),
                 QSize(qRound(screen.width() / 1.25), qRound(screen.height() / 1.25)));
        QSettings settings(ORG_NAME, APP_NAME);
        settings.remove(QStringLiteral("window"));
        if (!saved.isEmpty()) {
            // What a window of that geometry leaves behind, as on a larger screen at 100 %.
            QWidget before;
            // The widget is never shown: saveGeometry() packs the rectangle given here, even one
            // larger than the present screen.
            before.setGeometry(saved);
            settings.setValue(QStringLiteral("window/geometry"), before.saveGeometry());
        }
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.isMaximized(), maximised);
        // A pixel more where 1366 device pixels make 1092.8 at this scale.
        const QRect room = primary->availableGeometry().adjusted(0, 0, 1, 1);
        // frameGeometry includes the title bar and the borders, so a window whose contents fit but
        // whose title bar is cut still fails. It is retried because the frame may settle after the
        // window shows.
        QTRY_VERIFY2(room.contains(w.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                                      .arg(w.frameGeometry().x())
                                                                      .arg(w.frameGeometry().y())
                                                                      .arg(w.frameGeometry().width())
                                                                      .arg(w.frameGeometry().height())
                                                                      .arg(room.width())
                                                                      .arg(room.height())));
        if (!maximised && saved.isEmpty())
            QCOMPARE(w.size(), QSize(900, 620));
        // Only a saved window that lies wholly in the free area must come back unchanged. The
        // margins of 10 at the sides and bottom and 40 at the top leave room for a frame; the row
        // with 720x500 grows to 740x550 and still fits, while the larger one and the one off the
        // edge are left out.
        if (!maximised && !saved.isEmpty() && saved.width() <= room.width() - 20 &&
            QRect(saved).marginsAdded(QMargins(10, 40, 10, 10)).intersected(room) ==
                QRect(saved).marginsAdded(QMargins(10, 40, 10, 10)))
            QCOMPARE(w.geometry(), saved); // one that fits is left as it was
        // Not maximised, it comes back at a size that fits too.
        w.showNormal();
        QTRY_VERIFY(!w.isMaximized());
        QVERIFY(w.width() <= room.width() && w.height() <= room.height());
        settings.remove(QStringLiteral("window"));
    }

    void window_speaks_the_system_language() {
        const auto remove_translators = [] {
            // Works on the list findChildren returned, so deleting the translators while going
            // through it is no trouble. It finds them because they are children of the application
            // object.
            for (QTranslator* installed : QCoreApplication::instance()->findChildren<QTranslator*>()) {
                QCoreApplication::removeTranslator(installed);
                delete installed;
            }
        };
        // One sample from each source: two tab names without their symbols, Start, the first
        // resolution, and a button text of Qt's own.
        const auto texts = [](MainWindow& w) {
            auto* res = w.findChild<QComboBox*>(QStringLiteral("res_combo"));
            return QStringList{tabs_of(w)->tabText(0).section(QStringLiteral("  "), 1),
                               tabs_of(w)->tabText(3).section(QStringLiteral("  "), 1),
                               w.findChild<QWidget*>(QStringLiteral("downloader_page_frame"))
                                   ->findChild<QPushButton*>(QStringLiteral("primaryButton"))
                                   ->text(),
                               res->itemText(0), QCoreApplication::translate("QPlatformTheme", "&Yes")};
        };
        const QStringList english{QStringLiteral("Downloader"), QStringLiteral("History"),
                                  QStringLiteral("Start"), QStringLiteral("Best (no limit)"),
                                  QStringLiteral("&Yes")};
        {
            // Window texts, core texts and Qt's own buttons, all from the catalogs the build made.
            QVERIFY(install_translations(*QCoreApplication::instance(),
                                         QLocale(QLocale::German, QLocale::Germany),
                                         QStringLiteral(ORVELLA_TRANSLATIONS_DIR)));
            // Made after the catalogs are installed, because the texts are translated while the
            // window and its pages are built.
            MainWindow w;
            w.build_all_pages();
            // The texts are taken first and compared only after the translators are gone. A failed
            // comparison returns at once and would otherwise leave German installed for the cases
            // that follow.
            const QStringList german = texts(w);
            remove_translators();
            QCOMPARE(german, QStringList({QStringLiteral("Herunterladen"), QStringLiteral("Verlauf"),
                                          QStringLiteral("Starten"),
                                          QStringLiteral("Beste (ohne Begrenzung)"), QStringLiteral("&Ja")}));
        }
        {
            // English is the source language: nothing is loaded and nothing changes.
            QVERIFY(!install_translations(*QCoreApplication::instance(), QLocale(QLocale::English),
                                          QStringLiteral(ORVELLA_TRANSLATIONS_DIR)));
            MainWindow w;
            w.build_all_pages();
            QCOMPARE(texts(w), english);
        }
        {
            // A language without a catalog keeps the English window.
            QTemporaryDir empty;
            // Returns false when the folder holds no catalog, even though the language itself is
            // one that has been translated.
            QVERIFY(
                !install_translations(*QCoreApplication::instance(), QLocale(QLocale::German), empty.path()));
            MainWindow w;
            w.build_all_pages();
            const QStringList shown = texts(w);
            remove_translators();
            // Only the program's own four texts are compared; the fifth belongs to Qt and is left
            // out here.
            QCOMPARE(shown.mid(0, 4), english.mid(0, 4));
        }
    }

    void keyboard_shortcuts() {
        MainWindow w;
        w.build_all_pages();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Counts down, so the loop ends on tab 0 and the Downloader is in view for Ctrl+Return.
        // Key_1 + 4 is Key_5, the last tab.
        for (int i = 4; i >= 0; --i) {
            QTest::keyClick(&w, static_cast<Qt::Key>(Qt::Key_1 + i), Qt::ControlModifier);
            QCOMPARE(tabs_of(w)->currentIndex(), i);
        }
        // Ctrl+Return starts the page in view: with an empty queue the Downloader says so.
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        // The answer to the box is arranged before the key is pressed, since the box may open
        // while the key is still being handled.
        QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("No URLs"));
    }

    void drops_reach_the_converter_page_in_front() {
        QTemporaryDir dir;
        // The contents are a single letter and not media, so the lists must take these files
        // without needing them to be playable.
        fixtures::write_file(dir.filePath(QStringLiteral("x.mp3")), "x");
        fixtures::write_file(dir.filePath(QStringLiteral("sub/v.mkv")), "x");
        MainWindow w;
        w.build_all_pages();
        auto* audio_list = w.findChild<QListWidget*>(QStringLiteral("conv_file_list"));
        auto* video_list = w.findChild<QListWidget*>(QStringLiteral("video_conv_file_list"));
        auto* queue = w.findChild<QListView*>(QStringLiteral("queue_list"))->model();
        QVERIFY(audio_list && video_list && queue);
        QMimeData files;
        // One file and one folder: the folder stands for what lies inside it, so v.mkv is expected
        // in the list and sub is not.
        files.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.mp3"))),
                       QUrl::fromLocalFile(dir.filePath(QStringLiteral("sub")))});
        QMimeData text;
        text.setText(QStringLiteral("https://example.org/text"));

        tabs_of(w)->setCurrentIndex(1);
        QVERIFY(fixtures::drop_on(w, files));
        // The audio page takes the video file too, as something to draw sound from. The video page
        // below takes only v.mkv from the same drop.
        QCOMPARE(fixtures::row_texts(audio_list),
                 QStringList({QStringLiteral("x.mp3"), QStringLiteral("v.mkv")}));
        // The same files again add nothing new, and the drop is reported as not taken.
        QVERIFY(!fixtures::drop_on(w, files));
        QVERIFY(!fixtures::drop_on(w, text));
        tabs_of(w)->setCurrentIndex(2);
        QVERIFY(fixtures::drop_on(w, files));
        QCOMPARE(fixtures::row_texts(video_list), QStringList{QStringLiteral("v.mkv")});
        QVERIFY(!fixtures::drop_on(w, text));
        // Nothing dropped on a converter reached the download queue.
        QCOMPARE(queue->rowCount(), 0);
        // Drops refused or taken by a converter leave its tab in front; only addresses lead to the
        // Downloader.
        QCOMPARE(tabs_of(w)->currentIndex(), 2);
    }

    void converters_clean_with_the_downloader_tags() {
        QTemporaryDir in;
        QTemporaryDir out;
        // The bracketed tag matches one of the two entries typed below, so the result is expected
        // as Tune.flac, with the space before the bracket gone as well.
        const QString src = in.filePath(QStringLiteral("Tune [Junk].wav"));
        QVERIFY(fixtures::make_tone(src, 1.0));
        MainWindow w;
        w.build_all_pages();
        // The tag list is typed once, on the Downloader page.
        w.findChild<QLineEdit*>(QStringLiteral("clean_tags_input"))->setText(QStringLiteral("Junk, Other"));
        w.findChild<QComboBox*>(QStringLiteral("conv_fmt_combo"))->setCurrentText(QStringLiteral("flac"));
        w.findChild<QLineEdit*>(QStringLiteral("conv_dir_input"))->setText(out.path());
        // The drop below goes to the page in view, so the Audio Converter has to be in front
        // first.
        tabs_of(w)->setCurrentIndex(1);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(src)});
        QVERIFY(fixtures::drop_on(w, mime));
        auto* page = w.findChild<QWidget*>(QStringLiteral("audio_converter_page_frame"));
        QVERIFY(page);
        // Searched within the page's frame, because the name primaryButton is shared by the Start
        // buttons of several pages.
        page->findChild<QPushButton*>(QStringLiteral("primaryButton"))->click();
        auto* status = w.findChild<QLabel*>(QStringLiteral("conv_status_label"));
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Done: 1/1 converted."), 60000);
        // Compares the whole listing, so a second file under the uncleaned name would fail it too.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("Tune.flac")});
    }

private:
    // Declared before the server, so it is destroyed after it: the folder stays in place for as
    // long as it may be served.
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

// Creates a QApplication, which widgets need; a main without a GUI would not do for these cases.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
