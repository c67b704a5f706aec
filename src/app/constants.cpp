/*
 * Offers the resolution choices as label and limit pairs, built once on the first call; an empty
 * limit means no limit.
 */
#include "app/constants.h"

namespace orvella {

const std::vector<std::pair<QString, std::optional<int>>>& RES_PRESETS() {
    static const std::vector<std::pair<QString, std::optional<int>>> presets = {
        {QStringLiteral("Best (no limit)"), std::nullopt},
        {QStringLiteral("1080p"), 1080},
        {QStringLiteral("720p"), 720},
        {QStringLiteral("480p"), 480},
        {QStringLiteral("360p"), 360},
    };
    return presets;
}

} // namespace orvella
