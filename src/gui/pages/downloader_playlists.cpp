// Playlists whose entries run as jobs of their own in the batch's lanes: one row per playlist,
// its entries' states below it.

#include <QFileInfo>
#include <QLabel>

#include "core/batch/batch_runner.h"
#include "core/batch/download_job.h"
#include "core/batch/playlist_run.h"
#include "core/engine/item_info.h"
#include "core/stores/download_queue.h"
#include "core/text/error_hints.h"
#include "core/text/error_text.h"
#include "core/text/plain_text.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/queue_view.h"

namespace orvella {

// Splits a playlist item into one job per entry. An empty result has two meanings, told apart by
// `handled`: false when the item was not split, true when its row has already been set to Done
// here and there is nothing left to run.
std::vector<std::unique_ptr<BatchJob>> DownloaderPage::_playlist_jobs(const QueueItem& item,
                                                                      const QString& staging, bool* handled) {
    *handled = false;
    const auto found = _listed.constFind(item.url);
    // An address that was never listed, or one with a single entry, gains nothing from being
    // split.
    if (found == _listed.cend() || found->count <= 1)
        return {};
    const QList<int> indices = playlist_run_indices(item.playlist_items, found->count);
    if (indices.isEmpty())
        return {};
    const quint64 id = item.id;
    auto* run = new PlaylistRun(_batch, id, item.url, indices, found->titles, found->title, this);
    // The lambda holds copies of the item and the staging path, so it does not depend on the
    // caller's references; the request is built when the run asks for it.
    run->set_options_source([this, item, staging] { return _item_request(item, staging); });
    run->set_staging(staging);
    // Set before make_jobs, so that entries finished in an earlier run get no job again.
    run->set_finished_before(item.entries_done, item.files);
    connect(run, &PlaylistRun::changed, this, [this, id] { _on_playlist_changed(id); });
    connect(run, &PlaylistRun::finished, this,
            [this, id](JobState state, const QString& text) { _on_playlist_finished(id, state, text); });
    _playlists.insert(id, run);
    std::vector<std::unique_ptr<BatchJob>> jobs = run->make_jobs();
    for (const auto& job : jobs) {
        connect(static_cast<DownloadJob*>(job.get()), &DownloadJob::notice, this,
                [this](const QString& line) {
                    _batch_notes << line;
                    status_label->setText(line);
                });
    }
    if (jobs.empty()) {
        // Every chosen entry was done before the restart.
        *handled = true;
        // The empty list clears the finished entries, as there is nothing left to resume; the
        // files from the earlier run stay with the row.
        current_batch->set_entries(id, {}, item.files, run->entry_lines());
        current_batch->set_done(id, ItemState::Done, item.files, run->progress_text());
    } else {
        current_batch->set_entries(id, item.entries_done, item.files, run->entry_lines());
    }
    return jobs;
}

// Copies the run's state into its queue row. A run that is gone or no longer active is ignored, so
// a late change cannot overwrite the row's final state.
void DownloaderPage::_on_playlist_changed(quint64 id) {
    const PlaylistRun* run = _playlists.value(id);
    if (run == nullptr || !run->active())
        return;
    current_batch->set_entries(id, run->finished_indices(), run->files(), run->entry_lines());
    current_batch->set_progress(id, run->percent(), run->progress_text());
}

// Writes the end of a run into its row: the entries first, then the state. `text` is used only for
// a failure, as the error message.
void DownloaderPage::_on_playlist_finished(quint64 id, JobState state, const QString& text) {
    const PlaylistRun* run = _playlists.value(id);
    if (run == nullptr)
        return;
    const QStringList files = run->files();
    switch (state) {
    case JobState::Done:
    case JobState::Skipped: {
        // Nothing is left to resume.
        current_batch->set_entries(id, {}, files, run->entry_lines());
        // QFileInfo gives size 0 for a file that no longer exists, so a moved file lowers the sum
        // but still counts in the number of files.
        qint64 bytes = 0;
        for (const QString& file : files)
            bytes += QFileInfo(file).size();
        const QString detail = state == JobState::Skipped
                                   ? QString()
                                   : tr("%n files, %1", nullptr, int(files.size())).arg(size_text(bytes));
        current_batch->set_done(id, state == JobState::Done ? ItemState::Done : ItemState::Skipped, files,
                                detail);
        break;
    }
    case JobState::Failed: {
        // Keeps the finished entries, unlike the Done case: _playlist_jobs hands them to the next
        // run, which then does only the rest.
        current_batch->set_entries(id, run->finished_indices(), files, run->entry_lines());
        current_batch->set_failed(id, text);
        status_label->setText(tr("Error: %1").arg(shown_error_text(text)));
        const QString hint = error_hint(text);
        status_label->setToolTip(plain_tooltip(hint.isEmpty() ? text : tr("%1\n\nHint: %2").arg(text, hint)));
        break;
    }
    // A run that ends while still Waiting or Running did not complete, so its row is marked
    // cancelled too.
    case JobState::Cancelled:
    case JobState::Waiting:
    case JobState::Running:
        current_batch->set_entries(id, run->finished_indices(), files, run->entry_lines());
        current_batch->set_state(id, ItemState::Cancelled);
        break;
    }
    // Skipped counts as ok; a cancelled run sends no signal.
    if (state == JobState::Done || state == JobState::Skipped || state == JobState::Failed)
        emit item_finished(run->url(), state != JobState::Failed);
}

// Takes each playlist's jobs out of the counts and puts its row back as one. Example: a single
// video is done and a playlist of 5 entries has 4 done and 1 failed, its row Failed. The runner's
// total 6, done 5, failed 1 becomes total 2, done 1, failed 1. The rows must have their final
// states and _playlists must still be filled.
BatchSummary DownloaderPage::_item_summary(const BatchSummary& summary) const {
    // A playlist's entries count as the one item they are, by the state its row ended in.
    BatchSummary items = summary;
    for (const PlaylistRun* run : _playlists) {
        const QueueItem* item = current_batch->find(run->id());
        // Without a row there is no state to count by, so this playlist's jobs stay counted one by
        // one.
        if (item == nullptr)
            continue;
        int jobs = 0;
        for (int index = 0; index < _runner->size(); ++index) {
            const DownloadJob* job = _job(index);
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
        // With no jobs, the subtraction below would raise the total by one.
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

// Runner indexes of an item's jobs, several for a split playlist. Empty when the runner is idle,
// even if it still holds jobs from the last batch.
QList<int> DownloaderPage::_job_indexes(quint64 id) const {
    QList<int> indexes;
    if (!_runner->running())
        return indexes;
    for (int index = 0; index < _runner->size(); ++index) {
        if (_job(index)->id() == id)
            indexes << index;
    }
    return indexes;
}

void DownloaderPage::_drop_playlists() {
    // Their jobs may still be the senders of the signal that led here.
    for (PlaylistRun* run : std::as_const(_playlists))
        run->deleteLater();
    // Cleared at once, while the runs themselves live until the event loop deletes them: a late
    // signal then finds no run by its id and its handler returns.
    _playlists.clear();
}

} // namespace orvella
