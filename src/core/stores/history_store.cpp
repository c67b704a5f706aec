#include "core/stores/history_store.h"

#include <optional>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

#include "core/stores/history.h"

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

} // namespace

HistoryStore::HistoryStore(const QString& folder, QObject* parent)
    : QObject(parent)
    , _history_dir(folder)
    , _history_path(folder + QStringLiteral("/download-history.json")) {
    // A folder that cannot be made only means the history is not kept; saving tries again.
    QDir().mkpath(_history_dir);
    _history_load();
}

void HistoryStore::_history_load() {
    const HistoryLoad loaded = history_load(_history_path);
    _history = history_merge(loaded.items, _unsaved);
    emit changed();
}

bool HistoryStore::_history_save() {
    QDir().mkpath(_history_dir);
    // Another copy of the program may write the same file: read, merge and write as one step.
    QLockFile lock(_history_path + QStringLiteral(".lock"));
    if (!lock.tryLock(LOCK_WAIT_MS))
        return false; // the unsaved records are retried at the next save
    QJsonArray base;
    const HistoryLoad on_disk = history_load(_history_path);
    // A file that could not be used is kept aside before anything replaces it, a clear included.
    if (on_disk.rejected_file && !_history_backed_up)
        _history_backed_up = history_keep_backup(_history_path);
    // One that cannot be read is replaced only once it is safe beside it; until then the
    // records wait in memory for the next save.
    if (on_disk.unreadable && !history_keep_backup(_history_path))
        return false;
    if (!_clear_unsaved) {
        if (on_disk.rejected_file) {
            base = known_records(_history, _unsaved);
        } else if (QFileInfo::exists(_history_path)) {
            base = on_disk.items;
        } else {
            base = known_records(_history, _unsaved);
        }
    }
    if (!_removed.isEmpty()) {
        // Removed here: it must not come back from the file.
        QJsonArray kept;
        for (const QJsonValue& record : std::as_const(base)) {
            if (!_removed.contains(history_identity(record)))
                kept.append(record);
        }
        base = kept;
    }
    _history = history_merge(base, _unsaved);
    // A failed save keeps every record in memory (and retries them) until the program ends.
    if (!history_save(_history_path, _history))
        return false;
    _unsaved = QJsonArray();
    _clear_unsaved = false;
    _removed.clear();
    return true;
}

void HistoryStore::_history_append(const QString& url, const QString& filepath, const QString& filename,
                                   qint64 filesize, const QString& type_, const QString& container,
                                   bool audio_only, const QString& status, const QString& error) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject record =
        history_record(url, filepath, filename, filesize, type_, container, audio_only, now, status,
                       error.isEmpty() ? std::nullopt : std::optional<QString>(error));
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
    _history_save();
    emit changed();
}

} // namespace orvella
