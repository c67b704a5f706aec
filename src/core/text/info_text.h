#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariant>

namespace orvella {

/// Texts of the info preview of an address.

/// "1h02m05s", "1m05s"; empty when the length is unknown or zero.
QString info_length_text(const QVariant& length_sec);
/// The rich text of the info box; title, note and resolution are HTML-escaped. `offered`, the
/// heights the address has ("720p, 480p"), ends it on a line of its own when not empty.
QString info_html(const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                  const QString& format_note, bool audio, const QString& resolution,
                  const QString& offered = QString());
/// The format note of an engine record: in video mode the height that would be downloaded
/// ("480p"); else the engine's note, unless it is only the name of a stream's audio rendition
/// (such as "English"); else `fmt`.
QString info_format_note(const QJsonObject& info, bool audio_only, const QString& fmt);
/// The heights of a record's video formats, highest first ("1080p, 720p"); empty when it offers
/// fewer than two.
QString info_heights_text(const QJsonObject& info);
/// The info box's failure text; the error is HTML-escaped.
QString info_error_html(const QString& error);

} // namespace orvella
