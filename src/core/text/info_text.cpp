/*
 * Formats what is known of an address into the rich text of a preview box. `info_html` assembles
 * the box from ready values, while `info_format_note` and `info_heights_text` draw such values out
 * of an engine's JSON record. `info_error_html` makes the failure text instead. Text from outside
 * is HTML-escaped at the point where it joins the markup, so the helpers return plain text and
 * callers must not escape it beforehand.
 */
#include "core/text/info_text.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QJsonArray>
#include <QList>

#include "core/text/error_text.h"
#include "core/text/numbers.h"

namespace orvella {

// The range test is written as a negated "less than" so that NaN is refused too. 3725 seconds are
// 62 minutes and 5 seconds, then "1h02m05s"; 45 seconds give "0m45s".
QString info_length_text(const QVariant& length_sec) {
    // Lengths no item has are not shown, as unknown ones are not.
    if (!length_sec.isValid() || length_sec.toDouble() == 0 || !(std::abs(length_sec.toDouble()) < 1e15))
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

QString info_html(const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                  const QString& format_note, bool audio, const QString& resolution, const QString& offered) {
    const QString mins = info_length_text(length_sec);
    // A size of zero is treated like an absent one and shown as unknown.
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
    // Whole sentences are translated for each mode, so a translation is free to place the
    // resolution where its grammar needs it.
    const QString mode =
        audio ? QCoreApplication::translate("orvella::PageText", "Audio-only mode. Resolution: %1")
              : QCoreApplication::translate("orvella::PageText", "Video mode. Resolution: %1");
    text += QStringLiteral("<br><i>") + mode.arg(resolution.toHtmlEscaped()) + QStringLiteral("</i>");
    if (!offered.isEmpty())
        text +=
            QStringLiteral("<br>") +
            QCoreApplication::translate("orvella::PageText", "Resolutions: %1").arg(offered.toHtmlEscaped());
    return text;
}

// In video mode a known height wins over any note. Otherwise the engine's note is used if it
// describes the format, and `fmt` is the last resort.
QString info_format_note(const QJsonObject& info, bool audio_only, const QString& fmt) {
    const double height = info.value(QStringLiteral("height")).toDouble(0);
    if (!audio_only && height > 0)
        return QStringLiteral("%1p").arg(static_cast<int>(height));
    const QString note = info.value(QStringLiteral("format_note")).toString();
    // A stream's audio rendition is listed by its name ("group-English"): that names the
    // language, not the format.
    const bool rendition =
        info.value(QStringLiteral("protocol")).toString().startsWith(QLatin1String("m3u8")) &&
        info.value(QStringLiteral("format_id")).toString().endsWith(QLatin1Char('-') + note);
    // The note of a merged download is that of one of its parts only.
    const bool merged = info.contains(QStringLiteral("requested_formats"));
    // A note "English" with the id "group-English" on an m3u8 protocol is a rendition name, so
    // `fmt` is returned. A merged record's note is refused in video mode but accepted in audio
    // mode.
    return !note.isEmpty() && !rendition && (audio_only || !merged) ? note : fmt;
}

// Entries whose "vcodec" is "none" carry no video and are skipped, while an entry without that key
// still counts. Heights 720, 1080, 720 give "1080p, 720p".
QString info_heights_text(const QJsonObject& info) {
    QList<int> heights;
    for (const QJsonValue value : info.value(QStringLiteral("formats")).toArray()) {
        const QJsonObject format = value.toObject();
        const int height = static_cast<int>(format.value(QStringLiteral("height")).toDouble(0));
        if (height > 0 && format.value(QStringLiteral("vcodec")).toString() != QLatin1String("none") &&
            !heights.contains(height))
            heights << height;
    }
    // One height is the one the format note gives already.
    if (heights.size() < 2)
        return QString();
    std::sort(heights.begin(), heights.end(), std::greater<>());
    QStringList parts;
    for (const int height : std::as_const(heights))
        parts << QStringLiteral("%1p").arg(height);
    return parts.join(QStringLiteral(", "));
}

// The report request is cut from the raw text first and the rest escaped afterwards, so the
// pattern matches the engine's own characters and not HTML entities.
QString info_error_html(const QString& error) {
    return QStringLiteral("<span style='color:#a62929;'>") +
           QCoreApplication::translate("orvella::PageText", "Error: %1")
               .arg(shown_error_text(error).toHtmlEscaped()) +
           QStringLiteral("</span>");
}

} // namespace orvella
