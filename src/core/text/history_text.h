#pragma once

#include <optional>

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace orvella {

/// Texts of the History list: record lines, playlist summaries and the total.

/// "1.5 MB", "1 KB", "1000 B" (decimal units).
QString history_size_text(double bytes);
/// "Live 1:05:30" for a record of a recorded live stream (its "duration" in seconds; "Live" when
/// the record has none); empty for any other record.
QString history_live_text(const QJsonObject& record);
/// "just now", "5m ago", "2h ago", "3d ago".
QString history_age_text(qint64 now, qint64 timestamp);
/// What the History shows of a completed playlist record (type "playlist").
struct PlaylistSummary {
    QString title;
    QString folder;
    int count = 0;     // entries the record names
    QStringList files; // paths the record lists; none for the "playlist:{n}:{title}" form
    qint64 bytes = 0;  // total size of the listed files that still exist
    int missing = 0;   // listed files that no longer exist
};

/// The playlist a record describes, with the sizes of its files read from disk; nothing for a
/// record that is not a playlist's. The title is the one the engine gave, else the folder's name.
std::optional<PlaylistSummary> playlist_summary(const QJsonObject& record);
/// "Road Mix — 12 files, 45.2 MB" ("— 1 file"; no size when no file is listed).
QString playlist_title_text(const PlaylistSummary& playlist);
/// The folder, then one line per listed file with its size (or that it is gone).
QString playlist_tooltip(const PlaylistSummary& playlist);

/// The mark of a record's status: done, skipped by the archive, or anything else.
QString history_status_mark(const QString& status);
/// The shown word of a record's stored status ("completed", "failed", "skipped"), translated;
/// any other value as it is.
QString history_status_text(const QString& status);
/// One line of the History list; a playlist record is drawn from `playlist` when given, else from
/// what `playlist_summary` reads.
QString history_line_text(const QJsonObject& record, qint64 now,
                          const std::optional<PlaylistSummary>& playlist = std::nullopt);
/// "(n items)" or "(n items, 1.2 GB total)".
QString history_summary_text(qsizetype count, double total_bytes);

} // namespace orvella
