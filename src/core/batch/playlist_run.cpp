/*
 * Runs the chosen entries of one playlist as separate download jobs and folds their outcomes back
 * into a single item for the queue row, the history and the batch's tally. The inspection counts
 * the addresses on a worker thread first; a run is then built from its listing, make_jobs() hands
 * a round of jobs to the caller, and their signals update the entries until the last one, or
 * stop(), closes the round with `finished`. Entries and jobs are two lists of equal length, and
 * one position means the same entry in both. The options source has to be set before make_jobs().
 */
#include "core/batch/playlist_run.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include "core/constants.h"
#include "core/engine/engine_worker.h"
#include "core/engine/item_info.h"
#include "core/options/download_request.h"
#include "core/platform/leftovers.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/download_queue.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "core/text/address_text.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {

// Decides what a later round leaves alone: a failed or cancelled entry is not finished, so
// make_jobs() gives it a new job.
bool is_finished_well(JobState state) {
    return state == JobState::Done || state == JobState::Skipped;
}

QString tr_run(const char* text, int n = -1) {
    return QCoreApplication::translate("orvella::PlaylistRun", text, nullptr, n);
}

} // namespace

PlaylistRun::PlaylistRun(std::shared_ptr<const DownloadBatchContext> batch, quint64 id, QString url,
                         QList<int> indices, QStringList titles, QString title, QObject* parent)
    : QObject(parent)
    , _batch(std::move(batch))
    , _item_id(id)
    , _url(std::move(url))
    , _title(std::move(title)) {
    // std::unique drops adjacent duplicates only, so the sort has to come first: 7, 2, 7 becomes
    // 2, 7.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (int index : std::as_const(indices)) {
        PlaylistEntry entry;
        entry.index = index;
        // Places count from 1 and titles from 0, so entry 3 reads titles[2]. A list that is too
        // short gives an empty title, which entry_lines() replaces.
        entry.title = titles.value(index - 1);
        _entries << entry;
        _jobs << nullptr;
    }
}

// Must run before make_jobs(), which picks the entries by their state. The files come as one list
// that does not say which entry saved what, so they are kept beside the entries and files() puts
// them first.
void PlaylistRun::set_finished_before(const QList<int>& indices, const QStringList& files) {
    for (PlaylistEntry& entry : _entries) {
        if (indices.contains(entry.index)) {
            entry.state = JobState::Done;
            entry.percent = 100;
        }
    }
    _earlier_files = files;
}

std::vector<std::unique_ptr<BatchJob>> PlaylistRun::make_jobs() {
    std::vector<std::unique_ptr<BatchJob>> jobs;
    // The flag belongs to one round; left over from a cancelled round, it would make the retry end
    // as cancelled too.
    _round_cancelled = false;
    for (qsizetype position = 0; position < _entries.size(); ++position) {
        PlaylistEntry& entry = _entries[position];
        // An entry whose job is still alive is passed over, so it cannot get two jobs at once.
        if (is_finished_well(entry.state) || _jobs.at(position))
            continue;
        const int index = entry.index;
        // Entry 3 of staging folder S works in S/entry-3. Without a staging folder the path stays
        // empty rather than becoming "/entry-3".
        const QString staging =
            _staging.isEmpty() ? QString() : _staging + QStringLiteral("/entry-") + QString::number(index);
        // The playlist's own address with one entry chosen: the archive, the names and the
        // playlist's fields in templates are the same as when the engine ran them one by one.
        auto options = [source = _source, index, staging] {
            DownloadOptions o = source();
            o.playlist = true;
            o.playlist_items = QString::number(index);
            o.staging_dir = staging;
            return o;
        };
        // The options are built once here and again by the same function through the job's options
        // source, so the source must already be set.
        auto job = std::make_unique<DownloadJob>(_batch, _item_id, _url, options());
        job->set_options_source(options);
        // _end_round() writes one record for the whole playlist; the entries would add their own
        // beside it.
        job->set_records_history(false);
        DownloadJob* raw = job.get();
        _jobs[position] = raw;
        entry.state = JobState::Waiting;
        entry.percent = 0;
        entry.text.clear();
        // The handlers keep the position instead of a reference to the entry. It stays right
        // because entries are added in the constructor alone and not reordered afterwards.
        const int at = static_cast<int>(position);
        connect(raw, &BatchJob::progress, this, [this, at](int percent) {
            _entries[at].state = JobState::Running;
            _entries[at].percent = std::clamp(percent, 0, 100);
            emit changed();
        });
        connect(raw, &BatchJob::status, this, [this, at](const QString& text) {
            _entries[at].state = JobState::Running;
            _entries[at].text = text;
            emit changed();
        });
        connect(raw, &BatchJob::ended, this, [this, at, raw](JobState state, const QString& text) {
            _on_entry_ended(at, raw, state, text);
        });
        jobs.push_back(std::move(job));
        ++_outstanding;
    }
    return jobs;
}

