#pragma once
// The one way a conversion request is made, for each converter: the page's remembered options
// (and a preset's over them) give the worker of one file. The converter pages and --convert both
// come here.

#include <memory>
#include <optional>

#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "core/convert/commands.h"
#include "core/options/option_table.h"

namespace orvella {

class AlbumTagGroup;
class ConversionWorkerBase;

/// The options both converter pages have, each its own.
struct ConverterOptionIds {
    Opt format, clean_title, keep_dates, recursive, parallel, dir, watch, watch_dir, watch_subfolders,
        keep_list;
};
/// Those of the Audio or the Video Converter.
ConverterOptionIds converter_option_ids(OptionPage page);

/// The options of a converter page as the settings hold them, by name; `preset`'s over them.
QVariantMap read_convert_settings(const QSettings& settings, OptionPage page, const QVariantMap& preset = {});

/// The audio options of one file converted into `fmt`; `album`: the batch's files as one album,
/// used when tags are written and album gain is chosen.
ConvertOptions audio_convert_options(const QVariantMap& values, const QString& fmt,
                                     std::shared_ptr<AlbumTagGroup> album = {});
/// Whether the values ask for the batch as one album (tags only with album gain).
bool wants_album(const QVariantMap& values);

/// The encoders this FFmpeg has; empty lists while not known.
struct VideoEncoders {
    QSet<QString> listed;
    QStringList hardware; // hardware encoders that passed their test
    QString render_node;
};
/// The codec a conversion into `fmt` uses: the chosen one when the container takes it and an
/// encoder is there, else the container's usual one, else the first that works.
QString video_codec_choice(const QVariantMap& values, const QString& fmt, const VideoEncoders& encoders);
/// The video options of one file converted into `fmt`.
VideoConvertOptions video_convert_options(const QVariantMap& values, const QString& fmt,
                                          const VideoEncoders& encoders);

/// What a conversion batch of one converter takes from the settings.
struct ConvertSettings {
    bool audio = true;
    QString format;
    QStringList formats; // what the page offers
    QString outdir;
    int lanes = 1;
    std::optional<QStringList> clean_tags;
    bool keep_dates = true;
    QVariantMap values;     // every option of the page, by name
    VideoEncoders encoders; // video only
};

/// The Audio Converter's batch as the page remembers it; `preset`: options over the remembered ones.
ConvertSettings audio_convert_settings(const QVariantMap& preset = {});
/// The Video Converter's batch as the page remembers it; the encoders are asked of FFmpeg.
ConvertSettings video_convert_settings(const QVariantMap& preset = {});
/// A worker, not started, for one file of a batch; `label` is its place, such as "[2/5]".
ConversionWorkerBase* make_convert_worker(const ConvertSettings& settings, const QString& src,
                                          const QString& label, std::shared_ptr<AlbumTagGroup> album = {});

} // namespace orvella
