/*
 * Examines and shortens the texts of web addresses, mostly by plain string search, with QUrl used
 * where a host is needed. url_host() feeds the service checks, which in turn decide how
 * queue_display_line() shortens an address. addresses_in_text() picks from free text the words
 * that is_readable_web_address() accepts. Cutting to a length goes through left_chars(), so no
 * surrogate pair is split.
 */
#include "core/text/address_text.h"

#include <QRegularExpression>
#include <QUrl>

namespace orvella {

namespace {

// The key must occur in the address, which the callers check first; otherwise the start position
// would be wrong. For "v=abc&list=PL1&index=2" and "list=" the result is "PL1": from the last key
// up to the next "&" or the end.
QString text_between(const QString& url, const QString& key) {
    const qsizetype at = url.lastIndexOf(key);
    QString rest = url.mid(at + key.size());
    const qsizetype amp = rest.indexOf(QLatin1Char('&'));
    return amp < 0 ? rest : rest.left(amp);
}

// Trailing slashes go first, since "host/123/" would otherwise give an empty piece instead of
// "123".
QString last_piece(const QString& url) {
    QString trimmed = url;
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// Expects a lower-case host, as url_host() returns it. The leading dot in the suffix admits
// subdomains such as "m.youtube.com" but not "notyoutube.com".
bool is_youtube(const QString& host) {
    return host == QLatin1String("youtu.be") || host == QLatin1String("youtube.com") ||
           host.endsWith(QLatin1String(".youtube.com"));
}

bool is_vimeo(const QString& host) {
    return host == QLatin1String("vimeo.com") || host == QLatin1String("player.vimeo.com");
}

bool is_instagram(const QString& host) {
    return host == QLatin1String("instagram.com") || host == QLatin1String("www.instagram.com");
}

bool is_dailymotion(const QString& host) {
    return host == QLatin1String("dailymotion.com") || host == QLatin1String("www.dailymotion.com");
}

// Spaces other than the plain one count as unprintable, so quoted_literal() shows a no-break space
// as \xa0 instead of something that looks like an ordinary blank.
bool printable(char32_t cp) {
    if (cp == U' ')
        return true;
    switch (QChar::category(cp)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space:
        return false;
    default:
        return true;
    }
}

} // namespace

QString left_chars(const QString& text, qsizetype count) {
    qsizetype units = 0;
    // `units` steps over UTF-16 code units while `n` counts characters. For a letter, an emoji and
    // a letter with a count of 2, it goes 1, then 3, and the emoji stays whole.
    for (qsizetype n = 0; n < count && units < text.size(); ++n)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return text.left(units);
}

bool is_web_address(const QString& text) {
    // No real address is this long; a longer text would only swell the queue and the history.
    if (text.size() > MAX_URL_CHARS)
        return false;
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

bool is_readable_web_address(const QString& text) {
    if (!is_web_address(text))
        return false;
    const QUrl parsed(text, QUrl::TolerantMode);
    return parsed.isValid() && !parsed.host().isEmpty();
}

QString url_host(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return {};
    return parsed.host().toLower();
}

bool is_playlist_url(const QString& url) {
    // A cheap text test that spares most addresses the parsing below.
    if (!url.contains(QLatin1String("list=")))
        return false;
    const QString host = url_host(url);
    if (host.isEmpty())
        return false;
    return is_youtube(host) || is_vimeo(host) || is_instagram(host) || is_dailymotion(host);
}

QString queue_display_line(const QString& url) {
    const QString host = url_host(url);
    // The playlist case has to come first: a video address opened from a playlist holds both "v="
    // and "list=" and is shown as the playlist. The "v=" case after it applies to any host.
    if (is_playlist_url(url))
        return QStringLiteral("\U0001F4CB ") + left_chars(text_between(url, QStringLiteral("list=")), 20);
    if (url.contains(QLatin1String("v=")))
        return QLatin1Char('[') + left_chars(text_between(url, QStringLiteral("v=")), 11) + QLatin1Char(']');
    if (is_vimeo(host))
        return QLatin1Char('[') + left_chars(last_piece(url), 11) + QLatin1Char(']');
    if (is_instagram(host) || is_dailymotion(host))
        return QLatin1Char('[') + left_chars(last_piece(url), 15) + QLatin1Char(']');
    return left_chars(url, 40);
}

QString quoted_literal(const QString& text) {
    const bool has_single = text.contains(QLatin1Char('\''));
    const bool has_double = text.contains(QLatin1Char('"'));
    // Double quotes are chosen only for text with single quotes and no double ones, as in "it's";
    // text with both kinds is put in single quotes.
    const QChar quote = (has_single && !has_double) ? QLatin1Char('"') : QLatin1Char('\'');
    QString out = quote;
    for (const char32_t cp : text.toUcs4()) {
        if (cp == U'\\')
            out += QStringLiteral("\\\\");
        else if (cp == quote.unicode())
            out += QLatin1Char('\\') + quote;
        else if (cp == U'\t')
            out += QStringLiteral("\\t");
        else if (cp == U'\n')
            out += QStringLiteral("\\n");
        else if (cp == U'\r')
            out += QStringLiteral("\\r");
        else if (cp < 0x7f ? (cp < 0x20) : !printable(cp)) {
            if (cp <= 0xff)
                out += QStringLiteral("\\x%1").arg(static_cast<uint>(cp), 2, 16, QLatin1Char('0'));
            else if (cp <= 0xffff)
                out += QStringLiteral("\\u%1").arg(static_cast<uint>(cp), 4, 16, QLatin1Char('0'));
            else
                out += QStringLiteral("\\U%1").arg(static_cast<uint>(cp), 8, 16, QLatin1Char('0'));
        } else {
            out += QString::fromUcs4(&cp, 1);
        }
    }
    out += quote;
    return out;
}

QString failed_item_name(const QString& url) {
    if (url.isEmpty())
        return QStringLiteral("?");
    // Without a "/" the index is -1, so the cut starts at 0 and the whole text is taken.
    return left_chars(url.mid(url.lastIndexOf(QLatin1Char('/')) + 1), 40);
}

QStringList addresses_in_text(const QString& text) {
    static const QRegularExpression line_breaks(
        QStringLiteral("\\r\\n|[\\n\\r\\x0b\\x0c\\x1c\\x1d\\x1e\\x85\\x{2028}\\x{2029}]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList found;
    // Lines are split before words because "#" rules out its whole line, including addresses
    // further along. Addresses that occur twice are returned twice.
    for (const QString& raw : text.split(line_breaks)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        for (const QString& token : line.split(spaces, Qt::SkipEmptyParts))
            if (is_readable_web_address(token))
                found << token;
    }
    return found;
}

} // namespace orvella
