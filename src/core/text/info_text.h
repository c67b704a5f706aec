#pragma once

#include <QString>
#include <QVariant>

namespace orvella {

/// Texts of the info preview of an address.

/// "1h02m05s", "1m05s"; empty when the length is unknown or zero.
QString info_length_text(const QVariant& length_sec);
/// The rich text of the info box; title, note and resolution are HTML-escaped.
QString info_html(const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                  const QString& format_note, bool audio, const QString& resolution);
/// The info box's failure text; the error is HTML-escaped.
QString info_error_html(const QString& error);

} // namespace orvella
