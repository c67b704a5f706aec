/*
 * Turns the engine's listing of an address into entries with lasting ids and works out which of
 * them a subscription has yet to download. FeedChecker queues the addresses and runs one
 * FeedListWorker per address on its own thread; the resulting FeedListing comes back by signal,
 * carrying the address it belongs to. The functions that take a Subscription only edit the object
 * given, chiefly its known, passed and failures. An id in known is left out of new_entries, and
 * one that is also in passed was skipped rather than downloaded.
 */
#include "core/batch/feed_check.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#include "core/constants.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/history_store.h"
#include "core/text/error_text.h"

namespace orvella {

namespace {

// The data the engine hands along inside an entry's address; form encoded, "+" for a space.
QJsonObject engine_data(const QString& url) {
    const qsizetype at = url.indexOf(ENGINE_DATA_MARK);
    if (at < 0)
        return {};
    QByteArray encoded = url.mid(at + ENGINE_DATA_MARK.size()).toUtf8();
    // Plus signs must go before the percent decoding, or a real plus would be lost: "a+b%2Bc"
    // becomes "a b+c". Text that is no JSON object yields an empty object, the same as an address
    // without data.
    encoded.replace('+', ' ');
    return QJsonDocument::fromJson(QUrl::fromPercentEncoding(encoded).toUtf8()).object();
}

// The id the engine gives a direct link when the archive is on: its address without the fragment
// (which no server sees), as the engine's metadata rule makes it.
QString generic_id(const QString& url) {
    return url.section(QLatin1Char('#'), 0, 0);
}

// Chooses what an entry is remembered by: the record's own id first, then the id inside the
// address's data, then the bare address. The archive key has to match the text the download
// archive holds, so it is built separately from the id.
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
    QJsonObject data = engine_data(e.url);
    // The generic extractor passes a feed item's own id this way; the subscription remembers it
    // itself, so the entry is downloaded by its clean address. Other data (headers a site wants)
    // stays: the download needs it.
    const QString item_id = data.take(QStringLiteral("force_videoid")).toString();
    // The item's id was taken out above, so other data alone decides whether the address keeps its
    // tail.
    if (data.isEmpty())
        e.url = without_engine_data(e.url);
    if (!id.isEmpty()) {
        e.id = id;
        // An "ie_key" of "Vimeo" with id "123" gives "vimeo 123". Without an extractor name the
        // key stays empty and new_entries goes by the id alone.
        if (!extractor.isEmpty())
            e.archive_key = extractor.toLower() + QLatin1Char(' ') + id;
    } else if (!item_id.isEmpty()) {
        e.id = item_id;
        // What the download archive gets from the address downloaded.
        e.archive_key = QStringLiteral("generic ") + (data.isEmpty() ? generic_id(e.url) : item_id);
    } else {
        // The data is left out of the id so that a change in it does not make the entry look new.
        e.id = without_engine_data(e.url);
    }
    return e;
}

} // namespace

FeedListing feed_listing_from_info(const QString& url, const QJsonObject& info) {
    FeedListing listing;
    listing.url = url;
    listing.title = info.value(QStringLiteral("title")).toString().trimmed();
    const QJsonValue entries = info.value(QStringLiteral("entries"));
    // Either sign is enough, so a channel with an empty entries array is still a playlist, just
    // one without entries.
    listing.playlist =
        info.value(QStringLiteral("_type")).toString() == QLatin1String("playlist") || entries.isArray();
    if (!listing.playlist) {
        FeedEntry single = entry_of(info);
        // The page address wins over the record's own; the address asked for fills in when neither
        // is there.
        if (const QString page = info.value(QStringLiteral("webpage_url")).toString(); !page.isEmpty())
            single.url = page;
        if (single.url.isEmpty())
            single.url = url;
        listing.entries << single;
        return listing;
    }
    QSet<QString> seen;
    for (const QJsonValue value : entries.toArray()) {
        const FeedEntry e = entry_of(value.toObject());
        // An element that is not an object reads as an empty record and is dropped here for want
        // of an address. Of entries with the same id the first one stays, which keeps the
        // listing's order that take_latest counts by.
        if (e.url.isEmpty() || seen.contains(e.id))
            continue;
        seen.insert(e.id);
        listing.entries << e;
    }
    return listing;
}

// Changes nothing in the subscription: an entry is returned at each check until
// record_entry_outcome makes it known or the archive has it.
QList<FeedEntry> new_entries(const Subscription& subscription, const FeedListing& listing,
                             const QSet<QString>& archive) {
    const QSet<QString> known(subscription.known.cbegin(), subscription.known.cend());
    QList<FeedEntry> fresh;
    for (const FeedEntry& e : listing.entries) {
        if (known.contains(e.id))
            continue;
        if (!e.archive_key.isEmpty() && archive.contains(e.archive_key))
            continue;
        fresh << e;
    }
    return fresh;
}

