/*
 * Handles what a single queue item may have of its own, such as format, file name and playlist
 * range. It decides whether an item can still be edited, runs the dialog for it and stores the
 * choices, and it checks the items' name templates. Items are tracked by id across the dialog,
 * because rows can change while it is open.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>

#include "core/batch/batch_runner.h"
#include "core/batch/download_job.h"
#include "core/engine/name_template.h"
#include "core/stores/download_queue.h"
#include "core/text/cleaner.h"
#include "gui/pages/downloader/batch_progress.h"
#include "gui/pages/downloader/engine_line.h"
#include "gui/pages/downloader/format_panel.h"
#include "gui/pages/downloader/info_preview.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/item_dialog.h"
#include "gui/widgets/named.h"

namespace orvella {

QString DownloaderPage::_name_example(const QString& tmpl) const {
    // Until info has been fetched, a built-in sample record fills the example.
    const QJsonObject record = _info->last_record().isEmpty() ? sample_name_record() : _info->last_record();
    const std::optional<QStringList> tags = _format->clean_tags();
    return fill_name_template(tmpl, record, _format->container(), tags);
}

// Stops at the first unusable template and names its address, so several bad ones are reported one
// at a time.
bool DownloaderPage::_item_templates_usable() {
    for (quint64 id : _runnable_items()) {
        const QueueItem* item = current_batch->find(id);
        if (item == nullptr)
            continue;
        if (const auto problem = name_template_problem(item->name_template)) {
            QMessageBox::warning(
                this, tr("File-name template"),
                tr("The file name chosen for %1 cannot be used.\n\n%2").arg(item->url, *problem));
            return false;
        }
    }
    return true;
}

bool DownloaderPage::_item_options_allowed(int row) const {
    if (row < 0 || row >= current_batch->size())
        return false;
    const QueueItem& item = current_batch->at(row);
    // Only items the running batch has taken are locked; one added later can still be edited.
    if (_dl_active && (_pending.contains(item.id) || (_runner && _progress->job_index(item.id) >= 0)))
        return false; // the batch took its options at Start
    return item.state == ItemState::Waiting || item.state == ItemState::Interrupted ||
           item.state == ItemState::Cancelled || item.state == ItemState::Failed;
}

void DownloaderPage::_open_item_options(int row) {
    if (!_item_options_allowed(row))
        return;
    const QueueItem& item = current_batch->at(row);
    // The reference above may not outlive changes to the queue, so only this copy is used once the
    // dialog has run.
    const quint64 id = item.id;
    ItemDialogContext context;
    context.url = item.url;
    context.audio_only = _format->audio_only();
    context.container = _format->container();
    context.page_template = read_option(_settings, Opt::NameTemplate).toString().trimmed();
    context.clean_tags = _format->clean_tags();
    context.cookies = read_cookie_settings(_settings);
    context.impersonation = _engine->impersonation();
    context.start_worker = [this](CancellableWorker* worker) { _start_worker(worker); };
    // A failed item may have failed on a format the site took away: its list is fetched anew.
    if (item.state == ItemState::Failed)
        ItemDialog::forget(item.url);
    // Filled by position: the order must match the fields of ItemChoices.
    const ItemChoices current{
        item.format_id, item.format_needs_audio, item.playlist_items, item.name_template, item.summary,
        item.compat,    item.live_from_start};
    ItemDialog dialog(context, current, this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The item may have been removed while the dialog was open.
    if (current_batch->find(id) == nullptr)
        return;
    // A chosen fix goes first, and the dialog's other choices are then not stored.
    if (const auto fix = dialog.chosen_fix()) {
        _run_hint_action(static_cast<HintAction>(*fix), id);
        return;
    }
    if (!accepted)
        return;
    current_batch->set_choices(id, dialog.choices());
}

} // namespace orvella
