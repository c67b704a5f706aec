#include "core/platform/atomic_file.h"

#include <QFileInfo>
#include <QSaveFile>

namespace orvella {

bool save_atomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // Unbuffered, so a short write (disk full, a size limit) shows here, before the rename.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString free_backup_name(const QString& path) {
    QString backup = path + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(backup); ++n)
        backup = path + QStringLiteral(".bak.%1").arg(n);
    return backup;
}

} // namespace orvella
