#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCommandLineParser>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "core/constants.h"
#include "core/platform/environment.h"
#include "core/stores/history_store.h"
#include "gui/pages/about_dialog.h"
#include "gui/pages/converter_page.h"
#include "gui/pages/downloader_page.h"
#include "gui/pages/history_page.h"
#include "gui/pages/subscriptions_page.h"
#include "gui/theme.h"
#include "gui/widgets/named.h"
#include "gui/widgets/run_notice.h"
#include "gui/widgets/wheel_guard.h"

namespace orvella {

namespace {

const QString GEOMETRY_KEY = QStringLiteral("window/geometry");
const QString TAB_KEY = QStringLiteral("window/tab");
// The Downloader's place in the page table below; addresses from outside go there.
constexpr int DOWNLOADER_TAB = 0;
constexpr int SUBSCRIPTIONS_TAB = 4;
constexpr int DEFAULT_WIDTH = 900;
constexpr int DEFAULT_HEIGHT = 620;
// Closing waits this long in all for the workers to end.
constexpr int STOP_TIMEOUT_MS = 5000;

// What a window's frame adds around its contents: the real margins once it has been framed,
// else a title bar's height.
QMargins frame_margins(const QWidget& w) {
    if (const QWindow* window = w.windowHandle(); window && !window->frameMargins().isNull())
        return window->frameMargins();
    return {0, w.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &w), 0, 0};
}

// Keeps the window on its screen's free area: a geometry saved on a larger screen or at another
// scale is cut down and moved inside, and where even the first size with its frame would run off
// the screen (1366x768 at 125 %), the window starts maximised.
void fit_into_screen(QWidget& w, bool restored) {
    // The platform window made now tells its frame where the platform knows it before showing.
    w.winId();
    const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QMargins frame = frame_margins(w);
    const QSize space = room.size().shrunkBy(frame);
    if (DEFAULT_WIDTH > space.width() || DEFAULT_HEIGHT > space.height()) {
        // The size to come back to when it is no longer maximised.
        w.resize(w.size().boundedTo(room.size()));
        w.setWindowState(w.windowState() | Qt::WindowMaximized);
        return;
    }
    if (w.isMaximized() || w.isFullScreen())
        return;
    w.resize(w.size().boundedTo(space));
    if (!restored)
        return; // placed by the window manager
    const QRect outer = w.geometry().marginsAdded(frame);
    QPoint shift;
    if (outer.right() > room.right())
        shift.rx() = room.right() - outer.right();
    if (outer.left() + shift.x() < room.left())
        shift.rx() = room.left() - outer.left();
    if (outer.bottom() > room.bottom())
        shift.ry() = room.bottom() - outer.bottom();
    if (outer.top() + shift.y() < room.top())
        shift.ry() = room.top() - outer.top();
    if (!shift.isNull())
        w.move(w.pos() + shift);
}

} // namespace

MainWindow::MainWindow(PageBuild build)
    : QWidget(nullptr) {
    setWindowTitle(tr("Orvella Media Toolkit v%1").arg(APP_VERSION));
    setMinimumSize(700, 480);
    setAcceptDrops(true);
    _store = new HistoryStore(user_config_dir(), this);
    qApp->installEventFilter(new WheelGuard(this));
    _build_ui();
    _build_shortcuts();
    _restore_geometry();
    if (build == PageBuild::Now)
        build_current_page();
}

MainWindow::~MainWindow() {
    _tracker.stop_all(STOP_TIMEOUT_MS);
}