void PlaylistRun::_on_entry_ended(int position, DownloadJob* job, JobState state, const QString& text) {
    // A job that stop() has let go may still report its end. Without this check it would be
    // counted down a second time and the round could end twice.
    if (_jobs.value(position) != job)
        return;
    _jobs[position] = nullptr;
    PlaylistEntry& entry = _entries[position];
    if (_title.isEmpty())
        _title = job->playlist_title().trimmed();
    // Left to the window that downloads it: not done here, tried again in a later round.
    entry.state = job->elsewhere() ? JobState::Cancelled : state;
    entry.percent = is_finished_well(state) ? 100 : 0;
    entry.text = text;
    entry.files = job->saved_files();
    if (entry.state == JobState::Cancelled)
        _round_cancelled = true;
    // Counted down before `changed` is emitted: at the last entry active() is already false, so
    // show_playlist_row() leaves the row to end_playlist_row().
    --_outstanding;
    emit changed();
    if (_outstanding == 0)
        _end_round();
}

void PlaylistRun::stop() {
    if (_outstanding == 0)
        return;
    for (qsizetype position = 0; position < _entries.size(); ++position) {
        if (!_jobs.at(position))
            continue;
        // Letting the job go first makes _on_entry_ended() ignore whatever it still reports.
        // Entries that ended before the stop keep their state and files.
        _jobs[position] = nullptr;
        PlaylistEntry& entry = _entries[position];
        if (entry.state == JobState::Waiting || entry.state == JobState::Running) {
            entry.state = JobState::Cancelled;
            entry.percent = 0;
        }
    }
    _outstanding = 0;
    _round_cancelled = true;
    emit changed();
    _end_round();
}

QString PlaylistRun::_failures() const {
    QStringList lines;
    for (const PlaylistEntry& entry : _entries) {
        // Engine errors can span several lines; the last one is taken, so "a\nb" is shown as "b".
        if (entry.state == JobState::Failed)
            //: One failed entry of a playlist: %1 its place, %2 the error.
            lines << tr_run("Entry %1: %2").arg(entry.index).arg(entry.text.section(QLatin1Char('\n'), -1));
    }
    return lines.join(QLatin1Char('\n'));
}

