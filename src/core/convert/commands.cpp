/*
 * Turns conversion options and the facts probed from a source into ffmpeg argument lists; nothing
 * is run here. The three functions that return a whole command join pieces from the smaller ones,
 * which pick codecs, filters, streams and rates. Order matters, because ffmpeg applies options to
 * the next file named: input options stand before -i, output options before the output path, and
 * that path comes last. The table of quality values is the one piece of shared data and is
 * constant. An unknown video encoder or quality preset raises ToolError while the command is being
 * built.
 */
#include "core/convert/commands.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>

#include "core/convert/audio_formats.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {

// The format when the audio converter writes it; anything else is copied as it is.
const AudioFormat* converter_format(const QString& fmt) {
    // Callers read nullptr as a case of its own: the codec becomes a stream copy, and no muxer
    // arguments or rate limits apply.
    const AudioFormat* format = audio_format(fmt);
    return format && format->converted ? format : nullptr;
}

// The -y lets ffmpeg overwrite an existing output without asking, so a run does not stop at a
// prompt nobody answers.
QStringList head(const CommandFiles& files) {
    return {files.ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"),
            files.src};
}

// The attached picture only: a video source's own video is never taken for a cover.
QStringList cover_copy_args(int stream) {
    // `stream` is the index within the whole input, not among its video streams. The disposition
    // can name v:0 because the cover is the sole video stream of these outputs.
    return {QStringLiteral("-map"), QStringLiteral("0:%1").arg(stream), QStringLiteral("-c:v"),
            QStringLiteral("copy"), QStringLiteral("-disposition:v:0"), QStringLiteral("attached_pic")};
}

} // namespace

QStringList audio_filters(const ConvertOptions& options, const std::optional<QString>& loudnorm_apply) {
    QStringList filters;
    // silenceremove is set up to cut at the start only. Reversing the audio makes its end the
    // start, so the same filter cuts there too, and the second reversal restores the direction.
    if (options.trim_silence) {
        const QString s = QStringLiteral(
            "silenceremove=start_periods=1:start_duration=0.1:start_threshold=-55dB:detection=peak");
        filters << s << QStringLiteral("areverse") << s << QStringLiteral("areverse");
    }
    // Loudness correction comes after the trimming, so it works on the audio that is really kept.
    if (loudnorm_apply)
        filters << *loudnorm_apply;
    return filters;
}

QString gain_filter(double gain_db) {
    return QStringLiteral("volume=%1dB").arg(fixed_text(gain_db, 2));
}

// Builds the codec choice in three steps: encoder, the format's fixed settings, then the rate for
// lossy formats. A lossless format stops before the rate, so the bit rate in the options has no
// effect on it.
QStringList audio_codec_args(const QString& fmt, const ConvertOptions& options) {
    const AudioFormat* format = converter_format(fmt);
    if (!format)
        return {QStringLiteral("-c:a"), QStringLiteral("copy")};
    QStringList args = {QStringLiteral("-c:a"), format->encoder};
    args << format->converter_args;
    if (!format->lossy)
        return args;
    // The wanted bit rate is translated into the encoder's own quality figure here, so no -b:a is
    // written: that would ask for a target rate instead.
    if (!options.cbr && format->vbr_quality)
        return args << format->vbr_option << QString::number(format->vbr_quality(options.bitrate));
    args << QStringLiteral("-b:a") << QStringLiteral("%1k").arg(options.bitrate);
    // An option without a quality function is a plain switch. It is set whatever `cbr` says, next
    // to the bit rate: 128 gives "-b:a 128k" followed by the option and "on".
    if (!format->vbr_quality && !format->vbr_option.isEmpty())
        args << format->vbr_option << QStringLiteral("on");
    return args;
}

QStringList audio_sample_rate_args(const QString& fmt, const ConvertOptions& options) {
    const AudioFormat* format = converter_format(fmt);
    if (format && !format->sample_rates.isEmpty()) {
        // Any other rate becomes the encoder's native one.
        const QList<int>& rates = format->sample_rates;
        // If the list held 24000 and 48000, a request for 24000 would be kept, while 44100 or no
        // request at all would give 48000. The list's order therefore matters: its last entry is
        // the fallback.
        const int rate =
            options.sample_rate && rates.contains(*options.sample_rate) ? *options.sample_rate : rates.last();
        return {QStringLiteral("-ar"), QString::number(rate)};
    }
    if (options.sample_rate)
        return {QStringLiteral("-ar"), QString::number(*options.sample_rate)};
    return {};
}

