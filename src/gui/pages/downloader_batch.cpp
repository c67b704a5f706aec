/*
 * Takes a batch from Start to its end. Start checks the queue, the folder, the cookies and the
 * options, fills the shared batch context and notes the ids to run in _pending. Items that need it
 * are first inspected by a worker, whose result may ask the user to confirm; the rest of the way
 * is turning each pending item into jobs for the runner. _batch must be set before that, since the
 * requests and the staging folders are worked out from its options. _dl_active marks a batch under
 * way, and the reset that ends it clears the flag and reports the end.
 */
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QToolButton>

#include "core/batch/batch_runner.h"
#include "core/batch/download_job.h"
#include "core/batch/feed_check.h"
#include "core/constants.h"
#include "core/engine/download_archive.h"
#include "core/engine/download_worker.h"
#include "core/engine/info_workers.h"
#include "core/engine/item_info.h"
#include "core/engine/js_runtime.h"
#include "core/options/download_request.h"
#include "core/platform/browser_profiles.h"
#include "core/platform/leftovers.h"
#include "core/platform/preflight.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/download_queue.h"
#include "core/stores/history_store.h"
#include "core/text/address_text.h"
#include "core/text/cleaner.h"
#include "core/text/error_hints.h"
#include "core/text/error_text.h"
#include "core/text/plain_text.h"
#include "gui/pages/downloader/advanced_panel.h"
#include "gui/pages/downloader/batch_controls.h"
#include "gui/pages/downloader/batch_progress.h"
#include "gui/pages/downloader/cookies_panel.h"
#include "gui/pages/downloader/engine_line.h"
#include "gui/pages/downloader/format_panel.h"
#include "gui/pages/downloader/info_preview.h"
#include "gui/pages/downloader/playlist_lanes.h"
#include "gui/pages/downloader/queue_panel.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/queue_view.h"

