/*
 * Brings addresses into the queue and takes rows out of it, keeping the queue, the runner's jobs
 * and the staging folders in step. Dropped, handed-over and re-queued addresses all go through the
 * queue panel, while removal works on the queue and the runner directly. At startup the saved
 * queue has to be loaded before leftovers are removed, because the loaded items say which staging
 * folders are still owned. The controls must exist before loading, since a damaged queue file is
 * reported there.
 */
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
#include "gui/pages/downloader/batch_progress.h"
#include "gui/pages/downloader/format_panel.h"
#include "gui/pages/downloader/playlist_lanes.h"
#include "gui/pages/downloader/queue_panel.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/clipboard_mark.h"
#include "gui/widgets/queue_view.h"

namespace orvella {

bool DownloaderPage::drop(const QMimeData& mime) {
    return _queue->drop(mime);
}

void DownloaderPage::add_addresses(const QStringList& addresses) {
    _queue->add_text(addresses.join(QLatin1Char('\n')));
}

QStringList DownloaderPage::clean_tag_list() const {
    return _format->tag_list();
}

// The item is looked up whether or not it was just added, so an address already waiting is marked
// to run again too; one in another state is left unmarked.
void DownloaderPage::requeue(const QString& url, const QString& name) {
    _queue->set_typed_address(url);
    const bool queued = _queue->add_url(url);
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
        // An item may be staged in a folder that is no longer an output folder, so its parent is
        // searched as well: /d/out/part7 adds /d/out. The staging folder itself is kept.
        if (!staging.isEmpty()) {
            kept.insert(staging);
            folders << QFileInfo(staging).absolutePath();
        }
    }
    // Unset folders come back empty, and Qt takes an empty path as the current directory.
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

void DownloaderPage::_remove_rows(const QList<int>& rows) {
    QList<int> gone;
    QList<int> stopped; // runner indexes of running items: they stay in the list, marked cancelled
    for (int row : rows) {
        if (row < 0 || row >= current_batch->size())
            continue;
        const QueueItem& item = current_batch->at(row);
        // A playlist in lanes has one job per entry: any of them running keeps the row.
        const QList<int> indexes = _lanes->job_indexes(item.id);
        // An item without jobs gives false here and is simply removed.
        const bool running = std::any_of(indexes.begin(), indexes.end(), [this](int index) {
            return _runner->job(index)->state() == JobState::Running;
        });
        if (running) {
            // Takes all jobs of the item, so a playlist's waiting entries are cancelled along with
            // the running ones.
            stopped << indexes;
            continue;
        }
        // Waiting items of the running batch leave it; the batch goes on with the rest.
        for (int index : indexes)
            _runner->remove_job(index);
        // Otherwise an item still waiting for the playlist count would stay listed after its row
        // is gone.
        _pending.removeAll(item.id);
        _remove_staging(item);
        gone << row;
    }
    // Rows go in one call after the loop: removing them one by one would shift the row numbers
    // still to be visited, and `item` refers into the queue.
    current_batch->remove_rows(gone);
    for (int index : std::as_const(stopped))
        _runner->cancel_job(index);
}

} // namespace orvella
