#pragma once
// The per-user JSON files (queue, history, presets, subscriptions, watched folders): read with a
// size cap and a version check, a damaged one kept aside before anything replaces it, written
// atomically.

#include <optional>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace orvella {

/// What reading one JSON file gave.
struct JsonFile {
    enum class State {
        Missing,      // no file
        Unreadable,   // there, but it could not be opened
        TooLarge,     // over the cap, so not read
        NotJson,      // not UTF-8 JSON with an object at the top
        WrongVersion, // an object, but not of the version asked for
        Newer,        // an object of a higher version: written by a newer program
        Ok,
    };
    State state = State::Missing;
    QJsonObject root;   // the object read (also for WrongVersion and Newer)
    QString json_error; // the parser's words for NotJson
    qint64 size = 0;    // bytes of the file as found

    bool ok() const { return state == State::Ok; }
};

/// `bytes` as a JSON object of "version" `version` (none: no version asked for).
JsonFile parse_json_file(const QByteArray& bytes, std::optional<int> version = std::nullopt);
/// Reads the file at `path`, no more than `max_bytes` even when it grows meanwhile.
JsonFile read_json_file(const QString& path, qint64 max_bytes, std::optional<int> version = std::nullopt);

/// What a store's file of the form {"version": N, "items": [...]} gave as it was read.
struct StoreLoad {
    /// Set when the file was there but unusable, in whole or in part; it was copied to `kept_as`
    /// (empty when the copy failed or none was asked for).
    bool damaged = false;
    QString kept_as;
};
/// The items of such a file; none when it is missing or damaged. `keep`: a damaged file is copied
/// aside (as a store starts; a merge only reads). `newer` given: a file of a higher version is left
/// alone and said there, not damaged.
/// `root` given: the file's whole object, for members beside the items.
QJsonArray read_store_items(const QString& path, qint64 max_bytes, int version, bool keep, StoreLoad& load,
                            bool* newer = nullptr, QJsonObject* root = nullptr);
/// Marks the file damaged (an item of it was unusable), copying it aside when `keep`.
void mark_damaged(const QString& path, bool keep, StoreLoad& load);

/// Writes `root` atomically: on any failure the old file stays as it was and false is returned.
bool write_json_file(const QString& path, const QJsonObject& root,
                     QJsonDocument::JsonFormat format = QJsonDocument::Indented);

/// Copies a damaged file aside under a free name ("path.bak", "path.bak.1", ...); that name, or
/// empty when it could not be copied.
QString copy_aside(const QString& path);
/// The same by renaming the file.
QString move_aside(const QString& path);

/// The lock file that every writer of the per-user folder's files (history, queue, presets,
/// subscriptions) holds.
QString store_lock_path(const QString& folder);

} // namespace orvella
