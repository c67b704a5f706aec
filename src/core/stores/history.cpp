/*
 * Turns the download history into JSON text and back, and combines lists of records that separate
 * writers produced. Loading yields an array plus flags telling why a file gave nothing; new
 * records are built, put first or merged in, and the array is then serialized and saved. The
 * functions keep no state between calls, so the caller holds the array and heeds the flags. A file
 * flagged as rejected or unreadable has to be backed up before a save, because saving replaces
 * whatever stands at the path. Merging and prepending both rely on lists that run newest first.
 */
#include "core/stores/history.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/constants.h"
#include "core/platform/atomic_file.h"
#include "core/platform/json_file.h"
#include "core/text/error_text.h"

namespace orvella {

namespace {

// The order in which the members of a record are written.
const QStringList RECORD_ORDER = {
    QStringLiteral("url"),        QStringLiteral("filepath"),
    QStringLiteral("filename"),   QStringLiteral("filesize_bytes"),
    QStringLiteral("type"),       QStringLiteral("container"),
    QStringLiteral("audio_only"), QStringLiteral("timestamp"),
    QStringLiteral("status"),     QStringLiteral("error"),
    QStringLiteral("id"),
};

// Copies unescaped text in whole runs, from `plain_from` up to the next character that needs an
// escape. Since a run ends only at such a character, a surrogate pair is never split before its
// conversion to UTF-8.
void write_string(QByteArray& out, const QString& text) {
    out += '"';
    qsizetype plain_from = 0;
    // Only quotation mark, backslash and control characters are escaped; the rest is UTF-8.
    const auto flush = [&](qsizetype upto) {
        if (upto > plain_from)
            out += QStringView(text).mid(plain_from, upto - plain_from).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const char* escape = nullptr;
        switch (c) {
        case u'"':
            escape = "\\\"";
            break;
        case u'\\':
            escape = "\\\\";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\r':
            escape = "\\r";
            break;
        case u'\t':
            escape = "\\t";
            break;
        case u'\b':
            escape = "\\b";
            break;
        case u'\f':
            escape = "\\f";
            break;
        default:
            break;
        }
        // The character stays in the current run; it is copied when the run ends.
        if (escape == nullptr && c >= 0x20)
            continue;
        // The run before this character must go out first, or the escape would land ahead of it.
        flush(i);
        plain_from = i + 1;
        if (escape != nullptr)
            out += escape;
        else
            out += QByteArray("\\u00") + QByteArray::number(static_cast<int>(c), 16).rightJustified(2, '0');
    }
    // Writes the tail after the last escape, or the whole text when nothing was escaped.
    flush(text.size());
    out += '"';
}

// Integers are written straight from 64 bits, since a double holds them exactly only up to 2^53.
QByteArray number_text(const QJsonValue& value) {
    const QVariant v = value.toVariant();
    if (v.metaType().id() == QMetaType::LongLong || v.metaType().id() == QMetaType::Int)
        return QByteArray::number(v.toLongLong());
    const double d = value.toDouble();
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(d))
        return QByteArrayLiteral("null");
    // The shortest digits that read back as the same double, so 0.1 stays 0.1 and does not grow
    // with each rewrite.
    QByteArray text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    // A number read as a fraction stays one: 5.0 is written back as 5.0, not 5.
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

// Declared ahead because objects and arrays write their members through it, and it calls them in
// turn for nested ones.
void write_value(QByteArray& out, const QJsonValue& value, int depth);

void indent(QByteArray& out, int depth) {
    out += '\n';
    out += QByteArray(depth * 2, ' ');
}

// `depth` is the level of the closing brace; members stand one level deeper. The opening brace
// goes on the current line, after its key if it has one.
void write_object(QByteArray& out, const QJsonObject& object, int depth) {
    if (object.isEmpty()) {
        out += "{}";
        return;
    }
    QStringList keys;
    for (const QString& key : RECORD_ORDER) {
        if (object.contains(key))
            keys << key;
    }
    // Members outside the fixed order follow it, so that fields unknown here survive a load and
    // save.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!RECORD_ORDER.contains(it.key()))
            keys << it.key();
    }
    out += '{';
    for (qsizetype i = 0; i < keys.size(); ++i) {
        indent(out, depth + 1);
        write_string(out, keys[i]);
        out += ": ";
        write_value(out, object.value(keys[i]), depth + 1);
        if (i + 1 < keys.size())
            out += ',';
    }
    indent(out, depth);
    out += '}';
}

void write_array(QByteArray& out, const QJsonArray& array, int depth) {
    if (array.isEmpty()) {
        out += "[]";
        return;
    }
    out += '[';
    for (qsizetype i = 0; i < array.size(); ++i) {
        indent(out, depth + 1);
        write_value(out, array.at(i), depth + 1);
        if (i + 1 < array.size())
            out += ',';
    }
    indent(out, depth);
    out += ']';
}

void write_value(QByteArray& out, const QJsonValue& value, int depth) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        out += number_text(value);
        break;
    case QJsonValue::String:
        write_string(out, value.toString());
        break;
    case QJsonValue::Array:
        write_array(out, value.toArray(), depth);
        break;
    case QJsonValue::Object:
        write_object(out, value.toObject(), depth);
        break;
    }
}

} // namespace

