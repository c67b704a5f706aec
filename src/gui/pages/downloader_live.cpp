// The Downloader's live streams: "Stop recording" on a recording row ends it and keeps what was
// recorded, where Cancel or Remove would stop the download.

#include <QAction>
#include <QItemSelectionModel>

#include "core/batch/batch_runner.h"
#include "core/stores/download_queue.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/named.h"
#include "gui/widgets/queue_view.h"

namespace orvella {

void DownloaderPage::_build_stop_recording_action() {
    _stop_recording_action =
        named(new QAction(tr("Stop recording"), queue_list), "queue_stop_recording_action");
    _stop_recording_action->setToolTip(tr("End the recording of the live stream and keep what was recorded"));
    _stop_recording_action->setEnabled(false);
    connect(_stop_recording_action, &QAction::triggered, this, &DownloaderPage::_stop_recording_selected);
    queue_list->addAction(_stop_recording_action);
    connect(queue_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DownloaderPage::_update_stop_recording_action);
    connect(current_batch, &QAbstractItemModel::dataChanged, this,
            &DownloaderPage::_update_stop_recording_action);
    connect(current_batch, &QAbstractItemModel::modelReset, this,
            &DownloaderPage::_update_stop_recording_action);
}

void DownloaderPage::_update_stop_recording_action() {
    bool any = false;
    for (int row : _selected_rows()) {
        const QueueItem& item = current_batch->at(row);
        any = any || (item.live && item.state == ItemState::Downloading);
    }
    _stop_recording_action->setEnabled(any);
    _stop_recording_action->setVisible(any);
}

void DownloaderPage::_stop_recording_selected() {
    for (int row : _selected_rows()) {
        const QueueItem& item = current_batch->at(row);
        if (!item.live || item.state != ItemState::Downloading)
            continue;
        const int index = _job_index(item.id);
        if (index >= 0 && _runner->stop_recording(index))
            current_batch->set_progress(item.id, item.percent, tr("stopping, keeping what was recorded…"));
    }
}

} // namespace orvella
