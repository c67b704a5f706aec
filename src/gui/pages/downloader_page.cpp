#include "gui/pages/downloader_page.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/batch/batch_runner.h"
#include "core/constants.h"
#include "core/convert/audio_formats.h"
#include "core/engine/download_worker.h"
#include "core/engine/info_workers.h"
#include "core/options/download_request.h"
#include "core/platform/browser_profiles.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/download_queue.h"
#include "core/stores/history_store.h"
#include "core/text/address_text.h"
#include "core/text/cleaner.h"
#include "core/text/plain_text.h"
#include "gui/pages/downloader/advanced_panel.h"
#include "gui/pages/downloader/batch_controls.h"
#include "gui/pages/downloader/cookies_panel.h"
#include "gui/pages/downloader/engine_line.h"
#include "gui/pages/downloader/format_panel.h"
#include "gui/theme.h"
#include "gui/widgets/folder_row.h"
#include "gui/widgets/named.h"
#include "gui/widgets/queue_view.h"

namespace orvella {

namespace {

QHBoxLayout* row_of(std::initializer_list<QWidget*> widgets, bool stretch) {
    auto* row = new QHBoxLayout();
    for (QWidget* w : widgets)
        row->addWidget(w);
    if (stretch)
        row->addStretch();
    return row;
}

} // namespace

DownloaderPage::DownloaderPage(HistoryStore& history, WorkerTracker& tracker, QWidget* parent)
    : Page(parent)
    , _history(history)
    , _tracker(tracker)
    , _settings(ORG_NAME, APP_NAME) {
    setObjectName(QStringLiteral("downloader_page"));
    _build_ui();
    _load_queue();
    _runner = new BatchRunner(_tracker, this);
    _connect_runner();
    _restore_options();
    _remove_leftovers();
}

void DownloaderPage::start_engine_check() {
    _engine->start_check();
}

bool DownloaderPage::busy() const {
    return _dl_active || (_info_worker && _info_worker->isRunning());
}

void DownloaderPage::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);

    // Row 1: address entry.
    url_input = named(new QLineEdit(), "url_input",
                      tr("Web address of a video, a sound or a playlist; Enter adds it to the queue"));
    url_input->setPlaceholderText(QStringLiteral("https://www.youtube.com/watch?v=..."));
    //: A button that adds the typed address to the queue.
    add_queue_btn =
        named(new QPushButton(tr("Add")), "add_queue_btn", tr("Add the address to the download queue"));
    info_btn = named(new QPushButton(tr("Info")), "info_btn",
                     tr("Fetch video details: title, size, length before downloading"));
    connect(url_input, &QLineEdit::returnPressed, this, &DownloaderPage::_add_url_from_input);
    connect(add_queue_btn, &QPushButton::clicked, this, &DownloaderPage::_add_url_from_input);
    connect(info_btn, &QPushButton::clicked, this, &DownloaderPage::_fetch_video_info);
    auto* url_row = new QHBoxLayout();
    auto* url_label = new QLabel(tr("&URL:"));
    url_label->setBuddy(url_input);
    url_row->addWidget(url_label);
    url_row->addWidget(url_input, 1);
    url_row->addWidget(add_queue_btn);
    url_row->addWidget(info_btn);
    layout->addLayout(url_row);

    // Rows 2 to 4: the queue.
    auto* queue_label = new QLabel(tr("&Queue:"));
    layout->addWidget(queue_label);
    // The queue is kept beside the history file.
    current_batch =
        new DownloadQueue(QFileInfo(_history.path()).absolutePath() + QStringLiteral("/queue.json"), this);
    // A list view takes no name from its label.
    queue_list = named(new QueueView(), "queue_list",
                       tr("Addresses to download, in order. Delete removes the selected ones, Ctrl+V "
                          "pastes addresses, drag to reorder; right-click for more"),
                       tr("Download queue"));
    queue_list->setModel(current_batch);
    queue_label->setBuddy(queue_list);
    queue_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(queue_list, 1);
    remove_btn = named(new QPushButton(tr("Remove")), "remove_btn",
                       tr("Remove the selected addresses from the queue; a running download stops"));
    //: A button that empties the queue.
    clear_btn = named(new QPushButton(tr("Clear")), "clear_btn", tr("Remove every address from the queue"));
    retry_btn = named(new QPushButton(tr("Retry failed")), "retry_btn",
                      tr("Queue the failed and cancelled downloads again"));
    connect(remove_btn, &QPushButton::clicked, this, &DownloaderPage::_remove_selected);
    connect(clear_btn, &QPushButton::clicked, this, &DownloaderPage::_clear_queue);
    connect(retry_btn, &QPushButton::clicked, this, &DownloaderPage::_retry_failed);
    clear_done_btn = named(new QPushButton(tr("Clear finished")), "clear_done_btn",
                           tr("Remove the finished and skipped downloads from the queue"));
    connect(clear_done_btn, &QPushButton::clicked, this, &DownloaderPage::_clear_finished);
    parallel_spin =
        named(new QSpinBox(), "parallel_spin", tr("How many addresses download at the same time"));
    parallel_spin->setRange(1, 4);
    // A stored value outside the range is clamped; set before the handler is connected.
    parallel_spin->setValue(read_option(_settings, Opt::Parallel).toInt());
    connect(parallel_spin, &QSpinBox::valueChanged, this, &DownloaderPage::_on_parallel_changed);
    auto* queue_row = row_of({remove_btn, clear_btn, retry_btn, clear_done_btn}, true);
    _build_clipboard_watch(queue_row);
    auto* parallel_label = new QLabel(tr("&Parallel downloads:"));
    parallel_label->setBuddy(parallel_spin);
    queue_row->addWidget(parallel_label);
    queue_row->addWidget(parallel_spin);
    layout->addLayout(queue_row);

    // The queue's context menu.
    const auto action = [this](const QString& text, const char* name, auto handler) {
        auto* a = named(new QAction(text, queue_list), name);
        connect(a, &QAction::triggered, this, handler);
        queue_list->addAction(a);
        return a;
    };
    _retry_action = action(tr("Retry"), "queue_retry_action", [this] { _retry_rows(_selected_rows()); });
    _remove_action = action(tr("Remove"), "queue_remove_action", [this] { _remove_selected(); });
    _copy_action = action(tr("Copy address"), "queue_copy_action", [this] { _copy_addresses(); });
    _open_file_action = action(tr("Open file"), "queue_open_file_action", [this] { _open_item_file(); });
    _open_folder_action =
        action(tr("Open folder"), "queue_open_folder_action", [this] { _open_item_folder(); });
    _options_action = action(tr("Options…"), "queue_options_action", [this] {
        const QList<int> rows = _selected_rows();
        if (rows.size() == 1)
            _open_item_options(rows.first());
    });
    // A waiting row opens its options; a finished one its file, as in a file manager.
    connect(queue_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (_item_options_allowed(index.row())) {
            _open_item_options(index.row());
            return;
        }
        queue_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        _open_item_file();
    });
    queue_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(queue_list, &QueueView::delete_pressed, this, &DownloaderPage::_remove_selected);
    connect(queue_list, &QueueView::paste_pressed, this, &DownloaderPage::_paste_addresses);
    // Paste anywhere on the page adds the clipboard's addresses; text fields keep their own paste.
    auto* paste = new QShortcut(QKeySequence::Paste, this);
    paste->setContext(Qt::WidgetWithChildrenShortcut);
    connect(paste, &QShortcut::activated, this, &DownloaderPage::_paste_addresses);
    connect(queue_list, &QueueView::rows_dropped, current_batch, &DownloadQueue::move_rows);
    connect(queue_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DownloaderPage::_update_queue_actions);
    connect(current_batch, &QAbstractItemModel::dataChanged, this, &DownloaderPage::_update_queue_actions);
    connect(current_batch, &QAbstractItemModel::modelReset, this, &DownloaderPage::_update_queue_actions);
    connect(current_batch, &QAbstractItemModel::rowsRemoved, this, &DownloaderPage::_update_queue_actions);
    connect(current_batch, &QAbstractItemModel::rowsInserted, this, &DownloaderPage::_update_queue_actions);

    _build_presets(layout);

    // Rows 5 to 10: options, cookies and the output folder.
    _cookies = new CookiesPanel(_settings);
    _format = new FormatPanel(_settings, _cookies);
    layout->addWidget(_format);

    _advanced = new AdvancedPanel(_settings);
    layout->addWidget(_advanced);
    connect(_advanced, &AdvancedPanel::opened, this, [this] { _bring_into_view(_advanced->box()); });

    // Row 11: the info preview.
    info_box = named(new QLabel(), "info_box");
    info_box->setWordWrap(true);
    info_box->setStyleSheet(
        QStringLiteral("background: palette(alternate-base); border: 1px solid palette(mid); "
                       "border-radius: 4px; padding: 4px 8px; font-size: ") +
        base_font_size() + QStringLiteral("; color: palette(windowText);"));
    info_box->hide();
    layout->addWidget(info_box);

    // Rows 12 to 14: start, cancel, progress, status; they stay in view below the scrolling page.
    QVBoxLayout* footer = _make_footer(layout);
    _controls = new BatchControls(_settings);
    connect(_controls, &BatchControls::start_clicked, this, &DownloaderPage::_start_download);
    connect(_controls, &BatchControls::cancel_clicked, this, &DownloaderPage::_cancel_download);
    footer->addWidget(_controls);
    _engine = new EngineLine(_settings, _tracker);
    connect(_engine, &EngineLine::status, _controls, &BatchControls::show_status);
    footer->addWidget(_engine);

    connect(_cookies, &CookiesPanel::status, _controls, &BatchControls::show_status);
}

} // namespace orvella
