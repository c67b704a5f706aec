/*
 * Runs the page of followed channels and playlists: it lists addresses, keeps the results in
 * _store and hands entries to the Downloader through queue_requested(). Adding an address or
 * raising a latest number uses one worker of the page's own, held in _adding, while regular checks
 * go through _checker. Queued entries wait in _pending until entry_finished() reports how each
 * ended, and only then is the outcome recorded in the subscription. Handlers look a subscription
 * up by address each time, since the list can change while a worker or a dialog is running.
 */
#include "gui/pages/subscriptions_page.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "core/constants.h"
#include "core/engine/download_archive.h"
#include "core/options/download_request.h"
#include "core/platform/worker_tracker.h"
#include "core/text/address_text.h"
#include "core/text/error_hints.h"
#include "core/text/error_text.h"
#include "core/text/plain_text.h"
#include "gui/pages/subscription_dialog.h"
#include "gui/pages/subscriptions/check_schedule.h"
#include "gui/pages/subscriptions/feed_table.h"
#include "gui/pages/subscriptions/new_feed_panel.h"
#include "gui/widgets/named.h"

namespace orvella {

// The order matters: _build_ui() makes the widgets the later calls use, and the store is loaded
// before _refresh() shows it. The interval starts last, so the first automatic check comes one
// full interval after the page is made.
SubscriptionsPage::SubscriptionsPage(WorkerTracker& tracker, const QString& path, QWidget* parent)
    : Page(parent)
    , _tracker(tracker)
    , _store(path.isEmpty() ? subscriptions_default_path() : path) {
    setObjectName(QStringLiteral("subscriptions_page"));
    _checker = new FeedChecker(_tracker, this);
    connect(_checker, &FeedChecker::listed, this, &SubscriptionsPage::_on_listed);
    connect(_checker, &FeedChecker::finished, this, &SubscriptionsPage::_on_check_finished);
    _build_ui();
    _store.load();
    _schedule->restore();
    _new_feed->restore();
    _refresh();
    if (!_store.notice().isEmpty())
        feed_status_label->setText(_store.notice());
    connect(_schedule, &CheckSchedule::due, this, &SubscriptionsPage::check_all);
    _schedule->restart();
}

// Counts both kinds of listing, the regular check and the page's own worker, but not entries still
// waiting in _pending.
bool SubscriptionsPage::busy() const {
    return _checker->running() || (_adding && _adding->isRunning());
}

void SubscriptionsPage::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);

    _new_feed = new NewFeedPanel();
    layout->addWidget(_new_feed);
    feeds_list = new FeedTable();
    layout->addWidget(feeds_list, 1);

    auto* list_row = new QHBoxLayout();
    feed_edit_btn = named(new QPushButton(tr("Edit\u2026")), "feed_edit_btn",
                          tr("Change the selected subscription's format, folder and latest entries, and "
                             "see what became of its entries (or double-click its row)"));
    list_row->addWidget(feed_edit_btn);
    feed_remove_btn = named(new QPushButton(tr("Remove")), "feed_remove_btn",
                            tr("Stop following the selected subscriptions; downloaded files stay"));
    _schedule = new CheckSchedule();
    list_row->addWidget(feed_remove_btn);
    list_row->addSpacing(12);
    list_row->addWidget(_schedule);
    list_row->addStretch();
    layout->addLayout(list_row);

    QVBoxLayout* footer = _make_footer(layout);
    auto* footer_row = new QHBoxLayout();
    feed_check_btn = named(new QPushButton(tr("Check now")), "feed_check_btn",
                           tr("List every subscription now and download what is new"));
    feed_status_label = named(new QLabel(tr("Ready.")), "feed_status_label");
    feed_status_label->setWordWrap(true);
    feed_status_label->setTextFormat(Qt::PlainText);
    footer_row->addWidget(feed_check_btn);
    footer_row->addWidget(feed_status_label, 1);
    footer->addLayout(footer_row);

    connect(_new_feed, &NewFeedPanel::add_requested, this, &SubscriptionsPage::_add);
    connect(_schedule, &CheckSchedule::status, feed_status_label, &QLabel::setText);
    connect(feed_remove_btn, &QPushButton::clicked, this, &SubscriptionsPage::_remove);
    connect(feed_edit_btn, &QPushButton::clicked, this, &SubscriptionsPage::_edit);
    connect(feeds_list, &QTreeWidget::itemDoubleClicked, this, &SubscriptionsPage::_edit);
    // Rebuilding the table changes the selection too, so this slot also runs in the middle of
    // _refresh(). It may only read state and set buttons; a call to _refresh() from it would loop.
    connect(feeds_list, &QTreeWidget::itemSelectionChanged, this, &SubscriptionsPage::_set_busy_ui);
    connect(feed_check_btn, &QPushButton::clicked, this, &SubscriptionsPage::check_all);
}

