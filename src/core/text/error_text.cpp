#include "core/text/error_text.h"

#include <QRegularExpression>
#include <QStringView>

namespace orvella {

namespace {

const QString TRACEBACK_HEADER = QStringLiteral("Traceback (most recent call last):");
const QString ELISION = QStringLiteral("\n[...]\n");

// The last non-empty line of `text`, found from the end so a huge text is not split.
QString last_line(const QString& text) {
    qsizetype end = text.size();
    while (end > 0) {
        const qsizetype start = text.lastIndexOf(QLatin1Char('\n'), end - 1) + 1;
        const QString line = text.mid(start, end - start).trimmed();
        if (!line.isEmpty())
            return line;
        end = start - 1;
    }
    return {};
}

// Leading characters of `text` whose UTF-8 form has at most `max_bytes`, never half a pair.
QString utf8_left(QStringView text, qsizetype max_bytes) {
    qsizetype bytes = 0;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            size = 4;
        if (bytes + size > max_bytes)
            break;
        bytes += size;
        if (size == 4)
            ++i;
    }
    return text.left(i).toString();
}

// Trailing characters of `text` within `max_bytes` of UTF-8, never half a pair.
QString utf8_right(QStringView text, qsizetype max_bytes) {
    qsizetype bytes = 0;
    qsizetype i = text.size();
    while (i > 0) {
        const char16_t c = text[i - 1].unicode();
        qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        qsizetype step = 1;
        if (QChar::isLowSurrogate(c) && i > 1 && text[i - 2].isHighSurrogate()) {
            size = 4;
            step = 2;
        }
        if (bytes + size > max_bytes)
            break;
        bytes += size;
        i -= step;
    }
    return text.mid(i).toString();
}

} // namespace

QString short_error_text(const QString& text, qsizetype max_bytes) {
    // A traceback says where the program failed, not what went wrong: its last line does.
    if (text.contains(TRACEBACK_HEADER))
        return utf8_left(last_line(text), max_bytes);
    if (text.size() * 3 <= max_bytes || text.toUtf8().size() <= max_bytes)
        return text;

    // The first error line says what failed; the last lines say how it ended.
    qsizetype first_at = text.indexOf(QLatin1String("ERROR:"));
    if (first_at > 0 && text.at(first_at - 1) != QLatin1Char('\n'))
        first_at = -1;
    if (first_at < 0)
        first_at = 0;
    qsizetype first_end = text.indexOf(QLatin1Char('\n'), first_at);
    if (first_end < 0)
        first_end = text.size();
    const QString first =
        utf8_left(QStringView(text).mid(first_at, first_end - first_at).trimmed(), max_bytes / 4);

    const qsizetype budget = max_bytes - first.toUtf8().size() - ELISION.size();
    QStringView rest = QStringView(text).mid(first_end);
    QString last = utf8_right(rest, budget);
    // Start the tail at a whole line when one begins inside it.
    const qsizetype line_start = last.indexOf(QLatin1Char('\n'));
    if (line_start >= 0 && line_start + 1 < last.size())
        last = last.mid(line_start + 1);
    return first + ELISION + last.trimmed();
}

QString shown_error_text(const QString& text) {
    // "...; please report this issue on https://... , filling out the appropriate issue template.
    // Confirm you are on the latest version using yt-dlp -U" ends the engine's line.
    static const QRegularExpression request(
        QStringLiteral("(?:[ \\t]*;[ \\t]*|[ \\t]+|^)[Pp]lease report this issue\\b[^\\n]*|"
                       "[ \\t]*\\bConfirm you are on the latest version using[^\\n]*-U\\b\\.?"),
        QRegularExpression::MultilineOption);
    QString shown = text;
    shown.remove(request);
    return shown.trimmed();
}

} // namespace orvella
