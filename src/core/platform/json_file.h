#pragma once
// The per-user JSON files (queue, history, presets, subscriptions, watched folders): read with a
// size cap and a version check, a damaged one kept aside before anything replaces it, written
// atomically.

#include <optional>

#include <QByteArray>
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
