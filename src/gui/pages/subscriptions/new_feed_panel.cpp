/*
 * Collects what a new subscription needs: an address, a set of download options and the number of
 * latest entries. It adds nothing itself; add_requested() tells the owner, which then reads
 * address(), chosen_options() and latest(). The owner calls restore() once after construction and
 * fill_presets() whenever the presets may have changed.
 */
#include "gui/pages/subscriptions/new_feed_panel.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/batch/feed_check.h"
#include "core/constants.h"
#include "core/options/download_request.h"
#include "core/options/presets.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

const QString LATEST_KEY = QStringLiteral("feeds/latest");
constexpr int DEFAULT_LATEST = 3;

} // namespace

NewFeedPanel::NewFeedPanel(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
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

    connect(feed_add_btn, &QPushButton::clicked, this, &NewFeedPanel::add_requested);
    // Enter takes this path even while the button is disabled, so the receiver has to check for a
    // running listing itself.
    connect(feed_url_input, &QLineEdit::returnPressed, this, &NewFeedPanel::add_requested);
}

// Loads before connecting, so the loaded number isn't written straight back. Text that isn't a
// number gives DEFAULT_LATEST, and a number out of range is cut to the nearest bound. Call it
// once, as each call adds a connection.
void NewFeedPanel::restore() {
    bool ok = false;
    const int latest = QSettings(ORG_NAME, APP_NAME).value(LATEST_KEY, DEFAULT_LATEST).toInt(&ok);
    feed_latest_spin->setValue(ok ? std::clamp(latest, 0, FEED_LATEST_MAX) : DEFAULT_LATEST);
    fill_presets();
    connect(feed_latest_spin, &QSpinBox::valueChanged, this,
            [](int value) { QSettings(ORG_NAME, APP_NAME).setValue(LATEST_KEY, value); });
}

void NewFeedPanel::fill_presets() {
    // Row 0 is the Downloader's own options and an empty box has index -1, so only an index above
    // 0 names a preset. The name is taken before clear() removes it.
    const QString chosen =
        feed_preset_combo->currentIndex() > 0 ? feed_preset_combo->currentText() : QString();
    feed_preset_combo->clear();
    // Added without data, unlike the presets, which carry their name. The empty data is how
    // chosen_options() recognises this row, even if a preset had the same text.
    feed_preset_combo->addItem(tr("Current Downloader options"));
    for (const Preset& preset : PresetStore().list(QStringLiteral("downloader")))
        feed_preset_combo->addItem(preset.name, preset.name);
    // The choice is found again by name because its row may move: a preset at row 2 may come back
    // at row 3. One that has been deleted gives -1, and max() falls back to row 0.
    const int again = chosen.isEmpty() ? -1 : feed_preset_combo->findData(chosen);
    feed_preset_combo->setCurrentIndex(std::max(again, 0));
}

QVariantMap NewFeedPanel::chosen_options() const {
    // The options are taken now, so that later changes on the Downloader leave the subscription alone.
    QSettings settings(ORG_NAME, APP_NAME);
    const QVariantMap current = read_download_settings(settings);
    const QString preset = feed_preset_combo->currentData().toString();
    if (preset.isEmpty())
        return current;
    QString error;
    // When the preset yields no options, the Downloader's current ones are returned, so the caller
    // gets a usable set in either case.
    return download_settings_with_preset(current, preset, &error).value_or(current);
}

int NewFeedPanel::latest() const {
    return feed_latest_spin->value();
}

QString NewFeedPanel::address() const {
    return feed_url_input->text().trimmed();
}

void NewFeedPanel::clear_address() {
    feed_url_input->clear();
}

// Disables the button only, so the address can still be typed while a listing runs.
void NewFeedPanel::set_listing(bool listing) {
    feed_add_btn->setEnabled(!listing);
}

} // namespace orvella
