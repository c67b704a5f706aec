/*
 * Runs the command-line download engine as a child process and turns its output into progress
 * events, saved file paths and a JSON record. An OptionRecord becomes arguments through
 * engine_arguments and engine_command_line, and Engine::extract_info starts the program with them.
 * Markers put into the arguments come back in the output, where extract_info tells them apart and
 * passes events to the progress hooks. The last unrecognised line of standard output is taken as
 * the information record, and standard error supplies the error text. Other threads can stop a run
 * through abort or interrupt, which share the process handle with extract_info under
 * _process_lock.
 */
#include "core/engine/engine.h"

#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include "core/convert/ffmpeg_utils.h"
#include "core/engine/live_stream.h"
#include "core/text/error_text.h"
#include "core/text/numbers.h"

#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

namespace orvella {

namespace {

// Milliseconds that extract_info waits between asking the process to terminate and killing it.
constexpr int ABORT_GRACE_MS = 500;
constexpr qint64 ENGINE_OUTPUT_LIMIT = 256LL * 1024 * 1024; // bytes of standard output
constexpr qsizetype ENGINE_ERROR_KEPT = 64 * 1024;          // last bytes of standard error

// A false value without an `off` flag gives an empty string, not a missing one, so the caller has
// to remove empty strings from its list. engine_arguments does that at its end.
QString bool_flag(const QVariant& value, const char* on, const char* off = nullptr) {
    if (value.toBool())
        return QString::fromLatin1(on);
    return off ? QString::fromLatin1(off) : QString();
}

// Maps one post-processor record to command-line flags by its "key". An unknown key throws, so a
// new post-processor has to be added here before a page can ask for it.
QStringList postprocessor_arguments(const OptionRecord& pp) {
    const QString key = pp.value(QStringLiteral("key")).toString();
    if (key == QLatin1String("FFmpegExtractAudio")) {
        return {QStringLiteral("-x"), QStringLiteral("--audio-format"),
                pp.value(QStringLiteral("preferredcodec")).toString(), QStringLiteral("--audio-quality"),
                pp.value(QStringLiteral("preferredquality")).toString()};
    }
    // Gives an empty list when neither switch is set, which adds nothing to the command line.
    if (key == QLatin1String("FFmpegMetadata")) {
        QStringList args;
        if (pp.value(QStringLiteral("add_metadata")).toBool())
            args << QStringLiteral("--embed-metadata");
        if (pp.value(QStringLiteral("add_chapters")).toBool())
            args << QStringLiteral("--embed-chapters");
        return args;
    }
    if (key == QLatin1String("FFmpegEmbedSubtitle"))
        return {QStringLiteral("--embed-subs")};
    if (key == QLatin1String("FFmpegSplitChapters"))
        return {QStringLiteral("--split-chapters")};
    if (key == QLatin1String("EmbedThumbnail"))
        return {QStringLiteral("--embed-thumbnail")};
    throw ToolError(
        QCoreApplication::translate("orvella::Engine", "Unknown download engine post-processor: %1")
            .arg(key));
}

// Text of a field for an output template, as the engine writes it.
QString template_value(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        const QVariant v = value.toVariant();
        // A JSON number held as an integer is written without a decimal point or exponent, so an
        // index of 3 gives "3". Other numbers go through float_text.
        if (v.metaType().id() == QMetaType::LongLong || v.metaType().id() == QMetaType::Int)
            return QString::number(v.toLongLong());
        return float_text(d);
    }
    // Null, a missing field, an array and an object all end here, so prepare_filename writes "NA"
    // for a missing field that has no default.
    default:
        return QStringLiteral("NA");
    }
}

// The engine keeps path separators and, on Windows, reserved characters out of file names by
// putting look-alike characters in their place.
QString sanitize_field(QString text) {
    // Replaced on every platform, since a slash in a title would otherwise split the file name
    // into a folder and a name.
    text.replace(QLatin1Char('/'), QChar(0x29F8));
#if defined(Q_OS_WIN)
    const QString reserved = QStringLiteral("\\:*?\"<>|");
    const QString replacement = QStringLiteral("\u29F9\uFF1A\uFF0A\uFF1F\uFF02\uFF1C\uFF1E\uFF5C");
    // The two strings are paired by position, so a character added to one needs its partner at the
    // same index in the other.
    for (qsizetype i = 0; i < reserved.size(); ++i)
        text.replace(reserved[i], replacement[i]);
#endif
    return text;
}

// The longest prefix of `text` that fits in `max_bytes` of UTF-8, as the engine's "B" conversion cuts.
QString utf8_prefix(const QString& text, qint64 max_bytes) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= max_bytes)
        return text;
    // The cut may fall inside a character. With "aé" (61 C3 A9) and a limit of 2 the bytes left
    // are 61 C3; the lead byte C3 needs two bytes and has one, so it is dropped and "a" remains.
    bytes.truncate(static_cast<qsizetype>(max_bytes));
    // Drop a character whose bytes were cut off.
    qsizetype lead = bytes.size() - 1;
    while (lead > 0 && (static_cast<unsigned char>(bytes.at(lead)) & 0xC0) == 0x80)
        --lead;
    // With a limit of 0 no bytes are left and `lead` is -1, so the check is skipped and the result
    // is empty.
    if (lead >= 0) {
        const auto first = static_cast<unsigned char>(bytes.at(lead));
        // The high bits of a UTF-8 lead byte tell how long its character is: F0 and up four bytes,
        // E0 three, C0 two, anything lower one.
        const qsizetype needed = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (bytes.size() - lead < needed)
            bytes.truncate(lead);
    }
    return QString::fromUtf8(bytes);
}