// With five entries and `latest` 2, the first two are returned and the other three go into both
// known and passed. The returned ones are not marked here; their download's outcome does that. A
// `latest` of 0 returns none and marks them all.
QList<FeedEntry> take_latest(Subscription& subscription, const FeedListing& listing, int latest) {
    QSet<QString> known(subscription.known.cbegin(), subscription.known.cend());
    QList<FeedEntry> fresh;
    for (const FeedEntry& e : listing.entries) {
        if (static_cast<int>(fresh.size()) < latest) {
            fresh << e;
        } else if (!known.contains(e.id)) {
            // The set follows the list, so an id is not appended to known twice.
            known.insert(e.id);
            subscription.known << e.id;
            subscription.passed << e.id;
        }
    }
    subscription.latest = latest;
    return fresh;
}

// Raising 2 to 4 looks at the first four entries: the two downloaded earlier are not in passed and
// are left alone, the next two are returned. Places are counted in the listing as it is now, so
// entries published since take up some of them.
QList<FeedEntry> take_more_latest(Subscription& subscription, const FeedListing& listing, int latest) {
    QList<FeedEntry> more;
    const QSet<QString> passed(subscription.passed.cbegin(), subscription.passed.cend());
    for (qsizetype i = 0; i < listing.entries.size() && i < latest; ++i) {
        const FeedEntry& e = listing.entries.at(i);
        if (!passed.contains(e.id))
            continue;
        more << e;
        // Both lists must lose the id: left in known, new_entries would not offer it again should
        // its download fail.
        subscription.passed.removeAll(e.id);
        subscription.known.removeAll(e.id);
    }
    subscription.latest = latest;
    return more;
}

QList<FeedEntryStatus> feed_entry_states(const Subscription& subscription) {
    QList<FeedEntryStatus> states;
    const QSet<QString> known(subscription.known.cbegin(), subscription.known.cend());
    const QSet<QString> passed(subscription.passed.cbegin(), subscription.passed.cend());
    QStringList failing;
    // An entry given up has a failure count and is known too; it is left to the second loop so
    // that it appears once.
    for (auto it = subscription.failures.cbegin(); it != subscription.failures.cend(); ++it) {
        if (!known.contains(it.key()))
            failing << it.key();
    }
    failing.sort();
    for (const QString& id : std::as_const(failing))
        states << FeedEntryStatus{id, FeedEntryState::Failed, subscription.failures.value(id)};
    for (auto it = subscription.known.crbegin(); it != subscription.known.crend(); ++it) {
        const int failures = subscription.failures.value(*it);
        FeedEntryState state = FeedEntryState::Downloaded;
        // The failure count is tested first because it is what tells a given-up entry from a
        // downloaded one. Downloaded is claimed only when the subscription kept track of what it
        // passed over.
        if (failures >= FEED_ENTRY_ATTEMPTS)
            state = FeedEntryState::GivenUp;
        else if (passed.contains(*it))
            state = FeedEntryState::Remembered;
        else if (!subscription.passed_kept)
            state = FeedEntryState::Known;
        states << FeedEntryStatus{*it, state, failures};
    }
    return states;
}

// The time moves on after a failed listing too, and a good one clears the earlier error. An empty
// title leaves the stored one in place.
void apply_listing(Subscription& subscription, const FeedListing& listing, qint64 now_ms) {
    subscription.last_checked = now_ms;
    subscription.last_error = listing.error;
    if (listing.error.isEmpty() && !listing.title.isEmpty())
        subscription.title = listing.title;
}

bool record_entry_outcome(Subscription& subscription, const QString& entry_id, bool ok) {
    // A second report for a known entry changes nothing, so known gets no duplicate and the
    // failure count stays.
    if (subscription.is_known(entry_id))
        return true;
    if (!ok) {
        const int failed = subscription.failures.value(entry_id) + 1;
        // The count stays with an entry given up: it says why the entry is known.
        subscription.failures.insert(entry_id, std::min(failed, FEED_ENTRY_ATTEMPTS));
        // The last permitted failure does not return here: it goes on to the lines that make the
        // entry known.
        if (failed < FEED_ENTRY_ATTEMPTS)
            return false;
    } else {
        subscription.failures.remove(entry_id);
    }
    // Left in passed, the entry would show as Remembered and take_more_latest would hand it out
    // again.
    subscription.passed.removeAll(entry_id);
    subscription.known << entry_id;
    return true;
}

