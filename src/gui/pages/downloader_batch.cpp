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
#include "core/batch/playlist_run.h"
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
    const QString typed = url_input->text().trimmed();
    if (!typed.isEmpty() && is_readable_web_address(typed)) {
        _add_url(typed);
        url_input->clear();
    }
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
        _retry_rows(again);
        runnable = _runnable_items();
    }
    if (runnable.isEmpty()) {
        QMessageBox::warning(this, tr("No URLs"), tr("Add at least one URL to the queue."));
        return;
    }
    // Finished rows of earlier batches stay until Clear finished; Start leaves them alone.
    const QString folder = dir_input->text().trimmed();
    if (!_ensure_output_folder(folder))
        return;
    if (!_cookie_file_usable())
        return;
    const bool audio = audio_only_chk->isChecked();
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
        status_label->setText(*problem);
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
    _listed.clear();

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
        info_btn->setEnabled(true);
        info_btn->setText(tr("Info"));
    }

    download_btn->setEnabled(false);
    cancel_btn->setEnabled(true);
    add_queue_btn->setEnabled(false);
    url_input->setEnabled(false);
    _dl_active = true;

    QStringList playlists;
    for (quint64 id : std::as_const(_pending)) {
        const QString url = current_batch->find(id)->url;
        // Entries chosen in the item's dialog: the engine said it is a playlist.
        if (wants_inspection(*current_batch->find(id))) {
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
    status_label->setText(tr("Inspecting %n playlist URL(s)...", nullptr, int(playlists.size())));
    const CookieSettings cookies = read_cookie_settings(_settings);
    auto* inspector =
        new PlaylistInspectWorker(playlists, _batch->options.audio_only, PLAYLIST_CONFIRM_THRESHOLD,
                                  cookies.path, cookies.from_browser, _impersonation);
    inspector->cookie_browser = cookies.browser;
    connect(inspector, &PlaylistInspectWorker::progress, status_label, &QLabel::setText);
    _listed.clear();
    connect(
        inspector, &PlaylistInspectWorker::listed, this,
        [this, inspector](const QString& url, int count, const QStringList& titles, const QString& title) {
            if (_inspect_worker == inspector)
                _listed.insert(url, {count, titles, title});
        });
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
        status_label->setText(tr("Download cancelled."));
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
    status_label->setText(tr("Download cancelled."));
    _reset_after_batch();
}

void DownloaderPage::_connect_runner() {
    connect(_runner, &BatchRunner::job_started, this, [this](int index, const QString& label) {
        const auto* job = _job(index);
        if (_playlists.contains(job->id()))
            _on_playlist_changed(job->id());
        else
            current_batch->set_state(job->id(), ItemState::Downloading);
        if (!_parallel_mode()) {
            //: %1 is the position in the batch, such as [1/3], %2 the address.
            status_label->setText(tr("%1 Starting: %2").arg(label, job->url()));
            dl_progress->setValue(std::min(100, _runner->overall_percent()));
        } else {
            _show_batch_progress();
        }
    });
    connect(_runner, &BatchRunner::job_progress, this, [this](int, int) {
        // The bar is the batch's mean at any number of lanes; one at a time, the item's own lines
        // still speak in the status line.
        dl_progress->setValue(std::min(100, _runner->overall_percent()));
    });
    connect(_runner, &BatchRunner::job_status, this, [this](int, const QString& text) {
        if (!_parallel_mode())
            status_label->setText(text);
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
    _drop_playlists();
    std::vector<std::unique_ptr<BatchJob>> jobs;
    for (quint64 id : std::as_const(_pending)) {
        const QueueItem* item = current_batch->find(id);
        if (item == nullptr)
            continue; // removed while the playlists were counted
        // The item's own choices were checked at Start; the rest is read as the item starts.
        const QueueItem chosen = *item;
        const QString staging = _staging_for(chosen);
        bool handled = false;
        std::vector<std::unique_ptr<BatchJob>> entries = _playlist_jobs(chosen, staging, &handled);
        if (handled || !entries.empty()) {
            for (auto& entry : entries)
                jobs.push_back(std::move(entry));
            continue;
        }
        auto job = std::make_unique<DownloadJob>(_batch, id, chosen.url, _item_request(chosen, staging));
        job->set_options_source([this, chosen, staging] { return _item_request(chosen, staging); });
        connect(job.get(), &DownloadJob::engine_event, this,
                [this, id](const QJsonObject& event) { _on_item_event(id, event); });
        connect(job.get(), &DownloadJob::notice, this, [this](const QString& line) {
            _batch_notes << line;
            status_label->setText(line);
        });
        jobs.push_back(std::move(job));
    }
    _pending.clear();
    _prepare_runner();
    _window_closed_once = false;
    _runner->start(std::move(jobs), parallel_spin->value());
}

EngineAbilities DownloaderPage::_abilities() const {
    EngineAbilities a;
    a.impersonation = _impersonation;
    a.version = _engine_version;
    if (_engine_takes_js && !_js_runtime_name.isEmpty())
        a.js_runtime = js_runtime_argument({_js_runtime_name, _js_runtime_path});
    a.aria2c = aria2c_chk->isEnabled() ? _aria2c_path : QString();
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
        status_label->setText(note);
    return options;
}

void DownloaderPage::_refuse_option(const OptionProblem& problem) {
    const QHash<Opt, QWidget*> fields = {
        {Opt::SubtitleLangs, subs_langs_input},
        {Opt::Range, range_input},
        {Opt::RateLimit, rate_limit_input},
        {Opt::ExtraArgs, extra_args_input},
        {Opt::Proxy, proxy_input},
        {Opt::NameTemplate, name_template_input},
    };
    QWidget* field = fields.value(problem.option);
    // The field is shown where the user can mend it.
    if (field != nullptr)
        advanced_btn->setChecked(true);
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
    dl_progress->setValue(std::min(100, _runner->overall_percent()));
    status_label->setText(tr("[%1/%2] %3 running\u2026")
                              .arg(_runner->ended_count())
                              .arg(_runner->total())
                              .arg(_runner->running_count()));
}

void DownloaderPage::_on_item_event(quint64 id, const QJsonObject& event) {
    const QString state = event.value(QStringLiteral("status")).toString();
    if (current_batch->apply_live_event(id, event)) {
    } else if (state == QLatin1String("downloading")) {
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
    // An entry of a playlist: its playlist shows and records what became of it.
    if (_playlists.contains(id)) {
        if (_parallel_mode())
            _show_batch_progress();
        return;
    }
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
        status_label->setText(
            tr("[%1/%2] Error: %3").arg(index + 1).arg(_runner->total()).arg(shown_error_text(text)));
        // The line is replaced at once; the last failure and its hint stay in reach as a tooltip.
        const QString hint = error_hint(text);
        // The engine's text is the server's: shown as it is, never as markup.
        status_label->setToolTip(plain_tooltip(hint.isEmpty() ? text : tr("%1\n\nHint: %2").arg(text, hint)));
        current_batch->set_failed(id, text);
        // A new failure is shown where it happened.
        if (const int row = current_batch->row_of(id); row >= 0)
            queue_list->scrollTo(current_batch->index(row, 0));
        _bring_into_view(queue_list);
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

void DownloaderPage::_on_batch_finished(const BatchSummary& batch_summary) {
    // Entries that never started end their playlist's round with it.
    if (batch_summary.was_cancelled) {
        for (PlaylistRun* run : std::as_const(_playlists))
            run->stop();
    }
    const BatchSummary summary = _item_summary(batch_summary);
    if (summary.was_cancelled) {
        const QStringList renamed = _batch->clean_new_files();
        if (!renamed.isEmpty())
            status_label->setText(
                tr("Cancelled. Cleaned %n completed file(s), e.g. %1", nullptr, int(renamed.size()))
                    .arg(quoted_literal(renamed.first())));
        else
            status_label->setText(tr("Cancelled."));
        dl_progress->setValue(0);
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
        status_label->setText(_finished_text(tally));
        // A finished batch shows a full bar; Cancel resets it.
        dl_progress->setValue(100);
    }
    _reset_after_batch();
    _after_batch(summary);
}

void DownloaderPage::_cancel_download() {
    if (_inspect_worker && _inspect_worker->isRunning()) {
        disconnect(_inspect_worker, nullptr, this, nullptr);
        disconnect(_inspect_worker, nullptr, status_label, nullptr);
        _inspect_worker->cancel();
        _inspect_worker->wait(INSPECT_WAIT_MS);
        release_worker(_inspect_worker);
        _inspect_worker = nullptr;
        status_label->setText(tr("Cancelled."));
        _reset_after_batch();
        return;
    }
    if (_runner->running()) {
        // Every engine is told at once and nothing is waited for; the summary resets the page.
        _runner->cancel();
        return;
    }
    dl_progress->setValue(0);
    _reset_after_batch();
}

bool DownloaderPage::_cookie_file_usable() {
    // A browser without a profile here would only end in the engine's traceback.
    if (cookies_from_browser) {
        if (const auto problem = cookie_browser_problem(_cookie_browser())) {
            status_label->setText(*problem);
            QMessageBox::warning(this, tr("Browser cookies"), *problem);
            return false;
        }
    }
    // Browser cookies take the place of the file; a file is only handed over without them.
    if (cookie_path.isEmpty() || cookies_from_browser)
        return true;
    const auto problem = cookie_file_problem(cookie_path);
    if (!problem)
        return true;
    status_label->setText(*problem);
    // A file that is gone would block every Start and Info: offer to go on without it.
    QMessageBox box(QMessageBox::Warning, tr("Cookie file"), *problem, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    QPushButton* forget = box.addButton(tr("Forget it and go on"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() != forget)
        return false;
    _forget_cookie_file();
    return true;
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
    _update_queue_actions();
    _pending.clear();
    download_btn->setEnabled(true);
    cancel_btn->setEnabled(false);
    add_queue_btn->setEnabled(true);
    url_input->setEnabled(true);
    const bool was_active = _dl_active;
    _dl_active = false;
    if (was_active)
        emit run_finished(status_label->text());
}

} // namespace orvella
