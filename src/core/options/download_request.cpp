/*
 * Turns the Downloader's settings into the options one download runs with, in stages. The settings
 * become a map from option name to value, a preset may be laid over it, and the map is checked and
 * converted into the options of a batch, stopping at the first problem. For each item, its
 * ItemStart then brings cookies and engine abilities, and item_download_options merges these with
 * the batch and the item's own choices. Texts stay as typed in the map, so that the check can
 * quote them in its message.
 */
#include "core/options/download_request.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "core/constants.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/engine/download_archive.h"
#include "core/engine/engine.h"
#include "core/engine/engine_health.h"
#include "core/engine/extra_args.h"
#include "core/engine/item_info.h"
#include "core/engine/js_runtime.h"
#include "core/engine/loudness_choice.h"
#include "core/engine/name_template.h"
#include "core/options/presets.h"
#include "core/platform/browser_profiles.h"
#include "core/platform/proxy.h"
#include "core/stores/download_queue.h"
#include "core/text/address_text.h"
#include "core/text/cleaner.h"
#include "core/text/input_text.h"

namespace orvella {

namespace {

// The reading and writing loops below skip every option of the page whose key lies outside this
// group.
const QString GROUP = QStringLiteral("download/");

// Audio and video each remember a folder, so the audio-only choice must be known before a folder
// is read or written.
Opt dir_option(bool audio) {
    return audio ? Opt::DirDownloadAudio : Opt::DirDownloadVideo;
}

// The context string is part of the key under which a translation is found; changing it here alone
// would bring back the untranslated texts.
QString translate(const char* text) {
    return QCoreApplication::translate("orvella::DownloadSettings", text);
}

} // namespace

// These belong to the page and not to a request, so the map neither takes them from the settings
// nor writes them back. read_item_start reads the polite sleep from the settings itself.
QStringList download_state_keys() {
    return {option_name(Opt::AdvancedOpen), option_name(Opt::Parallel), option_name(Opt::PoliteSleep)};
}

QString default_download_dir(bool audio_only) {
    return QDir::homePath() + (audio_only ? QStringLiteral("/Music") : QStringLiteral("/Videos"));
}

// A stored folder is returned even when it no longer exists, unlike the converters' folder, which
// is checked first.
QString download_dir_setting(const QSettings& settings, bool audio_only) {
    const QString dir = read_option(settings, dir_option(audio_only)).toString();
    return dir.isEmpty() ? default_download_dir(audio_only) : dir;
}

// The map holds only what was stored. An option never saved is absent, and option_from_map
// supplies its fallback later. The absence carries meaning: clean_tags_from_settings uses it to
// tell a tag list never saved from one that was emptied.
QVariantMap read_download_settings(const QSettings& settings) {
    QVariantMap map;
    const QStringList state = download_state_keys();
    for (const OptionSpec* spec : page_options(OptionPage::Downloader)) {
        if (!spec->key.startsWith(GROUP) || state.contains(spec->name()))
            continue;
        const QVariant stored = settings.value(spec->key);
        if (!stored.isValid())
            continue;
        // A text is kept as typed, so that the request can say what is wrong with it.
        if (spec->type == OptionType::Text && stored.typeId() == QMetaType::QString)
            map.insert(spec->name(), stored);
        // Other values typed; one no longer usable is left out and takes its fallback.
        else if (const auto typed = typed_option_value(*spec, stored))
            map.insert(spec->name(), *typed);
    }
    // Comes last because the audio-only value in the finished map decides which of the two folders
    // is read.
    map.insert(DOWNLOAD_DIR, download_dir_setting(settings, option_from_map(map, Opt::AudioOnly).toBool()));
    return map;
}

// Options missing from the map keep their stored values. Values are written as they come; the
// checks happen on reading and in download_options_from_settings.
void write_download_settings(QSettings& settings, const QVariantMap& options) {
    const QStringList state = download_state_keys();
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const OptionSpec* spec = find_option(OptionPage::Downloader, it.key());
        if (spec == nullptr || !spec->key.startsWith(GROUP) || state.contains(spec->name()))
            continue;
        settings.setValue(spec->key, it.value());
    }
    // The folder goes to the mode the same map asks for: with audio-only on, the remembered video
    // folder is not touched. An empty folder does not overwrite the remembered one.
    const QString dir = options.value(DOWNLOAD_DIR).toString();
    if (!dir.isEmpty())
        write_option(settings, dir_option(option_from_map(options, Opt::AudioOnly).toBool()), dir);
}

