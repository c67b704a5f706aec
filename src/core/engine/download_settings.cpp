/*
 * Moves the Downloader's options between QSettings, a plain map and the DownloadOptions a batch
 * runs with. read_download_settings and write_download_settings mirror each other: both drop
 * window state and nested keys, and both keep the folder apart from the other options, one for
 * each mode. A preset is laid over such a map, and download_options_from_settings then checks the
 * result. The map itself is unchecked, so bad values only come to light in that last step.
 */
#include "core/engine/download_settings.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "core/constants.h"
#include "core/convert/audio_formats.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/convert/loudness.h"
#include "core/engine/extra_args.h"
#include "core/engine/loudness_choice.h"
#include "core/engine/name_template.h"
#include "core/platform/proxy.h"
#include "core/stores/presets.h"
#include "core/text/cleaner.h"
#include "core/text/input_text.h"

namespace orvella {

namespace {

const QString GROUP = QStringLiteral("download/");
const QString DIR_KEY = QStringLiteral("dir");
constexpr int DEFAULT_RESOLUTION = 2; // 720p, as the page starts

// These keys lie outside "download/", so the loop over that group does not pick them up, and
// switching between audio and video brings back each mode's own folder.
QString dir_key(bool audio) {
    return audio ? QStringLiteral("dirs/download_audio") : QStringLiteral("dirs/download_video");
}

} // namespace

QStringList download_state_keys() {
    return {QStringLiteral("advanced_open"), QStringLiteral("parallel"), QStringLiteral("polite_sleep")};
}

QString default_download_dir(bool audio_only) {
    return QDir::homePath() + (audio_only ? QStringLiteral("/Music") : QStringLiteral("/Videos"));
}

QVariantMap read_download_settings(QSettings& settings) {
    QVariantMap map;
    const QStringList state = download_state_keys();
    for (const QString& key : settings.allKeys()) {
        if (!key.startsWith(GROUP))
            continue;
        const QString name = key.mid(GROUP.size());
        // "download/bitrate" becomes "bitrate" and is kept; "download/a/b" becomes "a/b" and is
        // skipped, as a deeper group is not an option.
        if (name.contains(QLatin1Char('/')) || state.contains(name))
            continue;
        map.insert(name, settings.value(key));
    }
    // The mode has to be known before the folder can be looked up, so this comes after the loop.
    // The insert below also replaces a "dir" the loop may have found.
    const bool audio = map.value(QStringLiteral("audio_only"), false).toBool();
    const QString dir = settings.value(dir_key(audio)).toString();
    map.insert(DIR_KEY, dir.isEmpty() ? default_download_dir(audio) : dir);
    return map;
}

void write_download_settings(QSettings& settings, const QVariantMap& options) {
    // Only keys present in the map are written; a setting the map does not mention keeps its
    // stored value.
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        if (it.key() == DIR_KEY || download_state_keys().contains(it.key()) ||
            it.key().contains(QLatin1Char('/')))
            continue;
        settings.setValue(GROUP + it.key(), it.value());
    }
    // An empty or missing folder leaves the remembered one in place instead of erasing it.
    const QString dir = options.value(DIR_KEY).toString();
    if (!dir.isEmpty())
        settings.setValue(dir_key(options.value(QStringLiteral("audio_only"), false).toBool()), dir);
}

