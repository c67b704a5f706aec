#pragma once

#include <optional>
#include <utility>

#include <QString>
#include <QStringList>

namespace orvella {

/// A time range read from the user's text.
struct ParsedRange {
    std::optional<std::pair<double, double>> range; // seconds; second < 0: to the end; none: no range
    QString error;                                  // empty when the text is usable
};

/// Reads "1:30-2:45", "90-165", "1:30-" or "1:02:03-1:05:00"; empty text is no range.
/// A malformed, empty-length or reversed range gives an error text.
ParsedRange parse_time_range(const QString& text);

/// Seconds from "SS", "MM:SS" or "HH:MM:SS" (fractions allowed on the seconds); none when malformed.
std::optional<double> parse_clock(const QString& text);

/// A speed limit such as "2M", "500K", "1.5M" or "100000" in bytes per second (K, M, G are
/// powers of 1024, as the engine counts). Empty text is no limit; `ok` is false when malformed.
std::optional<qint64> parse_rate_limit(const QString& text, bool* ok);

/// Language codes from "en, de-DE,pt"; none when a code is malformed or the list is empty.
std::optional<QStringList> parse_subtitle_langs(const QString& text);

} // namespace orvella