// Writes one audio file from the first input. A non-empty `picture_file` is read as a second input
// in ffmpeg's metadata format, and its tags are put on the output's audio stream. The filters are
// given ready made, and whether loudnorm is among them decides how the sample rate is chosen.
QStringList audio_convert_cmd(const CommandFiles& files, const QString& fmt, const ConvertOptions& options,
                              const QStringList& filters, const MediaProbe& source,
                              const QString& picture_file) {
    const AudioFormat* format = converter_format(fmt);
    QStringList cmd = head(files);
    // This must follow the source directly: the maps below count on the source being input 0 and
    // this file input 1.
    if (!picture_file.isEmpty())
        cmd << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i") << picture_file;
    // JPEG and PNG are the pictures every one of these containers and players take.
    const bool usable_cover =
        source.cover_codec == QLatin1String("mjpeg") || source.cover_codec == QLatin1String("png");
    // The cover is copied without conversion, so its codec has to suit the container already. Any
    // other picture is dropped by the -vn in the other branch.
    if (source.cover_stream && usable_cover && format && format->picture_stream) {
        // One explicit -map turns off ffmpeg's automatic stream choice, so the audio must be named
        // as well as the cover.
        cmd << QStringLiteral("-map") << QStringLiteral("0:a:0") << cover_copy_args(*source.cover_stream);
    } else {
        if (!picture_file.isEmpty())
            cmd << QStringLiteral("-map") << QStringLiteral("0:a:0");
        cmd << QStringLiteral("-vn");
    }
    // Ogg files, for example, keep their tags on the audio stream. They are lifted to the file
    // level here, where other containers look for them.
    if (source.tags_on_audio_stream)
        cmd << QStringLiteral("-map_metadata") << QStringLiteral("0:s:a:0");
    else if (!picture_file.isEmpty())
        cmd << QStringLiteral("-map_metadata") << QStringLiteral("0"); // a second input turns the default off
    // The 1 is the second input. This stream-level map leaves the file-level tags chosen above in
    // place.
    if (!picture_file.isEmpty())
        cmd << QStringLiteral("-map_metadata:s:a:0") << QStringLiteral("1");
    if (format)
        cmd << format->muxer_args;
    // ffmpeg takes a single chain per stream, so the filters are joined with commas and run in
    // list order.
    if (!filters.isEmpty())
        cmd << QStringLiteral("-af") << filters.join(QLatin1Char(','));
    cmd << audio_codec_args(fmt, options);
    // Only the loudnorm filter itself counts; a plain "volume=" gain does not change the rate and
    // needs no correction.
    const bool loudnorm = std::any_of(filters.begin(), filters.end(), [](const QString& f) {
        return f.startsWith(QLatin1String("loudnorm="));
    });
    // A rate the user asked for, or a format with a fixed list, is left to audio_sample_rate_args.
    // Otherwise a 44100 Hz source gets "-ar 44100", and a source of unknown rate gets 48000.
    if (loudnorm && !options.sample_rate && (!format || format->sample_rates.isEmpty())) {
        // loudnorm's dynamic mode works at 192 kHz; the output keeps the source's rate.
        cmd << QStringLiteral("-ar") << QString::number(source.sample_rate.value_or(48000));
    } else {
        cmd << audio_sample_rate_args(fmt, options);
    }
    cmd << files.out_path;
    return cmd;
}

// An encoder named in the options wins over the container's default, and it is not checked against
// the container here.
QString video_encoder(const QString& fmt, const VideoConvertOptions& options) {
    if (!options.encoder.isEmpty())
        return options.encoder;
    return fmt == QLatin1String("webm") ? QStringLiteral("libvpx-vp9") : QStringLiteral("libx264");
}

