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
    static void _open_in_explorer(const QString& path);
    QString _saved_dir(const QString& key, const QString& default_dir) const;
    void _save_dir(const QString& key, const QString& path);
    /// Remembers a started worker so that closing the window can stop it and wait for it.
    void _track_worker(CancellableWorker* worker);
    /// Cancels every running worker and waits for each, at most `timeout_ms` in all.
    bool _stop_workers(int timeout_ms);

    QSettings _settings;
    QStringList current_batch;
    bool _dl_active = false;
    QString _history_dir;
    QString _history_path;
    QJsonArray _history; // newest first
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
    WorkerTracker _tracker;

public:
    // ---- About dialog (about_dialog.cpp) ----
    void _show_about();
    /// Installed version of a named component ("Qt", the engine), or "n/a".
    QString _ver(const QString& name) const;
    QString _ffmpeg_ver() const;
    static void _row(QVBoxLayout* layout, const QString& label, const QString& value);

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
    /// Updates the engine from the About dialog, reporting on `status`.
    void _update_engine(QLabel* status, QLabel* version_value);

    QLabel* engine_label = nullptr;
    QPointer<CancellableWorker> _engine_check_worker;
    QPointer<CancellableWorker> _engine_update_worker;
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

    // ---- History store and page (history_tab.cpp) ----
    QWidget* _build_history_tab();
    void _history_load();
    void _history_save();
    void _history_append(const QString& url, const QString& filepath, const QString& filename,
                         qint64 filesize, const QString& type_, const QString& container, bool audio_only,
                         const QString& status, const QString& error = QString());
    void _history_clear();
    void _history_render(const QString& filter_text = QString(),
                         const QString& filter_type = QStringLiteral("All"));
    void _on_history_search_changed();
    void _on_history_clear();
    void _on_history_item_action(QListWidgetItem* item);

    QLabel* _history_summary = nullptr;
    QPushButton* _history_clear_btn = nullptr;
    QLineEdit* _history_search = nullptr;
    QComboBox* _history_filter = nullptr;
    QListWidget* _history_list = nullptr;
    QLabel* _history_empty = nullptr;
    // A history file that was there but unusable is copied aside before it is first replaced.
    bool _history_backup_pending = false;
};

} // namespace orvella
