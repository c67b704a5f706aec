#include "core/stores/history_store.h"

#include <future>
#include <optional>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QUuid>

#include "core/platform/json_file.h"
#include "core/stores/history.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {

constexpr int LOCK_WAIT_MS = 5000;

// The records of `history` that were read from the file, not appended here since.
QJsonArray known_records(const QJsonArray& history, const QJsonArray& unsaved) {
    QSet<QString> fresh;
    for (const QJsonValue& record : unsaved)
        fresh.insert(history_identity(record));
    QJsonArray known;
    for (const QJsonValue& record : history) {
        if (!fresh.contains(history_identity(record)))
            known.append(record);
    }
    return known;
}

QJsonArray without(const QJsonArray& records, const QSet<QString>& removed) {
    if (removed.isEmpty())
        return records;
    QJsonArray kept;
    for (const QJsonValue& record : records) {
        if (!removed.contains(history_identity(record)))
            kept.append(record);
    }
    return kept;
}

// Runs on the file thread: reads, merges and writes as one step under the lock, since another copy
// of the program may write the same file.
HistoryStore::SaveResult save_merged(const QString& dir, const QString& path,
                                     const HistoryStore::SaveJob& job) {
    HistoryStore::SaveResult result;
    result.seq = job.seq;
    result.backed_up = job.backed_up;
    QDir().mkpath(dir);
    QLockFile lock(store_lock_path(dir));
    if (!lock.tryLock(LOCK_WAIT_MS))
        return result; // the unsaved records are retried at the next save
    QJsonArray base;
    const HistoryLoad on_disk = history_load(path);
    // A file that could not be used is kept aside before anything replaces it, a clear included.
    if (on_disk.rejected_file && !result.backed_up)
        result.backed_up = history_keep_backup(path);
    // One that cannot be read is replaced only once it is safe beside it; until then the
    // records wait in memory for the next save.
    if (on_disk.unreadable && !history_keep_backup(path))
        return result;
    if (!job.clear) {
        if (on_disk.rejected_file || !QFileInfo::exists(path))
            base = job.known;
        else
            base = on_disk.items;
    }
    // Removed here: it must not come back from the file.
    result.merged = history_merge(without(base, job.removed), job.unsaved);
    result.saved = history_save(path, result.merged);
    return result;
}

// Runs on the file thread. A file over the cap is moved aside whole (no copy of a file that size);
// `kept_as` names where it went.
HistoryLoad load_for_store(const QString& path, QString& kept_as) {
    const HistoryLoad loaded = history_load(path);
    if (!loaded.too_large)
        return loaded;
    QLockFile lock(store_lock_path(QFileInfo(path).absolutePath()));
    if (!lock.tryLock(LOCK_WAIT_MS))
        return loaded;
    kept_as = move_aside(path);
    return loaded;
}

} // namespace

HistoryStore::HistoryStore(const QString& folder, QObject* parent)
    : QObject(parent)
    , _history_dir(folder)
    , _history_path(folder + QStringLiteral("/download-history.json")) {
    // A folder that cannot be made only means the history is not kept; saving tries again.
    QDir().mkpath(_history_dir);
    _io = new QObject();
    _io->moveToThread(&_io_thread);
    _io_thread.setObjectName(QStringLiteral("history file"));
    _io_thread.start();
    _history_load();
}

HistoryStore::~HistoryStore() {
    // Nothing appended may be lost when the program ends.
    flush();
    _io_thread.quit();
    _io_thread.wait();
    delete _io;
}

