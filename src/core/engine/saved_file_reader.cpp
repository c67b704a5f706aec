/*
 * Reads saved files ahead of time on a background thread and hands each result to the caller that
 * asks for it. start() queues a path, _run() works through the queue, and take() waits for a
 * result or does the reading itself. One mutex guards the queue, the results and the path being
 * read, and it is released during the reading.
 */
#include "core/engine/saved_file_reader.h"

#include <algorithm>
#include <utility>

namespace orvella {

SavedFileReader::SavedFileReader(QString ffprobe, QString ffmpeg)
    : _ffprobe(std::move(ffprobe))
    , _ffmpeg(std::move(ffmpeg)) {}

SavedFileReader::~SavedFileReader() {
    {
        std::lock_guard guard(_lock);
        _stopping = true;
        _queue.clear();
    }
    // Notified and joined outside the lock, because _run() must take it again to see _stopping and
    // return.
    _changed.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void SavedFileReader::start(const QString& path) {
    {
        std::lock_guard guard(_lock);
        // A failed path stays refused until take() has collected its error.
        if (_stopping || path == _reading || _done.contains(path) || _failed.contains(path) ||
            std::find(_queue.begin(), _queue.end(), path) != _queue.end())
            return;
        _queue.push_back(path);
        // The thread starts with the first path, so an unused reader has none.
        if (!_thread.joinable())
            _thread = std::thread([this] { _run(); });
    }
    _changed.notify_all();
}

void SavedFileReader::_run() {
    std::unique_lock guard(_lock);
    for (;;) {
        _changed.wait(guard, [this] { return _stopping || !_queue.empty(); });
        if (_stopping)
            return;
        _reading = _queue.front();
        _queue.pop_front();
        const QString path = _reading;
        guard.unlock();
        std::optional<SavedFileReading> reading;
        std::exception_ptr error;
        try {
            reading = read_saved_file(_ffprobe, _ffmpeg, path);
        } catch (...) {
            // Kept for take() to rethrow; an exception leaving the thread would end the program.
            error = std::current_exception();
        }
        guard.lock();
        if (reading)
            _done.insert(path, std::move(*reading));
        else
            _failed.insert(path, error);
        _reading.clear();
        _changed.notify_all();
    }
}

SavedFileReading SavedFileReader::take(const QString& path) {
    {
        std::unique_lock guard(_lock);
        const auto queued = [&] {
            return _reading == path || std::find(_queue.begin(), _queue.end(), path) != _queue.end();
        };
        _changed.wait(guard, [&] { return !queued(); });
        if (const auto failed = _failed.constFind(path); failed != _failed.cend()) {
            // Copied before the entry is erased. A later take() of the path reads it afresh.
            const std::exception_ptr error = *failed;
            _failed.erase(failed);
            std::rethrow_exception(error);
        }
        if (const auto done = _done.constFind(path); done != _done.cend()) {
            SavedFileReading reading = *done;
            _done.erase(done);
            // A result that no longer fits the file is dropped, and the file is read again below.
            if (reading.describes(path))
                return reading;
        }
        // Nothing else is read meanwhile: one reading at a time.
        _changed.wait(guard, [&] { return _reading.isEmpty() && _queue.empty(); });
        // While this is set, start() ignores the path and another take() waits.
        _reading = path;
    }
    std::optional<SavedFileReading> reading;
    std::exception_ptr error;
    try {
        reading = read_saved_file(_ffprobe, _ffmpeg, path);
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard guard(_lock);
        _reading.clear();
    }
    _changed.notify_all();
    if (error)
        std::rethrow_exception(error);
    return std::move(*reading);
}

} // namespace orvella
