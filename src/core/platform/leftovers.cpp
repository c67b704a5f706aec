/*
 * Deletes what ended runs left behind, recognising it by name plus one further test for each kind.
 * In the given folders, a staging folder goes unless it is in the kept set, and a partial output
 * goes once it has been idle long enough. In the temporary folder the process id that temp_prefix
 * put into the name decides, so that prefix and the pattern reading it must change together.
 */
#include "core/platform/leftovers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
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

} // namespace

QString temp_prefix(const QString& kind) {
    return QStringLiteral("orvella-%1-%2-").arg(kind).arg(QCoreApplication::applicationPid());
}

int remove_leftovers(const QStringList& folders, const QSet<QString>& kept, qint64 idle_secs) {
    static const QRegularExpression staging(QStringLiteral("^\\.orvella-download-[A-Za-z0-9]+$"));
    static const QRegularExpression part(QStringLiteral("^\\..+\\.part-[A-Za-z0-9]{6}\\.[A-Za-z0-9]+$"));
    // A name starting "orvella-convert-4312-" yields 4312. The kind must be lower-case letters
    // only, or the entry is never matched here.
    static const QRegularExpression marked(QStringLiteral("^orvella-[a-z]+-(\\d+)-"));
    int removed = 0;
    QSet<QString> kept_paths;
    for (const QString& path : kept)
        kept_paths.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QDateTime idle_since = QDateTime::currentDateTime().addSecs(-idle_secs);
    QSet<QString> seen;
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        // An empty string would otherwise resolve to the working directory and have that swept.
        if (folder.isEmpty() || seen.contains(clean))
            continue;
        seen.insert(clean);
        const QFileInfoList entries =
            QDir(clean).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            // Age plays no part for staging folders: one still needed survives only by being in
            // kept, compared as an absolute, normalised path.
            const bool old_staging = entry.isDir() && staging.match(name).hasMatch() &&
                                     !kept_paths.contains(QDir::cleanPath(entry.absoluteFilePath()));
            // A conversion still running keeps writing its partial file.
            const bool old_part = entry.isFile() && part.match(name).hasMatch() && entry.lastModified() < idle_since;
            if ((old_staging || old_part) && remove_entry(entry))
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
