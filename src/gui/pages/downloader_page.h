#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "core/batch/batch_runner.h"
#include "core/batch/pacing.h"
#include "core/engine/engine_health.h"
#include "core/engine/engine_opts.h"
#include "core/options/download_request.h"
#include "core/text/error_hints.h"
#include "gui/pages/page.h"

class QCheckBox;
class QDialog;
class QHBoxLayout;
class QTimer;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QAction;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QFormLayout;
class QTimeEdit;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace orvella {

class AdvancedPanel;
class BatchControls;
class BatchProgress;
class BatchRunner;
class CancellableWorker;
class CookiesPanel;
class DownloadJob;
class DownloadQueue;
class DownloadWorker;
class EngineLine;
struct BatchSummary;
struct DownloadBatchContext;
class FileSizeWorker;
class FormatPanel;
class InfoPreview;
class PlaylistLanes;
class QueuePanel;
class HistoryStore;
class PresetBar;
class PlaylistInspectWorker;
class WorkerTracker;
struct InspectionRecord;
struct QueueItem;

/// The Downloader page: composes its panels (queue, format and folder with cookies, Advanced,
/// info box, run rows, engine line) and runs the batch: the checks at Start, the playlist
/// question, each item's request as it starts. GUI thread only.
class DownloaderPage : public Page {
    Q_OBJECT

public:
    DownloaderPage(HistoryStore& history, WorkerTracker& tracker, QWidget* parent = nullptr);

    /// Dropped addresses, text, or a text file of addresses are queued.
    bool drop(const QMimeData& mime) override;
    bool busy() const override;
    /// Finds the engine, its version and its abilities in the background.
    void start_engine_check();
    /// Queues addresses handed over from outside (command line, a later start); bad ones are skipped.
    void add_addresses(const QStringList& addresses);
    /// The tag list typed in the tag field; the converter pages clean names with it too.
    QStringList clean_tag_list() const;
    /// Queues the new entries of a subscription with its options (empty: the page's), shown as
    /// "from <source>", and starts the batch when the page is idle. Returns how many were queued.
    int queue_from_subscription(const QStringList& urls, const QVariantMap& options, const QString& source);

signals:
    /// A queued address ended: downloaded or skipped (`ok`), or failed. Not sent for cancelled ones.
    void item_finished(const QString& url, bool ok);

public slots:
    /// Queues an address again (from the history), naming the record in the status line.
    void requeue(const QString& url, const QString& name);
    /// Queues an address again and does what a failure's hint action names (from the history);
    /// `action` is a HintAction.
    void apply_hint(int action, const QString& url, const QString& name);

private:
    // The panels and how they follow each other (downloader_page.cpp)
    void _build_ui();
    /// Sets every option as the settings remember it, then ties the panels that follow the format.
    void _restore_options();

    // URL queue (downloader_queue.cpp)
    void _load_queue();
    /// Removes rows; a running item is stopped and kept, marked cancelled.
    void _remove_rows(const QList<int>& rows);

    // Batch controller (downloader_batch.cpp): checks and the snapshot at Start, the playlist
    // question, then the core runner does the work and the page shows what it reports.
    void _start_download();
    QList<quint64> _runnable_items() const;
    void _start_inspection(const QStringList& playlists);
    void _on_inspect_done(const QList<InspectionRecord>& big);
    void _on_inspect_error(const QString& url, const QString& msg);
    void _run_batch();
    /// What the engine check found and where aria2c is, for the items' requests.
    EngineAbilities _abilities() const;
    /// The options of one item of the batch, built from the settings as it starts.
    DownloadOptions _item_request(const QueueItem& item, const QString& staging) const;
    /// Says what is wrong with an option in a warning and puts the focus on its field.
    void _refuse_option(const OptionProblem& problem);
    /// The staging folder of an item in this batch's output folder: its earlier one, or a new one.
    QString _staging_for(const QueueItem& item);
    /// Removes the staging folder of an item that leaves the queue.
    static void _remove_staging(const QueueItem& item);
    /// Removes what earlier runs left in the download folders that no queue item owns.
    void _remove_leftovers();
    void _cancel_download();
    void _reset_after_batch();
    /// An existing output folder, created when it is a default one or the user agrees.
    bool _ensure_output_folder(const QString& folder);
    /// Starts a worker of this page, registered with the window's tracker.
    void _start_worker(CancellableWorker* worker);

    // Info preview (downloader_info.cpp)
    void _fetch_video_info();
    /// The Info result or error is shown: the page is ready again.
    void _on_info_shown();
    /// The options the preview would be fetched with now: audio only, height, container.
    QVariantList _info_options() const;

    // Presets (downloader_presets.cpp)
    /// The preset row, for the page to place.
    PresetBar* _build_presets();
    /// Sets the options in `options` (settings keys without "download/") on the page and in the
    /// settings; options it does not hold stay as they are.
    void _apply_options(const QVariantMap& options);
    /// Every option of the page as a preset keeps it.
    QVariantMap _current_options();
    // Per-item options and file-name templates (downloader_items.cpp)
    /// What a file-name template gives for the last Info, or a made-up item.
    QString _name_example(const QString& name_template) const;
    /// False, after saying which, when an item's own file-name template cannot be used.
    bool _item_templates_usable();
    /// Opens the options dialog of a queue row that is not running.
    void _open_item_options(int row);
    bool _item_options_allowed(int row) const;

    // Hint actions of a failed row (downloader_hints.cpp)
    void _run_hint_action(HintAction action, quint64 id);

    // Live streams (downloader_live.cpp): the queue's "Stop recording", apart from Cancel.
    void _build_stop_recording_action();
    void _stop_recording_selected();

    HistoryStore& _history;
    WorkerTracker& _tracker;
    QSettings _settings;

    DownloadQueue* current_batch = nullptr;       // the queue, shown by the queue panel
    bool _dl_active = false;                      // from Start until the batch has ended
    BatchRunner* _runner = nullptr;               // child of the page
    BatchProgress* _progress = nullptr;           // shows what the runner reports
    PlaylistLanes* _lanes = nullptr;              // playlists whose entries run in lanes
    std::shared_ptr<DownloadBatchContext> _batch; // the snapshot of the last Start
    QList<quint64> _pending;                      // queue items waiting for the playlist count
    QString _queue_notice;                        // a damaged queue file, told once
    QPointer<PlaylistInspectWorker> _inspect_worker;
    QStringList _polite_urls; // playlists of the confirmation size or more in this batch

    // The panels the page is made of, in their order on the page.
    QueuePanel* _queue = nullptr;       // the address row and the queue with its buttons
    CookiesPanel* _cookies = nullptr;   // among the format rows
    FormatPanel* _format = nullptr;     // the format and folder rows
    AdvancedPanel* _advanced = nullptr; // the folded section, its fields made on first open
    InfoPreview* _info = nullptr;       // the Info result
    BatchControls* _controls = nullptr; // Start, Cancel, progress and the status line
    EngineLine* _engine = nullptr;      // the engine line and its notice, in the footer

    PresetBar* _preset_bar = nullptr;
    QTimer* _retry_timer = nullptr; // "Retry in 10 minutes"
};

} // namespace orvella