// A missing file returns with no flag set, which tells a first start from a file that has to be
// kept aside.
HistoryLoad history_load(const QString& path) {
    HistoryLoad result;
    const JsonFile file = read_json_file(path, MAX_HISTORY_FILE_BYTES, 1);
    result.size = file.size;
    switch (file.state) {
    case JsonFile::State::Missing:
        return result;
    case JsonFile::State::Unreadable:
        // Perhaps readable later: not damaged, but never to be replaced unseen either.
        result.unreadable = true;
        return result;
    case JsonFile::State::TooLarge:
        result.too_large = true;
        break;
    default:
        break;
    }
    const QJsonValue items = file.root.value(QStringLiteral("items"));
    // An oversized file ends up here as well and so carries both flags. A missing "items" member
    // is undefined, not an array, and is rejected too.
    if (!file.ok() || !items.isArray()) {
        result.rejected_file = true;
        return result;
    }
    result.items = items.toArray();
    return result;
}

// The array starts at depth 1: its records are indented by four spaces and its closing bracket by
// two, in line with "items".
QByteArray history_serialize(const QJsonArray& items) {
    QByteArray out = "{\n  \"version\": 1,\n  \"items\": ";
    write_array(out, items, 1);
    out += "\n}";
    return out;
}

bool history_save(const QString& path, const QJsonArray& items) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QByteArray bytes = history_serialize(items);
#if defined(Q_OS_WIN)
    // Only line breaks of the layout are affected, because those inside strings are already
    // written as escapes.
    bytes.replace("\n", "\r\n");
#endif
    return save_atomically(path, bytes);
}

// Returns false when there is no file, and when neither the copy nor the move worked; the old
// content is then still only at `path`.
bool history_keep_backup(const QString& path) {
    if (!QFileInfo(path).isFile())
        return false;
    // A file that cannot be read cannot be copied: it is moved aside whole instead.
    return !copy_aside(path).isEmpty() || !move_aside(path).isEmpty();
}

// Sets no `id`; a caller that wants one inserts it afterwards, and until then the record is told
// apart by its fields.
QJsonObject history_record(const QString& url, const QString& filepath, const QString& filename,
                           qint64 filesize, const QString& type, const QString& container, bool audio_only,
                           qint64 timestamp, const QString& status, const std::optional<QString>& error) {
    QJsonObject record;
    record.insert(QStringLiteral("url"), url);
    record.insert(QStringLiteral("filepath"), filepath);
    record.insert(QStringLiteral("filename"), filename);
    record.insert(QStringLiteral("filesize_bytes"), filesize);
    record.insert(QStringLiteral("type"), type);
    record.insert(QStringLiteral("container"), container);
    record.insert(QStringLiteral("audio_only"), audio_only);
    record.insert(QStringLiteral("timestamp"), timestamp);
    record.insert(QStringLiteral("status"), status);
    if (error && !error->isEmpty())
        record.insert(QStringLiteral("error"), short_error_text(*error));
    return record;
}

QString history_identity(const QJsonValue& record) {
    const QJsonObject o = record.toObject();
    // Records written since ids were given carry their own; older ones are told apart by their fields.
    const QString id = o.value(QStringLiteral("id")).toString();
    // The prefix keeps ids apart from the older form, which starts with a number.
    if (!id.isEmpty())
        return QStringLiteral("id") + QChar(0x1F) + id;
    const QJsonValue time = o.value(QStringLiteral("timestamp"));
    // Unit separators keep the fields apart whatever they hold.
    return QString::number(time.toDouble(), 'f', 0) + QChar(0x1F) +
           o.value(QStringLiteral("url")).toString() + QChar(0x1F) +
           o.value(QStringLiteral("filename")).toString() + QChar(0x1F) +
           o.value(QStringLiteral("status")).toString();
}

// Runs in two steps: drop the added records whose identity `base` already has, then interleave the
// rest by time. Base times 100, 90 with new records at 95, 90 give 100, 95, 90 (added), 90 (base).
QJsonArray history_merge(const QJsonArray& base, const QJsonArray& added) {
    QSet<QString> known;
    for (const QJsonValue& record : base)
        known.insert(history_identity(record));
    QJsonArray fresh;
    for (const QJsonValue& record : added) {
        if (!known.contains(history_identity(record)))
            fresh.append(record);
    }
    // A record without a readable time keeps its place among its own list's records.
    const auto time_of = [](const QJsonValue& record, double fallback) {
        const QJsonValue t = record.toObject().value(QStringLiteral("timestamp"));
        return t.isDouble() ? t.toDouble() : fallback;
    };
    QJsonArray merged;
    qsizetype b = 0;
    qsizetype a = 0;
    // A base record without a time takes that of the one before it. At the very start this is
    // infinity, so such a record stays ahead of added ones that have a finite time.
    double last_base = std::numeric_limits<double>::infinity();
    while (merged.size() < MAX_HISTORY_ENTRIES && (b < base.size() || a < fresh.size())) {
        if (b < base.size())
            last_base = time_of(base.at(b), last_base);
        // An added record without a time counts as 0 and so sinks below base records with a
        // positive time. Once one list is used up, the other supplies the rest.
        if (a < fresh.size() && (b >= base.size() || time_of(fresh.at(a), 0) >= last_base))
            merged.append(fresh.at(a++));
        else
            merged.append(base.at(b++));
    }
    return merged;
}

// The oldest records are at the end, so trimming there keeps the newest.
void history_prepend(QJsonArray& items, const QJsonObject& record) {
    items.prepend(record);
    while (items.size() > MAX_HISTORY_ENTRIES)
        items.removeLast();
}

} // namespace orvella
