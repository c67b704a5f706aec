#pragma once
// One converter page, used twice: the Audio Converter and the Video Converter. GUI thread only.

#include <functional>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "core/batch/batch_runner.h"
#include "core/options/convert_request.h"
#include "gui/pages/page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMimeData;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace orvella {

class BatchRunner;
class ConversionWorkerBase;
class AlbumTagGroup;
class ConvertJob;
struct BatchSummary;
class ConverterOptions;
class FolderRow;
class PresetBar;
class FileProbeWorker;
class FolderWatcher;
class WorkerTracker;

/// What tells one converter page from the other: names, texts, accepted files and its options.
struct ConverterProfile {
    QString prefix;          // of the widgets' object names: "conv_" or "video_conv_"
    QString kind;            // "audio" or "video": the suffix of the page's option settings
    QString page_name;       // the page's own object name
    OptionPage options_page; // the page's options in the option table
    QString home_subfolder;  // start of the dialogs, and the default output folder
    QSet<QString> extensions;
    QStringList formats;
    QString default_format;
    QString list_caption;
    QString list_name;        // the file list's name for screen readers
    QString files_title;      // the file dialog's title
    QString files_filter;     // %1: the patterns of `extensions`
    QString folder_added;     // %1: how many files a folder added
    QString no_files;         // the warning of Convert with an empty list
    QString done_arrow;       // between a done file's name and its output's name
    int default_parallel = 1; // conversions at once until the user chooses
    /// Makes the page's options block, owned by `parent`.
    std::function<ConverterOptions*(QObject* parent)> options;
};

/// The Audio Converter: any audio or video file into an audio file.
ConverterProfile audio_profile();
/// The Video Converter: video files into MP4, MKV or WebM.
ConverterProfile video_profile();

/// The parallel jobs the audio page starts with: the processor cores, at most 4.
int default_audio_parallel();

/// A file list converted in one batch, up to the chosen number of files at once, in list order.
/// Each row shows its file's state, length and size; after a run the converted files leave the list
/// unless the user keeps them.
class ConverterPage : public Page {
    Q_OBJECT

public:
    /// Gives the tag list that "Clean title" removes, as the user typed it on the Downloader page.
    using TagSource = std::function<QStringList()>;

    ConverterPage(ConverterProfile profile, WorkerTracker& tracker, QWidget* parent = nullptr);
    ~ConverterPage() override;

    /// Without a source, "Clean title" removes the default tags.
    void set_tag_source(TagSource source);
    /// Adds dropped files and the supported files below dropped folders; plain text is ignored.
    bool drop(const QMimeData& mime) override;
    bool busy() const override;
    /// The page's watch folder, for tests that shorten its settle time.
    FolderWatcher* watcher() const { return _watcher; }

private:
    enum class RowState { waiting, converting, done, skipped, failed };

    void _build_ui();
    void _build_file_list(QVBoxLayout* layout);
    void _build_output_row(QVBoxLayout* layout);
    void _build_run_rows(QVBoxLayout* layout);
    void _restore_settings();
    /// Sets the page's options from `options` (settings keys without "convert/") and remembers them.
    void _apply_options(const QVariantMap& options);
    /// Every option of the page as a preset keeps it.
    QVariantMap _current_options() const;
    /// The page's own check boxes and their option names.
    QList<std::pair<QCheckBox*, Opt>> _option_boxes() const;
    /// Sets the format and the check boxes of the options in `options`; others stay.
    void _set_from(const QVariantMap& options);
    void _build_watch_row(QVBoxLayout* layout);
    void _restore_watch();
    /// Starts watching when on and allowed; with `tell`, a refusal is shown in a message box.
    void _watch_toggled(bool on, bool tell);
    void _watch_browse();
    void _on_watch_ready(const QString& path);
    void _show_watch();
    /// The worker factory of one file, reading the controls as it starts.
    /// A watched file is an album of its own.
    ConvertJob* _make_job(const QString& src, const QString& root,
                          std::shared_ptr<AlbumTagGroup> album = nullptr);
    ConverterOptionIds _ids() const;
    QString _home_folder() const;

    /// `root`: the folder the file was found under, mirrored below the output folder.
    void _conv_add_file(const QString& path, const QString& root = QString());
    /// Drops a path that left the list from the duplicate check and the folder roots.
    void _conv_forget(const QString& path);
    int _conv_add_folder(const QString& folder);
    void _conv_browse_files();
    void _conv_browse_folder();
    void _conv_remove_selected();
    void _conv_clear_files();
    void _conv_browse_dir();

    void _conv_start();
    void _connect_runner();
    ConvertJob* _conv_job(int index) const;
    void _conv_show_row(int index);
    void _on_conv_ended(int index, JobState state, const QString& text);
    void _on_conv_batch_finished(const BatchSummary& summary);
    void _conv_cancel();
    void _conv_reset();
    void _conv_show_summary();

    /// Starts reading the length and size of the files added meanwhile, when nothing reads yet.
    void _probe_next();
    void _on_probed(const QString& path, double seconds, qint64 bytes);
    /// Stops reading; the files not read yet are forgotten.
    void _stop_probe();

    QListWidgetItem* _conv_item(const QString& path) const;
    void _conv_mark(const QString& path, RowState state, const QString& detail = QString(),
                    const QString& tooltip = QString());

    const ConverterProfile _profile;
    WorkerTracker& _tracker;
    TagSource _tag_source;
    ConverterOptions* _options = nullptr; // child of the page
    PresetBar* _preset_bar = nullptr;

    QListWidget* conv_file_list = nullptr;
    QPushButton* conv_remove_btn = nullptr;
    QPushButton* conv_clear_btn = nullptr;
    QCheckBox* conv_keep_list_chk = nullptr;
    QComboBox* conv_fmt_combo = nullptr;
    QCheckBox* conv_clean_chk = nullptr;
    QCheckBox* conv_keep_dates_chk = nullptr;
    QCheckBox* conv_recursive_chk = nullptr;
    FolderRow* _out_row = nullptr;
    QLineEdit* conv_dir_input = nullptr; // the row's field
    QSpinBox* conv_parallel_spin = nullptr;
    QPushButton* conv_start_btn = nullptr;
    QPushButton* conv_cancel_btn = nullptr;
    QProgressBar* conv_progress = nullptr;
    QLabel* conv_status_label = nullptr;
    QCheckBox* conv_watch_chk = nullptr;
    QLineEdit* conv_watch_input = nullptr;
    QPushButton* conv_watch_browse_btn = nullptr;
    QCheckBox* conv_watch_subfolders_chk = nullptr;
    QLabel* conv_watch_label = nullptr;
    FolderWatcher* _watcher = nullptr;    // child of the page
    BatchRunner* _watch_runner = nullptr; // child of the page: the watch folder's files

    QStringList _conv_files;
    QSet<QString> _conv_keys;                     // compare keys of _conv_files: the duplicate check
    QHash<QString, QString> _conv_roots;          // compare key -> folder the file was added from
    QHash<QString, QListWidgetItem*> _conv_items; // compare key -> its row
    QStringList _probe_waiting;                   // added, their length and size not asked yet
    FileProbeWorker* _prober = nullptr;
    BatchRunner* _runner = nullptr; // child of the page
    QElapsedTimer _conv_clock;      // since Convert, for the time left
};

} // namespace orvella
