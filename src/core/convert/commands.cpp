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
    const AudioFormat* format = audio_format(fmt);
    return format && format->converted ? format : nullptr;
}

QStringList head(const CommandFiles& files) {
    return {files.ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"),
            files.src};
}

// The attached picture only: a video source's own video is never taken for a cover.
QStringList cover_copy_args(int stream) {
    return {QStringLiteral("-map"), QStringLiteral("0:%1").arg(stream), QStringLiteral("-c:v"),
            QStringLiteral("copy"), QStringLiteral("-disposition:v:0"), QStringLiteral("attached_pic")};
}

} // namespace

QStringList audio_filters(const ConvertOptions& options, const std::optional<QString>& loudnorm_apply) {
    QStringList filters;
    if (options.trim_silence) {
        const QString s = QStringLiteral(
            "silenceremove=start_periods=1:start_duration=0.1:start_threshold=-55dB:detection=peak");
        filters << s << QStringLiteral("areverse") << s << QStringLiteral("areverse");
    }
    if (loudnorm_apply) {
        filters << *loudnorm_apply;
        return filters;
    }
    if (options.norm_mode == QLatin1String("peak")) {
        filters << QStringLiteral("dynaudnorm=p=0.9:m=100:s=12")
                << QStringLiteral("volume=%1dB").arg(float_text(options.peak_target));
    }
    return filters;
}

QStringList audio_codec_args(const QString& fmt, const ConvertOptions& options) {
    const AudioFormat* format = converter_format(fmt);
    if (!format)
        return {QStringLiteral("-c:a"), QStringLiteral("copy")};
    QStringList args = {QStringLiteral("-c:a"), format->encoder};
    args << format->converter_args;
    if (!format->lossy)
        return args;
    if (!options.cbr && format->vbr_quality)
        return args << format->vbr_option << QString::number(format->vbr_quality(options.bitrate));
    args << QStringLiteral("-b:a") << QStringLiteral("%1k").arg(options.bitrate);
    if (!format->vbr_quality && !format->vbr_option.isEmpty())
        args << format->vbr_option << QStringLiteral("on");
    return args;
}

QStringList audio_sample_rate_args(const QString& fmt, const ConvertOptions& options) {
    const AudioFormat* format = converter_format(fmt);
    if (format && !format->sample_rates.isEmpty()) {
        // Any other rate becomes the encoder's native one.
        const QList<int>& rates = format->sample_rates;
        const int rate =
            options.sample_rate && rates.contains(*options.sample_rate) ? *options.sample_rate : rates.last();
        return {QStringLiteral("-ar"), QString::number(rate)};
    }
    if (options.sample_rate)
        return {QStringLiteral("-ar"), QString::number(*options.sample_rate)};
    return {};
}

QStringList audio_convert_cmd(const CommandFiles& files, const QString& fmt, const ConvertOptions& options,
                              const QStringList& filters, const MediaProbe& source,
                              const QString& picture_file) {
    const AudioFormat* format = converter_format(fmt);
    QStringList cmd = head(files);
    if (!picture_file.isEmpty())
        cmd << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i") << picture_file;
    // JPEG and PNG are the pictures every one of these containers and players take.
    const bool usable_cover =
        source.cover_codec == QLatin1String("mjpeg") || source.cover_codec == QLatin1String("png");
    if (source.cover_stream && usable_cover && format && format->picture_stream) {
        cmd << QStringLiteral("-map") << QStringLiteral("0:a:0") << cover_copy_args(*source.cover_stream);
    } else {
        if (!picture_file.isEmpty())
            cmd << QStringLiteral("-map") << QStringLiteral("0:a:0");
        cmd << QStringLiteral("-vn");
    }
    if (source.tags_on_audio_stream)
        cmd << QStringLiteral("-map_metadata") << QStringLiteral("0:s:a:0");
    else if (!picture_file.isEmpty())
        cmd << QStringLiteral("-map_metadata") << QStringLiteral("0"); // a second input turns the default off
    if (!picture_file.isEmpty())
        cmd << QStringLiteral("-map_metadata:s:a:0") << QStringLiteral("1");
    if (format)
        cmd << format->muxer_args;
    if (!filters.isEmpty())
        cmd << QStringLiteral("-af") << filters.join(QLatin1Char(','));
    cmd << audio_codec_args(fmt, options);
    const bool loudnorm = std::any_of(filters.begin(), filters.end(), [](const QString& f) {
        return f.startsWith(QLatin1String("loudnorm="));
    });
    if (loudnorm && !options.sample_rate && (!format || format->sample_rates.isEmpty())) {
        // loudnorm's dynamic mode works at 192 kHz; the output keeps the source's rate.
        cmd << QStringLiteral("-ar") << QString::number(source.sample_rate.value_or(48000));
    } else {
        cmd << audio_sample_rate_args(fmt, options);
    }
    cmd << files.out_path;
    return cmd;
}

