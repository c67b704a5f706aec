#pragma once

#include <optional>

#include <QString>

namespace orvella {

/// Default address of the release information of the download engine (answers `info.version`).
inline const QString DEFAULT_RELEASE_INFO_URL = QStringLiteral("https://pypi.org/pypi/yt-dlp/json");
/// Settings key that overrides it.
inline const QString RELEASE_INFO_URL_KEY = QStringLiteral("update/release_info_url");

/// The version on the first line that begins with "ffmpeg version" or "ffprobe version": the
/// text between the first and the second "version", without the copyright notice that
/// follows it, trimmed.
std::optional<QString> ffmpeg_version_in(const QString& output);

/// The installed FFmpeg's version from `ffmpeg -version`, else `ffprobe -version`; "n/a".
/// Each run is bounded by `timeout_ms`.
QString probe_ffmpeg_version(int timeout_ms = 5000);

/// "Windows", "macOS", "Linux", or the platform's own short name.
QString platform_name();
/// Name and version (major.minor.patch) of the compiler's runtime the program was built with.
QString runtime_name();
QString runtime_version();

/// The latest engine version that the release-information address names, or nothing on any
/// failure. Waits at most `timeout_ms`; runs its own event loop.
std::optional<QString> fetch_latest_engine_version(const QString& url, int timeout_ms = 3000);

/// The latest version out of a release-information answer (`info.version`).
std::optional<QString> latest_version_in(const QByteArray& json);

} // namespace orvella