// Picks the most telling message in order: an option the engine does not know, then the text from
// the first line that starts with "ERROR:", then whatever was written, and last the exit status.
// Expects text already passed through without_progress_events, because an error is only found at
// the start of a line.
QString engine_error_text(const QByteArray& err, int code) {
    const QString text = QString::fromUtf8(err);
    static const QRegularExpression no_such_option(
        QStringLiteral("error: no such option: (--[A-Za-z0-9-]+)"));
    if (const QRegularExpressionMatch m = no_such_option.match(text); m.hasMatch())
        return outdated_engine_text(m.captured(1));
    const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("(^|\\n)ERROR:")));
    if (at >= 0) {
        // The pattern also matches the line break before "ERROR:", so the start moves one past it.
        // A match at the very beginning of the text has no such break.
        const qsizetype start = text.at(at) == QLatin1Char('\n') ? at + 1 : at;
        return short_error_text(text.mid(start).trimmed());
    }
    if (!text.trimmed().isEmpty())
        return short_error_text(text.trimmed());
    return QCoreApplication::translate("orvella::Engine", "%1 ended with exit status %2")
        .arg(ENGINE_PROGRAM)
        .arg(code);
}

// The end (one past the closing brace) of the JSON object that starts at `from`, or -1 when the
// text ends first.
qsizetype json_object_end(const QByteArray& text, qsizetype from) {
    // Text that does not start with a brace gives `from` itself, an object of no length. Callers
    // can so tell "no object here" from -1, which means that more text is needed.
    if (from >= text.size() || text.at(from) != '{')
        return from < text.size() ? from : -1;
    // Braces count only outside strings, and a backslash inside a string skips the character after
    // it. For {"a":"}"} the brace in the string is passed over and the result is 9, the full
    // length.
    int depth = 0;
    bool in_string = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char c = text.at(i);
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

// Standard error without the progress events written into it: they are the bridge's own text,
// and one written just before the engine's error ends no line, so the error would not start one.
QByteArray without_progress_events(const QByteArray& err, const QByteArray& marker) {
    QByteArray text;
    qsizetype from = 0;
    for (qsizetype at = err.indexOf(marker); at >= 0; at = err.indexOf(marker, from)) {
        text += err.mid(from, at - from);
        qsizetype end = json_object_end(err, at + marker.size());
        // An unfinished object, or a marker with none after it, is dropped up to the end of its
        // line. The line break itself stays.
        if (end < 0 || end == at + marker.size()) {
            end = err.indexOf('\n', at);
            if (end < 0)
                end = err.size();
        }
        // Puts back the line break that the event took the place of. "note" + event + "ERROR: x"
        // becomes "note" and "ERROR: x" on two lines, so engine_error_text finds the error at a
        // line start.
        if (!text.isEmpty() && !text.endsWith('\n') && end < err.size() && err.at(end) != '\n')
            text += '\n';
        from = end;
    }
    return from == 0 ? err : text + err.mid(from);
}

} // namespace

// Cuts complete marker-plus-object events out of a stream that arrives in arbitrary pieces.
// `pending` belongs to the caller and carries the unfinished rest from one call to the next, so
// the same array must be passed for the whole stream. Text between events is discarded. Each
// returned event still begins with the marker.
QList<QByteArray> take_marker_events(QByteArray& pending, const QByteArray& chunk, const QByteArray& marker,
                                     qsizetype kept) {
    QList<QByteArray> events;
    pending += chunk;
    qsizetype used = 0;
    for (qsizetype at = pending.indexOf(marker); at >= 0; at = pending.indexOf(marker, used)) {
        const qsizetype end = json_object_end(pending, at + marker.size());
        if (end < 0) {
            used = at; // the rest of this event has not come yet
            break;
        }
        events << pending.mid(at, end - at);
        used = end;
    }
    // With no marker left, only the last few bytes matter: they may be the beginning of a marker
    // whose remainder comes with the next chunk. When less than a marker's length is pending, the
    // difference is negative and std::max keeps `used` where it was.
    if (pending.indexOf(marker, used) < 0)
        used = std::max(used, pending.size() - marker.size());
    pending.remove(0, used);
    // A runaway event is dropped rather than kept without bound.
    if (pending.size() > kept)
        pending.clear();
    return events;
}

// Brings the engine's two template shapes into one flat event for the hooks. A "postprocess" line
// gets the status "postprocessing" and its own status moves to "stage"; a "progress" line yields
// the inner object with the playlist fields added. A line with neither key is passed on unchanged.
QJsonObject progress_event(const QJsonObject& line) {
    if (line.contains(QStringLiteral("postprocess"))) {
        const QJsonObject pp = line.value(QStringLiteral("postprocess")).toObject();
        QJsonObject event{{QStringLiteral("status"), QStringLiteral("postprocessing")},
                          {QStringLiteral("postprocessor"), pp.value(QStringLiteral("postprocessor"))},
                          {QStringLiteral("stage"), pp.value(QStringLiteral("status"))}};
        // A playlist's entry keeps saying which it is while it is post-processed.
        for (const QString& key : {QStringLiteral("playlist_index"), QStringLiteral("n_entries")}) {
            if (line.value(key).isDouble())
                event.insert(key, line.value(key));
        }
        return event;
    }
    if (!line.contains(QStringLiteral("progress")))
        return line;
    QJsonObject event = line.value(QStringLiteral("progress")).toObject();
    // The engine writes "NA" for a field an item does not have (a single video has no index).
    for (const QString& key :
         {QStringLiteral("playlist_index"), QStringLiteral("n_entries"), QStringLiteral("filesize")}) {
        // The outer value replaces a field of the same name in the inner object, but only when it
        // is a number, so an "NA" leaves the inner one alone.
        if (line.value(key).isDouble())
            event.insert(key, line.value(key));
    }
    // A playlist's entries carry its title: its History record is named by it.
    if (line.value(QStringLiteral("playlist_title")).isString())
        event.insert(QStringLiteral("playlist_title"), line.value(QStringLiteral("playlist_title")));
    return event;
}

namespace {

// "1.0MiB", "523KiB", "0B" in bytes; -1 when it is not a size.
double aria2c_bytes(const QString& text) {
    // Anchored at both ends, so units outside this list, such as "KB", give -1 although the
    // readout pattern of aria2c_progress_event lets them through.
    static const QRegularExpression size(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)(B|KiB|MiB|GiB|TiB)$"));
    const QRegularExpressionMatch m = size.match(text);
    if (!m.hasMatch())
        return -1;
    const QString unit = m.captured(2);
    const double scale = unit == QLatin1String("KiB")   ? 1024.0
                         : unit == QLatin1String("MiB") ? 1024.0 * 1024
                         : unit == QLatin1String("GiB") ? 1024.0 * 1024 * 1024
                         : unit == QLatin1String("TiB") ? 1024.0 * 1024 * 1024 * 1024
                                                        : 1.0;
    // For "1.5KiB" this is 1.5 * 1024 = 1536.
    return m.captured(1).toDouble() * scale;
}

} // namespace

