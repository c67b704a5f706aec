/*
 * Reads, checks and writes JSON files, reporting problems as states or flags rather than
 * exceptions. read_store_items goes through read_json_file, which caps the size, and
 * parse_json_file, which checks encoding, syntax and version. A file that fails on the way is
 * flagged by mark_damaged and, on request, copied aside before the caller can overwrite it.
 */
#include "core/platform/json_file.h"

#include <algorithm>

#include <QFile>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringDecoder>

#include "core/platform/atomic_file.h"

namespace orvella {

JsonFile parse_json_file(const QByteArray& bytes, std::optional<int> version) {
    JsonFile result;
    result.size = bytes.size();
    result.state = JsonFile::State::NotJson;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    QJsonParseError error{};
    // Checked before parsing, so that bad bytes are reported instead of passing as replacement
    // characters in the decoded text.
    if (utf8.hasError()) {
        error.error = QJsonParseError::IllegalUTF8String;
        result.json_error = error.errorString();
        return result;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON with an array at the top also ends here as NotJson.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        result.json_error = error.errorString();
        return result;
    }
    result.root = doc.object();
    result.state = JsonFile::State::Ok;
    if (version) {
        const QJsonValue found = result.root.value(QStringLiteral("version"));
        // With 2 asked for, 3 is Newer, while 1, a missing member or the string "2" is
        // WrongVersion.
        if (found.isDouble() && found.toInt() > *version)
            result.state = JsonFile::State::Newer;
        else if (found != QJsonValue(*version))
            result.state = JsonFile::State::WrongVersion;
    }
    return result;
}

JsonFile read_json_file(const QString& path, qint64 max_bytes, std::optional<int> version) {
    JsonFile result;
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.state = JsonFile::State::Unreadable;
        return result;
    }
    result.size = file.size();
    // The one byte beyond the cap reveals a file that grew after its size was taken.
    const QByteArray bytes = result.size > max_bytes ? QByteArray() : file.read(max_bytes + 1);
    if (result.size > max_bytes || bytes.size() > max_bytes) {
        result.size = std::max(result.size, static_cast<qint64>(bytes.size()));
        result.state = JsonFile::State::TooLarge;
        return result;
    }
    file.close();
    result = parse_json_file(bytes, version);
    return result;
}

QJsonArray read_store_items(const QString& path, qint64 max_bytes, int version, bool keep, StoreLoad& load,
                            bool* newer, QJsonObject* root) {
    const JsonFile file = read_json_file(path, max_bytes, version);
    // Must come before the damage check: a store that has no file yet is not damaged.
    if (file.state == JsonFile::State::Missing)
        return {};
    // Without `newer`, a file of a higher version falls through and is marked damaged.
    if (newer && file.state == JsonFile::State::Newer) {
        *newer = true;
        return {};
    }
    // The root is empty for a file that was not read or parsed, so this lookup is harmless before
    // the state is tested.
    const QJsonValue items = file.root.value(QStringLiteral("items"));
    if (!file.ok() || !items.isArray()) {
        mark_damaged(path, keep, load);
        return {};
    }
    if (root)
        *root = file.root;
    return items.toArray();
}

void mark_damaged(const QString& path, bool keep, StoreLoad& load) {
    load.damaged = true;
    // `damaged` stays set even when the copy fails; `kept_as` is then empty.
    if (keep)
        load.kept_as = copy_aside(path);
}

bool write_json_file(const QString& path, const QJsonObject& root, QJsonDocument::JsonFormat format) {
    return save_atomically(path, QJsonDocument(root).toJson(format));
}

QString copy_aside(const QString& path) {
    const QString backup = free_backup_name(path);
    // QFile::copy does not overwrite, so a backup that appears under this name meanwhile is left
    // intact and the result is empty.
    return QFile::copy(path, backup) ? backup : QString();
}

QString move_aside(const QString& path) {
    // On success nothing remains at `path`, unlike with copy_aside.
    const QString backup = free_backup_name(path);
    return QFile::rename(path, backup) ? backup : QString();
}

QString store_lock_path(const QString& folder) {
    // Only builds the name; taking the lock is up to the caller.
    return folder + QStringLiteral("/download-history.json.lock");
}

} // namespace orvella
