/*
 * Builds the list anew on each call, so the translated first label follows the language installed
 * at that moment.
 */
#include "core/constants.h"

#include <QCoreApplication>

namespace orvella {

std::vector<std::pair<QString, std::optional<int>>> RES_PRESETS() {
    return {
        {QCoreApplication::translate("orvella::Constants", "Best (no limit)"), std::nullopt},
        {QStringLiteral("1080p"), 1080},
        {QStringLiteral("720p"), 720},
        {QStringLiteral("480p"), 480},
        {QStringLiteral("360p"), 360},
    };
}

} // namespace orvella
