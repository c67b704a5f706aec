#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace orvella {

/// What a history file gave: its records, and whether a file was there but could not be used
/// (damaged, another version), so that it is kept aside before it is first replaced.
struct HistoryLoad {
    QJsonArray items;
    bool rejected_file = false;
    bool unreadable = false; // there, but it could not be opened
    bool too_large = false;  // larger than MAX_HISTORY_FILE_BYTES, so not read (rejected_file too)
    qint64 size = 0;         // bytes of the file as found
};

/// A history file larger than this is not read: a thousand records need a few MiB at most.
inline constexpr qint64 MAX_HISTORY_FILE_BYTES = 64LL * 1024 * 1024;

/// Reads the history file; a missing, unreadable, foreign or oversized file gives an empty list.
HistoryLoad history_load(const QString& path);

/// The history document as written to disk: two-space indent, members in record order,
/// non-ASCII as itself, `\n` line ends (the caller adds CR on Windows), no final line break.
QByteArray history_serialize(const QJsonArray& items);

/// Writes the document atomically (the old file stays whole if anything fails); false on failure.
bool history_save(const QString& path, const QJsonArray& items);

/// Copies a file that is about to be replaced to "<path>.bak" (or "<path>.bak.N" when taken); one
/// that cannot be read is moved there instead.
bool history_keep_backup(const QString& path);

/// One history record with its members in the stored order; `error` only when not empty, and
/// then short (a traceback's last line; at most 4 KiB).
QJsonObject history_record(const QString& url, const QString& filepath, const QString& filename,
                           qint64 filesize, const QString& type, const QString& container, bool audio_only,
                           qint64 timestamp, const QString& status,
                           const std::optional<QString>& error = std::nullopt);

/// What makes two records the same outcome when two writers' lists are merged: the record's own
/// `id` where it has one, else its second, address, file name and status (files of earlier versions).
QString history_identity(const QJsonValue& record);

/// `base` (newest first) with the records of `added` (newest first) that it lacks, merged by
/// timestamp, newest first (an added record goes before a base record of the same second), and
/// capped at `MAX_HISTORY_ENTRIES`.
QJsonArray history_merge(const QJsonArray& base, const QJsonArray& added);

/// Puts the record first and drops the oldest records beyond `MAX_HISTORY_ENTRIES`.
void history_prepend(QJsonArray& items, const QJsonObject& record);

/// Status of a record whose download the archive skipped (besides "completed" and "failed"). Such a
/// record has no `filepath` and a size of 0; its `filename` is the item's title or a name taken from
/// the address.
inline const QString HISTORY_STATUS_SKIPPED = QStringLiteral("skipped");

} // namespace orvella
