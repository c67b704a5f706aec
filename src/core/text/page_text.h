#pragma once

#include <optional>

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace orvella {

/// Texts and rules of the pages that need no widget.

/// Lower-cased host name of an address; empty when there is none or the address cannot be parsed.
QString url_host(const QString& url);
/// Whether an address names a playlist of one of the four services.
bool is_playlist_url(const QString& url);
/// The queue's short display line of an address.
QString queue_display_line(const QString& url);
/// Longest address text taken into the queue, in UTF-16 code units.
inline constexpr qsizetype MAX_URL_CHARS = 8192;
/// True when the text begins with "http://" or "https://" (case-sensitive) and is no longer
/// than MAX_URL_CHARS.
bool is_web_address(const QString& text);
/// The first `count` characters (code points) of a text.
QString left_chars(const QString& text, qsizetype count);

/// A file name as a quoted literal: 'name', or "name" when it holds a single quote only.
QString quoted_literal(const QString& text);
/// The history name of a failed address: its text after the last "/", at most 40 characters.
QString failed_item_name(const QString& url);

/// "1h02m05s", "1m05s"; empty when the length is unknown or zero.
QString info_length_text(const QVariant& length_sec);
/// The rich text of the info box; title, note and resolution are HTML-escaped.
QString info_html(const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                  const QString& format_note, bool audio, const QString& resolution);
/// The info box's failure text; the error is HTML-escaped.
QString info_error_html(const QString& error);

/// "1.5 MB", "1 KB", "1000 B" (decimal units).
QString history_size_text(double bytes);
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
