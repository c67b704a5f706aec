/*
 * Remembers which files each converter has finished, as a JSON object of kinds, each mapping a
 * file's path key to its size and modification time. Nothing is cached: both contains() and add()
 * read the record afresh, so a change written through one store object is seen by the next call on
 * another.
 */
#include "core/stores/watch_done.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include "core/platform/environment.h"
#include "core/platform/file_lists.h"
#include "core/platform/json_file.h"

namespace orvella {

namespace {

// Far more than the stamps of every file a watched folder ever held.
constexpr qint64 MAX_FILE_BYTES = 64LL * 1024 * 1024;

// Both numbers are stored as doubles, which hold whole numbers exactly up to 2^53, so comparing
// them for equality after a round trip is sound for real sizes and times.
QJsonObject file_stamp(const QFileInfo& info) {
    return {{QStringLiteral("size"), static_cast<double>(info.size())},
            {QStringLiteral("modified"), static_cast<double>(info.lastModified().toMSecsSinceEpoch())}};
}

// The stored record; a damaged file is kept aside once and the record starts empty.
QJsonObject load(const QString& path) {
    const JsonFile file = read_json_file(path, MAX_FILE_BYTES);
    if (file.ok())
        return file.root;
    if (file.state == JsonFile::State::NotJson || file.state == JsonFile::State::TooLarge)
        move_aside(path);
    return {};
}

} // namespace

QString WatchDoneStore::default_path() {
    return user_config_dir() + QStringLiteral("/watch-done.json");
}

WatchDoneStore::WatchDoneStore(QString path)
    : _path(std::move(path)) {}

bool WatchDoneStore::contains(const QString& kind, const QString& file) const {
    const QFileInfo info(file);
    // An unknown kind or file ends as a value that is no object, and the answer is false.
    const QJsonObject done = load(_path).value(kind).toObject();
    const QJsonValue stamp = done.value(path_compare_key(info.absoluteFilePath()));
    return stamp.isObject() && stamp.toObject() == file_stamp(info);
}

bool WatchDoneStore::add(const QString& kind, const QString& file) {
    const QFileInfo info(file);
    QJsonObject all = load(_path);
    QJsonObject done = all.value(kind).toObject();
    // Replaces an earlier stamp of the same path, so a file converted again after a change is
    // known by its latest state only.
    done.insert(path_compare_key(info.absoluteFilePath()), file_stamp(info));
    all.insert(kind, done);
    QDir().mkpath(QFileInfo(_path).absolutePath());
    return write_json_file(_path, all);
}

} // namespace orvella
