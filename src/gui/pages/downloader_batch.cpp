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
#include "core/engine/download_worker.h"
#include "core/engine/engine_health.h"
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
#include "core/text/error_text.h"
#include "core/text/plain_text.h"
#include "gui/pages/downloader/advanced_panel.h"
#include "gui/pages/downloader/batch_controls.h"
#include "gui/pages/downloader/cookies_panel.h"
#include "gui/pages/downloader/engine_line.h"
#include "gui/pages/downloader/format_panel.h"
#include "gui/pages/downloader/queue_panel.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/queue_view.h"

namespace orvella {

namespace {

constexpr int INSPECT_WAIT_MS = 3000;
constexpr int INFO_WAIT_MS = 3000;

// "~/Videos" for a folder in the home folder, else the folder as the system writes it.
QString home_short_path(const QString& folder) {
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString home = QDir::cleanPath(QDir::homePath());
    if (clean == home)
        return QStringLiteral("~");
    if (clean.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + QDir::toNativeSeparators(clean.mid(home.size()));
    return QDir::toNativeSeparators(clean);
}

// "Merging… · entry 7 of 50" for a playlist's entry, the phase alone for a single address.
QString with_entry(const QString& phase, const QJsonObject& event) {
    const QString entry = playlist_entry_text(event);
    return entry.isEmpty() ? phase : phase + QStringLiteral(" \u00b7 ") + entry;
}

} // namespace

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
    if (_resume_paused())
        return;
    _queue->take_typed_address();
    // Waiting items run, and interrupted ones resume; failed and cancelled ones wait for Retry,
    // unless they are all there is: then Start runs them again.
    QList<quint64> runnable = _runnable_items();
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
    _save_dir(audio ? Opt::DirDownloadAudio : Opt::DirDownloadVideo, folder);

