/*
 * Turns the choices of a download into an ordered record of engine options. build_format_opts
 * assembles it from smaller builders: the metadata and cover steps come from extra_postprocessors,
 * the Advanced settings from add_advanced, and the format, name template and step list are then
 * set for audio or video. Cookie and retry options are separate records for a caller to merge in.
 * Setting a key again replaces its value but keeps its place, so a later call overrides an earlier
 * one, and the explicitly chosen format relies on this.
 */
#include "core/engine/engine_opts.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/convert/audio_formats.h"

namespace orvella {

// Goes through set(), so a key given twice keeps its first place and takes the last value.
OptionRecord::OptionRecord(std::initializer_list<std::pair<QString, QVariant>> items) {
    for (const auto& [key, value] : items)
        set(key, value);
}

// Keeps the keys unique: a known key has its value replaced where it stands, a new one is
// appended. value() stops at the first match and relies on this.
void OptionRecord::set(const QString& key, const QVariant& value) {
    for (auto& item : _items) {
        if (item.first == key) {
            item.second = value;
            return;
        }
    }
    _items.append({key, value});
}

bool OptionRecord::contains(const QString& key) const {
    return std::any_of(_items.begin(), _items.end(), [&key](const auto& item) { return item.first == key; });
}

QVariant OptionRecord::value(const QString& key) const {
    for (const auto& item : _items) {
        if (item.first == key)
            return item.second;
    }
    // An invalid QVariant stands for a missing key; contains() tells it from a key stored with an
    // invalid value.
    return {};
}

// A key that is removed and then set again goes to the end, as its old place is gone.
void OptionRecord::remove(const QString& key) {
    _items.removeIf([&key](const auto& item) { return item.first == key; });
}

QStringList OptionRecord::keys() const {
    QStringList result;
    for (const auto& item : _items)
        result << item.first;
    return result;
}

// Values of `other` win, but a shared key keeps its place in this record: a=1, b=2 merged with
// b=3, c=4 gives a=1, b=3, c=4.
void OptionRecord::merge(const OptionRecord& other) {
    for (const auto& [key, value] : other._items)
        set(key, value);
}

// Falls back to mp3 when the table does not know the container or does not mark it as downloaded.
QString codec_for_container(const QString& container) {
    const AudioFormat* format = audio_format(container);
    return format && format->downloaded ? format->engine_codec : QStringLiteral("mp3");
}

// Browser cookies take precedence, and the file is then left out. A path that is unset, empty or
// not on disk adds no cookie key and raises no error.
OptionRecord build_cookie_opts(const std::optional<QString>& cookie_path, bool cookies_from_browser,
                               bool impersonation, const QString& browser) {
    OptionRecord opts;
    const auto cookie_file_exists = [&cookie_path] {
        return cookie_path && !cookie_path->isEmpty() && QFileInfo::exists(*cookie_path);
    };
    if (cookies_from_browser)
        opts.set(QStringLiteral("cookiesfrombrowser"),
                 QStringList{browser.isEmpty() ? QStringLiteral("chrome") : browser});
    else if (cookie_file_exists())
        opts.set(QStringLiteral("cookiefile"), *cookie_path);
    // Impersonation goes along with cookies: with neither source in use the key stays out, even
    // when the engine could do it.
    const bool wants_impersonation = cookies_from_browser || cookie_file_exists();
    if (wants_impersonation && impersonation)
        opts.set(QStringLiteral("impersonate"), QStringLiteral("chrome"));
    return opts;
}

bool thumbnail_supported(bool audio_only, const QString& container) {
    if (audio_only) {
        const AudioFormat* format = audio_format(container);
        return format && format->downloaded && format->picture_stream;
    }
    return container == QLatin1String("mkv") || container == QLatin1String("mp4");
}

QList<OptionRecord> extra_postprocessors(bool embed_metadata, bool embed_thumbnail, bool audio_only,
                                         const QString& container) {
    QList<OptionRecord> pps;
    if (embed_metadata)
        pps << OptionRecord{{QStringLiteral("key"), QStringLiteral("FFmpegMetadata")},
                            {QStringLiteral("add_metadata"), true}};
    // build_format_opts() makes the same test before it sets writethumbnail. The two must agree,
    // or this step would have no picture to embed, or a picture would be fetched that no step
    // uses.
    if (embed_thumbnail && thumbnail_supported(audio_only, container))
        pps << OptionRecord{{QStringLiteral("key"), QStringLiteral("EmbedThumbnail")},
                            {QStringLiteral("already_have_thumbnail"), false}};
    return pps;
}

namespace {

// Joins like the platform's path join: no separator doubled, nothing put before a name when
// the folder is empty.
QString join_path(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    const QChar sep = QDir::separator();
    // A forward slash also counts on Windows, where the separator is a backslash but Qt paths use
    // '/'.
    if (folder.endsWith(sep) || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + sep + name;
}

// The Advanced section's keys, set only for the options that are on.
void add_advanced(OptionRecord& opts, QList<OptionRecord>& pps, const DownloadOptions& a) {
    if (a.subtitles && !a.subtitle_langs.isEmpty()) {
        opts.set(QStringLiteral("writesubtitles"), true);
        opts.set(QStringLiteral("subtitleslangs"), a.subtitle_langs);
        // Video containers carry them; in audio mode they stay as files beside the audio.
        if (!a.audio_only)
            pps << OptionRecord{{QStringLiteral("key"), QStringLiteral("FFmpegEmbedSubtitle")}};
    }
    // Chapters are written by the metadata step, so an existing one is extended rather than a
    // second one added. Without it, a step with add_metadata off writes the chapters and leaves
    // the tags alone.
    if (a.embed_chapters) {
        auto meta = std::find_if(pps.begin(), pps.end(), [](const OptionRecord& pp) {
            return pp.value(QStringLiteral("key")).toString() == QLatin1String("FFmpegMetadata");
        });
        if (meta != pps.end())
            meta->set(QStringLiteral("add_chapters"), true);
        else
            pps << OptionRecord{{QStringLiteral("key"), QStringLiteral("FFmpegMetadata")},
                                {QStringLiteral("add_metadata"), false},
                                {QStringLiteral("add_chapters"), true}};
    }
    if (a.sponsorblock == 1)
        opts.set(QStringLiteral("sponsorblock_mark"), sponsorblock_categories());
    else if (a.sponsorblock == 2)
        opts.set(QStringLiteral("sponsorblock_remove"), sponsorblock_categories());
    // The service address is of use only with a mark or remove request, so it stays out while the
    // setting is 0.
    if (a.sponsorblock != 0 && !a.sponsorblock_api.isEmpty())
        opts.set(QStringLiteral("sponsorblock_api"), a.sponsorblock_api);
    if (a.split_chapters) {
        pps << OptionRecord{{QStringLiteral("key"), QStringLiteral("FFmpegSplitChapters")}};
        // Chapter files go to the same folder as the download; chapter 3 becomes "Title - 03
        // Chapter name.ext".
        opts.set(QStringLiteral("outtmpl_chapter"),
                 join_path(a.outdir,
                           QStringLiteral("%(title)s - %(section_number)02d %(section_title)s.%(ext)s")));
    }
    if (a.range) {
        const auto [from, to] = *a.range;
        // The engine expects one string: 90 and 120 give "*90-120", and 30 with a negative end
        // gives "*30-inf".
        opts.set(
            QStringLiteral("download_ranges"),
            QStringLiteral("*%1-%2").arg(from).arg(to < 0 ? QStringLiteral("inf") : QString::number(to)));
        // Cuts at the exact times, not at the nearest key frames.
        opts.set(QStringLiteral("force_keyframes_at_cuts"), true);
    }
    if (a.rate_limit)
        opts.set(QStringLiteral("ratelimit"), *a.rate_limit);
    if (a.sleep_interval > 0)
        opts.set(QStringLiteral("sleep_interval"), a.sleep_interval);
    if (!a.js_runtime.isEmpty())
        opts.set(QStringLiteral("js_runtimes"), a.js_runtime);
    if (a.fragments > 1)
        opts.set(QStringLiteral("concurrent_fragment_downloads"), a.fragments);
    if (!a.aria2c.isEmpty()) {
        // Plain files only: streamed formats keep the engine's own downloader, which fetches
        // their fragments concurrently itself.
        opts.set(QStringLiteral("external_downloader"), QVariantMap{{QStringLiteral("http"), a.aria2c}});
        // aria2c takes at most 16 connections per server, so 32 fragments still give -x16 -s16,
        // and anything below 1 gives 1.
        const int connections = std::clamp(a.fragments, 1, 16);
        opts.set(
            QStringLiteral("external_downloader_args"),
            QVariantMap{{QStringLiteral("aria2c"),
                         QStringLiteral("-x%1 -s%1 -k1M --auto-file-renaming=false --auto-save-interval=1")
                             .arg(connections)}});
    }
    if (!a.proxy.isEmpty())
        opts.set(QStringLiteral("proxy"), a.proxy);
    if (a.live_from_start)
        opts.set(QStringLiteral("live_from_start"), true);
    if (a.wait_for_video)
        opts.set(QStringLiteral("wait_for_video"), WAIT_FOR_VIDEO_RANGE);
}

} // namespace

bool engine_knows_retry_sleep(const QString& version) {
    // Versions are release dates; the option came with 2021.10.
    static const QRegularExpression date(QStringLiteral("^(\\d{4})\\.(\\d{1,2})\\.(\\d{1,2})"));
    const QRegularExpressionMatch m = date.match(version.trimmed());
    if (!m.hasMatch())
        return false;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    // Compares numbers, not text, so "2021.9.1" is rightly older than October: 9 is below 10,
    // while as text "9" sorts after "10". "2021.10.10" passes.
    return year > 2021 || (year == 2021 && month >= 10);
}

// The pause grows from 1 to at most 16 seconds. An engine that does not know the option must get a
// record without it, hence the flag.
OptionRecord build_retry_opts(bool retry_sleep) {
    OptionRecord opts;
    opts.set(QStringLiteral("retries"), 5);
    opts.set(QStringLiteral("fragment_retries"), 10);
    if (retry_sleep)
        opts.set(QStringLiteral("retry_sleep"),
                 QVariantMap{{QStringLiteral("http"), QStringLiteral("exp=1:16")},
                             {QStringLiteral("fragment"), QStringLiteral("exp=1:16")}});
    return opts;
}

QStringList sponsorblock_categories() {
    return {QStringLiteral("sponsor"), QStringLiteral("selfpromo"), QStringLiteral("interaction")};
}

// The alternatives are tried from left to right. For 720 that is the best picture up to 720 plus
// sound, then a combined format up to 720, then any combined format, so a site that offers larger
// ones alone still gives a file.
QString video_format_expression(std::optional<int> height) {
    if (height && *height != 0)
        return QStringLiteral("bv*[height<=%1]+ba/b[height<=%1]/b").arg(*height);
    return QStringLiteral("bv*+ba/b");
}

QStringList compat_format_sort(const QString& compat) {
    // The codec comes before the resolution: a format that plays is worth more than a larger one.
    if (compat == COMPAT_EVERYWHERE)
        return {QStringLiteral("vcodec:h264"), QStringLiteral("acodec:aac"), QStringLiteral("ext:mp4:m4a")};
    if (compat == COMPAT_SMALL)
        return {QStringLiteral("vcodec:av01"), QStringLiteral("acodec:opus")};
    return {};
}

// "137" with audio needed gives "137+bestaudio/137": the part after the slash is used when no
// separate sound can be merged.
QString chosen_format_expression(const QString& format_id, bool needs_audio) {
    return needs_audio ? QStringLiteral("%1+bestaudio/%1").arg(format_id) : format_id;
}

OptionRecord build_format_opts(const DownloadOptions& a) {
    OptionRecord opts;
    opts.set(QStringLiteral("noplaylist"), !a.playlist);
    opts.set(QStringLiteral("quiet"), true);
    opts.set(QStringLiteral("no_warnings"), true);
    if (a.archive_path && !a.archive_path->isEmpty())
        opts.set(QStringLiteral("download_archive"), *a.archive_path);
    if (a.embed_thumbnail && thumbnail_supported(a.audio_only, a.container))
        opts.set(QStringLiteral("writethumbnail"), true);
    QList<OptionRecord> extra =
        extra_postprocessors(a.embed_metadata, a.embed_thumbnail, a.audio_only, a.container);
    // Must run before the two branches below, because it appends its own steps to `extra`, which
    // both of them then store.
    add_advanced(opts, extra, a);
    if (a.audio_only) {
        opts.set(QStringLiteral("format"), QStringLiteral("ba/b"));
        opts.set(QStringLiteral("outtmpl"), join_path(a.outdir, QStringLiteral("%(title)s.%(ext)s")));
        QList<OptionRecord> pps;
        pps << OptionRecord{{QStringLiteral("key"), QStringLiteral("FFmpegExtractAudio")},
                            {QStringLiteral("preferredcodec"), codec_for_container(a.container)},
                            {QStringLiteral("preferredquality"), QString::number(a.bitrate)}};
        // Extraction comes first, so that the tag, cover and chapter steps work on the converted
        // audio and not on the file as downloaded.
        pps << extra;
        opts.set(QStringLiteral("postprocessors"), QVariant::fromValue(pps));
    } else {
        opts.set(QStringLiteral("format"), video_format_expression(a.height));
        opts.set(QStringLiteral("merge_output_format"), a.container);
        if (const QStringList sort = compat_format_sort(a.compat); !sort.isEmpty())
            opts.set(QStringLiteral("format_sort"), sort);
        // The height parts vanish when the height is unknown: "Clip [1080p].mp4" with it,
        // "Clip.mp4" without.
        opts.set(
            QStringLiteral("outtmpl"),
            join_path(a.outdir, QStringLiteral("%(title)s%(height& [|)s%(height|)s%(height&p]|)s.%(ext)s")));
        // Audio has at least the extraction step, but a video may need none, and the key is then
        // left out.
        if (!extra.isEmpty())
            opts.set(QStringLiteral("postprocessors"), QVariant::fromValue(extra));
    }
    if (!a.extra_args.isEmpty())
        opts.set(QStringLiteral("extra_args"), a.extra_args);
    // Comes after both branches so that it replaces the general format expression they have set.
    if (!a.format_id.isEmpty())
        opts.set(QStringLiteral("format"), chosen_format_expression(a.format_id, a.format_needs_audio));
    // Entries are passed on only in playlist mode; otherwise noplaylist is true and they would
    // have no list to select from.
    if (a.playlist && !a.playlist_items.isEmpty())
        opts.set(QStringLiteral("playlist_items"), a.playlist_items);
    return opts;
}

// Unlike build_format_opts(), this merges the cookie options in itself. It applies no height
// limit, as skip_download keeps the media from being fetched.
OptionRecord build_dry_opts(bool audio_only, const std::optional<QString>& cookie_path,
                            bool cookies_from_browser, bool impersonation, const QString& browser) {
    OptionRecord opts;
    opts.set(QStringLiteral("quiet"), true);
    opts.set(QStringLiteral("no_warnings"), true);
    opts.set(QStringLiteral("skip_download"), true);
    opts.merge(build_cookie_opts(cookie_path, cookies_from_browser, impersonation, browser));
    opts.set(QStringLiteral("format"), audio_only ? QStringLiteral("ba/b") : QStringLiteral("bv*+ba/b"));
    return opts;
}

} // namespace orvella