void HistoryStore::_history_load() {
    _loaded = false;
    const quint64 saves_before = _save_seq;
    QMetaObject::invokeMethod(
        _io,
        [this, path = _history_path, saves_before] {
            QString kept_as;
            const HistoryLoad read = load_for_store(path, kept_as);
            QMetaObject::invokeMethod(
                this,
                [this, read, kept_as, saves_before] {
                    _on_loaded(read, saves_before);
                    if (!kept_as.isEmpty())
                        _load_notice = tr("The history file was too large to read (%1); it was kept as %2.")
                                           .arg(size_text(read.size), QFileInfo(kept_as).fileName());
                    emit loaded();
                    emit changed();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void HistoryStore::_on_loaded(const HistoryLoad& loaded, quint64 saves_before) {
    // A save that waited for the load (a flush) has put a newer merge in place already.
    if (_applied <= saves_before) {
        const QJsonArray base = _clear_unsaved ? QJsonArray() : without(loaded.items, _removed);
        _history = history_merge(base, _unsaved);
    }
    _loaded = true;
    _load_notice.clear();
    if (loaded.too_large)
        _load_notice = tr("The history file is too large to read (%1); it is kept aside before new records "
                          "are saved.")
                           .arg(size_text(loaded.size));
    else if (loaded.unreadable)
        _load_notice = tr("The history file could not be opened; it is left as it is.");
    else if (loaded.rejected_file)
        _load_notice =
            tr("The history file could not be read; it is kept aside before new records are saved.");
}

bool HistoryStore::_pending() const {
    return !_unsaved.isEmpty() || !_removed.isEmpty() || _clear_unsaved;
}

HistoryStore::SaveJob HistoryStore::_job() {
    SaveJob job;
    job.seq = ++_save_seq;
    job.unsaved = _unsaved;
    job.removed = _removed;
    job.clear = _clear_unsaved;
    job.known = known_records(_history, _unsaved);
    job.backed_up = _history_backed_up;
    job.clears = _clears;
    return job;
}

void HistoryStore::_history_save() {
    // One save at a time; changes meanwhile go with the next, which takes the latest state.
    if (_in_flight != 0) {
        _save_again = true;
        return;
    }
    _start_save();
}

void HistoryStore::_start_save() {
    const SaveJob job = _job();
    _in_flight = job.seq;
    QMetaObject::invokeMethod(
        _io,
        [this, job, dir = _history_dir, path = _history_path] {
            const SaveResult result = save_merged(dir, path, job);
            QMetaObject::invokeMethod(
                this, [this, job, result] { _on_saved(job, result); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

bool HistoryStore::flush() {
    if (!_pending() && _in_flight == 0)
        return true;
    const SaveJob job = _job();
    // Queued behind whatever the file thread still does, so this is the last word. The result
    // comes back through a future, which a thread checker sees, unlike Qt's blocking call.
    std::promise<SaveResult> done;
    QMetaObject::invokeMethod(
        _io, [&done, &job, this] { done.set_value(save_merged(_history_dir, _history_path, job)); },
        Qt::QueuedConnection);
    const SaveResult result = done.get_future().get();
    _in_flight = 0;
    _save_again = false;
    _on_saved(job, result);
    return result.saved;
}

void HistoryStore::_on_saved(const SaveJob& job, const SaveResult& result) {
    if (result.seq == _in_flight)
        _in_flight = 0;
    // A result older than one already taken (a flush overtook it) changes nothing.
    if (result.seq > _applied) {
        _applied = result.seq;
        _history_backed_up = _history_backed_up || result.backed_up;
        // A failed save keeps every record in memory (and retries them) until the program ends.
        if (result.saved) {
            QSet<QString> written;
            for (const QJsonValue& record : job.unsaved)
                written.insert(history_identity(record));
            for (qsizetype i = _unsaved.size() - 1; i >= 0; --i) {
                if (written.contains(history_identity(_unsaved.at(i))))
                    _unsaved.removeAt(i);
            }
            _removed -= job.removed;
            // A clear asked for after this save is still to come and decides what shows.
            if (job.clears == _clears) {
                _clear_unsaved = false;
                const QJsonArray now = history_merge(without(result.merged, _removed), _unsaved);
                if (now != _history) {
                    _history = now;
                    emit changed();
                }
            }
        }
    }
    if (_in_flight == 0 && _save_again) {
        _save_again = false;
        _start_save();
    }
}

void HistoryStore::_history_append(const QString& url, const QString& filepath, const QString& filename,
                                   qint64 filesize, const QString& type_, const QString& container,
                                   bool audio_only, const QString& status, const QString& error,
                                   const QJsonObject& extra) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject record =
        history_record(url, filepath, filename, filesize, type_, container, audio_only, now, status,
                       error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    // Outcomes of the same address can end within one second: each record is told apart by its own id.
    if (record.value(QStringLiteral("id")).toString().isEmpty())
        record.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    history_prepend(_unsaved, record);
    history_prepend(_history, record);
    _history_save();
    emit record_appended(record);
    emit changed();
}

bool HistoryStore::_history_remove(const QJsonObject& record) {
    for (qsizetype i = 0; i < _history.size(); ++i) {
        if (_history.at(i).toObject() == record) {
            _history.removeAt(i);
            const QString identity = history_identity(record);
            _removed.insert(identity);
            for (qsizetype j = _unsaved.size() - 1; j >= 0; --j) {
                if (history_identity(_unsaved.at(j)) == identity)
                    _unsaved.removeAt(j);
            }
            _history_save();
            emit changed();
            return true;
        }
    }
    return false;
}

void HistoryStore::_history_clear() {
    _history = QJsonArray();
    _unsaved = QJsonArray();
    _clear_unsaved = true;
    ++_clears;
    _history_save();
    emit changed();
}

} // namespace orvella
