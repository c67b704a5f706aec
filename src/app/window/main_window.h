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

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QRadioButton;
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
class ConvertWorker;
class DownloaderPage;
class HistoryStore;
class VideoConvertWorker;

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
    QStringList _conv_files;
    QStringList _video_conv_files;
    QString _history_dir;
    QString _history_path;
    QJsonArray _history; // newest first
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
    /// Files and folders dropped on a converter page (`audio`: the Audio Converter).
    void _drop_on_converter(QDropEvent* event, bool audio);
    HistoryStore* _store = nullptr;
    WorkerTracker _tracker;
    DownloaderPage* _downloader = nullptr;
    // The Downloader page's tag field, which the converter pages read as each file starts.
    QLineEdit* clean_tags_input = nullptr;

public:
    // ---- About dialog (about_dialog.cpp) ----
    void _show_about();
    /// Installed version of a named component ("Qt", the engine), or "n/a".
    QString _ver(const QString& name) const;
    QString _ffmpeg_ver() const;
    static void _row(QVBoxLayout* layout, const QString& label, const QString& value);

    // ---- Engine health (engine_status.cpp) ----
    /// Starts the Downloader page's background engine check.
    void _start_engine_check();
    /// Updates the engine from the About dialog, reporting on `status`.
    void _update_engine(QLabel* status, QLabel* version_value);

    QPointer<CancellableWorker> _engine_update_worker;

    // ---- Audio Converter page (audio_converter_tab.cpp) ----
    QWidget* _build_converter_tab();
    void _conv_add_file(const QString& path);
    int _conv_add_folder(const QString& folder);
    void _conv_browse_files();
    void _conv_browse_folder();
    void _conv_remove_selected();
    void _conv_clear_files();
    void _conv_browse_dir();
    void _on_conv_fmt_changed(const QString& fmt);
    void _update_norm_ui();
    void _conv_start();
    void _conv_kick_next();
    void _on_conv_ok(const QString& out_path);
    void _on_conv_fail(const QString& msg);
    void _conv_cancel();
    void _conv_reset();

    QListWidget* conv_file_list = nullptr;
    QPushButton* conv_remove_btn = nullptr;
    QPushButton* conv_clear_btn = nullptr;
    QComboBox* conv_fmt_combo = nullptr;
    QLabel* conv_bitrate_label = nullptr;
    QComboBox* conv_bitrate_combo = nullptr;
    QComboBox* conv_sr_combo = nullptr;
    QLabel* conv_mode_label = nullptr;
    QRadioButton* conv_cbr_radio = nullptr;
    QRadioButton* conv_vbr_radio = nullptr;
    QButtonGroup* conv_bitrate_group = nullptr;
    QRadioButton* conv_norm_none = nullptr;
    QRadioButton* conv_norm_ebu = nullptr;
    QRadioButton* conv_norm_peak = nullptr;
    QLabel* conv_lufs_label = nullptr;
    QDoubleSpinBox* conv_lufs_spin = nullptr;
    QLabel* conv_peak_label = nullptr;
    QDoubleSpinBox* conv_peak_spin = nullptr;
    QCheckBox* conv_trim_chk = nullptr;
    QCheckBox* conv_clean_chk = nullptr;
    QLineEdit* conv_dir_input = nullptr;
    QPushButton* conv_start_btn = nullptr;
    QPushButton* conv_cancel_btn = nullptr;
    QProgressBar* conv_progress = nullptr;
    QLabel* conv_status_label = nullptr;

    QPointer<ConvertWorker> _conv_worker;
    QStringList _conv_queue;
    int _conv_idx = 0;
    int _conv_total = 0;
    int _conv_done = 0;

    // ---- Video Converter page (video_converter_tab.cpp) ----
    QWidget* _build_video_converter_tab();
    void _video_conv_add_file(const QString& path);
    int _video_conv_add_folder(const QString& folder);
    void _video_conv_browse_files();
    void _video_conv_browse_folder();
    void _video_conv_remove_selected();
    void _video_conv_clear_files();
    void _video_conv_browse_dir();
    void _video_conv_start();
    void _video_conv_kick_next();
    void _on_video_conv_ok(const QString& out_path);
    void _on_video_conv_fail(const QString& msg);
    void _video_conv_cancel();
    void _video_conv_reset();

    QListWidget* video_conv_file_list = nullptr;
    QPushButton* video_conv_remove_btn = nullptr;
    QPushButton* video_conv_clear_btn = nullptr;
    QComboBox* video_conv_fmt_combo = nullptr;
    QComboBox* video_conv_quality_combo = nullptr;
    QCheckBox* video_conv_audio_copy_chk = nullptr;
    QCheckBox* video_conv_clean_chk = nullptr;
    QLineEdit* video_conv_dir_input = nullptr;
    QPushButton* video_conv_start_btn = nullptr;
    QPushButton* video_conv_cancel_btn = nullptr;
    QProgressBar* video_conv_progress = nullptr;
    QLabel* video_conv_status_label = nullptr;

    QPointer<VideoConvertWorker> _video_conv_worker;
    QStringList _video_conv_queue;
    int _video_conv_idx = 0;
    int _video_conv_total = 0;
    int _video_conv_done = 0;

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