namespace {

// Each encoder's own quality value for "keep", "balanced" and "small", chosen so that one preset
// gives about the same picture whatever the codec.
struct QualityScale {
    // The encoder's ffmpeg name is the key for the lookup and must match exactly.
    QString encoder;
    QString keep;
    QString balanced;
    QString small;
};

// The table also decides which encoders are accepted at all: quality_value refuses one without a
// row. A new encoder needs a row here, a look at its upper limit in most_quality, and its own
// branch in video_codec_args, or its quality value is never written.
const QList<QualityScale>& quality_scales() {
    static const QList<QualityScale> scales = {
        {QStringLiteral("libx264"), QStringLiteral("18"), QStringLiteral("23"), QStringLiteral("28")},
        {QStringLiteral("libx265"), QStringLiteral("22"), QStringLiteral("28"), QStringLiteral("32")},
        {QStringLiteral("libsvtav1"), QStringLiteral("28"), QStringLiteral("35"), QStringLiteral("42")},
        {QStringLiteral("libaom-av1"), QStringLiteral("24"), QStringLiteral("32"), QStringLiteral("40")},
        {QStringLiteral("libvpx-vp9"), QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("36")},
        {QStringLiteral("h264_vaapi"), QStringLiteral("20"), QStringLiteral("25"), QStringLiteral("30")},
        {QStringLiteral("hevc_vaapi"), QStringLiteral("22"), QStringLiteral("27"), QStringLiteral("32")},
        {QStringLiteral("av1_vaapi"), QStringLiteral("90"), QStringLiteral("120"), QStringLiteral("150")},
        {QStringLiteral("h264_nvenc"), QStringLiteral("19"), QStringLiteral("24"), QStringLiteral("29")},
        {QStringLiteral("hevc_nvenc"), QStringLiteral("21"), QStringLiteral("27"), QStringLiteral("32")},
        {QStringLiteral("av1_nvenc"), QStringLiteral("24"), QStringLiteral("30"), QStringLiteral("36")},
        {QStringLiteral("h264_qsv"), QStringLiteral("20"), QStringLiteral("25"), QStringLiteral("30")},
        {QStringLiteral("hevc_qsv"), QStringLiteral("22"), QStringLiteral("27"), QStringLiteral("32")},
    };
    return scales;
}

// Tells the hardware interface from the end of the encoder's name: "hevc_nvenc" gives "nvenc",
// while "libx265" gives an empty string, which the callers treat as software encoding.
QString family_of(const QString& encoder) {
    for (const QString& family : {QStringLiteral("vaapi"), QStringLiteral("nvenc"), QStringLiteral("qsv")}) {
        if (encoder.endsWith(QLatin1Char('_') + family))
            return family;
    }
    return {};
}

// The highest quality value each encoder takes; lower is better everywhere.
int most_quality(const QString& encoder) {
    if (encoder == QLatin1String("av1_vaapi"))
        return 255;
    if (encoder == QLatin1String("libvpx-vp9") || encoder == QLatin1String("libsvtav1") ||
        encoder == QLatin1String("libaom-av1") || encoder == QLatin1String("av1_nvenc"))
        return 63;
    // The common 0 to 51 scale of H.264 and H.265, which also serves as the limit for encoders not
    // named above.
    return 51;
}

// Gives the number for the encoder's quality option as text. The presets come from the table and
// ignore `crf`; "custom" uses `crf` and needs the table just to check that the encoder is known.
QString quality_value(const QString& encoder, const QString& quality, int crf) {
    if (quality == QLatin1String("custom")) {
        const bool known = std::any_of(quality_scales().begin(), quality_scales().end(),
                                       [&encoder](const QualityScale& s) { return s.encoder == encoder; });
        if (!known)
            throw ToolError(
                QCoreApplication::translate("orvella::VideoConvertWorker", "Unknown video encoder: %1")
                    .arg(encoder));
        // Quick Sync takes no 0.
        const int least = family_of(encoder) == QLatin1String("qsv") ? 1 : 0;
        // A value out of range is moved to the nearest limit and not refused: 70 becomes 51 for
        // libx264, and 0 becomes 1 for h264_qsv.
        return QString::number(std::clamp(crf, least, most_quality(encoder)));
    }
    for (const QualityScale& scale : quality_scales()) {
        if (scale.encoder != encoder)
            continue;
        if (quality == QLatin1String("keep"))
            return scale.keep;
        if (quality == QLatin1String("balanced"))
            return scale.balanced;
        if (quality == QLatin1String("small"))
            return scale.small;
        // The encoder was found but the preset was not, so the search ends and the check below
        // reports the preset.
        break;
    }
    // The preset is tested first, so when both names are unknown the message is about the preset.
    // Past this test the encoder must be the one missing from the table.
    if (quality != QLatin1String("keep") && quality != QLatin1String("balanced") &&
        quality != QLatin1String("small"))
        throw ToolError(
            QCoreApplication::translate("orvella::VideoConvertWorker", "Unknown quality preset: %1")
                .arg(quality));
    throw ToolError(
        QCoreApplication::translate("orvella::VideoConvertWorker", "Unknown video encoder: %1").arg(encoder));
}

} // namespace

