#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "core/engine/engine_health.h"
#include "core/engine/info_workers.h"
#include "core/options/download_request.h"
#include "core/text/address_text.h"
#include "core/text/info_text.h"
#include "gui/pages/downloader/advanced_panel.h"
#include "gui/pages/downloader/batch_controls.h"
#include "gui/pages/downloader/cookies_panel.h"
#include "gui/pages/downloader/engine_line.h"
#include "gui/pages/downloader/format_panel.h"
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
    if (!_cookies->usable())
        return;
    _info_asked = _info_options();
    _queue->set_info_busy(true);
    _controls->set_start_enabled(false);
    _controls->show_status(tr("Fetching info..."));

    const CookieSettings cookies = read_cookie_settings(_settings);
    auto* fetch = new FileSizeWorker(url, _format->audio_only(), _format->height(), _format->container(),
                                     cookies.path, cookies.from_browser, _engine->impersonation());
    fetch->cookie_browser = cookies.browser;
    // Reports of a fetch that was cancelled or replaced are dropped.
    connect(fetch, &FileSizeWorker::result, this,
            [this, fetch](const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                          const QString& fmt_note, bool audio, const QString& resolution) {
                if (_info_worker == fetch)
                    _on_info_result(title, length_sec, filesize_mb, fmt_note, audio, resolution);
            });
    connect(fetch, &FileSizeWorker::record, this, [this, fetch](const QJsonObject& info) {
        if (_info_worker == fetch) {
            _last_info_record = info;
            _advanced->show_name_preview();
        }
    });
    connect(fetch, &FileSizeWorker::error, this, [this, fetch](const QString& err) {
        if (_info_worker == fetch)
            _on_info_error(err);
    });
    _info_worker = fetch;
    _start_worker(fetch);
}

void DownloaderPage::_on_info_result(const QString& title, const QVariant& length_sec,
                                     const QVariant& filesize_mb, const QString& fmt_note, bool audio,
                                     const QString& resolution) {
    // The heights on offer matter to a video download only.
    const QString offered = audio ? QString() : info_heights_text(_last_info_record);
    _show_info(info_html(title, length_sec, filesize_mb, fmt_note, audio, resolution, offered));
    _info_result_html = info_box->text();
    _info_shown_for = _info_asked;
    _update_info_freshness();
}

QVariantList DownloaderPage::_info_options() const {
    return {_format->audio_only(), _format->height().value_or(0), _format->container()};
}

void DownloaderPage::_update_info_freshness() {
    // An error or no result yet: nothing estimated that could be out of date.
    if (_info_result_html.isEmpty() || info_box->isHidden())
        return;
    if (_info_options() == _info_shown_for) {
        info_box->setText(_info_result_html);
        return;
    }
    info_box->setText(_info_result_html + QStringLiteral("<br><i>\u26A0 ") +
                      tr("Estimated for other options than those set now: press Info again.") +
                      QStringLiteral("</i>"));
}

void DownloaderPage::_on_info_error(const QString& err) {
    _info_result_html.clear();
    QString text = info_error_html(err);
    const QString hint = error_hint(err);
    if (!hint.isEmpty())
        text += tr("<br><i>Hint: %1</i>").arg(hint.toHtmlEscaped());
    _show_info(text);
}

void DownloaderPage::_show_info(const QString& html) {
    release_worker(_info_worker);
    _info_worker = nullptr;
    _queue->set_info_busy(false);
    if (!_dl_active) {
        //: Said after "Ready." when the Info result is shown below the options.
        _controls->show_status(tr("Ready.") + QLatin1Char(' ') + tr("Info below."));
        _controls->set_start_enabled(true);
    }
    info_box->setText(html);
    info_box->show();
    _bring_into_view(info_box);
}

} // namespace orvella
