#pragma once
// A subscription's downloaded entries as a podcast feed (RSS 2.0), for the home server. A podcast
// app cannot send the service's token, so each feed has a secret of its own in its address: it
// opens that one feed and its files, nothing else, and turning the feed off and on again makes a
// new one.

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>

#include "core/stores/subscriptions.h"

namespace orvella {

/// The history record's field that names the subscription an entry was downloaded for.
inline const QString RECORD_SUBSCRIPTION = QStringLiteral("subscription");

/// One subscription's id in the API and in its feed's address: stable for its address.
QString subscription_id(const QString& url);
/// "/feeds/<id>.xml?key=<secret>": the feed's address on the service; empty when it is off.
QString podcast_feed_path(const Subscription& subscription);

/// Turns the feed on (with a new secret, unless it has one) or off (its secret forgotten).
void set_podcast(Subscription& subscription, bool on);

/// The media type a player knows a file by, from its extension; empty when it is none of those.
QByteArray media_type_of(const QString& path);

/// One downloaded entry of a feed.
struct PodcastEpisode {
    QString record_id; // the history record it is served by
    QString title;
    QString path;
    qint64 size = 0;
    qint64 time = 0; // seconds since the epoch
    QByteArray type;
};

/// The episodes of `subscription_url` among history `records` (newest first): completed downloads
/// whose file is still there, each file once. `id_of` gives a record's id.
QList<PodcastEpisode> podcast_episodes(const QJsonArray& records, const QString& subscription_url,
                                       QString (*id_of)(const QJsonObject&));

/// The feed's RSS; `base` is the service's address as the app reached it ("http://host:port"),
/// `feed_path` the feed's own path, `key` the feed's secret, carried by every address in it.
QByteArray podcast_rss(const Subscription& subscription, const QList<PodcastEpisode>& episodes,
                       const QString& base, const QString& feed_path, const QString& key);

} // namespace orvella
