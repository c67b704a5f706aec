/*
 * Builds the row that starts and stops a batch and carries out the chosen action once one has
 * ended. Clicks leave as signals, while progress, status text and button states come in through
 * the setters, so the widget runs no downloads itself. When a batch ends, the choice is read,
 * reset and acted on. Suspend and shut down go through a countdown and a non-blocking notice, tied
 * together by signals so that the end of one also ends the other.
 */
#include "gui/pages/downloader/batch_controls.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/batch/batch_runner.h"
#include "core/options/option_table.h"
#include "core/platform/power.h"
#include "gui/pages/downloader/spacing.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

// Kept as item data in the combo box, so the choice is read by value and not by row. Nothing must
// stay the first row, because batch_ended() resets the box to index 0.
enum AfterBatch { Nothing, OpenFolder, Quit, Suspend, PowerOff };

} // namespace

BatchControls::BatchControls(QSettings& settings, QWidget* parent)
    : QWidget(parent)
    , _settings(settings) {
    download_btn = named(new QPushButton(tr("Start")), "primaryButton",
                         tr("Download every waiting address of the queue (Ctrl+Return)"));
    cancel_btn = named(new QPushButton(tr("Cancel")), "dangerButton",
                       tr("Stop the running downloads; their addresses stay in the queue"));
    // No batch runs yet; set_running() swaps the two buttons from here on.
    cancel_btn->setEnabled(false);
    connect(download_btn, &QPushButton::clicked, this, &BatchControls::start_clicked);
    connect(cancel_btn, &QPushButton::clicked, this, &BatchControls::cancel_clicked);
    after_batch_combo = named(new QComboBox(), "after_batch_combo",
                              tr("What happens when the queue is done. Suspend and Shut down wait a "
                                 "minute, with a Cancel button, and never follow a cancelled batch. "
                                 "Chosen for one batch only."),
                              tr("After the batch"));
    after_batch_combo->addItem(tr("Do nothing"), Nothing);
    after_batch_combo->addItem(tr("Open the folder"), OpenFolder);
    after_batch_combo->addItem(tr("Quit"), Quit);
    after_batch_combo->addItem(tr("Suspend"), Suspend);
    after_batch_combo->addItem(tr("Shut down"), PowerOff);
    auto* label = new QLabel(tr("&When done:"));
    label->setBuddy(after_batch_combo);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(PAGE_SPACING);
    // The bar stands between the buttons and the choice for the end, in reading order: one row
    // less, so that the page above keeps room for its essentials at the first size.
    dl_progress = named(new QProgressBar(), "dl_progress");
    dl_progress->setRange(0, 100);
    dl_progress->setValue(0);
    auto* run_row = new QHBoxLayout();
    run_row->addWidget(download_btn);
    run_row->addWidget(cancel_btn);
    run_row->addSpacing(6);
    run_row->addWidget(dl_progress, 1);
    run_row->addSpacing(6);
    run_row->addWidget(label);
    run_row->addWidget(after_batch_combo);
    layout->addLayout(run_row);
    status_label = named(new QLabel(tr("Ready.")), "status_label");
    // Engine and server errors end up here: never read as markup.
    status_label->setTextFormat(Qt::PlainText);
    layout->addWidget(status_label);
}

void BatchControls::show_status(const QString& text) {
    status_label->setText(text);
}

QString BatchControls::status_text() const {
    return status_label->text();
}

void BatchControls::set_status_tip(const QString& tip) {
    status_label->setToolTip(tip);
}

// QProgressBar ignores a value outside its range: after 40, a call with 101 leaves the bar at 40.
// Callers therefore cap the percentage at 100.
void BatchControls::show_progress(int percent) {
    dl_progress->setValue(percent);
}

void BatchControls::set_running(bool running) {
    download_btn->setEnabled(!running);
    cancel_btn->setEnabled(running);
}

