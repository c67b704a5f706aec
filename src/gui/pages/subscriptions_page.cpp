#include "gui/pages/subscriptions_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/constants.h"
#include "core/engine/download_archive.h"
#include "core/options/download_request.h"
#include "core/options/presets.h"
#include "core/platform/environment.h"
#include "core/platform/user_timer.h"
#include "core/platform/worker_tracker.h"
#include "core/text/address_text.h"
#include "core/text/error_hints.h"
#include "core/text/error_text.h"
#include "core/text/plain_text.h"
#include "gui/pages/subscription_dialog.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

const QString LATEST_KEY = QStringLiteral("feeds/latest");
constexpr int DEFAULT_LATEST = 3;
constexpr qint64 MS_PER_HOUR = 60LL * 60 * 1000;

enum Column { TitleColumn, AddressColumn, CheckedColumn, NewColumn, StateColumn, ColumnCount };

} // namespace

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
    _restore_options();
    _refresh();
    if (!_store.notice().isEmpty())
        feed_status_label->setText(_store.notice());
    _interval.setSingleShot(false);
    connect(&_interval, &QTimer::timeout, this, &SubscriptionsPage::check_all);
    _restart_interval();
}

bool SubscriptionsPage::busy() const {
    return _checker->running() || (_adding && _adding->isRunning());
}

void SubscriptionsPage::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);

    auto* add_row = new QHBoxLayout();
    feed_url_input = named(new QLineEdit(), "feed_url_input",
                           tr("Web address of a channel or playlist to follow; Enter adds it"));
    feed_url_input->setPlaceholderText(QStringLiteral("https://www.youtube.com/@channel"));
    feed_url_input->setClearButtonEnabled(true);
    auto* url_label = new QLabel(tr("&Channel or playlist:"));
    url_label->setBuddy(feed_url_input);
    feed_add_btn =
        named(new QPushButton(tr("Add")), "feed_add_btn",
              tr("Follow this address: its newest entries are downloaded, later ones as they appear"));
    add_row->addWidget(url_label);
    add_row->addWidget(feed_url_input, 1);
    add_row->addWidget(feed_add_btn);
    layout->addLayout(add_row);

    auto* choice_row = new QHBoxLayout();
    feed_preset_combo =
        named(new QComboBox(), "feed_preset_combo", tr("The download options the new subscription keeps"));
    auto* preset_label = new QLabel(tr("&Options:"));
    preset_label->setBuddy(feed_preset_combo);
    feed_latest_spin = named(new QSpinBox(), "feed_latest_spin",
                             tr("On adding, download the latest N entries; the others are only remembered"));
    feed_latest_spin->setRange(0, FEED_LATEST_MAX);
    feed_latest_spin->setValue(DEFAULT_LATEST);
    auto* latest_label = new QLabel(tr("On adding, download the &latest:"));
    latest_label->setBuddy(feed_latest_spin);
    choice_row->addWidget(preset_label);
    choice_row->addWidget(feed_preset_combo, 1);
    choice_row->addSpacing(12);
    choice_row->addWidget(latest_label);
    choice_row->addWidget(feed_latest_spin);
    layout->addLayout(choice_row);

    feeds_list = named(new QTreeWidget(), "feeds_list",
                       tr("The followed channels and playlists, with their last check"), tr("Subscriptions"));
    feeds_list->setColumnCount(ColumnCount);
    feeds_list->setHeaderLabels({tr("Title"), tr("Address"), tr("Last check"), tr("New"), tr("State")});
    feeds_list->setRootIsDecorated(false);
    feeds_list->setUniformRowHeights(true);
    feeds_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    feeds_list->setAlternatingRowColors(true);
    feeds_list->header()->setStretchLastSection(true);
    feeds_list->header()->setSectionResizeMode(TitleColumn, QHeaderView::Interactive);
    feeds_list->setColumnWidth(TitleColumn, 200);
    feeds_list->setColumnWidth(AddressColumn, 220);
    feeds_list->setColumnWidth(CheckedColumn, 130);
    feeds_list->setColumnWidth(NewColumn, 50);
    layout->addWidget(feeds_list, 1);

    auto* list_row = new QHBoxLayout();
    feed_edit_btn = named(new QPushButton(tr("Edit\u2026")), "feed_edit_btn",
                          tr("Change the selected subscription's format, folder and latest entries, and "
                             "see what became of its entries (or double-click its row)"));
    list_row->addWidget(feed_edit_btn);
    feed_remove_btn = named(new QPushButton(tr("Remove")), "feed_remove_btn",
                            tr("Stop following the selected subscriptions; downloaded files stay"));
    feed_interval_spin =
        named(new QSpinBox(), "feed_interval_spin", tr("Hours between checks while the program runs"));
    feed_interval_spin->setRange(TIMER_MIN_HOURS, TIMER_MAX_HOURS);
    feed_interval_spin->setValue(TIMER_DEFAULT_HOURS);
    feed_interval_spin->setSuffix(tr(" h"));
    auto* interval_label = new QLabel(tr("Check &every:"));
    interval_label->setBuddy(feed_interval_spin);
    feed_timer_chk =
        named(new QCheckBox(tr("Also check while the program is closed")), "feed_timer_chk",
              tr("A timer of the system checks the subscriptions every interval, with no window"));
    list_row->addWidget(feed_remove_btn);
    list_row->addSpacing(12);
    list_row->addWidget(interval_label);
    list_row->addWidget(feed_interval_spin);
    list_row->addSpacing(12);
    list_row->addWidget(feed_timer_chk);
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

    connect(feed_add_btn, &QPushButton::clicked, this, &SubscriptionsPage::_add);
    connect(feed_url_input, &QLineEdit::returnPressed, this, &SubscriptionsPage::_add);
    connect(feed_remove_btn, &QPushButton::clicked, this, &SubscriptionsPage::_remove);
    connect(feed_edit_btn, &QPushButton::clicked, this, &SubscriptionsPage::_edit);
    connect(feeds_list, &QTreeWidget::itemDoubleClicked, this, &SubscriptionsPage::_edit);
    connect(feeds_list, &QTreeWidget::itemSelectionChanged, this, &SubscriptionsPage::_set_busy_ui);
    connect(feed_check_btn, &QPushButton::clicked, this, &SubscriptionsPage::check_all);
}

