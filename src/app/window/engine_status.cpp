#include <QDateTime>
#include <QLabel>
#include <QMessageBox>

#include "app/about_info.h"
#include "app/engine.h"
#include "app/engine_health.h"
#include "app/environment.h"
#include "app/window/main_window.h"

namespace orvella {

void MainWindow::_start_engine_check() {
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
    connect(check, &EngineCheckWorker::checked, this, &MainWindow::_on_engine_checked);
    _engine_check_worker = check;
    _track_worker(check);
    connect(check, &QThread::finished, check, &QObject::deleteLater);
    check->start();
}

void MainWindow::_on_engine_checked(const QString& path, int origin, const QString& version,
                                    const QString& latest_now) {
    if (sender() != nullptr && sender() != _engine_check_worker)
        return;
    if (_engine_check_fetched) {
        // Failed checks count too, so an unreachable server is not asked again until tomorrow.
        _settings.setValue(LAST_CHECK_KEY, QDateTime::currentSecsSinceEpoch());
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

void MainWindow::_update_engine(QLabel* status, QLabel* version_value) {
    if (_engine_update_worker && _engine_update_worker->isRunning())
        return;
    const EngineLocation location = locate_engine();
    EngineUpdateWorker* update = nullptr;
    if (updatable_in_place(location)) {
        update = new EngineUpdateWorker(EngineUpdateWorker::Mode::SelfUpdate, location.path);
    } else {
        const QString where =
            location.origin == EngineOrigin::Missing
                ? QStringLiteral("%1 is not installed.").arg(ENGINE_PROGRAM)
                : QStringLiteral("%1 at %2 belongs to the system or another installer and cannot be "
                                 "updated from here.")
                      .arg(ENGINE_PROGRAM, location.path);
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Update engine"),
            where + QStringLiteral(
                        "\n\nDownload the official standalone %1 into %2 and use it from now on? It is "
                        "checked against the release's published SHA-256 checksum before it is ever run.")
                        .arg(ENGINE_PROGRAM, user_bin_dir()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        update = new EngineUpdateWorker(
            EngineUpdateWorker::Mode::Install, user_bin_dir(),
            _settings.value(RELEASE_DOWNLOAD_URL_KEY, DEFAULT_RELEASE_DOWNLOAD_URL).toString());
    }
    status->setStyleSheet(QStringLiteral("font-size: 8pt; color: palette(text);"));
    connect(update, &EngineUpdateWorker::status, status, &QLabel::setText);
    // The labels belong to the About dialog: their connections end when it closes.
    connect(update, &EngineUpdateWorker::finished_ok, status,
            [this, status, version_value](const QString& version) {
                status->setText(QStringLiteral("%1 is now version %2.").arg(ENGINE_PROGRAM, version));
                if (version_value)
                    version_value->setText(version);
                // The stored answer is stale now: ask again at the next start.
                _settings.remove(LAST_CHECK_KEY);
                _settings.remove(LATEST_VERSION_KEY);
                _start_engine_check();
            });
    connect(update, &EngineUpdateWorker::failed, status, [status](const QString& error) {
        status->setStyleSheet(QStringLiteral("font-size: 8pt; color: #e53e3e;"));
        status->setText(error);
    });
    connect(update, &QThread::finished, update, &QObject::deleteLater);
    _engine_update_worker = update;
    _track_worker(update);
    update->start();
}

} // namespace orvella
