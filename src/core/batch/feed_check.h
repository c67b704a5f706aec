#pragma once
// Checking followed channels and playlists: the engine's flat listing of each, and which of its
// entries are new.

#include <optional>

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/engine/engine_worker.h"
#include "core/stores/subscriptions.h"

namespace orvella {

class WorkerTracker;

/// The most entries a subscription downloads on adding.
inline constexpr int FEED_LATEST_MAX = 50;
/// Entries listed from each end of a channel or playlist: lists of up to twice as many are listed
/// whole, longer ones by both ends, so that entries added at either end are seen.
inline constexpr int FEED_LIST_END = 2500;
/// Listings that run at once.
inline constexpr int FEED_LANES = 4;

/// One entry of a listing.
struct FeedEntry {
    QString id;  // what the subscription remembers it by
    QString url; // what the Downloader downloads: without the engine's data unless the site needs it
    QString title;
    QString archive_key; // "extractor id" as the download archive has it; empty when unknown
};

/// What a listing found.
struct FeedListing {
    QString url;
    QString title;
    QList<FeedEntry> entries; // in the listing's order (mostly newest first)
    bool playlist = false;    // a channel or playlist; false: a single video
    QString error;            // the engine's text when the listing failed
};

/// The listing of an engine information record (flat, or of a single video).
FeedListing feed_listing_from_info(const QString& url, const QJsonObject& info);

/// The entries of `listing` that are neither known to `subscription` nor in `archive`.
QList<FeedEntry> new_entries(const Subscription& subscription, const FeedListing& listing,
                             const QSet<QString>& archive);
/// A subscription just added: its newest `latest` entries are new (returned), the rest known
/// (and remembered as never downloaded).
QList<FeedEntry> take_latest(Subscription& subscription, const FeedListing& listing, int latest);
/// The number of entries to download on adding raised afterwards to `latest`: the entries among
/// the newest `latest` of `listing` that were only remembered become new (returned, no longer known).
QList<FeedEntry> take_more_latest(Subscription& subscription, const FeedListing& listing, int latest);
/// Puts a listing's title, time and error into the subscription; failed listings change nothing else.
void apply_listing(Subscription& subscription, const FeedListing& listing, qint64 now_ms);
/// A download of an entry ended: done or skipped make it known; a failure counts, and after
/// FEED_ENTRY_ATTEMPTS failures it is given up (known). True when the entry is known now.
bool record_entry_outcome(Subscription& subscription, const QString& entry_id, bool ok);

/// The settings key of the hours between two checks of every subscription (window and service).
inline const QString FEED_INTERVAL_KEY = QStringLiteral("feeds/interval_hours");

/// How long one listing may take at most (milliseconds), unless the settings say otherwise.
inline constexpr qint64 FEED_LIST_TIME_LIMIT_MS = 120'000;
/// The time limit of one listing: the setting `subscriptions/list_time_limit_s` (seconds) when it
/// is a positive number, else FEED_LIST_TIME_LIMIT_MS.
qint64 feed_list_time_limit_ms();

/// What became of an entry a subscription remembers.
enum class FeedEntryState {
    Downloaded, // downloaded, or found in the download archive
    Remembered, // listed when the subscription was added, not downloaded
    Known,      // downloaded or remembered: a file of an earlier version does not say which
    Failed,     // its download failed; tried again at the next check
    GivenUp,    // failed FEED_ENTRY_ATTEMPTS times
    Queued,     // waiting or running in the Downloader (known to the window only)
};

struct FeedEntryStatus {
    QString id;
    FeedEntryState state = FeedEntryState::Known;
    int failures = 0;
};

/// Every entry the subscription remembers: those that failed and are tried again first, then the
/// known ones, the latest known first.
QList<FeedEntryStatus> feed_entry_states(const Subscription& subscription);

/// Lists one address with the engine's flat listing, FEED_LIST_END entries from each end.
class FeedListWorker : public EngineWorker {
    Q_OBJECT

public:
    explicit FeedListWorker(QString url, std::optional<QString> cookie_path = std::nullopt,
                            bool cookies_from_browser = false);

    const QString url;
    QString cookie_browser = QStringLiteral("chrome"); // the engine's name of the browser; set before start

    /// A listing that has not ended after `ms` is stopped and fails with a hint. Before start().
    void set_time_limit(qint64 ms) { _time_limit_ms = ms; }

signals:
    void listed(const orvella::FeedListing& listing);

protected:
    void run() override;

private:
    const std::optional<QString> _cookie_path;
    const bool _cookies_from_browser;
    qint64 _time_limit_ms; // read on the worker's thread only after start()
};

/// Lists several addresses, up to `lanes` at once, each worker registered with the tracker.
/// GUI (or main) thread only.
class FeedChecker : public QObject {
    Q_OBJECT

public:
    explicit FeedChecker(WorkerTracker& tracker, QObject* parent = nullptr);
    ~FeedChecker() override;

    /// Starts listing `urls`; refused (false) while a check runs.
    bool check(const QStringList& urls, int lanes = FEED_LANES);
    bool running() const { return _active; }
    /// Stops every listing; `finished` follows at once.
    void cancel();
    void set_cookies(std::optional<QString> cookie_path, bool from_browser);
    /// The engine's name of the browser whose cookies are read.
    void set_cookie_browser(QString browser) { _browser = std::move(browser); }

signals:
    void listed(const orvella::FeedListing& listing);
    void finished();

private:
    void _kick();

    WorkerTracker& _tracker;
    QStringList _queue;
    QList<QPointer<FeedListWorker>> _running;
    std::optional<QString> _cookie_path;
    bool _from_browser = false;
    QString _browser = QStringLiteral("chrome");
    int _lanes = FEED_LANES;
    bool _active = false;
};

} // namespace orvella

Q_DECLARE_METATYPE(orvella::FeedListing)
