#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

namespace orvella {

/// Version shown in the title bar, the header and the About dialog.
inline const QString APP_VERSION = QStringLiteral("0.2.0-beta.2");

/// Resolution choices of the Downloader page: label (translated) and height limit (none for the first).
std::vector<std::pair<QString, std::optional<int>>> RES_PRESETS();

inline const QStringList VIDEO_CONTAINERS = {QStringLiteral("mp4"), QStringLiteral("mkv"),
                                             QStringLiteral("webm")};
/// Audio bit rates in kbit/s, as shown in the bit-rate list.
inline const QStringList AUDIO_BITRATES = {QStringLiteral("64"),  QStringLiteral("96"), QStringLiteral("128"),
                                           QStringLiteral("160"), QStringLiteral("192"),
                                           QStringLiteral("256"), QStringLiteral("320")};

/// Playlists with at least this many entries must be confirmed before a batch downloads them.
inline constexpr int PLAYLIST_CONFIRM_THRESHOLD = 50;
inline constexpr int MAX_HISTORY_ENTRIES = 1000;

inline const QString APP_NAME = QStringLiteral("Orvella Media Toolkit");
inline const QString ORG_NAME = QStringLiteral("Orvella IT Solutions");

} // namespace orvella