// Reads aria2c's console readout, which does not pass through the engine's progress templates.
// "[#2089b0 400.0KiB/2.0MiB(19%) CN:1 DL:100.0KiB ETA:1m5s]" gives downloaded_bytes 409600,
// total_bytes 2097152, speed 102400 and eta 65. A line of another form gives no event.
std::optional<QJsonObject> aria2c_progress_event(const QByteArray& line) {
    // The lazy ".*?" passes over fields such as the connection count, while the DL and ETA groups
    // stay optional. A readout without them still matches, with those captures empty.
    static const QRegularExpression readout(QStringLiteral(
        "^\\[#[0-9a-f]+ ([0-9.]+[KMGT]?i?B)/([0-9.]+[KMGT]?i?B)(?:\\([0-9]+%\\))?.*?"
        "(?: DL:([0-9.]+[KMGT]?i?B))?(?: ETA:((?:[0-9]+h)?(?:[0-9]+m)?(?:[0-9]+s)?))?\\]\\s*$"));
    const QRegularExpressionMatch m = readout.match(QString::fromUtf8(line.trimmed()));
    if (!m.hasMatch())
        return std::nullopt;
    const double done = aria2c_bytes(m.captured(1));
    const double total = aria2c_bytes(m.captured(2));
    if (done < 0 || total < 0)
        return std::nullopt;
    QJsonObject event{{QStringLiteral("status"), QStringLiteral("downloading")},
                      {QStringLiteral("downloaded_bytes"), done},
                      {QStringLiteral("aria2c"), true}};
    // A total of zero is left out of the event, so hooks do not see it as a size to divide by.
    if (total > 0)
        event.insert(QStringLiteral("total_bytes"), total);
    // A readout without a speed leaves the capture empty, which aria2c_bytes answers with -1, so
    // the key is then absent.
    if (const double speed = aria2c_bytes(m.captured(3)); speed >= 0)
        event.insert(QStringLiteral("speed"), speed);
    if (!m.captured(4).isEmpty()) {
        static const QRegularExpression parts(QStringLiteral("([0-9]+)([hms])"));
        double eta = 0;
        // Adds up whichever of hours, minutes and seconds are present: "1h2m3s" is 3600 + 120 + 3
        // = 3723.
        for (auto it = parts.globalMatch(m.captured(4)); it.hasNext();) {
            const QRegularExpressionMatch part = it.next();
            const double n = part.captured(1).toDouble();
            eta += part.captured(2) == QLatin1String("h")   ? n * 3600
                   : part.captured(2) == QLatin1String("m") ? n * 60
                                                            : n;
        }
        event.insert(QStringLiteral("eta"), eta);
    }
    return event;
}

// Finds the full size of a download in aria2c's control file. It gives nothing when the file
// cannot be opened, is too short, has another version or holds an implausible number, so a caller
// has to cope with an unknown size.
std::optional<qint64> aria2c_total_length(const QString& control_file) {
    QFile file(control_file);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Version 1: big-endian; version, extension, info hash length and hash, piece length, total length.
    const QByteArray head = file.read(4096);
    // Reads a big-endian number of `bytes` bytes and refuses a range that goes past what was read,
    // which is how a truncated file is noticed.
    const auto number = [&head](qsizetype at, int bytes) -> std::optional<quint64> {
        if (at < 0 || at + bytes > head.size())
            return std::nullopt;
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | static_cast<unsigned char>(head.at(at + i));
        return value;
    };
    const auto version = number(0, 2);
    const auto hash_length = number(6, 4);
    // The limit on the hash length keeps the offset below within the 4096 bytes read: at most 14 +
    // 1024 + 8 = 1046.
    if (!version || *version != 1 || !hash_length || *hash_length > 1024)
        return std::nullopt;
    // The fixed fields take 2 + 4 + 4 bytes before the hash and 4 for the piece length after it,
    // 14 in all. With a 20-byte hash the total length starts at byte 34.
    const auto total = number(14 + static_cast<qsizetype>(*hash_length), 8);
    // Zero counts as unknown, and the upper bound of 2^50 bytes also keeps the cast to a signed
    // number in range.
    if (!total || *total == 0 || *total > (quint64(1) << 50))
        return std::nullopt;
    return static_cast<qint64>(*total);
}

// Explains a flag the engine refused in terms of the setting that produced it. A flag without an
// entry is shown as it is, so a new option in engine_arguments works without one but gives a less
// helpful message.
QString outdated_engine_text(const QString& flag) {
    static const QList<std::pair<const char*, const char*>> names = {
        {"--write-subs", QT_TRANSLATE_NOOP("orvella::Engine", "Subtitles")},
        {"--sub-langs", QT_TRANSLATE_NOOP("orvella::Engine", "Subtitles")},
        {"--embed-subs", QT_TRANSLATE_NOOP("orvella::Engine", "Subtitles")},
        {"--embed-chapters", QT_TRANSLATE_NOOP("orvella::Engine", "Chapters")},
        {"--split-chapters", QT_TRANSLATE_NOOP("orvella::Engine", "Split by chapters")},
        {"--sponsorblock-mark", "SponsorBlock"},
        {"--sponsorblock-remove", "SponsorBlock"},
        {"--sponsorblock-api", "SponsorBlock"},
        {"--download-sections", QT_TRANSLATE_NOOP("orvella::Engine", "Time range")},
        {"--force-keyframes-at-cuts", QT_TRANSLATE_NOOP("orvella::Engine", "Time range")},
        {"--limit-rate", QT_TRANSLATE_NOOP("orvella::Engine", "Speed limit")},
        {"--sleep-interval", QT_TRANSLATE_NOOP("orvella::Engine", "Pause between playlist entries")},
        {"--js-runtimes", QT_TRANSLATE_NOOP("orvella::Engine", "JavaScript runtime")},
        {"--impersonate", QT_TRANSLATE_NOOP("orvella::Engine", "Browser impersonation")},
        {"--concurrent-fragments", QT_TRANSLATE_NOOP("orvella::Engine", "Fragments at once")},
        {"--downloader", "aria2c"},
        {"--downloader-args", "aria2c"},
        {"--retry-sleep", QT_TRANSLATE_NOOP("orvella::Engine", "Retry pause")},
        {"--proxy", QT_TRANSLATE_NOOP("orvella::Engine", "Proxy")},
        {"--live-from-start", QT_TRANSLATE_NOOP("orvella::Engine", "From the start")},
        {"--wait-for-video", QT_TRANSLATE_NOOP("orvella::Engine", "Wait for scheduled streams")},
    };
    QString option = flag;
    for (const auto& [engine_flag, name] : names) {
        if (flag == QLatin1String(engine_flag)) {
            option = QCoreApplication::translate("orvella::Engine", name);
            break;
        }
    }
    // Both texts are filled in by one arg call, so a "%1" or "%2" within the first is not taken
    // for a placeholder.
    return QCoreApplication::translate("orvella::Engine",
                                       "The download engine is too old for the option “%1” (%2). Update "
                                       "the engine (About → Update engine), or turn the option off.")
        .arg(option, flag);
}

