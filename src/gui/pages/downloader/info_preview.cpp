/*
 * Fetches the details of an address in a worker and shows them in a label that stays hidden until
 * there is something to say. fetch() notes the options it asks for and makes its worker the
 * current one; only that worker's reports are taken. A result or an error ends in _show(), which
 * lets go of the worker. The result's text is kept apart, so that update_freshness() can add or
 * drop the note on changed options.
 */
#include "gui/pages/downloader/info_preview.h"

#include "core/engine/engine_health.h"
#include "core/engine/info_workers.h"
#include "core/platform/base_worker.h"
#include "core/platform/worker_tracker.h"
#include "core/text/error_hints.h"
#include "core/text/info_text.h"
#include "gui/theme.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

constexpr int INFO_WAIT_MS = 3000;

} // namespace

InfoPreview::InfoPreview(WorkerTracker& tracker, QWidget* parent)
    : QLabel(parent)
    , _tracker(tracker) {
    named(this, "info_box");
    setWordWrap(true);
    setStyleSheet(QStringLiteral("background: palette(alternate-base); border: 1px solid palette(mid); "
                                 "border-radius: 4px; padding: 4px 8px; font-size: ") +
                  base_font_size() + QStringLiteral("; color: palette(windowText);"));
    hide();
}

// The list has to hold the same values in the same order as `_asked` in fetch(): the audio flag,
// the height with 0 for none, and the format, such as {false, 720, "mp4"}. Any other shape would
// make every estimate look out of date.
void InfoPreview::set_options_source(std::function<QVariantList()> options) {
    _options = std::move(options);
}

bool InfoPreview::busy() const {
    return _worker && _worker->isRunning();
}

void InfoPreview::fetch(const InfoAsk& ask) {
    _asked = {ask.audio_only, ask.height.value_or(0), ask.container};
    auto* fetch = new FileSizeWorker(ask.url, ask.audio_only, ask.height, ask.container, ask.cookies.path,
                                     ask.cookies.from_browser, ask.impersonation);
    fetch->cookie_browser = ask.cookies.browser;
    // Reports of a fetch that was cancelled or replaced are dropped.
    connect(fetch, &FileSizeWorker::result, this,
            [this, fetch](const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                          const QString& fmt_note, bool audio, const QString& resolution) {
                if (_worker == fetch)
                    _on_result(title, length_sec, filesize_mb, fmt_note, audio, resolution);
            });
    // The record has to come before the result: _on_result() reads the heights from it, and once
    // _show() has cleared `_worker` a later record is dropped.
    connect(fetch, &FileSizeWorker::record, this, [this, fetch](const QJsonObject& info) {
        if (_worker == fetch) {
            _last_record = info;
            emit record_changed();
        }
    });
    connect(fetch, &FileSizeWorker::error, this, [this, fetch](const QString& err) {
        if (_worker == fetch)
            _on_error(err);
    });
    _worker = fetch;
    _tracker.track(fetch);
    fetch->start();
}

void InfoPreview::cancel() {
    if (!busy())
        return;
    disconnect(_worker, nullptr, this, nullptr);
    _worker->cancel();
    // The wait is bounded, so the interface is held for three seconds at most.
    _worker->wait(INFO_WAIT_MS);
    release_worker(_worker);
    // A report already queued no longer matches and is dropped by its handler.
    _worker = nullptr;
}

void InfoPreview::_on_result(const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                             const QString& fmt_note, bool audio, const QString& resolution) {
    // The heights on offer matter to a video download only.
    const QString offered = audio ? QString() : info_heights_text(_last_record);
    _show(info_html(title, length_sec, filesize_mb, fmt_note, audio, resolution, offered));
    _result_html = text();
    _shown_for = _asked;
    // The options may have changed while the fetch ran.
    update_freshness();
}

void InfoPreview::update_freshness() {
    // An error or no result yet: nothing estimated that could be out of date.
    if (_result_html.isEmpty() || isHidden())
        return;
    if (!_options || _options() == _shown_for) {
        setText(_result_html);
        return;
    }
    // Built from the kept result each time, so repeated calls never stack the note.
    setText(_result_html + QStringLiteral("<br><i>\u26A0 ") +
            tr("Estimated for other options than those set now: press Info again.") + QStringLiteral("</i>"));
}

void InfoPreview::_on_error(const QString& err) {
    // With no result kept, update_freshness() leaves the error text alone.
    _result_html.clear();
    QString html = info_error_html(err);
    const QString hint = error_hint(err);
    if (!hint.isEmpty())
        html += tr("<br><i>Hint: %1</i>").arg(hint.toHtmlEscaped());
    _show(html);
}

void InfoPreview::_show(const QString& html) {
    release_worker(_worker);
    _worker = nullptr;
    setText(html);
    show();
    emit shown();
}

} // namespace orvella
