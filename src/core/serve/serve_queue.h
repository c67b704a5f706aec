#pragma once
// The queue, history and subscriptions of the home server: the same files as the window, run with
// the Downloader's options and lanes, unattended. No widget and no HTTP here: the web front reads
// and changes it through these calls and its signals.

#include <memory>
#include <optional>

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTimer>

#include "core/batch/batch_runner.h"
#include "core/batch/feed_check.h"
#include "core/batch/playlist_run.h"
#include "core/options/download_request.h"
#include "core/platform/worker_tracker.h"
#include "core/serve/podcast_feed.h"
#include "core/stores/download_queue.h"
#include "core/stores/history_store.h"
#include "core/stores/subscriptions.h"

namespace orvella {

class DownloadJob;
struct DownloadBatchContext;

/// What an addition from outside asks for beyond the addresses.
struct QueueRequest {
    QStringList urls;
    QString preset;      // a Downloader preset's name; empty: the Downloader's options
    ItemChoices choices; // the item dialog's choices, for every address of the request
};

class ServeQueue : public QObject {
    Q_OBJECT

public:
    /// Works on the files in `folder` (the per-user folder of the history).
    explicit ServeQueue(const QString& folder, QObject* parent = nullptr);
    ~ServeQueue() override;

    /// Loads the queue and the subscriptions, resumes what was running or waiting and checks the
    /// subscriptions, then every interval of the Subscriptions page. A notice for the log, if any.
    QStringList begin();
    /// Stops every engine now, keeping the partial files for the next start, and writes every file.
    void stop();

    // ---- the queue ----
    QJsonArray queue_json() const;
    QJsonObject item_json(const QueueItem& item) const;
    /// Adds the addresses not queued yet (failed ones wait again) and starts them when idle; the ids
    /// of the items asked for, or nothing with `error` when the request cannot be used.
    std::optional<QList<quint64>> add(const QueueRequest& request, QString* error);
    /// Takes an item out (a running one is stopped first); false when there is no such item.
    bool remove(quint64 id);
    /// A failed, cancelled or interrupted item waits again and starts when idle.
    bool retry(quint64 id);
    /// Starts the waiting and interrupted items; when there are none, the failed and cancelled ones.
    /// False when nothing could be started (`error` says why).
    bool start(QString* error);
    /// Stops the running batch; its items are marked cancelled.
    void cancel();
    bool running() const;

    // ---- history ----
    /// Records newest first; `query` matches the address, file name or title; `type` the record's type.
    QJsonArray history_json(const QString& query, const QString& type) const;
    /// The file of a history record by its id, when it is a file that is still there.
    std::optional<QString> history_file(const QString& record_id) const;
    HistoryStore& history() { return _history; }

    // ---- subscriptions ----
    QJsonArray subscriptions_json() const;
    /// Lists the address and follows it; its newest `latest` entries are queued. False (with
    /// `error`) when it is not a web address or followed already.
    /// `podcast`: the home server offers its downloaded entries as a feed.
    bool subscribe(const QString& url, int latest, bool podcast, QString* error);
    /// Turns the podcast feed of subscription `id` on or off; false when there is none.
    bool set_podcast_feed(const QString& id, bool on);
    /// The subscription of `id` when its podcast feed is on and `key` is the feed's secret.
    std::optional<Subscription> podcast(const QString& id, const QString& key) const;
    QList<PodcastEpisode> podcast_episodes(const Subscription& subscription) const;
    bool unsubscribe(const QString& id);
    /// Checks every subscription now; false when a check runs already or there is none.
    bool check_subscriptions();

signals:
    void item_changed(const QJsonObject& item);
    void item_removed(quint64 id);
    void history_added(const QJsonObject& record);
    void subscriptions_changed();
    /// A line for the log: what the service did on its own.
    void note(const QString& line);

private:
    void _connect_queue();
    void _connect_runner();
    QList<quint64> _runnable() const;
    bool _run(const QList<quint64>& ids, QString* error);
    /// One job, or a playlist's entries as jobs of their own.
    std::vector<std::unique_ptr<BatchJob>> _jobs_for(const QueueItem& item);
    /// Counts the playlists among `ids` not counted yet; true when that started (the batch follows).
    bool _inspect(const QList<quint64>& ids);
    void _on_inspected();
    void _on_playlist_finished(PlaylistRun* run, JobState state, const QString& text);
    void _drop_playlists();
    DownloadOptions _item_request(const QueueItem& item, const QString& staging) const;
    QString _staging_for(const QueueItem& item);
    int _job_index(quint64 id) const;
    void _on_item_event(quint64 id, const QJsonObject& event);
    void _on_item_ended(int index, JobState state, const QString& text);
    void _on_batch_finished(const BatchSummary& summary);
    void _start_when_idle();
    void _queue_entries(Subscription& subscription, const QList<FeedEntry>& entries);
    void _on_listed(const FeedListing& listing);
    void _save_subscriptions();
    void _restart_interval();
    QString _subscription_of(const QueueItem& item) const;
    QVariantMap _current_settings() const;
    QVariantMap _options_for(const Subscription& subscription) const;

    const QString _folder;
    WorkerTracker _tracker;
    HistoryStore _history;
    DownloadQueue _queue;
    SubscriptionStore _subscriptions;
    BatchRunner _runner;
    FeedChecker* _checker = nullptr;
    std::shared_ptr<DownloadBatchContext> _batch;
    EngineAbilities _abilities;
    bool _stopping = false;
    QSet<quint64> _remove_when_ended; // running items taken out: gone once their engine stopped
    struct Pending {
        QString subscription;
        QString entry;
    };
    QHash<QString, Pending> _entries; // queued subscription entries by address
    PlaylistInspection* _inspection = nullptr;
    QHash<QString, PlaylistListing> _listed; // counted for this batch, by address
    QSet<QString> _large;                    // large playlists among them: downloaded politely
    QHash<quint64, PlaylistRun*> _playlists; // playlists whose entries run in lanes, by queue item
    QTimer _interval;
};

} // namespace orvella
