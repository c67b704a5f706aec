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
#include "gui/pages/downloader_page.h"
#include "gui/widgets/item_dialog.h"
#include "gui/widgets/named.h"

namespace orvella {

void DownloaderPage::_build_name_template(QFormLayout* form) {
    name_template_input = named(
        new QLineEdit(), "name_template_input",
        tr("File names. Fields: %1. A \u201c/\u201d makes a folder inside the output folder; empty keeps "
           "the usual names.")
            .arg(name_template_fields().join(QStringLiteral(", "))),
        tr("File-name template"));
    name_template_input->setPlaceholderText(tr("usual names, or e.g. %(uploader)s/%(title)s"));
    name_template_input->setClearButtonEnabled(true);
    auto* label = new QLabel(tr("File &names:"));
    label->setBuddy(name_template_input);
    form->addRow(label, name_template_input);
    name_template_preview = named(new QLabel(), "name_template_preview", tr("What the template gives"));
    name_template_preview->setTextFormat(Qt::PlainText);
    name_template_preview->setWordWrap(true);
    form->addRow(QString(), name_template_preview);
    connect(name_template_input, &QLineEdit::textChanged, this, &DownloaderPage::_show_name_preview);
    connect(container_combo, &QComboBox::currentTextChanged, this, &DownloaderPage::_show_name_preview);
    _show_name_preview();
}

void DownloaderPage::_show_name_preview() {
    if (!name_template_preview)
        return;
    const QString tmpl = name_template_input->text().trimmed();
    if (tmpl.isEmpty()) {
        name_template_preview->setText(tr("Names as usual: the title, then the extension."));
        return;
    }
    if (const auto problem = name_template_problem(tmpl)) {
        name_template_preview->setText(*problem);
        return;
    }
    const QJsonObject record = _last_info_record.isEmpty() ? sample_name_record() : _last_info_record;
    std::optional<QStringList> tags;
    if (clean_chk->isChecked())
        tags = parse_tag_list(clean_tags_input->text());
    //: The example a file-name template gives, from the last Info or a made-up item.
    name_template_preview->setText(
        tr("Example: %1").arg(fill_name_template(tmpl, record, container_combo->currentText(), tags)));
}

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
    if (_dl_active && (_pending.contains(item.id) || (_runner && _job_index(item.id) >= 0)))
        return false; // the batch took its options at Start
    return item.state == ItemState::Waiting || item.state == ItemState::Interrupted ||
           item.state == ItemState::Cancelled || item.state == ItemState::Failed;
}

void DownloaderPage::_open_item_options(int row) {
    if (!_item_options_allowed(row))
        return;
    const QueueItem& item = current_batch->at(row);
    const quint64 id = item.id;
    ItemDialogContext context;
    context.url = item.url;
    context.audio_only = audio_only_chk->isChecked();
    context.container = container_combo->currentText();
    context.page_template = name_template_input->text().trimmed();
    if (clean_chk->isChecked())
        context.clean_tags = parse_tag_list(clean_tags_input->text());
    context.cookies = read_cookie_settings(_settings);
    context.impersonation = _impersonation;
    context.start_worker = [this](CancellableWorker* worker) { _start_worker(worker); };
    // A failed item may have failed on a format the site took away: its list is fetched anew.
    if (item.state == ItemState::Failed)
        ItemDialog::forget(item.url);
    const ItemChoices current{
        item.format_id, item.format_needs_audio, item.playlist_items, item.name_template, item.summary,
        item.compat,    item.live_from_start};
    ItemDialog dialog(context, current, this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (current_batch->find(id) == nullptr)
        return;
    if (const auto fix = dialog.chosen_fix()) {
        _run_hint_action(static_cast<HintAction>(*fix), id);
        return;
    }
    if (!accepted)
        return;
    current_batch->set_choices(id, dialog.choices());
}

} // namespace orvella
