// The Downloader page and the batch runner's pacing: what the page shows of the site's pauses
// and of the time window the settings give.

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

#include "core/batch/batch_runner.h"
#include "core/batch/download_job.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/stores/download_queue.h"
#include "gui/pages/downloader/batch_controls.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

constexpr qint64 LONGEST_PAUSE_MS = 30 * 60'000;

} // namespace

std::optional<TimeWindow> DownloaderPage::_time_window() const {
    if (!read_option(_settings, Opt::ScheduleEnabled).toBool())
        return std::nullopt;
    const auto time = [this](Opt id) {
        return QTime::fromString(read_option(_settings, id).toString(), QStringLiteral("HH:mm"));
    };
    return TimeWindow{time(Opt::ScheduleFrom), time(Opt::ScheduleTo)};
}

void DownloaderPage::_prepare_runner() {
    _runner->set_window(_time_window());
    // Seconds, fractions allowed (tests use a few milliseconds).
    const qint64 first =
        std::max<qint64>(10, qRound64(read_option(_settings, Opt::BackOffSeconds).toDouble() * 1000));
    _runner->set_back_off(first, std::max(first, LONGEST_PAUSE_MS));
}

void DownloaderPage::_connect_pacing() {
    connect(_runner, &BatchRunner::job_paused, this, [this](int index, qint64 remaining) {
        const auto* job = _job(index);
        const QString text = tr("Paused by the site — retrying in %1").arg(countdown_text(remaining));
        current_batch->set_state(job->id(), ItemState::Paused, text);
        if (!_parallel_mode())
            _controls->show_status(text);
        // Start tries again at once.
        _controls->set_start_enabled(true);
    });
    connect(_runner, &BatchRunner::job_started, this, [this] {
        if (_runner->running() && !_runner->waiting_for_window())
            _controls->set_start_enabled(false);
    });
    connect(_runner, &BatchRunner::job_interrupted, this,
            [this](int index) { current_batch->set_state(_job(index)->id(), ItemState::Interrupted); });
    connect(_runner, &BatchRunner::window_wait, this, [this](const QDateTime& at) {
        const QString time = QLocale().toString(at.time(), QStringLiteral("HH:mm"));
        if (_runner->ended_count() == 0 && _runner->running_count() == 0 && !_window_closed_once) {
            //: The batch waits for the time window; %1 is the time it opens, such as 01:00.
            _controls->show_status(tr("Scheduled for %1").arg(time));
        } else {
            //: %1 is the time the window opens again, such as 01:00.
            _controls->show_status(tr("Outside the time window — waiting until %1").arg(time));
        }
        _window_closed_once = true;
    });
}

// The result tells whether a batch runs, not whether something was resumed, so the caller knows
// that Start must not begin another one.
bool DownloaderPage::_resume_paused() {
    if (!_runner->running())
        return false;
    bool any = false;
    for (int index = 0; index < _runner->size(); ++index)
        any = any || _runner->paused(index);
    // The runner is told only when at least one job is paused; otherwise Start changes nothing in
    // the running batch.
    if (any)
        _runner->resume_now();
    return true;
}

} // namespace orvella
