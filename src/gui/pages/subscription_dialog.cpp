/*
 * Edits the download options of one subscription without touching the stored one: the constructor
 * fills the widgets from the given options and copies the subscription into _feed, and the caller
 * reads the getters after the dialog is accepted. _options stays as it was given, which lets
 * _fill_formats() go back to the stored format and gives changed() something to compare with. The
 * podcast switch works on _feed alone. The entry list below the form is built once, from the
 * subscription's own states with the queued ids put in front, and doesn't follow downloads that
 * end while the dialog is open.
 */
#include "gui/pages/subscription_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/batch/feed_check.h"
#include "core/constants.h"
#include "core/convert/audio_formats.h"
#include "core/options/download_request.h"
#include "core/options/option_table.h"
#include "core/platform/environment.h"
#include "core/platform/service_files.h"
#include "core/serve/podcast_feed.h"
#include "core/text/plain_text.h"
#include "gui/widgets/folder_row.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

// A subscription's options carry the Downloader's option names. Functions, not globals: the
// option table is built on first use, never before the program's own start.
QString audio_key() {
    return option_name(Opt::AudioOnly);
}
QString audio_format_key() {
    return option_name(Opt::ContainerAudio);
}
QString video_format_key() {
    return option_name(Opt::ContainerVideo);
}
QString resolution_key() {
    return option_name(Opt::Resolution);
}
// The result is a row of the resolution box, not a height in pixels. The constructor and changed()
// both use it for a missing option, so an untouched dialog doesn't count an absent resolution as a
// change.
int page_resolution() {
    return option(Opt::Resolution).fallback.toInt(); // the Downloader's first choice
}

// Only the two failure states carry a number: with failures at 2, Failed reads "failed 2 of N
// times", N being FEED_ENTRY_ATTEMPTS, and GivenUp gives the count alone.
QString state_text(const FeedEntryStatus& entry) {
    switch (entry.state) {
    case FeedEntryState::Queued:
        return SubscriptionDialog::tr("queued in the Downloader");
    case FeedEntryState::Downloaded:
        return SubscriptionDialog::tr("downloaded");
    case FeedEntryState::Remembered:
        return SubscriptionDialog::tr("not downloaded (listed on adding)");
    case FeedEntryState::Known:
        return SubscriptionDialog::tr("downloaded or listed on adding");
    case FeedEntryState::Failed:
        return SubscriptionDialog::tr("failed %1 of %2 times; tried again at the next check")
            .arg(entry.failures)
            .arg(FEED_ENTRY_ATTEMPTS);
    case FeedEntryState::GivenUp:
        return SubscriptionDialog::tr("given up after %1 failures").arg(entry.failures);
    }
    // Reached only by a value outside the cases above. With no default label, a compiler that
    // warns about unhandled enumerators can point at a new state that has no text yet.
    return QString();
}

} // namespace

