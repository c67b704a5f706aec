#pragma once

#include <QList>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QJsonArray>
#include <QWidget>

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QScrollArea;
class QTabWidget;

class CancellableWorker;

/// The one top-level window; owns every piece of the program's state.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    /// Opens an existing folder in the desktop's file manager; anything else is ignored.
    static void _open_in_explorer(const QString& path);

    /// Remembers a started worker so that closing the window can stop it and wait for it.
    void _track_worker(CancellableWorker* worker);
    /// Cancels every running worker and waits for each, at most `timeout_ms` in all.
    /// Returns true when none is left running.
    bool _stop_workers(int timeout_ms);

    // ---- Frame (main_window.cpp) ----
    QString _saved_dir(const QString& key, const QString& default_dir) const;
    void _save_dir(const QString& key, const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    QScrollArea* _wrap_tab(QWidget* widget);
    void _apply_style();

public:
    // Settings store and shared state.
    QSettings _settings;
    QStringList current_batch;
    QStringList _conv_files;
    QStringList _video_conv_files;
    bool _dl_active = false;
    QString _history_dir;
    QString _history_path;
    QJsonArray _history; // newest first
    QString cookie_path;
    bool cookies_from_browser = false;
    QTabWidget* _tabs = nullptr;
    bool _theme_refreshing = false;

    // ---- About dialog (about_dialog.cpp) ----
    void _show_about();

    // ---- Downloader page (downloader_tab.cpp) ----
    QWidget* _build_downloader_tab();

    // ---- Audio Converter page (audio_converter_tab.cpp) ----
    QWidget* _build_converter_tab();

    // ---- Video Converter page (video_converter_tab.cpp) ----
    QWidget* _build_video_converter_tab();

    // ---- History store and page (history_tab.cpp) ----
    QWidget* _build_history_tab();
    void _history_load();
    void _history_save();
    void _history_append(const QString& url, const QString& filepath, const QString& filename, qint64 filesize,
                         const QString& type_, const QString& container, bool audio_only, const QString& status,
                         const QString& error = QString());
    void _history_clear();
    void _history_render();
    // A history file that was there but unusable is copied aside before it is first replaced.
    bool _history_backup_pending = false;

private:
    // Every worker started by a page, for the bounded stop at close.
    QList<QPointer<CancellableWorker>> _live_workers;
};
