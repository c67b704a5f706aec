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
#include "gui/pages/downloader/batch_progress.h"
#include "gui/pages/downloader/cookies_panel.h"
#include "gui/pages/downloader/engine_line.h"
#include "gui/pages/downloader/format_panel.h"
#include "gui/pages/downloader/info_preview.h"
#include "gui/pages/downloader/playlist_lanes.h"
#include "gui/pages/downloader/queue_panel.h"
#include "gui/pages/downloader/spacing.h"
#include "gui/theme.h"
#include "gui/widgets/folder_row.h"
#include "gui/widgets/named.h"
#include "gui/widgets/preset_bar.h"
#include "gui/widgets/queue_view.h"

namespace orvella {

DownloaderPage::DownloaderPage(HistoryStore& history, WorkerTracker& tracker, QWidget* parent)
    : Page(parent)
    , _history(history)
    , _tracker(tracker)
    , _settings(ORG_NAME, APP_NAME) {
    setObjectName(QStringLiteral("downloader_page"));
    _build_ui();
    _load_queue();
    _runner = new BatchRunner(_tracker, this);
    _progress = new BatchProgress(_settings, *_runner, *current_batch, *_controls, this);
    _lanes = new PlaylistLanes(*_runner, *current_batch, this);
    _progress->set_playlists(*_lanes);
    _build_stop_recording_action();
    connect(_progress, &BatchProgress::item_finished, this, &DownloaderPage::item_finished);
    connect(_progress, &BatchProgress::failed, this, [this](quint64 id) {
        _queue->scroll_to(id);
        _bring_into_view(_queue->view());
    });
    connect(_progress, &BatchProgress::ended, this, [this](const BatchSummary& summary) {
        _reset_after_batch();
        _controls->batch_ended(summary, _format->folder());
    });
    _restore_options();
    _remove_leftovers();
}

void DownloaderPage::start_engine_check() {
    _engine->start_check();
}

bool DownloaderPage::busy() const {
    return _dl_active || _info->busy();
}

void DownloaderPage::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    // Tight, so that the address, the queue and the rows down to Output fit the first window size.
    layout->setContentsMargins(10, 2, 10, 4);
    layout->setSpacing(PAGE_SPACING);

    // Rows 1 to 4: the address and the queue, kept beside the history file; the queue takes
    // whatever height the window has to spare.
    current_batch =
        new DownloadQueue(QFileInfo(_history.path()).absolutePath() + QStringLiteral("/queue.json"), this);
    _queue = new QueuePanel(_settings, *current_batch);
    layout->addWidget(_queue, 1);
    _queue->set_options_allowed([this](int row) { return _item_options_allowed(row); });
    connect(_queue, &QueuePanel::info_clicked, this, &DownloaderPage::_fetch_video_info);
    connect(_queue, &QueuePanel::remove_requested, this, &DownloaderPage::_remove_rows);
    connect(_queue, &QueuePanel::options_requested, this, &DownloaderPage::_open_item_options);
    connect(_queue, &QueuePanel::hint_chosen, this,
            [this](int action, quint64 id) { _run_hint_action(static_cast<HintAction>(action), id); });
    // Paste anywhere on the page adds the clipboard's addresses; text fields keep their own paste.
    auto* paste = new QShortcut(QKeySequence::Paste, this);
    paste->setContext(Qt::WidgetWithChildrenShortcut);
    connect(paste, &QShortcut::activated, _queue, &QueuePanel::paste_addresses);

    // Rows 5 to 10: options, cookies and the output folder.
    _cookies = new CookiesPanel(_settings);
    _format = new FormatPanel(_settings, _cookies);
    layout->addWidget(_format);

    // Which engine runs and its notice: below the folder, so that a notice pushes nothing out of view.
    _engine = new EngineLine(_settings, _tracker);
    layout->addWidget(_engine);

    // The presets stand on the Advanced section's row: they keep its options too.
    _advanced = new AdvancedPanel(_settings, _build_presets());
    layout->addWidget(_advanced);
    connect(_advanced, &AdvancedPanel::opened, this, [this] { _bring_into_view(_advanced->box()); });

    // Row 11: the info preview, folded away until it has something to say.
    _info = new InfoPreview(_tracker);
    connect(_info, &InfoPreview::shown, this, &DownloaderPage::_on_info_shown);
    layout->addWidget(_info);

    // Rows 12 to 14: start, cancel, progress, status; they stay in view below the scrolling page.
    QVBoxLayout* footer = _make_footer(layout);
    footer->setContentsMargins(10, 2, 10, 4);
    _controls = new BatchControls(_settings);
    connect(_controls, &BatchControls::start_clicked, this, &DownloaderPage::_start_download);
    connect(_controls, &BatchControls::cancel_clicked, this, &DownloaderPage::_cancel_download);
    footer->addWidget(_controls);
    connect(_queue, &QueuePanel::status, _controls, &BatchControls::show_status);
    connect(_engine, &EngineLine::status, _controls, &BatchControls::show_status);

    connect(_cookies, &CookiesPanel::status, _controls, &BatchControls::show_status);
}

void DownloaderPage::_restore_options() {
    _format->restore();
    // Heard after the settings follow the mode: the section's title reads it from there.
    connect(_format, &FormatPanel::audio_only_changed, _advanced, &AdvancedPanel::set_audio_only);
    _advanced->set_audio_only(_format->audio_only());
    _advanced->set_example_source([this](const QString& tmpl) { return _name_example(tmpl); });
    connect(_format, &FormatPanel::format_changed, _advanced, &AdvancedPanel::show_name_preview);
    // A result shown later says so when these options are changed.
    _info->set_options_source([this] { return _info_options(); });
    connect(_format, &FormatPanel::format_changed, _info, &InfoPreview::update_freshness);
    connect(_info, &InfoPreview::record_changed, _advanced, &AdvancedPanel::show_name_preview);
}

} // namespace orvella