// Rebuilds a title the way it appears in a file name, in three passes: clock times, single
// characters, then line breaks. The clock pass must come first, because the second turns each
// remaining colon into its full-width form. "At 12:30: a/b" becomes "At 12_30： a⧸b".
QString engine_name_text(const QString& text) {
    if (text.isEmpty())
        return text;
    static const QRegularExpression clock(QStringLiteral("[0-9]+(?::[0-9]+)+"));
    QString timed;
    qsizetype last = 0;
    for (auto it = clock.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        timed += QStringView(text).mid(last, m.capturedStart() - last);
        timed += m.captured(0).replace(QLatin1Char(':'), QLatin1Char('_'));
        last = m.capturedEnd();
    }
    timed += QStringView(text).mid(last);
    // A line break becomes a marked space: runs of them are one, and none is kept at either end.
    const QChar mark(0xE000);
    // The private-use mark tells a space that stands for a line break from one that was in the
    // title. Only the former are merged and trimmed below.
    QString result;
    // The ASCII characters listed here have full-width twins exactly 0xFEE0 higher, for example
    // ":" 0x3A and 0xFF1A. Control characters other than the line break are dropped.
    for (const QChar c : std::as_const(timed)) {
        if (c == QLatin1Char('\n'))
            result += QString(mark) + QLatin1Char(' ');
        else if (c == QLatin1Char('/'))
            result += QChar(0x29F8);
        else if (c == QLatin1Char('\\'))
            result += QChar(0x29F9);
        else if (QStringView(u"\"*:<>?|").contains(c))
            result += QChar(c.unicode() + 0xFEE0);
        else if (c.unicode() >= 32 && c.unicode() != 127)
            result += c;
    }
    static const QRegularExpression repeated(QStringLiteral("(?:\uE000 ){2,}"));
    // Spaces, underscores and hyphens at an end go only together with a marked space. A title of
    // "- x" keeps its hyphen, while a line break followed by "- x" leaves "x".
    static const QRegularExpression ends(
        QStringLiteral("^\uE000 (?:\uE000 |[ _-])*|(?:\uE000 |[ _-])*\uE000 $"));
    // The marks have to be removed last, as both patterns depend on them.
    result.replace(repeated, QStringLiteral("\uE000 "));
    result.remove(ends);
    result.remove(mark);
    // A title made up only of removed characters still needs a name. An empty input returned
    // earlier and stays empty.
    return result.isEmpty() ? QStringLiteral("_") : result;
}

// Replaces the general not-found message with one that says how to install the engine. The type
// stays NotFoundError, so callers can catch it as before.
QString find_engine() {
    try {
        return find_binary(ENGINE_PROGRAM);
    } catch (const NotFoundError&) {
        throw NotFoundError(
            QCoreApplication::translate("orvella::Engine",
                                        "The download engine %1 was not found. Install it with: sudo apt "
                                        "install %1 (or put the %1 program into the bin folder next to "
                                        "this application).")
                .arg(ENGINE_PROGRAM));
    }
}

