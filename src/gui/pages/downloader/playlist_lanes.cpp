#include "gui/pages/downloader/playlist_lanes.h"

#include <QFileInfo>

#include "core/batch/download_job.h"
#include "core/batch/playlist_run.h"
#include "core/engine/info_workers.h"
#include "core/engine/item_info.h"
#include "core/stores/download_queue.h"
#include "core/text/numbers.h"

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
    _runs.clear();
}

std::vector<std::unique_ptr<BatchJob>> PlaylistLanes::jobs(const std::shared_ptr<DownloadBatchContext>& batch,
                                                           const QueueItem& item, const QString& staging,
                                                           std::function<DownloadOptions()> request,
                                                           bool* handled) {
    *handled = false;
    const auto found = _listed.constFind(item.url);
    if (found == _listed.cend() || found->count <= 1)
        return {};
    const QList<int> indices = playlist_run_indices(item.playlist_items, found->count);
    if (indices.isEmpty())
        return {};
    const quint64 id = item.id;
    auto* run = new PlaylistRun(batch, id, item.url, indices, found->titles, found->title, this);
    run->set_options_source(std::move(request));
    run->set_staging(staging);
    run->set_finished_before(item.entries_done, item.files);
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
        _queue.set_entries(id, item.entries_done, item.files, run->entry_lines());
    }
    return jobs;
}

void PlaylistLanes::show(quint64 id) {
    const PlaylistRun* run = _runs.value(id);
    if (run == nullptr || !run->active())
        return;
    _queue.set_entries(id, run->finished_indices(), run->files(), run->entry_lines());
    _queue.set_progress(id, run->percent(), run->progress_text());
}

void PlaylistLanes::_on_finished(quint64 id, JobState state, const QString& text) {
    const PlaylistRun* run = _runs.value(id);
    if (run == nullptr)
        return;
    const QStringList files = run->files();
    switch (state) {
    case JobState::Done:
    case JobState::Skipped: {
        // Nothing is left to resume.
        _queue.set_entries(id, {}, files, run->entry_lines());
        qint64 bytes = 0;
        for (const QString& file : files)
            bytes += QFileInfo(file).size();
        const QString detail = state == JobState::Skipped
                                   ? QString()
                                   : tr("%n files, %1", nullptr, int(files.size())).arg(size_text(bytes));
        _queue.set_done(id, state == JobState::Done ? ItemState::Done : ItemState::Skipped, files, detail);
        break;
    }
    case JobState::Failed:
        _queue.set_entries(id, run->finished_indices(), files, run->entry_lines());
        _queue.set_failed(id, text);
        emit failed(id, text);
        break;
    case JobState::Cancelled:
    case JobState::Waiting:
    case JobState::Running:
        _queue.set_entries(id, run->finished_indices(), files, run->entry_lines());
        _queue.set_state(id, ItemState::Cancelled);
        break;
    }
    if (state == JobState::Done || state == JobState::Skipped || state == JobState::Failed)
        emit item_finished(run->url(), state != JobState::Failed);
}

BatchSummary PlaylistLanes::item_summary(const BatchSummary& summary) const {
    // A playlist's entries count as the one item they are, by the state its row ended in.
    BatchSummary items = summary;
    for (const PlaylistRun* run : _runs) {
        const QueueItem* item = _queue.find(run->id());
        if (item == nullptr)
            continue;
        int jobs = 0;
        for (int index = 0; index < _runner.size(); ++index) {
            const auto* job = static_cast<const DownloadJob*>(_runner.job(index));
            if (job->id() != run->id())
                continue;
            ++jobs;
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
        if (jobs == 0)
            continue;
        items.total -= jobs - 1;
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

QList<int> PlaylistLanes::job_indexes(quint64 id) const {
    QList<int> indexes;
    if (!_runner.running())
        return indexes;
    for (int index = 0; index < _runner.size(); ++index) {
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
