/*
 * Holds the one table of audio formats and answers lookups from it, by extension or by flag. The
 * table is built on the first call of audio_formats() and never changes, so pointers into it stay
 * valid. The two extension lists at the end are filled from it during static initialization; code
 * that runs that early in another source file may find them still empty.
 */
#include "core/convert/audio_formats.h"

#include <algorithm>
#include <cmath>

#include "core/text/numbers.h"

namespace orvella {

namespace {

// LAME's -q:a runs from 0 (about 245 kbit/s) to 9, 35 kbit/s a step.
int lame_quality(int kbps) {
    // 192 kbit/s gives 128 / 35 = 3.66, cut to 3; 320 gives 0, the best quality. The clamp keeps
    // rates above 320 or very low ones inside LAME's range.
    return std::clamp(static_cast<int>(std::trunc((320.0 - kbps) / 35.0)), 0, 9);
}

// ffmpeg's AAC -vbr runs from 1 to 5, about 64 kbit/s a step.
int aac_quality(int kbps) {
    // 192 kbit/s gives 3 and 320 gives 5; anything that rounds below 1 is raised to 1.
    return static_cast<int>(std::clamp(round_half_even(kbps / 64.0), 1LL, 5LL));
}

// The member pointer picks which flag to test, and the result keeps the table's order.
QStringList formats_where(bool AudioFormat::*flag) {
    QStringList exts;
    for (const AudioFormat& format : audio_formats()) {
        if (format.*flag)
            exts << format.ext;
    }
    return exts;
}

} // namespace

const QList<AudioFormat>& audio_formats() {
    // The encoder's native rate has to stay last: the command builders take the last entry when
    // the wanted rate is not in the list.
    static const QList<int> opus_rates = {8000, 12000, 16000, 24000, 48000};
    static const QList<AudioFormat> formats = {
        {.ext = QStringLiteral("mp3"),
         .encoder = QStringLiteral("libmp3lame"),
         .engine_codec = QStringLiteral("mp3"),
         .lossy = true,
         .vbr_option = QStringLiteral("-q:a"),
         .vbr_quality = lame_quality,
         .muxer_args = {QStringLiteral("-id3v2_version"), QStringLiteral("3")},
         .picture_stream = true,
         .converted = true,
         .downloaded = true},
        {.ext = QStringLiteral("m4a"),
         .encoder = QStringLiteral("aac"),
         .engine_codec = QStringLiteral("aac"),
         .lossy = true,
         .vbr_option = QStringLiteral("-vbr"),
         .vbr_quality = aac_quality,
         .converter_args = {QStringLiteral("-profile:a"), QStringLiteral("aac_low")},
         .picture_stream = true,
         .converted = true,
         .downloaded = true},
        {.ext = QStringLiteral("opus"),
         .encoder = QStringLiteral("libopus"),
         .engine_codec = QStringLiteral("opus"),
         .lossy = true,
         .vbr_option = QStringLiteral("-vbr"),
         .picture_comment = true,
         .sample_rates = opus_rates,
         .converted = true,
         .downloaded = true},
        {.ext = QStringLiteral("flac"),
         .encoder = QStringLiteral("flac"),
         .engine_codec = QStringLiteral("flac"),
         .converter_args = {QStringLiteral("-compression_level"), QStringLiteral("8")},
         .picture_stream = true,
         .converted = true},
        {.ext = QStringLiteral("wav"),
         .encoder = QStringLiteral("pcm_s16le"),
         .engine_codec = QStringLiteral("wav"),
         .converted = true},
        // Read and levelled only: an Ogg file is rewritten as Opus.
        {.ext = QStringLiteral("ogg"),
         .encoder = QStringLiteral("libopus"),
         .engine_codec = QStringLiteral("vorbis"),
         .lossy = true,
         .picture_comment = true,
         .sample_rates = opus_rates},
    };
    return formats;
}

// The comparison is exact, so callers lower the case first: "MP3" finds nothing.
const AudioFormat* audio_format(const QString& ext) {
    const QList<AudioFormat>& formats = audio_formats();
    const auto it = std::find_if(formats.begin(), formats.end(),
                                 [&ext](const AudioFormat& format) { return format.ext == ext; });
    return it == formats.end() ? nullptr : &*it;
}

// Gives mp3, m4a, opus, flac and wav. Ogg has neither flag and appears in neither list.
const QStringList OUTPUT_FORMATS = formats_where(&AudioFormat::converted);
const QStringList AUDIO_CONTAINERS = formats_where(&AudioFormat::downloaded);

} // namespace orvella
