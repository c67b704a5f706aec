#pragma once

#include <optional>

#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "app/history_store.h"
#include "app/window/history_page.h"
#include "app/window/page.h"
#include "app/window/run_notice.h"
#include "app/worker_tracker.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace orvella {

class CancellableWorker;
class DownloadWorker;
class FileSizeWorker;
class PlaylistInspectWorker;
struct InspectionRecord;

/// The snapshot of the Downloader page that a batch runs with, taken at Start.
struct DownloadBatch {
    QStringList batch;
    int batch_idx = 0;
    int batch_total = 0;
    int batch_done = 0;
    QString outdir;
    bool audio_only = false;
    std::optional<int> height;
    QString container;
    int bitrate = 0;
    std::optional<QStringList> clean_tags;
    bool embed_metadata = false;
    bool embed_thumbnail = false;
    std::optional<QString> archive_path;
    std::optional<double> batch_start_ts; // seconds since the epoch, with fraction
};

/// The one top-level window; owns every piece of the program's state.
/// Defined across one file per page, in tab order.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // ---- Frame (main_window.cpp) ----
    /// Queues addresses handed over by a later start or the command line, and brings the window up.
    void add_addresses(const QStringList& addresses);
    /// Finds the engine and whether it is current, in the background.
    void start_engine_check() { _start_engine_check(); }
    /// Cancels every running worker and waits, at most `timeout_ms` in all; true when all ended.
    bool stop_workers(int timeout_ms) { return _tracker.stop_all(timeout_ms); }
    static void _open_in_explorer(const QString& path) { Page::_open_in_explorer(path); }
    static QString _saved_dir(const QString& key, const QString& default_dir) {
        return Page::_saved_dir(key, default_dir);
    }
    static void _save_dir(const QString& key, const QString& path) { Page::_save_dir(key, path); }
    void _track_worker(CancellableWorker* started) { _tracker.track(started); }
    /// Cancels every running worker and waits for each, at most `timeout_ms` in all.
    bool _stop_workers(int timeout_ms) { return _tracker.stop_all(timeout_ms); }
    void _history_append(const QString& url, const QString& filepath, const QString& filename,
                         qint64 filesize, const QString& type_, const QString& container, bool audio_only,
                         const QString& status, const QString& error = QString()) {
        _store->_history_append(url, filepath, filename, filesize, type_, container, audio_only, status,
                                error);
    }

    // The History page redraws itself when the store changes.
    void _history_render() {}

    QSettings _settings;
    QStringList current_batch;
    bool _dl_active = false;
    QString _history_dir;
    QString _history_path;
    QString cookie_path;
    bool cookies_from_browser = false;
    QTabWidget* _tabs = nullptr;
    bool _theme_refreshing = false;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    QScrollArea* _wrap_tab(QWidget* widget);
    void _apply_style();
    void _show_about();
    void _requeue(const QString& url, const QString& name);
    /// Passes the end of a page's run on to the desktop while the window is elsewhere.
    void _connect_run_notice(Page* page, const QString& title);

    WorkerTracker _tracker;
    HistoryStore* _store = nullptr;
    HistoryPage* _history_page = nullptr;
    RunNotice* _run_notice = nullptr;

public:
    /// Tells the user, while the window is elsewhere, that a run ended with the status line `text`.
    void _notify_run_finished(const QString& title, const QString& text);

    // ---- Downloader page: layout and options (downloader_tab.cpp) ----
    QWidget* _build_downloader_tab();
    void _browse_dl();
    void _on_audio_toggled(bool checked);
    void _on_clean_toggled(bool checked);
    void _on_cookies_toggled(bool checked);
    void _browse_cookie_file();
    void _show_cookie_path();

    QLineEdit* url_input = nullptr;
    QPushButton* add_queue_btn = nullptr;
    QPushButton* info_btn = nullptr;
    QListWidget* queue_list = nullptr;
    QPushButton* remove_btn = nullptr;
    QPushButton* clear_btn = nullptr;
    QCheckBox* audio_only_chk = nullptr;
    QCheckBox* skip_dup_chk = nullptr;
    QCheckBox* clean_chk = nullptr;
    QCheckBox* embed_meta_chk = nullptr;
    QCheckBox* embed_thumb_chk = nullptr;
    QCheckBox* cookies_browser_chk = nullptr;
    QPushButton* cookie_path_btn = nullptr;
    QLabel* cookie_path_label = nullptr;
    QLineEdit* clean_tags_input = nullptr;
    QLabel* res_label = nullptr;
    QComboBox* res_combo = nullptr;
    QLabel* container_label = nullptr;
    QComboBox* container_combo = nullptr;
    QLabel* bitrate_label = nullptr;
    QComboBox* bitrate_combo = nullptr;
    QLineEdit* dir_input = nullptr;
    QPushButton* browse_btn = nullptr;
    QPushButton* open_dir_btn = nullptr;
    QLabel* info_box = nullptr;
    QPushButton* download_btn = nullptr;
    QPushButton* cancel_btn = nullptr;
    QProgressBar* dl_progress = nullptr;
    QLabel* status_label = nullptr;

    // ---- Engine health (engine_status.cpp) ----
    /// Finds the engine and its version in the background, and once a day whether it is outdated.
    void _start_engine_check();
    void _on_engine_checked(const QString& path, int origin, const QString& version, const QString& latest);

    QLabel* engine_label = nullptr;
    QPointer<CancellableWorker> _engine_check_worker;
    bool _engine_check_fetched = false;

    // ---- Downloader page: URL queue (url_queue.cpp) ----
    void _add_url(const QString& url);
    void _add_urls_from_text(const QString& text);
    void _add_url_from_input();
    static bool _is_playlist_url(const QString& url);
    void _remove_selected();
    void _clear_queue();

    // ---- Downloader page: batch controller (download_controller.cpp) ----
    void _start_download();
    /// Counts the entries of the batch's playlist addresses before the first download.
    void _start_inspection(const QStringList& playlists);
    void _on_inspect_done(const QList<InspectionRecord>& big);
    void _on_inspect_error(const QString& url, const QString& msg);
    void _kick_next();
    void _on_item_ok(const QString& path);
    void _on_item_fail(const QString& msg);
    void _cancel_download();
    QStringList _cleanup_recent_downloads();
    void _reset_after_batch();
    /// Folder of the download archives of earlier versions, read once to seed the new ones.
    static QString _legacy_archive_dir();

    DownloadBatch _batch_state;
    QPointer<DownloadWorker> worker; // the current or last address's worker
    QPointer<PlaylistInspectWorker> _inspect_worker;

    // ---- Downloader page: media info preview (info_preview.cpp) ----
    void _fetch_video_info();
    void _on_info_result(const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                         const QString& fmt_note, bool audio, const QString& resolution);
    void _on_info_error(const QString& err);
    /// Ends a fetch: the Info button and Start come back, and the info box shows `html`.
    void _show_info(const QString& html);

    QPointer<FileSizeWorker> _info_worker;

};

} // namespace orvella
