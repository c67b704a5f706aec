#pragma once
// One converter page, used twice: the Audio Converter and the Video Converter. GUI thread only.

#include <functional>
#include <optional>

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/window/page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMimeData;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace orvella {

class ConversionWorkerBase;
class ConverterOptions;
class WorkerTracker;

/// What tells one converter page from the other: names, texts, accepted files and its options.
struct ConverterProfile {
    QString prefix;         // of the widgets' object names: "conv_" or "video_conv_"
    QString page_name;      // the page's own object name
    QString settings_key;   // the output folder's key under "dirs/"
    QString home_subfolder; // start of the dialogs, and the default output folder
    QSet<QString> extensions;
    QStringList formats;
    QString default_format;
    QString list_caption;
    QString files_title;  // the file dialog's title
    QString files_filter; // %1: the patterns of `extensions`
    QString folder_added; // %1: how many files a folder added
    QString no_files;     // the warning of Convert with an empty list
    QString done_line;    // %1/%2: position and total, %3: the output's file name
    /// Makes the page's options block, owned by `parent`.
    std::function<ConverterOptions*(QObject* parent)> options;
};

/// The Audio Converter: any audio or video file into an audio file.
ConverterProfile audio_profile();
/// The Video Converter: video files into MP4, MKV or WebM.
ConverterProfile video_profile();

/// A file list converted in one batch, one worker at a time, in list order.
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

private:
    void _build_ui();
    void _build_file_list(QVBoxLayout* layout);
    void _build_output_row(QVBoxLayout* layout);
    void _build_run_rows(QVBoxLayout* layout);
    QString _home_folder() const;

    void _conv_add_file(const QString& path);
    int _conv_add_folder(const QString& folder);
    void _conv_browse_files();
    void _conv_browse_folder();
    void _conv_remove_selected();
    void _conv_clear_files();
    void _conv_browse_dir();

    void _conv_start();
    void _conv_kick_next();
    void _on_conv_ok(const QString& out_path);
    void _on_conv_fail(const QString& msg);
    void _conv_cancel();
    void _conv_reset();
    /// Whether a signal of the worker started as `run` still belongs to the batch.
    bool _is_current(quint64 run) const;

    const ConverterProfile _profile;
    WorkerTracker& _tracker;
    TagSource _tag_source;
    ConverterOptions* _options = nullptr; // child of the page

    QListWidget* conv_file_list = nullptr;
    QPushButton* conv_remove_btn = nullptr;
    QPushButton* conv_clear_btn = nullptr;
    QComboBox* conv_fmt_combo = nullptr;
    QCheckBox* conv_clean_chk = nullptr;
    QLineEdit* conv_dir_input = nullptr;
    QPushButton* conv_start_btn = nullptr;
    QPushButton* conv_cancel_btn = nullptr;
    QProgressBar* conv_progress = nullptr;
    QLabel* conv_status_label = nullptr;

    QStringList _conv_files;
    QPointer<ConversionWorkerBase> _conv_worker;
    QStringList _conv_queue;
    int _conv_idx = 0;
    int _conv_total = 0;
    int _conv_done = 0;
    // Counts started workers; a signal from an earlier one (cancelled or replaced) is ignored.
    quint64 _conv_run = 0;
};

} // namespace orvella
