/*
 * Turns the list of subscriptions into JSON and back, and lets two writers share one file without
 * losing each other's entries. Reading builds a Subscription from each array item, cleans its
 * entry ids and drops repeated addresses. The store keeps the list in memory together with the
 * addresses removed since the last load or successful save. Saving takes a lock, reads the file
 * again, merges it with the list and writes the result. Subscriptions found only on disk go into
 * the file but not into the store's own list, which shows them after the next load().
 */
#include "core/stores/subscriptions.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLockFile>

#include "core/platform/environment.h"
#include "core/platform/json_file.h"
#include "core/text/address_text.h"

namespace orvella {

namespace {

constexpr int FILE_VERSION = 1;
constexpr qint64 MAX_FILE_BYTES = 16 * 1024 * 1024;
// The calling thread can block this long on a busy lock before the save gives up.
constexpr int LOCK_WAIT_MS = 5000;

// Optional fields are left out exactly when from_json() would fill in the same value for an absent
// key, such as 0 for "found" or -1 for "latest", so a round trip keeps them.
QJsonObject to_json(const Subscription& s) {
    QJsonObject o;
    o.insert(QStringLiteral("url"), s.url);
    o.insert(QStringLiteral("title"), s.title);
    o.insert(QStringLiteral("options"), QJsonObject::fromVariantMap(s.options));
    o.insert(QStringLiteral("added"), s.added);
    o.insert(QStringLiteral("last_checked"), s.last_checked);
    o.insert(QStringLiteral("last_error"), s.last_error);
    o.insert(QStringLiteral("known"), QJsonArray::fromStringList(s.known));
    if (!s.failures.isEmpty()) {
        QJsonObject failures;
        for (auto it = s.failures.cbegin(); it != s.failures.cend(); ++it)
            failures.insert(it.key(), it.value());
        o.insert(QStringLiteral("failures"), failures);
    }
    if (s.found > 0)
        o.insert(QStringLiteral("found"), s.found);
    // An empty list is still written here, because on reading the mere presence of the array sets
    // passed_kept.
    if (s.passed_kept)
        o.insert(QStringLiteral("passed"), QJsonArray::fromStringList(s.passed));
    if (s.latest >= 0)
        o.insert(QStringLiteral("latest"), s.latest);
    // Left out when off, so that files of subscriptions without a feed stay as they were.
    if (s.podcast) {
        o.insert(QStringLiteral("podcast"), true);
        o.insert(QStringLiteral("feed_key"), s.feed_key);
    }
    return o;
}

std::optional<Subscription> from_json(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    Subscription s;
    s.url = o.value(QStringLiteral("url")).toString();
    // A value that is not an object became an empty object above and has no address either. Both
    // cases give nullopt, which read_file() treats as damage.
    if (!value.isObject() || !is_web_address(s.url))
        return std::nullopt;
    s.title = o.value(QStringLiteral("title")).toString();
    s.options = o.value(QStringLiteral("options")).toObject().toVariantMap();
    // toInteger() reads 64 bits; milliseconds since the epoch do not fit an int, and toInt() would
    // fall back to 0.
    s.added = o.value(QStringLiteral("added")).toInteger();
    s.last_checked = o.value(QStringLiteral("last_checked")).toInteger();
    s.last_error = o.value(QStringLiteral("last_error")).toString();
    // Entries known by an address written with the engine's data match their clean form.
    QSet<QString> known;
    // The set answers the lookups while the list keeps the order of the file. Two ids that differ
    // only in the engine's data become one, at the place of the first.
    for (const QJsonValue entry : o.value(QStringLiteral("known")).toArray()) {
        const QString id = without_engine_data(entry.toString());
        if (entry.isString() && !known.contains(id)) {
            known.insert(id);
            s.known << id;
        }
    }
    const QJsonObject failures = o.value(QStringLiteral("failures")).toObject();
    for (auto it = failures.constBegin(); it != failures.constEnd(); ++it) {
        const QString id = without_engine_data(it.key());
        // Two stored keys can have the same clean form. The higher count wins, so 1 and 2 give 2,
        // whatever order the keys come in.
        s.failures.insert(id, std::max(s.failures.value(id), it.value().toInt()));
    }
    s.found = o.value(QStringLiteral("found")).toInt();
    // Older files did not say which known entries were never downloaded.
    s.passed_kept = o.value(QStringLiteral("passed")).isArray();
    for (const QJsonValue entry : o.value(QStringLiteral("passed")).toArray()) {
        const QString id = without_engine_data(entry.toString());
        // Keeps `passed` a part of `known`, which is why `known` has to be read first.
        if (entry.isString() && known.contains(id) && !s.passed.contains(id))
            s.passed << id;
    }
    s.latest = o.value(QStringLiteral("latest")).toInt(-1);
    s.feed_key = o.value(QStringLiteral("feed_key")).toString();
    // A feed without its secret could not be reached: it counts as off.
    s.podcast = o.value(QStringLiteral("podcast")).toBool() && !s.feed_key.isEmpty();
    return s;
}

// One unusable item marks the file as damaged, yet the others are still returned. `keep_damaged`
// is true for a load and false for the second reading during a save.
SubscriptionLoad read_file(const QString& path, bool keep_damaged) {
    SubscriptionLoad result;
    const QJsonArray items =
        read_store_items(path, MAX_FILE_BYTES, FILE_VERSION, keep_damaged, result, &result.newer);
    bool bad = false;
    QSet<QString> seen;
    for (const QJsonValue value : items) {
        const auto s = from_json(value);
        if (!s) {
            bad = true;
            continue;
        }
        // The first item with an address wins; a repeated one is dropped without counting as
        // damage.
        if (seen.contains(s->url))
            continue;
        seen.insert(s->url);
        result.items << *s;
    }
    if (bad)
        mark_damaged(path, keep_damaged, result);
    return result;
}

} // namespace

QString without_engine_data(const QString& address) {
    // Cuts at the first mark, so "x#__youtubedl_smuggle=y" becomes "x" and an address already
    // clean comes back unchanged.
    const qsizetype at = address.indexOf(ENGINE_DATA_MARK);
    return at < 0 ? address : address.left(at);
}

QString subscriptions_default_path() {
    return user_config_dir() + QStringLiteral("/subscriptions.json");
}

SubscriptionLoad subscriptions_load(const QString& path) {
    return read_file(path, true);
}

bool subscriptions_save_merged(const QString& path, const QList<Subscription>& items,
                               const QSet<QString>& removed) {
    // Held until the function returns, so that reading, merging and writing form one step for
    // writers that take the same lock. Its path is made from the folder alone, not from the file
    // name.
    QLockFile lock(store_lock_path(QFileInfo(path).absolutePath()));
    if (!lock.tryLock(LOCK_WAIT_MS))
        return false;
    QList<Subscription> merged = items;
    const SubscriptionLoad theirs = read_file(path, false);
    if (theirs.newer)
        return false;
    for (const Subscription& other : theirs.items) {
        auto mine = std::find_if(merged.begin(), merged.end(),
                                 [&other](const Subscription& s) { return s.url == other.url; });
        // A subscription found only on disk was either added by another writer or removed here;
        // `removed` is what tells the two apart.
        if (mine == merged.end()) {
            if (!removed.contains(other.url))
                merged << other;
            continue;
        }
        // An entry either writer downloaded is no longer one only remembered.
        if (other.passed_kept) {
            const QSet<QString> still_passed(other.passed.cbegin(), other.passed.cend());
            // Drops an id that the disk knows but no longer lists as passed. With a and b passed
            // here, and a and b known but only b passed on disk, b remains. An id the disk does
            // not know stays.
            mine->passed.removeIf(
                [&](const QString& id) { return !still_passed.contains(id) && other.known.contains(id); });
        }
        // Entries the other writer downloaded must not come back as new here.
        QSet<QString> known(mine->known.cbegin(), mine->known.cend());
        // Joins the lists without repeats: a, b here and b, c on disk give a, b, c. Title,
        // options, failures and the other fields keep the values from `items`.
        for (const QString& id : other.known) {
            if (!known.contains(id)) {
                known.insert(id);
                mine->known << id;
            }
        }
    }
    QJsonArray array;
    for (const Subscription& s : std::as_const(merged))
        array.append(to_json(s));
    QJsonObject root;
    root.insert(QStringLiteral("version"), FILE_VERSION);
    root.insert(QStringLiteral("items"), array);
    return write_json_file(path, root);
}

SubscriptionStore::SubscriptionStore(QString path)
    : _path(std::move(path)) {}

// Replaces the list and forgets the noted removals, so unsaved changes are lost and pointers from
// find() no longer hold.
void SubscriptionStore::load() {
    const SubscriptionLoad loaded = subscriptions_load(_path);
    _items = loaded.items;
    _removed.clear();
    _read_only = loaded.newer;
    _notice.clear();
    if (loaded.newer)
        _notice = QCoreApplication::translate(
                      "orvella::Subscriptions",
                      "The subscriptions file %1 was written by a newer version of this program; it "
                      "is left as it is and changes are not saved.")
                      .arg(_path);
    else if (loaded.damaged && !loaded.kept_as.isEmpty())
        _notice = QCoreApplication::translate(
                      "orvella::Subscriptions",
                      "The subscriptions file could not be read in full; it was kept as %1.")
                      .arg(loaded.kept_as);
    else if (loaded.damaged)
        _notice = QCoreApplication::translate("orvella::Subscriptions",
                                              "The subscriptions file %1 could not be read.")
                      .arg(_path);
}

bool SubscriptionStore::save() {
    if (_read_only)
        return false;
    if (!subscriptions_save_merged(_path, _items, _removed)) {
        _notice = QCoreApplication::translate("orvella::Subscriptions",
                                              "The subscriptions could not be saved to %1.")
                      .arg(_path);
        return false;
    }
    // Cleared only after a successful write. After a failed one the addresses must stay noted, or
    // the next save would take those subscriptions back from the disk.
    _removed.clear();
    return true;
}

// The pointer leads into the list itself: edits through it are saved by the next save(), but
// add(), remove() or load() can leave it dangling.
Subscription* SubscriptionStore::find(const QString& url) {
    for (Subscription& s : _items) {
        if (s.url == url)
            return &s;
    }
    return nullptr;
}

bool SubscriptionStore::add(const Subscription& subscription) {
    if (find(subscription.url) != nullptr)
        return false;
    _items << subscription;
    // An address followed again must not stay noted as removed.
    _removed.remove(subscription.url);
    return true;
}

bool SubscriptionStore::remove(const QString& url) {
    for (qsizetype i = 0; i < _items.size(); ++i) {
        if (_items[i].url == url) {
            _items.removeAt(i);
            // Without this note the merge in save() would find the subscription on disk and keep
            // it.
            _removed.insert(url);
            return true;
        }
    }
    return false;
}

} // namespace orvella