void PlaylistRun::_end_round() {
    const int failed = count(JobState::Failed);
    const int done = count(JobState::Done);
    const int skipped = count(JobState::Skipped);
    if (_round_cancelled) {
        // Nothing is recorded for a cancelled item; its entries done stay done for the next start.
        emit finished(JobState::Cancelled, progress_text());
        return;
    }
    const QStringList saved = files();
    JobState state = JobState::Done;
    QString status = QStringLiteral("completed");
    QString note;
    if (failed > 0) {
        // The signalled state and the recorded status can differ. With 4 done, 1 skipped and 1
        // failed of 6, the state is Failed, but history gets "completed" with the note "Saved 5 of
        // 6 entries"; "failed" is recorded when nothing was done or skipped.
        state = JobState::Failed;
        note = done + skipped == 0
                   ? tr_run("No entry of the playlist was saved.") + QLatin1Char('\n') + _failures()
                   : tr_run("Saved %1 of %2 entries. Failed:\n%3")
                         .arg(done + skipped)
                         .arg(_entries.size())
                         .arg(_failures());
        if (done + skipped == 0)
            status = QStringLiteral("failed");
    } else if (done == 0 || (saved.isEmpty() && skipped > 0)) {
        // Reached without failures when no entry is done, or when some were skipped and no file is
        // known from this run or an earlier one.
        state = JobState::Skipped;
        status = HISTORY_STATUS_SKIPPED;
    }
    if (_batch->history) {
        QJsonObject extra;
        if (!_title.isEmpty())
            extra.insert(QStringLiteral("title"), _title);
        // With no files to name, a marker such as "playlist:6:Title" stands in for the result,
        // with "?" for an unknown title.
        const QString recorded = saved.isEmpty() ? QStringLiteral("playlist:%1:%2")
                                                       .arg(_entries.size())
                                                       .arg(_title.isEmpty() ? QStringLiteral("?") : _title)
                                                 : playlist_files_result(saved);
        _batch->history->_history_append(_url, _batch->options.outdir, recorded, 0,
                                         QStringLiteral("playlist"), _batch->options.container,
                                         _batch->options.audio_only, status, note, extra);
    }
    // Every entry's own folder went with it; the item's folder is left empty.
    if (failed == 0 && !_staging.isEmpty())
        remove_staging_folder(_staging);
    emit finished(state, state == JobState::Failed ? note : progress_text());
}

QList<int> PlaylistRun::finished_indices() const {
    QList<int> indices;
    for (const PlaylistEntry& entry : _entries) {
        if (is_finished_well(entry.state))
            indices << entry.index;
    }
    return indices;
}

// Files of an earlier run come first, then those of the entries in playlist order. A file named in
// both appears once.
QStringList PlaylistRun::files() const {
    QStringList all = _earlier_files;
    for (const PlaylistEntry& entry : _entries) {
        for (const QString& file : entry.files) {
            if (!all.contains(file))
                all << file;
        }
    }
    return all;
}

int PlaylistRun::percent() const {
    if (_entries.isEmpty())
        return 0;
    // The plain average over all entries, rounded down: 100, 45 and a waiting entry give 145 / 3 =
    // 48. Failed and cancelled entries hold 0, so a round with failures ends below 100.
    qint64 sum = 0;
    for (const PlaylistEntry& entry : _entries)
        sum += entry.state == JobState::Waiting ? 0 : entry.percent;
    return static_cast<int>(sum / _entries.size());
}

int PlaylistRun::count(JobState state) const {
    return static_cast<int>(std::count_if(_entries.begin(), _entries.end(),
                                          [state](const PlaylistEntry& e) { return e.state == state; }));
}

// The first number leaves out skipped entries: 4 done and 2 skipped of 6 read "4 of 6 done"
// followed by "2 skipped".
QString PlaylistRun::progress_text() const {
    //: %1 entries done, %2 all entries of the playlist.
    QString text = tr_run("%1 of %2 done").arg(count(JobState::Done)).arg(_entries.size());
    if (const int running = count(JobState::Running); running > 0)
        text += QStringLiteral(" \u00b7 ") + tr_run("%1 downloading").arg(running);
    if (const int skipped = count(JobState::Skipped); skipped > 0)
        text += QStringLiteral(" \u00b7 ") + tr_run("%1 skipped").arg(skipped);
    if (const int failed = count(JobState::Failed); failed > 0)
        text += QStringLiteral(" \u00b7 ") + tr_run("%1 failed").arg(failed);
    return text;
}