// Each encoder states quality through a different option, so the one value from quality_value is
// placed per family or per encoder. That call comes first and throws for unknown names, before any
// argument is built.
QStringList video_codec_args(const QString& fmt, const VideoConvertOptions& options) {
    const QString encoder = video_encoder(fmt, options);
    const QString q = quality_value(encoder, options.quality, options.crf);
    const QString family = family_of(encoder);
    QStringList args = {QStringLiteral("-c:v"), encoder};
    if (family == QLatin1String("vaapi")) {
        // Constant quantiser mode makes the driver follow the quality value instead of a bit rate.
        args << QStringLiteral("-rc_mode") << QStringLiteral("CQP") << QStringLiteral("-qp") << q;
    } else if (family == QLatin1String("nvenc")) {
        // A bit rate of 0 lifts the encoder's default target, so the -cq value alone steers the
        // size.
        args << QStringLiteral("-preset") << QStringLiteral("p5") << QStringLiteral("-rc")
             << QStringLiteral("vbr") << QStringLiteral("-cq") << q << QStringLiteral("-b:v")
             << QStringLiteral("0");
    } else if (family == QLatin1String("qsv")) {
        args << QStringLiteral("-preset") << QStringLiteral("medium") << QStringLiteral("-global_quality")
             << q;
    } else if (encoder == QLatin1String("libvpx-vp9")) {
        // For VP9 the bit rate of 0 is what selects constant quality; with another rate, -crf
        // would only act as a bound beside it.
        args << QStringLiteral("-crf") << q << QStringLiteral("-b:v") << QStringLiteral("0")
             << QStringLiteral("-deadline") << QStringLiteral("good");
    } else if (encoder == QLatin1String("libx264")) {
        // 8-bit 4:2:0 is the pixel format that players support most widely, so sources with other
        // formats are converted to it.
        args << QStringLiteral("-preset") << QStringLiteral("medium") << QStringLiteral("-crf") << q
             << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    } else if (encoder == QLatin1String("libx265")) {
        args << QStringLiteral("-preset") << QStringLiteral("medium") << QStringLiteral("-crf") << q
             << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-x265-params")
             << QStringLiteral("log-level=error");
        // Players of Apple systems take H.265 in MP4 only under this tag.
        if (fmt == QLatin1String("mp4"))
            args << QStringLiteral("-tag:v") << QStringLiteral("hvc1");
    } else if (encoder == QLatin1String("libsvtav1")) {
        args << QStringLiteral("-preset") << QStringLiteral("8") << QStringLiteral("-crf") << q
             << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    } else if (encoder == QLatin1String("libaom-av1")) {
        // As with VP9, the zero bit rate selects constant quality. The cpu-used and row-mt
        // settings trade some compression for speed.
        args << QStringLiteral("-crf") << q << QStringLiteral("-b:v") << QStringLiteral("0")
             << QStringLiteral("-cpu-used") << QStringLiteral("6") << QStringLiteral("-row-mt")
             << QStringLiteral("1") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    }
    return args;
}

