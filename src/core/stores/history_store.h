#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

namespace orvella {

/// The download history: loaded from its file, appended to by the Downloader page and shown by
/// the History page. Every change is saved at once, merged under a lock file with what other
/// writers (another running copy) put into the file meanwhile. GUI thread only.
class HistoryStore : public QObject {
    Q_OBJECT

public:
    /// Uses `download-history.json` in `folder` (made when missing) and loads it.
    explicit HistoryStore(const QString& folder, QObject* parent = nullptr);

    /// The records, newest first.
    const QJsonArray& records() const { return _history; }
    QString path() const { return _history_path; }

    void _history_load();
    /// Merges the records appended here since the last save into the file's current records
    /// and writes them under the lock; a file that was there but unusable is first copied
    /// aside. The records then include other writers' records too. False when not written.
    bool _history_save();
    /// Puts a new record first (the oldest beyond the cap go), saves, and announces it.
    void _history_append(const QString& url, const QString& filepath, const QString& filename,
                         qint64 filesize, const QString& type_, const QString& container, bool audio_only,
                         const QString& status, const QString& error = QString());
    void _history_clear();
    /// Removes the first record equal to `record` and saves; false when there is none.
    bool _history_remove(const QJsonObject& record);

signals:
    void record_appended(const QJsonObject& record);
    /// The records changed in any way (appended, cleared, reloaded).
    void changed();

private:
    QString _history_dir;
    QString _history_path;
    QJsonArray _history;         // newest first
    QJsonArray _unsaved;         // appended here and not yet in the file, newest first
    bool _clear_unsaved = false; // a clear that has not reached the file yet
    QSet<QString> _removed;      // identities removed here and not yet from the file
    // A history file that was there but unusable is copied aside once before it is replaced.
    bool _history_backed_up = false;
};

} // namespace orvella
