/*
 * Fetches the details of the typed address for the preview and keeps the buttons in step. The
 * address and the page's state are checked first; then the buttons are locked and the request goes
 * to the preview. The handler for the shown result unlocks them again.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "core/engine/info_workers.h"
#include "core/options/download_request.h"
#include "core/text/address_text.h"
#include "core/text/error_hints.h"
#include "core/text/info_text.h"
#include "gui/pages/downloader/advanced_panel.h"
#include "gui/pages/downloader/batch_controls.h"
#include "gui/pages/downloader/cookies_panel.h"
#include "gui/pages/downloader/engine_line.h"
#include "gui/pages/downloader/format_panel.h"
#include "gui/pages/downloader/info_preview.h"
#include "gui/pages/downloader/queue_panel.h"
#include "gui/pages/downloader_page.h"

namespace orvella {

void DownloaderPage::_fetch_video_info() {
    const QString url = _queue->typed_address();
    if (url.isEmpty()) {
        QMessageBox::warning(this, tr("No URL"), tr("Enter a URL first."));
        return;
    }
    if (!is_web_address(url)) {
        QMessageBox::warning(this, tr("Bad URL"), tr("URL must start with http:// or https://"));
        return;
    }
    if (!is_readable_web_address(url)) {
        QMessageBox::warning(this, tr("Bad URL"),
                             tr("This address cannot be read: check it for a typing error."));
        return;
    }
    if (_dl_active) {
        QMessageBox::warning(this, tr("Download in progress"),
                             tr("Wait for the current download to finish before fetching info."));
        return;
    }
    // The last check before anything is locked: a return after that would leave the buttons
    // disabled.
    if (!_cookies->usable())
        return;
    _queue->set_info_busy(true);
    _controls->set_start_enabled(false);
    _controls->show_status(tr("Fetching info..."));
    _info->fetch({url, _format->audio_only(), _format->height(), _format->container(),
                  read_cookie_settings(_settings), _engine->impersonation()});
}

void DownloaderPage::_on_info_shown() {
    _queue->set_info_busy(false);
    // A batch may have started during the fetch, from a subscription for example. Its status text
    // and the disabled Start button must then stay.
    if (!_dl_active) {
        //: Said after "Ready." when the Info result is shown below the options.
        _controls->show_status(tr("Ready.") + QLatin1Char(' ') + tr("Info below."));
        _controls->set_start_enabled(true);
    }
    _bring_into_view(_info);
}

// The order is fixed: mode, height, container. No chosen height becomes 0.
QVariantList DownloaderPage::_info_options() const {
    return {_format->audio_only(), _format->height().value_or(0), _format->container()};
}

} // namespace orvella
