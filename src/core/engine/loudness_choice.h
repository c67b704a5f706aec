#pragma once

#include <QString>
#include <QVariant>

#include "core/engine/engine_opts.h"

namespace orvella {

/// The Downloader's loudness choices as the settings store them.
inline const QString LOUDNESS_OFF = QStringLiteral("off");
inline const QString LOUDNESS_LEVEL = QStringLiteral("level");
inline const QString LOUDNESS_TAGS = QStringLiteral("tags");

/// The stored choice, or for a store from before the choice existed the old levelling box
/// (true means levelling the audio). Unknown values read as off.
QString loudness_mode_from(const QVariant& mode, const QVariant& old_box);

/// Sets the options' loudness step for a choice; audio downloads only, as the engine saves them.
void apply_loudness_mode(DownloadOptions& options, const QString& mode, double target, bool album_gain);

} // namespace orvella
