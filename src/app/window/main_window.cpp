#include "app/window/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/base_worker.h"
#include "app/constants.h"
#include "app/environment.h"
#include "app/history_store.h"
#include "app/theme.h"
#include "app/window/downloader_page.h"

namespace orvella {

MainWindow::MainWindow()
    : QWidget(nullptr)
    , _settings(ORG_NAME, APP_NAME) {
    setWindowTitle(QStringLiteral("Orvella Media Toolkit v") + APP_VERSION);
    setMinimumSize(700, 480);
    resize(900, 620);
    setAcceptDrops(true);

    _history_dir = user_config_dir();
    _history_path = _history_dir + QStringLiteral("/download-history.json");
    // A folder that cannot be made only means the history is not kept; saving tries again.
    QDir().mkpath(_history_dir);
    _history_load();
    _store = new HistoryStore(_history_dir, this);
    connect(_store, &HistoryStore::changed, this, [this] {
        _history = _store->records();
        _history_render();
    });

    _build_ui();
    _history_render();
}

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
    _downloader = new DownloaderPage(*_store, _tracker);
    clean_tags_input = _downloader->findChild<QLineEdit*>(QStringLiteral("clean_tags_input"));
    _tabs->addTab(_wrap_tab(_downloader), QStringLiteral("\u2B07  Downloader"));
    _tabs->addTab(_wrap_tab(_build_converter_tab()), QStringLiteral("\u266B  Audio Converter"));
    _tabs->addTab(_wrap_tab(_build_video_converter_tab()), QStringLiteral("\u25A3  Video Converter"));
    _tabs->addTab(_wrap_tab(_build_history_tab()), QStringLiteral("\U0001F4CB  History"));
    root->addWidget(_tabs);
}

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

QString MainWindow::_saved_dir(const QString& key, const QString& default_dir) const {
    const QString value = _settings.value(QStringLiteral("dirs/") + key, QString()).toString();
    if (!value.isEmpty() && QFileInfo(value).isDir())
        return value;
    return default_dir;
}

void MainWindow::_save_dir(const QString& key, const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isDir())
        _settings.setValue(QStringLiteral("dirs/") + key, path);
}

void MainWindow::_open_in_explorer(const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isDir())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime != nullptr && (mime->hasText() || mime->hasUrls()))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime == nullptr)
        return;
    const int page = _tabs->currentIndex();
    if (page == 1 || page == 2) {
        _drop_on_converter(event, page == 1);
        return;
    }
    // Downloader or History: addresses are queued on the Downloader page.
    if (_downloader->drop(*mime))
        event->acceptProposedAction();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing asks nothing, but a running worker must end before the window and the process do.
    _stop_workers(5000);
    QWidget::closeEvent(event);
}

void MainWindow::_track_worker(CancellableWorker* started) {
    _tracker.track(started);
}

bool MainWindow::_stop_workers(int timeout_ms) {
    return _tracker.stop_all(timeout_ms);
}

void MainWindow::_start_engine_check() {
    _downloader->start_engine_check();
}

void MainWindow::_drop_on_converter(QDropEvent* event, bool audio) {
    // Plain text means nothing here: only files and folders are converted.
    const QMimeData* mime = event->mimeData();
    if (!mime->hasUrls())
        return;
    QStringList& files = audio ? _conv_files : _video_conv_files;
    int added = 0;
    for (const QUrl& url : mime->urls()) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        if (QFileInfo(path).isDir()) {
            added += audio ? _conv_add_folder(path) : _video_conv_add_folder(path);
            continue;
        }
        const qsizetype before = files.size();
        if (audio)
            _conv_add_file(path);
        else
            _video_conv_add_file(path);
        if (files.size() > before)
            ++added;
    }
    if (added > 0)
        event->acceptProposedAction();
}

} // namespace orvella
