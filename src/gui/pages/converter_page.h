#pragma once
// One converter page, used twice: the Audio Converter and the Video Converter. GUI thread only.

#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include "core/batch/batch_runner.h"
#include "gui/pages/converter/converter_profile.h"
#include "gui/pages/page.h"

class QLineEdit;
class QMimeData;

namespace orvella {

class AlbumTagGroup;
class ConvertJob;
class ConvertOptionsPanel;
class FileListPanel;
class FolderRow;
class FolderWatcher;
class PresetBar;
class RunControls;
class WatchPanel;
class WorkerTracker;
struct BatchSummary;

/// A file list converted in one batch, up to the chosen number of files at once, in list order.
/// Each row shows its file's state, length and size; after a run the converted files leave the list
/// unless the user keeps them. The page composes its panels and runs the batch.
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
    FolderWatcher* watcher() const;

private:
    void _build_ui();
    void _connect_runner();
    /// The worker factory of one file, reading the controls as it starts.
    /// A watched file is an album of its own.
    ConvertJob* _make_job(const QString& src, const QString& root,
                          std::shared_ptr<AlbumTagGroup> album = nullptr);
    QString _output_folder() const;

    void _start();
    void _browse_dir();
    ConvertJob* _job(int index) const;
    void _show_row(int index);
    void _show_summary();
    void _on_ended(int index, JobState state, const QString& text);
    void _on_batch_finished(const BatchSummary& summary);
    void _cancel();
    void _reset();

    const ConverterProfile _profile;
    WorkerTracker& _tracker;
    TagSource _tag_source;
    PresetBar* _preset_bar = nullptr;
    FileListPanel* _files = nullptr;
    ConvertOptionsPanel* _options = nullptr;
    FolderRow* _out_row = nullptr;
    QLineEdit* conv_dir_input = nullptr; // the row's field
    WatchPanel* _watch = nullptr;
    RunControls* _controls = nullptr;
    BatchRunner* _runner = nullptr; // child of the page
    QElapsedTimer _clock;           // since Convert, for the time left
};

} // namespace orvella
