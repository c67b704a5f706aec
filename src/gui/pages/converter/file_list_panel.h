#pragma once
// A converter page's file list: its rows with each file's state, length and size, and the buttons
// that fill and empty it.

#include <functional>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QMimeData;
class QPushButton;

namespace orvella {

class FileProbeWorker;
class WorkerTracker;
struct ConverterProfile;

class FileListPanel : public QWidget {
    Q_OBJECT

public:
    enum class RowState { waiting, converting, done, skipped, failed };

    /// `profile` outlives the panel (the page's own).
    FileListPanel(const ConverterProfile& profile, WorkerTracker& tracker, QWidget* parent = nullptr);
    ~FileListPanel() override;

    /// Whether adding a folder takes its subfolders too; asked at each folder.
    void set_recursive_source(std::function<bool()> source);
    /// Sets "Keep the list after converting" from the settings; from now on it is remembered.
    void restore();

    /// Adds dropped files and the supported files below dropped folders; true when one was added.
    bool drop(const QMimeData& mime);
    /// The files in list order.
    const QStringList& files() const { return _files; }
    /// The folder `path` was found under, mirrored below the output folder; empty for a lone file.
    QString root_of(const QString& path) const;
    void mark(const QString& path, RowState state, const QString& detail = QString(),
              const QString& tooltip = QString());
    /// After a run: converted files leave the list unless kept; failed and skipped ones stay.
    void drop_converted();

signals:
    /// A line for the page's status.
    void status(const QString& text);

private:
    /// `root`: the folder the file was found under.
    void _add_file(const QString& path, const QString& root = QString());
    /// Drops a path that left the list from the duplicate check and the folder roots.
    void _forget(const QString& path);
    int _add_folder(const QString& folder);
    void _browse_files();
    void _browse_folder();
    void _remove_selected();
    void _clear();
    QString _home_folder() const;
    QListWidgetItem* _item(const QString& path) const;

    /// Starts reading the length and size of the files added meanwhile, when nothing reads yet.
    void _probe_next();
    void _on_probed(const QString& path, double seconds, qint64 bytes);
    /// Stops reading; the files not read yet are forgotten.
    void _stop_probe();

    const ConverterProfile& _profile;
    WorkerTracker& _tracker;
    std::function<bool()> _recursive;

    QListWidget* conv_file_list = nullptr;
    QPushButton* conv_remove_btn = nullptr;
    QPushButton* conv_clear_btn = nullptr;
    QCheckBox* conv_keep_list_chk = nullptr;

    QStringList _files;
    QSet<QString> _keys;                     // compare keys of _files: the duplicate check
    QHash<QString, QString> _roots;          // compare key -> folder the file was added from
    QHash<QString, QListWidgetItem*> _items; // compare key -> its row
    QStringList _probe_waiting;              // added, their length and size not asked yet
    FileProbeWorker* _prober = nullptr;
};

} // namespace orvella