    // The widgets keep the settings up to date: the request is built from those, as the command
    // line builds it.
    QVariantMap settings = read_download_settings(_settings);
    settings.insert(DOWNLOAD_DIR, folder);
    auto b = std::make_shared<DownloadBatchContext>();
    // The history and the archives live in the per-user folder: say plainly when it cannot be
    // written; without an archive the downloads can still go on.
    const QString folder_of_archives = QFileInfo(_history.path()).absolutePath();
    const std::optional<QString> archive = archive_path_for(settings, folder_of_archives);
    QStringList kept_there = {QFileInfo(_history.path()).fileName()};
    if (archive)
        kept_there << QFileInfo(*archive).fileName();
    if (const auto problem = config_folder_problem(folder_of_archives, kept_there)) {
        _controls->show_status(*problem);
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
    if (!built) {
        _refuse_option(problem);
        return;
    }
    if (!_item_templates_usable())
        return;
    b->options = *built;
    b->clean_tags = clean_tags_from_settings(settings);
    if (archive) {
        const QFileInfo info(*archive);
        if (!prepare_archive(info.absolutePath(), legacy_archive_dir(), info.fileName()))
            return;
        b->options.archive_path = *archive;
    }
    b->history = &_history;
    b->mark_start();
    _polite_urls.clear();
    _batch_notes.clear();
    _batch = b;
    _pending = runnable;

    if (b->clean_tags && b->clean_tags->isEmpty()) {
        QMessageBox::warning(this, tr("No cleanup tags"),
                             tr("Clean title is on but no tags are listed. Returning."));
        return;
    }
    if (_info_worker && _info_worker->isRunning()) {
        disconnect(_info_worker, nullptr, this, nullptr);
        _info_worker->cancel();
        _info_worker->wait(INFO_WAIT_MS);
        release_worker(_info_worker);
        _info_worker = nullptr;
        _queue->set_info_busy(false);
    }

    _controls->set_running(true);
    _queue->set_batch_running(true);
    _dl_active = true;

    QStringList playlists;
    for (quint64 id : std::as_const(_pending)) {
        const QString url = current_batch->find(id)->url;
        if (is_playlist_url(url)) {
            playlists << url;
            current_batch->set_state(id, ItemState::Inspecting);
        }
    }
    if (playlists.isEmpty()) {
        _run_batch();
        return;
    }
    _start_inspection(playlists);
}

void DownloaderPage::_start_inspection(const QStringList& playlists) {
    _controls->show_status(tr("Inspecting %n playlist URL(s)...", nullptr, int(playlists.size())));
    const CookieSettings cookies = read_cookie_settings(_settings);
    auto* inspector =
        new PlaylistInspectWorker(playlists, _batch->options.audio_only, PLAYLIST_CONFIRM_THRESHOLD,
                                  cookies.path, cookies.from_browser, _engine->impersonation());
    inspector->cookie_browser = cookies.browser;
    connect(inspector, &PlaylistInspectWorker::progress, _controls, &BatchControls::show_status);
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
    _inspect_worker = inspector;
    _start_worker(inspector);
}

void DownloaderPage::_on_inspect_done(const QList<InspectionRecord>& big) {
    release_worker(_inspect_worker);
    _inspect_worker = nullptr;
    if (!_dl_active)
        return;
    for (quint64 id : std::as_const(_pending)) {
        const QueueItem* item = current_batch->find(id);
        if (item && item->state == ItemState::Inspecting)
            current_batch->set_state(id, ItemState::Waiting);
    }
    for (const InspectionRecord& r : big)
        _polite_urls << r.url;
    if (big.isEmpty()) {
        _run_batch();
        return;
    }
    QStringList lines;
    for (const InspectionRecord& r : big)
        //: A line of the large playlists: %1 is the title, %n the number of entries, %2 the estimated size.
        lines << tr("\u2022 %1 \u2014 %n entries (~%2)", nullptr, r.count).arg(r.title, r.estimate);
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

void DownloaderPage::_on_inspect_error(const QString& url, const QString& msg) {
    release_worker(_inspect_worker);
    _inspect_worker = nullptr;
    if (!_dl_active)
        return;
    QMessageBox::warning(this, tr("Playlist error"), url + QStringLiteral("\n\n") + msg);
    _controls->show_status(tr("Download cancelled."));
    _reset_after_batch();
}

void DownloaderPage::_connect_runner() {
    connect(_runner, &BatchRunner::job_started, this, [this](int index, const QString& label) {
        const auto* job = _job(index);
        current_batch->set_state(job->id(), ItemState::Downloading);
        if (!_parallel_mode()) {
            //: %1 is the position in the batch, such as [1/3], %2 the address.
            _controls->show_status(tr("%1 Starting: %2").arg(label, job->url()));
            _controls->show_progress(std::min(100, _runner->overall_percent()));
        } else {
            _show_batch_progress();
        }
    });
    connect(_runner, &BatchRunner::job_progress, this, [this](int, int) {
        // The bar is the batch's mean at any number of lanes; one at a time, the item's own lines
        // still speak in the status line.
        _controls->show_progress(std::min(100, _runner->overall_percent()));
    });
    connect(_runner, &BatchRunner::job_status, this, [this](int, const QString& text) {
        if (!_parallel_mode())
            _controls->show_status(text);
    });
    connect(_runner, &BatchRunner::job_finished, this, &DownloaderPage::_on_item_ended);
    connect(_runner, &BatchRunner::batch_finished, this, &DownloaderPage::_on_batch_finished);
    _connect_pacing();
}

DownloadJob* DownloaderPage::_job(int index) const {
    return static_cast<DownloadJob*>(_runner->job(index));
}

int DownloaderPage::_job_index(quint64 id) const {
    if (!_runner->running())
        return -1;
    for (int index = 0; index < _runner->size(); ++index) {
        if (_job(index)->id() == id)
            return index;
    }
    return -1;
}

void DownloaderPage::_run_batch() {
    std::vector<std::unique_ptr<BatchJob>> jobs;
    for (quint64 id : std::as_const(_pending)) {
        const QueueItem* item = current_batch->find(id);
        if (item == nullptr)
            continue; // removed while the playlists were counted
        // The item's own choices were checked at Start; the rest is read as the item starts.
        const QueueItem chosen = *item;
        const QString staging = _staging_for(chosen);
        auto job = std::make_unique<DownloadJob>(_batch, id, chosen.url, _item_request(chosen, staging));
        job->set_options_source([this, chosen, staging] { return _item_request(chosen, staging); });
        connect(job.get(), &DownloadJob::engine_event, this,
                [this, id](const QJsonObject& event) { _on_item_event(id, event); });
        connect(job.get(), &DownloadJob::notice, this, [this](const QString& line) {
            _batch_notes << line;
            _controls->show_status(line);
        });
        jobs.push_back(std::move(job));
    }
    _pending.clear();
    _prepare_runner();
    _window_closed_once = false;
    _runner->start(std::move(jobs), _queue->parallel());
}

EngineAbilities DownloaderPage::_abilities() const {
    EngineAbilities a = _engine->abilities();
    a.aria2c = _advanced->aria2c_path();
    return a;
}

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

void DownloaderPage::_refuse_option(const OptionProblem& problem) {
    QWidget* field = _advanced->field_for(problem.option);
    QMessageBox::warning(this, problem.title, problem.text);
    if (field != nullptr)
        field->setFocus();
}

QString DownloaderPage::_staging_for(const QueueItem& item) {
    const QString outdir = QDir::cleanPath(QFileInfo(_batch->options.outdir).absoluteFilePath());
    // The same folder as last time, so that the engine continues its partial file.
    if (!item.staging.isEmpty() && QDir::cleanPath(QFileInfo(item.staging).absolutePath()) == outdir)
        return item.staging;
    // The output folder changed since; a folder another window still downloads into stays that
    // window's, and the item's job then says so.
    if (!item.staging.isEmpty() && !remove_staging_folder(item.staging))
        return item.staging;
    QString name;
    do {
        name = outdir + QStringLiteral("/.orvella-download-") +
               QString::number(QRandomGenerator::global()->generate64(), 36);
    } while (QFileInfo::exists(name));
    current_batch->set_staging(item.id, name);
    return name;
}

void DownloaderPage::_remove_staging(const QueueItem& item) {
    // Never the folder of a download another window runs.
    if (!item.staging.isEmpty())
        remove_staging_folder(item.staging);
}

bool DownloaderPage::_parallel_mode() const {
    return _runner->lanes() > 1;
}

void DownloaderPage::_show_batch_progress() {
    if (!_runner->running() || _runner->total() <= 0)
        return;
    _controls->show_progress(std::min(100, _runner->overall_percent()));
    _controls->show_status(tr("[%1/%2] %3 running\u2026")
                               .arg(_runner->ended_count())
                               .arg(_runner->total())
                               .arg(_runner->running_count()));
}

void DownloaderPage::_on_item_event(quint64 id, const QJsonObject& event) {
    const QString state = event.value(QStringLiteral("status")).toString();
    if (state == QLatin1String("downloading")) {
        const QueueItem* item = current_batch->find(id);
        const int percent = item_percent(event).value_or(item ? item->percent : 0);
        current_batch->set_download_progress(id, percent, event);
    } else if (state == QLatin1String("phase")) {
        current_batch->set_state(id, ItemState::Downloading, event.value(QStringLiteral("note")).toString());
    } else if (state == QLatin1String("finished")) {
        current_batch->set_state(id, ItemState::PostProcessing,
                                 with_entry(tr("Post-processing\u2026"), event));
    } else if (state == QLatin1String("postprocessing") &&
               event.value(QStringLiteral("stage")).toString() == QLatin1String("started")) {
        current_batch->set_state(
            id, ItemState::PostProcessing,
            with_entry(postprocessor_phase(event.value(QStringLiteral("postprocessor")).toString()), event));
    }
    if (_parallel_mode())
        _show_batch_progress();
}

void DownloaderPage::_on_item_ended(int index, JobState state, const QString& text) {
    const DownloadJob* job = _job(index);
    const quint64 id = job->id();
    switch (state) {
    case JobState::Done:
        current_batch->set_done(id, ItemState::Done, job->saved_files(), text);
        break;
    case JobState::Skipped:
        if (job->elsewhere())
            current_batch->set_state(id, ItemState::Elsewhere);
        else
            current_batch->set_done(id, ItemState::Skipped, job->saved_files(), QString());
        break;
    case JobState::Failed: {
        _controls->show_status(
            tr("[%1/%2] Error: %3").arg(index + 1).arg(_runner->total()).arg(shown_error_text(text)));
        // The line is replaced at once; the last failure and its hint stay in reach as a tooltip.
        const QString hint = error_hint(text);
        // The engine's text is the server's: shown as it is, never as markup.
        _controls->set_status_tip(
            plain_tooltip(hint.isEmpty() ? text : tr("%1\n\nHint: %2").arg(text, hint)));
        current_batch->set_failed(id, text);
        // A new failure is shown where it happened.
        _queue->scroll_to(id);
        _bring_into_view(_queue->view());
        break;
    }
    case JobState::Cancelled:
        current_batch->set_state(id, ItemState::Cancelled);
        break;
    case JobState::Waiting:
    case JobState::Running:
        break;
    }
    if ((state == JobState::Done || state == JobState::Skipped || state == JobState::Failed) &&
        !job->elsewhere())
        emit item_finished(job->url(), state != JobState::Failed);
    if (_parallel_mode())
        _show_batch_progress();
}

void DownloaderPage::_on_batch_finished(const BatchSummary& summary) {
    if (summary.was_cancelled) {
        const QStringList renamed = _batch->clean_new_files();
        if (!renamed.isEmpty())
            _controls->show_status(
                tr("Cancelled. Cleaned %n completed file(s), e.g. %1", nullptr, int(renamed.size()))
                    .arg(quoted_literal(renamed.first())));
        else
            _controls->show_status(tr("Cancelled."));
        _controls->show_progress(0);
    } else {
        // The tally first, as it always reads; items the archive had already, failures and the
        // folder follow when not every item completed.
        QString tally = tr("Queue finished: %1/%2 completed.").arg(summary.done).arg(summary.total);
        if (summary.done != summary.total) {
            QStringList counts;
            if (summary.skipped > 0)
                counts << tr("%1 skipped").arg(summary.skipped);
            if (summary.failed > 0)
                counts << tr("%1 failed").arg(summary.failed);
            if (summary.cancelled > 0)
                counts << tr("%1 cancelled").arg(summary.cancelled);
            QStringList tail;
            if (!counts.isEmpty())
                tail << counts.join(QStringLiteral(", "));
            //: After the counts of a finished queue; %1 is the output folder.
            tail << tr("saved in %1").arg(home_short_path(_batch->options.outdir));
            tally += QLatin1Char(' ') + tail.join(QStringLiteral(" \u00b7 "));
        }
        _controls->show_status(_finished_text(tally));
        // A finished batch shows a full bar; Cancel resets it.
        _controls->show_progress(100);
    }
    _reset_after_batch();
    _controls->batch_ended(summary, _format->folder());
}

void DownloaderPage::_cancel_download() {
    if (_inspect_worker && _inspect_worker->isRunning()) {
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
    _tracker.track(started);
    started->start();
}

void DownloaderPage::_reset_after_batch() {
    // Finished items stay, dimmed, until "Clear finished"; failed and cancelled ones stay to be
    // read and retried.
    QList<quint64> unstarted;
    for (int row = 0; row < current_batch->size(); ++row) {
        const QueueItem& item = current_batch->at(row);
        if (item.state == ItemState::Inspecting)
            unstarted << item.id;
    }
    for (quint64 id : std::as_const(unstarted))
        current_batch->set_state(id, ItemState::Waiting);
    _queue->update_actions();
    _pending.clear();
    _controls->set_running(false);
    _queue->set_batch_running(false);
    const bool was_active = _dl_active;
    _dl_active = false;
    if (was_active)
        emit run_finished(_controls->status_text());
}

} // namespace orvella
