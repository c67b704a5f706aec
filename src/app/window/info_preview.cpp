/*
 * Looks up the media behind the typed address in a background worker and shows the answer in the
 * info box. _fetch_video_info checks the input, locks the buttons and starts the worker; its
 * result or error comes back to a slot that turns it into HTML. Both slots finish in _show_info,
 * which lets go of the worker and unlocks the buttons.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/constants.h"
#include "app/engine_health.h"
#include "app/page_text.h"
#include "app/window/main_window.h"
#include "app/worker.h"

namespace orvella {

void MainWindow::_fetch_video_info() {
    const QString url = url_input->text().trimmed();
    if (url.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("No URL"), QStringLiteral("Enter a URL first."));
        return;
    }
    if (!is_web_address(url)) {
        QMessageBox::warning(this, QStringLiteral("Bad URL"),
                             QStringLiteral("URL must start with http:// or https://"));
        return;
    }
    if (_dl_active) {
        QMessageBox::warning(this, QStringLiteral("Download in progress"),
                             QStringLiteral("Wait for the current download to finish before fetching info."));
        return;
    }
    // With both buttons disabled, neither a second fetch nor a download can be started from them
    // until _show_info runs.
    info_btn->setEnabled(false);
    info_btn->setText(QStringLiteral("..."));
    download_btn->setEnabled(false);
    status_label->setText(QStringLiteral("Fetching info..."));

    std::optional<int> height;
    const int preset = res_combo->currentIndex();
    // With no row selected the index is -1 and height stays empty; index 2 takes the second member
    // of RES_PRESETS()[2]. The upper bound guards against a box with more rows than presets.
    if (preset >= 0 && preset < static_cast<int>(RES_PRESETS().size()))
        height = RES_PRESETS()[static_cast<size_t>(preset)].second;
    auto* fetch = new FileSizeWorker(url, audio_only_chk->isChecked(), height, container_combo->currentText(),
                                     cookie_path.isEmpty() ? std::nullopt : std::optional(cookie_path),
                                     cookies_from_browser);
    // Signals are connected and _info_worker is set before start, because the slots compare the
    // sender with _info_worker and would drop an answer from a worker not yet recorded there.
    connect(fetch, &FileSizeWorker::result, this, &MainWindow::_on_info_result);
    connect(fetch, &FileSizeWorker::error, this, &MainWindow::_on_info_error);
    _info_worker = fetch;
    _track_worker(fetch);
    fetch->start();
}

void MainWindow::_on_info_result(const QString& title, const QVariant& length_sec,
                                 const QVariant& filesize_mb, const QString& fmt_note, bool audio,
                                 const QString& resolution) {
    // Drops a late answer from a worker that is no longer the current one. A direct call has no
    // sender and is let through.
    if (sender() != nullptr && sender() != _info_worker)
        return;
    _show_info(info_html(title, length_sec, filesize_mb, fmt_note, audio, resolution));
}

void MainWindow::_on_info_error(const QString& err) {
    if (sender() != nullptr && sender() != _info_worker)
        return;
    QString text = info_error_html(err);
    const QString hint = error_hint(err);
    // The hint is plain text placed inside markup, so it is escaped first; a "<" in it would
    // otherwise be read as a tag.
    if (!hint.isEmpty())
        text += QStringLiteral("<br><i>Hint: ") + hint.toHtmlEscaped() + QStringLiteral("</i>");
    _show_info(text);
}

void MainWindow::_show_info(const QString& html) {
    // The worker is handed to release_worker before the pointer is cleared. Once it is null,
    // further signals from that worker fail the sender check.
    release_worker(_info_worker);
    _info_worker = nullptr;
    info_btn->setEnabled(true);
    info_btn->setText(QStringLiteral("Info"));
    // While a download is active, the status line and the Start button are left as they are.
    if (!_dl_active) {
        status_label->setText(QStringLiteral("Ready."));
        download_btn->setEnabled(true);
    }
    info_box->setText(html);
    info_box->show();
}

} // namespace orvella
