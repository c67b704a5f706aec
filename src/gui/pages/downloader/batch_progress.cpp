#include "gui/pages/downloader/batch_progress.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "core/batch/download_job.h"
#include "core/engine/download_worker.h"
#include "core/engine/item_info.h"
#include "core/options/option_table.h"
#include "core/stores/download_queue.h"
#include "core/text/address_text.h"
#include "core/text/error_hints.h"
#include "core/text/error_text.h"
#include "core/text/plain_text.h"
#include "gui/pages/downloader/batch_controls.h"
#include "gui/pages/downloader/playlist_lanes.h"

namespace orvella {

namespace {

constexpr qint64 LONGEST_PAUSE_MS = 30 * 60'000;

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

BatchProgress::BatchProgress(const QSettings& settings, BatchRunner& runner, DownloadQueue& queue,
                             BatchControls& controls, QObject* parent)
    : QObject(parent)
    , _settings(settings)
    , _runner(runner)
    , _queue(queue)
    , _controls(controls) {
    connect(&_runner, &BatchRunner::job_started, this, [this](int index, const QString& label) {
        const auto* job = this->job(index);
        if (_lanes && _lanes->contains(job->id()))
            _lanes->show(job->id());
        else
            _queue.set_state(job->id(), ItemState::Downloading);
        if (!_parallel_mode()) {
            //: %1 is the position in the batch, such as [1/3], %2 the address.
            _controls.show_status(tr("%1 Starting: %2").arg(label, job->url()));
            _controls.show_progress(std::min(100, _runner.overall_percent()));
        } else {
            _show_batch_progress();
        }
    });
    connect(&_runner, &BatchRunner::job_progress, this, [this](int, int) {
        // The bar is the batch's mean at any number of lanes; one at a time, the item's own lines
        // still speak in the status line.
        _controls.show_progress(std::min(100, _runner.overall_percent()));
    });
    connect(&_runner, &BatchRunner::job_status, this, [this](int, const QString& text) {
        if (!_parallel_mode())
            _controls.show_status(text);
    });
    connect(&_runner, &BatchRunner::job_finished, this, &BatchProgress::_on_item_ended);
    connect(&_runner, &BatchRunner::batch_finished, this, &BatchProgress::_on_batch_finished);
    _connect_pacing();
}

void BatchProgress::set_playlists(PlaylistLanes& lanes) {
    _lanes = &lanes;
    connect(&lanes, &PlaylistLanes::item_finished, this, &BatchProgress::item_finished);
    connect(&lanes, &PlaylistLanes::note, this, &BatchProgress::note);
    connect(&lanes, &PlaylistLanes::failed, this, [this](quint64 id, const QString& text) {
        _controls.show_status(tr("Error: %1").arg(shown_error_text(text)));
        const QString hint = error_hint(text);
        _controls.set_status_tip(plain_tooltip(hint.isEmpty() ? text : tr("%1\n\nHint: %2").arg(text, hint)));
        emit failed(id);
    });
}

DownloadJob* BatchProgress::job(int index) const {
    return static_cast<DownloadJob*>(_runner.job(index));
}

int BatchProgress::job_index(quint64 id) const {
    if (!_runner.running())
        return -1;
    for (int index = 0; index < _runner.size(); ++index) {
        if (job(index)->id() == id)
            return index;
    }
    return -1;
}

bool BatchProgress::_parallel_mode() const {
    return _runner.lanes() > 1;
}

void BatchProgress::_show_batch_progress() {
    if (!_runner.running() || _runner.total() <= 0)
        return;
    _controls.show_progress(std::min(100, _runner.overall_percent()));
    _controls.show_status(tr("[%1/%2] %3 running\u2026")
                              .arg(_runner.ended_count())
                              .arg(_runner.total())
                              .arg(_runner.running_count()));
}

void BatchProgress::show_event(quint64 id, const QJsonObject& event) {
    const QString state = event.value(QStringLiteral("status")).toString();
    if (_queue.apply_live_event(id, event)) {
    } else if (state == QLatin1String("downloading")) {
        const QueueItem* item = _queue.find(id);
        const int percent = item_percent(event).value_or(item ? item->percent : 0);
        _queue.set_download_progress(id, percent, event);
    } else if (state == QLatin1String("phase")) {
        _queue.set_state(id, ItemState::Downloading, event.value(QStringLiteral("note")).toString());
    } else if (state == QLatin1String("finished")) {
        _queue.set_state(id, ItemState::PostProcessing, with_entry(tr("Post-processing\u2026"), event));
    } else if (state == QLatin1String("postprocessing") &&
               event.value(QStringLiteral("stage")).toString() == QLatin1String("started")) {
        _queue.set_state(
            id, ItemState::PostProcessing,
            with_entry(postprocessor_phase(event.value(QStringLiteral("postprocessor")).toString()), event));
    }
    if (_parallel_mode())
        _show_batch_progress();
}

void BatchProgress::_on_item_ended(int index, JobState state, const QString& text) {
    const DownloadJob* job = this->job(index);
    const quint64 id = job->id();
    // An entry of a playlist: its playlist shows and records what became of it.
    if (_lanes && _lanes->contains(id)) {
        if (_parallel_mode())
            _show_batch_progress();
        return;
    }
    show_job_end(_queue, *job, state, text);
    if (state == JobState::Failed) {
        _controls.show_status(
            tr("[%1/%2] Error: %3").arg(index + 1).arg(_runner.total()).arg(shown_error_text(text)));
        // The line is replaced at once; the last failure and its hint stay in reach as a tooltip.
        const QString hint = error_hint(text);
        // The engine's text is the server's: shown as it is, never as markup.
        _controls.set_status_tip(plain_tooltip(hint.isEmpty() ? text : tr("%1\n\nHint: %2").arg(text, hint)));
        // A new failure is shown where it happened.
        emit failed(id);
    }
    if ((state == JobState::Done || state == JobState::Skipped || state == JobState::Failed) &&
        !job->elsewhere())
        emit item_finished(job->url(), state != JobState::Failed);
    if (_parallel_mode())
        _show_batch_progress();
}

void BatchProgress::_on_batch_finished(const BatchSummary& batch_summary) {
    // Entries that never started end their playlist's round with it.
    if (_lanes && batch_summary.was_cancelled)
        _lanes->stop();
    const BatchSummary summary = _lanes ? _lanes->item_summary(batch_summary) : batch_summary;
    if (summary.was_cancelled) {
        const QStringList renamed = _batch->clean_new_files();
        if (!renamed.isEmpty())
            _controls.show_status(
                tr("Cancelled. Cleaned %n completed file(s), e.g. %1", nullptr, int(renamed.size()))
                    .arg(quoted_literal(renamed.first())));
        else
            _controls.show_status(tr("Cancelled."));
        _controls.show_progress(0);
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
        _controls.show_status(_finished_text(tally));
        // A finished batch shows a full bar; Cancel resets it.
        _controls.show_progress(100);
    }
    emit ended(summary);
}

std::optional<TimeWindow> BatchProgress::_time_window() const {
    if (!read_option(_settings, Opt::ScheduleEnabled).toBool())
        return std::nullopt;
    const auto time = [this](Opt id) {
        return QTime::fromString(read_option(_settings, id).toString(), QStringLiteral("HH:mm"));
    };
    return TimeWindow{time(Opt::ScheduleFrom), time(Opt::ScheduleTo)};
}

void BatchProgress::prepare() {
    _window_closed_once = false;
    _runner.set_window(_time_window());
    // Seconds, fractions allowed (tests use a few milliseconds).
    const qint64 first =
        std::max<qint64>(10, qRound64(read_option(_settings, Opt::BackOffSeconds).toDouble() * 1000));
    _runner.set_back_off(first, std::max(first, LONGEST_PAUSE_MS));
}

void BatchProgress::_connect_pacing() {
    connect(&_runner, &BatchRunner::job_paused, this, [this](int index, qint64 remaining) {
        const auto* job = this->job(index);
        const QString text = tr("Paused by the site — retrying in %1").arg(countdown_text(remaining));
        _queue.set_state(job->id(), ItemState::Paused, text);
        if (!_parallel_mode())
            _controls.show_status(text);
        // Start tries again at once.
        _controls.set_start_enabled(true);
    });
    connect(&_runner, &BatchRunner::job_started, this, [this] {
        if (_runner.running() && !_runner.waiting_for_window())
            _controls.set_start_enabled(false);
    });
    connect(&_runner, &BatchRunner::job_interrupted, this,
            [this](int index) { _queue.set_state(job(index)->id(), ItemState::Interrupted); });
    connect(&_runner, &BatchRunner::window_wait, this, [this](const QDateTime& at) {
        const QString time = QLocale().toString(at.time(), QStringLiteral("HH:mm"));
        if (_runner.ended_count() == 0 && _runner.running_count() == 0 && !_window_closed_once) {
            //: The batch waits for the time window; %1 is the time it opens, such as 01:00.
            _controls.show_status(tr("Scheduled for %1").arg(time));
        } else {
            //: %1 is the time the window opens again, such as 01:00.
            _controls.show_status(tr("Outside the time window — waiting until %1").arg(time));
        }
        _window_closed_once = true;
    });
}

bool BatchProgress::resume_paused() {
    if (!_runner.running())
        return false;
    bool any = false;
    for (int index = 0; index < _runner.size(); ++index)
        any = any || _runner.paused(index);
    if (any)
        _runner.resume_now();
    return true;
}

QString BatchProgress::_finished_text(const QString& text) const {
    if (_notes.isEmpty())
        return text;
    return text + QStringLiteral(" \u2014 ") + _notes.join(QStringLiteral("; "));
}

void BatchProgress::begin(std::shared_ptr<DownloadBatchContext> batch) {
    _batch = std::move(batch);
    _notes.clear();
}

void BatchProgress::note(const QString& line) {
    _notes << line;
    _controls.show_status(line);
}

} // namespace orvella
