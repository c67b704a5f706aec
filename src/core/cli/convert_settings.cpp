/*
 * Builds the option sets for a conversion batch from QSettings, with a preset laid over them, and
 * makes the worker for each file. The two public readers put the preset in a thread-local map,
 * then read each option through value(), which looks there first and in the stored settings
 * second. What both kinds share comes from common(); stored values that no longer fit are replaced
 * by defaults instead of being reported. make_convert_worker() then copies the finished settings
 * into one worker's options.
 */
#include "core/cli/convert_settings.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include "core/constants.h"
#include "core/convert/audio_formats.h"
#include "core/convert/converter_worker.h"
#include "core/text/cleaner.h"

namespace orvella {

namespace {

constexpr int MAX_LANES = 8;

// A preset being applied; empty: the remembered options alone.
thread_local QVariantMap t_preset;

// Preset keys have no "convert/" prefix: the name "bitrate" with the kind "audio" is looked up as
// "bitrate_audio" in the preset and as "convert/bitrate_audio" in the settings.
QVariant value(const QSettings& s, const QString& name, const QString& kind, const QVariant& fallback) {
    const QString key = name + QLatin1Char('_') + kind;
    if (t_preset.contains(key))
        return t_preset.value(key);
    return s.value(QStringLiteral("convert/") + key, fallback);
}

// Holds the preset for one reader call and clears it on every way out, exceptions included. The
// destructor empties the map and restores nothing, so scopes must not be nested on one thread.
struct PresetScope {
    explicit PresetScope(const QVariantMap& preset) { t_preset = preset; }
    ~PresetScope() { t_preset.clear(); }
};

double number(const QSettings& s, const QString& name, const QString& kind, double fallback) {
    bool ok = false;
    const double v = value(s, name, kind, fallback).toDouble(&ok);
    return ok ? v : fallback;
}

// What both pages share: format, folder, parallel jobs, clean title and dates.
ConvertSettings common(bool audio, const QStringList& formats, const QString& default_format,
                       int default_lanes) {
    const QSettings s(ORG_NAME, APP_NAME);
    const QString kind = audio ? QStringLiteral("audio") : QStringLiteral("video");
    ConvertSettings c;
    c.audio = audio;
    c.formats = formats;
    c.format = value(s, QStringLiteral("format"), kind, default_format).toString();
    if (!formats.contains(c.format))
        c.format = default_format;
    // Read straight from the settings, so a preset cannot change the folder. A remembered folder
    // that has since gone gives way to Music or Videos under the home directory.
    const QString dir = s.value(QStringLiteral("dirs/convert_") + kind).toString();
    c.outdir = !dir.isEmpty() && QFileInfo(dir).isDir()
                   ? dir
                   : QDir::homePath() + (audio ? QStringLiteral("/Music") : QStringLiteral("/Videos"));
    bool ok = false;
    const int lanes = value(s, QStringLiteral("parallel"), kind, default_lanes).toInt(&ok);
    // A stored 12 becomes 8 and a stored 0 becomes 1; text that is no number gives the page's
    // default.
    c.lanes = ok ? std::clamp(lanes, 1, MAX_LANES) : default_lanes;
    if (value(s, QStringLiteral("clean_title"), kind, true).toBool()) {
        // An empty list that was stored still counts as valid and goes to the parser; the default
        // tags are for a setting that was never written. With clean_title off, clean_tags stays
        // unset.
        const QVariant typed = s.value(QStringLiteral("download/clean_tags"));
        c.clean_tags = typed.isValid() ? parse_tag_list(typed.toString()) : DEFAULT_CLEAN_TAGS;
    }
    c.keep_dates = value(s, QStringLiteral("keep_dates"), kind, true).toBool();
    return c;
}

} // namespace

ConvertSettings audio_convert_settings(const QVariantMap& preset) {
    // Must stand before the first value() call and live to the end of the function, since common()
    // and the reads below all look into the preset it holds.
    const PresetScope scope(preset);
    ConvertSettings c =
        common(true, OUTPUT_FORMATS, QStringLiteral("m4a"), std::clamp(QThread::idealThreadCount(), 1, 4));
    const QSettings s(ORG_NAME, APP_NAME);
    const QString kind = QStringLiteral("audio");
    ConvertOptions& o = c.audio_options;
    o.cbr = value(s, QStringLiteral("bitrate_mode"), kind, QStringLiteral("cbr")).toString() !=
            QLatin1String("vbr");
    const QString bitrate = value(s, QStringLiteral("bitrate"), kind, QStringLiteral("192")).toString();
    o.bitrate = CONV_BITRATES.contains(bitrate) ? bitrate.toInt() : 192;
    // Zero, a negative number or unreadable text leaves the rate unset.
    const int rate = value(s, QStringLiteral("sample_rate"), kind, 0).toInt();
    if (rate > 0)
        o.sample_rate = rate;
    const QString norm = value(s, QStringLiteral("normalization"), kind, QStringLiteral("none")).toString();
    o.norm_mode =
        norm == QLatin1String("ebu") || norm == QLatin1String("peak") ? norm : QStringLiteral("none");
    o.lufs_target = number(s, QStringLiteral("lufs_target"), kind, DEFAULT_LUFS);
    o.peak_target = number(s, QStringLiteral("peak_target"), kind, -1.0);
    o.trim_silence = value(s, QStringLiteral("trim_silence"), kind, false).toBool();
    return c;
}

ConvertSettings video_convert_settings(const QVariantMap& preset) {
    const PresetScope scope(preset);
    ConvertSettings c = common(false, VIDEO_OUTPUT_FORMATS, QStringLiteral("mp4"), 1);
    const QSettings s(ORG_NAME, APP_NAME);
    const QString kind = QStringLiteral("video");
    VideoConvertOptions& o = c.video_options;
    const QString quality = value(s, QStringLiteral("quality"), kind, o.quality).toString();
    // Only a value found among the page's choices is taken over; an unknown one leaves the default
    // that VideoConvertOptions starts with.
    for (const auto& [label, choice] : VIDEO_QUALITY_PRESETS()) {
        if (choice == quality)
            o.quality = quality;
    }
    o.copy_audio = value(s, QStringLiteral("copy_audio"), kind, true).toBool();
    return c;
}

ConversionWorkerBase* make_convert_worker(const ConvertSettings& c, const QString& src,
                                          const QString& label) {
    if (c.audio) {
        // Works on a copy, so one ConvertSettings can serve every file of a batch. Formats without
        // a bit rate get a fixed 192, whatever the page remembered.
        ConvertOptions o = c.audio_options;
        if (const AudioFormat* f = audio_format(c.format); f == nullptr || !f->lossy)
            o.bitrate = 192;
        o.clean_tags = c.clean_tags;
        o.idx_label = label;
        o.keep_dates = c.keep_dates;
        return new ConvertWorker(src, c.outdir, c.format, o);
    }
    VideoConvertOptions o = c.video_options;
    o.clean_tags = c.clean_tags;
    o.idx_label = label;
    o.keep_dates = c.keep_dates;
    return new VideoConvertWorker(src, c.outdir, c.format, o);
}

} // namespace orvella
