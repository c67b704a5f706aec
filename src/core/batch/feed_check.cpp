#include "core/batch/feed_check.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include "core/options/option_table.h"
#include "core/platform/environment.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/history_store.h"
#include "core/text/error_text.h"

namespace orvella {

namespace {

constexpr qint64 MAX_ARCHIVE_BYTES = 64 * 1024 * 1024;

// The generic extractor hands a feed's own item id along inside the entry's address.
QString smuggled_id(const QString& url) {
    const qsizetype at = url.indexOf(QStringLiteral("#__youtubedl_smuggle="));
    if (at < 0)
        return QString();
    // Form encoding: "+" stands for a space.
    QByteArray encoded = url.mid(at + 21).toUtf8();
    encoded.replace('+', ' ');
    const QString data = QUrl::fromPercentEncoding(encoded);
    const QJsonObject o = QJsonDocument::fromJson(data.toUtf8()).object();
    return o.value(QStringLiteral("force_videoid")).toString();
}

FeedEntry entry_of(const QJsonObject& o) {
    FeedEntry e;
    e.url = o.value(QStringLiteral("url")).toString();
    if (e.url.isEmpty())
        e.url = o.value(QStringLiteral("webpage_url")).toString();
    e.title = o.value(QStringLiteral("title")).toString();
    const QString id = o.value(QStringLiteral("id")).toString();
    QString extractor = o.value(QStringLiteral("ie_key")).toString();
    if (extractor.isEmpty())
        extractor = o.value(QStringLiteral("extractor_key")).toString();
    if (!id.isEmpty()) {
        e.id = id;
        if (!extractor.isEmpty())
            e.archive_key = extractor.toLower() + QLatin1Char(' ') + id;
    } else if (const QString smuggled = smuggled_id(e.url); !smuggled.isEmpty()) {
        e.id = smuggled;
        e.archive_key = QStringLiteral("generic ") + smuggled;
    } else {
        e.id = e.url;
    }
    return e;
}

} // namespace

FeedListing feed_listing_from_info(const QString& url, const QJsonObject& info, int limit) {
    FeedListing listing;
    listing.url = url;
    listing.title = info.value(QStringLiteral("title")).toString().trimmed();
    const QJsonValue entries = info.value(QStringLiteral("entries"));
    listing.playlist =
        info.value(QStringLiteral("_type")).toString() == QLatin1String("playlist") || entries.isArray();
    if (!listing.playlist) {
        FeedEntry single = entry_of(info);
        if (const QString page = info.value(QStringLiteral("webpage_url")).toString(); !page.isEmpty())
            single.url = page;
        if (single.url.isEmpty())
            single.url = url;
        listing.entries << single;
        return listing;
    }
    QSet<QString> seen;
    for (const QJsonValue value : entries.toArray()) {
        if (listing.entries.size() >= limit)
            break;
        const FeedEntry e = entry_of(value.toObject());
        if (e.url.isEmpty() || seen.contains(e.id))
            continue;
        seen.insert(e.id);
        listing.entries << e;
    }
    return listing;
}

QSet<QString> read_archive_keys(const QString& path) {
    QSet<QString> keys;
    QFile file(path);
    if (file.size() > MAX_ARCHIVE_BYTES || !file.open(QIODevice::ReadOnly))
        return keys;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty())
            keys.insert(line);
    }
    return keys;
}

std::optional<QString> archive_path_for(const QVariantMap& options, const QString& folder) {
    if (!option_from_map(options, Opt::SkipDuplicates).toBool())
        return std::nullopt;
    const bool audio = option_from_map(options, Opt::AudioOnly).toBool();
    // The archives live beside the history, as the Downloader keeps them.
    return (folder.isEmpty() ? user_config_dir() : folder) +
           (audio ? QStringLiteral("/archive_audio.txt") : QStringLiteral("/archive_video.txt"));
}

QList<FeedEntry> new_entries(const Subscription& subscription, const FeedListing& listing,
                             const QSet<QString>& archive) {
    QList<FeedEntry> fresh;
    for (const FeedEntry& e : listing.entries) {
        if (subscription.is_known(e.id))
            continue;
        if (!e.archive_key.isEmpty() && archive.contains(e.archive_key))
            continue;
        fresh << e;
    }
    return fresh;
}

