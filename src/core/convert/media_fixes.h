#pragma once
// Changes made to a downloaded file after the engine is done: a conversion to what every player
// takes, and a square cover for music.

#include <optional>

#include <QSet>
#include <QString>
#include <QStringList>

#include "core/convert/commands.h"
#include "core/convert/ffmpeg_utils.h"

namespace orvella {

/// The codecs of a file's first video stream (never a cover picture) and first audio stream.
struct StreamCodecs {
    QString video; // "h264", "vp9", "av1", ...; empty: none
    QString audio; // "aac", "opus", ...; empty: none
};

/// Reads the codecs with ffprobe; empty fields when it cannot tell. Throws on a time-out.
StreamCodecs probe_codecs(const QString& ffprobe, const QString& path);

/// Whether a file plays everywhere: an MP4 whose video is H.264 and whose sound is AAC.
bool plays_everywhere(const QString& path, const StreamCodecs& codecs);

/// The H.264 encoder of a compatibility conversion: a hardware one that passed its test encode
/// here, else the software one FFmpeg lists, else libx264.
QString compat_encoder(const QStringList& hardware, const QSet<QString>& listed);

/// The command converting `files.src` into H.264 and AAC in MP4 with the video converter's
/// command; sound that is AAC already is copied.
QStringList compat_convert_cmd(const CommandFiles& files, const QString& encoder, const QString& render_node,
                               bool hw_decode, const StreamCodecs& codecs, const MediaProbe& source);

/// The embedded picture of an audio file.
struct CoverPicture {
    int stream = -1; // index among all streams
    int width = 0;
    int height = 0;
    QString codec; // "mjpeg", "png", ...
};

/// The attached picture of a file, or nothing. Throws on a time-out.
std::optional<CoverPicture> probe_cover(const QString& ffprobe, const QString& path);

/// The command that writes `files.src` again with its cover cropped to a centred square, the
/// sound, tags and chapters copied as they are.
QStringList square_cover_cmd(const CommandFiles& files, const CoverPicture& cover);

} // namespace orvella