qint64 feed_list_time_limit_ms() {
    const QSettings settings(ORG_NAME, APP_NAME);
    // A missing or non-numeric setting reads as 0 and so gives the default; 90 gives 90'000 ms.
    const qint64 seconds = settings.value(QStringLiteral("subscriptions/list_time_limit_s")).toLongLong();
    return seconds > 0 ? seconds * 1000 : FEED_LIST_TIME_LIMIT_MS;
}

// ---- FeedListWorker ----

FeedListWorker::FeedListWorker(QString address, std::optional<QString> cookie_path, bool cookies_from_browser)
    : url(std::move(address))
    , _cookie_path(std::move(cookie_path))
    , _cookies_from_browser(cookies_from_browser)
    , _time_limit_ms(feed_list_time_limit_ms()) {
    // The listing travels to the receiver's thread in a queued signal, which needs the type
    // registered.
    qRegisterMetaType<FeedListing>();
}

// Emits `listed` once, with the entries or with an error text, and not at all when cancelled.
// Exceptions end here, since none may leave a thread's run().
void FeedListWorker::run() {
    FeedListing listing;
    listing.url = url;
    try {
        // With FEED_LIST_END at 2500 the item range reads "1:2500,-2500:", the first and the last
        // 2500.
        OptionRecord opts{{QStringLiteral("quiet"), true},
                          {QStringLiteral("no_warnings"), true},
                          {QStringLiteral("skip_download"), true},
                          {QStringLiteral("extract_flat"), true},
                          {QStringLiteral("playlist_items"), QStringLiteral("1:%1,-%1:").arg(FEED_LIST_END)}};
        opts.merge(build_cookie_opts(_cookie_path, _cookies_from_browser, false, cookie_browser));
        Engine engine(opts);
        // A site that sends a byte now and then would hold the whole check: a listing has an end.
        QElapsedTimer clock;
        clock.start();
        bool too_long = false;
        // The flag records that the clock caused the abort, which the exception itself is not
        // asked for.
        engine.set_watch([&] {
            too_long = clock.elapsed() >= _time_limit_ms;
            return too_long;
        });
        QJsonValue result;
        try {
            result = _extract(engine, url, false);
        } catch (const EngineAborted&) {
            // Only a pure timeout gets the hint below; a cancellation goes to the outer handler,
            // which stays silent.
            if (!too_long || cancelled())
                throw;
            // Whole minutes as minutes, else seconds rounded up.
            const qint64 ms = _time_limit_ms;
            // 120'000 ms reads as 2 minutes, 90'000 as 90 seconds and 1'500 as 2 seconds.
            const bool minutes = ms >= 60'000 && ms % 60'000 == 0;
            const qint64 n = minutes ? ms / 60'000 : (ms + 999) / 1000;
            const QString span = minutes ? (n == 1 ? tr("1 minute") : tr("%1 minutes").arg(n))
                                         : (n == 1 ? tr("1 second") : tr("%1 seconds").arg(n));
            throw ToolError(tr("The listing was stopped after %1: the site answers too slowly. Try again "
                               "later.")
                                .arg(span));
        }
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
            // The threads are not waited for here, so the connections are cut before the cancel.
            disconnect(worker, nullptr, this, nullptr);
            worker->cancel();
        }
    }
}

// Applies to workers made afterwards; a running one keeps the values it was built with.
void FeedChecker::set_cookies(std::optional<QString> cookie_path, bool from_browser) {
    _cookie_path = std::move(cookie_path);
    _from_browser = from_browser;
}

bool FeedChecker::check(const QStringList& urls, int lanes) {
    if (_active)
        return false;
    _queue = urls;
    // With no lane at all _kick would start nothing and the check would not end.
    _lanes = std::max(1, lanes);
    _active = true;
    // For an empty list `finished` is emitted in this call, before check returns, so receivers
    // connect beforehand.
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
    // The state is reset before the signal so that a receiver of `finished` can start the next
    // check at once.
    _running.clear();
    _active = false;
    emit finished();
}

// Fills the free lanes and ends the check when nothing is left. With five addresses and four
// lanes, four start now, the fifth when one of them ends, and `finished` comes after the last.
void FeedChecker::_kick() {
    // A worker deleted elsewhere leaves a null pointer that would go on taking up a lane.
    _running.removeAll(nullptr);
    while (static_cast<int>(_running.size()) < _lanes && !_queue.isEmpty()) {
        auto* worker = new FeedListWorker(_queue.takeFirst(), _cookie_path, _from_browser);
        worker->cookie_browser = _browser;
        connect(worker, &FeedListWorker::listed, this,
                [this](const FeedListing& listing) { emit listed(listing); });
        // The thread emits this after `listed`, so a worker's listing is passed on before its lane
        // is refilled or the check ends.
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
