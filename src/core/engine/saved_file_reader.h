#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <QHash>
#include <QString>

#include "core/convert/ffmpeg_utils.h"

namespace orvella {

/// Reads the files a download saves, one at a time on a thread of its own, as soon as the engine
/// names each one: the reading then runs while the engine still ends. One reader per download, so
/// that a download never checks more than one file at a time.
class SavedFileReader {
public:
    /// Reads with `ffprobe` and, unless empty, looks at each file's end with `ffmpeg`.
    SavedFileReader(QString ffprobe, QString ffmpeg);
    /// Waits for the reading under way; those not begun are dropped.
    ~SavedFileReader();
    SavedFileReader(const SavedFileReader&) = delete;
    SavedFileReader& operator=(const SavedFileReader&) = delete;

    /// Queues a reading of `path` (any thread); a path already queued or read is left as it is.
    void start(const QString& path);
    /// The reading of `path` as the file is now: the queued one once it is done, read again when
    /// the file changed since, or read now after the queue is through. Rethrows what the reading
    /// threw (a time-out).
    SavedFileReading take(const QString& path);

private:
    void _run();

    const QString _ffprobe;
    const QString _ffmpeg;
    std::mutex _lock;
    std::condition_variable _changed;
    std::deque<QString> _queue;
    QHash<QString, SavedFileReading> _done;
    QHash<QString, std::exception_ptr> _failed;
    QString _reading; // the path read at the moment; empty: none
    bool _stopping = false;
    std::thread _thread;
};

} // namespace orvella