void SubscriptionsPage::_restore_options() {
    QSettings settings(ORG_NAME, APP_NAME);
    bool ok = false;
    const int hours = settings.value(FEED_INTERVAL_KEY, TIMER_DEFAULT_HOURS).toInt(&ok);
    feed_interval_spin->setValue(ok ? std::clamp(hours, TIMER_MIN_HOURS, TIMER_MAX_HOURS)
                                    : TIMER_DEFAULT_HOURS);
    const int latest = settings.value(LATEST_KEY, DEFAULT_LATEST).toInt(&ok);
    feed_latest_spin->setValue(ok ? std::clamp(latest, 0, FEED_LATEST_MAX) : DEFAULT_LATEST);
    feed_timer_chk->setChecked(timer_installed());
    _fill_presets();
    connect(feed_interval_spin, &QSpinBox::valueChanged, this, [this](int value) {
        QSettings(ORG_NAME, APP_NAME).setValue(FEED_INTERVAL_KEY, value);
        _restart_interval();
    });
    connect(feed_latest_spin, &QSpinBox::valueChanged, this,
            [](int value) { QSettings(ORG_NAME, APP_NAME).setValue(LATEST_KEY, value); });
    connect(feed_timer_chk, &QCheckBox::toggled, this, &SubscriptionsPage::_timer_toggled);
}

void SubscriptionsPage::_fill_presets() {
    const QString chosen =
        feed_preset_combo->currentIndex() > 0 ? feed_preset_combo->currentText() : QString();
    feed_preset_combo->clear();
    feed_preset_combo->addItem(tr("Current Downloader options"));
    for (const Preset& preset : PresetStore().list(QStringLiteral("downloader")))
        feed_preset_combo->addItem(preset.name, preset.name);
    const int again = chosen.isEmpty() ? -1 : feed_preset_combo->findData(chosen);
    feed_preset_combo->setCurrentIndex(std::max(again, 0));
}

void SubscriptionsPage::showEvent(QShowEvent* event) {
    // Presets saved on the Downloader meanwhile are offered too.
    _fill_presets();
    Page::showEvent(event);
}

QVariantMap SubscriptionsPage::_chosen_options() const {
    // The options are taken now, so that later changes on the Downloader leave the subscription alone.
    QSettings settings(ORG_NAME, APP_NAME);
    const QVariantMap current = read_download_settings(settings);
    const QString preset = feed_preset_combo->currentData().toString();
    if (preset.isEmpty())
        return current;
    QString error;
    return download_settings_with_preset(current, preset, &error).value_or(current);
}

void SubscriptionsPage::_restart_interval() {
    _interval.start(static_cast<int>(std::min<qint64>(feed_interval_spin->value() * MS_PER_HOUR, INT_MAX)));
}

