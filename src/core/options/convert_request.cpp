/*
 * Turns the stored options of a converter page, with a preset's values laid over them, into a
 * batch description, and that description into the worker of one file. The page's options are
 * first gathered into a map from option name to value; the option builders then work from that map
 * and the target format without touching the settings. For video the batch also carries the
 * encoders found in FFmpeg, and the codec is settled before an encoder is looked for, since the
 * container limits the codec and the codec limits the encoder.
 */
#include "core/options/convert_request.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "core/constants.h"
#include "core/convert/audio_formats.h"
#include "core/convert/converter_worker.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/convert/gain_tags.h"
#include "core/convert/video_codecs.h"
#include "core/text/cleaner.h"

namespace orvella {

namespace {

// Both converters: format, folder, parallel jobs, clean title and dates.
ConvertSettings common(OptionPage page, const QVariantMap& preset) {
    const QSettings s(ORG_NAME, APP_NAME);
    const ConverterOptionIds opts = converter_option_ids(page);
    // clean_tags keeps no value while clean title is off. With it on, a stored tag list is parsed,
    // and settings that never held one give the default list.
    ConvertSettings c;
    c.audio = page == OptionPage::Audio;
    // The preset is laid over the page's values here. Format, clean title and dates come from this
    // map and follow it; folder, parallel jobs and the tag list are read from the settings
    // directly.
    c.values = read_convert_settings(s, page, preset);
    c.formats = option(opts.format).choices;
    c.format = option_from_map(c.values, opts.format).toString();
    const QString dir = read_option(s, opts.dir).toString();
    // A remembered folder that is gone, or is not a folder, gives way to the one under the home
    // folder.
    c.outdir = !dir.isEmpty() && QFileInfo(dir).isDir()
                   ? dir
                   : QDir::homePath() + (c.audio ? QStringLiteral("/Music") : QStringLiteral("/Videos"));
    c.lanes = read_option(s, opts.parallel).toInt();
    // The tags are typed once, on the Downloader page.
    if (option_from_map(c.values, opts.clean_title).toBool())
        c.clean_tags = s.contains(option(Opt::CleanTags).key)
                           ? parse_tag_list(read_option(s, Opt::CleanTags).toString())
                           : DEFAULT_CLEAN_TAGS;
    c.keep_dates = option_from_map(c.values, opts.keep_dates).toBool();
    return c;
}

// Takes the first entry of the codec's software list as the preferred one. An unknown codec gives
// an empty string, and so does an empty list.
QString preferred_software(const QString& codec) {
    for (const VideoCodec& c : video_codecs())
        if (c.id == codec)
            return c.software.value(0);
    return {};
}

} // namespace

// The values are matched to the struct's fields by position. All fields have the same type, so a
// swapped pair would still compile.
ConverterOptionIds converter_option_ids(OptionPage page) {
    if (page == OptionPage::Audio)
        return {Opt::FormatAudio,          Opt::CleanTitleAudio, Opt::KeepDatesAudio, Opt::RecursiveAudio,
                Opt::ParallelAudio,        Opt::DirConvertAudio, Opt::WatchAudio,     Opt::WatchDirAudio,
                Opt::WatchSubfoldersAudio, Opt::KeepListAudio};
    return {Opt::FormatVideo,          Opt::CleanTitleVideo, Opt::KeepDatesVideo, Opt::RecursiveVideo,
            Opt::ParallelVideo,        Opt::DirConvertVideo, Opt::WatchVideo,     Opt::WatchDirVideo,
            Opt::WatchSubfoldersVideo, Opt::KeepListVideo};
}

QVariantMap read_convert_settings(const QSettings& settings, OptionPage page, const QVariantMap& preset) {
    QVariantMap values;
    for (const OptionSpec* spec : page_options(page))
        values.insert(spec->name(), read_option(settings, spec->id));
    // A preset name this page does not have is skipped, and a value its option refuses leaves the
    // remembered one in place.
    for (auto it = preset.cbegin(); it != preset.cend(); ++it) {
        if (const OptionSpec* spec = find_option(page, it.key()))
            if (const auto typed = typed_option_value(*spec, it.value()))
                values.insert(it.key(), *typed);
    }
    return values;
}

// Looks at the values only; whether the format can hold the tags is tested in
// audio_convert_options.
bool wants_album(const QVariantMap& values) {
    return option_from_map(values, Opt::NormalizationAudio).toString() == QLatin1String("tags") &&
           option_from_map(values, Opt::AlbumGainAudio).toBool();
}

ConvertOptions audio_convert_options(const QVariantMap& values, const QString& fmt,
                                     std::shared_ptr<AlbumTagGroup> album) {
    ConvertOptions o;
    o.cbr = option_from_map(values, Opt::BitrateModeAudio).toString() != QLatin1String("vbr");
    // Lossless formats have no bit rate.
    const AudioFormat* format = audio_format(fmt);
    // An unknown format is treated like a lossless one: both get the fixed 192, whatever the page
    // holds.
    o.bitrate = format && format->lossy ? option_from_map(values, Opt::BitrateAudio).toInt() : 192;
    const int rate = option_from_map(values, Opt::SampleRateAudio).toInt();
    if (rate > 0)
        o.sample_rate = rate;
    o.norm_mode = option_from_map(values, Opt::NormalizationAudio).toString();
    // A format without a place for the tags leaves the audio as it is, as the page shows.
    const bool tags_refused = o.norm_mode == QLatin1String("tags") && !takes_gain_tags(fmt);
    if (tags_refused)
        o.norm_mode = QStringLiteral("none");
    o.lufs_target = option_from_map(values, Opt::LufsTargetAudio).toDouble();
    o.peak_target = option_from_map(values, Opt::PeakTargetAudio).toDouble();
    o.trim_silence = option_from_map(values, Opt::TrimSilenceAudio).toBool();
    // wants_album reads the values, which still say "tags" after norm_mode became "none" above, so
    // the refusal has to be tested here as well.
    if (wants_album(values) && !tags_refused)
        o.album = std::move(album);
    return o;
}

QString video_codec_choice(const QVariantMap& values, const QString& fmt, const VideoEncoders& encoders) {
    const auto usable = [&](const QString& codec) {
        if (!container_refusal(codec, fmt).isEmpty())
            return false;
        if (encoders.listed.isEmpty())
            return true; // not known yet: every codec, in software
        // One hardware encoder for the codec is enough; a software encoder is then not required.
        const bool hardware = std::any_of(encoders.hardware.begin(), encoders.hardware.end(),
                                          [&codec](const QString& e) { return encoder_codec(e) == codec; });
        return hardware || !software_encoder(codec, encoders.listed).isEmpty();
    };
    const QString fallback = default_video_codec(fmt);
    // A codec the container refuses gives way, and comes back with a container that takes it.
    QStringList wanted = {option_from_map(values, Opt::CodecVideo).toString(), fallback};
    // The chosen and the usual codec come up a second time here, which is harmless because the
    // first usable entry wins.
    for (const VideoCodec& c : video_codecs())
        wanted << c.id;
    for (const QString& codec : std::as_const(wanted))
        if (usable(codec))
            return codec;
    return fallback;
}

VideoConvertOptions video_convert_options(const QVariantMap& values, const QString& fmt,
                                          const VideoEncoders& encoders) {
    VideoConvertOptions o;
    o.quality = option_from_map(values, Opt::QualityVideo).toString();
    o.crf = option_from_map(values, Opt::CrfVideo).toInt();
    const QString size = option_from_map(values, Opt::SizeVideo).toString();
    // "keep" gives 0, which means no scaling, and "1280" gives 1280. Text that is no number also
    // becomes 0.
    o.max_side = size == QLatin1String("keep") ? 0 : size.toInt();
    // Scaled frames are decoded in software; no device decoding to fall back from.
    if (o.max_side > 0)
        o.hw_decode = false;
    o.copy_audio = option_from_map(values, Opt::CopyAudioVideo).toBool();
    o.render_node = encoders.render_node;
    const QString codec = video_codec_choice(values, fmt, encoders);
    const QString family = option_from_map(values, Opt::EncoderVideo).toString();
    if (!family.isEmpty()) {
        // The loop runs to the end, so of several encoders for the same codec and family the last
        // one listed is used.
        for (const QString& encoder : encoders.hardware)
            if (encoder_codec(encoder) == codec && hardware_family(encoder) == family)
                o.encoder = encoder;
    }
    // Software takes over when no family is chosen or no hardware encoder matches both codec and
    // family.
    if (o.encoder.isEmpty())
        o.encoder = software_encoder(codec, encoders.listed);
    // Not known yet: the codec's preferred encoder.
    if (o.encoder.isEmpty())
        o.encoder = preferred_software(codec);
    return o;
}

ConvertSettings audio_convert_settings(const QVariantMap& preset) {
    return common(OptionPage::Audio, preset);
}

ConvertSettings video_convert_settings(const QVariantMap& preset) {
    ConvertSettings c = common(OptionPage::Video, preset);
    // After an exception c.encoders stays empty, which video_codec_choice takes as not known yet:
    // a codec then only has to suit the container.
    try {
        QSettings s(ORG_NAME, APP_NAME);
        const EncoderSupport support = encoder_support(s, find_ffmpeg(), default_render_node());
        c.encoders = VideoEncoders{support.listed, support.hardware, support.render_node};
    } catch (const std::exception&) {
        // No FFmpeg: each conversion says so.
    }
    return c;
}

// The caller gets a raw pointer, and no parent is set here. `album` matters for audio only.
ConversionWorkerBase* make_convert_worker(const ConvertSettings& c, const QString& src, const QString& label,
                                          std::shared_ptr<AlbumTagGroup> album) {
    if (c.audio) {
        ConvertOptions o = audio_convert_options(c.values, c.format, std::move(album));
        o.clean_tags = c.clean_tags;
        o.idx_label = label;
        o.keep_dates = c.keep_dates;
        return new ConvertWorker(src, c.outdir, c.format, o);
    }
    VideoConvertOptions o = video_convert_options(c.values, c.format, c.encoders);
    o.clean_tags = c.clean_tags;
    o.idx_label = label;
    o.keep_dates = c.keep_dates;
    return new VideoConvertWorker(src, c.outdir, c.format, o);
}

} // namespace orvella
