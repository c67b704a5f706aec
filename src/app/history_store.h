#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace orvella {

/// The download history: loaded from its file, appended to by the Downloader page and shown by
/// the History page. Every change is saved at once. GUI thread only.
class HistoryStore : public QObject {
    Q_OBJECT

public:
    /// Uses `download-history.json` in `folder` (made when missing) and loads it.
    explicit HistoryStore(const QString& folder, QObject* parent = nullptr);

    /// The records, newest first.
    const QJsonArray& records() const { return _history; }
    QString path() const { return _history_path; }

    void _history_load();
    /// Writes the records; a file that was there but unusable is first copied aside.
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
    QJsonArray _history; // newest first
    // A history file that was there but unusable is copied aside before it is first replaced.
    bool _history_backup_pending = false;
};

} // namespace orvella
