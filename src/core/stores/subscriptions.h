#pragma once
// Followed channels and playlists, kept in subscriptions.json beside the history.

#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "core/platform/json_file.h"

namespace orvella {

/// What the engine appends to an entry's address to hand data to its own next step.
inline const QString ENGINE_DATA_MARK = QStringLiteral("#__youtubedl_smuggle=");

/// `address` without the engine's data after ENGINE_DATA_MARK: the address users see and
/// entries are compared by.
QString without_engine_data(const QString& address);

/// Failed checks after which an entry that keeps failing is given up (marked known).
inline constexpr int FEED_ENTRY_ATTEMPTS = 3;

/// One followed channel or playlist.
struct Subscription {
    QString url;
    QString title;                // from the engine; the address until the first listing
    QVariantMap options;          // Downloader options map; empty: the Downloader's current options
    qint64 added = 0;             // milliseconds since the epoch
    qint64 last_checked = 0;      // milliseconds since the epoch; 0: never
    QString last_error;           // the engine's text of the last failed listing
    QStringList known;            // entry ids that are downloaded, skipped or given up
    QHash<QString, int> failures; // entry id -> failed downloads so far (FEED_ENTRY_ATTEMPTS: given up)
    int found = 0;                // new entries the last check found
    QStringList passed;           // known entries only remembered on adding, never downloaded
    bool passed_kept = true;      // false when read from a file written before `passed` was kept
    int latest = -1;              // entries downloaded on adding; -1: not recorded
    bool podcast = false;         // the home server offers its downloaded entries as a podcast feed
    QString feed_key;             // the secret in the feed's address; made when the feed is turned on

    bool is_known(const QString& entry_id) const { return known.contains(entry_id); }
};

/// Result of reading the file.
struct SubscriptionLoad : StoreLoad {
    QList<Subscription> items;
    bool newer = false; // written by a newer version: left as it is, and not written over
};

/// `subscriptions.json` in the per-user folder.
QString subscriptions_default_path();
/// Reads the file; a damaged one is copied aside first.
SubscriptionLoad subscriptions_load(const QString& path);
/// Writes `items` atomically under the lock the history uses, merged with what another writer put
/// there meanwhile: subscriptions on disk that are neither among `items` nor in `removed` are
/// kept, and the known entries of both are joined. False when the lock or the write failed, or
/// the file on disk is of a newer version; nothing was changed then.
bool subscriptions_save_merged(const QString& path, const QList<Subscription>& items,
                               const QSet<QString>& removed);

/// The subscriptions of one file, as a program run sees them. Not thread-safe.
class SubscriptionStore {
public:
    explicit SubscriptionStore(QString path = subscriptions_default_path());

    /// Reads the file; what the user should hear about it goes to `notice` (once per load).
    void load();
    /// Writes the file; false (with `notice` saying why) when it could not be written.
    bool save();

    const QString& path() const { return _path; }
    QString notice() const { return _notice; }
    /// Whether the file is of a newer version: it is never written then.
    bool read_only() const { return _read_only; }

    QList<Subscription>& items() { return _items; }
    const QList<Subscription>& items() const { return _items; }
    Subscription* find(const QString& url);
    /// Adds a subscription; false when its address is followed already.
    bool add(const Subscription& subscription);
    /// Removes the subscription of `url`; false when there is none.
    bool remove(const QString& url);

private:
    QString _path;
    QList<Subscription> _items;
    QSet<QString> _removed;
    QString _notice;
    bool _read_only = false;
};

} // namespace orvella
