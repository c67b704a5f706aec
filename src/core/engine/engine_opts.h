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
OptionRecord build_cookie_opts(const std::optional<QString>& cookie_path, bool cookies_from_browser,
                               bool impersonation);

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
    bool album_gain = false;
    // "name:path" of a JavaScript runtime, set only when the engine can be told which one to use.
    QString js_runtime;
    // The folder the engine downloads into, kept after a cancel so that the next run continues the
    // partial file; empty: a temporary one of the run's own.
    QString staging_dir;
    // The user's raw engine options, already checked; they go after the page's own.
    QStringList extra_args;
};

/// The SponsorBlock categories handled: sponsor, self-promotion, interaction reminder.
QStringList sponsorblock_categories();

/// The option record of a real download, without its cookie fragment.
OptionRecord build_format_opts(const DownloadOptions& options);

/// The option record of a metadata-only extraction of one address.
OptionRecord build_dry_opts(bool audio_only, const std::optional<QString>& cookie_path,
                            bool cookies_from_browser, bool impersonation);

/// The format expression for a video height limit (none or 0: no limit).
QString video_format_expression(std::optional<int> height);

} // namespace orvella

Q_DECLARE_METATYPE(orvella::OptionRecord)
Q_DECLARE_METATYPE(QList<orvella::OptionRecord>)
Q_DECLARE_METATYPE(orvella::ProgressHook)
Q_DECLARE_METATYPE(QList<orvella::ProgressHook>)