// Lays three maps over each other, the later one winning: the current options, the page's first
// values, the preset. An entry found in neither of the last two stays as it is in `current`. An
// unknown preset gives no map, and `error` may be null.
std::optional<QVariantMap> download_settings_with_preset(const QVariantMap& current, const QString& name,
                                                         QString* error) {
    const PresetStore store;
    const QString page = page_id(OptionPage::Downloader);
    const auto preset = store.find(page, name);
    if (!preset) {
        QStringList names;
        for (const Preset& p : store.list(page))
            names << p.name;
        // The user's presets are in a file that could not be read: that is what to say.
        if (error != nullptr && !store.load_notice().isEmpty())
            *error = translate("The Downloader preset \u201c%1\u201d cannot be read from %2: %3")
                         .arg(name, QDir::toNativeSeparators(store.path()), store.load_notice());
        else if (error != nullptr)
            *error = translate("There is no Downloader preset \u201c%1\u201d; there are: %2.")
                         .arg(name, names.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    // What the preset does not say takes the page's first values, as applying it on the page does.
    QVariantMap map = current;
    // The fallbacks must go in before the preset's options, or they would overwrite them. With a
    // bit rate of 320 in `current`, 192 in the fallbacks and none in the preset, the result is
    // 192.
    const QVariantMap defaults = preset_fallbacks(OptionPage::Downloader);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        map.insert(it.key(), it.value());
    for (auto it = preset->options.cbegin(); it != preset->options.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// No value means that titles are not cleaned at all, which is different from a list of tags that
// happens to be empty.
std::optional<QStringList> clean_tags_from_settings(const QVariantMap& options) {
    if (!option_from_map(options, Opt::CleanTitle).toBool())
        return std::nullopt;
    // Only a list that was never saved takes the defaults; one saved as empty text is in the map
    // and goes to the parser.
    if (!options.contains(option_name(Opt::CleanTags)))
        return DEFAULT_CLEAN_TAGS;
    return parse_tag_list(option_from_map(options, Opt::CleanTags).toString());
}

// Hands over the raw entries without their fallbacks. A missing one arrives as an invalid
// QVariant, so it can be told from a value that was chosen.
QString loudness_mode_of(const QVariantMap& options) {
    return loudness_mode_from(options.value(option_name(Opt::LoudnessMode)),
                              options.value(option_name(Opt::Loudness)));
}

// For callers that only show a text. The type of `&problem` selects the overload below, so this
// does not call itself; a literal nullptr as second argument would fit both overloads and not
// compile.
std::optional<DownloadOptions> download_options_from_settings(const QVariantMap& options, QString* error) {
    OptionProblem problem;
    auto result = download_options_from_settings(options, &problem);
    if (!result && error != nullptr)
        *error = problem.text;
    return result;
}

std::optional<DownloadOptions> download_options_from_settings(const QVariantMap& options,
                                                              OptionProblem* problem) {
    // Returns an empty optional so that each check can end with `return fail(...)`. The problem
    // names the option as well as the text, which lets a caller point to the field concerned.
    const auto fail = [problem](Opt id, const QString& title,
                                const QString& text) -> std::optional<DownloadOptions> {
        if (problem != nullptr)
            *problem = OptionProblem{id, title, text};
        return std::nullopt;
    };
    // `raw` gives the entry as it stands, invalid when absent, and is what the checks and messages
    // use. `flag` and `text` go through option_from_map, so they include the fallback.
    const auto raw = [&options](Opt id) { return options.value(option_name(id)); };
    const auto flag = [&options](Opt id) { return option_from_map(options, id).toBool(); };
    const auto text = [&options](Opt id) { return option_from_map(options, id).toString().trimmed(); };
    // A value the table refuses is named, not replaced: the user asked for something else.
    const auto refused = [&](Opt id) {
        // An absent option is not refused, since its fallback applies. Only a value that is there
        // and does not fit its option counts.
        const QVariant value = raw(id);
        return value.isValid() && !typed_option_value(option(id), value);
    };

    DownloadOptions o;
    o.audio_only = flag(Opt::AudioOnly);
    // Only the format of the chosen mode is checked: an unknown video format does not stop a
    // download of sound alone.
    const Opt container = o.audio_only ? Opt::ContainerAudio : Opt::ContainerVideo;
    if (refused(container))
        return fail(
            container, translate("Format"),
            (o.audio_only ? translate("The audio format \u201c%1\u201d is not known; use one of %2.")
                          : translate("The video format \u201c%1\u201d is not known; use one of %2."))
                .arg(raw(container).toString(), option(container).choices.join(QStringLiteral(", "))));
    o.container = option_from_map(options, container).toString();
    if (refused(Opt::Resolution))
        return fail(Opt::Resolution, translate("Resolution"),
                    translate("The resolution choice \u201c%1\u201d is not known.")
                        .arg(raw(Opt::Resolution).toString()));
    // The option holds a position in RES_PRESETS, not a height. Indexing does no check of its own,
    // so the range the option accepts has to match the length of that list.
    o.height = RES_PRESETS()[static_cast<size_t>(option_from_map(options, Opt::Resolution).toInt())].second;
    if (refused(Opt::Bitrate))
        return fail(Opt::Bitrate, translate("Bit rate"),
                    translate("The bit rate \u201c%1\u201d is not offered; use one of %2.")
                        .arg(raw(Opt::Bitrate).toString(), AUDIO_BITRATES.join(QStringLiteral(", "))));
    o.bitrate = option_from_map(options, Opt::Bitrate).toInt();
    o.embed_metadata = flag(Opt::EmbedMetadata);
    o.embed_thumbnail = flag(Opt::EmbedThumbnail);
    o.outdir = options.value(DOWNLOAD_DIR).toString().trimmed();
    if (o.outdir.isEmpty())
        o.outdir = default_download_dir(o.audio_only);

    // The languages are looked at only while subtitles are on, so an unusable text left in a
    // switched-off field does not block the download.
    if (flag(Opt::Subtitles)) {
        // A language field that was emptied stays empty and goes to the parser; only an absent one
        // takes the fallback languages.
        const QString langs_text = raw(Opt::SubtitleLangs).isValid()
                                       ? raw(Opt::SubtitleLangs).toString().trimmed()
                                       : text(Opt::SubtitleLangs);
        const auto langs = parse_subtitle_langs(langs_text);
        if (!langs)
            return fail(Opt::SubtitleLangs, translate("Subtitle languages"),
                        translate("The subtitle languages \u201c%1\u201d are not understood. List language "
                                  "codes separated by commas, such as en, de, pt-BR.")
                            .arg(langs_text));
        o.subtitles = true;
        o.subtitle_langs = *langs;
    }
    const ParsedRange range = parse_time_range(raw(Opt::Range).toString());
    if (!range.error.isEmpty())
        return fail(Opt::Range, translate("Time range"), range.error);
    o.range = range.range;
    // Failure is reported apart from the value, because an empty text is a valid entry too and
    // means no limit.
    bool rate_ok = true;
    const QString rate = raw(Opt::RateLimit).toString();
    o.rate_limit = parse_rate_limit(rate, &rate_ok);
    if (!rate_ok)
        return fail(Opt::RateLimit, translate("Speed limit"),
                    translate("The speed limit \u201c%1\u201d is not understood. Give bytes per second "
                              "such as 500K or 2M (at least 1K), or leave it empty for no limit.")
                        .arg(rate.trimmed()));
    const ExtraArgs extra = check_extra_args(raw(Opt::ExtraArgs).toString());
    if (!extra.error.isEmpty())
        return fail(Opt::ExtraArgs, translate("Engine options"), extra.error);
    o.extra_args = extra.args;
    o.embed_chapters = flag(Opt::Chapters);
    o.split_chapters = flag(Opt::SplitChapters);
    o.sponsorblock = option_from_map(options, Opt::Sponsorblock).toInt();
    apply_loudness_mode(o, loudness_mode_of(options),
                        option_from_map(options, Opt::LoudnessTarget).toDouble(), flag(Opt::AlbumGain));

    o.fragments = option_from_map(options, Opt::Fragments).toInt();
    // Marks the wish; the item's start puts the program found in its place.
    o.aria2c = flag(Opt::Aria2c) ? QStringLiteral("aria2c") : QString();
    const QString proxy = raw(Opt::Proxy).toString().trimmed();
    // An empty text means no proxy and passes, whatever proxy_problem says of it.
    if (const auto problem_text = proxy_problem(proxy); problem_text && !proxy.isEmpty())
        return fail(Opt::Proxy, translate("Proxy"), *problem_text);
    o.proxy = proxy;
    const QString name_template = raw(Opt::NameTemplate).toString().trimmed();
    if (const auto problem_text = name_template_problem(name_template))
        //: %1 what is wrong, %2 the template as typed.
        return fail(Opt::NameTemplate, translate("File-name template"),
                    translate("%1\n\nTemplate: %2").arg(*problem_text, name_template));
    o.name_template = name_template;
    // Checked for sound alone too, although the choice is applied to video only.
    if (refused(Opt::Compat))
        return fail(
            Opt::Compat, translate("Compatibility"),
            translate("The compatibility choice \u201c%1\u201d is not known; use one of %2.")
                .arg(raw(Opt::Compat).toString(), option(Opt::Compat).choices.join(QStringLiteral(", "))));
    // Sound alone has no codec preference: its format is the one chosen.
    if (!o.audio_only) {
        o.compat = option_from_map(options, Opt::Compat).toString();
        // What plays everywhere is H.264 and AAC in MP4, whichever video format the list shows.
        if (o.compat == COMPAT_EVERYWHERE)
            o.container = QStringLiteral("mp4");
    }
    o.square_cover = o.audio_only && flag(Opt::SquareCover);
    o.wait_for_video = flag(Opt::WaitForVideo);
    return o;
}

// The path gets a value only when one is stored, so "no cookie file" is never passed on as an
// empty path.
CookieSettings read_cookie_settings(const QSettings& settings) {
    CookieSettings c;
    const QString path = read_option(settings, Opt::CookiePath).toString();
    if (!path.isEmpty())
        c.path = path;
    c.from_browser = read_option(settings, Opt::CookiesFromBrowser).toBool();
    // A stored name the list does not know is never handed to the engine.
    const QString stored = read_option(settings, Opt::CookieBrowser).toString();
    const QList<CookieBrowser> browsers = cookie_browsers();
    for (const CookieBrowser& b : browsers)
        if (b.name == stored)
            c.browser = stored;
    // An unknown or missing name gives way to the first browser listed, and the name stays empty
    // only when the list itself is empty. It is filled in even when cookies from a browser are
    // switched off.
    if (c.browser.isEmpty() && !browsers.isEmpty())
        c.browser = browsers.first().name;
    return c;
}

EngineAbilities probe_engine_abilities() {
    EngineAbilities a;
    const EngineLocation location = locate_engine();
    // Without an engine the version, impersonation and script runtime keep their initial values,
    // but aria2c is still looked for.
    if (location.origin != EngineOrigin::Missing) {
        a.version = engine_version();
        a.impersonation = engine_can_impersonate(location.path);
        // The version must have been read by now, as it decides whether this engine takes a
        // runtime argument. An installed runtime alone is not enough.
        if (const auto runtime = find_js_runtime(); runtime && engine_takes_js_runtime(a.version))
            a.js_runtime = js_runtime_argument(*runtime);
    }
    try {
        a.aria2c = find_binary(QStringLiteral("aria2c"));
    } catch (const std::exception&) {
        // Not installed: the engine's own downloader.
    }
    return a;
}

// Fills in what the settings and the abilities provide. The staging folder, the large-playlist
// mark and the title tags, which item_download_options also reads, are not set here and are up to
// the caller.
ItemStart read_item_start(const QSettings& settings, const EngineAbilities& abilities) {
    ItemStart start;
    start.cookies = read_cookie_settings(settings);
    start.abilities = abilities;
    start.polite_sleep = read_option(settings, Opt::PoliteSleep).toInt();
    start.sponsorblock_api = read_option(settings, Opt::SponsorblockApi).toString().trimmed();
    return start;
}

// Only names the file; prepare_archive is a separate step. No value means that duplicates are not
// skipped.
std::optional<QString> archive_path_for(const QVariantMap& options, const QString& folder) {
    if (!option_from_map(options, Opt::SkipDuplicates).toBool())
        return std::nullopt;
    return archive_file(option_from_map(options, Opt::AudioOnly).toBool(), folder);
}

// Later steps win: first the batch or the subscription's own options, then what is known at the
// item's start, then the choices stored with the queue item. It works on a copy, so nothing set
// for one item reaches the next.
DownloadOptions item_download_options(const DownloadOptions& batch, const QueueItem& item,
                                      const ItemStart& start, QString* note) {
    DownloadOptions o = batch;
    // The engine's folder must lie in the item's own output folder: files are renamed into place,
    // which cannot cross file systems. Elsewhere the run makes a temporary one there.
    bool staging_here = true;
    if (!item.options.isEmpty()) {
        // A subscription's own options; its folder must exist, else the batch's are used.
        OptionProblem problem;
        // mkpath creates a missing folder and also succeeds for one that exists. Only a folder
        // that cannot be made, or options that fail the check, leave the batch's options in force.
        auto own = download_options_from_settings(item.options, &problem);
        if (own && QDir().mkpath(own->outdir)) {
            // Both paths are made absolute and cleaned before comparing, so "/home/u/Music/" and
            // "/home/u/Videos/../Music" count as the same folder. Links are not resolved; a linked
            // folder counts as different and merely does without the shared staging folder.
            staging_here = QDir::cleanPath(QFileInfo(own->outdir).absoluteFilePath()) ==
                           QDir::cleanPath(QFileInfo(batch.outdir).absoluteFilePath());
            // The subscription's own skip-duplicates choice decides about the archive, not the
            // batch's. If the archive cannot be prepared the path stays empty and the item runs
            // without one.
            own->archive_path.reset();
            if (const auto archive = archive_path_for(item.options)) {
                if (prepare_archive(*archive))
                    own->archive_path = *archive;
            }
            o = *own;
        } else if (note != nullptr) {
            *note =
                QCoreApplication::translate(
                    "orvella::DownloaderPage",
                    "The options of %1 are unusable (%2); the page's options are used.")
                    .arg(item.source.isEmpty() ? item.url : item.source, own ? own->outdir : problem.text);
        }
    }
    o.staging_dir = staging_here ? start.staging_dir : QString();
    // A first answer from the address alone; chosen entries can still turn it to true below.
    o.playlist = is_playlist_url(item.url);
    // Cookie settings are read as each item starts, so a change during a batch reaches the next one.
    o.cookie_path = start.cookies.path;
    o.cookies_from_browser = start.cookies.from_browser;
    o.cookie_browser = start.cookies.browser;
    o.impersonation = start.abilities.impersonation;
    o.retry_sleep = engine_knows_retry_sleep(start.abilities.version);
    o.js_runtime = start.abilities.js_runtime;
    // Until here the field only marks the wish. It becomes the program found, or empty when there
    // is none; an item that did not ask for aria2c does not get it just because it is installed.
    if (!o.aria2c.isEmpty())
        o.aria2c = start.abilities.aria2c;
    // A polite sleep of 5 gives 5 for an item of a large playlist and 0 for any other.
    o.sleep_interval = start.large_playlist ? start.polite_sleep : 0;
    if (o.sponsorblock != 0)
        o.sponsorblock_api = start.sponsorblock_api;
    o.title_tags = start.clean_tags;
    // Downloading again on purpose: the archive must not skip it.
    if (item.again)
        o.archive_path.reset();
    // The queue file can be edited by hand: only a plain format ID and a list of entries pass.
    if (plain_format_id(item.format_id)) {
        // The two belong together: when the ID does not pass, the mark about missing sound is left
        // out as well.
        o.format_id = item.format_id;
        o.format_needs_audio = item.format_needs_audio;
    }
    if (!playlist_items_indices(item.playlist_items).isEmpty())
        o.playlist_items = item.playlist_items;
    // Entries were chosen: the engine said it is a playlist, whatever its address looks like.
    if (!item.playlist_items.isEmpty())
        o.playlist = true;
    if (!item.name_template.isEmpty())
        o.name_template = item.name_template;
    // The item's own codec preference; the queue file can be edited by hand: only a known one
    // passes. Sound alone has none, as on the page.
    if (option(Opt::Compat).choices.contains(item.compat) && !o.audio_only) {
        // audio_only was tested on the options now in force, which may be the subscription's. The
        // container is settled again because this choice can differ from the one it was settled
        // with before.
        o.compat = item.compat;
        if (o.compat == COMPAT_EVERYWHERE)
            o.container = QStringLiteral("mp4");
    }
    o.live_from_start = item.live_from_start;
    return o;
}

} // namespace orvella