QList<FeedEntry> take_latest(Subscription& subscription, const FeedListing& listing, int latest) {
    QList<FeedEntry> fresh;
    for (const FeedEntry& e : listing.entries) {
        if (static_cast<int>(fresh.size()) < latest)
            fresh << e;
        else if (!subscription.is_known(e.id))
            subscription.known << e.id;
    }
    return fresh;
}

void apply_listing(Subscription& subscription, const FeedListing& listing, qint64 now_ms) {
    subscription.last_checked = now_ms;
    subscription.last_error = listing.error;
    if (listing.error.isEmpty() && !listing.title.isEmpty())
        subscription.title = listing.title;
}

bool record_entry_outcome(Subscription& subscription, const QString& entry_id, bool ok) {
    if (subscription.is_known(entry_id))
        return true;
    if (!ok) {
        const int failed = subscription.failures.value(entry_id) + 1;
        if (failed < FEED_ENTRY_ATTEMPTS) {
            subscription.failures.insert(entry_id, failed);
            return false;
        }
    }
    subscription.failures.remove(entry_id);
    subscription.known << entry_id;
    return true;
}

// ---- FeedListWorker ----

FeedListWorker::FeedListWorker(QString address, std::optional<QString> cookie_path, bool cookies_from_browser)
    : url(std::move(address))
    , _cookie_path(std::move(cookie_path))
    , _cookies_from_browser(cookies_from_browser) {
    qRegisterMetaType<FeedListing>();
}

void FeedListWorker::run() {
    FeedListing listing;
    listing.url = url;
    try {
        OptionRecord opts{{QStringLiteral("quiet"), true},
                          {QStringLiteral("no_warnings"), true},
                          {QStringLiteral("skip_download"), true},
                          {QStringLiteral("extract_flat"), true},
                          {QStringLiteral("playlistend"), FEED_LIST_LIMIT}};
        opts.merge(build_cookie_opts(_cookie_path, _cookies_from_browser, false, cookie_browser));
        Engine engine(opts);
        const QJsonValue result = _extract(engine, url, false);
        if (cancelled())
            return;
        if (!result.isObject())
            throw ToolError(tr("The download engine returned no information for %1").arg(url));
        listing = feed_listing_from_info(url, result.toObject());
    } catch (const std::exception& e) {
        if (cancelled())
            return;
        listing.error = error_text(e);
    }
    if (!cancelled())
        emit listed(listing);
}

// ---- FeedChecker ----

FeedChecker::FeedChecker(WorkerTracker& tracker, QObject* parent)
    : QObject(parent)
    , _tracker(tracker) {
    qRegisterMetaType<FeedListing>();
}

FeedChecker::~FeedChecker() {
    for (const auto& worker : std::as_const(_running)) {
        if (worker) {
            disconnect(worker, nullptr, this, nullptr);
            worker->cancel();
        }
    }
}

void FeedChecker::set_cookies(std::optional<QString> cookie_path, bool from_browser) {
    _cookie_path = std::move(cookie_path);
    _from_browser = from_browser;
}

bool FeedChecker::check(const QStringList& urls, int lanes) {
    if (_active)
        return false;
    _queue = urls;
    _lanes = std::max(1, lanes);
    _active = true;
    _kick();
    return true;
}

void FeedChecker::cancel() {
    if (!_active)
        return;
    _queue.clear();
    for (const auto& worker : std::as_const(_running)) {
        if (worker) {
            disconnect(worker, nullptr, this, nullptr);
            worker->cancel();
        }
    }
    _running.clear();
    _active = false;
    emit finished();
}

void FeedChecker::_kick() {
    _running.removeAll(nullptr);
    while (static_cast<int>(_running.size()) < _lanes && !_queue.isEmpty()) {
        auto* worker = new FeedListWorker(_queue.takeFirst(), _cookie_path, _from_browser);
        worker->cookie_browser = _browser;
        connect(worker, &FeedListWorker::listed, this,
                [this](const FeedListing& listing) { emit listed(listing); });
        connect(worker, &QThread::finished, this, [this, worker] {
            _running.removeAll(worker);
            worker->deleteLater();
            if (!_active)
                return;
            _kick();
        });
        _running << worker;
        _tracker.track(worker);
        worker->start();
    }
    if (_running.isEmpty() && _queue.isEmpty() && _active) {
        _active = false;
        emit finished();
    }
}

} // namespace orvella