std::optional<QVariantMap> download_settings_with_preset(const QVariantMap& current, const QString& name,
                                                         QString* error) {
    const PresetStore store;
    const auto preset = store.find(QStringLiteral("downloader"), name);
    if (!preset) {
        QStringList names;
        for (const Preset& p : store.list(QStringLiteral("downloader")))
            names << p.name;
        // The user's presets are in a file that could not be read: that is what to say.
        if (error != nullptr && !store.load_notice().isEmpty())
            *error =
                QCoreApplication::translate("orvella::DownloadSettings",
                                            "The Downloader preset \u201c%1\u201d cannot be read from %2: %3")
                    .arg(name, QDir::toNativeSeparators(store.path()), store.load_notice());
        else if (error != nullptr)
            *error =
                QCoreApplication::translate("orvella::DownloadSettings",
                                            "There is no Downloader preset \u201c%1\u201d; there are: %2.")
                    .arg(name, names.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    // What the preset does not say takes the page's first values, as applying it on the page does.
    QVariantMap map = current;
    const QVariantMap defaults = preset_defaults(QStringLiteral("downloader"));
    // Later inserts win: the defaults overwrite the current values, then the preset overwrites the
    // defaults. If the current bit rate is 320, the default 192 and the preset silent, the result
    // is 192. Keys in neither keep their current value.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        map.insert(it.key(), it.value());
    for (auto it = preset->options.cbegin(); it != preset->options.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

std::optional<QStringList> clean_tags_from_settings(const QVariantMap& options) {
    if (!options.value(QStringLiteral("clean_title"), true).toBool())
        return std::nullopt;
    // Only a missing key takes the default tags. A stored empty text is valid and goes through the
    // parser, so a list the user emptied is not refilled from here.
    const QVariant raw = options.value(QStringLiteral("clean_tags"));
    return raw.isValid() ? parse_tag_list(raw.toString()) : DEFAULT_CLEAN_TAGS;
}

// The checks run in order and the first problem ends the call, so `error` describes one fault at a
// time. Choices from a list and typed text are refused when wrong, while sponsorblock and
// fragments are brought into range without a message.
std::optional<DownloadOptions> download_options_from_settings(const QVariantMap& options, QString* error) {
    const auto fail = [error](const QString& text) -> std::optional<DownloadOptions> {
        if (error != nullptr)
            *error = text;
        return std::nullopt;
    };
    // The fallback counts only when the key is missing. A value stored as text is converted by
    // QVariant, so "false", "0" and an empty text are off.
    const auto flag = [&options](const char* key, bool fallback) {
        return options.value(QString::fromLatin1(key), fallback).toBool();
    };
    const auto text = [&options](const char* key) {
        return options.value(QString::fromLatin1(key)).toString().trimmed();
    };
    DownloadOptions o;
    o.audio_only = flag("audio_only", false);
    // Only the container of the chosen mode is read, so an unknown video format does not stop an
    // audio download.
    if (o.audio_only) {
        o.container = options.value(QStringLiteral("container_audio"), QStringLiteral("mp3")).toString();
        if (!AUDIO_CONTAINERS.contains(o.container))
            return fail(
                QCoreApplication::translate("orvella::DownloadSettings",
                                            "The audio format \u201c%1\u201d is not known; use one of %2.")
                    .arg(o.container, AUDIO_CONTAINERS.join(QStringLiteral(", "))));
    } else {
        o.container = options.value(QStringLiteral("container_video"), QStringLiteral("mp4")).toString();
        if (!VIDEO_CONTAINERS.contains(o.container))
            return fail(
                QCoreApplication::translate("orvella::DownloadSettings",
                                            "The video format \u201c%1\u201d is not known; use one of %2.")
                    .arg(o.container, VIDEO_CONTAINERS.join(QStringLiteral(", "))));
    }
    const auto presets = RES_PRESETS();
    bool ok = true;
    const int res = options.value(QStringLiteral("resolution"), DEFAULT_RESOLUTION).toInt(&ok);
    // The choice is an index into the presets, so it must be checked before it is used below. With
    // six presets, 0 to 5 would pass, while 6, -1 and "abc" would be refused.
    if (!ok || res < 0 || res >= static_cast<int>(presets.size()))
        return fail(QCoreApplication::translate("orvella::DownloadSettings",
                                                "The resolution choice \u201c%1\u201d is not known.")
                        .arg(options.value(QStringLiteral("resolution")).toString()));
    o.height = presets[static_cast<size_t>(res)].second;
    const QString bitrate = options.value(QStringLiteral("bitrate"), QStringLiteral("192")).toString();
    // The bit rate is checked in both modes, so an unknown one stops a video download as well.
    if (!AUDIO_BITRATES.contains(bitrate))
        return fail(QCoreApplication::translate("orvella::DownloadSettings",
                                                "The bit rate \u201c%1\u201d is not offered; use one of %2.")
                        .arg(bitrate, AUDIO_BITRATES.join(QStringLiteral(", "))));
    o.bitrate = bitrate.toInt();
    o.embed_metadata = flag("embed_metadata", false);
    o.embed_thumbnail = flag("embed_thumbnail", false);
    o.outdir = text("dir");
    if (o.outdir.isEmpty())
        o.outdir = default_download_dir(o.audio_only);

    if (flag("subtitles", false)) {
        // The languages are parsed only when subtitles are on; a faulty list left in the settings
        // does no harm while they are off.
        const auto langs = parse_subtitle_langs(text("subtitle_langs"));
        if (!langs)
            return fail(
                QCoreApplication::translate("orvella::DownloadSettings",
                                            "The subtitle languages \u201c%1\u201d are not understood.")
                    .arg(text("subtitle_langs")));
        o.subtitles = true;
        o.subtitle_langs = *langs;
    }
    const ParsedRange range = parse_time_range(text("range"));
    if (!range.error.isEmpty())
        return fail(range.error);
    o.range = range.range;
    bool rate_ok = true;
    o.rate_limit = parse_rate_limit(text("rate_limit"), &rate_ok);
    if (!rate_ok)
        return fail(QCoreApplication::translate("orvella::DownloadSettings",
                                                "The speed limit \u201c%1\u201d is not understood.")
                        .arg(text("rate_limit")));
    const ExtraArgs extra = check_extra_args(text("extra_args"));
    if (!extra.error.isEmpty())
        return fail(extra.error);
    o.extra_args = extra.args;
    o.embed_chapters = flag("chapters", false);
    o.split_chapters = flag("split_chapters", false);
    o.sponsorblock = options.value(QStringLiteral("sponsorblock"), 0).toInt();
    // Text that is not a number already reads as 0 through toInt, so it ends at the same value as
    // a number out of range.
    if (o.sponsorblock < 0 || o.sponsorblock > 2)
        o.sponsorblock = 0;
    // Both mode keys are passed as raw variants, so a missing one arrives as an invalid variant
    // and can be told from a stored value.
    apply_loudness_mode(o,
                        loudness_mode_from(options.value(QStringLiteral("loudness_mode")),
                                           options.value(QStringLiteral("loudness"))),
                        options.value(QStringLiteral("loudness_target"), DEFAULT_LUFS).toDouble(),
                        flag("album_gain", false));

    // A stored 40 becomes 16, and 0 or unreadable text becomes 1.
    o.fragments = std::clamp(options.value(QStringLiteral("fragments"), 4).toInt(), 1, 16);
    // aria2c is only recommended: without it the engine's own downloader serves.
    if (flag("aria2c", true)) {
        // Only NotFoundError is swallowed, leaving o.aria2c at its initial value; any other
        // exception reaches the caller.
        try {
            o.aria2c = find_binary(QStringLiteral("aria2c"));
        } catch (const NotFoundError&) {
        }
    }
    const QString proxy = text("proxy");
    // An empty text means no proxy is set, so whatever the check says about it is ignored.
    if (const auto problem = proxy_problem(proxy); problem && !proxy.isEmpty())
        return fail(*problem);
    o.proxy = proxy;
    const QString name_template = text("name_template");
    // Unlike the proxy, an empty template gets no exception here: the check's answer alone
    // decides.
    if (const auto problem = name_template_problem(name_template))
        return fail(*problem);
    o.name_template = name_template;
    return o;
}

} // namespace orvella
