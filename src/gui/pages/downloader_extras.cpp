// The Downloader's presets, the action after a batch and the clipboard watch.

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/batch/batch_runner.h"
#include "core/engine/loudness_choice.h"
#include "core/options/download_request.h"
#include "core/platform/power.h"
#include "core/stores/download_queue.h"
#include "core/stores/history_store.h"
#include "core/stores/presets.h"
#include "core/text/address_text.h"
#include "gui/pages/downloader/advanced_panel.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/clipboard_mark.h"
#include "gui/widgets/named.h"
#include "gui/widgets/option_binder.h"
#include "gui/widgets/preset_bar.h"

namespace orvella {

namespace {

// Defaults, stored options and the preset bar all go by this id; with different ids a preset would
// be read from one place and written to another.
const QString PAGE = page_id(OptionPage::Downloader);

// These values are the item data of after_batch_combo, so the action is found by value and not by
// its position in the list.
enum AfterBatch { Nothing, OpenFolder, Quit, Suspend, PowerOff };

} // namespace

// The bar and the page meet in two places: the bar asks for the current options through a
// callback, and a chosen preset comes back through _apply_options. The presets file lies in the
// same folder as the history file.
void DownloaderPage::_build_presets(QVBoxLayout* layout) {
    _preset_bar = new PresetBar(PAGE, QString(),
                                QFileInfo(_history.path()).absolutePath() + QStringLiteral("/presets.json"));
    // A function and not a finished map, so each call gets the options as they are at that moment.
    _preset_bar->set_options_source([this] { return _current_options(); });
    connect(_preset_bar, &PresetBar::chosen, this, &DownloaderPage::_apply_options);
    // The status line is made later; the notice comes once the page is built.
    connect(_preset_bar, &PresetBar::notice, this,
            [this](const QString& text) { status_label->setText(text); });
    layout->addWidget(_preset_bar);
}

// Spreads a preset over the page in a fixed order: settings, bound widgets, container, advanced
// panel.
void DownloaderPage::_apply_options(const QVariantMap& o) {
    // Into the settings first: the mode's handlers refill the format list from there.
    write_preset_options(_settings, PAGE, o);
    // Comes before the container is set, because the lines below look at audio_only_chk to decide
    // which of the two container options counts.
    _binder->apply(o);
    const QString container =
        option_name(audio_only_chk->isChecked() ? Opt::ContainerAudio : Opt::ContainerVideo);
    // A container the list does not offer is skipped, and the one shown stays. Setting it from an
    // unchecked value would hide that the preset does not fit the mode.
    if (o.contains(container) && container_combo->findText(o.value(container).toString()) >= 0)
        container_combo->setCurrentText(o.value(container).toString());
    _advanced->apply(o);
}

// Builds a full set in three layers, each replacing keys of the one before. With defaults A=1, B=2
// and a stored B=5 the result is A=1, B=5.
QVariantMap DownloaderPage::_current_options() {
    // The widgets keep the settings up to date; what was never set is the page's first value.
    QVariantMap options = preset_defaults(PAGE);
    const QVariantMap stored = read_preset_options(_settings, PAGE);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        options.insert(it.key(), it.value());
    // Inserted last and taken from the field itself, so the text shown there wins over the stored
    // one.
    options.insert(option_name(Opt::CleanTags), clean_tags_input->text());
    return options;
}

void DownloaderPage::_build_after_batch(QHBoxLayout* row) {
    after_batch_combo = named(new QComboBox(), "after_batch_combo",
                              tr("What happens when the queue is done. Suspend and Shut down wait a "
                                 "minute, with a Cancel button, and never follow a cancelled batch. "
                                 "Chosen for one batch only."),
                              tr("After the batch"));
    // Has to stay the first entry: _after_batch returns to index 0 to clear the choice.
    after_batch_combo->addItem(tr("Do nothing"), Nothing);
    after_batch_combo->addItem(tr("Open the folder"), OpenFolder);
    after_batch_combo->addItem(tr("Quit"), Quit);
    after_batch_combo->addItem(tr("Suspend"), Suspend);
    after_batch_combo->addItem(tr("Shut down"), PowerOff);
    auto* label = new QLabel(tr("&When done:"));
    // With the buddy set, the label's Alt+W shortcut moves the focus to the list.
    label->setBuddy(after_batch_combo);
    row->addStretch();
    row->addWidget(label);
    row->addWidget(after_batch_combo);
}

void DownloaderPage::_after_batch(const BatchSummary& summary) {
    // Read before the list is reset below; afterwards it would always be Nothing.
    const int action = after_batch_combo->currentData().toInt();
    // A cancelled batch leaves here before the reset, so the choice stays selected for the next
    // batch.
    if (summary.was_cancelled || action == Nothing)
        return;
    // A one-time choice: the next batch does nothing unless asked again.
    after_batch_combo->setCurrentIndex(0);
    switch (action) {
    case OpenFolder: {
        const QString folder = dir_input->text().trimmed();
        // An empty field or a folder that has since been removed fails this test, and nothing is
        // opened.
        if (QFileInfo(folder).isDir())
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        break;
    }
    // The zero delay lets the code that reported the end of the batch return before the window
    // closes.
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

// Pairs a countdown with a small notice window. The countdown's ticks write the text; its end
// closes the window, and closing the window early cancels the countdown. The window is shown
// without blocking, so the page keeps working meanwhile.
void DownloaderPage::_start_power_countdown(int action) {
    // Closing an earlier notice also cancels its countdown through the finished handler below, so
    // two countdowns do not run side by side.
    if (_after_batch_notice)
        _after_batch_notice->close();
    const bool suspend = action == Suspend;
    // Seconds of notice before suspend or shut down; a setting so that tests need not wait a minute.
    const int seconds = read_option(_settings, Opt::AfterBatchNoticeSeconds).toInt();
    auto* countdown =
        new PowerCountdown(suspend ? PowerAction::Suspend : PowerAction::PowerOff, seconds, this);
    auto* dialog = named(new QDialog(this), "after_batch_notice");
    // The window frees itself once closed, since no exec() call waits here to do it.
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
    // The label is the receiver, so the connection ends with it and a late tick cannot write to a
    // deleted label. The number goes in as the count, which lets the translation pick singular or
    // plural.
    connect(countdown, &PowerCountdown::tick, text, [text, suspend](int left) {
        text->setText(suspend
                          ? tr("The queue is done. The computer suspends in %n second(s).", nullptr, left)
                          : tr("The queue is done. The computer shuts down in %n second(s).", nullptr, left));
    });
    // Reports a failed request and then closes the notice. That close runs the finished handler
    // too, which must find the countdown no longer running, or it would replace the error with a
    // message about cancelling.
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
        // The request has been made by now; its own handler reports the result and releases the
        // countdown.
        if (!countdown->running())
            return;
        countdown->cancel();
        countdown->deleteLater();
        status_label->setText(suspend ? tr("Suspend cancelled.") : tr("Shut down cancelled."));
    });
    _after_batch_notice = dialog;
    dialog->show();
    // Started last, when the label and both handlers are connected, so no tick or result is
    // missed.
    countdown->start();
}

// Each clipboard change starts a short timer, and only its timeout looks at the text. A start
// while it runs begins the wait anew: changes at 0, 50 and 100 ms lead to one look, at about 250
// ms.
void DownloaderPage::_build_clipboard_watch(QHBoxLayout* row) {
    clipboard_watch_chk = named(new QCheckBox(tr("Watch the clipboard")), "clipboard_watch_chk",
                                tr("While on, web addresses you copy in any program are added to the queue"));
    // Set before toggled is connected, so restoring the stored state does not write it back.
    clipboard_watch_chk->setChecked(read_option(_settings, Opt::ClipboardWatch).toBool());
    connect(clipboard_watch_chk, &QCheckBox::toggled, this, [this](bool on) {
        write_option(_settings, Opt::ClipboardWatch, on);
        // What is on the clipboard when the watch starts was copied before: it is not taken.
        _clipboard_seen = QGuiApplication::clipboard()->text();
    });
    // Also noted while the page is built: a watch that is on from the beginning must not take text
    // copied earlier.
    _clipboard_seen = QGuiApplication::clipboard()->text();
    _clipboard_timer = new QTimer(this);
    _clipboard_timer->setObjectName(QStringLiteral("clipboard_timer"));
    _clipboard_timer->setSingleShot(true);
    _clipboard_timer->setInterval(150);
    connect(_clipboard_timer, &QTimer::timeout, this, &DownloaderPage::_on_clipboard_changed);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, _clipboard_timer,
            qOverload<>(&QTimer::start));
    // Beside the queue buttons, before the stretch.
    row->insertWidget(3, clipboard_watch_chk);
}

void DownloaderPage::_on_clipboard_changed() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text();
    // Copies made by this program are left out, or copying an address from its own lists would
    // queue it again.
    const bool own = clipboard->ownsClipboard() || is_own_clipboard(clipboard->mimeData());
    // The same text announced again (clipboard managers do) is not new.
    const bool seen = text == _clipboard_seen;
    // Noted before the return below, so text that was passed over as the program's own still
    // counts as seen when it is announced again.
    _clipboard_seen = text;
    if (!clipboard_watch_chk->isChecked() || own || seen)
        return;
    // Keeps addresses that are neither in the queue, whatever their state, nor already collected.
    // With B queued, a text holding A, B and A gives just A.
    QStringList fresh;
    for (const QString& url : addresses_in_text(text))
        if (current_batch->find_url(url) == nullptr && !fresh.contains(url))
            fresh << url;
    if (fresh.isEmpty())
        return;
    const int added = current_batch->add(fresh);
    if (added > 0)
        status_label->setText(tr("Added from the clipboard: %1").arg(added));
}

} // namespace orvella
