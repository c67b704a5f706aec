/*
 * Assembles the top-level window and handles what concerns it as a whole: tabs, theme changes,
 * drops, incoming addresses and closing. The constructor prepares the settings and the history
 * store first, then _build_ui creates the pages that use them. The converter pages and the About
 * dialog receive the same _tracker that _stop_workers stops. Drops go to the current converter
 * page, or are searched for addresses when another tab is in front.
 */
#include "app/window/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStringDecoder>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/base_worker.h"
#include "app/cleaner.h"
#include "app/constants.h"
#include "app/environment.h"
#include "app/theme.h"
#include "app/window/about_dialog.h"
#include "app/window/converter_page.h"

namespace orvella {

namespace {

// Dropped files are read for addresses only up to this size.
constexpr qint64 MAX_DROPPED_TEXT_BYTES = 4 * 1024 * 1024;

} // namespace

MainWindow::MainWindow()
    : QWidget(nullptr)
    , _settings(ORG_NAME, APP_NAME) {
    setWindowTitle(QStringLiteral("Orvella Media Toolkit v") + APP_VERSION);
    setMinimumSize(700, 480);
    resize(900, 620);
    setAcceptDrops(true);

    _history_dir = user_config_dir();
    // Has to exist before _build_ui, which dereferences it for the History page. As a child of the
    // window it is deleted with it.
    _store = new HistoryStore(_history_dir, this);
    _history_path = _store->path();

    cookie_path = _settings.value(QStringLiteral("cookie_path"), QString()).toString();
    cookies_from_browser = _settings.value(QStringLiteral("cookies_from_browser"), false).toBool();

    _build_ui();
}

// Covers a window destroyed without a close event, where closeEvent had no chance to stop the
// workers.
MainWindow::~MainWindow() {
    _stop_workers(5000);
}

void MainWindow::_build_ui() {
    _apply_style();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 8);
    root->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    auto* name_label = new QLabel(QStringLiteral("Orvella Media Toolkit"), this);
    name_label->setObjectName(QStringLiteral("appNameLabel"));
    auto* version_label = new QLabel(QStringLiteral("v") + APP_VERSION, this);
    version_label->setObjectName(QStringLiteral("versionLabel"));
    auto* about_button = new QPushButton(QStringLiteral("About"), this);
    about_button->setObjectName(QStringLiteral("aboutButton"));
    about_button->setFixedWidth(56);
    connect(about_button, &QPushButton::clicked, this, &MainWindow::_show_about);
    header->addWidget(name_label);
    header->addSpacing(4);
    header->addWidget(version_label);
    header->addStretch();
    header->addWidget(about_button);
    root->addLayout(header);

    _tabs = new QTabWidget(this);
    _tabs->setObjectName(QStringLiteral("_tabs"));
    // This tab must stay first: add_addresses and _requeue switch to it by index 0.
    _tabs->addTab(_wrap_tab(_build_downloader_tab()), QStringLiteral("\u2B07  Downloader"));
    // The converters remove the tags typed once on the Downloader page.
    const ConverterPage::TagSource tags = [this] { return parse_tag_list(clean_tags_input->text()); };
    auto* audio = new ConverterPage(audio_profile(), _tracker);
    // The callback reads the input field each time it is called, so tags edited after the page was
    // built count too.
    audio->set_tag_source(tags);
    _tabs->addTab(_wrap_tab(audio), QStringLiteral("\u266B  Audio Converter"));
    auto* video = new ConverterPage(video_profile(), _tracker);
    video->set_tag_source(tags);
    _tabs->addTab(_wrap_tab(video), QStringLiteral("\u25A3  Video Converter"));
    _run_notice = new RunNotice(this, this);
    _connect_run_notice(audio, QStringLiteral("Audio Converter"));
    _connect_run_notice(video, QStringLiteral("Video Converter"));
    _history_page = new HistoryPage(*_store);
    connect(_history_page, &HistoryPage::requeue_requested, this, &MainWindow::_requeue);
    _tabs->addTab(_wrap_tab(_history_page), QStringLiteral("\U0001F4CB  History"));
    root->addWidget(_tabs);
}

// Puts a page in a frameless scroll area, which takes ownership of it. dropEvent relies on this
// nesting: it casts the current tab to QScrollArea and looks for the page inside, so a page added
// unwrapped would not get its drops.
QScrollArea* MainWindow::_wrap_tab(QWidget* widget) {
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(widget);
    return scroll;
}

void MainWindow::_apply_style() {
    setStyleSheet(widget_stylesheet());
}