void MainWindow::_build_ui() {
    _apply_style();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 8);
    root->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    auto* name_label = named(new QLabel(tr("Orvella Media Toolkit"), this), "appNameLabel");
    auto* version_label = named(new QLabel(tr("v%1").arg(APP_VERSION), this), "versionLabel");
    auto* about_button = named(new QPushButton(tr("About"), this), "aboutButton",
                               tr("Versions of the program and its tools; update the engine"));
    about_button->setFixedWidth(56);
    connect(about_button, &QPushButton::clicked, this, &MainWindow::_show_about);
    header->addWidget(name_label);
    header->addSpacing(4);
    header->addWidget(version_label);
    header->addStretch();
    header->addWidget(about_button);
    root->addLayout(header);

    _tabs = named(new QTabWidget(this), "_tabs");
    _run_notice = new RunNotice(this, this);

    // The pages, in tab order. Only the page in view is built before the window shows; the others
    // when their tab is first shown. The symbol before each name is part of the tab's text, not of
    // the translation.
    const struct {
        std::function<Page*(QWidget*)> make;
        QString symbol;
        QString name;
        QString tip;
    } tabs[] = {
        {[this](QWidget* parent) {
             _downloader = new DownloaderPage(*_store, _tracker, parent);
             _connect_run_notice(_downloader, tr("Downloader"));
             return _downloader;
         },
         QStringLiteral("\u2B07"), tr("Downloader"),
         tr("Download videos and audio from web addresses (Ctrl+1)")},
        {[this](QWidget* parent) {
             _audio_converter = new ConverterPage(audio_profile(), _tracker, parent);
             // The converters remove the tags typed once on the Downloader page.
             _audio_converter->set_tag_source([this] { return _downloader_page()->clean_tag_list(); });
             _connect_run_notice(_audio_converter, tr("Audio Converter"));
             return _audio_converter;
         },
         QStringLiteral("\u266B"), tr("Audio Converter"),
         tr("Convert audio and video files into audio files (Ctrl+2)")},
        {[this](QWidget* parent) {
             _video_converter = new ConverterPage(video_profile(), _tracker, parent);
             _video_converter->set_tag_source([this] { return _downloader_page()->clean_tag_list(); });
             _connect_run_notice(_video_converter, tr("Video Converter"));
             return _video_converter;
         },
         QStringLiteral("\u25A3"), tr("Video Converter"),
         tr("Convert video files into MP4, MKV or WebM (Ctrl+3)")},
        {[this](QWidget* parent) {
             _history_page = new HistoryPage(*_store, parent);
             connect(_history_page, &HistoryPage::requeue_requested, this, &MainWindow::_requeue);
             connect(_history_page, &HistoryPage::hint_requested, this,
                     [this](int action, const QString& url, const QString& name) {
                         _tabs->setCurrentIndex(DOWNLOADER_TAB);
                         _downloader_page()->apply_hint(action, url, name);
                     });
             return _history_page;
         },
         // A clock face of the same block as the converter's symbol; the clipboard marks playlists.
         QStringLiteral("\u25F7"), tr("History"), tr("What was downloaded, skipped or failed (Ctrl+4)")},
        {[this](QWidget* parent) {
             _subscriptions_page = new SubscriptionsPage(_tracker, QString(), parent);
             DownloaderPage* downloader = _downloader_page();
             connect(_subscriptions_page, &SubscriptionsPage::queue_requested, downloader,
                     &DownloaderPage::queue_from_subscription);
             connect(downloader, &DownloaderPage::item_finished, _subscriptions_page,
                     &SubscriptionsPage::entry_finished);
             connect(_subscriptions_page, &SubscriptionsPage::new_entries_found, this,
                     [this](const QString& title, int count) {
                         _run_notice->notify_run_finished(tr("Subscriptions"),
                                                          tr("%n new from %1", nullptr, count).arg(title));
                     });
             return _subscriptions_page;
         },
         QStringLiteral("\u21BB"), tr("Subscriptions"),
         tr("Followed channels and playlists, downloaded as they grow (Ctrl+5)")},
    };
    for (const auto& tab : tabs) {
        auto* frame = new QWidget();
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Added without its text, which is set once all tabs are in: each insertion lays out the
        // text of every tab again, and shaping the symbols is a costly part of a start.
        const int index = _tabs->addTab(frame, QString());
        _tabs->setTabToolTip(index, tab.tip);
        _makers.append(tab.make);
        _pages.append(nullptr);
    }
    for (int i = 0; const auto& tab : tabs)
        _tabs->setTabText(i++, tab.symbol + QStringLiteral("  ") + tab.name);
    connect(_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (_tabs_build_pages)
            _ensure_page(index);
    });
    root->addWidget(_tabs);
}

Page* MainWindow::_ensure_page(int index) {
    if (index < 0 || index >= _pages.size())
        return nullptr;
    if (_pages.at(index) == nullptr) {
        // The page is made inside its scroll area, in the window: a page put there once made would
        // have the window's style sheet applied to each of its widgets a second time.
        QWidget* frame = _tabs->widget(index);
        auto* scroll = new QScrollArea(frame);
        Page* page = _makers.at(index)(scroll->viewport());
        _pages[index] = page;
        _wrap_tab(frame, scroll, page);
    }
    return _pages.at(index);
}

void MainWindow::build_current_page() {
    _tabs_build_pages = true;
    _ensure_page(_tabs->currentIndex());
}

QWidget* MainWindow::page_in_view() const {
    return _page_at(_tabs->currentIndex());
}

void MainWindow::build_all_pages() {
    for (int i = 0; i < _pages.size(); ++i)
        _ensure_page(i);
}

DownloaderPage* MainWindow::_downloader_page() {
    if (_downloader == nullptr)
        _ensure_page(DOWNLOADER_TAB);
    return _downloader;
}

void MainWindow::_build_shortcuts() {
    for (int i = 0; i < _tabs->count(); ++i) {
        auto* go = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), this);
        connect(go, &QShortcut::activated, this, [this, i] { _tabs->setCurrentIndex(i); });
    }
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* start = new QShortcut(keys, this);
        connect(start, &QShortcut::activated, this, [this] {
            if (Page* page = _page_at(_tabs->currentIndex()))
                page->start_run();
        });
    }
}

