#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "core/platform/base_worker.h"
#include "core/platform/http.h"

namespace orvella {

/// Where the engine program was found.
enum class EngineOrigin {
    AppBin,     // the application's own bin folder
    UserBin,    // the per-user bin folder the application installs into
    SearchPath, // the executable search path
    Missing,
};

struct EngineLocation {
    QString path;
    EngineOrigin origin = EngineOrigin::Missing;
};

/// Settings keys and defaults of the engine's release addresses and the daily check.
inline const QString RELEASE_DOWNLOAD_URL_KEY = QStringLiteral("engine/release_download_url");
inline const QString DEFAULT_RELEASE_DOWNLOAD_URL =
    QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest/download");
inline const QString LAST_CHECK_KEY = QStringLiteral("engine/last_check");
inline const QString LATEST_VERSION_KEY = QStringLiteral("engine/latest_version");
/// Seconds between two checks for a newer engine.
inline constexpr qint64 ENGINE_CHECK_INTERVAL = 24 * 60 * 60;

/// Finds the engine program and tells where it was found.
EngineLocation locate_engine();
/// "bin/", "per-user bin/", "search path" or "not found".
QString origin_text(EngineOrigin origin);
/// True when `latest` is a higher version than `installed` (dotted numbers, as the engine writes them).
bool is_newer_version(const QString& latest, const QString& installed);
/// A standalone copy in one of the application's own folders that the user may overwrite.
bool updatable_in_place(const EngineLocation& location);
/// The release file of the standalone engine for this platform.
QString engine_asset_name();
/// The SHA-256 hash (lower-case hex) listed for `asset` in a checksum file, if any.
std::optional<QByteArray> checksum_for(const QByteArray& sums, const QString& asset);

/// Finds the engine, asks its version and whether it can impersonate a browser and, when asked
/// to, the latest release's version.
class EngineCheckWorker : public CancellableWorker {
    Q_OBJECT
public:
    /// `release_info_url` empty: the latest version is not fetched.
    explicit EngineCheckWorker(QString release_info_url);
    const QString release_info_url;

signals:
    /// `latest` is empty when it was not fetched or could not be had.
    /// The JavaScript runtime found (empty name when none) and its label with the version
    /// ("Node.js 20"); sent before `checked`.
    void js_runtime_found(const QString& name, const QString& path, const QString& label);
    void checked(const QString& path, int origin, const QString& version, const QString& latest,
                 bool impersonation);

protected:
    void run() override;
};

/// Brings the engine up to date: its own self-update for a standalone copy the user owns, or a
/// verified install of the standalone release into the per-user bin folder.
class EngineUpdateWorker : public CancellableWorker {
    Q_OBJECT
public:
    enum class Mode {
        SelfUpdate,
        Install,
    };
    /// SelfUpdate: `target` is the engine program. Install: `target` is the folder to install
    /// into and `release_url` the folder address of the release files.
    EngineUpdateWorker(Mode mode, QString target, QString release_url = QString());

    const Mode mode;
    const QString target;
    const QString release_url;

signals:
    void status(const QString& text);
    void finished_ok(const QString& version);
    void failed(const QString& error);

protected:
    void run() override;

private:
    QString _self_update();
    QString _install();
};

} // namespace orvella
