/*
 * Parses what a user types for a time range, a speed limit and subtitle languages. Each parser
 * trims its input and either returns a usable value or reports that the text is malformed; empty
 * text means no range or no limit, but is refused as a language list. The range parser splits at
 * the dash and leaves both halves to the clock parser.
 */
#include "core/text/input_text.h"

#include <cmath>

#include <QCoreApplication>
#include <QRegularExpression>

namespace orvella {

// The groups fill from the right: "1:30" sets minutes and seconds and gives 90, and a bare "90"
// sets only the seconds.
std::optional<double> parse_clock(const QString& text) {
    static const QRegularExpression clock(QStringLiteral("^(?:(?:(\\d+):)?(\\d{1,2}):)?(\\d+(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch m = clock.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const double hours = m.captured(1).isEmpty() ? 0 : m.captured(1).toDouble();
    const double minutes = m.captured(2).isEmpty() ? 0 : m.captured(2).toDouble();
    const double seconds = m.captured(3).toDouble();
    // Within a clock reading, minutes and seconds stay under 60; a bare number may be any size.
    const bool has_minutes = !m.captured(2).isEmpty();
    if (has_minutes && seconds >= 60)
        return std::nullopt;
    // Minutes are limited only when hours are given: "90:00" is 5400 seconds, while "1:90:00" is
    // refused.
    if (!m.captured(1).isEmpty() && minutes >= 60)
        return std::nullopt;
    return hours * 3600 + minutes * 60 + seconds;
}

ParsedRange parse_time_range(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const auto malformed = [&trimmed] {
        return ParsedRange{std::nullopt,
                           QCoreApplication::translate("orvella::DownloadExtras",
                                                       "The time range “%1” is not understood. Use a start "
                                                       "and an end such as 1:30-2:45 or 90-165, or 1:30- for "
                                                       "the rest.")
                               .arg(trimmed)};
    };
    // Exactly one dash is allowed. A leading one, as in "-90", leaves an empty start, which
    // parse_clock then refuses.
    const qsizetype dash = trimmed.indexOf(QLatin1Char('-'));
    if (dash < 0 || trimmed.indexOf(QLatin1Char('-'), dash + 1) >= 0)
        return malformed();
    const auto start = parse_clock(trimmed.left(dash));
    const QString end_text = trimmed.mid(dash + 1).trimmed();
    if (!start)
        return malformed();
    // The pattern admits no sign, so a parsed end is never negative and -1 can stand for "to the
    // end".
    if (end_text.isEmpty())
        return {std::pair{*start, -1.0}, {}};
    const auto end = parse_clock(end_text);
    if (!end)
        return malformed();
    // "2:45-1:30" compares 90 with 165 and fails here; equal times fail too.
    if (*end <= *start)
        return {std::nullopt,
                QCoreApplication::translate("orvella::DownloadExtras",
                                            "The time range “%1” ends before it starts. The end must come "
                                            "after the start.")
                    .arg(trimmed)};
    return {std::pair{*start, *end}, {}};
}

// An empty result means either no limit or a malformed text, so the caller must read `ok` to tell
// them apart. `ok` is written without a test and must not be null.
std::optional<qint64> parse_rate_limit(const QString& text, bool* ok) {
    static const QRegularExpression rate(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*([KMG]?)(?:i?B)?(?:/s)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    *ok = true;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QRegularExpressionMatch m = rate.match(trimmed);
    if (!m.hasMatch()) {
        *ok = false;
        return std::nullopt;
    }
    double bytes = m.captured(1).toDouble();
    const QString unit = m.captured(2).toUpper();
    const int power = unit == QLatin1String("K")   ? 1
                      : unit == QLatin1String("M") ? 2
                      : unit == QLatin1String("G") ? 3
                                                   : 0;
    // "1.5M" becomes 1.5 * 1024 * 1024 = 1572864. The "B", "iB" and "/s" endings do not change the
    // factor, so "2MB/s" equals "2M".
    bytes *= std::pow(1024.0, power);
    // Under one kilobyte a second nothing useful arrives; the engine takes it but stalls.
    if (bytes < 1024 || bytes > 1e13) {
        *ok = false;
        return std::nullopt;
    }
    // The upper bound checked above keeps this well within qint64.
    return static_cast<qint64>(std::llround(bytes));
}

// Keeps the typed order and letter case. Empty pieces, as in "en,,pt,", are skipped, but one
// malformed code rejects the whole list.
std::optional<QStringList> parse_subtitle_langs(const QString& text) {
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]{2,3}(?:-[A-Za-z0-9]{2,8})*$"));
    QStringList langs;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString lang = part.trimmed();
        if (lang.isEmpty())
            continue;
        if (!code.match(lang).hasMatch())
            return std::nullopt;
        // The comparison is case-sensitive, so "en" and "EN" are both kept.
        if (!langs.contains(lang))
            langs << lang;
    }
    if (langs.isEmpty())
        return std::nullopt;
    return langs;
}

} // namespace orvella