void MainWindow::_wrap_tab(QWidget* frame, QScrollArea* scroll, Page* page) {
    // The page scrolls; its footer (the main action, progress and status) stays in view below it.
    frame->setObjectName(page->objectName() + QStringLiteral("_frame"));
    auto* layout = static_cast<QVBoxLayout*>(frame->layout());
    QWidget* footer = page->footer();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a stop of its own for Tab: focusing a control scrolls it into view anyway.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(page);
    layout->addWidget(scroll, 1);
    if (footer != nullptr)
        layout->addWidget(footer);
}

Page* MainWindow::_page_at(int index) const {
    return index >= 0 && index < _pages.size() ? _pages.at(index) : nullptr;
}

void MainWindow::_apply_style() {
    setStyleSheet(widget_stylesheet());
}

void MainWindow::_restore_geometry() {
    const QSettings settings(ORG_NAME, APP_NAME);
    const bool restored = restoreGeometry(settings.value(GEOMETRY_KEY).toByteArray());
    if (!restored)
        resize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
    fit_into_screen(*this, restored);
    const int tab = settings.value(TAB_KEY, 0).toInt();
    if (tab >= 0 && tab < _tabs->count())
        _tabs->setCurrentIndex(tab);
}

void MainWindow::_save_geometry() {
    QSettings settings(ORG_NAME, APP_NAME);
    settings.setValue(GEOMETRY_KEY, saveGeometry());
    settings.setValue(TAB_KEY, _tabs->currentIndex());
}

void MainWindow::changeEvent(QEvent* event) {
    const bool theme_event = event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange;
    if (theme_event && !_theme_refreshing) {
        _theme_refreshing = true;
        try {
            // Polishing the window raises such an event too: an unchanged sheet is not applied
            // again, which would polish every widget anew.
            const QString sheet = widget_stylesheet(QGuiApplication::palette());
            if (sheet != styleSheet())
                setStyleSheet(sheet);
        } catch (...) {
            // A failed refresh keeps the previous sheet; the guard must still be cleared.
        }
        _theme_refreshing = false;
    }
    QWidget::changeEvent(event);
}

void MainWindow::_show_about() {
    AboutDialog dialog(_tracker, this);
    connect(&dialog, &AboutDialog::engine_updated, _downloader_page(), &DownloaderPage::start_engine_check);
    dialog.exec();
}

void MainWindow::_requeue(const QString& url, const QString& name) {
    _tabs->setCurrentIndex(DOWNLOADER_TAB);
    _downloader_page()->requeue(url, name);
}

void MainWindow::add_addresses(const QStringList& addresses) {
    if (!addresses.isEmpty()) {
        _tabs->setCurrentIndex(DOWNLOADER_TAB);
        _downloader_page()->add_addresses(addresses);
    }
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void MainWindow::check_subscriptions() {
    if (_subscriptions_page == nullptr)
        _ensure_page(SUBSCRIPTIONS_TAB);
    _subscriptions_page->check_all();
}

void MainWindow::start_engine_check() {
    _downloader_page()->start_engine_check();
}

bool MainWindow::stop_workers(int timeout_ms) {
    const bool stopped = _tracker.stop_all(timeout_ms);
    // The process may end without destructors after this: the history must be on disk now.
    _store->flush();
    return stopped;
}

void MainWindow::describe_command_line(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        tr("Download videos and audio from web addresses, and convert local media files."));
    //: The name of the positional arguments in the usage line of --help.
    parser.addPositionalArgument(tr("addresses"), tr("Web addresses to add to the download queue."),
                                 tr("[address...]"));
}

bool MainWindow::_busy() const {
    for (int i = 0; i < _tabs->count(); ++i) {
        if (const Page* page = _page_at(i); page != nullptr && page->busy())
            return true;
    }
    return false;
}

void MainWindow::_connect_run_notice(Page* page, const QString& title) {
    connect(page, &Page::run_finished, this,
            [this, title](const QString& text) { _notify_run_finished(title, text); });
}

void MainWindow::_notify_run_finished(const QString& title, const QString& text) {
    _run_notice->notify_run_finished(title, text);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    Page* page = _page_at(_tabs->currentIndex());
    // The History page takes addresses for the Downloader.
    if (page != nullptr && page == _history_page)
        page = _downloader_page();
    if (mime != nullptr && page != nullptr && page->can_drop(*mime))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    Page* page = _page_at(_tabs->currentIndex());
    if (page != nullptr && page == _history_page)
        page = _downloader_page();
    if (mime != nullptr && page != nullptr && page->drop(*mime))
        event->acceptProposedAction();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (_busy()) {
        const auto answer = QMessageBox::question(this, tr("Quit"), tr("Stop the running work and quit?"),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    _save_geometry();
    // A running worker must end before the window and the process do.
    _tracker.stop_all(STOP_TIMEOUT_MS);
    QWidget::closeEvent(event);
}

} // namespace orvella
