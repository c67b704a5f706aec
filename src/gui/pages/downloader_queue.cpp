#include <algorithm>

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QStringDecoder>
#include <QUrl>

#include "core/engine/download_worker.h"
#include "core/engine/info_workers.h"
#include "core/platform/leftovers.h"
#include "core/stores/download_queue.h"
#include "core/text/address_text.h"
#include "core/text/cleaner.h"
#include "gui/pages/downloader/batch_controls.h"
#include "gui/pages/downloader/format_panel.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/clipboard_mark.h"
#include "gui/widgets/queue_view.h"

namespace orvella {

namespace {

// Dropped files are read for addresses only up to this size.
constexpr qint64 MAX_DROPPED_TEXT_BYTES = 4 * 1024 * 1024;

// A row that has ended waits again when its address is added again, however it arrives.
bool waits_again(ItemState state) {
    return state == ItemState::Failed || state == ItemState::Cancelled || state == ItemState::Done ||
           state == ItemState::Skipped;
}

} // namespace

bool DownloaderPage::drop(const QMimeData& mime) {
    // The first address that can be handled wins; the drag's text is then not consulted.
    const QList<QUrl> urls = mime.hasUrls() ? mime.urls() : QList<QUrl>();
    if (!urls.isEmpty()) {
        for (const QUrl& url : urls) {
            const QString local = url.toLocalFile();
            if (!local.isEmpty()) {
                if (const auto taken = _drop_file(local))
                    return *taken;
                continue;
            }
            const QString address = url.toString();
            if (is_readable_web_address(address)) {
                _add_url(address);
                return true;
            }
        }
        return false;
    }
    if (mime.hasText()) {
        _add_urls_from_text(mime.text());
        return true;
    }
    return false;
}

std::optional<bool> DownloaderPage::_drop_file(const QString& path) {
    // Only a regular file is opened: a pipe would block here until someone writes to it, and a
    // device such as /dev/zero never ends.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MAX_DROPPED_TEXT_BYTES)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential())
        return std::nullopt;
    // A file that grew after the size check is not read past the limit either.
    const QByteArray bytes = file.read(MAX_DROPPED_TEXT_BYTES + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > MAX_DROPPED_TEXT_BYTES)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    _add_urls_from_text(text);
    return true;
}

void DownloaderPage::add_addresses(const QStringList& addresses) {
    _add_urls_from_text(addresses.join(QLatin1Char('\n')));
}

QStringList DownloaderPage::clean_tag_list() const {
    return _format->tag_list();
}

void DownloaderPage::requeue(const QString& url, const QString& name) {
    url_input->setText(url);
    const bool queued = _add_url(url);
    if (const QueueItem* item = current_batch->find_url(url); item && item->state == ItemState::Waiting) {
        // Asked for again on purpose: the archive must not skip it as done before.
        current_batch->set_again(item->id, true);
    }
    _controls->show_status(queued ? tr("Re-queued: %1").arg(name) : tr("Already in the queue: %1").arg(name));
}

void DownloaderPage::_remove_leftovers() {
    QStringList folders = {_saved_dir(Opt::DirDownloadVideo, QString()),
                           _saved_dir(Opt::DirDownloadAudio, QString()), _format->folder()};
    QSet<QString> kept;
    for (int row = 0; row < current_batch->size(); ++row) {
        const QString& staging = current_batch->at(row).staging;
        if (!staging.isEmpty()) {
            kept.insert(staging);
            folders << QFileInfo(staging).absolutePath();
        }
    }
    folders.removeAll(QString());
    remove_leftovers(folders, kept);
}

void DownloaderPage::_load_queue() {
    const QueueLoad loaded = current_batch->load();
    if (loaded.damaged) {
        _queue_notice = loaded.kept_as.isEmpty()
                            ? tr("The saved queue could not be read and could not be copied aside.")
                            : tr("The saved queue could not be read; it was kept as %1.")
                                  .arg(QFileInfo(loaded.kept_as).fileName());
        _controls->show_status(_queue_notice);
    }
}

bool DownloaderPage::_add_url(const QString& url) {
    // The display line is derived from the text alone, so the list and the queue stay in step
    // even for an address that no parser accepts.
    if (current_batch->add({url}) == 0) {
        // A failed, cancelled or finished row of the same address waits again instead.
        const QueueItem* item = current_batch->find_url(url);
        if (item == nullptr || !waits_again(item->state))
            return false;
        current_batch->set_state(item->id, ItemState::Waiting);
        return true;
    }
    if (is_playlist_url(url))
        _controls->show_status(
            tr("Playlist detected. Will fetch all entries on Start (size confirmation if >50)."));
    return true;
}

void DownloaderPage::_add_urls_from_text(const QString& text) {
    const QStringList found = addresses_in_text(text);
    const int count = static_cast<int>(found.size());
    QSet<QString> queued_before;
    for (const QString& url : found) {
        if (current_batch->contains(url))
            queued_before.insert(url);
    }
    // Added at once, so that a long list shows in one step.
    current_batch->add(found);
    if (!queued_before.isEmpty()) {
        QList<quint64> ended;
        for (int row = 0; row < current_batch->size(); ++row) {
            const QueueItem& item = current_batch->at(row);
            if (waits_again(item.state) && queued_before.contains(item.url))
                ended << item.id;
        }
        for (quint64 id : std::as_const(ended))
            current_batch->set_state(id, ItemState::Waiting);
    }
    _controls->show_status(tr("Added %n URL(s) to queue.", nullptr, count));
}

void DownloaderPage::_add_url_from_input() {
    const QString text = url_input->text().trimmed();
    if (text.isEmpty())
        return;
    if (!is_web_address(text)) {
        QMessageBox::warning(this, tr("Bad URL"), tr("URL must start with http:// or https://"));
        return;
    }
    if (!is_readable_web_address(text)) {
        QMessageBox::warning(this, tr("Bad URL"),
                             tr("This address cannot be read: check it for a typing error."));
        return;
    }
    _add_url(text);
    url_input->clear();
    _controls->show_status(
        tr("Queue: %n URL(s). Press Start to download all.", nullptr, current_batch->size()));
}

QList<int> DownloaderPage::_selected_rows() const {
    QList<int> rows;
    for (const QModelIndex& index : queue_list->selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void DownloaderPage::_remove_selected() {
    _remove_rows(_selected_rows());
    _controls->show_status(tr("Queue: %n URL(s).", nullptr, current_batch->size()));
}

void DownloaderPage::_clear_queue() {
    QList<int> rows;
    for (int row = 0; row < current_batch->size(); ++row)
        rows << row;
    _remove_rows(rows);
    _controls->show_status(tr("Queue cleared."));
}

void DownloaderPage::_remove_rows(const QList<int>& rows) {
    QList<int> gone;
    QList<int> stopped; // runner indexes of running items: they stay in the list, marked cancelled
    for (int row : rows) {
        if (row < 0 || row >= current_batch->size())
            continue;
        const QueueItem& item = current_batch->at(row);
        const int index = _job_index(item.id);
        if (index >= 0 && _runner->job(index)->state() == JobState::Running) {
            stopped << index;
            continue;
        }
        // Waiting items of the running batch leave it; the batch goes on with the rest.
        if (index >= 0)
            _runner->remove_job(index);
        _pending.removeAll(item.id);
        _remove_staging(item);
        gone << row;
    }
    current_batch->remove_rows(gone);
    for (int index : std::as_const(stopped))
        _runner->cancel_job(index);
}

void DownloaderPage::_retry_rows(const QList<int>& rows) {
    QList<quint64> ids;
    for (int row : rows) {
        if (row < 0 || row >= current_batch->size())
            continue;
        const ItemState state = current_batch->at(row).state;
        if (state == ItemState::Failed || state == ItemState::Cancelled || state == ItemState::Interrupted)
            ids << current_batch->at(row).id;
    }
    for (quint64 id : std::as_const(ids))
        current_batch->set_state(id, ItemState::Waiting);
    if (!ids.isEmpty())
        _controls->show_status(
            tr("Queue: %n URL(s). Press Start to download all.", nullptr, current_batch->size()));
}

void DownloaderPage::_retry_failed() {
    QList<int> rows;
    for (int row = 0; row < current_batch->size(); ++row) {
        const ItemState state = current_batch->at(row).state;
        if (state == ItemState::Failed || state == ItemState::Cancelled)
            rows << row;
    }
    _retry_rows(rows);
}

void DownloaderPage::_paste_addresses() {
    // The same rules as dropped text: web addresses only, comment lines skipped.
    _add_urls_from_text(QGuiApplication::clipboard()->text());
}

void DownloaderPage::_copy_addresses() {
    QStringList urls;
    for (int row : _selected_rows())
        urls << current_batch->at(row).url;
    if (!urls.isEmpty())
        QGuiApplication::clipboard()->setMimeData(own_clipboard_data(urls.join(QLatin1Char('\n'))));
}

void DownloaderPage::_open_item_folder() {
    for (int row : _selected_rows()) {
        const QueueItem& item = current_batch->at(row);
        if (item.state == ItemState::Done && !item.files.isEmpty()) {
            _open_in_explorer(QFileInfo(item.files.first()).absolutePath());
            return;
        }
    }
}

void DownloaderPage::_open_item_file() {
    for (int row : _selected_rows()) {
        const QueueItem& item = current_batch->at(row);
        if (item.state != ItemState::Done)
            continue;
        for (const QString& file : item.files) {
            if (QFileInfo(file).isFile()) {
                // Without a program for the type the desktop only complains on standard error.
                if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
                    _controls->show_status(
                        tr("No program is set up to open %1.").arg(QFileInfo(file).fileName()));
                return;
            }
        }
    }
}

QList<int> DownloaderPage::_finished_rows() const {
    QList<int> rows;
    for (int row = 0; row < current_batch->size(); ++row) {
        const ItemState state = current_batch->at(row).state;
        if (state == ItemState::Done || state == ItemState::Skipped)
            rows << row;
    }
    return rows;
}

void DownloaderPage::_clear_finished() {
    const QList<int> rows = _finished_rows();
    current_batch->remove_rows(rows);
    _controls->show_status(tr("Cleared %n finished download(s).", nullptr, int(rows.size())));
}

void DownloaderPage::_update_queue_actions() {
    bool retry = false;
    bool done = false;
    const QList<int> rows = _selected_rows();
    for (int row : rows) {
        if (row >= current_batch->size())
            continue;
        const ItemState state = current_batch->at(row).state;
        retry |=
            state == ItemState::Failed || state == ItemState::Cancelled || state == ItemState::Interrupted;
        done |= state == ItemState::Done && !current_batch->at(row).files.isEmpty();
    }
    _retry_action->setEnabled(retry);
    _remove_action->setEnabled(!rows.isEmpty());
    _copy_action->setEnabled(!rows.isEmpty());
    _open_folder_action->setEnabled(done);
    _open_file_action->setEnabled(done);
    clear_done_btn->setEnabled(!_finished_rows().isEmpty());
    _options_action->setEnabled(rows.size() == 1 && _item_options_allowed(rows.first()));
    bool any_failed = false;
    for (int row = 0; row < current_batch->size() && !any_failed; ++row) {
        const ItemState state = current_batch->at(row).state;
        any_failed = state == ItemState::Failed || state == ItemState::Cancelled;
    }
    retry_btn->setEnabled(any_failed);
    _refresh_hint_actions();
}

void DownloaderPage::_on_parallel_changed(int value) {
    write_option(_settings, Opt::Parallel, value);
}

} // namespace orvella
