/*
 * Turns one download item into a worker run, and the run's outcome into a history record, a final
 * job state and a list of files on disk. `make_worker` locks the staging folder, builds the worker
 * and connects its signals. Each handler compares its captured worker with `_worker`, so clearing
 * `_worker` is what cuts a worker off. A run ends in `_on_ok`, `_on_fail` or `on_cancelled`, and
 * these decide what becomes of the staging folder and its lock. The batch context, read-only for
 * the jobs, holds the start time and folder listing from `mark_start`; these tell new files from
 * old ones.
 */
#include "core/batch/download_job.h"

#include <cmath>
#include <utility>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/batch/pacing.h"
#include "core/engine/download_worker.h"
#include "core/platform/leftovers.h"
#include "core/stores/download_queue.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "core/text/address_text.h"
#include "core/text/cleaner.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {

// Both tests are needed, as neither prefix begins with the other. "playlist_files:" is followed by
// a JSON array of paths, while "playlist:" names no files.
bool is_playlist_result(const QString& result) {
    return result.startsWith(QLatin1String("playlist_files:")) ||
           result.startsWith(QLatin1String("playlist:"));
}

} // namespace

// Must run before the first job saves anything: a file already there when the listing is taken
// counts as old and is never renamed.
void DownloadBatchContext::mark_start() {
    start_ts = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // Hidden and system entries are listed too, otherwise an existing hidden file would pass for a
    // new one.
    names_at_start =
        QDir(options.outdir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// True only for a file directly in the output folder whose name was not there at the start. A file
// in a subfolder gives false, and so does one that was overwritten under its old name.
bool DownloadBatchContext::made_by_batch(const QString& path) const {
    const QFileInfo info(path);
    // Both sides are made absolute and cleaned, so "/v/out/" and the folder of "/v/out/a.mp4"
    // compare equal.
    if (options.outdir.isEmpty() ||
        QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QFileInfo(options.outdir).absoluteFilePath()))
        return false;
    return !names_at_start.contains(info.fileName());
}

// Returns the new names, without folders, of the files it renamed. It does nothing before
// `mark_start` has set `start_ts`, and nothing with a name template, whose names are cleaned as
// they are made.
QStringList DownloadBatchContext::clean_new_files() const {
    if (!clean_tags || clean_tags->isEmpty() || options.outdir.isEmpty() || start_ts <= 0 ||
        !options.name_template.isEmpty())
        return {};
    QStringList renamed;
    const QSet<QString> extensions = options.audio_only ? audio_extensions() : video_extensions();
    for (const QString& file : discover_new_files(options.outdir, start_ts, extensions)) {
        // The start time alone is not enough: a file that was there before the batch keeps its
        // name even if it was modified since.
        if (!made_by_batch(file))
            continue;
        if (const auto result = rename_with_cleanup(file, clean_tags))
            renamed << QFileInfo(*result).fileName();
    }
    return renamed;
}

DownloadJob::DownloadJob(std::shared_ptr<const DownloadBatchContext> batch, quint64 id, QString url,
                         DownloadOptions options)
    : _batch(std::move(batch))
    , _item_id(id)
    , _url(std::move(url))
    , _options(std::move(options)) {}

// Runs again for each new try after a pause. The lock is then still held from the first try, so
// the locking step is passed over.
CancellableWorker* DownloadJob::make_worker(const QString& label) {
    // Read at each try, so options changed while the job waited or was paused still apply.
    if (_source)
        _options = _source();
    // An item that another window (same home, another runtime folder) downloads is left to it:
    // two engines would write one partial file.
    if (!_options.staging_dir.isEmpty() && !_staging_lock) {
        _staging_lock = lock_staging_folder(_options.staging_dir);
        if (!_staging_lock) {
            // A lock file that exists means another holder, so the item is skipped without a
            // history record. No lock file means it could not even be created, which is reported
            // and recorded as a failure to write.
            if (QFileInfo::exists(staging_lock_path(_options.staging_dir))) {
                _elsewhere = true;
                finish(JobState::Skipped,
                       QCoreApplication::translate("orvella::DownloadQueue", "Running in another window"));
            } else {
                const QString error =
                    QCoreApplication::translate("orvella::DownloadWorker",
                                                "The output folder cannot be written: %1 (%2)")
                        .arg(QDir::toNativeSeparators(_options.outdir),
                             QDir::toNativeSeparators(_options.staging_dir));
                _record(QString(), failed_item_name(_url), 0,
                        _options.audio_only ? QStringLiteral("audio") : QStringLiteral("video"),
                        QStringLiteral("failed"), error);
                finish(JobState::Failed, error);
            }
            return nullptr;
        }
    }
    // A copy, so that the single fragment and the clean tags reach this worker only and `_options`
    // stays as given.
    DownloadOptions options = _options;
    if (_slow)
        options.fragments = 1;
    // A template's names are cleaned as they are made: only the title part.
    if (!options.name_template.isEmpty())
        options.name_clean_tags = _batch->clean_tags;
    auto* worker = new DownloadWorker(_url, label, options);
    _worker = worker;
    // Counts for one try only; `_on_ok` uses it to tell a real download from an archive skip.
    _transferred = false;
    // Reports of a worker that was stopped are dropped: the captured worker is no longer ours.
    connect(worker, &DownloadWorker::progress, this, [this, worker](int percent) {
        if (_worker == worker)
            report_progress(percent);
    });
    connect(worker, &DownloadWorker::status, this, [this, worker](const QString& text) {
        if (_worker == worker)
            emit status(text);
    });
    connect(worker, &DownloadWorker::engine_event, this, [this, worker](const QJsonObject& event) {
        if (_worker != worker)
            return;
        // The job's own fields are updated before the event is passed on, so a directly connected
        // listener that queries the job sees the new state.
        const QString state = event.value(QStringLiteral("status")).toString();
        if (state == QLatin1String("downloading") || state == QLatin1String("recording"))
            _transferred = true;
        if (state == QLatin1String("live"))
            _live = true;
        if (event.value(QStringLiteral("playlist_title")).isString())
            _playlist_title = event.value(QStringLiteral("playlist_title")).toString();
        emit engine_event(event);
    });
    connect(worker, &DownloadWorker::notice, this, [this, worker, label](const QString& text) {
        if (_worker == worker)
            emit notice(label + QLatin1Char(' ') + text);
    });
    connect(worker, &DownloadWorker::finished_ok, this, [this, worker](const QString& result) {
        if (_worker == worker)
            _on_ok(result);
    });
    connect(worker, &DownloadWorker::failed, this, [this, worker](const QString& msg) {
        if (_worker == worker)
            _on_fail(msg);
    });
    return worker;
}

void DownloadJob::on_cancelled() {
    // The folder stays locked until the stopped engine is gone: the worker's end lets it go.
    if (_worker && _staging_lock)
        connect(
            _worker, &QThread::finished, _worker, [lock = _staging_lock] {}, Qt::DirectConnection);
    // From here the stopped worker's reports no longer match and are dropped. A job cancelled
    // during a pause has no worker, so no connection holds its lock and the next line frees it at
    // once.
    _worker = nullptr;
    _staging_lock.reset();
}

// False until the engine has reported "live", and also during a pause, when there is no worker.
// The job is not ended here: the worker's own final report does that.
bool DownloadJob::stop_recording() {
    if (!_worker || !_live)
        return false;
    _worker->stop_recording();
    return true;
}

void DownloadJob::_record(const QString& filepath, const QString& filename, qint64 size, const QString& type,
                          const QString& status, const QString& error, const QJsonObject& more) const {
    // Later inserts win: a key in `more` replaces the same key of `_record_fields`, and a
    // playlist's title replaces both.
    QJsonObject extra = _record_fields;
    for (auto it = more.begin(); it != more.end(); ++it)
        extra.insert(it.key(), it.value());
    if (type == QLatin1String("playlist") && !_playlist_title.trimmed().isEmpty())
        extra.insert(QStringLiteral("title"), _playlist_title.trimmed());
    if (_batch->history && _records)
        _batch->history->_history_append(_url, filepath, filename, size, type, _options.container,
                                         _options.audio_only, status, error, extra);
}

// Call it while `_worker` is still set, since the worker tells whether the staging folder must be
// kept. The folder is removed only while this job holds its lock, and the lock is given up after
// that.
void DownloadJob::_drop_staging() {
    // Ended either way: nothing is left to resume. A cancel keeps it for the next Start.
    if (!_options.staging_dir.isEmpty() && !(_worker && _worker->staging_kept()) && _staging_lock)
        remove_held_staging_folder(_options.staging_dir, *_staging_lock);
    _staging_lock.reset();
}

void DownloadJob::_on_ok(const QString& result) {
    _drop_staging();
    const DownloadBatchContext& b = *_batch;
    // Failed entries of a playlist, or what went wrong after the file was saved.
    _note = _worker ? _worker->note() : QString();
    const bool saved_any = _worker && _worker->saved_any();
    const bool archive_skip = _worker && _worker->archive_skip();
    // A recorded live stream: its record tells so, with the length of what was recorded.
    QJsonObject live_fields;
    if (_worker && _worker->live()) {
        live_fields.insert(QStringLiteral("live"), true);
        if (const auto seconds = _worker->recorded_duration())
            live_fields.insert(QStringLiteral("duration"), std::round(*seconds * 10.0) / 10.0);
    }
    // Everything needed from the worker has been read above; it must not be used below this line.
    _worker = nullptr;
    const QString type = _options.audio_only ? QStringLiteral("audio") : QStringLiteral("video");
    // Gives the path to use from now on: the cleaned one after a rename, otherwise the path it was
    // given.
    const auto clean = [&](const QString& file) -> QString {
        if (!_options.name_template.isEmpty() || !b.made_by_batch(file))
            return file;
        const auto cleaned = rename_with_cleanup(file, b.clean_tags);
        if (!cleaned)
            return file;
        _renamed << QFileInfo(*cleaned).fileName();
        return *cleaned;
    };

    // Without an archive path nothing counts as a skip. With one, and nothing reported as saved or
    // transferred, a result "clip.mp4" that is new in the output folder is still a download, while
    // one that was there at the start, or is no file, is a skip.
    const bool playlist = is_playlist_result(result);
    // Nothing transferred with the archive on and no new file: the engine had it already. Its
    // made-up name (".NA") is never taken for a download. A downloader that reports no progress
    // (aria2c on small files) still saves files, and those are no skip.
    const bool skipped =
        _options.archive_path && !saved_any &&
        (archive_skip ||
         (!_transferred && (playlist || !b.made_by_batch(result) || !QFileInfo(result).isFile())));
    QStringList saved;
    if (playlist) {
        QStringList files;
        if (result.startsWith(QLatin1String("playlist_files:"))) {
            // 15 is the length of "playlist_files:". Text that is not a JSON array yields no
            // files.
            const QJsonDocument doc = QJsonDocument::fromJson(result.mid(15).toUtf8());
            for (const QJsonValue v : doc.array())
                files << v.toString();
        } else {
            const QSet<QString> extensions = _options.audio_only ? audio_extensions() : video_extensions();
            files = discover_new_files(_options.outdir, b.start_ts, extensions);
        }
        for (const QString& file : std::as_const(files)) {
            if (!file.isEmpty())
                saved << clean(file);
        }
        // The names after cleaning, in the form every record of the file has. A playlist the engine
        // named no files for keeps its count and title.
        const QString recorded = saved.isEmpty() || !result.startsWith(QLatin1String("playlist_files:"))
                                     ? result
                                     : playlist_files_result(saved);
        _record(b.options.outdir, recorded, 0, QStringLiteral("playlist"),
                skipped ? HISTORY_STATUS_SKIPPED : QStringLiteral("completed"), _note);
    } else if (skipped) {
        _record(QString(), failed_item_name(_url), 0, type, HISTORY_STATUS_SKIPPED, _note);
    } else {
        // Cleaned before recording, so that history holds the name the file has on disk.
        const QString recorded = clean(result);
        saved << recorded;
        const QFileInfo info(recorded);
        _record(recorded, info.fileName(), info.isFile() ? info.size() : 0, type, QStringLiteral("completed"),
                _note, live_fields);
    }
    if (!_renamed.isEmpty())
        // The page's context, where the translations have always been.
        emit status(QCoreApplication::translate("orvella::DownloaderPage", "Cleaned %n file(s), e.g. %1",
                                                nullptr, int(_renamed.size()))
                        .arg(quoted_literal(_renamed.first())));

    // Only files that exist now are counted and kept in `_saved`; a path the engine named but did
    // not leave on disk adds nothing.
    qint64 bytes = 0;
    for (const QString& file : std::as_const(saved)) {
        const QFileInfo info(file);
        if (info.isFile()) {
            _saved << file;
            bytes += info.size();
        }
    }
    if (skipped) {
        finish(JobState::Skipped, QString());
    } else if (_saved.size() == 1) {
        // One file shows its name and size. Any other number, zero included, shows the count and
        // total size.
        finish(JobState::Done, QFileInfo(_saved.first()).fileName() + QStringLiteral(" (") +
                                   size_text(bytes) + QLatin1Char(')'));
    } else {
        //: The result of a playlist: %n files, %1 their total size.
        finish(JobState::Done, QCoreApplication::translate("orvella::DownloaderPage", "%n files, %1", nullptr,
                                                           int(_saved.size()))
                                   .arg(size_text(bytes)));
    }
}

void DownloadJob::_on_fail(const QString& msg) {
    // With a limit of 3, a push-back at 0, 1 or 2 earlier ones leads to a pause; at 3 it falls
    // through and is recorded as a failure.
    if (is_site_pushback(msg) && back_offs() < BatchRunner::MAX_BACK_OFFS) {
        // Not failed yet: the runner pauses and tries again, continuing the partial file.
        _worker = nullptr;
        // The staging folder and its lock are kept for the next try, and no history record is
        // written. `_worker` is cleared first, so whoever handles the signal finds the job without
        // a worker.
        emit pushed_back(msg);
        return;
    }
    _drop_staging();
    _worker = nullptr;
    _record(QString(), failed_item_name(_url), 0,
            _options.audio_only ? QStringLiteral("audio") : QStringLiteral("video"), QStringLiteral("failed"),
            msg);
    finish(JobState::Failed, msg);
}

// Carries a job's final state over to its queue item. Waiting and Running are not final and change
// nothing.
void show_job_end(DownloadQueue& queue, const DownloadJob& job, JobState state, const QString& text) {
    const quint64 id = job.id();
    switch (state) {
    case JobState::Done:
        queue.set_done(id, ItemState::Done, job.saved_files(), text);
        break;
    case JobState::Skipped:
        // The job state is Skipped in both cases; only `elsewhere` tells an item left to another
        // window from one the archive already had.
        if (job.elsewhere())
            queue.set_state(id, ItemState::Elsewhere);
        else
            queue.set_done(id, ItemState::Skipped, job.saved_files(), QString());
        break;
    case JobState::Failed:
        queue.set_failed(id, text);
        break;
    case JobState::Cancelled:
        queue.set_state(id, ItemState::Cancelled);
        break;
    case JobState::Waiting:
    case JobState::Running:
        break;
    }
}

} // namespace orvella