// These arguments belong in front of -i, as they set up the device and the decoder. The family is
// read from `options.encoder` directly: when that is empty, video_encoder picks a software
// encoder, and no device is needed.
QStringList video_hw_input_args(const VideoConvertOptions& options) {
    const QString family = family_of(options.encoder);
    if (family == QLatin1String("vaapi")) {
        // Even with software decoding a device must be opened, because the frames are uploaded to
        // it for encoding.
        if (!options.hw_decode)
            return {QStringLiteral("-vaapi_device"), options.render_node};
        return {QStringLiteral("-hwaccel"),
                QStringLiteral("vaapi"),
                QStringLiteral("-hwaccel_device"),
                options.render_node,
                QStringLiteral("-hwaccel_output_format"),
                QStringLiteral("vaapi")};
    }
    if (!options.hw_decode)
        return {};
    // The output format keeps decoded frames in device memory, which the device scalers in
    // video_hw_filter_args expect. Both functions must therefore see the same `hw_decode` value.
    if (family == QLatin1String("nvenc"))
        return {QStringLiteral("-hwaccel"), QStringLiteral("cuda"), QStringLiteral("-hwaccel_output_format"),
                QStringLiteral("cuda")};
    if (family == QLatin1String("qsv"))
        return {QStringLiteral("-hwaccel"), QStringLiteral("qsv"), QStringLiteral("-hwaccel_output_format"),
                QStringLiteral("qsv")};
    return {};
}

// Returns either nothing or exactly two entries, "-vf" and a filter chain. video_filter_args
// relies on this shape to take out the chain.
QStringList video_hw_filter_args(const VideoConvertOptions& options) {
    const QString family = family_of(options.encoder);
    if (family.isEmpty())
        return {};
    // Decoded on the device, the frames stay there: the device's own scaler converts them.
    if (options.hw_decode) {
        if (family == QLatin1String("vaapi"))
            return {QStringLiteral("-vf"), QStringLiteral("scale_vaapi=format=nv12")};
        if (family == QLatin1String("nvenc"))
            return {QStringLiteral("-vf"), QStringLiteral("scale_cuda=format=yuv420p")};
        return {QStringLiteral("-vf"), QStringLiteral("vpp_qsv=format=nv12")};
    }
    // The frames are in ordinary memory here. VAAPI encoders take device surfaces only, hence the
    // hwupload; the other two families accept frames from memory and just need a fitting pixel
    // format.
    if (family == QLatin1String("vaapi"))
        return {QStringLiteral("-vf"), QStringLiteral("format=nv12,hwupload")};
    if (family == QLatin1String("nvenc"))
        return {QStringLiteral("-vf"), QStringLiteral("format=yuv420p")};
    return {QStringLiteral("-vf"), QStringLiteral("format=nv12")};
}

QString video_scale_filter(int max_side) {
    // The shorter side is the one the size names, so an upright phone video is not made tiny;
    // min() never scales up, and -2 keeps the aspect with an even side.
    const QString side = QString::number(max_side);
    // With a size of 720, a 1920x1080 video becomes 1280x720, an upright 1080x1920 one becomes
    // 720x1280, and 640x480 stays as it is. The inner quotes keep the commas of the expressions
    // from being read as breaks between filters.
    return QStringLiteral("scale=w='if(gte(iw,ih),-2,min(iw,%1))':h='if(gte(iw,ih),min(ih,%1),-2)'")
        .arg(side);
}

// Merges scaling and the hardware step into one -vf, because a second -vf for the same stream
// would replace the first. Scaling must come first: after hwupload the frames are on the device,
// out of the software scaler's reach.
QStringList video_filter_args(const VideoConvertOptions& options) {
    QStringList chain;
    if (options.max_side > 0)
        chain << video_scale_filter(options.max_side);
    const QStringList hardware = video_hw_filter_args(options);
    if (hardware.size() == 2)
        chain << hardware[1];
    if (chain.isEmpty())
        return {};
    return {QStringLiteral("-vf"), chain.join(QLatin1Char(','))};
}

QStringList video_audio_args(const QString& fmt, const VideoConvertOptions& options) {
    const bool webm = fmt == QLatin1String("webm");
    // A WebM file takes only Vorbis or Opus audio, so a wish to copy is passed over there and the
    // audio becomes Opus.
    if (options.copy_audio && !webm)
        return {QStringLiteral("-c:a"), QStringLiteral("copy")};
    if (webm)
        return {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"),
                QStringLiteral("128k")};
    return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("160k")};
}