void SubscriptionsPage::_add() {
    const QString url = feed_url_input->text().trimmed();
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
    _adding_options = _chosen_options();
    _adding_latest = feed_latest_spin->value();
    auto* worker = new FeedListWorker(url);
    connect(worker, &FeedListWorker::listed, this, [this, worker](const FeedListing& listing) {
        if (_adding == worker)
            _on_add_listed(listing);
    });
    connect(worker, &QThread::finished, this, [this, worker] {
        worker->deleteLater();
        _set_busy_ui();
    });
    _adding = worker;
    feed_status_label->setText(tr("Listing %1\u2026").arg(url));
    _tracker.track(worker);
    worker->start();
    _set_busy_ui();
}

void SubscriptionsPage::_on_add_listed(const FeedListing& listing) {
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
    if (_store.find(listing.url) != nullptr)
        return;
    Subscription s;
    s.url = listing.url;
    s.title = listing.title.isEmpty() ? listing.url : listing.title;
    s.options = _adding_options;
    s.added = QDateTime::currentMSecsSinceEpoch();
    apply_listing(s, listing, s.added);
    const QList<FeedEntry> latest = take_latest(s, listing, _adding_latest);
    s.found = static_cast<int>(latest.size());
    _store.add(s);
    feed_url_input->clear();
    _queue(*_store.find(s.url), latest);
    _save();
    _refresh();
    feed_status_label->setText(
        tr("Following %1: %n entry(s) queued.", nullptr, static_cast<int>(latest.size())).arg(s.title));
}

void SubscriptionsPage::_remove() {
    QStringList urls;
    for (QTreeWidgetItem* row : feeds_list->selectedItems())
        urls << row->data(TitleColumn, Qt::UserRole).toString();
    if (urls.isEmpty())
        return;
    for (const QString& url : std::as_const(urls))
        _store.remove(url);
    _save();
    _refresh();
    feed_status_label->setText(
        tr("Stopped following %n subscription(s).", nullptr, static_cast<int>(urls.size())));
}

void SubscriptionsPage::_remember_titles(const FeedListing& listing) {
    QHash<QString, QString>& titles = _titles[listing.url];
    for (const FeedEntry& e : listing.entries) {
        if (!e.title.isEmpty())
            titles.insert(e.id, e.title);
    }
}

void SubscriptionsPage::_edit() {
    const QList<QTreeWidgetItem*> rows = feeds_list->selectedItems();
    // One listing of the page's own at a time: raising latest N may need one.
    if (rows.size() != 1 || (_adding && _adding->isRunning()))
        return;
    const QString url = rows.first()->data(TitleColumn, Qt::UserRole).toString();
    Subscription* s = _store.find(url);
    if (s == nullptr)
        return;
    // A subscription without options of its own follows the Downloader's; they are shown.
    const QVariantMap options = s->options.isEmpty() ? _chosen_options() : s->options;
    const int latest = s->latest >= 0 ? s->latest : feed_latest_spin->value();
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
    if (dialog.changed())
        s->options = dialog.options();
    s->podcast = dialog.podcast();
    s->feed_key = dialog.feed_key();
    const int wanted = dialog.latest();
    const QString title = s->title.isEmpty() ? s->url : s->title;
    if (wanted > latest && !s->passed.isEmpty()) {
        // The newest entries only remembered so far are downloaded now: listed again to find them.
        auto* worker = new FeedListWorker(url);
        connect(worker, &FeedListWorker::listed, this,
                [this, worker, url, wanted](const FeedListing& listing) {
                    if (_adding == worker)
                        _on_more_listed(url, listing, wanted);
                });
        connect(worker, &QThread::finished, this, [this, worker] {
            worker->deleteLater();
            _set_busy_ui();
        });
        _adding = worker;
        feed_status_label->setText(tr("Listing %1\u2026").arg(url));
        _tracker.track(worker);
        worker->start();
    } else {
        // An old subscription's unrecorded number is recorded once it is changed.
        if (wanted != latest || s->latest >= 0)
            s->latest = wanted;
        feed_status_label->setText(tr("Saved the options of %1.").arg(title));
    }
    _save();
    _refresh();
}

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

void SubscriptionsPage::check_all() {
    if (_checker->running() || _store.items().isEmpty())
        return;
    QStringList urls;
    for (const Subscription& s : _store.items())
        urls << s.url;
    _found_now.clear();
    const CookieSettings cookies = read_cookie_settings(QSettings(ORG_NAME, APP_NAME));
    _checker->set_cookies(cookies.path, cookies.from_browser);
    _checker->set_cookie_browser(cookies.browser);
    _checker->check(urls);
    feed_status_label->setText(
        tr("Checking %n subscription(s)\u2026", nullptr, static_cast<int>(urls.size())));
    _set_busy_ui();
    _restart_interval();
}

