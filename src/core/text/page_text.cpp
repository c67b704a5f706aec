/*
 * Builds the short texts shown for addresses, info previews and history records, and decides which
 * addresses count as web or playlist ones. The site checks compare the lower-case host from
 * url_host, so the playlist test and the queue line agree on the site. Shortened address texts go
 * through left_chars, which counts characters and not UTF-16 units. For history, a playlist record
 * is parsed into a PlaylistSummary with sizes read from disk, and the title, tooltip and list line
 * are drawn from it.
 */
#include "core/text/page_text.h"

#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include "core/text/numbers.h"

namespace orvella {

namespace {

// Gives the text after the last `key`, up to the next "&" or the end: "v=abc&list=PL1&index=2"
// with "list=" gives "PL1". The key must occur in `url`, as the callers check first; if it did
// not, the -1 from the search would yield an unrelated piece.
QString text_between(const QString& url, const QString& key) {
    const qsizetype at = url.lastIndexOf(key);
    QString rest = url.mid(at + key.size());
    const qsizetype amp = rest.indexOf(QLatin1Char('&'));
    return amp < 0 ? rest : rest.left(amp);
}

// Trailing slashes go first, otherwise the last piece of "videos/123/" would be empty instead of
// "123". A text without a slash comes back whole, because -1 + 1 starts at 0.
QString last_piece(const QString& url) {
    QString trimmed = url;
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// The dot before the domain admits subdomains but keeps out a longer name that merely ends in the
// same letters. The comparison is case-sensitive and relies on url_host lowering the host.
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

// Decides by Unicode category which code points quoted_literal may write as they are. The plain
// space has to be accepted first, since its category is refused below for other spaces, such as
// the no-break space.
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

// Counts a surrogate pair as one character, so an emoji is not cut in half: for "a", an emoji and
// "b", a count of 2 takes 1 + 2 = 3 units. A count of zero or less gives an empty text.
QString left_chars(const QString& text, qsizetype count) {
    qsizetype units = 0;
    for (qsizetype n = 0; n < count && units < text.size(); ++n)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return text.left(units);
}

// Tests the length and the lower-case scheme only; whether the rest parses is left to url_host.
bool is_web_address(const QString& text) {
    // No real address is this long; a longer text would only swell the queue and the history.
    if (text.size() > MAX_URL_CHARS)
        return false;
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

// An empty result means either an invalid address or one without a host. Text without a scheme
// belongs to the second kind, since QUrl reads it as a path.
QString url_host(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return {};
    return parsed.host().toLower();
}

bool is_playlist_url(const QString& url) {
    // This plain text search spares the parsing of addresses that cannot be playlists.
    if (!url.contains(QLatin1String("list=")))
        return false;
    const QString host = url_host(url);
    if (host.isEmpty())
        return false;
    return is_youtube(host) || is_vimeo(host) || is_instagram(host) || is_dailymotion(host);
}

// The order of the tests decides the label. An address with both a video and a list key is shown
// as a playlist, because that test comes first; the site tests run only when neither key settled
// it.
QString queue_display_line(const QString& url) {
    const QString host = url_host(url);
    if (is_playlist_url(url))
        return QStringLiteral("\U0001F4CB ") + left_chars(text_between(url, QStringLiteral("list=")), 20);
    // The host plays no part here: any address containing "v=" is labelled by the text after the
    // last one.
    if (url.contains(QLatin1String("v=")))
        return QLatin1Char('[') + left_chars(text_between(url, QStringLiteral("v=")), 11) + QLatin1Char(']');
    if (is_vimeo(host))
        return QLatin1Char('[') + left_chars(last_piece(url), 11) + QLatin1Char(']');
    if (is_instagram(host) || is_dailymotion(host))
        return QLatin1Char('[') + left_chars(last_piece(url), 15) + QLatin1Char(']');
    // Addresses of other sites, and those whose host could not be read, show their own beginning.
    return left_chars(url, 40);
}

// Writes the text as a quoted literal on one line, with backslashes, the chosen quote and
// unprintable characters escaped. It walks over code points and not UTF-16 units, so a character
// outside the basic plane gets one escape instead of two.
QString quoted_literal(const QString& text) {
    const bool has_single = text.contains(QLatin1Char('\''));
    const bool has_double = text.contains(QLatin1Char('"'));
    // Double quotes are used only when they avoid escaping: "it's" goes into double quotes, while
    // a text holding both kinds goes into single quotes with its single quotes escaped.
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

// Takes what follows the last slash, or the whole text when there is none, and keeps at most 40
// characters. The "?" keeps a failed item without an address visible.
QString failed_item_name(const QString& url) {
    if (url.isEmpty())
        return QStringLiteral("?");
    return left_chars(url.mid(url.lastIndexOf(QLatin1Char('/')) + 1), 40);
}

// Fractions are cut, so 59.9 seconds give "0m59s". From 60 minutes on the hour form is used: 3600
// seconds become 60 minutes, then 1 hour and 0 minutes, "1h00m00s".
QString info_length_text(const QVariant& length_sec) {
    if (!length_sec.isValid() || length_sec.toDouble() == 0)
        return {};
    const auto total = static_cast<long long>(std::trunc(length_sec.toDouble()));
    long long minutes = total / 60;
    const long long seconds = total % 60;
    if (minutes >= 60) {
        const long long hours = minutes / 60;
        minutes %= 60;
        return QStringLiteral("%1h%2m%3s")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(seconds, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1m%2s").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

// Title, format note and resolution are escaped one by one before they join the markup, so an "&"
// or "<" in them shows as typed. The numbers need no escaping.
QString info_html(const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                  const QString& format_note, bool audio, const QString& resolution) {
    const QString mins = info_length_text(length_sec);
    // A missing size, a zero and a value that is no number all count as unknown.
    const QString size_str = (filesize_mb.isValid() && filesize_mb.toDouble() != 0)
                                 ? fixed_text(filesize_mb.toDouble(), 1) + QStringLiteral(" MB")
                                 : QCoreApplication::translate("orvella::PageText", "unknown");
    QString text = QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b><br>");
    if (!mins.isEmpty())
        text += QCoreApplication::translate("orvella::PageText", "Length: %1").arg(mins) +
                QStringLiteral(" &nbsp;|&nbsp; ");
    text += QCoreApplication::translate("orvella::PageText", "Format: %1").arg(format_note.toHtmlEscaped()) +
            QStringLiteral(" &nbsp;|&nbsp; ");
    text += QCoreApplication::translate("orvella::PageText", "Est. size: <b>%1</b>").arg(size_str);
    const QString mode =
        audio ? QCoreApplication::translate("orvella::PageText", "Audio-only mode. Resolution: %1")
              : QCoreApplication::translate("orvella::PageText", "Video mode. Resolution: %1");
    return text + QStringLiteral("<br><i>") + mode.arg(resolution.toHtmlEscaped()) + QStringLiteral("</i>");
}

// The message is escaped before it enters the translated sentence, and the span around it is added
// afterwards so that its tags still work.
QString info_error_html(const QString& error) {
    return QStringLiteral("<span style='color:#a62929;'>") +
           QCoreApplication::translate("orvella::PageText", "Error: %1").arg(error.toHtmlEscaped()) +
           QStringLiteral("</span>");
}

QString history_size_text(double bytes) {
    if (bytes > 1e9)
        return fixed_text(bytes / 1e9, 1) + QStringLiteral(" GB");
    if (bytes > 1e6)
        return fixed_text(bytes / 1e6, 1) + QStringLiteral(" MB");
    if (bytes > 1000)
        return fixed_text(bytes / 1000, 0) + QStringLiteral(" KB");
    return QString::number(static_cast<long long>(bytes)) + QStringLiteral(" B");
}

// Takes seconds and shows the largest unit that fits, rounded down: 200000 / 86400 gives "2d ago".
// The tests must run from small to large, since each relies on the earlier ones having failed.
QString history_age_text(qint64 now, qint64 timestamp) {
    const qint64 d = now - timestamp;
    if (d < 60)
        return QCoreApplication::translate("orvella::PageText", "just now");
    if (d < 3600)
        return QCoreApplication::translate("orvella::PageText", "%1m ago").arg(d / 60);
    if (d < 86400)
        return QCoreApplication::translate("orvella::PageText", "%1h ago").arg(d / 3600);
    return QCoreApplication::translate("orvella::PageText", "%1d ago").arg(d / 86400);
}

// Returns nothing unless the type is "playlist" and the stored name has one of the two known
// prefixes. The prefixes cannot be confused, because they differ right after "playlist": one goes
// on with "_", the other with ":".
std::optional<PlaylistSummary> playlist_summary(const QJsonObject& record) {
    if (record.value(QStringLiteral("type")).toString() != QLatin1String("playlist"))
        return std::nullopt;
    const QString result = record.value(QStringLiteral("filename")).toString();
    static const QString files_prefix = QStringLiteral("playlist_files:");
    static const QString count_prefix = QStringLiteral("playlist:");
    PlaylistSummary playlist;
    playlist.folder = record.value(QStringLiteral("filepath")).toString();
    if (result.startsWith(files_prefix)) {
        // Broken JSON, or JSON that is not an array, yields an empty array here and so a summary
        // with no files.
        const QJsonDocument doc = QJsonDocument::fromJson(result.mid(files_prefix.size()).toUtf8());
        for (const QJsonValue path : doc.array()) {
            if (path.isString() && !path.toString().isEmpty())
                playlist.files << path.toString();
        }
        playlist.count = static_cast<int>(playlist.files.size());
        // `missing` and `bytes` are filled together from one look at each file, so they describe
        // the same moment. The as_const keeps the loop from detaching the shared list.
        for (const QString& path : std::as_const(playlist.files)) {
            const QFileInfo info(path);
            if (info.isFile())
                playlist.bytes += info.size();
            else
                ++playlist.missing;
        }
    } else if (result.startsWith(count_prefix)) {
        // "{count}:{title}"; the title may hold colons of its own.
        const QString rest = result.mid(count_prefix.size());
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        // toInt gives 0 for text that is no number, so a damaged count does not discard the
        // record.
        playlist.count = rest.left(colon < 0 ? rest.size() : colon).toInt();
        const QString title = colon < 0 ? QString() : rest.mid(colon + 1).trimmed();
        if (title != QLatin1String("?"))
            playlist.title = title;
    } else {
        return std::nullopt;
    }
    // The folder's name stands in when the record brought no title, as happens with every path
    // list: a folder "music/Road Mix" gives "Road Mix".
    if (playlist.title.isEmpty())
        playlist.title = QDir(QDir::cleanPath(playlist.folder)).dirName();
    if (playlist.title.isEmpty() || playlist.title == QLatin1String("."))
        playlist.title = QCoreApplication::translate("orvella::PageText", "Playlist");
    return playlist;
}

// The size is the sum over files that still exist, while the count includes the missing ones, so
// "3 files" may stand beside the size of two.
QString playlist_title_text(const PlaylistSummary& playlist) {
    QString text = playlist.title + QStringLiteral(" \u2014 ") +
                   (playlist.count == 1
                        ? QCoreApplication::translate("orvella::PageText", "1 file")
                        : QCoreApplication::translate("orvella::PageText", "%1 files").arg(playlist.count));
    if (!playlist.files.isEmpty())
        text += QStringLiteral(", ") + history_size_text(static_cast<double>(playlist.bytes));
    return text;
}

// The first line is the folder; below it come the files, or the recorded count when no paths are
// known. File states are read from disk on each call.
QString playlist_tooltip(const PlaylistSummary& playlist) {
    // A tooltip taller than the screen helps nobody: the rest is counted instead.
    constexpr qsizetype MAX_LISTED = 30;
    QStringList lines{playlist.folder};
    for (qsizetype i = 0; i < playlist.files.size() && i < MAX_LISTED; ++i) {
        const QFileInfo info(playlist.files.at(i));
        const QString state = info.isFile()
                                  ? history_size_text(static_cast<double>(info.size()))
                                  : QCoreApplication::translate("orvella::PageText", "no longer there");
        lines << info.fileName() + QStringLiteral("  (") + state + QLatin1Char(')');
    }
    if (playlist.files.size() > MAX_LISTED)
        lines << QCoreApplication::translate("orvella::PageText", "… and %1 more")
                     .arg(playlist.files.size() - MAX_LISTED);
    if (playlist.files.isEmpty())
        lines << (playlist.count == 1
                      ? QCoreApplication::translate("orvella::PageText", "1 entry")
                      : QCoreApplication::translate("orvella::PageText", "%1 entries").arg(playlist.count));
    return lines.join(QLatin1Char('\n'));
}

// Works on the stored English word and not on the translated one, so the mark is the same in each
// language.
QString history_status_mark(const QString& status) {
    if (status == QLatin1String("completed"))
        return QStringLiteral("\u2705");
    if (status == QLatin1String("skipped"))
        return QStringLiteral("\u23ED");
    return QStringLiteral("\u274C");
}

QString history_status_text(const QString& status) {
    // The record keeps the English word; only what is shown is translated.
    if (status == QLatin1String("completed"))
        return QCoreApplication::translate("orvella::PageText", "completed");
    if (status == QLatin1String("failed"))
        return QCoreApplication::translate("orvella::PageText", "failed");
    if (status == QLatin1String("skipped"))
        return QCoreApplication::translate("orvella::PageText", "skipped");
    // An unknown status, including the "?" that history_line_text puts in for an absent one, is
    // shown unchanged.
    return status;
}

// A summary passed in is used as it is, without checking it against `record`; only without one is
// the record parsed, which may read the disk. Icon, age and status come from the record in either
// case.
QString history_line_text(const QJsonObject& record, qint64 now,
                          const std::optional<PlaylistSummary>& playlist) {
    const QString filename = record.contains(QStringLiteral("filename"))
                                 ? record.value(QStringLiteral("filename")).toVariant().toString()
                                 : QStringLiteral("?");
    // An absent size, or one that is not a number, reads as 0.
    const double size = record.value(QStringLiteral("filesize_bytes")).toDouble(0);
    const QString status = record.contains(QStringLiteral("status"))
                               ? record.value(QStringLiteral("status")).toString()
                               : QStringLiteral("?");
    const auto timestamp =
        static_cast<qint64>(std::trunc(record.value(QStringLiteral("timestamp")).toDouble(0)));
    const QString type = record.value(QStringLiteral("type")).toString();
    // This icon stays for types not named below.
    QString icon = QStringLiteral("\U0001F4C1");
    if (type == QLatin1String("audio"))
        icon = QStringLiteral("\U0001F3B5");
    else if (type == QLatin1String("video"))
        icon = QStringLiteral("\U0001F3AC");
    else if (type == QLatin1String("playlist"))
        icon = QStringLiteral("\U0001F4CB");
    const QString tail = QStringLiteral("  |  ") + history_age_text(now, timestamp).rightJustified(10) +
                         QStringLiteral("  |  ") + history_status_mark(status) + QLatin1Char(' ') +
                         history_status_text(status);
    // A playlist's name already carries its size.
    const std::optional<PlaylistSummary> list = playlist ? playlist : playlist_summary(record);
    if (list)
        return icon + QStringLiteral("  ") + playlist_title_text(*list) + tail;
    // A skipped download saved nothing, so it has no size to show.
    const QString size_text =
        status == QLatin1String("skipped") && size == 0 ? QStringLiteral("\u2014") : history_size_text(size);
    return icon + QStringLiteral("  ") + filename + QStringLiteral("  |  ") + size_text.rightJustified(8) +
           tail;
}

// Shows a size only above 1000000 bytes: 3 items with 2500000 bytes give "(3 items, 2.5 MB
// total)", and with 900000 bytes just "(3 items)".
QString history_summary_text(qsizetype count, double total_bytes) {
    QString total;
    if (total_bytes > 1e9)
        total = fixed_text(total_bytes / 1e9, 1) + QStringLiteral(" GB");
    else if (total_bytes > 1e6)
        total = fixed_text(total_bytes / 1e6, 1) + QStringLiteral(" MB");
    if (total.isEmpty())
        return QCoreApplication::translate("orvella::PageText", "(%1 items)").arg(count);
    return QCoreApplication::translate("orvella::PageText", "(%1 items, %2 total)").arg(count).arg(total);
}

} // namespace orvella
