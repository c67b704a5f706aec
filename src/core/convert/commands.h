#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "core/convert/ffmpeg_utils.h"
#include "core/convert/loudness.h"

namespace orvella {

class AlbumTagGroup;

/// Options of an audio conversion beyond source, folder and format.
struct ConvertOptions {
    bool cbr = true;
    int bitrate = 192;
    std::optional<int> sample_rate;
    QString norm_mode = QStringLiteral("none");
    double lufs_target = DEFAULT_LUFS;
    double peak_target = -1.0;
    bool trim_silence = false;
    std::optional<QStringList> clean_tags;
    QString idx_label;
    bool keep_dates = true;                 // the output gets the source's modification time
    std::shared_ptr<AlbumTagGroup> album{}; // with tags only: the album this file belongs to
};

/// Options of a video conversion beyond source, folder and container.
struct VideoConvertOptions {
    QString quality = QStringLiteral("balanced"); // "keep", "balanced", "small" or "custom"
    int crf = 23;                                 // the encoder's quality value with "custom"
    int max_side = 0; // the shorter side at most, scaled down keeping the aspect; 0: as it is
    bool copy_audio = true;
    QString encoder;       // "libx265", "hevc_nvenc", ...; empty: the container's usual one
    bool hw_decode = true; // with a hardware encoder: decode and convert the frames on the device
    QString render_node;   // the VA-API device

    std::optional<QStringList> clean_tags;
    QString idx_label;
    bool keep_dates = true; // the output gets the source's modification time
};

/// The programs and files of one ffmpeg command.
struct CommandFiles {
    QString ffmpeg;
    QString src;
    QString out_path;
};

/// Silence trimming, then the levelling filter of the second pass when given: the loudnorm text,
/// or the peak gain.
QStringList audio_filters(const ConvertOptions& options,
                          const std::optional<QString>& loudnorm_apply = std::nullopt);
/// The filter that applies one gain (dB) to the whole file.
QString gain_filter(double gain_db);
/// Encoder and bit rate (or quality) of an audio conversion into `fmt`; an unknown format is copied.
QStringList audio_codec_args(const QString& fmt, const ConvertOptions& options);
/// The output rate: the one chosen, or the nearest the encoder takes.
QStringList audio_sample_rate_args(const QString& fmt, const ConvertOptions& options);
/// The audio conversion command. `source` adds the mapping of tags and cover art; `picture_file`
/// is an ffmetadata file carrying the cover as a comment (Opus, Ogg).
QStringList audio_convert_cmd(const CommandFiles& files, const QString& fmt, const ConvertOptions& options,
                              const QStringList& filters, const MediaProbe& source = {},
                              const QString& picture_file = {});

/// Video encoder and quality for the container; throws ToolError on an unknown quality preset.
QStringList video_codec_args(const QString& fmt, const VideoConvertOptions& options);
/// The encoder a video conversion into `fmt` uses: the one chosen, else the container's usual one.
QString video_encoder(const QString& fmt, const VideoConvertOptions& options);
/// With a hardware encoder, what comes before the input (hardware decoding, the device) and the
/// filter that hands the frames to the encoder; empty for a software encoder.
QStringList video_hw_input_args(const VideoConvertOptions& options);
QStringList video_hw_filter_args(const VideoConvertOptions& options);
/// The scaling filter that brings the shorter side down to `max_side` pixels, never up, keeping the
/// aspect (the other side even).
QString video_scale_filter(int max_side);
/// The whole video filter: the scaling, then the hand-over to a hardware encoder; empty for none.
QStringList video_filter_args(const VideoConvertOptions& options);
/// The audio of a video conversion: copied when asked and the container takes it, else encoded.
QStringList video_audio_args(const QString& fmt, const VideoConvertOptions& options);
/// Stream selection: video, every audio stream, and the subtitles the container can hold.
QStringList video_map_args(const QString& fmt, const MediaProbe& source);
/// The video conversion command.
QStringList video_convert_cmd(const CommandFiles& files, const QString& fmt,
                              const VideoConvertOptions& options, const MediaProbe& source = {});

/// The command that rewrites a saved audio file through `filter` into `files.out_path`, in the
/// file's own format (by its extension), keeping tags and cover art.
QStringList levelled_copy_cmd(const CommandFiles& files, const QString& filter, int bitrate,
                              const MediaProbe& source);

} // namespace orvella
