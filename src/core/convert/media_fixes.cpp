/*
 * Finds out with ffprobe what a media file holds and builds the ffmpeg command lines that change
 * it, leaving it to the caller to run them. The codecs from probe_codecs feed both the test in
 * plays_everywhere and the choice in compat_convert_cmd to copy the sound; the picture from
 * probe_cover feeds square_cover_cmd. Nothing is kept between calls, so each probe starts ffprobe
 * anew.
 */
#include "core/convert/media_fixes.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/convert/commands.h"
#include "core/convert/video_codecs.h"
#include "core/platform/process.h"

namespace orvella {

namespace {

constexpr int PROBE_TIMEOUT_MS = 30000;

// A crash, a non-zero exit and output that is not JSON all end as an empty array, so callers
// cannot tell a failed probe from a file without streams.
QJsonArray probe_streams(const QString& ffprobe, const QString& path) {
    const CapturedRun run =
        run_captured(ffprobe,
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                      QStringLiteral("-of"), QStringLiteral("json"), path},
                     PROBE_TIMEOUT_MS);
    if (run.crashed || run.exit_code != 0)
        return {};
    return QJsonDocument::fromJson(run.out).object().value(QStringLiteral("streams")).toArray();
}

bool attached_picture(const QJsonObject& stream) {
    return stream.value(QStringLiteral("disposition"))
               .toObject()
               .value(QStringLiteral("attached_pic"))
               .toInt() == 1;
}

} // namespace

StreamCodecs probe_codecs(const QString& ffprobe, const QString& path) {
    StreamCodecs codecs;
    for (const QJsonValue value : probe_streams(ffprobe, path)) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        const QString name = stream.value(QStringLiteral("codec_name")).toString();
        // The isEmpty tests keep the first match of each kind. Streams mjpeg (attached picture),
        // h264, aac, opus give video "h264" and audio "aac"; the picture fails both branches.
        if (type == QLatin1String("video") && codecs.video.isEmpty() && !attached_picture(stream))
            codecs.video = name;
        else if (type == QLatin1String("audio") && codecs.audio.isEmpty())
            codecs.audio = name;
    }
    return codecs;
}

bool plays_everywhere(const QString& path, const StreamCodecs& codecs) {
    // Only the file name's suffix tells the container. An empty codec passes, so an MP4 with h264
    // and no sound qualifies, while h264 with opus does not.
    return QFileInfo(path).suffix().compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0 &&
           (codecs.video.isEmpty() || codecs.video == QLatin1String("h264")) &&
           (codecs.audio.isEmpty() || codecs.audio == QLatin1String("aac"));
}

QString compat_encoder(const QStringList& hardware, const QSet<QString>& listed) {
    for (const QString& encoder : hardware)
        if (encoder_codec(encoder) == QLatin1String("h264"))
            return encoder;
    const QString software = software_encoder(QStringLiteral("h264"), listed);
    return software.isEmpty() ? QStringLiteral("libx264") : software;
}

QStringList compat_convert_cmd(const CommandFiles& files, const QString& encoder, const QString& render_node,
                               bool hw_decode, const StreamCodecs& codecs, const MediaProbe& source) {
    VideoConvertOptions options;
    options.quality = QStringLiteral("balanced");
    options.copy_audio = codecs.audio == QLatin1String("aac");
    options.encoder = encoder;
    options.hw_decode = hw_decode;
    options.render_node = render_node;
    return video_convert_cmd(files, QStringLiteral("mp4"), options, source);
}

std::optional<CoverPicture> probe_cover(const QString& ffprobe, const QString& path) {
    for (const QJsonValue value : probe_streams(ffprobe, path)) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() != QLatin1String("video"))
            continue;
        CoverPicture cover;
        // The index counts streams of all kinds: with sound at 0 and the picture at 1 it is 1, and
        // square_cover_cmd then maps 0:1.
        cover.stream = stream.value(QStringLiteral("index")).toInt();
        cover.width = stream.value(QStringLiteral("width")).toInt();
        cover.height = stream.value(QStringLiteral("height")).toInt();
        cover.codec = stream.value(QStringLiteral("codec_name")).toString();
        // In an audio file any picture is its cover; MP3 does not always mark it attached.
        return cover;
    }
    return std::nullopt;
}

QStringList square_cover_cmd(const CommandFiles& files, const CoverPicture& cover) {
    const bool png = cover.codec == QLatin1String("png");
    // Only the sound and this one picture are mapped, so v:0 in the later options means the cover.
    // A filtered picture cannot be copied, so it is encoded again, as PNG if it was PNG and as
    // JPEG otherwise. A 1280x720 cover becomes 720x720, losing 280 pixels on each side.
    QStringList cmd = {
        files.ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"), files.src,
        QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"),
        QStringLiteral("0:%1").arg(cover.stream), QStringLiteral("-map_metadata"), QStringLiteral("0"),
        QStringLiteral("-map_metadata:s:v:0"), QStringLiteral("0:s:%1").arg(cover.stream),
        QStringLiteral("-c:a"), QStringLiteral("copy"), QStringLiteral("-filter:v:0"),
        // The crop filter centres by default.
        QStringLiteral("crop=w='min(iw,ih)':h='min(iw,ih)'"), QStringLiteral("-c:v:0"),
        png ? QStringLiteral("png") : QStringLiteral("mjpeg"), QStringLiteral("-q:v"), QStringLiteral("2"),
        QStringLiteral("-disposition:v:0"), QStringLiteral("attached_pic")};
    // FFmpeg writes ID3v2.4 tags to an MP3 by default; this asks for version 2.3.
    if (files.src.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
        cmd << QStringLiteral("-id3v2_version") << QStringLiteral("3");
    cmd << files.out_path;
    return cmd;
}

} // namespace orvella
