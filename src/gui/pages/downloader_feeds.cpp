// Entries of subscriptions in the Downloader's queue: their own options, and the start when idle.

#include <QLabel>
#include <QTimer>

#include "core/stores/download_queue.h"
#include "gui/pages/downloader_page.h"

namespace orvella {

int DownloaderPage::queue_from_subscription(const QStringList& urls, const QVariantMap& options,
                                            const QString& source) {
    int again = 0;
    for (const QString& url : urls) {
        // An entry that failed before is tried again at the next check.
        const QueueItem* item = current_batch->find_url(url);
        if (item && !_dl_active &&
            (item->state == ItemState::Failed || item->state == ItemState::Cancelled)) {
            current_batch->set_state(item->id, ItemState::Waiting);
            ++again;
        }
    }
    const int added = current_batch->add_from(urls, options, source) + again;
    if (added > 0 && !_dl_active) {
        _start_download();
    } else if (added > 0) {
        // Queued while a batch runs: they start on their own once it ends.
        connect(
            this, &Page::run_finished, this,
            [this] {
                QTimer::singleShot(0, this, [this] {
                    if (!_dl_active && !_runnable_items().isEmpty())
                        _start_download();
                });
            },
            Qt::SingleShotConnection);
    }
    return added;
}

} // namespace orvella