// Translates the option record into flags, in the order in which the record lists its items. An
// unknown key throws instead of being ignored, so every key that a page sets needs a branch here,
// including those the engine itself has no use for.
QStringList engine_arguments(const OptionRecord& opts) {
    QStringList args;
    QStringList raw; // the user's own options, last so that they can change the page's
    for (const auto& [key, value] : opts.items()) {
        if (key == QLatin1String("noplaylist"))
            args << bool_flag(value, "--no-playlist", "--yes-playlist");
        else if (key == QLatin1String("quiet"))
            args << bool_flag(value, "--quiet", "--no-quiet");
        else if (key == QLatin1String("no_warnings"))
            args << bool_flag(value, "--no-warnings");
        else if (key == QLatin1String("download_archive"))
            args << QStringLiteral("--download-archive") << value.toString();
        else if (key == QLatin1String("writethumbnail"))
            args << bool_flag(value, "--write-thumbnail", "--no-write-thumbnail");
        else if (key == QLatin1String("format"))
            args << QStringLiteral("-f") << value.toString();
        else if (key == QLatin1String("outtmpl"))
            args << QStringLiteral("-o") << value.toString();
        else if (key == QLatin1String("merge_output_format"))
            args << QStringLiteral("--merge-output-format") << value.toString();
        else if (key == QLatin1String("postprocessors")) {
            // A value holding another type than a list of OptionRecord converts to an empty list,
            // and no post-processor is added.
            for (const OptionRecord& pp : value.value<QList<OptionRecord>>())
                args << postprocessor_arguments(pp);
        } else if (key == QLatin1String("cookiefile"))
            args << QStringLiteral("--cookies") << value.toString();
        else if (key == QLatin1String("cookiesfrombrowser"))
            args << QStringLiteral("--cookies-from-browser") << value.toStringList().value(0);
        else if (key == QLatin1String("impersonate"))
            args << QStringLiteral("--impersonate") << value.toString();
        else if (key == QLatin1String("extract_flat"))
            args << bool_flag(value, "--flat-playlist", "--no-flat-playlist");
        else if (key == QLatin1String("playlistend"))
            args << QStringLiteral("--playlist-end") << QString::number(value.toInt());
        else if (key == QLatin1String("skip_download"))
            args << bool_flag(value, "--skip-download");
        else if (key == QLatin1String("writesubtitles"))
            args << bool_flag(value, "--write-subs", "--no-write-subs");
        else if (key == QLatin1String("subtitleslangs"))
            args << QStringLiteral("--sub-langs") << value.toStringList().join(QLatin1Char(','));
        else if (key == QLatin1String("outtmpl_chapter"))
            args << QStringLiteral("-o") << QStringLiteral("chapter:") + value.toString();
        else if (key == QLatin1String("sponsorblock_mark"))
            args << QStringLiteral("--sponsorblock-mark") << value.toStringList().join(QLatin1Char(','));
        else if (key == QLatin1String("sponsorblock_remove"))
            args << QStringLiteral("--sponsorblock-remove") << value.toStringList().join(QLatin1Char(','));
        else if (key == QLatin1String("sponsorblock_api"))
            args << QStringLiteral("--sponsorblock-api") << value.toString();
        else if (key == QLatin1String("download_ranges"))
            args << QStringLiteral("--download-sections") << value.toString();
        else if (key == QLatin1String("force_keyframes_at_cuts"))
            args << bool_flag(value, "--force-keyframes-at-cuts", "--no-force-keyframes-at-cuts");
        else if (key == QLatin1String("ratelimit"))
            args << QStringLiteral("--limit-rate") << QString::number(value.toLongLong());
        else if (key == QLatin1String("sleep_interval"))
            args << QStringLiteral("--sleep-interval") << QString::number(value.toInt());
        else if (key == QLatin1String("js_runtimes"))
            args << QStringLiteral("--js-runtimes") << value.toString();
        else if (key == QLatin1String("playlist_items"))
            args << QStringLiteral("--playlist-items") << value.toString();
        else if (key == QLatin1String("socket_timeout"))
            args << QStringLiteral("--socket-timeout") << QString::number(value.toInt());
        else if (key == QLatin1String("concurrent_fragment_downloads"))
            args << QStringLiteral("--concurrent-fragments") << QString::number(value.toInt());
        else if (key == QLatin1String("external_downloader") ||
                 key == QLatin1String("external_downloader_args") || key == QLatin1String("retry_sleep")) {
            // One "protocol:value" argument per entry.
            const QString flag = key == QLatin1String("external_downloader") ? QStringLiteral("--downloader")
                                 : key == QLatin1String("external_downloader_args")
                                     ? QStringLiteral("--downloader-args")
                                     : QStringLiteral("--retry-sleep");
            // The map is sorted by key, so the arguments come in key order and not in the order in
            // which the entries were set.
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                args << flag << it.key() + QLatin1Char(':') + it.value().toString();
        } else if (key == QLatin1String("proxy"))
            args << QStringLiteral("--proxy") << value.toString();
        else if (key == QLatin1String("format_sort"))
            args << QStringLiteral("-S") << value.toStringList().join(QLatin1Char(','));
        else if (key == QLatin1String("live_from_start"))
            args << bool_flag(value, "--live-from-start", "--no-live-from-start");
        else if (key == QLatin1String("wait_for_video"))
            args << QStringLiteral("--wait-for-video") << value.toString();
        else if (key == QLatin1String("retries"))
            args << QStringLiteral("--retries") << QString::number(value.toInt());
        else if (key == QLatin1String("fragment_retries"))
            args << QStringLiteral("--fragment-retries") << QString::number(value.toInt());
        else if (key == QLatin1String("extra_args"))
            raw = value.toStringList();
        else if (key == QLatin1String("progress_hooks"))
            continue; // served by the bridge itself
        else
            throw ToolError(
                QCoreApplication::translate("orvella::Engine", "Unknown download engine option: %1")
                    .arg(key));
    }
    // Drops the empty strings that bool_flag returns for a switched-off option without an opposite
    // flag. It is done before the user's own options are appended, so those are passed on exactly
    // as given.
    args.removeAll(QString());
    return args + raw;
}

// Gives "n/a" for a missing engine, a crash, a non-zero exit status or empty output, so a caller
// showing the version needs no error handling of its own.
QString engine_version(int timeout_ms) {
    try {
        const CapturedRun run = run_captured(find_engine(), {QStringLiteral("--version")}, timeout_ms);
        const QString text = QString::fromUtf8(run.out).trimmed();
        if (run.crashed || run.exit_code != 0 || text.isEmpty())
            return QStringLiteral("n/a");
        return text.section(QLatin1Char('\n'), 0, 0).trimmed();
    } catch (const std::exception&) {
        return QStringLiteral("n/a");
    }
}

