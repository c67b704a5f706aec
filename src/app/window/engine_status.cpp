/*
 * Updates the engine from the About dialog and reports progress in the dialog's labels. An engine
 * that can be replaced in place updates itself; otherwise the user is asked whether to install a
 * standalone copy in their own program folder. The work runs in a tracked thread that deletes
 * itself when finished, and a success clears the stored check results and checks the engine again.
 */
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>

#include "app/about_info.h"
#include "app/engine.h"
#include "app/engine_health.h"
#include "app/environment.h"
#include "app/window/main_window.h"

namespace orvella {

void MainWindow::_update_engine(QLabel* status, QLabel* version_value) {
    // One update at a time: a second click while one runs does nothing.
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
    // Takes back the red that a failed earlier attempt may have left on the label.
    status->setStyleSheet(QStringLiteral("font-size: 8pt; color: palette(text);"));
    // Using the label as the receiver makes Qt drop the connection when the label is destroyed, so
    // an update that outlives the dialog does not write to a deleted widget.
    connect(update, &EngineUpdateWorker::status, status, &QLabel::setText);
    // The labels belong to the About dialog: their connections end when it closes.
    connect(update, &EngineUpdateWorker::finished_ok, status,
            [this, status, version_value](const QString& version) {
                status->setText(QStringLiteral("%1 is now version %2.").arg(ENGINE_PROGRAM, version));
                // The caller may pass no version label.
                if (version_value)
                    version_value->setText(version);
                // The stored answer is stale now: ask again at the next start.
                _settings.remove(LAST_CHECK_KEY);
                // The downloader page's check reads a missing time as 0, which makes the release
                // information due again.
                _settings.remove(LATEST_VERSION_KEY);
                _start_engine_check();
            });
    connect(update, &EngineUpdateWorker::failed, status, [status](const QString& error) {
        status->setStyleSheet(QStringLiteral("font-size: 8pt; color: #e53e3e;"));
        status->setText(error);
    });
    connect(update, &QThread::finished, update, &QObject::deleteLater);
    // Stored before the start, so that the guard at the top sees this update on the next click.
    _engine_update_worker = update;
    _track_worker(update);
    update->start();
}

} // namespace orvella