namespace orvella {

namespace {

// The longest time, in milliseconds, that a cancel blocks while the inspection thread stops: three
// seconds.
constexpr int INSPECT_WAIT_MS = 3000;

} // namespace

// Returns ids in queue order. Ids are used instead of row numbers because rows may be removed
// while the playlists are inspected, which would shift the numbers.
QList<quint64> DownloaderPage::_runnable_items() const {
    QList<quint64> runnable;
    for (int row = 0; row < current_batch->size(); ++row) {
        const QueueItem& item = current_batch->at(row);
        // One another window ran is tried again: its folder's lock tells whether it still runs.
        if (item.state == ItemState::Waiting || item.state == ItemState::Interrupted ||
            item.state == ItemState::Elsewhere)
            runnable << item.id;
    }
    return runnable;
}

void DownloaderPage::_start_download() {
    // When this returns true, Start has resumed the paused batch and must not build a second one
    // over it.
    if (_progress->resume_paused())
        return;
    _queue->take_typed_address();
    // Waiting items run, and interrupted ones resume; failed and cancelled ones wait for Retry,
    // unless they are all there is: then Start runs them again.
    QList<quint64> runnable = _runnable_items();
    // With one failed and one finished row, `again` is [0]: that row is set waiting and the second
    // call finds it. With one waiting and one failed row this block is skipped, and the failed row
    // stays as it is.
    if (runnable.isEmpty()) {
        QList<int> again;
        for (int row = 0; row < current_batch->size(); ++row) {
            const ItemState state = current_batch->at(row).state;
            if (state == ItemState::Failed || state == ItemState::Cancelled)
                again << row;
        }
        _queue->retry_rows(again);
        runnable = _runnable_items();
    }
    if (runnable.isEmpty()) {
        QMessageBox::warning(this, tr("No URLs"), tr("Add at least one URL to the queue."));
        return;
    }
    // Finished rows of earlier batches stay until Clear finished; Start leaves them alone.
    const QString folder = _format->folder();
    if (!_ensure_output_folder(folder))
        return;
    if (!_cookies->usable())
        return;
    const bool audio = _format->audio_only();
    // Remembered separately for audio and video, and only after the checks above have accepted the
    // folder.
    _save_dir(audio ? Opt::DirDownloadAudio : Opt::DirDownloadVideo, folder);

    // The widgets keep the settings up to date: the request is built from those, as the command
    // line builds it.
    QVariantMap settings = read_download_settings(_settings);
    // The checked folder replaces whatever the settings hold, so the options built from this copy
    // use the folder that was just made sure of.
    settings.insert(DOWNLOAD_DIR, folder);
    auto b = std::make_shared<DownloadBatchContext>();
    // The history and the archives live in the per-user folder: say plainly when it cannot be
    // written; without an archive the downloads can still go on.
    const QString folder_of_archives = QFileInfo(_history.path()).absolutePath();
    const std::optional<QString> archive = archive_path_for(settings, folder_of_archives);
    // The names of the files this batch would write in that folder; the archive counts only when
    // one is in use.
    QStringList kept_there = {QFileInfo(_history.path()).fileName()};
    if (archive)
        kept_there << QFileInfo(*archive).fileName();
    if (const auto problem = config_folder_problem(folder_of_archives, kept_there)) {
        _controls->show_status(*problem);
        // With an archive the problem ends the start, since duplicates could not be recorded.
        // Without one only the history is lost, so the user is warned and the batch goes on.
        if (archive) {
            QMessageBox::warning(
                this, tr("Settings folder"),
                tr("%1\n\nUntick Skip duplicates to download without the download archive.").arg(*problem));
            return;
        }
        QMessageBox::warning(this, tr("Settings folder"),
                             tr("%1\n\nThe downloads go on, but the history is not saved.").arg(*problem));
    }
    OptionProblem problem;
    const auto built = download_options_from_settings(settings, &problem);
    // The batch-wide options are checked once here, before any state of the page changes;
    // `problem` names the option at fault for the message and the focus.
    if (!built) {
        _refuse_option(problem);
        return;
    }
    if (!_item_templates_usable())
        return;
    b->options = *built;
    b->clean_tags = clean_tags_from_settings(settings);
    if (archive) {
        if (!prepare_archive(*archive))
            return;
        // Set only after prepare_archive() has succeeded; without an archive the path keeps what
        // the built options gave it.
        b->options.archive_path = *archive;
    }
    b->history = &_history;
    b->mark_start();
    // Filled again by the inspection; addresses left from an earlier batch would mark their items
    // as large playlists in this one.
    _polite_urls.clear();
    _batch = b;
    _progress->begin(b);
    _pending = runnable;
    _lanes->clear();

    if (b->clean_tags && b->clean_tags->isEmpty()) {
        QMessageBox::warning(this, tr("No cleanup tags"),
                             tr("Clean title is on but no tags are listed. Returning."));
        return;
    }
    // A fetch of details still under way is given up for the batch, and the Info button is set
    // back here.
    if (_info->busy()) {
        _info->cancel();
        _queue->set_info_busy(false);
    }

    _controls->set_running(true);
    _queue->set_batch_running(true);
    // From here on inspection results are acted on, and the next reset emits run_finished.
    _dl_active = true;

    QStringList playlists;
    for (quint64 id : std::as_const(_pending)) {
        const QString url = current_batch->find(id)->url;
        // Entries chosen in the item's dialog: the engine said it is a playlist.
        if (wants_inspection(*current_batch->find(id))) {
            playlists << url;
            // The state lasts only while the inspection does: its result, or the reset after a
            // cancel or an error, sets the row waiting again.
            current_batch->set_state(id, ItemState::Inspecting);
        }
    }
    // Nothing to count, so the jobs are built at once. Otherwise _run_batch() is called from
    // _on_inspect_done().
    if (playlists.isEmpty()) {
        _run_batch();
        return;
    }
    _start_inspection(playlists);
}

// Counts the entries of the given playlists in a worker. It returns at once; the batch goes on in
// _on_inspect_done() or ends in _on_inspect_error().
void DownloaderPage::_start_inspection(const QStringList& playlists) {
    _controls->show_status(tr("Inspecting %n playlist URL(s)...", nullptr, int(playlists.size())));
    const CookieSettings cookies = read_cookie_settings(_settings);
    auto* inspector =
        new PlaylistInspectWorker(playlists, _batch->options.audio_only, PLAYLIST_CONFIRM_THRESHOLD,
                                  cookies.path, cookies.from_browser, _engine->impersonation());
    inspector->cookie_browser = cookies.browser;
    connect(inspector, &PlaylistInspectWorker::progress, _controls, &BatchControls::show_status);
    _lanes->listen(inspector);
    // A report of an inspection that was cancelled or replaced must not restart anything.
    connect(inspector, &PlaylistInspectWorker::done, this,
            [this, inspector](const QList<InspectionRecord>& big) {
                if (_inspect_worker == inspector)
                    _on_inspect_done(big);
            });
    connect(inspector, &PlaylistInspectWorker::error, this,
            [this, inspector](const QString& url, const QString& msg) {
                if (_inspect_worker == inspector)
                    _on_inspect_error(url, msg);
            });
    // Set before the worker starts, because the handlers above drop reports from a worker that is
    // not the current one.
    _inspect_worker = inspector;
    _start_worker(inspector);
}

void DownloaderPage::_on_inspect_done(const QList<InspectionRecord>& big) {
    // Let go of before the question below opens: its event loop still handles events, and a cancel
    // arriving then must not find the finished worker.
    release_worker(_inspect_worker);
    _inspect_worker = nullptr;
    if (!_dl_active)
        return;
    for (quint64 id : std::as_const(_pending)) {
        // The item may have been removed during the inspection, so find() can return null. A row
        // that has left the Inspecting state keeps its new one.
        const QueueItem* item = current_batch->find(id);
        if (item && item->state == ItemState::Inspecting)
            current_batch->set_state(id, ItemState::Waiting);
    }
    // Looked up by address in _item_request(), which then marks the item's request as a large
    // playlist.
    for (const InspectionRecord& r : big)
        _polite_urls << r.url;
    if (big.isEmpty()) {
        _run_batch();
        return;
    }
    QStringList lines;
    // A title "Talks" with 120 entries and an estimate of "3 GB" gives "Talks — 120 entries (~3
    // GB)" after the bullet. Both texts go into one arg() call, so a "%2" inside a title is not
    // replaced.
    for (const InspectionRecord& r : big)
        //: A line of the large playlists: %1 is the title, %n the number of entries, %2 the estimated size.
        lines << tr("\u2022 %1 \u2014 %n entries (~%2)", nullptr, r.count).arg(r.title, r.estimate);
    // No is the default button, and any answer but Yes ends the batch before a job exists.
    const auto answer = QMessageBox::question(
        this, tr("Confirm large playlist download"),
        tr("Large playlists detected:\n\n%1\n\nContinue?").arg(lines.join(QLatin1Char('\n'))),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        _controls->show_status(tr("Download cancelled."));
        _reset_after_batch();
        return;
    }
    _run_batch();
}

// One playlist that cannot be inspected ends the whole batch, including the pending items that
// needed no inspection. The reset sets the rows still marked as inspecting back to waiting.
void DownloaderPage::_on_inspect_error(const QString& url, const QString& msg) {
    release_worker(_inspect_worker);
    _inspect_worker = nullptr;
    if (!_dl_active)
        return;
    QMessageBox::warning(this, tr("Playlist error"), url + QStringLiteral("\n\n") + msg);
    _controls->show_status(tr("Download cancelled."));
    _reset_after_batch();
}

// Turns the pending ids into jobs, in queue order, and hands them to the runner. Called once no
// inspection is needed any more; it reads _batch, which Start has set.
void DownloaderPage::_run_batch() {
    _lanes->drop_runs();
    std::vector<std::unique_ptr<BatchJob>> jobs;
    for (quint64 id : std::as_const(_pending)) {
        const QueueItem* item = current_batch->find(id);
        if (item == nullptr)
            continue; // removed while the playlists were counted
        // The item's own choices were checked at Start; the rest is read as the item starts.
        const QueueItem chosen = *item;
        // The copy above was taken before this call, which may give the item a new folder. Its own
        // staging field can therefore be out of date, and the path is passed along separately.
        const QString staging = _staging_for(chosen);
        bool handled = false;
        std::vector<std::unique_ptr<BatchJob>> entries = _lanes->jobs(
            _batch, chosen, staging, [this, chosen, staging] { return _item_request(chosen, staging); },
            &handled);
        // An item that gives three entries adds three jobs and no job of its own. One that is
        // handled without entries adds none at all. Only an item that is neither gets the single
        // job below.
        if (handled || !entries.empty()) {
            for (auto& entry : entries)
                jobs.push_back(std::move(entry));
            continue;
        }
        auto job = std::make_unique<DownloadJob>(_batch, id, chosen.url, _item_request(chosen, staging));
        // The item and the path are captured by value, because this is called after the loop has
        // ended, when the queue's row may have changed or gone.
        job->set_options_source([this, chosen, staging] { return _item_request(chosen, staging); });
        connect(job.get(), &DownloadJob::engine_event, this,
                [this, id](const QJsonObject& event) { _progress->show_event(id, event); });
        connect(job.get(), &DownloadJob::notice, _progress, &BatchProgress::note);
        jobs.push_back(std::move(job));
    }
    // The jobs stand for the items now; a later reset has no ids left to look after.
    _pending.clear();
    _progress->prepare();
    _runner->start(std::move(jobs), _queue->parallel());
}

// What the engine reports about itself, except for the aria2c path, which comes from the advanced
// panel.
EngineAbilities DownloaderPage::_abilities() const {
    EngineAbilities a = _engine->abilities();
    a.aria2c = _advanced->aria2c_path();
    return a;
}

// Builds one item's request from the batch's options, the item's own choices and the settings as
// they are at the time of the call. The cleanup tags are the exception: they come from the batch,
// so a change of tags during a run does not reach its later items.
DownloadOptions DownloaderPage::_item_request(const QueueItem& item, const QString& staging) const {
    ItemStart start = read_item_start(_settings, _abilities());
    start.large_playlist = _polite_urls.contains(item.url);
    start.staging_dir = staging;
    start.clean_tags = _batch->clean_tags;
    QString note;
    DownloadOptions options = item_download_options(_batch->options, item, start, &note);
    if (!note.isEmpty())
        _controls->show_status(note);
    return options;
}

// The focus is set after the message box has closed, as the open box would hold it. Options
// without a field in the advanced panel give null and only show the message.
void DownloaderPage::_refuse_option(const OptionProblem& problem) {
    QWidget* field = _advanced->field_for(problem.option);
    QMessageBox::warning(this, problem.title, problem.text);
    if (field != nullptr)
        field->setFocus();
}

QString DownloaderPage::_staging_for(const QueueItem& item) {
    // Made absolute and cleaned so that it can be compared as text with the parent of the item's
    // folder. With the output in /home/me/Videos, a staging folder directly inside it is kept;
    // once the output is /home/me/Music, the parents differ and the old folder is to be removed.
    const QString outdir = QDir::cleanPath(QFileInfo(_batch->options.outdir).absoluteFilePath());
    // The same folder as last time, so that the engine continues its partial file.
    if (!item.staging.isEmpty() && QDir::cleanPath(QFileInfo(item.staging).absolutePath()) == outdir)
        return item.staging;
    // The output folder changed since; a folder another window still downloads into stays that
    // window's, and the item's job then says so.
    if (!item.staging.isEmpty() && !remove_staging_folder(item.staging))
        return item.staging;
    QString name;
    // The random number is written in base 36, at most 13 characters, and drawn again while the
    // name is taken. Only the name is chosen here; the folder itself is not made.
    do {
        name = outdir + QStringLiteral("/.orvella-download-") +
               QString::number(QRandomGenerator::global()->generate64(), 36);
    } while (QFileInfo::exists(name));
    // Kept with the queue item, so that a later start finds the same folder and can resume from
    // it.
    current_batch->set_staging(item.id, name);
    return name;
}

void DownloaderPage::_remove_staging(const QueueItem& item) {
    // Never the folder of a download another window runs.
    if (!item.staging.isEmpty())
        remove_staging_folder(item.staging);
}

// Handles three cases in this order: an inspection is stopped and waited for, a running batch is
// only told to stop, and with neither the page is simply reset.
void DownloaderPage::_cancel_download() {
    if (_inspect_worker && _inspect_worker->isRunning()) {
        // Disconnected before cancel(), so that what the worker emits while stopping neither opens
        // an error box nor replaces the status shown below.
        disconnect(_inspect_worker, nullptr, this, nullptr);
        disconnect(_inspect_worker, nullptr, _controls, nullptr);
        _inspect_worker->cancel();
        _inspect_worker->wait(INSPECT_WAIT_MS);
        release_worker(_inspect_worker);
        _inspect_worker = nullptr;
        _controls->show_status(tr("Cancelled."));
        _reset_after_batch();
        return;
    }
    if (_runner->running()) {
        // Every engine is told at once and nothing is waited for; the summary resets the page.
        _runner->cancel();
        return;
    }
    _controls->show_progress(0);
    _reset_after_batch();
}

void DownloaderPage::_start_worker(CancellableWorker* started) {
    // Tracked before it starts, so that no worker started here runs without the tracker knowing
    // it.
    _tracker.track(started);
    started->start();
}

// The common end of a batch, whether it ran, was refused after the inspection or was cancelled. It
// may be called with no batch active; run_finished is then not emitted.
void DownloaderPage::_reset_after_batch() {
    // Finished items stay, dimmed, until "Clear finished"; failed and cancelled ones stay to be
    // read and retried.
    QList<quint64> unstarted;
    for (int row = 0; row < current_batch->size(); ++row) {
        const QueueItem& item = current_batch->at(row);
        if (item.state == ItemState::Inspecting)
            unstarted << item.id;
    }
    // Changed only after the walk over the rows is complete, so that the queue is not altered
    // while it is being read.
    for (quint64 id : std::as_const(unstarted))
        current_batch->set_state(id, ItemState::Waiting);
    _queue->update_actions();
    _pending.clear();
    _controls->set_running(false);
    _queue->set_batch_running(false);
    // The flag is cleared before the signal goes out, so a receiver finds the page idle and a
    // further reset does not report the same batch twice.
    const bool was_active = _dl_active;
    _dl_active = false;
    if (was_active)
        emit run_finished(_controls->status_text());
}

// Start goes on only when this returns true. Each refusal has shown its reason by then, in a box
// or in the status line, so the caller just returns.
bool DownloaderPage::_ensure_output_folder(const QString& folder) {
    if (folder.isEmpty()) {
        QMessageBox::warning(this, tr("Bad folder"), tr("Folder does not exist: %1").arg(QString()));
        return false;
    }
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists()) {
        QMessageBox::warning(this, tr("Bad folder"), tr("This is a file, not a folder: %1").arg(folder));
        return false;
    }
    // The app's own defaults are made without asking, as on a new account; a typed folder is
    // made only when the user agrees.
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    // The comparison is for the exact folder: "Videos" directly in the home folder passes without
    // a question, a folder below it does not.
    const bool default_folder = clean == QDir::cleanPath(QDir::homePath() + QStringLiteral("/Videos")) ||
                                clean == QDir::cleanPath(QDir::homePath() + QStringLiteral("/Music"));
    if (!default_folder) {
        const auto answer = QMessageBox::question(
            this, tr("Create folder?"), tr("The folder does not exist:\n%1\n\nCreate it?").arg(folder),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            _controls->show_status(tr("Nothing was started: the folder %1 was not created.").arg(folder));
            return false;
        }
    }
    // Reached for a default folder or after a Yes. It can still fail, for example when the parent
    // may not be written.
    if (!QDir().mkpath(folder)) {
        QMessageBox::warning(this, tr("Bad folder"), tr("The folder could not be created: %1").arg(folder));
        return false;
    }
    return true;
}

} // namespace orvella
