/*
 * Looks through a folder on a timer and hands out a file once its size and time have held still
 * for the settle time. _pending holds the files still settling, _handed those dealt with since
 * start, and the store those converted for good. The receiver of file_ready does the conversion
 * and reports it through mark_converted.
 */
#include "core/batch/folder_watcher.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include "core/platform/file_lists.h"

namespace orvella {

namespace {

// The folder as the file system names it, links resolved where it exists.
QString folder_key(const QString& folder) {
    const QFileInfo info(folder);
    // The canonical path is empty for a folder that does not exist, as an output folder yet to be
    // made; the absolute path then stands in.
    const QString canonical = info.canonicalFilePath();
    return path_compare_key(QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical));
}

} // namespace

FolderWatcher::FolderWatcher(QString kind, QSet<QString> extensions, WatchDoneStore store, QObject* parent)
    : QObject(parent)
    , _kind(std::move(kind))
    , _extensions(std::move(extensions))
    , _store(std::move(store))
    , _timer(new QTimer(this)) {
    set_clock({});
    _timer->setInterval(1000);
    connect(_timer, &QTimer::timeout, this, &FolderWatcher::_scan);
}

FolderWatcher::~FolderWatcher() = default;

QString FolderWatcher::folder_problem(const QString& watched, const QString& output) {
    if (watched.trimmed().isEmpty())
        return tr("Choose the folder to watch.");
    if (!QFileInfo(watched).isDir())
        return tr("The watched folder does not exist: %1").arg(QDir::toNativeSeparators(watched));
    const QString w = folder_key(watched);
    // The slash keeps siblings apart: "/in2" is not inside "/in", though it begins with the same
    // letters. A root already ends in one.
    const QString o = folder_key(output);
    // Converted files written there would arrive as new files and be converted again.
    if (o == w || o.startsWith(w.endsWith(QLatin1Char('/')) ? w : w + QLatin1Char('/')))
        return tr("The output folder may not be the watched folder or inside it: the converted files would "
                  "be converted again. Choose another output folder.");
    return {};
}

void FolderWatcher::set_poll_ms(int ms) {
    _timer->setInterval(ms);
}

// Call it before start: times already noted in _pending are readings of the previous clock and
// cannot be compared with the new one's.
void FolderWatcher::set_clock(std::function<qint64()> now_ms) {
    if (!now_ms) {
        QElapsedTimer steady;
        steady.start();
        now_ms = [steady] { return steady.elapsed(); };
    }
    _now_ms = std::move(now_ms);
}

void FolderWatcher::start(const QString& folder, bool subfolders) {
    _folder = folder;
    _subfolders = subfolders;
    _converted = 0;
    _pending.clear();
    // Files handed out but not marked converted come again after a restart; the store holds back
    // the converted ones.
    _handed.clear();
    _timer->start();
    emit converted_changed(0);
    // Queued, so the first look comes after start has returned, without waiting for the timer's
    // first tick.
    QMetaObject::invokeMethod(this, &FolderWatcher::_scan, Qt::QueuedConnection);
}

void FolderWatcher::stop() {
    _timer->stop();
    _pending.clear();
}

bool FolderWatcher::watching() const {
    return _timer->isActive();
}

void FolderWatcher::mark_converted(const QString& file) {
    _store.add(_kind, file);
    ++_converted;
    emit converted_changed(_converted);
}

void FolderWatcher::_scan() {
    // The look queued by start may arrive after a stop.
    if (!watching())
        return;
    QSet<QString> present;
    for (const QString& path : list_folder(_folder, _subfolders)) {
        if (!_extensions.contains(path_extension(path)))
            continue;
        const QFileInfo info(path);
        const QString key = path_compare_key(info.absoluteFilePath());
        present.insert(key);
        const qint64 size = info.size();
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        // A file handed out once comes again only when it has been replaced.
        const auto handed = _handed.constFind(key);
        if (handed != _handed.constEnd() && handed->first == size && handed->second == modified)
            continue;
        const qint64 now = _now_ms();
        const auto found = _pending.find(key);
        // A new or changed file begins its wait afresh, so it takes at least two looks to be
        // handed out. With 5000 ms to settle and the last change seen at 12'000, the look at
        // 16'000 passes it over and the one at 17'000 takes it.
        if (found == _pending.end() || found->size != size || found->modified != modified) {
            _pending.insert(key, Seen{size, modified, now});
            continue;
        }
        if (now - found->changed_at < _settle_ms)
            continue;
        _pending.remove(key);
        // Noted before the store is asked, so a file converted earlier is not looked up again at
        // each tick while it stays unchanged.
        _handed.insert(key, {size, modified});
        if (_store.contains(_kind, path))
            continue;
        emit file_ready(info.absoluteFilePath());
        if (!watching()) {
            emit scanned();
            return; // stopped by a receiver
        }
    }
    // Files gone before they settled are forgotten.
    for (auto it = _pending.begin(); it != _pending.end();) {
        if (present.contains(it.key()))
            ++it;
        else
            it = _pending.erase(it);
    }
    emit scanned();
}

} // namespace orvella
