// The Downloader's live streams: "Stop recording" on a recording row ends it and keeps what was
// recorded, where Cancel or Remove would stop the download.

#include <QAbstractItemView>
#include <QAction>
#include <QItemSelectionModel>

#include "core/batch/batch_runner.h"
#include "core/stores/download_queue.h"
#include "gui/pages/downloader/batch_progress.h"
#include "gui/pages/downloader/queue_panel.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/named.h"

namespace orvella {

// Needs the queue's view with its model already set, so it runs after _build_ui. One live row in
// state Downloading is enough to offer the action, even in a mixed selection.
void DownloaderPage::_build_stop_recording_action() {
    auto* view = static_cast<QAbstractItemView*>(_queue->view());
    auto* action = named(new QAction(tr("Stop recording"), view), "queue_stop_recording_action");
    action->setToolTip(tr("End the recording of the live stream and keep what was recorded"));
    connect(action, &QAction::triggered, this, &DownloaderPage::_stop_recording_selected);
    view->addAction(action);
    // Offered only while a selected row records.
    const auto update = [this, action] {
        bool any = false;
        for (int row : _queue->selected_rows()) {
            const QueueItem& item = current_batch->at(row);
            any = any || (item.live && item.state == ItemState::Downloading);
        }
        action->setEnabled(any);
        action->setVisible(any);
    };
    // Sets the starting state: with no recording row selected, the action is disabled and hidden.
    update();
    // A row can start or end recording while the selection stays the same, hence dataChanged; a
    // model reset clears the selection without sending selectionChanged, hence modelReset.
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, action, update);
    connect(current_batch, &QAbstractItemModel::dataChanged, action, update);
    connect(current_batch, &QAbstractItemModel::modelReset, action, update);
}

void DownloaderPage::_stop_recording_selected() {
    for (int row : _queue->selected_rows()) {
        const QueueItem& item = current_batch->at(row);
        // The selection may mix recording rows with others, so each row is tested again.
        if (!item.live || item.state != ItemState::Downloading)
            continue;
        const int index = _progress->job_index(item.id);
        // The row's text changes only when the runner accepts the stop; its percent stays as it
        // was.
        if (index >= 0 && _runner->stop_recording(index))
            current_batch->set_progress(item.id, item.percent, tr("stopping, keeping what was recorded…"));
    }
}

} // namespace orvella