// Changes Start alone, so Cancel stays usable while a paused job lets Start be pressed to retry at
// once.
void BatchControls::set_start_enabled(bool enabled) {
    download_btn->setEnabled(enabled);
}

void BatchControls::batch_ended(const BatchSummary& summary, const QString& folder) {
    // Read before the reset below, which would otherwise turn every choice into Nothing. With
    // Suspend chosen, action stays 3 while the box goes back to row 0.
    const int action = after_batch_combo->currentData().toInt();
    // A cancelled batch returns before the reset, so its choice stays selected.
    if (summary.was_cancelled || action == Nothing)
        return;
    // A one-time choice: the next batch does nothing unless asked again.
    after_batch_combo->setCurrentIndex(0);
    switch (action) {
    case OpenFolder: {
        // A folder that is missing, or a path that is a file, opens nothing; the choice is used up
        // all the same.
        if (QFileInfo(folder).isDir())
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        break;
    }
    // The zero timer closes the window from the event loop, after the handlers of the ended batch
    // have returned.
    case Quit:
        // Through the window's close, which stops every worker and saves the queue.
        QTimer::singleShot(0, window(), &QWidget::close);
        break;
    case Suspend:
    case PowerOff:
        _start_power_countdown(action);
        break;
    default:
        break;
    }
}

void BatchControls::_start_power_countdown(int action) {
    // Closing an earlier notice runs its finished handler, which cancels a countdown still
    // running, so two never compete.
    if (_after_batch_notice)
        _after_batch_notice->close();
    const bool suspend = action == Suspend;
    // Seconds of notice before suspend or shut down; a setting so that tests need not wait a minute.
    const int seconds = read_option(_settings, Opt::AfterBatchNoticeSeconds).toInt();
    // Owned by this widget and not by the dialog, which deletes itself on close; the countdown
    // must outlive it to report its result.
    auto* countdown =
        new PowerCountdown(suspend ? PowerAction::Suspend : PowerAction::PowerOff, seconds, this);
    auto* dialog = named(new QDialog(this), "after_batch_notice");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(suspend ? tr("Suspend") : tr("Shut down"));
    auto* layout = new QVBoxLayout(dialog);
    auto* text = named(new QLabel(), "after_batch_notice_label");
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    named(buttons->button(QDialogButtonBox::Cancel), "after_batch_cancel_btn",
          suspend ? tr("Do not suspend the computer") : tr("Do not shut down the computer"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The label is the context object, so ticks stop reaching it once the dialog has deleted it.
    connect(countdown, &PowerCountdown::tick, text, [text, suspend](int left) {
        text->setText(suspend
                          ? tr("The queue is done. The computer suspends in %n second(s).", nullptr, left)
                          : tr("The queue is done. The computer shuts down in %n second(s).", nullptr, left));
    });
    connect(countdown, &PowerCountdown::requested, this,
            [this, countdown, dialog, suspend](bool ok, const QString& error) {
                if (!ok)
                    status_label->setText((suspend ? tr("The computer could not be suspended: %1")
                                                   : tr("The computer could not be shut down: %1"))
                                              .arg(error));
                if (dialog)
                    dialog->close();
                countdown->deleteLater();
            });
    // Closing the notice in any way cancels, unless the request already went out.
    connect(dialog, &QDialog::finished, countdown, [this, countdown, suspend] {
        // A countdown that has stopped leaves the status line alone, so an error shown there is
        // not replaced by a cancel message.
        if (!countdown->running())
            return;
        // deleteLater() takes effect only back in the event loop, so the countdown is stopped
        // first.
        countdown->cancel();
        countdown->deleteLater();
        status_label->setText(suspend ? tr("Suspend cancelled.") : tr("Shut down cancelled."));
    });
    // The QPointer turns null when the dialog is deleted, which keeps the check at the top of this
    // method valid.
    _after_batch_notice = dialog;
    dialog->show();
    // Started last, with every connection in place, so no tick or result is missed; the label is
    // empty until the first tick.
    countdown->start();
}

} // namespace orvella
