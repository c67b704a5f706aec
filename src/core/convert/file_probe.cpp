/*
 * Walks a list of paths, emitting one length and size per path until cancelled, and turns such a
 * pair into display text. A negative number means "unknown" all the way from the probe through the
 * signal to the text.
 */
#include "core/convert/file_probe.h"

#include <cmath>
#include <utility>

#include <QFileInfo>

#include "core/convert/ffmpeg_utils.h"
#include "core/text/history_text.h"
#include "core/text/numbers.h"

namespace orvella {

FileProbeWorker::FileProbeWorker(QStringList paths)
    : _paths(std::move(paths)) {}

void FileProbeWorker::run() {
    QString ffprobe;
    try {
        ffprobe = find_ffprobe();
    } catch (const std::exception&) {
        // Without ffprobe the sizes are still worth showing.
    }
    for (const QString& path : _paths) {
        if (cancelled())
            return;
        const QFileInfo info(path);
        if (!info.isFile()) {
            emit probed(path, -1, -1);
            continue;
        }
        // Stays -1 when ffprobe is missing or finds no length; the size is still sent.
        double seconds = -1;
        if (!ffprobe.isEmpty())
            seconds = probe_duration(ffprobe, path).value_or(-1);
        emit probed(path, seconds, info.size());
    }
}

QString file_facts_text(double seconds, qint64 bytes) {
    QStringList parts;
    if (seconds >= 0) {
        // Rounded to whole seconds: 205.4 becomes 205, shown as "3:25".
        parts << clock_text(std::llround(seconds));
    }
    if (bytes >= 0)
        parts << history_size_text(static_cast<double>(bytes));
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace orvella
