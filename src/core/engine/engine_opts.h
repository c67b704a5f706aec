#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace orvella {

/// A map of engine options that keeps the order in which keys were set.
class OptionRecord {
public:
    OptionRecord() = default;
    OptionRecord(std::initializer_list<std::pair<QString, QVariant>> items);

    void set(const QString& key, const QVariant& value);
    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    void remove(const QString& key);
    QStringList keys() const;
    qsizetype size() const { return _items.size(); }
    bool isEmpty() const { return _items.isEmpty(); }
    /// Sets every key of `other` in its order.
    void merge(const OptionRecord& other);
    const QList<std::pair<QString, QVariant>>& items() const { return _items; }

    bool operator==(const OptionRecord& other) const { return _items == other._items; }

private:
    QList<std::pair<QString, QVariant>> _items;
};

/// Called with each progress event of the engine; may throw to abort the work.
using ProgressHook = std::function<void(const QJsonObject& event)>;

/// Audio container to the codec asked of the engine's audio extraction.
QString codec_for_container(const QString& container);

/// Cookie options: browser cookies, or an existing cookie file; impersonation when the engine
/// can do it (`impersonation`, found by the background engine check).
/// `browser` is the engine's name of the browser whose cookies are read.
OptionRecord build_cookie_opts(const std::optional<QString>& cookie_path, bool cookies_from_browser,
                               bool impersonation, const QString& browser = QStringLiteral("chrome"));

/// Whether the container can carry cover art in this mode.
bool thumbnail_supported(bool audio_only, const QString& container);

/// The metadata step, then the cover-art step, as asked and supported.
QList<OptionRecord> extra_postprocessors(bool embed_metadata, bool embed_thumbnail, bool audio_only,
                                         const QString& container);

/// The options of one download: taken from the page at Start, handed to the worker, which hands
/// them to the option builder.
struct DownloadOptions {
    bool audio_only = false;
    std::optional<int> height; // pixels; none or 0: no limit
    QString container;
    int bitrate = 192; // kbit/s
    bool embed_metadata = false;
    bool embed_thumbnail = false;
    QString outdir;
    std::optional<QString> archive_path;
    bool playlist = false;
    std::optional<QString> cookie_path;
    bool cookies_from_browser = false;
    QString cookie_browser = QStringLiteral("chrome"); // the engine's name of the browser
    // Clean title's tags: also removed from the title embedded in the file; none when it is off.
    std::optional<QStringList> title_tags;
    // Whether the engine can impersonate a browser, as the background engine check found.
    bool impersonation = false;

    // The Advanced section; each adds nothing to the record while off.
    bool subtitles = false;
    QStringList subtitle_langs;
    bool embed_chapters = false;
    bool split_chapters = false;
    int sponsorblock = 0;                           // 0 off, 1 mark as chapters, 2 remove segments
    QString sponsorblock_api;                       // empty: the engine's own default service
    std::optional<std::pair<double, double>> range; // seconds; second < 0: to the end
    std::optional<qint64> rate_limit;               // bytes per second
    int sleep_interval = 0;                         // seconds between playlist entries
    std::optional<double> loudness_target;          // LUFS; audio mode only
    bool loudness_tags = false;                     // ReplayGain/R128 tags instead; audio mode only
    bool album_gain = false;
    // "name:path" of a JavaScript runtime, set only when the engine can be told which one to use.
    QString js_runtime;
    // The folder the engine downloads into, kept after a cancel so that the next run continues the
    // partial file; empty: a temporary one of the run's own.
    QString staging_dir;

    // Speed and network.
    int fragments = 1;        // pieces of a streamed format fetched at once; 1: one after another
    QString aria2c;           // path of aria2c for plain http(s) files; empty: the engine's own downloader
    QString proxy;            // proxy address for every request of the engine; empty: the system's
    bool retry_sleep = false; // the engine knows --retry-sleep (from its version)
    // The user's raw engine options, already checked; they go after the page's own.
    QStringList extra_args;
    // Choices made for one queue item; empty: the page's.
    QString format_id;               // the engine's format of the site, as the item's dialog chose it
    bool format_needs_audio = false; // a picture-only format: the best sound is merged in
    QString playlist_items;          // entries of a playlist, such as "1-3,7"
    QString name_template;           // file-name template, checked before the batch starts
    // Cleans the title field of the template; the cleaner's usual rename skips such names.
    std::optional<QStringList> name_clean_tags;

    // Codec preference of video downloads: COMPAT_BEST, COMPAT_EVERYWHERE or COMPAT_SMALL.
    QString compat = QStringLiteral("best");
    // The cover of an audio download cropped to a centred square after embedding.
    bool square_cover = false;
    // Live streams: recorded from their start where the site keeps it; scheduled ones waited for.
    bool live_from_start = false;
    bool wait_for_video = false;
};

/// The codec preferences: any codec (the site's best), H.264 + AAC in MP4, AV1 or VP9 + Opus.
inline const QString COMPAT_BEST = QStringLiteral("best");
inline const QString COMPAT_EVERYWHERE = QStringLiteral("everywhere");
inline const QString COMPAT_SMALL = QStringLiteral("small");

/// The engine's format sort for a codec preference; empty for COMPAT_BEST and unknown values.
QStringList compat_format_sort(const QString& compat);

/// Seconds between the engine's looks at a scheduled stream, as "MIN-MAX".
inline const QString WAIT_FOR_VIDEO_RANGE = QStringLiteral("15-300");

/// Whether an engine of this version ("2023.03.04") takes --retry-sleep; false when unknown.
bool engine_knows_retry_sleep(const QString& version);

/// The engine's retry settings: retries of requests and of fragments, with an exponential pause
/// between them where the engine knows it.
OptionRecord build_retry_opts(bool retry_sleep);

/// The format expression for a format the site offers: picture-only formats get the best sound.
QString chosen_format_expression(const QString& format_id, bool needs_audio);

/// The SponsorBlock categories handled: sponsor, self-promotion, interaction reminder.
QStringList sponsorblock_categories();

/// The option record of a real download, without its cookie fragment.
OptionRecord build_format_opts(const DownloadOptions& options);

/// The option record of a metadata-only extraction of one address.
OptionRecord build_dry_opts(bool audio_only, const std::optional<QString>& cookie_path,
                            bool cookies_from_browser, bool impersonation,
                            const QString& browser = QStringLiteral("chrome"));

/// The format expression for a video height limit (none or 0: no limit).
QString video_format_expression(std::optional<int> height);

} // namespace orvella

Q_DECLARE_METATYPE(orvella::OptionRecord)
Q_DECLARE_METATYPE(QList<orvella::OptionRecord>)
Q_DECLARE_METATYPE(orvella::ProgressHook)
Q_DECLARE_METATYPE(QList<orvella::ProgressHook>)