QStringList video_codec_args(const QString& fmt, const VideoConvertOptions& options) {
    const bool webm = fmt == QLatin1String("webm");
    static const QMap<QString, QString> webm_crf = {{QStringLiteral("keep"), QStringLiteral("20")},
                                                    {QStringLiteral("balanced"), QStringLiteral("30")},
                                                    {QStringLiteral("small"), QStringLiteral("36")}};
    static const QMap<QString, QString> x264_crf = {{QStringLiteral("keep"), QStringLiteral("18")},
                                                    {QStringLiteral("balanced"), QStringLiteral("23")},
                                                    {QStringLiteral("small"), QStringLiteral("28")}};
    const QMap<QString, QString>& table = webm ? webm_crf : x264_crf;
    if (!table.contains(options.quality))
        throw ToolError(
            QCoreApplication::translate("orvella::VideoConvertWorker", "Unknown quality preset: %1")
                .arg(options.quality));
    const QString crf = table.value(options.quality);
    if (webm)
        return {QStringLiteral("-c:v"),      QStringLiteral("libvpx-vp9"),
                QStringLiteral("-crf"),      crf,
                QStringLiteral("-b:v"),      QStringLiteral("0"),
                QStringLiteral("-deadline"), QStringLiteral("good")};
    return {QStringLiteral("-c:v"),     QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("medium"),   QStringLiteral("-crf"),    crf,
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

QStringList video_audio_args(const QString& fmt, const VideoConvertOptions& options) {
    const bool webm = fmt == QLatin1String("webm");
    if (options.copy_audio && !webm)
        return {QStringLiteral("-c:a"), QStringLiteral("copy")};
    if (webm)
        return {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"),
                QStringLiteral("128k")};
    return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("160k")};
}

QStringList video_map_args(const QString& fmt, const MediaProbe& source) {
    // The video (never a cover picture), every audio stream.
    QStringList args = {QStringLiteral("-map"), QStringLiteral("0:V?"), QStringLiteral("-map"),
                        QStringLiteral("0:a?")};
    const bool mkv = fmt == QLatin1String("mkv");
    QStringList codecs;
    int kept = 0;
    for (qsizetype i = 0; i < source.subtitle_streams.size(); ++i) {
        const QString codec = source.subtitle_codecs.value(i);
        const bool text = source.text_subtitle_streams.contains(source.subtitle_streams[i]);
        QString out_codec;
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

QStringList video_convert_cmd(const CommandFiles& files, const QString& fmt,
                              const VideoConvertOptions& options, const MediaProbe& source) {
    QStringList cmd = head(files);
    cmd << video_map_args(fmt, source) << video_codec_args(fmt, options) << video_audio_args(fmt, options);
    if (fmt == QLatin1String("mp4"))
        cmd << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    cmd << files.out_path;
    return cmd;
}

QStringList levelled_copy_cmd(const CommandFiles& files, const QString& filter, int bitrate,
                              const MediaProbe& source) {
    const AudioFormat* format = audio_format(QFileInfo(files.src).suffix().toLower());
    if (!format)
        format = audio_format(QStringLiteral("m4a")); // AAC is what any other container holds
    QStringList cmd = head(files) << QStringLiteral("-map") << QStringLiteral("0:a:0");
    // The cover travels as it is; tags stay where the container keeps them.
    if (source.cover_stream && format->picture_stream)
        cmd << cover_copy_args(*source.cover_stream);
    cmd << QStringLiteral("-map_metadata") << QStringLiteral("0");
    if (source.tags_on_audio_stream)
        cmd << QStringLiteral("-map_metadata:s:a:0") << QStringLiteral("0:s:a:0");
    cmd << QStringLiteral("-af") << filter << QStringLiteral("-c:a") << format->encoder;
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
