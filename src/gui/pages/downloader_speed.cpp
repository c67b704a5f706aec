// The Downloader's speed and network options: fragments at once, aria2c, the proxy and the hours
// in which downloads run; and what the page shows of the site's pauses and the time window.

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
#include "gui/pages/downloader_page.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

constexpr qint64 LONGEST_PAUSE_MS = 30 * 60'000;

QString find_aria2c() {
    try {
        return find_binary(QStringLiteral("aria2c"));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

void DownloaderPage::_build_speed(QFormLayout* form) {
    fragments_spin = named(new QSpinBox(), "fragments_spin",
                           tr("Fragments at once. Streamed formats come in many small pieces; fetching "
                              "several at once is much faster on sites that slow each connection. With "
                              "aria2c, also the connections for a direct file."),
                           tr("Fragments at once"));
    fragments_spin->setRange(1, 16);
    fragments_spin->setValue(option(Opt::Fragments).fallback.toInt());
    fragments_spin->setFocusPolicy(Qt::StrongFocus);
    auto* fragments_label = new QLabel(tr("Fra&gments at once:"));
    fragments_label->setBuddy(fragments_spin);
    _aria2c_path = find_aria2c();
    aria2c_chk = named(new QCheckBox(tr("Use aria2c for direct files")), "aria2c_chk",
                       _aria2c_path.isEmpty()
                           ? tr("aria2c was not found. Install it to download direct files over several "
                                "connections: sudo apt install aria2 (or put aria2c into the bin folder "
                                "next to this application).")
                           : tr("Use aria2c for direct files: plain video and audio files come over as many "
                                "connections as fragments at once. Streamed formats stay with the engine."),
                       tr("Use aria2c for direct files"));
    aria2c_chk->setChecked(!_aria2c_path.isEmpty());
    aria2c_chk->setEnabled(!_aria2c_path.isEmpty());
    auto* speed_row = new QHBoxLayout();
    speed_row->addWidget(fragments_spin);
    speed_row->addSpacing(12);
    speed_row->addWidget(aria2c_chk);
    speed_row->addStretch();
    form->addRow(fragments_label, speed_row);

    proxy_input = named(new QLineEdit(), "proxy_input",
                        tr("Proxy for downloads and the engine's update: http://, https://, socks5:// or "
                           "socks5h://, with user:password@ if needed. Empty: the system's proxy settings."),
                        tr("Proxy"));
    proxy_input->setPlaceholderText(tr("system setting, or e.g. socks5://host:1080"));
    proxy_input->setClearButtonEnabled(true);
    auto* proxy_label = new QLabel(tr("Pro&xy:"));
    proxy_label->setBuddy(proxy_input);
    form->addRow(proxy_label, proxy_input);

    schedule_chk = named(new QCheckBox(tr("Download only between")), "schedule_chk",
                         tr("Time window. Start outside it schedules the batch for its opening time; when "
                            "it closes, running downloads stop and resume at the next opening."),
                         tr("Download only in a time window"));
    schedule_from = named(new QTimeEdit(QTime::fromString(option(Opt::ScheduleFrom).fallback.toString(),
                                                          QStringLiteral("HH:mm"))),
                          "schedule_from", tr("When the time window opens."), tr("Time window opens"));
    schedule_to = named(new QTimeEdit(QTime::fromString(option(Opt::ScheduleTo).fallback.toString(),
                                                        QStringLiteral("HH:mm"))),
                        "schedule_to", tr("When the time window closes."), tr("Time window closes"));
    for (QTimeEdit* edit : {schedule_from, schedule_to}) {
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        edit->setFocusPolicy(Qt::StrongFocus);
    }
    auto* schedule_row = new QHBoxLayout();
    schedule_row->addWidget(schedule_chk);
    schedule_row->addWidget(schedule_from);
    //: Between the two times of the time window: "Download only between 01:00 and 06:00".
    schedule_row->addWidget(new QLabel(tr("and")));
    schedule_row->addWidget(schedule_to);
    schedule_row->addStretch();
    form->addRow(schedule_row);
    const auto follow = [this](bool on) {
        schedule_from->setEnabled(on);
        schedule_to->setEnabled(on);
    };
    connect(schedule_chk, &QCheckBox::toggled, this, follow);
    follow(false);
}

int DownloaderPage::_speed_options_on() const {
    return (proxy_input->text().trimmed().isEmpty() ? 0 : 1) + (schedule_chk->isChecked() ? 1 : 0);
}

std::optional<TimeWindow> DownloaderPage::_time_window() const {
    if (!schedule_chk->isChecked())
        return std::nullopt;
    return TimeWindow{schedule_from->time(), schedule_to->time()};
}

void DownloaderPage::_prepare_runner() {
    _runner->set_window(_time_window());
    // Seconds, fractions allowed (tests use a few milliseconds).
    const qint64 first = std::max<qint64>(10, qRound64(read_option(_settings, Opt::BackOffSeconds).toDouble() * 1000));
    _runner->set_back_off(first, std::max(first, LONGEST_PAUSE_MS));
}

void DownloaderPage::_connect_pacing() {
    connect(_runner, &BatchRunner::job_paused, this, [this](int index, qint64 remaining) {
        const auto* job = _job(index);
        const QString text = tr("Paused by the site — retrying in %1").arg(countdown_text(remaining));
        current_batch->set_state(job->id(), ItemState::Paused, text);
        if (!_parallel_mode())
            status_label->setText(text);
        // Start tries again at once.
        download_btn->setEnabled(true);
    });
    connect(_runner, &BatchRunner::job_started, this, [this] {
        if (_runner->running() && !_runner->waiting_for_window())
            download_btn->setEnabled(false);
    });
    connect(_runner, &BatchRunner::job_interrupted, this,
            [this](int index) { current_batch->set_state(_job(index)->id(), ItemState::Interrupted); });
    connect(_runner, &BatchRunner::window_wait, this, [this](const QDateTime& at) {
        const QString time = QLocale().toString(at.time(), QStringLiteral("HH:mm"));
        if (_runner->ended_count() == 0 && _runner->running_count() == 0 && !_window_closed_once) {
            //: The batch waits for the time window; %1 is the time it opens, such as 01:00.
            status_label->setText(tr("Scheduled for %1").arg(time));
        } else {
            //: %1 is the time the window opens again, such as 01:00.
            status_label->setText(tr("Outside the time window — waiting until %1").arg(time));
        }
        _window_closed_once = true;
    });
}

bool DownloaderPage::_resume_paused() {
    if (!_runner->running())
        return false;
    bool any = false;
    for (int index = 0; index < _runner->size(); ++index)
        any = any || _runner->paused(index);
    if (any)
        _runner->resume_now();
    return true;
}

} // namespace orvella
