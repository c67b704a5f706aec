#include "core/platform/leftovers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QRegularExpression>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace orvella {

namespace {

// Signal 0 delivers nothing and only tests whether the process exists. Zero and negative ids are
// ruled out first because kill would take them as process groups.
bool process_alive(qint64 pid) {
#if defined(Q_OS_UNIX)
    // EPERM: it exists, as another user's.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
#else
    Q_UNUSED(pid);
    return true; // never removed where it cannot be told
#endif
}

bool remove_entry(const QFileInfo& info) {
    // A link to a folder is removed as a link; descending into it would delete the contents of its
    // target.
    if (info.isDir() && !info.isSymLink())
        return QDir(info.absoluteFilePath()).removeRecursively();
    return QFile::remove(info.absoluteFilePath());
}

// The lock of a staging folder, told stale only when its owner is gone: a download may hold it for hours.
std::unique_ptr<QLockFile> staging_lock(const QString& folder) {
    auto lock = std::make_unique<QLockFile>(staging_lock_path(folder));
    lock->setStaleLockTime(0);
    return lock;
}

QString folder_key(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// The staging folders this process holds, by clean path; any thread.
QMutex held_lock;
QHash<QString, std::weak_ptr<QLockFile>> held;

std::shared_ptr<QLockFile> held_here(const QString& key) {
    const auto found = held.constFind(key);
    return found == held.cend() ? nullptr : found->lock();
}

} // namespace

QString staging_lock_path(const QString& folder) {
    return folder + QStringLiteral("/.orvella-lock");
}

std::shared_ptr<QLockFile> lock_staging_folder(const QString& folder) {
    const QString key = folder_key(folder);
    const QMutexLocker guard(&held_lock);
    if (auto mine = held_here(key); mine && mine->isLocked())
        return mine;
    // A clean-up of another start may hold the lock of a folder it is removing: a second try
    // makes the folder again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!QDir().mkpath(folder))
            return nullptr;
        std::shared_ptr<QLockFile> lock = staging_lock(folder);
        if (lock->tryLock(100)) {
            held.removeIf([](const auto& entry) { return entry.value().expired(); });
            held.insert(key, lock);
            return lock;
        }
        if (lock->error() == QLockFile::LockFailedError && QFileInfo::exists(folder))
            return nullptr;
    }
    return nullptr;
}

bool remove_staging_folder(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return true;
    // Held while the folder goes, so that no download starts in it meanwhile.
    std::unique_ptr<QLockFile> lock;
    {
        const QMutexLocker guard(&held_lock);
        if (const auto mine = held_here(folder_key(folder)); mine && mine->isLocked())
            return false;
        lock = staging_lock(folder);
        if (!lock->tryLock(0))
            return false;
    }
    return remove_held_staging_folder(folder, *lock);
}

void empty_staging_folder(const QString& folder) {
    const QString lock_name = QFileInfo(staging_lock_path(folder)).fileName();
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // The lock and the one QLockFile makes while it takes over a stale lock.
        if (!entry.fileName().startsWith(lock_name))
            remove_entry(entry);
    }
}

bool remove_held_staging_folder(const QString& folder, QLockFile& lock) {
    empty_staging_folder(folder);
    // The lock file goes with the lock; a download that takes the folder meanwhile keeps it.
    lock.unlock();
    return QDir().rmdir(folder) || !QFileInfo::exists(folder);
}

QString temp_prefix(const QString& kind) {
    return QStringLiteral("orvella-%1-%2-").arg(kind).arg(QCoreApplication::applicationPid());
}

int remove_leftovers(const QStringList& folders, const QSet<QString>& kept, qint64 idle_secs) {
    static const QRegularExpression staging(QStringLiteral("^\\.orvella-download-[A-Za-z0-9]+$"));
    static const QRegularExpression part(QStringLiteral("^\\..+\\.part-[A-Za-z0-9]{6}\\.[A-Za-z0-9]+$"));
    static const QRegularExpression marked(QStringLiteral("^orvella-[a-z]+-(\\d+)-"));
    int removed = 0;
    QSet<QString> kept_paths;
    for (const QString& path : kept)
        kept_paths.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QDateTime idle_since = QDateTime::currentDateTime().addSecs(-idle_secs);
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (folder.isEmpty() || seen.contains(clean))
            continue;
        seen.insert(clean);
        const QFileInfoList entries =
            QDir(clean).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            const bool old_staging = entry.isDir() && !entry.isSymLink() && staging.match(name).hasMatch() &&
                                     !kept_paths.contains(QDir::cleanPath(entry.absoluteFilePath()));
            // A conversion still running keeps writing its partial file.
            const bool old_part =
                entry.isFile() && part.match(name).hasMatch() && entry.lastModified() < idle_since;
            // A download of another window or of the command line may be using the folder.
            if (old_staging ? remove_staging_folder(entry.absoluteFilePath())
                            : old_part && remove_entry(entry))
                ++removed;
        }
    }
    for (const QFileInfo& entry :
         QDir(QDir::tempPath()).entryInfoList({QStringLiteral("orvella-*")}, QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const auto m = marked.match(entry.fileName());
        if (!m.hasMatch() || process_alive(m.captured(1).toLongLong()))
            continue;
#if defined(Q_OS_UNIX)
        if (entry.ownerId() != ::getuid())
            continue; // another user's, however it got here
#endif
        if (remove_entry(entry))
            ++removed;
    }
    return removed;
}

} // namespace orvella
