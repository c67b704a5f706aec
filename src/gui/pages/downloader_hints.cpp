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
#include "gui/pages/downloader_page.h"
#include "gui/widgets/hint_actions.h"
#include "gui/widgets/queue_view.h"

namespace orvella {

void DownloaderPage::_refresh_hint_actions() {
    quint64 id = 0;
    QString error;
    const QList<int> rows = _selected_rows();
    if (rows.size() == 1 && rows.first() < current_batch->size()) {
        const QueueItem& item = current_batch->at(rows.first());
        if (item.state == ItemState::Failed) {
            id = item.id;
            error = item.error;
        }
    }
    // Progress of other rows changes the model many times a second: rebuild only on a real change.
    if (id == _hint_item && error == _hint_error)
        return;
    for (QAction* action : std::as_const(_hint_actions)) {
        queue_list->removeAction(action);
        action->deleteLater();
    }
    _hint_actions.clear();
    _hint_item = id;
    _hint_error = error;
    if (_hint_separator)
        queue_list->removeAction(_hint_separator);
    if (id == 0)
        return;
    _hint_actions =
        hint_actions(error, queue_list, [this, id](HintAction action) { _run_hint_action(action, id); });
    if (_hint_actions.isEmpty())
        return;
    if (!_hint_separator) {
        _hint_separator = new QAction(queue_list);
        _hint_separator->setSeparator(true);
    }
    // The fixes come first: they are what a failed row's menu is opened for.
    queue_list->insertActions(_retry_action, _hint_actions);
    queue_list->insertAction(_retry_action, _hint_separator);
}

void DownloaderPage::_run_hint_action(HintAction action, quint64 id) {
    const QueueItem* item = current_batch->find(id);
    if (item == nullptr)
        return;
    const QString url = item->url;
    const auto again = [this, id] {
        const int row = current_batch->row_of(id);
        if (row >= 0)
            _retry_rows({row});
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
        _retry_timer->start(RETRY_LATER_MINUTES * 60 * 1000);
        _controls->show_status(
            tr("Re-queued: %1. The queue starts in %n minutes.", nullptr, RETRY_LATER_MINUTES).arg(url));
        break;
    case HintAction::LowerParallel:
        parallel_spin->setValue(std::max(1, parallel_spin->value() - 1));
        again();
        _controls->show_status(
            tr("Parallel downloads: %1. Re-queued: %2").arg(parallel_spin->value()).arg(url));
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
    if (const QueueItem* item = current_batch->find_url(url))
        _run_hint_action(static_cast<HintAction>(action), item->id);
}

} // namespace orvella
