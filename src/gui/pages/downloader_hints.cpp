/*
 * Carries out the remedy offered for a queue item that went wrong. The main method takes an action
 * and an item id, changes the engine, cookies, format or queue settings as needed, and for some
 * actions puts the item back in the queue. The other method serves callers that know only an
 * address: it queues the address again and passes the id on.
 */
#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>

#include "core/stores/download_queue.h"
#include "gui/pages/downloader/batch_controls.h"
#include "gui/pages/downloader/cookies_panel.h"
#include "gui/pages/downloader/engine_line.h"
#include "gui/pages/downloader/format_panel.h"
#include "gui/pages/downloader/queue_panel.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/hint_actions.h"
#include "gui/widgets/queue_view.h"

namespace orvella {

void DownloaderPage::_run_hint_action(HintAction action, quint64 id) {
    const QueueItem* item = current_batch->find(id);
    if (item == nullptr)
        return;
    // Copied now, so the messages below do not depend on the item pointer after the queue has
    // changed.
    const QString url = item->url;
    // The row is looked up at the moment of the retry, because rows can move or disappear
    // meanwhile, for example while a file is being chosen.
    const auto again = [this, id] {
        const int row = current_batch->row_of(id);
        if (row >= 0)
            _queue->retry_rows({row});
    };
    switch (action) {
    case HintAction::UpdateEngine:
        _engine->install();
        break;
    case HintAction::UseBrowserCookies:
        _cookies->use_browser();
        again();
        _controls->show_status(tr("Browser cookies on. Re-queued: %1").arg(url));
        break;
    case HintAction::ChooseCookieFile: {
        // If no file is chosen, the item keeps its state and nothing is announced.
        if (_cookies->choose_file()) {
            again();
            _controls->show_status(tr("Cookie file chosen. Re-queued: %1").arg(url));
        }
        break;
    }
    case HintAction::InstallJsRuntime:
        show_js_runtime_help(this);
        break;
    case HintAction::RetryLater:
        again();
        // Made once and then reused, so the timeout is connected a single time.
        if (_retry_timer == nullptr) {
            _retry_timer = new QTimer(this);
            _retry_timer->setObjectName(QStringLiteral("hint_retry_timer"));
            _retry_timer->setSingleShot(true);
            connect(_retry_timer, &QTimer::timeout, this, [this] {
                // A batch that runs by then takes the item with it.
                if (!_dl_active && !_runnable_items().isEmpty())
                    _start_download();
            });
        }
        // A second request restarts the wait for the whole queue. The timer counts milliseconds:
        // 10 minutes would be 600000.
        _retry_timer->start(RETRY_LATER_MINUTES * 60 * 1000);
        _controls->show_status(
            tr("Re-queued: %1. The queue starts in %n minutes.", nullptr, RETRY_LATER_MINUTES).arg(url));
        break;
    case HintAction::LowerParallel:
        // Lowered first, so that the message shows the new number.
        _queue->lower_parallel();
        again();
        _controls->show_status(tr("Parallel downloads: %1. Re-queued: %2").arg(_queue->parallel()).arg(url));
        break;
    case HintAction::OpenFolder: {
        const QString folder = _format->folder();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            _open_in_explorer(folder);
        break;
    }
    case HintAction::ChooseFormat:
        _format->show_format_choice();
        _controls->show_status(tr("Choose another format or resolution, then Retry."));
        break;
    }
}

void DownloaderPage::apply_hint(int action, const QString& url, const QString& name) {
    requeue(url, name);
    // Looked up after the requeue, since the address may not have had an item before it.
    if (const QueueItem* item = current_batch->find_url(url))
        _run_hint_action(static_cast<HintAction>(action), item->id);
}

} // namespace orvella