QStringList PlaylistRun::entry_lines() const {
    QStringList lines;
    for (const PlaylistEntry& entry : _entries) {
        QString state;
        switch (entry.state) {
        case JobState::Waiting:
            state = tr_run("Waiting");
            break;
        case JobState::Running:
            state = tr_run("Downloading %1%").arg(entry.percent);
            break;
        case JobState::Done:
            state = entry.text.isEmpty() ? tr_run("Done") : tr_run("Done: %1").arg(entry.text);
            break;
        case JobState::Skipped:
            state = tr_run("Skipped: already in the archive");
            break;
        case JobState::Failed:
            state = tr_run("Failed: %1").arg(entry.text.section(QLatin1Char('\n'), -1).trimmed());
            break;
        case JobState::Cancelled:
            state = tr_run("Cancelled");
            break;
        }
        const QString title =
            entry.title.trimmed().isEmpty() ? tr_run("Entry %1").arg(entry.index) : entry.title.trimmed();
        //: An entry of a playlist below its row: %1 its place, %2 its title, %3 its state.
        lines << tr_run("%1. %2 \u2014 %3").arg(entry.index).arg(title, state);
    }
    return lines;
}

// Slots of ended jobs are null, so a null `job` has to be refused before the comparison or it
// would match them.
bool PlaylistRun::owns(const BatchJob* job) const {
    return job != nullptr && std::any_of(_jobs.begin(), _jobs.end(),
                                         [job](const QPointer<DownloadJob>& mine) { return mine == job; });
}

bool wants_inspection(const QueueItem& item) {
    return is_playlist_url(item.url) || !item.playlist_items.isEmpty();
}

// With 5 entries, "1-3,7" gives 1, 2, 3. With 3 entries, "3,7" leaves just 3, which is cleared
// below so that the item runs as a single address. A count of 0 gives an empty list in either
// case.
QList<int> playlist_run_indices(const QString& playlist_items, int count) {
    QList<int> indices;
    if (playlist_items.isEmpty()) {
        for (int index = 1; index <= count; ++index)
            indices << index;
    } else {
        for (int index : playlist_items_indices(playlist_items)) {
            if (index <= count)
                indices << index;
        }
    }
    if (indices.size() <= 1)
        indices.clear();
    return indices;
}

std::unique_ptr<PlaylistRun> playlist_run_for(std::shared_ptr<const DownloadBatchContext> batch,
                                              const QueueItem& item, const PlaylistListing& listing,
                                              const QString& staging) {
    const QList<int> indices = playlist_run_indices(item.playlist_items, listing.count);
    if (indices.isEmpty())
        return nullptr;
    auto run = std::make_unique<PlaylistRun>(std::move(batch), item.id, item.url, indices, listing.titles,
                                             listing.title);
    run->set_staging(staging);
    run->set_finished_before(item.entries_done, item.files);
    return run;
}

void show_playlist_row(DownloadQueue& queue, const PlaylistRun& run) {
    if (!run.active())
        return;
    queue.set_entries(run.id(), run.finished_indices(), run.files(), run.entry_lines());
    queue.set_progress(run.id(), run.percent(), run.progress_text());
}

void end_playlist_row(DownloadQueue& queue, const PlaylistRun& run, JobState state, const QString& text) {
    const quint64 id = run.id();
    const QStringList files = run.files();
    switch (state) {
    case JobState::Done:
    case JobState::Skipped: {
        // Nothing is left to resume.
        queue.set_entries(id, {}, files, run.entry_lines());
        qint64 bytes = 0;
        // QFileInfo reports a size of 0 for a file that does not exist, so a file moved away
        // meanwhile adds nothing to the sum.
        for (const QString& file : files)
            bytes += QFileInfo(file).size();
        const QString detail = state == JobState::Skipped
                                   ? QString()
                                   : QCoreApplication::translate("orvella::DownloaderPage", "%n files, %1",
                                                                 nullptr, int(files.size()))
                                         .arg(size_text(bytes));
        queue.set_done(id, state == JobState::Done ? ItemState::Done : ItemState::Skipped, files, detail);
        break;
    }
    case JobState::Failed:
        queue.set_entries(id, run.finished_indices(), files, run.entry_lines());
        queue.set_failed(id, text);
        break;
    case JobState::Cancelled:
    case JobState::Waiting:
    case JobState::Running:
        // The finished entries stay stored with the row, so that the next start can pass them to
        // set_finished_before(). Waiting and Running are not outcomes of a round and are treated
        // like a cancel.
        queue.set_entries(id, run.finished_indices(), files, run.entry_lines());
        queue.set_state(id, ItemState::Cancelled);
        break;
    }
}

