/*
 * Runs a playlist's entries as separate jobs while the queue shows one row for it. listen()
 * collects what an inspection lists by address, and jobs() looks an item up there and makes its
 * run and its jobs. The run's signals then lead to show() and _on_finished(), which update the row
 * and tell the page. Runs are found by queue item id, and dropping them makes late signals
 * harmless.
 */
#include "gui/pages/downloader/playlist_lanes.h"

#include "core/batch/download_job.h"
#include "core/batch/playlist_run.h"
#include "core/engine/info_workers.h"
#include "core/engine/item_info.h"
#include "core/stores/download_queue.h"

namespace orvella {

PlaylistLanes::PlaylistLanes(BatchRunner& runner, DownloadQueue& queue, QObject* parent)
    : QObject(parent)
    , _runner(runner)
    , _queue(queue) {}

void PlaylistLanes::listen(PlaylistInspectWorker* inspector) {
    _listed.clear();
    _inspector = inspector;
    // An inspection that was cancelled or replaced lists nothing for this batch.
    connect(
        inspector, &PlaylistInspectWorker::listed, this,
        [this, inspector](const QString& url, int count, const QStringList& titles, const QString& title) {
            if (_inspector == inspector)
                _listed.insert(url, {count, titles, title});
        });
}

void PlaylistLanes::clear() {
    _listed.clear();
    drop_runs();
}

void PlaylistLanes::drop_runs() {
    // Their jobs may still be the senders of the signal that led here.
    for (PlaylistRun* run : std::as_const(_runs))
        run->deleteLater();
    // A signal that still arrives from a dropped run finds no entry for its id, and show() and
    // _on_finished() do nothing.
    _runs.clear();
}

std::vector<std::unique_ptr<BatchJob>> PlaylistLanes::jobs(const std::shared_ptr<DownloadBatchContext>& batch,
                                                           const QueueItem& item, const QString& staging,
                                                           std::function<DownloadOptions()> request,
                                                           bool* handled) {
    *handled = false;
    const auto found = _listed.constFind(item.url);
    // An empty list with `handled` false tells the caller to run the item as one address.
    if (found == _listed.cend())
        return {};
    std::unique_ptr<PlaylistRun> made = playlist_run_for(batch, item, *found, staging);
    if (!made)
        return {};
    PlaylistRun* run = made.release();
    // The parent takes over the ownership that release() gave up.
    run->setParent(this);
    run->set_options_source(std::move(request));
    // The handlers outlive this call, so they keep the id and not the reference to the item.
    const quint64 id = item.id;
    connect(run, &PlaylistRun::changed, this, [this, id] { show(id); });
    connect(run, &PlaylistRun::finished, this,
            [this, id](JobState state, const QString& text) { _on_finished(id, state, text); });
    _runs.insert(id, run);
    std::vector<std::unique_ptr<BatchJob>> jobs = run->make_jobs();
    for (const auto& job : jobs)
        connect(static_cast<DownloadJob*>(job.get()), &DownloadJob::notice, this, &PlaylistLanes::note);
    if (jobs.empty()) {
        // Every chosen entry was done before the restart.
        *handled = true;
        _queue.set_entries(id, {}, item.files, run->entry_lines());
        _queue.set_done(id, ItemState::Done, item.files, run->progress_text());
    } else {
        // The entries done earlier are kept, so the row still counts them while the rest run.
        _queue.set_entries(id, item.entries_done, item.files, run->entry_lines());
    }
    return jobs;
}

void PlaylistLanes::show(quint64 id) {
    if (const PlaylistRun* run = _runs.value(id))
        show_playlist_row(_queue, *run);
}

void PlaylistLanes::_on_finished(quint64 id, JobState state, const QString& text) {
    const PlaylistRun* run = _runs.value(id);
    if (run == nullptr)
        return;
    // The row is brought up to date before the signals, so listeners find it in its final state.
    end_playlist_row(_queue, *run, state, text);
    if (state == JobState::Failed)
        emit failed(id, text);
    // A cancelled playlist is not reported as finished.
    if (state == JobState::Done || state == JobState::Skipped || state == JobState::Failed)
        emit item_finished(run->url(), state != JobState::Failed);
}

BatchSummary PlaylistLanes::item_summary(const BatchSummary& summary) const {
    // The qualifier is needed: the member's name hides the free function.
    return orvella::item_summary(summary, _runner, _runs, _queue);
}

QList<int> PlaylistLanes::job_indexes(quint64 id) const {
    QList<int> indexes;
    if (!_runner.running())
        return indexes;
    for (int index = 0; index < _runner.size(); ++index) {
        // The cast is unchecked, so the runner may hold only DownloadJobs while this is called.
        if (static_cast<const DownloadJob*>(_runner.job(index))->id() == id)
            indexes << index;
    }
    return indexes;
}

void PlaylistLanes::stop() {
    for (PlaylistRun* run : std::as_const(_runs))
        run->stop();
}

} // namespace orvella
