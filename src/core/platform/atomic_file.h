#pragma once
// Writing the per-user files so that a crash, a full disk or a size limit never leaves half a file.

#include <QByteArray>
#include <QString>

namespace orvella {

/// Writes `bytes` beside `path` and renames the result over it; on any failure the old file stays
/// as it was and false is returned.
bool save_atomically(const QString& path, const QByteArray& bytes);

/// The first free name of "path.bak", "path.bak.1", "path.bak.2", ...
QString free_backup_name(const QString& path);

} // namespace orvella