BatchSummary item_summary(const BatchSummary& jobs, const BatchRunner& runner,
                          const QHash<quint64, PlaylistRun*>& runs, const DownloadQueue& queue) {
    BatchSummary items = jobs;
    for (const PlaylistRun* run : runs) {
        // A playlist whose row has left the queue has no state to count by, so its entries stay in
        // the tally one by one.
        const QueueItem* item = queue.find(run->id());
        if (item == nullptr)
            continue;
        int count = 0;
        for (int index = 0; index < runner.size(); ++index) {
            // The cast holds only for a runner whose jobs are all DownloadJobs. Entries of one
            // playlist are recognised by the item id they share.
            const auto* job = static_cast<const DownloadJob*>(runner.job(index));
            if (job->id() != run->id())
                continue;
            ++count;
            switch (job->state()) {
            case JobState::Done:
                --items.done;
                break;
            case JobState::Skipped:
                --items.skipped;
                break;
            case JobState::Failed:
                --items.failed;
                break;
            case JobState::Cancelled:
                --items.cancelled;
                break;
            case JobState::Waiting:
            case JobState::Running:
                break;
            }
        }
        if (count == 0)
            continue;
        // Five entries beside two single addresses make a total of 7; taking off 5 - 1 leaves 3.
        // The entries' own states were subtracted above, and the row's state is added once below.
        // A playlist without jobs here is skipped before this, as it would raise the total.
        items.total -= count - 1;
        if (item->state == ItemState::Done)
            ++items.done;
        else if (item->state == ItemState::Skipped)
            ++items.skipped;
        else if (item->state == ItemState::Failed)
            ++items.failed;
        else if (item->state == ItemState::Cancelled)
            ++items.cancelled;
    }
    return items;
}

PlaylistInspection::PlaylistInspection(WorkerTracker& tracker, QObject* parent)
    : QObject(parent)
    , _tracker(tracker) {}

void PlaylistInspection::start(const QStringList& urls, bool audio_only, bool impersonation) {
    _listed.clear();
    _large.clear();
    _failed_url.clear();
    _error.clear();
    // Each address gets an empty listing up front, so one the worker does not report keeps a count
    // of 0 and runs as a single address.
    for (const QString& url : urls)
        _listed.insert(url, {});
    _running = true;
    const CookieSettings cookies = read_cookie_settings(QSettings(ORG_NAME, APP_NAME));
    auto* worker = new PlaylistInspectWorker(urls, audio_only, PLAYLIST_CONFIRM_THRESHOLD, cookies.path,
                                             cookies.from_browser, impersonation);
    worker->cookie_browser = cookies.browser;
    // The worker signals from its own thread, and `this` as context brings the handlers to this
    // object's thread, so the members need no lock. They are shared between starts, so a new start
    // has to wait for `finished`.
    connect(worker, &PlaylistInspectWorker::listed, this,
            [this](const QString& url, int count, const QStringList& titles, const QString& title) {
                _listed.insert(url, {count, titles, title});
            });
    connect(worker, &PlaylistInspectWorker::done, this,
            [this](const QList<InspectionRecord>& big) { _large = big; });
    connect(worker, &PlaylistInspectWorker::error, this, [this](const QString& url, const QString& message) {
        _failed_url = url;
        _error = message;
    });
    // Emitted by the worker's thread after its reports, so it reaches here after them.
    connect(worker, &QThread::finished, this, [this] {
        _running = false;
        emit finished();
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    _tracker.track(worker);
    worker->start();
}

} // namespace orvella