void MainWindow::changeEvent(QEvent* event) {
    const bool theme_event = event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange;
    // Setting a style sheet can itself cause a palette change and bring control back here. The
    // flag stops that from recursing.
    if (theme_event && !_theme_refreshing) {
        _theme_refreshing = true;
        try {
            setStyleSheet(widget_stylesheet(QGuiApplication::palette()));
        } catch (...) {
            // A failed refresh keeps the previous sheet; the guard must still be cleared.
        }
        _theme_refreshing = false;
    }
    QWidget::changeEvent(event);
}

void MainWindow::_show_about() {
    // The dialog lives on the stack and exec blocks until it closes; the connection ends with it.
    AboutDialog dialog(_tracker, this);
    connect(&dialog, &AboutDialog::engine_updated, this, &MainWindow::_start_engine_check);
    dialog.exec();
}

// An empty list queues nothing and just brings the window forward.
void MainWindow::add_addresses(const QStringList& addresses) {
    if (!addresses.isEmpty()) {
        _tabs->setCurrentIndex(0);
        for (const QString& address : addresses)
            _add_url(address.trimmed());
    }
    // showNormal is limited to a minimized window, since it would also shrink a maximized one.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void MainWindow::_requeue(const QString& url, const QString& name) {
    _tabs->setCurrentIndex(0);
    url_input->setText(url);
    _add_url(url);
    // Written last, so that it replaces any status text set while the address was added.
    status_label->setText(QStringLiteral("Re-queued: ") + name);
}

void MainWindow::_connect_run_notice(Page* page, const QString& title) {
    // The title is captured by value because the lambda outlives this call. Passing this as
    // context removes the connection when the window is destroyed.
    connect(page, &Page::run_finished, this,
            [this, title](const QString& text) { _notify_run_finished(title, text); });
}

void MainWindow::_notify_run_finished(const QString& title, const QString& text) {
    _run_notice->notify_run_finished(title, text);
}

// Looks only at the kind of data, not its content; whether anything in it is usable is decided in
// dropEvent. Qt delivers no drop unless the drag was accepted first.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime != nullptr && (mime->hasText() || mime->hasUrls()))
        event->acceptProposedAction();
}

// Tries three sources in order: the current converter page, the list of URLs, then plain text. For
// a folder, a small UTF-8 text file and a web address dropped together, the folder is skipped, the
// file's text is queued and the web address is not reached.
void MainWindow::dropEvent(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime == nullptr)
        return;
    // A page class takes its own drops.
    auto* scroll = qobject_cast<QScrollArea*>(_tabs->currentWidget());
    auto* page = scroll != nullptr ? qobject_cast<Page*>(scroll->widget()) : nullptr;
    // Returns even when the page refuses the data, so a drop on a converter never ends up in the
    // download queue.
    if (page != nullptr && page != _history_page) {
        if (page->drop(*mime))
            event->acceptProposedAction();
        return;
    }
    // Downloader or History: the first address that can be handled wins.
    const QList<QUrl> urls = mime->hasUrls() ? mime->urls() : QList<QUrl>();
    if (!urls.isEmpty()) {
        for (const QUrl& url : urls) {
            // Empty for anything but a file URL, which separates dropped files from web addresses.
            const QString local = url.toLocalFile();
            if (!local.isEmpty()) {
                // The limit is 4 * 1024 * 1024 = 4194304 bytes. A file of exactly that size is
                // still read, one byte more and it is skipped.
                QFile file(local);
                // A list of addresses is small; anything larger is not one.
                if (QFileInfo(local).isDir() || QFileInfo(local).size() > MAX_DROPPED_TEXT_BYTES ||
                    !file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = file.readAll();
                // readAll returns what it got before a failure, so the error state is checked to
                // keep a partial list out of the queue.
                if (file.error() != QFileDevice::NoError)
                    continue;
                // A decoder object is used because it remembers invalid bytes, which hasError then
                // reports.
                QStringDecoder utf8(QStringDecoder::Utf8);
                const QString text = utf8.decode(bytes);
                if (utf8.hasError())
                    return;
                _add_urls_from_text(text);
                event->acceptProposedAction();
                return;
            }
            const QString address = url.toString();
            // QUrl keeps the scheme in lower case, so a case-sensitive comparison is enough.
            if (address.startsWith(QLatin1String("http://")) ||
                address.startsWith(QLatin1String("https://"))) {
                _add_url(address);
                event->acceptProposedAction();
                return;
            }
        }
        // When URLs were present but none was usable, the plain text is not tried and the event
        // stays unaccepted.
        return;
    }
    if (mime->hasText()) {
        _add_urls_from_text(mime->text());
        event->acceptProposedAction();
    }
}

// The wait blocks the window's own thread. The 5000 ms are a limit for all workers together, not
// for each.
void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing asks nothing, but a running worker must end before the window and the process do.
    _stop_workers(5000);
    QWidget::closeEvent(event);
}

} // namespace orvella