void SubscriptionsPage::showEvent(QShowEvent* event) {
    // Presets saved on the Downloader meanwhile are offered too.
    _new_feed->fill_presets();
    Page::showEvent(event);
}

// The cheap tests come first, and a second listing is refused here because Enter in the address
// field gets past the disabled button.
void SubscriptionsPage::_add() {
    const QString url = _new_feed->address();
    if (url.isEmpty())
        return;
    if (!is_readable_web_address(url)) {
        QMessageBox::warning(
            this, tr("Not a web address"),
            tr("\u201c%1\u201d is not a web address. Give the address of a channel or a playlist.").arg(url));
        return;
    }
    if (_store.find(url) != nullptr) {
        QMessageBox::information(this, tr("Followed already"),
                                 tr("This address is followed already:\n%1").arg(url));
        return;
    }
    if (_adding && _adding->isRunning())
        return;
    // Options and number are taken at the moment of adding, so changing the panel while the
    // address is being listed doesn't affect this subscription.
    _adding_options = _new_feed->chosen_options();
    _adding_latest = _new_feed->latest();
    _list(url, [this](const FeedListing& listing) { _on_add_listed(listing); });
}

// Starts the page's one listing worker and passes its result to `listed`. Callers make sure that
// no other is running, because _adding holds a single worker.
void SubscriptionsPage::_list(const QString& url, std::function<void(const FeedListing&)> listed) {
    auto* worker = new FeedListWorker(url);
    connect(worker, &FeedListWorker::listed, this,
            [this, worker, listed = std::move(listed)](const FeedListing& listing) {
                // A result counts only while its worker is still the current one; that of a
                // replaced worker is dropped.
                if (_adding == worker)
                    listed(listing);
            });
    connect(worker, &QThread::finished, this, [this, worker] {
        worker->deleteLater();
        _set_busy_ui();
    });
    // Set before start(), as the result is compared with it and _set_busy_ui() reads it.
    _adding = worker;
    feed_status_label->setText(tr("Listing %1\u2026").arg(url));
    _tracker.track(worker);
    worker->start();
    _set_busy_ui();
}

void SubscriptionsPage::_on_add_listed(const FeedListing& listing) {
    // Given up first, so that every early return below leaves the page ready for the next address.
    _adding = nullptr;
    _remember_titles(listing);
    if (!listing.error.isEmpty()) {
        const QString hint = error_hint(listing.error);
        feed_status_label->setText(tr("Not added: %1").arg(shown_error_text(listing.error).simplified()));
        feed_status_label->setToolTip(
            plain_tooltip(hint.isEmpty() ? listing.error : tr("%1\n\nHint: %2").arg(listing.error, hint)));
        return;
    }
    if (!listing.playlist) {
        const auto answer = QMessageBox::question(
            this, tr("Not a channel or playlist"),
            tr("%1 is a single entry, not a channel or playlist. Follow it anyway, as a subscription with "
               "one entry?")
                .arg(listing.url),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            feed_status_label->setText(tr("Not added."));
            return;
        }
    }
    // Looked up again under the address the listing reports, after the time spent listing and
    // asking. _add() tested only the address as it was typed.
    if (_store.find(listing.url) != nullptr)
        return;
    Subscription s;
    s.url = listing.url;
    s.title = listing.title.isEmpty() ? listing.url : listing.title;
    s.options = _adding_options;
    s.added = QDateTime::currentMSecsSinceEpoch();
    apply_listing(s, listing, s.added);
    // Works on the local subscription before it is stored, so what take_latest() records in it
    // goes into the store with it.
    const QList<FeedEntry> latest = take_latest(s, listing, _adding_latest);
    s.found = static_cast<int>(latest.size());
    _store.add(s);
    _new_feed->clear_address();
    // The subscription is fetched from the store because _queue() is meant to work on the stored
    // one, not on the local s.
    _queue(*_store.find(s.url), latest);
    _save();
    _refresh();
    feed_status_label->setText(
        tr("Following %1: %n entry(s) queued.", nullptr, static_cast<int>(latest.size())).arg(s.title));
}

