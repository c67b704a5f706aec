#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>

namespace orvella {

struct HistoryLoad;

/// The download history: loaded from its file, appended to by the Downloader page and shown by
/// the History page. The file is read and written on a thread of its own, so a large history never
/// stalls the window; every change is saved soon after, merged under a lock file with what other
/// writers (another running copy) put into the file meanwhile. Used from the GUI thread.
class HistoryStore : public QObject {
    Q_OBJECT

public:
    /// Uses `download-history.json` in `folder` (made when missing) and starts loading it.
    explicit HistoryStore(const QString& folder, QObject* parent = nullptr);
    /// Writes what is not saved yet, then ends the file thread.
    ~HistoryStore() override;

    /// The records, newest first; before loading ends only those appended here.
    const QJsonArray& records() const { return _history; }
    QString path() const { return _history_path; }
    /// Whether the file has been read (or found missing or unusable).
    bool is_loaded() const { return _loaded; }
    /// What the user should hear about the file as it was loaded (kept aside, too large); empty
    /// when all went well.
    QString load_notice() const { return _load_notice; }

    /// Reads the file again in the background; `loaded` and `changed` follow.
    void _history_load();
    /// Queues a save: the file thread merges the records appended here since the last save into
    /// the file's current records and writes them under the lock; a file that was there but
    /// unusable is first copied aside. The records then include other writers' records too.
    void _history_save();
    /// Saves what is not on disk yet and waits for it; false when the file could not be written.
    bool flush();
    /// Puts a new record first (the oldest beyond the cap go), saves, and announces it.
    void _history_append(const QString& url, const QString& filepath, const QString& filename,
                         qint64 filesize, const QString& type_, const QString& container, bool audio_only,
                         const QString& status, const QString& error = QString(),
                         const QJsonObject& extra = QJsonObject());
    void _history_clear();
    /// Removes the first record equal to `record` and saves; false when there is none.
    bool _history_remove(const QJsonObject& record);

signals:
    void record_appended(const QJsonObject& record);
    /// The records changed in any way (appended, cleared, loaded, merged with another writer's).
    void changed();
    /// Loading ended; `load_notice` tells of trouble with the file.
    void loaded();

public:
    /// A save as the file thread sees it: what changed here, taken when the save was queued.
    struct SaveJob {
        quint64 seq = 0;
        QJsonArray unsaved;
        QSet<QString> removed;
        bool clear = false;
        QJsonArray known; // the records read from the file earlier
        bool backed_up = false;
        quint64 clears = 0; // clears asked for so far
    };
    struct SaveResult {
        quint64 seq = 0;
        bool saved = false;
        QJsonArray merged;
        bool backed_up = false;
    };

private:
    bool _pending() const;
    SaveJob _job();
    void _start_save();
    void _on_saved(const SaveJob& job, const SaveResult& result);
    void _on_loaded(const HistoryLoad& loaded, quint64 saves_before);

    QString _history_dir;
    QString _history_path;
    QJsonArray _history;         // newest first
    QJsonArray _unsaved;         // appended here and not yet in the file, newest first
    bool _clear_unsaved = false; // a clear that has not reached the file yet
    quint64 _clears = 0;         // clears asked for here, so an older save's result is not shown
    QSet<QString> _removed;      // identities removed here and not yet from the file
    // A history file that was there but unusable is copied aside once before it is replaced.
    bool _history_backed_up = false;
    bool _loaded = false;
    QString _load_notice;

    quint64 _save_seq = 0;      // the last save queued
    quint64 _in_flight = 0;     // the save the file thread works on, 0 when none
    quint64 _applied = 0;       // the last save whose result is in `_history`
    bool _save_again = false;   // changes came while a save was running
    QThread _io_thread;         // reads and writes the file; owns `_io`
    QObject* _io = nullptr;     // lives in `_io_thread`: the context of its work
};

} // namespace orvella
