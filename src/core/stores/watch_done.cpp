/*
 * Remembers which files each converter has finished, as JSON keyed by converter and then by file
 * path, with a size and time stamp as the value. Each call reads the file afresh and the object
 * holds nothing but the path, so stores on the same path see each other's additions.
 */
#include "core/stores/watch_done.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/platform/atomic_file.h"
#include "core/platform/environment.h"
#include "core/platform/file_lists.h"

namespace orvella {

namespace {

// Both numbers are stored as doubles, the form JSON gives back, so a fresh stamp can be compared
// directly with a stored one.
QJsonObject file_stamp(const QFileInfo& info) {
    return {{QStringLiteral("size"), static_cast<double>(info.size())},
            {QStringLiteral("modified"), static_cast<double>(info.lastModified().toMSecsSinceEpoch())}};
}

// The stored record; a damaged file is kept aside once and the record starts empty.
QJsonObject load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (doc.isObject())
        return doc.object();
    QFile::rename(path, free_backup_name(path));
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
    const QJsonObject done = load(_path).value(kind).toObject();
    const QJsonValue stamp = done.value(path_compare_key(info.absoluteFilePath()));
    // Size and time must both match: a file recorded with 1000 bytes and replaced by one of 1200
    // is not contained.
    return stamp.isObject() && stamp.toObject() == file_stamp(info);
}

bool WatchDoneStore::add(const QString& kind, const QString& file) {
    const QFileInfo info(file);
    QJsonObject all = load(_path);
    QJsonObject done = all.value(kind).toObject();
    // The stamp is taken now, so a file changed after this call no longer matches.
    done.insert(path_compare_key(info.absoluteFilePath()), file_stamp(info));
    all.insert(kind, done);
    QDir().mkpath(QFileInfo(_path).absolutePath());
    return save_atomically(_path, QJsonDocument(all).toJson(QJsonDocument::Indented));
}

} // namespace orvella
