#pragma once
// What runs that ended without tidying up (a crash, a kill, a power cut) left on disk.

#include <memory>

#include <QSet>
#include <QString>
#include <QStringList>

class QLockFile;

namespace orvella {

/// The pid-marked prefix of a temporary file or folder of this process: "orvella-<kind>-<pid>-".
/// A later start removes those whose process is gone.
QString temp_prefix(const QString& kind);

/// The lock file a download holds inside its staging folder while it uses the folder.
QString staging_lock_path(const QString& folder);

/// Makes the staging folder when needed and takes its lock; nothing when another process (a window
/// or the command line) holds it, or when the folder cannot be made. Within this process the lock
/// is shared: a stopped download that has not ended yet holds the same one.
std::shared_ptr<QLockFile> lock_staging_folder(const QString& folder);

/// Removes a staging folder unless a download (of this process or another) holds its lock; false
/// when it is kept.
bool remove_staging_folder(const QString& folder);

/// Removes what a staging folder holds besides its lock file, which `lock` holds.
void empty_staging_folder(const QString& folder);

/// Removes a staging folder whose lock `lock` holds, then lets the lock go.
bool remove_held_staging_folder(const QString& folder, QLockFile& lock);

/// Removes, from `folders`, the staging folders of downloads (".orvella-download-*") that are not in
/// `kept` and not in use by a running download, and the partial outputs of conversions
/// (".name.part-XXXXXX.ext") untouched for `idle_secs`; and from the temporary folder, the pid-marked files
/// and folders of processes that are gone. Returns how many entries were removed.
int remove_leftovers(const QStringList& folders, const QSet<QString>& kept, qint64 idle_secs = 600);

} // namespace orvella