// Each widget gets its first value before its signal is connected, so filling the form triggers no
// slot; show_feed() and _fill_formats() are therefore called once by hand. Keep that order when
// adding a field.
SubscriptionDialog::SubscriptionDialog(const Subscription& subscription, const QVariantMap& options,
                                       int latest, const QHash<QString, QString>& titles,
                                       const QStringList& queued, QWidget* parent)
    : QDialog(parent)
    , _options(options) {
    setObjectName(QStringLiteral("subscription_dialog"));
    // A subscription without a title goes by its address, here as in the page's list and status
    // lines.
    const QString title = subscription.title.isEmpty() ? subscription.url : subscription.title;
    setWindowTitle(tr("Subscription: %1").arg(title));
    auto* layout = new QVBoxLayout(this);

    // Titles come from the sites: plain text only.
    auto* heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto* address = new QLabel(subscription.url);
    address->setTextFormat(Qt::PlainText);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(heading);
    layout->addWidget(address);

    auto* form = new QFormLayout();
    _audio = named(new QCheckBox(tr("&Audio only")), "feed_edit_audio_chk",
                   tr("Download the entries as audio files instead of videos"));
    // Set before the folder below, whose default depends on whether the box is checked.
    _audio->setChecked(options.value(audio_key(), false).toBool());
    form->addRow(QString(), _audio);
    _format = named(new QComboBox(), "feed_edit_format_combo", tr("The format the entries are saved in"),
                    tr("Format"));
    form->addRow(tr("&Format:"), _format);
    _resolution = named(new QComboBox(), "feed_edit_res_combo",
                        tr("The highest video resolution to download"), tr("Resolution"));
    for (const auto& preset : RES_PRESETS())
        _resolution->addItem(preset.first);
    bool ok = false;
    const int res = options.value(resolution_key(), page_resolution()).toInt(&ok);
    // The option is a row number and may come from the settings as text. "2" selects row 2; "abc"
    // fails the conversion, and -1 or a row past the end fails the range test, so these select the
    // default row.
    _resolution->setCurrentIndex(ok && res >= 0 && res < _resolution->count() ? res : page_resolution());
    form->addRow(tr("&Resolution:"), _resolution);
    QString dir = options.value(DOWNLOAD_DIR).toString();
    // An absent folder is shown as the default for the stored audio choice. The folder stays as it
    // is when the audio box is switched later.
    if (dir.isEmpty())
        dir = default_download_dir(_audio->isChecked());
    _folder =
        new FolderRow(QStringLiteral("feed_edit_"), dir, tr("The folder new entries are saved in"), this);
    connect(_folder, &FolderRow::browse_clicked, this, [this] { _folder->choose_folder(); });
    // The row brings its own "Output:" label.
    form->addRow(_folder);
    _latest = named(new QSpinBox(), "feed_edit_latest_spin",
                    tr("The latest N entries are downloaded; raising it downloads the newest ones that "
                       "were only listed when the subscription was added"),
                    tr("Latest entries"));
    // The range comes before the value, because a spin box cuts a value to the range in force,
    // which is 0 to 99 until it is set.
    _latest->setRange(0, FEED_LATEST_MAX);
    _latest->setValue(std::clamp(latest, 0, FEED_LATEST_MAX));
    auto* latest_row = new QHBoxLayout();
    latest_row->addWidget(_latest);
    latest_row->addStretch();
    auto* latest_label = new QLabel(tr("Download the &latest:"));
    latest_label->setBuddy(_latest);
    form->addRow(latest_label, latest_row);
    // A working copy: switching the podcast box changes its flag and key here, and cancelling the
    // dialog simply drops them.
    _feed = subscription;
    _podcast =
        named(new QCheckBox(tr("Offer as a &podcast feed on the home server")), "feed_edit_podcast_chk",
              tr("The home server (--serve) serves the downloaded entries as a podcast feed at an "
                 "address with a secret of its own; turning it off and on again makes a new one"));
    _podcast->setChecked(subscription.podcast);
    form->addRow(QString(), _podcast);
    _feed_address = named(new QLineEdit(), "feed_edit_podcast_address",
                          tr("Give this address to a podcast app; the host is the one the home server is "
                             "reached by"),
                          tr("Podcast feed address"));
    _feed_address->setReadOnly(true);
    form->addRow(tr("Feed address:"), _feed_address);
    // Runs once for the first display and again at each toggle. It brings _feed in line with the
    // box first, since the address is built from the feed's state after the switch.
    const auto show_feed = [this] {
        set_podcast(_feed, _podcast->isChecked());
        // The address of a running service is preferred; the default host and port stand in when
        // none is running or it names no page.
        const auto service = running_service(user_config_dir());
        QString page = service && !service->page.isEmpty()
                           ? service->page
                           : QStringLiteral("http://%1:%2/").arg(SERVE_DEFAULT_HOST).arg(SERVE_DEFAULT_PORT);
        if (page.endsWith(QLatin1Char('/')))
            page.chop(1);
        // With the feed off the field is emptied and disabled, so no address that has stopped
        // being valid can be copied from it.
        _feed_address->setText(_feed.podcast ? page + podcast_feed_path(_feed) : QString());
        _feed_address->setEnabled(_feed.podcast);
    };
    show_feed();
    connect(_podcast, &QCheckBox::toggled, this, show_feed);
    layout->addLayout(form);
    // Needs the audio box, the format box and the resolution box, so it can't run before all three
    // exist.
    _fill_formats();
    connect(_audio, &QCheckBox::toggled, this, &SubscriptionDialog::_fill_formats);

    QList<FeedEntryStatus> states = feed_entry_states(subscription);
    // Entries in the Downloader's queue now are known once their download ends.
    for (auto it = queued.crbegin(); it != queued.crend(); ++it) {
        // An id that is already known or has failures is left out, so an entry being tried again
        // keeps its failure count instead of gaining a second row. Walking the queue backwards
        // while prepending keeps its order: queued a, b puts b in front first, then a, and the
        // list starts a, b.
        if (!subscription.is_known(*it) && !subscription.failures.contains(*it))
            states.prepend(FeedEntryStatus{*it, FeedEntryState::Queued, 0});
    }
    auto* entries_label = new QLabel(tr("Known entries (%n):", nullptr, static_cast<int>(states.size())));
    layout->addWidget(entries_label);
    _entries =
        named(new QTreeWidget(), "feed_entries_list",
              tr("The entries this subscription remembers and what became of each"), tr("Known entries"));
    _entries->setColumnCount(2);
    _entries->setHeaderLabels({tr("Entry"), tr("State")});
    _entries->setRootIsDecorated(false);
    _entries->setUniformRowHeights(true);
    _entries->header()->setStretchLastSection(true);
    _entries->setColumnWidth(0, 280);
    for (const FeedEntryStatus& entry : states) {
        auto* row = new QTreeWidgetItem(_entries);
        // Without a title from a listing of this run, the entry's id takes its place.
        row->setText(0, titles.value(entry.id, entry.id));
        row->setToolTip(0, plain_tooltip(entry.id));
        // The id is kept apart from the text, which may be a title.
        row->setData(0, Qt::UserRole, entry.id);
        row->setText(1, state_text(entry));
    }
    layout->addWidget(_entries, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &SubscriptionDialog::_accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(620, 520);
}

// Refills the format box for the current audio choice. The selection comes from _options, not from
// what the box showed before, so switching audio on and off again brings back the stored format
// and loses one picked in between.
void SubscriptionDialog::_fill_formats() {
    const bool audio = _audio->isChecked();
    const QString key = audio ? audio_format_key() : video_format_key();
    const QStringList formats = audio ? AUDIO_CONTAINERS : VIDEO_CONTAINERS;
    _format->clear();
    _format->addItems(formats);
    // indexOf() gives -1 for a missing or unlisted format, which max() turns into row 0, the first
    // container.
    const int chosen = formats.indexOf(_options.value(key).toString());
    _format->setCurrentIndex(std::max(chosen, 0));
    // A height limit means nothing to an audio download.
    _resolution->setEnabled(!audio);
}

// Starts from a copy of the given options, so keys that the dialog doesn't show pass through
// unchanged.
QVariantMap SubscriptionDialog::options() const {
    QVariantMap options = _options;
    const bool audio = _audio->isChecked();
    options.insert(audio_key(), audio);
    // Only the format of the chosen kind is written; the other kind keeps its stored one. An audio
    // choice leaves the video container as it was.
    options.insert(audio ? audio_format_key() : video_format_key(), _format->currentText());
    // Written for audio too, though the box is disabled then, so the limit is still there when the
    // subscription goes back to video.
    options.insert(resolution_key(), _resolution->currentIndex());
    options.insert(DOWNLOAD_DIR, _folder->folder());
    return options;
}

// The caller stores options() only when this is true, so a subscription that has no options of its
// own doesn't get any from an OK without edits. The latest number and the podcast switch aren't
// part of the comparison; the caller handles them separately.
bool SubscriptionDialog::changed() const {
    // Compared as values: the settings store hands numbers and flags back as text.
    const QVariantMap now = options();
    const bool audio = now.value(audio_key()).toBool();
    const QString format_key = audio ? audio_format_key() : video_format_key();
    // An empty stored folder is replaced by the same default the constructor showed, based on the
    // stored audio flag and not on the box. Otherwise a default merely displayed would count as an
    // edit.
    QString dir = _options.value(DOWNLOAD_DIR).toString();
    if (dir.isEmpty())
        dir = default_download_dir(_options.value(audio_key(), false).toBool());
    // Each side is converted before comparing: a stored "2" equals row 2, and a stored "true"
    // equals a checked box. A missing format counts as the first container, the one
    // _fill_formats() selects for it.
    return audio != _options.value(audio_key(), false).toBool() ||
           now.value(format_key).toString() !=
               _options.value(format_key, (audio ? AUDIO_CONTAINERS : VIDEO_CONTAINERS).first()).toString() ||
           now.value(resolution_key()).toInt() !=
               _options.value(resolution_key(), page_resolution()).toInt() ||
           now.value(DOWNLOAD_DIR).toString() != dir;
}

int SubscriptionDialog::latest() const {
    return _latest->value();
}

bool SubscriptionDialog::podcast() const {
    return _feed.podcast;
}

QString SubscriptionDialog::feed_key() const {
    return _feed.feed_key;
}

// Stands between the OK button and accept(): with an empty folder it warns and returns, which
// leaves the dialog open with its choices intact.
void SubscriptionDialog::_accept() {
    if (_folder->folder().isEmpty()) {
        QMessageBox::warning(this, tr("No folder"), tr("Give the folder new entries are saved in."));
        return;
    }
    accept();
}

} // namespace orvella
