#pragma once

#include <QString>
#include <QStringList>

namespace orvella {

/// Texts of web addresses and of the names taken from them.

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
/// A web address that a URL parser reads and that names a host: what the queue, the Info button
/// and the command line take ("http://[::1" is none).
bool is_readable_web_address(const QString& text);
/// The first `count` characters (code points) of a text.
QString left_chars(const QString& text, qsizetype count);

/// A file name as a quoted literal: 'name', or "name" when it holds a single quote only.
QString quoted_literal(const QString& text);
/// The history name of a failed address: its text after the last "/", at most 40 characters.
QString failed_item_name(const QString& url);
/// The web addresses in pasted, dropped or copied text, in order: words of each line, lines
/// starting with "#" skipped.
QStringList addresses_in_text(const QString& text);

} // namespace orvella
