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
    // The long list reads from its start, not from where typing would go on.
    clean_tags_input->setCursorPosition(0);
}

void DownloaderPage::start_engine_check() {
    _engine->start_check();
}

bool DownloaderPage::busy() const {
    return _dl_active || (_info_worker && _info_worker->isRunning());
}

std::optional<int> DownloaderPage::_selected_height() const {
    const int preset = res_combo->currentIndex();
    if (preset >= 0 && preset < static_cast<int>(RES_PRESETS().size()))
        return RES_PRESETS()[static_cast<size_t>(preset)].second;
    return std::nullopt;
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

    // Rows 5 to 7: options.
    audio_only_chk =
        named(new QCheckBox(tr("Audio only")), "audio_only_chk", tr("Save only the sound, as an audio file"));
    skip_dup_chk = named(new QCheckBox(tr("Skip duplicates")), "skip_dup_chk",
                         tr("Skip what was downloaded before; a download archive remembers it"));
    skip_dup_chk->setChecked(true);
    clean_chk = named(new QCheckBox(tr("Clean title")), "clean_chk",
                      tr("Remove the tags listed below, such as [Official Video], from the file names"));
    clean_chk->setChecked(true);
    layout->addLayout(row_of({audio_only_chk, skip_dup_chk, clean_chk}, true));

    embed_meta_chk = named(new QCheckBox(tr("Embed metadata")), "embed_meta_chk",
                           tr("Write title, artist, and other tags into the file"));
    embed_thumb_chk = named(new QCheckBox(tr("Embed thumbnail")), "embed_thumb_chk",
                            tr("Embed cover art. Works with mp3/m4a (audio) and mp4/mkv (video)."));
    layout->addLayout(row_of({embed_meta_chk, embed_thumb_chk}, true));

    _cookies = new CookiesPanel(_settings);
    layout->addWidget(_cookies);

    // Row 8: the tags the title cleaner removes; the converter pages read it too.
    clean_tags_input = named(new QLineEdit(DEFAULT_CLEAN_TAGS.join(QStringLiteral(", "))), "clean_tags_input",
                             tr("Tags removed from downloaded titles when Clean title is on, "
                                "separated by commas; the converters use them too"));
    clean_tags_input->setClearButtonEnabled(true);
    clean_tags_label = named(new QLabel(tr("Tags removed from titles:")), "clean_tags_label");
    clean_tags_label->setBuddy(clean_tags_input);
    auto* tags_row = new QHBoxLayout();
    tags_row->addWidget(clean_tags_label);
    tags_row->addWidget(clean_tags_input, 1);
    layout->addLayout(tags_row);

    // Row 9: resolution, format and bit rate.
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    res_label = named(new QLabel(tr("&Resolution:")), "res_label");
    res_combo = named(new QComboBox(), "res_combo",
                      tr("The largest picture height to download; smaller videos are taken as they are"));
    res_label->setBuddy(res_combo);
    for (const auto& [label, limit] : RES_PRESETS())
        res_combo->addItem(label);
    res_combo->setCurrentIndex(option(Opt::Resolution).fallback.toInt());
    container_label = named(new QLabel(tr("&Format:")), "container_label");
    container_combo = named(new QComboBox(), "container_combo", tr("File format of the saved downloads"));
    container_label->setBuddy(container_combo);
    container_combo->addItems(option(Opt::ContainerVideo).choices);
    container_combo->setCurrentText(option(Opt::ContainerVideo).fallback.toString());
    bitrate_label = named(new QLabel(tr("&kbps:")), "bitrate_label");
    bitrate_combo =
        named(new QComboBox(), "bitrate_combo", tr("Bit rate of the saved audio, in kilobits per second"));
    bitrate_label->setBuddy(bitrate_combo);
    bitrate_combo->addItems(option(Opt::Bitrate).choices);
    bitrate_combo->setCurrentText(option(Opt::Bitrate).fallback.toString());
    bitrate_label->setEnabled(false);
    bitrate_combo->setEnabled(false);
    grid->addWidget(res_label, 0, 0);
    grid->addWidget(res_combo, 0, 1);
    grid->addWidget(container_label, 0, 2);
    grid->addWidget(container_combo, 0, 3);
    grid->addWidget(bitrate_label, 0, 4);
    grid->addWidget(bitrate_combo, 0, 5);
    auto* compat_label = named(new QLabel(tr("&Compatibility:")), "compat_label");
    compat_combo = named(new QComboBox(), "compat_combo",
                         tr("Which video codecs to prefer. Plays everywhere converts the file after the "
                            "download when the site offers no H.264 with AAC; audio is not affected"));
    compat_label->setBuddy(compat_combo);
    compat_combo->addItem(tr("Best quality (any codec)"), COMPAT_BEST);
    compat_combo->addItem(tr("Plays everywhere (H.264 + AAC in MP4)"), COMPAT_EVERYWHERE);
    compat_combo->addItem(tr("Smallest (AV1 or VP9 + Opus)"), COMPAT_SMALL);
    grid->addWidget(compat_label, 0, 6);
    grid->addWidget(compat_combo, 0, 7);
    for (int column : {1, 3, 5, 7})
        grid->setColumnStretch(column, 1);
    layout->addLayout(grid);

    // Row 10: output folder.
    _out_row = new FolderRow(QString(), _saved_dir(Opt::DirDownloadVideo, default_download_dir(false)),
                             tr("Folder where the downloads are saved"));
    dir_input = _out_row->field();
    connect(_out_row, &FolderRow::browse_clicked, this, &DownloaderPage::_browse_dl);
    layout->addWidget(_out_row);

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

    connect(audio_only_chk, &QCheckBox::toggled, this, &DownloaderPage::_on_audio_toggled);
    connect(clean_chk, &QCheckBox::toggled, this, &DownloaderPage::_on_clean_toggled);
    connect(_cookies, &CookiesPanel::status, _controls, &BatchControls::show_status);
}

void DownloaderPage::_browse_dl() {
    const QString folder = _out_row->choose_folder();
    if (!folder.isEmpty())
        _save_dir(audio_only_chk->isChecked() ? Opt::DirDownloadAudio : Opt::DirDownloadVideo, folder);
}

void DownloaderPage::_on_audio_toggled(bool checked) {
    embed_meta_chk->setChecked(checked);
    const QString shown = dir_input->text().trimmed();
    container_combo->clear();
    _save_dir(checked ? Opt::DirDownloadVideo : Opt::DirDownloadAudio, shown);
    const Opt container = checked ? Opt::ContainerAudio : Opt::ContainerVideo;
    container_combo->addItems(option(container).choices);
    container_combo->setCurrentText(option(container).fallback.toString());
    dir_input->setText(
        _saved_dir(checked ? Opt::DirDownloadAudio : Opt::DirDownloadVideo, default_download_dir(checked)));
    res_combo->setEnabled(!checked);
    res_label->setEnabled(!checked);
    compat_combo->setEnabled(!checked);
    bitrate_combo->setEnabled(checked);
    bitrate_label->setEnabled(checked);
}

void DownloaderPage::_on_clean_toggled(bool checked) {
    clean_tags_input->setEnabled(checked);
}

} // namespace orvella
