/*
 * Finds out in a worker which engine is in use and shows it in the page's engine label, with a
 * note when a newer version is known. _start_engine_check decides whether the release information
 * is due and remembers that in _engine_check_fetched, which _on_engine_checked reads to know
 * whether to store a new check time. The latest version passes through the settings, so a check
 * without a request can still report an outdated engine.
 */
#include <QDateTime>
#include <QLabel>

#include "app/about_info.h"
#include "app/engine.h"
#include "app/engine_health.h"
#include "app/window/downloader_page.h"

namespace orvella {

void DownloaderPage::start_engine_check() {
    _start_engine_check();
}

void DownloaderPage::_start_engine_check() {
    if (_engine_check_worker)
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 last = _settings.value(LAST_CHECK_KEY, 0).toLongLong();
    // The release information is asked for at most once a day; in between the stored answer serves.
    _engine_check_fetched = now - last >= ENGINE_CHECK_INTERVAL || now < last;
    const QString url = _engine_check_fetched
                            ? _settings.value(RELEASE_INFO_URL_KEY, DEFAULT_RELEASE_INFO_URL).toString()
                            : QString();
    auto* check = new EngineCheckWorker(url);
    connect(check, &EngineCheckWorker::checked, this, &DownloaderPage::_on_engine_checked);
    _engine_check_worker = check;
    connect(check, &QThread::finished, check, &QObject::deleteLater);
    _start_worker(check);
}

void DownloaderPage::_on_engine_checked(const QString& path, int origin, const QString& version,
                                        const QString& latest_now, bool impersonation) {
    if (sender() != nullptr && sender() != _engine_check_worker)
        return;
    // Stored even when the engine turns out to be missing; downloads use the new value from the
    // next address on.
    _impersonation = impersonation;
    if (_engine_check_fetched) {
        // Failed checks count too, so an unreachable server is not asked again until tomorrow.
        _settings.setValue(LAST_CHECK_KEY, QDateTime::currentSecsSinceEpoch());
        // An empty answer leaves the version stored earlier in place.
        if (!latest_now.isEmpty())
            _settings.setValue(LATEST_VERSION_KEY, latest_now);
    }
    const QString latest = _settings.value(LATEST_VERSION_KEY).toString();
    const auto where = static_cast<EngineOrigin>(origin);
    if (where == EngineOrigin::Missing) {
        engine_label->setText(QStringLiteral("Engine: %1 not found").arg(ENGINE_PROGRAM));
        engine_label->setToolTip(
            QStringLiteral("Install it with: sudo apt install %1, or use Update engine in the About "
                           "dialog.")
                .arg(ENGINE_PROGRAM));
        return;
    }
    QString text = QStringLiteral("Engine: %1 %2 (%3)").arg(ENGINE_PROGRAM, version, origin_text(where));
    if (is_newer_version(latest, version))
        text += QStringLiteral(" \u2014 outdated, %1 is available (About \u2192 Update engine)").arg(latest);
    engine_label->setText(text);
    engine_label->setToolTip(path);
}

} // namespace orvella