// Entries already queued are left to finish. entry_finished() then finds no subscription for them
// and just drops their _pending record.
void SubscriptionsPage::_remove() {
    const QStringList urls = feeds_list->selected_urls();
    if (urls.isEmpty())
        return;
    for (const QString& url : std::as_const(urls))
        _store.remove(url);
    _save();
    _refresh();
    feed_status_label->setText(
        tr("Stopped following %n subscription(s).", nullptr, static_cast<int>(urls.size())));
}

// Titles are kept per subscription address for the life of the page and serve only the dialog's
// list. An entry listed without a title keeps the one learned earlier.
void SubscriptionsPage::_remember_titles(const FeedListing& listing) {
    QHash<QString, QString>& titles = _titles[listing.url];
    for (const FeedEntry& e : listing.entries) {
        if (!e.title.isEmpty())
            titles.insert(e.id, e.title);
    }
}

void SubscriptionsPage::_edit() {
    const QStringList rows = feeds_list->selected_urls();
    // One listing of the page's own at a time: raising latest N may need one.
    if (rows.size() != 1 || (_adding && _adding->isRunning()))
        return;
    const QString url = rows.first();
    Subscription* s = _store.find(url);
    if (s == nullptr)
        return;
    // A subscription without options of its own follows the Downloader's; they are shown.
    const QVariantMap options = s->options.isEmpty() ? _new_feed->chosen_options() : s->options;
    // A negative number means that none was recorded; the panel's number is shown in its place.
    const int latest = s->latest >= 0 ? s->latest : _new_feed->latest();
    QStringList queued;
    for (const Pending& pending : std::as_const(_pending)) {
        if (pending.subscription == url)
            queued << pending.entry;
    }
    SubscriptionDialog dialog(*s, options, latest, _titles.value(url), queued, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Found again: the list may have changed while the dialog was open.
    s = _store.find(url);
    if (s == nullptr)
        return;
    // Options are stored only after a real change. Storing them regardless would pin a
    // subscription that follows the Downloader to the options of this moment.
    if (dialog.changed())
        s->options = dialog.options();
    s->podcast = dialog.podcast();
    s->feed_key = dialog.feed_key();
    const int wanted = dialog.latest();
    const QString title = s->title.isEmpty() ? s->url : s->title;
    // Raising the number needs a listing only if entries were passed over. The new number isn't
    // stored here but handed on to _on_more_listed(), so a failed listing leaves the old one in
    // place.
    if (wanted > latest && !s->passed.isEmpty()) {
        // The newest entries only remembered so far are downloaded now: listed again to find them.
        _list(url,
              [this, url, wanted](const FeedListing& listing) { _on_more_listed(url, listing, wanted); });
    } else {
        // An old subscription's unrecorded number is recorded once it is changed.
        if (wanted != latest || s->latest >= 0)
            s->latest = wanted;
        feed_status_label->setText(tr("Saved the options of %1.").arg(title));
    }
    _save();
    _refresh();
}

// Finishes what _edit() began. The subscription is looked up by the address it was edited under
// and may have been removed meanwhile, in which case the result is dropped.
void SubscriptionsPage::_on_more_listed(const QString& url, const FeedListing& listing, int latest) {
    _adding = nullptr;
    _remember_titles(listing);
    Subscription* s = _store.find(url);
    if (s == nullptr)
        return;
    if (!listing.error.isEmpty()) {
        feed_status_label->setText(tr("Not listed: %1").arg(listing.error.simplified()));
        return;
    }
    const QList<FeedEntry> more = take_more_latest(*s, listing, latest);
    _queue(*s, more);
    _save();
    _refresh();
    feed_status_label->setText(tr("%1: %n more entry(s) queued.", nullptr, static_cast<int>(more.size()))
                                   .arg(s->title.isEmpty() ? s->url : s->title));
}

// Serves the button and the interval alike, so it must put up with being called during a check; it
// then returns without touching the running one.
void SubscriptionsPage::check_all() {
    if (_checker->running() || _store.items().isEmpty())
        return;
    QStringList urls;
    for (const Subscription& s : _store.items())
        urls << s.url;
    // Holds the counts of this check only, for the summary in _on_check_finished().
    _found_now.clear();
    // Read at each check, so cookie settings changed since the last one take effect.
    const CookieSettings cookies = read_cookie_settings(QSettings(ORG_NAME, APP_NAME));
    _checker->set_cookies(cookies.path, cookies.from_browser);
    _checker->set_cookie_browser(cookies.browser);
    _checker->check(urls);
    feed_status_label->setText(
        tr("Checking %n subscription(s)\u2026", nullptr, static_cast<int>(urls.size())));
    _set_busy_ui();
    // A check by hand also starts the interval anew: made an hour before the timer was due, it
    // moves the next automatic check to a full interval from now.
    _schedule->restart();
}

// Called for each subscription as its listing arrives. Changes stay in memory until
// _on_check_finished() saves them all at once.
void SubscriptionsPage::_on_listed(const FeedListing& listing) {
    Subscription* s = _store.find(listing.url);
    if (s == nullptr)
        return; // removed while it was listed
    apply_listing(*s, listing, QDateTime::currentMSecsSinceEpoch());
    _remember_titles(listing);
    // A failed listing skips the count: the row keeps the number of its last good check, and the
    // summary counts 0 for it.
    if (listing.error.isEmpty()) {
        const QVariantMap options = s->options.isEmpty() ? _new_feed->chosen_options() : s->options;
        // The archive belongs to the options in effect, so the fallback to the Downloader's
        // options comes first. Without an archive, new_entries() gets an empty set of keys.
        const auto archive = archive_path_for(options);
        const QList<FeedEntry> fresh =
            new_entries(*s, listing, archive ? read_archive_keys(*archive) : QSet<QString>());
        s->found = static_cast<int>(fresh.size());
        _found_now.insert(s->url, s->found);
        _queue(*s, fresh);
    }
    _refresh();
}

void SubscriptionsPage::_on_check_finished() {
    _save();
    _refresh();
    int total = 0;
    int failed = 0;
    // Walks the store and not the addresses that were checked, so a subscription removed meanwhile
    // is left out. If three give 2 new entries, none and an error, total is 2 and failed is 1.
    for (const Subscription& s : _store.items()) {
        const int found = _found_now.value(s.url, 0);
        total += found;
        if (!s.last_error.isEmpty())
            ++failed;
        if (found > 0)
            emit new_entries_found(s.title.isEmpty() ? s.url : s.title, found);
    }
    QString text = tr("Checked: %n new entry(s).", nullptr, total);
    if (failed > 0)
        text += QLatin1Char(' ') + tr("%n check(s) failed; see the rows.", nullptr, failed);
    feed_status_label->setText(text);
    _set_busy_ui();
}

// Registers each entry under its address, then hands them all over in one signal. An empty options
// map is passed on as it is.
void SubscriptionsPage::_queue(Subscription& subscription, const QList<FeedEntry>& entries) {
    if (entries.isEmpty())
        return;
    QStringList urls;
    for (const FeedEntry& e : entries) {
        urls << e.url;
        _pending.insert(e.url, {subscription.url, e.id});
    }
    // Emitted after the loop, so every entry is in _pending even if a receiver reports one as
    // finished straight away.
    emit queue_requested(urls, subscription.options,
                         subscription.title.isEmpty() ? subscription.url : subscription.title);
}

// Addresses that this page didn't queue aren't in _pending and are ignored, so the caller may
// report every download.
void SubscriptionsPage::entry_finished(const QString& url, bool ok) {
    const auto it = _pending.constFind(url);
    if (it == _pending.constEnd())
        return;
    const Pending pending = *it;
    if (Subscription* s = _store.find(pending.subscription)) {
        record_entry_outcome(*s, pending.entry, ok);
        _save();
    }
    // The iterator is still the one found above, so nothing between the lookup and this line may
    // change _pending.
    _pending.erase(it);
}

// A read-only store is skipped without a word; a failed save puts the store's notice in the status
// line.
void SubscriptionsPage::_save() {
    if (_store.read_only())
        return;
    if (!_store.save())
        feed_status_label->setText(_store.notice());
}

void SubscriptionsPage::_refresh() {
    feeds_list->show_items(_store.items(), _checker->running());
    _set_busy_ui();
}

// Derives every button from the current state instead of tracking changes, so it can be called at
// any time and in any order once the widgets and the checker exist.
void SubscriptionsPage::_set_busy_ui() {
    const bool checking = _checker->running();
    const bool adding = _adding && _adding->isRunning();
    feed_check_btn->setEnabled(!checking && !_store.items().isEmpty());
    _new_feed->set_listing(adding);
    feed_remove_btn->setEnabled(!feeds_list->selectedItems().isEmpty() ||
                                feeds_list->topLevelItemCount() > 0);
    // Editing needs exactly one row and no listing of the page's own, the same conditions that
    // _edit() tests again for a double-click.
    feed_edit_btn->setEnabled(!adding && feeds_list->selectedItems().size() == 1);
}

} // namespace orvella