// Asks the given program whether it has a usable Chrome target. Any failure counts as no,
// including an engine that does not know the option and exits with an error.
bool engine_can_impersonate(const QString& program) {
    try {
        const CapturedRun run = run_captured(
            program, {QStringLiteral("--ignore-config"), QStringLiteral("--list-impersonate-targets")},
            15000);
        if (run.crashed || run.exit_code != 0)
            return false;
        // One line per target; targets whose transport is missing say "(unavailable)".
        for (const QString& line : QString::fromUtf8(run.out).split(QLatin1Char('\n'))) {
            if (line.trimmed().startsWith(QLatin1String("Chrome"), Qt::CaseInsensitive) &&
                !line.contains(QLatin1String("unavailable"), Qt::CaseInsensitive))
                return true;
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// The hooks are taken out of the record once, here. With no "progress_hooks" entry the list is
// empty and events go nowhere.
Engine::Engine(OptionRecord opts)
    : _opts(std::move(opts)) {
    _hooks = _opts.value(QStringLiteral("progress_hooks")).value<QList<ProgressHook>>();
}

Engine::~Engine() {
    abort();
}

// Cancels the run from any thread. The flag is set before the handle is looked up, so a cancel
// that arrives before the handle is published is still seen by extract_info, before the start or
// while the output is read. extract_info does not clear the flag, so a later call on the same
// object throws at once.
void Engine::abort() {
    _aborted = true;
    std::shared_ptr<ProcessHandle> handle;
    {
        std::lock_guard guard(_process_lock);
        // Copying the shared pointer keeps the handle alive after the lock is released, even if
        // extract_info resets _process meanwhile.
        handle = _process;
    }
    if (handle)
        handle->terminate();
}

// Asks the engine to finish early, without cancelling. Unlike after abort, extract_info does not
// throw EngineAborted; it reads on to the end of the output and judges the result as usual.
void Engine::interrupt() {
    _interrupted = true;
    std::shared_ptr<ProcessHandle> handle;
    {
        std::lock_guard guard(_process_lock);
        handle = _process;
    }
    if (handle)
        handle->interrupt();
}

// Builds the full argument list. Order matters: the user's own options come at the end of
// engine_arguments, the output settings that extract_info relies on follow them, and the address
// is last.
QStringList engine_command_line(const OptionRecord& opts, const QString& url, bool download) {
    // The program reads no configuration of the user's. A single item stops at the first error;
    // a playlist download goes on past a failing entry, which is reported on its own.
    const bool whole_playlist = download && opts.contains(QStringLiteral("noplaylist")) &&
                                !opts.value(QStringLiteral("noplaylist")).toBool();
    QStringList args = {QStringLiteral("--ignore-config"), whole_playlist
                                                               ? QStringLiteral("--ignore-errors")
                                                               : QStringLiteral("--abort-on-error")};
    args << engine_arguments(opts);
    // Asks for one JSON record for the item or the whole playlist. This option alone makes the
    // engine simulate, which is why a download adds --no-simulate below.
    args << QStringLiteral("--dump-single-json");
    if (download) {
        // A saved file carries the time it was saved, not the server's date, and names itself
        // once it is in its final place.
        args << QStringLiteral("--no-simulate") << QStringLiteral("--no-mtime") << QStringLiteral("--print")
             << QStringLiteral("after_move:") + ENGINE_SAVED_MARKER + QStringLiteral("%(filepath)j");
        // Whether the item is a live stream, as the site reports it, before its download begins.
        args << QStringLiteral("--print")
             << QStringLiteral("video:") + ENGINE_LIVE_MARKER +
                    QStringLiteral("{\"is_live\":%(is_live)j,\"live_status\":%(live_status)j}");
        if (opts.contains(QStringLiteral("download_archive"))) {
            // The generic extractor names a direct link by its file name, so "video.mp4" of
            // another site would count as downloaded: its archive line names the address (without
            // the fragment, which no server sees). A feed's own entry id stays as it is.
            args << QStringLiteral("--parse-metadata") << ENGINE_GENERIC_ID_RULE;
            // Said as each item passes the archive and starts, so that a download of the same
            // item elsewhere can hold it back.
            args << QStringLiteral("--print")
                 << QStringLiteral("video:") + ENGINE_ITEM_MARKER +
                        QStringLiteral("{\"extractor_key\":%(extractor_key)j,\"id\":%(id)j}");
        }
    }
    // Progress has to be asked for explicitly, because the engine is quiet when it prints JSON or
    // fields. One event per line lets extract_info read standard output line by line.
    args << QStringLiteral("--newline") << QStringLiteral("--progress")
         << QStringLiteral("--progress-template") << ENGINE_DOWNLOAD_TEMPLATE
         << QStringLiteral("--progress-template") << ENGINE_POSTPROCESS_TEMPLATE;
    // Ends the options, so an address that begins with a hyphen is not read as one.
    args << QStringLiteral("--") << url;
    return args;
}

// The folder must exist by now, since canonicalFilePath gives an empty string for a path it cannot
// resolve, and _may_be_saved then refuses every file.
void Engine::set_saved_folder(const QString& folder) {
    _saved_folder = QFileInfo(folder).canonicalFilePath();
}

bool Engine::_may_be_saved(const QString& path) const {
    // An unset folder means no restriction, which differs from one that is set but empty.
    if (!_saved_folder)
        return true;
    // Links and ".." resolved: a path that only looks as if it were inside does not count. A
    // folder that could not be resolved lets nothing count.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The added slash stops at a folder boundary: with "/data/out" as the folder,
    // "/data/out2/a.mp4" does not match. A file that does not exist has an empty canonical path
    // and is refused too.
    return !_saved_folder->isEmpty() && !canonical.isEmpty() &&
           canonical.startsWith(*_saved_folder + QLatin1Char('/'));
}

// Runs the engine once and blocks until it has ended. It prepares private copies of sensitive
// options, starts the process, publishes its handle for abort and interrupt, reads both streams,
// and then judges the exit status together with the JSON record. It returns the record, or throws
// for a cancel, a failed start, an engine error or unreadable output.
QJsonValue Engine::extract_info(const QString& url, bool download) {
    const QString program = find_engine();
    // The engine writes its cookie jar back into the file it was given: it gets a private copy,
    // so the user's file stays as it is.
    OptionRecord opts = _opts;
    // Declared before the process, so it is destroyed after it: the folder with the copied cookies
    // must exist for as long as the engine runs. QTemporaryDir deletes it on return and on an
    // exception alike.
    std::optional<QTemporaryDir> cookie_dir;
    if (const QString cookies = _opts.value(QStringLiteral("cookiefile")).toString(); !cookies.isEmpty()) {
        cookie_dir.emplace(QDir::tempPath() + QStringLiteral("/orvella-cookies-XXXXXX"));
        const QString copy = cookie_dir->filePath(QStringLiteral("cookies.txt"));
        // QFile::copy carries over the permissions of the source, so they are narrowed afterwards
        // to reading and writing by the owner.
        if (!cookie_dir->isValid() || !QFile::copy(cookies, copy) ||
            !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw ToolError(
                QCoreApplication::translate("orvella::Engine", "The cookie file cannot be read: %1")
                    .arg(QDir::toNativeSeparators(cookies)));
        opts.set(QStringLiteral("cookiefile"), copy);
    }
    // A proxy's password never goes on the command line, which every local user can read: the
    // engine, and aria2c under it, take it from their environment instead.
    QString proxy_in_environment;
    // A proxy without a password stays an ordinary argument. Only one with a password is moved to
    // the environment.
    if (const QString proxy = opts.value(QStringLiteral("proxy")).toString();
        !proxy.isEmpty() && !QUrl(proxy).password().isEmpty()) {
        proxy_in_environment = proxy;
        opts.remove(QStringLiteral("proxy"));
    }
    const QStringList args = engine_command_line(opts, url, download);
    // Read from the finished arguments, so an --ignore-errors among the user's own options counts
    // as well.
    const bool whole_playlist = args.contains(QStringLiteral("--ignore-errors"));
    // Holds the arguments after the replacements above: the path of the cookie copy, and no proxy
    // option if it carried a password.
    _last_arguments = args;

    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    // With the null device as input, a program that asks a question reads end of file instead of
    // waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The output is decoded as UTF-8 below, whatever the system's locale is. Unbuffered output
    // lets progress arrive as it is written and not in blocks.
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    if (!proxy_in_environment.isEmpty()) {
        // Programs differ in whether they read the lower-case or the upper-case names, so both are
        // set. They override proxy values inherited from the application's own environment.
        for (const char* name :
             {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            env.insert(QString::fromLatin1(name), proxy_in_environment);
    }
    process.setProcessEnvironment(env);
    // Its own process group, ended with the application, so that a cancel or the application's
    // end reaches the ffmpeg children it starts.
    contain_child(process);
    // A cancel that came before the start found no handle to terminate, so it has to be noticed
    // here.
    if (_aborted)
        throw EngineAborted(QCoreApplication::translate("orvella::Engine", "Cancelled."));
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw StartError(program + QStringLiteral(": ") + process.errorString());
    child_started(process);

    auto handle = std::make_shared<ProcessHandle>(process.processId(), true);
    {
        // The handle is published before _interrupted is checked. An interrupt from another thread
        // therefore either finds the handle or has its flag seen below; both may happen, but a
        // request is not lost.
        std::lock_guard guard(_process_lock);
        _process = handle;
    }
    // Asked to stop while it was starting.
    if (_interrupted)
        handle->interrupt();
    // Ends the process and its group, and returns only when the process is gone. It is used on
    // each way out of the reading below that throws.
    const auto stop = [&] {
        handle->terminate();
        if (!process.waitForFinished(ABORT_GRACE_MS)) {
            handle->kill();
            process.waitForFinished(-1);
        }
        // Children that outlived the program itself.
        handle->kill();
        handle->mark_ended();
    };

    QByteArray info_line;
    // Cleared once per run. If the run throws from here on, _saved_files still holds the files
    // reported up to then.
    _saved_files.clear();
    _entry_errors.clear();
    const QByteArray marker = ENGINE_PROGRESS_MARKER.toUtf8();
    const QByteArray saved_marker = ENGINE_SAVED_MARKER.toUtf8();
    const QByteArray item_marker = ENGINE_ITEM_MARKER.toUtf8();
    const QByteArray live_marker = ENGINE_LIVE_MARKER.toUtf8();
    // Sorts one line by the marker it starts with. It serves standard output as well as the events
    // cut out of standard error; the latter begin with the progress marker, so they cannot end up
    // as the information record.
    const auto handle_line = [&](const QByteArray& line) {
        if (line.startsWith(live_marker)) {
            QJsonObject event = QJsonDocument::fromJson(line.mid(live_marker.size())).object();
            event.insert(QStringLiteral("status"), QStringLiteral("live_check"));
            for (const ProgressHook& hook : std::as_const(_hooks))
                hook(event);
        } else if (line.startsWith(item_marker)) {
            QJsonObject event = QJsonDocument::fromJson(line.mid(item_marker.size())).object();
            event.insert(QStringLiteral("status"), QStringLiteral("item"));
            for (const ProgressHook& hook : std::as_const(_hooks))
                hook(event);
        } else if (line.startsWith(saved_marker)) {
            // The path is a bare JSON string, while QJsonDocument takes an object or an array at
            // the top level, so it is wrapped in brackets. Malformed text gives an empty path,
            // which is ignored.
            const QJsonDocument path = QJsonDocument::fromJson("[" + line.mid(saved_marker.size()) + "]");
            const QString text = path.array().at(0).toString();
            // A path reported twice is listed once, and _saved_hook is called only the first time.
            if (!text.isEmpty() && !_saved_files.contains(text) && _may_be_saved(text)) {
                _saved_files << text;
                if (_saved_hook)
                    _saved_hook(text);
            }
        } else if (line.startsWith(marker)) {
            const QJsonDocument doc = QJsonDocument::fromJson(line.mid(marker.size()));
            if (!doc.isObject())
                return;
            const QJsonObject event = progress_event(doc.object());
            for (const ProgressHook& hook : std::as_const(_hooks))
                hook(event);
        } else if (const auto event = line.startsWith("[#") ? aria2c_progress_event(line) : std::nullopt) {
            for (const ProgressHook& hook : std::as_const(_hooks))
                hook(*event);
        } else if (!line.trimmed().isEmpty()) {
            // Each unrecognised line replaces the one before, so the last non-blank one remains.
            // The JSON record comes at the end of the output; whether it really is JSON is checked
            // after the process has ended.
            info_line = line;
        }
    };

    // Post-processor events arrive on standard error, without line ends of their own.
    QByteArray err_pending;
    // The engine's wait for a scheduled stream, where it prints it: each line, or its "\r" update.
    QByteArray wait_pending;
    // Collects text only once "[wait]" has been seen, so ordinary error output costs just a
    // search.
    const auto look_for_wait = [&](const QByteArray& chunk) {
        if (!chunk.contains("[wait]") && !wait_pending.contains("[wait]"))
            return;
        wait_pending += chunk;
        qsizetype end = -1;
        for (qsizetype i = 0; i < wait_pending.size(); ++i) {
            if (wait_pending.at(i) != '\r' && wait_pending.at(i) != '\n')
                continue;
            // `end` is the position of the previous line end, -1 at first, so the piece runs from
            // end + 1 up to but not including i. Text that engine_wait_seconds does not recognise
            // gives no event.
            if (const auto seconds =
                    engine_wait_seconds(QString::fromUtf8(wait_pending.mid(end + 1, i - end - 1)))) {
                const QJsonObject event{{QStringLiteral("status"), QStringLiteral("live_wait")},
                                        {QStringLiteral("seconds"), *seconds}};
                for (const ProgressHook& hook : std::as_const(_hooks))
                    hook(event);
            }
            end = i;
        }
        // Keeps the unfinished last piece for the next chunk, limited to its final 4096 bytes.
        wait_pending = wait_pending.mid(end + 1).right(4096);
    };
    const auto handle_err = [&](const QByteArray& chunk) {
        look_for_wait(chunk);
        for (const QByteArray& event : take_marker_events(err_pending, chunk, marker, ENGINE_ERROR_KEPT))
            handle_line(event);
    };

    // Both streams are read as they come and kept bounded, however much the program writes.
    QByteArray err;
    try {
        // Passed to drain_child as the check for a cancel. It also asks _watch, and a true answer
        // there becomes a full abort, with the same effect as a call from another thread.
        const auto interrupted = [this] {
            if (!_aborted && _watch && _watch())
                abort();
            return _aborted.load();
        };
        // The information record is the one long line; it is kept whole within the output limit.
        const auto record_line = [](const QByteArray& line) { return line.startsWith('{'); };
        err = drain_child(process, handle_line, interrupted, ENGINE_OUTPUT_LIMIT, ENGINE_ERROR_KEPT,
                          handle_err, record_line);
        // Thrown inside the try block on purpose: the handler below stops the process before the
        // exception leaves.
        if (_aborted)
            throw EngineAborted(QCoreApplication::translate("orvella::Engine", "Cancelled."));
    } catch (const OutputTooLarge&) {
        stop();
        throw EngineError(QCoreApplication::translate("orvella::Engine",
                                                      "The download engine's output is too large (over %1 "
                                                      "MiB); it was stopped.")
                              .arg(ENGINE_OUTPUT_LIMIT / (1024 * 1024)));
    } catch (...) {
        // Also covers an exception thrown by a hook, so the engine does not run on after its
        // caller has given up.
        stop();
        throw;
    }
    process.waitForFinished(-1);
    handle->mark_ended();
    // Must come before any use of the text as an error message, as both the entry errors and
    // engine_error_text look for "ERROR:" at the start of a line.
    err = without_progress_events(err, marker);
    {
        // From here on abort and interrupt find no process and only set their flags.
        std::lock_guard guard(_process_lock);
        _process.reset();
    }

    // A cancel may arrive after the reading has ended. Without this check the resulting exit
    // status would be reported as an engine error.
    if (_aborted)
        throw EngineAborted(QCoreApplication::translate("orvella::Engine", "Cancelled."));
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    const int code = reported_exit_code(process.exitCode(), crashed);
    QJsonParseError parse_error{};
    // Wrapped in brackets for the same reason as the saved path, which also lets a bare value such
    // as null through as a record.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + info_line + "]", &parse_error);
    // The emptiness check is needed because "[]" parses without error even though no record came.
    const bool readable =
        !info_line.isEmpty() && parse_error.error == QJsonParseError::NoError && doc.isArray();
    if (!crashed && code != 0 && whole_playlist && readable) {
        // Some entries failed, the rest went on: the record is complete, the failures are kept.
        for (const QString& line : QString::fromUtf8(err).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("ERROR:")))
                _entry_errors << short_error_text(line.trimmed(), 512);
        }
        // Standard error is kept only in part and may hold no line that starts with "ERROR:". One
        // entry is added all the same, so a non-zero exit status never looks like a complete
        // success.
        if (_entry_errors.isEmpty())
            _entry_errors << engine_error_text(err, code);
        return doc.array().at(0);
    }
    // Checked before the readability of the record, so the engine's own message is preferred to
    // the general one below.
    if (crashed || code != 0)
        throw EngineError(engine_error_text(err, code));

    if (!readable)
        throw ToolError(QCoreApplication::translate("orvella::Engine",
                                                    "The download engine gave no readable information for %1")
                            .arg(url));
    return doc.array().at(0);
}

// Fills in the output template from an information record without running the engine. Only field
// values are sanitized, so a slash written in the template itself still separates folders. For
// "%(playlist_index&{} - |)s%(title)s" with index 3 and title "A/B" the result is "3 - A⧸B";
// without an index it is "A⧸B".
QString Engine::prepare_filename(const QJsonObject& info) const {
    QString tmpl = _opts.value(QStringLiteral("outtmpl")).toString();
    if (tmpl.isEmpty())
        tmpl = QStringLiteral("%(title)s [%(id)s].%(ext)s");
    // "%(field)s", "%(field).NB" (at most N bytes), "%(field|default)s" (the default when the field is
    // unknown) and "%(field&text|default)s" (the text when it is known).
    static const QRegularExpression field(
        QStringLiteral("%\\(([A-Za-z0-9_]+)(&[^|)]*)?(\\|[^)]*)?\\)(?:\\.([0-9]+)B|s)|%%"));
    QString result;
    qsizetype last = 0;
    auto it = field.globalMatch(tmpl);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(tmpl).mid(last, m.capturedStart() - last);
        if (m.captured(0) == QLatin1String("%%")) {
            result += QLatin1Char('%');
        } else {
            const QJsonValue value = info.value(m.captured(1));
            // An empty string counts as unknown, like null or a missing field, so the default is
            // used for it.
            const bool known =
                !value.isNull() && !value.isUndefined() && !(value.isString() && value.toString().isEmpty());
            const QString raw = template_value(value);
            const QString text =
                sanitize_field(m.capturedLength(4) > 0 ? utf8_prefix(raw, m.captured(4).toLongLong()) : raw);
            // Four cases: a known field with "&text" puts its value in place of "{}"; a known
            // field without it is written as it is; an unknown one with "|default" takes the
            // default, which may be empty; an unknown one with neither is written as
            // template_value gives it, "NA" for null or a missing field.
            if (known && m.capturedLength(2) > 0)
                result += m.captured(2).mid(1).replace(QStringLiteral("{}"), text);
            else if (known || m.capturedLength(3) == 0)
                result += text;
            else
                result += m.captured(3).mid(1);
        }
        last = m.capturedEnd();
    }
    // Adds the text after the last field, or the whole template when it has no fields.
    result += QStringView(tmpl).mid(last);
    return result;
}

} // namespace orvella
