#pragma once

#include <functional>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "core/batch/feed_check.h"
#include "core/stores/subscriptions.h"
#include "gui/pages/page.h"

class QLabel;
class QPushButton;

namespace orvella {

class CheckSchedule;
class FeedTable;
class NewFeedPanel;
class WorkerTracker;

/// The Subscriptions page: followed channels and playlists, checked at start-up, every interval
/// and on request; what is new goes to the Downloader's queue. GUI thread only. The page composes
/// its panels and runs the listings and checks.
class SubscriptionsPage : public Page {
    Q_OBJECT

public:
    /// `path` empty: the per-user subscriptions file.
    explicit SubscriptionsPage(WorkerTracker& tracker, const QString& path = QString(),
                               QWidget* parent = nullptr);

    bool busy() const override;
    /// Ctrl+Enter checks, as "Check now" does.
    void start_run() override { check_all(); }
    /// Checks every subscription now (the "Check now" button, the timer, a later start's request).
    void check_all();
    /// A queued entry ended in the Downloader: counted for the subscription it came from.
    void entry_finished(const QString& url, bool ok);

protected:
    void showEvent(QShowEvent* event) override;

signals:
    /// New entries of a subscription for the Downloader, with its options and its title.
    void queue_requested(const QStringList& urls, const QVariantMap& options, const QString& source);
    /// A check found `count` new entries of `title`.
    void new_entries_found(const QString& title, int count);

private:
    void _build_ui();
    void _add();
    void _on_add_listed(const FeedListing& listing);
    void _remove();
    /// The options dialog of the selected subscription.
    void _edit();
    void _on_more_listed(const QString& url, const FeedListing& listing, int latest);
    void _remember_titles(const FeedListing& listing);
    void _on_listed(const FeedListing& listing);
    void _on_check_finished();
    void _queue(Subscription& subscription, const QList<FeedEntry>& entries);
    void _refresh();
    void _save();
    void _set_busy_ui();
    /// Lists `url` in the background; `listed` is called with the result unless another began.
    void _list(const QString& url, std::function<void(const FeedListing&)> listed);

    WorkerTracker& _tracker;
    SubscriptionStore _store;
    FeedChecker* _checker = nullptr;
    QPointer<FeedListWorker> _adding;
    QVariantMap _adding_options;
    int _adding_latest = 0;
    // Queued entries by address: the subscription and the entry id they count for.
    struct Pending {
        QString subscription;
        QString entry;
    };
    QHash<QString, Pending> _pending;
    QHash<QString, int> _found_now;                  // new entries per subscription in the running check
    QHash<QString, QHash<QString, QString>> _titles; // entry titles by id, per subscription, this run

    NewFeedPanel* _new_feed = nullptr;
    FeedTable* feeds_list = nullptr;
    QPushButton* feed_edit_btn = nullptr;
    QPushButton* feed_remove_btn = nullptr;
    CheckSchedule* _schedule = nullptr;
    QPushButton* feed_check_btn = nullptr;
    QLabel* feed_status_label = nullptr;
};

} // namespace orvella
