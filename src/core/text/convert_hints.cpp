/*
 * Turns FFmpeg error text into one plain-words hint by testing a fixed list of patterns against
 * it, line by line. A rule's place in the list outranks a line's place in the text, and the first
 * hit ends the search. The result carries the rule's kind, its hint translated at that moment, and
 * the matching line with its log prefix cut off.
 */
#include "core/text/convert_hints.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace orvella {

namespace {

struct Rule {
    const char* kind;
    // Alternatives in plain ASCII, found anywhere in a line and in either letter case.
    const char* pattern;
    const char* hint;
};

// First match wins: a cut-off MP4 says "moov atom not found" before the general "Invalid data".
const Rule RULES[] = {
    {"disk_full", "No space left on device|Disk quota exceeded",
     QT_TRANSLATE_NOOP("orvella::ConvertHints", "The disk is full. Free some space or choose another output "
                                                "folder.")},
    {"permission", "Permission denied|Read-only file system|Operation not permitted",
     QT_TRANSLATE_NOOP("orvella::ConvertHints",
                       "No permission to write there. Choose another output folder.")},
    {"loudness", "loudnorm scan failed|no JSON in output",
     QT_TRANSLATE_NOOP("orvella::ConvertHints", "The loudness could not be measured; the file may have no "
                                                "sound. Try again without loudness levelling.")},
    {"incomplete", "moov atom not found|partial file|End of file|Truncated",
     QT_TRANSLATE_NOOP("orvella::ConvertHints", "The file is incomplete, perhaps an unfinished download or "
                                                "copy. Get the file again.")},
    {"unsupported",
     "Unknown encoder|Unknown decoder|Encoder not found|Decoder not found|are supported for|"
     "not currently supported in container|Could not find tag for codec|codec not currently supported|"
     "experimental codecs are not enabled|not a suitable output format|Unable to find a suitable output "
     "format|Unsupported codec|does not support|incorrect codec parameters",
     QT_TRANSLATE_NOOP("orvella::ConvertHints", "The chosen format cannot hold this audio or video. Choose "
                                                "another format.")},
    {"missing", "No such file or directory",
     QT_TRANSLATE_NOOP("orvella::ConvertHints", "The file is no longer there; it was moved or deleted.")},
    {"unreadable",
     "Invalid data found when processing input|could not find codec parameters|"
     "Failed to read frame size|misdetection possible|EBML header parsing failed",
     QT_TRANSLATE_NOOP("orvella::ConvertHints",
                       "This is not a media file FFmpeg can read, or it is damaged.")},
};

} // namespace

std::optional<ConvertHint> convert_error_hint(const QString& error) {
    // Compiled on the first call and kept. Entry r belongs to RULES[r], so the two must stay in
    // the same order.
    static const auto patterns = [] {
        QList<QRegularExpression> list;
        for (const Rule& rule : RULES)
            list << QRegularExpression(QString::fromLatin1(rule.pattern),
                                       QRegularExpression::CaseInsensitiveOption);
        return list;
    }();
    static const QRegularExpression context(QStringLiteral("^\\[[^\\]]+ @ 0x[0-9a-fA-F]+\\] *"));
    // FFmpeg redraws its progress line with a bare carriage return, so splitting there too keeps
    // progress output out of the quoted line.
    const QStringList lines =
        error.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
    // Rules outside, lines inside: for "out.mp4: No such file or directory" followed by "No space
    // left on device", r = 0 hits the second line and gives disk_full, though the first line would
    // match a later rule.
    for (qsizetype r = 0; r < patterns.size(); ++r) {
        for (const QString& raw : lines) {
            if (!patterns[r].match(raw).hasMatch())
                continue;
            // Trimmed first, because the prefix pattern is anchored to the start: "  [mov @
            // 0x55d0] moov atom not found" becomes "moov atom not found".
            QString line = raw.trimmed();
            line.remove(context);
            return ConvertHint{QString::fromLatin1(RULES[r].kind),
                               QCoreApplication::translate("orvella::ConvertHints", RULES[r].hint), line};
        }
    }
    return std::nullopt;
}

} // namespace orvella
