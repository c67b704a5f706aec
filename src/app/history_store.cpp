/*
 * Keeps the download history as a JSON array in memory and writes the whole array out after each
 * append, removal or clear. Loading replaces the array and notes whether the file was rejected, in
 * which case the next save tries to copy that file aside first. Signals go out after the save
 * attempt, whether or not it succeeded.
 */
#include "app/history_store.h"

#include <optional>

#include <QDateTime>
#include <QDir>

#include "app/history.h"

namespace orvella {

HistoryStore::HistoryStore(const QString& folder, QObject* parent)
    : QObject(parent)
    , _history_dir(folder)
    , _history_path(folder + QStringLiteral("/download-history.json")) {
    // A folder that cannot be made only means the history is not kept; saving tries again.
    QDir().mkpath(_history_dir);
    // Needs _history_path to be set. Nobody can be connected yet, so the creator has to read
    // records() for the initial state.
    _history_load();
}

void HistoryStore::_history_load() {
    HistoryLoad loaded = history_load(_history_path);
    _history = loaded.items;
    _history_backup_pending = loaded.rejected_file;
    emit changed();
}

bool HistoryStore::_history_save() {
    QDir().mkpath(_history_dir);
    if (_history_backup_pending && history_keep_backup(_history_path))
        _history_backup_pending = false;
    // A failed save keeps every record in memory until the program ends.
    return history_save(_history_path, _history);
}

void HistoryStore::_history_append(const QString& url, const QString& filepath, const QString& filename,
                                   qint64 filesize, const QString& type_, const QString& container,
                                   bool audio_only, const QString& status, const QString& error) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // An empty error text is passed on as no value rather than as an empty string.
    const QJsonObject record =
        history_record(url, filepath, filename, filesize, type_, container, audio_only, now, status,
                       error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    history_prepend(_history, record);
    _history_save();
    emit record_appended(record);
    emit changed();
}

bool HistoryStore::_history_remove(const QJsonObject& record) {
    for (qsizetype i = 0; i < _history.size(); ++i) {
        // Records have no identifier, so the whole object is compared. Of several identical
        // records only the first goes, and returning at once avoids walking on over shifted
        // indexes.
        if (_history.at(i).toObject() == record) {
            _history.removeAt(i);
            _history_save();
            emit changed();
            return true;
        }
    }
    return false;
}

void HistoryStore::_history_clear() {
    _history = QJsonArray();
    _history_save();
    emit changed();
}

} // namespace orvella
