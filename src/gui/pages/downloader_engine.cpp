/*
 * Finds out which engine is installed and shows it, with its remarks, on the engine label. The
 * search runs in a worker: one signal stores the JavaScript runtime's name and path, a second
 * hands over the engine's data and triggers the label text. That text reads the stored runtime, so
 * the runtime signal has to arrive first. The settings carry the time of the last fetch and the
 * latest known version from one run to the next.
 */
#include <QDateTime>
#include <QLabel>

#include "core/platform/about_info.h"
#include "core/engine/js_runtime.h"
#include "core/engine/engine.h"
#include "core/engine/engine_health.h"
#include "core/text/plain_text.h"
#include "gui/pages/downloader_page.h"

namespace orvella {

void DownloaderPage::start_engine_check() {
    _start_engine_check();
}

void DownloaderPage::_start_engine_check() {
    // While a worker is held here a further call does nothing, so two checks never compete for the
    // same members.
    if (_engine_check_worker)
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Without a stored time this is 0, which makes the first check overdue. A stored time in the
    // future, left by a clock that was set back, counts as due as well; otherwise no fetch would
    // happen until the clock caught up.
    const qint64 last = _settings.value(LAST_CHECK_KEY, 0).toLongLong();
    // The release information is asked for at most once a day; in between the stored answer serves.
    _engine_check_fetched = now - last >= ENGINE_CHECK_INTERVAL || now < last;
    const QString url = _engine_check_fetched
                            ? _settings.value(RELEASE_INFO_URL_KEY, DEFAULT_RELEASE_INFO_URL).toString()
                            : QString();
    auto* check = new EngineCheckWorker(url);
    connect(check, &EngineCheckWorker::js_runtime_found, this,
            [this, check](const QString& name, const QString& path) {
                // Signals of a worker that is no longer the current one are dropped.
                if (check != _engine_check_worker)
                    return;
                _js_runtime_name = name;
                _js_runtime_path = path;
            });
    connect(check, &EngineCheckWorker::checked, this,
            [this, check](const QString& path, int origin, const QString& version, const QString& latest,
                          bool impersonation) {
                if (check == _engine_check_worker)
                    _on_engine_checked(path, origin, version, latest, impersonation);
            });
    // Set before the start, because both handlers compare against it.
    _engine_check_worker = check;
    // The worker has no parent, so it is deleted through its own finished signal.
    connect(check, &QThread::finished, check, &QObject::deleteLater);
    _start_worker(check);
}

void DownloaderPage::_on_engine_checked(const QString& path, int origin, const QString& version,
                                        const QString& latest_now, bool impersonation) {
    _impersonation = impersonation;
    _engine_version = version;
    // Only a check that was due moves the time on. If each check did, a program opened several
    // times a day would keep postponing the next fetch.
    if (_engine_check_fetched) {
        // Failed checks count too, so an unreachable server is not asked again until tomorrow.
        _settings.setValue(LAST_CHECK_KEY, QDateTime::currentSecsSinceEpoch());
        if (!latest_now.isEmpty())
            _settings.setValue(LATEST_VERSION_KEY, latest_now);
    }
    // Read back from the settings, not from latest_now, so the outdated remark also appears on
    // days without a fetch.
    const QString latest = _settings.value(LATEST_VERSION_KEY).toString();
    const auto where = static_cast<EngineOrigin>(origin);
    if (where == EngineOrigin::Missing) {
        engine_label->setText(tr("Engine: %1 not found").arg(ENGINE_PROGRAM));
        engine_label->setToolTip(
            tr("Install it with: sudo apt install %1, or use Update engine in the About dialog.")
                .arg(ENGINE_PROGRAM));
        return;
    }
    //: %1 is the program, %2 its version, %3 the kind of folder it was found in.
    QString text = tr("Engine: %1 %2 (%3)").arg(ENGINE_PROGRAM, version, origin_text(where));
    // Each remark is appended after a dash or a dot, which are not part of its translation.
    const QString dash = QStringLiteral(" \u2014 ");
    const QString dot = QStringLiteral(" \u00b7 ");
    if (is_newer_version(latest, version))
        text += dash + tr("outdated, %1 is available (About \u2192 Update engine)").arg(latest);
    _engine_takes_js = engine_takes_js_runtime(version);
    QString tip = path;
    // The missing runtime is tested first: what the engine version can do with one matters only
    // when there is one.
    if (_js_runtime_name.isEmpty()) {
        text += dash + tr("no JavaScript runtime found: some sites offer fewer formats");
        tip += QStringLiteral("\n\n") +
               tr("The engine needs a JavaScript runtime (deno, node, bun or QuickJS) to read "
                  "some sites' players; without one it quietly offers fewer formats. Install one, "
                  "for example: sudo apt install nodejs, or put deno into the bin folder next to this "
                  "application.");
    } else if (_engine_takes_js) {
        text += dot + tr("JavaScript: %1").arg(_js_runtime_name);
        tip += QLatin1Char('\n') + tr("JavaScript runtime: %1").arg(_js_runtime_path);
    } else {
        text += dot + tr("JavaScript: %1 found, unused by this engine version").arg(_js_runtime_name);
        tip += QLatin1Char('\n') + tr("JavaScript runtime: %1").arg(_js_runtime_path) + QLatin1Char('\n') +
               tr("Update the engine (About \u2192 Update engine) so that it can use it.");
    }
    engine_label->setText(text);
    // The version and the paths come from outside: shown as they are.
    engine_label->setToolTip(plain_tooltip(tip));
}

} // namespace orvella
