#pragma once

#include <QString>
#include <QStringList>

#include "core/platform/base_worker.h"

namespace orvella {

/// Reads the length and size of files one after another in the background, for a file list to show.
class FileProbeWorker : public CancellableWorker {
    Q_OBJECT

public:
    explicit FileProbeWorker(QStringList paths);

signals:
    /// One file read: `seconds` below 0 when ffprobe found no length, `bytes` below 0 when the
    /// file cannot be read.
    void probed(const QString& path, double seconds, qint64 bytes);

protected:
    void run() override;

private:
    const QStringList _paths;
};

/// "3:25 · 4.2 MB" (a length from an hour on as "1:02:05"); either part left out when unknown.
QString file_facts_text(double seconds, qint64 bytes);

} // namespace orvella