void SubscriptionsPage::_on_listed(const FeedListing& listing) {
    Subscription* s = _store.find(listing.url);
    if (s == nullptr)
        return; // removed while it was listed
    apply_listing(*s, listing, QDateTime::currentMSecsSinceEpoch());
    _remember_titles(listing);
    if (listing.error.isEmpty()) {
        const QVariantMap options = s->options.isEmpty() ? _chosen_options() : s->options;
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

void SubscriptionsPage::_queue(Subscription& subscription, const QList<FeedEntry>& entries) {
    if (entries.isEmpty())
        return;
    QStringList urls;
    for (const FeedEntry& e : entries) {
        urls << e.url;
        _pending.insert(e.url, {subscription.url, e.id});
    }
    emit queue_requested(urls, subscription.options,
                         subscription.title.isEmpty() ? subscription.url : subscription.title);
}

void SubscriptionsPage::entry_finished(const QString& url, bool ok) {
    const auto it = _pending.constFind(url);
    if (it == _pending.constEnd())
        return;
    const Pending pending = *it;
    if (Subscription* s = _store.find(pending.subscription)) {
        record_entry_outcome(*s, pending.entry, ok);
        _save();
    }
    _pending.erase(it);
}

void SubscriptionsPage::_save() {
    if (_store.read_only())
        return;
    if (!_store.save())
        feed_status_label->setText(_store.notice());
}

void SubscriptionsPage::_refresh() {
    QStringList selected;
    for (QTreeWidgetItem* row : feeds_list->selectedItems())
        selected << row->data(TitleColumn, Qt::UserRole).toString();
    feeds_list->clear();
    for (const Subscription& s : _store.items()) {
        auto* row = new QTreeWidgetItem(feeds_list);
        _update_row(row, s);
        row->setSelected(selected.contains(s.url));
    }
    _set_busy_ui();
}

void SubscriptionsPage::_update_row(QTreeWidgetItem* row, const Subscription& s) const {
    row->setData(TitleColumn, Qt::UserRole, s.url);
    // Titles and errors come from the sites: shown as plain text only.
    row->setText(TitleColumn, s.title.isEmpty() ? s.url : s.title);
    row->setText(AddressColumn, s.url);
    row->setToolTip(AddressColumn, plain_tooltip(s.url));
    row->setText(CheckedColumn, s.last_checked > 0
                                    ? QLocale().toString(QDateTime::fromMSecsSinceEpoch(s.last_checked),
                                                         QLocale::ShortFormat)
                                    : tr("never"));
    row->setText(NewColumn, QString::number(s.found));
    row->setTextAlignment(NewColumn, Qt::AlignRight | Qt::AlignVCenter);
    if (!s.last_error.isEmpty()) {
        const QString hint = error_hint(s.last_error);
        row->setText(StateColumn,
                     hint.isEmpty()
                         ? tr("Failed: %1").arg(shown_error_text(s.last_error).simplified())
                         : tr("Failed: %1 \u2014 %2").arg(shown_error_text(s.last_error).simplified(), hint));
        row->setToolTip(
            StateColumn,
            plain_tooltip(hint.isEmpty() ? s.last_error : tr("%1\n\nHint: %2").arg(s.last_error, hint)));
    } else if (_checker->running() && s.last_checked == 0) {
        row->setText(StateColumn, tr("Checking\u2026"));
    } else {
        row->setText(StateColumn, s.last_checked > 0 ? tr("OK") : tr("Not checked yet"));
    }
    row->setToolTip(TitleColumn, plain_tooltip(s.title));
}

void SubscriptionsPage::_set_busy_ui() {
    const bool checking = _checker->running();
    const bool adding = _adding && _adding->isRunning();
    feed_check_btn->setEnabled(!checking && !_store.items().isEmpty());
    feed_add_btn->setEnabled(!adding);
    feed_remove_btn->setEnabled(!feeds_list->selectedItems().isEmpty() ||
                                feeds_list->topLevelItemCount() > 0);
    feed_edit_btn->setEnabled(!adding && feeds_list->selectedItems().size() == 1);
}

void SubscriptionsPage::_timer_toggled(bool on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TimerChange change =
        on ? install_timer(feed_interval_spin->value(), executable_path()) : remove_timer();
    QApplication::restoreOverrideCursor();
    feed_status_label->setText(change.message);
    if (!change.ok) {
        // The box shows what is true: the timer is there or not.
        const QSignalBlocker block(feed_timer_chk);
        feed_timer_chk->setChecked(timer_installed());
        QMessageBox box(QMessageBox::Warning, tr("Timer"), change.message, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

} // namespace orvella
