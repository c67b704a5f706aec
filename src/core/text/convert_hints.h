#pragma once

#include <optional>

#include <QString>

namespace orvella {

/// What an FFmpeg failure means for the user.
struct ConvertHint {
    QString
        kind; // "incomplete", "unreadable", "loudness", "unsupported", "disk_full", "permission", "missing"
    QString hint; // in plain words and the user's language
    QString raw;  // FFmpeg's own line that gave it away
};

/// The plain-words hint for an FFmpeg error text (its whole stderr or our own failure text);
/// nothing when no known line is in it.
std::optional<ConvertHint> convert_error_hint(const QString& error);

} // namespace orvella
