#pragma once
// A converter page's watch folder: its row, the watcher, the runner of the files that arrive, and
// the line that says what it watches.

#include <functional>

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvella {

class BatchJob;
class BatchRunner;
class FolderWatcher;
class WorkerTracker;
struct ConverterProfile;

class WatchPanel : public QWidget {
    Q_OBJECT

public:
    /// Makes the job of one arrived file; `root` is the watched folder when subfolders count.
    using JobFactory = std::function<BatchJob*(const QString& path, const QString& root)>;

    /// `profile` outlives the panel (the page's own).
    WatchPanel(const ConverterProfile& profile, WorkerTracker& tracker, QWidget* parent = nullptr);

    /// Where the output folder and the number of files at once are read, and how a job is made.
    void set_sources(std::function<QString()> output_folder, std::function<int()> parallel, JobFactory jobs);
    /// Sets the row from the settings and starts watching when it was on; a refusal shows on the line.
    void restore();
    /// The line below the status line: what is watched, or why the watch stopped.
    QLabel* line() const { return conv_watch_label; }
    FolderWatcher* watcher() const { return _watcher; }
    bool busy() const;

signals:
    /// A line for the page's status.
    void status(const QString& text);

private:
    /// Starts watching when on and allowed; with `tell`, a refusal is shown in a message box.
    void _toggled(bool on, bool tell);
    void _browse();
    void _on_ready(const QString& path);
    void _show();
    void _show_problem(const QString& problem);

    const ConverterProfile& _profile;
    std::function<QString()> _output_folder;
    std::function<int()> _parallel;
    JobFactory _jobs;
    QCheckBox* conv_watch_chk = nullptr;
    QLineEdit* conv_watch_input = nullptr;
    QPushButton* conv_watch_browse_btn = nullptr;
    QCheckBox* conv_watch_subfolders_chk = nullptr;
    QLabel* conv_watch_label = nullptr; // placed by the page, in its footer
    FolderWatcher* _watcher = nullptr;  // child of the panel
    BatchRunner* _runner = nullptr;     // child of the panel: the watch folder's files
};

} // namespace orvella