// Chooses the streams of a video output and the codec for each subtitle kept. The question marks
// make a map optional, so a source without sound or without video does not fail at this point.
QStringList video_map_args(const QString& fmt, const MediaProbe& source) {
    // The video (never a cover picture), every audio stream.
    QStringList args = {QStringLiteral("-map"), QStringLiteral("0:V?"), QStringLiteral("-map"),
                        QStringLiteral("0:a?")};
    const bool mkv = fmt == QLatin1String("mkv");
    QStringList codecs;
    // Numbers the subtitles of the output, not of the source. For MP4 with a picture subtitle at
    // stream 2 and a text one at stream 3, only "-map 0:3" is written, and its codec option is
    // "-c:s:0".
    int kept = 0;
    for (qsizetype i = 0; i < source.subtitle_streams.size(); ++i) {
        // value() gives an empty string when the codec list is shorter than the stream list; in
        // MKV such a stream is copied.
        const QString codec = source.subtitle_codecs.value(i);
        const bool text = source.text_subtitle_streams.contains(source.subtitle_streams[i]);
        QString out_codec;
        // Matroska has no place for MP4's own text subtitles, so those become SRT; other kinds,
        // pictures included, go in unchanged.
        if (mkv)
            out_codec = codec == QLatin1String("mov_text") ? QStringLiteral("srt") : QStringLiteral("copy");
        else if (!text)
            continue; // pictures of text: MP4 and WebM hold only text subtitles
        else if (fmt == QLatin1String("webm"))
            out_codec = QStringLiteral("webvtt");
        else
            out_codec = QStringLiteral("mov_text");
        args << QStringLiteral("-map") << QStringLiteral("0:%1").arg(source.subtitle_streams[i]);
        codecs << QStringLiteral("-c:s:%1").arg(kept++) << out_codec;
    }
    return args + codecs;
}

// Assembles the full video command from the pieces above, all but the stream maps working from one
// adjusted copy of the options.
QStringList video_convert_cmd(const CommandFiles& files, const QString& fmt,
                              const VideoConvertOptions& options, const MediaProbe& source) {
    VideoConvertOptions o = options;
    // The scaler works on frames in memory: a scaled file is decoded in software.
    if (o.max_side > 0)
        o.hw_decode = false;
    QStringList cmd = {files.ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-y")};
    cmd << video_hw_input_args(o) << QStringLiteral("-i") << files.src;
    cmd << video_map_args(fmt, source) << video_filter_args(o) << video_codec_args(fmt, o)
        << video_audio_args(fmt, o);
    // Moves the MP4 index to the front of the file, so playback can begin before the whole file
    // has arrived.
    if (fmt == QLatin1String("mp4"))
        cmd << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    cmd << files.out_path;
    return cmd;
}

// Re-encodes a file in its own format with `filter` applied, for replacing the source afterwards.
// The format follows from the source's extension, not from the output path.
QStringList levelled_copy_cmd(const CommandFiles& files, const QString& filter, int bitrate,
                              const MediaProbe& source) {
    // The lookup goes to the full list and not through converter_format, because a file to be
    // levelled may be in a format the converter does not offer.
    const AudioFormat* format = audio_format(QFileInfo(files.src).suffix().toLower());
    if (!format)
        format = audio_format(QStringLiteral("m4a")); // AAC is what any other container holds
    QStringList cmd = head(files) << QStringLiteral("-map") << QStringLiteral("0:a:0");
    // The cover travels as it is; tags stay where the container keeps them.
    if (source.cover_stream && format->picture_stream)
        cmd << cover_copy_args(*source.cover_stream);
    cmd << QStringLiteral("-map_metadata") << QStringLiteral("0");
    // Tags kept on the audio stream are mapped from stream to stream, so they end up where they
    // were.
    if (source.tags_on_audio_stream)
        cmd << QStringLiteral("-map_metadata:s:a:0") << QStringLiteral("0:s:a:0");
    cmd << QStringLiteral("-af") << filter << QStringLiteral("-c:a") << format->encoder;
    // The source's own bit rate is not consulted; a lossless format gets no rate at all.
    if (format->lossy)
        cmd << QStringLiteral("-b:a") << QString::number(bitrate) + QLatin1Char('k');
    cmd << format->muxer_args;
    // loudnorm works at 192 kHz inside; the file keeps its own rate, or the encoder's native one.
    const int rate =
        format->sample_rates.isEmpty() ? source.sample_rate.value_or(44100) : format->sample_rates.last();
    cmd << QStringLiteral("-ar") << QString::number(rate) << files.out_path;
    return cmd;
}

} // namespace orvella
