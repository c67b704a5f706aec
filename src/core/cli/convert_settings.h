#pragma once
// The converter pages' remembered options, read without a window for the command line.

#include <optional>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "core/convert/commands.h"

namespace orvella {

class ConversionWorkerBase;

/// What a conversion batch takes from the settings of one converter page.
struct ConvertSettings {
    bool audio = true;
    QString format;
    QStringList formats; // what the page offers
    QString outdir;
    int lanes = 1;
    std::optional<QStringList> clean_tags;
    bool keep_dates = true;
    ConvertOptions audio_options;
    VideoConvertOptions video_options;
};

/// The Audio Converter's options as the page remembers them ("convert/<name>_audio").
/// `preset`: options that take the place of the remembered ones (keys as "bitrate_audio").
ConvertSettings audio_convert_settings(const QVariantMap& preset = {});
/// The Video Converter's options as the page remembers them ("convert/<name>_video").
ConvertSettings video_convert_settings(const QVariantMap& preset = {});
/// A worker, not started, for one file of a batch; `label` is its place, such as "[2/5]".
ConversionWorkerBase* make_convert_worker(const ConvertSettings& settings, const QString& src,
                                          const QString& label);

} // namespace orvella
