/*
 * Reads the stored loudness choice, with an older on/off value as fallback, and writes a choice
 * into the download options.
 */
#include "core/engine/loudness_choice.h"

namespace orvella {

QString loudness_mode_from(const QVariant& mode, const QVariant& old_box) {
    if (mode.isValid()) {
        const QString text = mode.toString();
        return text == LOUDNESS_LEVEL || text == LOUDNESS_TAGS ? text : LOUDNESS_OFF;
    }
    return old_box.toBool() ? LOUDNESS_LEVEL : LOUDNESS_OFF;
}

void apply_loudness_mode(DownloadOptions& options, const QString& mode, double target, bool album_gain) {
    // Cleared first, so that the early return leaves loudness off and nothing remains from an
    // earlier call; a tags choice ignores `target`.
    options.loudness_target.reset();
    options.loudness_tags = false;
    options.album_gain = false;
    if (!options.audio_only || (mode != LOUDNESS_LEVEL && mode != LOUDNESS_TAGS))
        return;
    if (mode == LOUDNESS_TAGS)
        options.loudness_tags = true;
    else
        options.loudness_target = target;
    options.album_gain = album_gain;
}

} // namespace orvella
