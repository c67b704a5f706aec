// Entries of subscriptions in the Downloader's queue: their own options, and the start when idle.

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include "core/batch/download_job.h"
#include "core/batch/feed_check.h"
#include "core/engine/download_settings.h"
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
        _start_unattended();
    } else if (added > 0) {
        // Queued while a batch runs: they start on their own once it ends.
        connect(
            this, &Page::run_finished, this,
            [this] {
                QTimer::singleShot(0, this, [this] {
                    if (!_dl_active && !_runnable_items().isEmpty())
                        _start_unattended();
                });
            },
            Qt::SingleShotConnection);
    }
    return added;
}

bool DownloaderPage::_apply_item_options(DownloadOptions& options, const QueueItem& item) const {
    QString error;
    auto own = download_options_from_settings(item.options, &error);
    if (!own || !QDir().mkpath(own->outdir)) {
        status_label->setText(
            tr("The options of %1 are unusable (%2); the page's options are used.")
                .arg(item.source.isEmpty() ? item.url : item.source, error.isEmpty() ? own->outdir : error));
        return false;
    }
    // What the page decides for every address stays: cookies, engine abilities, pauses, staging.
    own->playlist = options.playlist;
    own->cookie_path = options.cookie_path;
    own->cookies_from_browser = options.cookies_from_browser;
    own->impersonation = options.impersonation;
    own->sleep_interval = options.sleep_interval;
    own->js_runtime = options.js_runtime;
    // The engine's folder must lie in the item's own output folder: files are renamed into place,
    // which cannot cross file systems. Elsewhere the run makes a temporary one there.
    const auto same = [](const QString& a, const QString& b) {
        return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
               QDir::cleanPath(QFileInfo(b).absoluteFilePath());
    };
    own->staging_dir = same(own->outdir, options.outdir) ? options.staging_dir : QString();
    own->sponsorblock_api = options.sponsorblock_api;
    own->archive_path.reset();
    if (const auto archive = archive_path_for(item.options); archive && !item.again) {
        const QFileInfo info(*archive);
        if (prepare_archive(info.absolutePath(), legacy_archive_dir(), info.fileName()))
            own->archive_path = *archive;
    }
    options = *own;
    return true;
}

} // namespace orvella
