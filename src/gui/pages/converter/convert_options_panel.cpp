/*
 * Holds the options that every converter page shares and keeps them in step with QSettings. The
 * constructor lays out the format box, lets the profile's options block add its own controls, then
 * appends three check boxes. `restore` is meant to run once after that: it loads the stored values
 * and only then connects the handlers that write changes back. Presets come in through `apply` and
 * go out through `current`, which reads the settings and not the widgets, while the getters and
 * `make_worker` go by the controls.
 */
#include "gui/pages/converter/convert_options_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

#include "core/constants.h"
#include "core/options/presets.h"
#include "gui/pages/converter/converter_options.h"
#include "gui/pages/converter/converter_profile.h"
#include "gui/widgets/named.h"

namespace orvella {

ConvertOptionsPanel::ConvertOptionsPanel(const ConverterProfile& profile, WorkerTracker& tracker,
                                         QWidget* parent)
    : QWidget(parent)
    , _profile(profile)
    , _ids(converter_option_ids(profile.options_page)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    conv_fmt_combo = named(new QComboBox(), _profile.prefix + QStringLiteral("fmt_combo"),
                           tr("File format of the converted files"));
    conv_fmt_combo->addItems(_profile.formats);
    conv_fmt_combo->setCurrentText(_profile.default_format);
    auto* fmt_label = new QLabel(tr("Fo&rmat:"));
    fmt_label->setBuddy(conv_fmt_combo);
    grid->addWidget(fmt_label, 0, 0);
    grid->addWidget(conv_fmt_combo, 0, 1);
    layout->addLayout(grid);

    _options = _profile.options(this);
    _options->set_tracker(&tracker);
    auto* checks = new QHBoxLayout();
    // The block receives layouts that are already partly filled: what it adds to `layout` lands
    // below the format row, and what it adds to `checks` stands to the left of the three boxes
    // that follow.
    _options->build(this, grid, layout, checks);
    conv_clean_chk = named(
        new QCheckBox(tr("Clean title")), _profile.prefix + QStringLiteral("clean_chk"),
        tr("Remove the tags listed on the Downloader page, such as [Official Video], from the file names"));
    conv_clean_chk->setChecked(true);
    conv_keep_dates_chk =
        named(new QCheckBox(tr("Keep dates")), _profile.prefix + QStringLiteral("keep_dates_chk"),
              tr("Give each converted file the modification time of its source"));
    conv_keep_dates_chk->setChecked(true);
    conv_recursive_chk =
        named(new QCheckBox(tr("Include subfolders")), _profile.prefix + QStringLiteral("recursive_chk"),
              tr("Adding a folder takes the files of its subfolders too; the output folder mirrors them"));
    conv_recursive_chk->setChecked(true);
    for (QCheckBox* box : {conv_clean_chk, conv_keep_dates_chk, conv_recursive_chk})
        checks->addWidget(box);
    checks->addStretch();
    layout->addLayout(checks);
}

void ConvertOptionsPanel::restore() {
    // The values first, while no handler writes them back; then every change is remembered.
    _set_from(read_preset_options(QSettings(ORG_NAME, APP_NAME), _profile.kind));
    for (const auto& [box, id] : _boxes()) {
        // Copied because a C++17 lambda cannot capture a structured binding, and by value because
        // the handler runs long after the loop has ended.
        const Opt option_id = id;
        connect(box, &QCheckBox::toggled, this,
                [option_id](bool on) { ConverterOptions::store_setting(option_id, on); });
    }
    connect(conv_fmt_combo, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { ConverterOptions::store_setting(_ids.format, text); });
    // Connected after the initial format is set, then applied once.
    connect(conv_fmt_combo, &QComboBox::currentTextChanged, _options, &ConverterOptions::format_changed);
    // The signal fires only when the text changes, so without this call the block would not learn
    // the starting format until another one is picked.
    _options->format_changed(conv_fmt_combo->currentText());
}

// Once `restore` has run, setting the format here also triggers the block's `format_changed`. The
// block's own values therefore go last, when its controls already suit the new format.
void ConvertOptionsPanel::apply(const QVariantMap& o) {
    QSettings settings(ORG_NAME, APP_NAME);
    write_preset_options(settings, _profile.kind, o);
    _set_from(o);
    _options->apply(o);
}

void ConvertOptionsPanel::_set_from(const QVariantMap& o) {
    const QString fmt = o.value(option_name(_ids.format)).toString();
    // A format that this page does not offer leaves the box as it was, and so does a missing
    // option, which reads as an empty string.
    if (_profile.formats.contains(fmt))
        conv_fmt_combo->setCurrentText(fmt);
    for (const auto& [box, id] : _boxes()) {
        // An absent option would read as false and untick a box that the constructor had ticked.
        if (o.contains(option_name(id)))
            box->setChecked(o.value(option_name(id)).toBool());
    }
}

// Starts from the defaults and lays the stored values over them, so an option that was never
// changed is still present. If a default is true and the stored value is false, `insert` replaces
// it and false is returned.
QVariantMap ConvertOptionsPanel::current() const {
    QSettings settings(ORG_NAME, APP_NAME);
    QVariantMap options = preset_defaults(_profile.kind);
    const QVariantMap stored = read_preset_options(settings, _profile.kind);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        options.insert(it.key(), it.value());
    return options;
}

// Both `restore` and `_set_from` go through this list, so a box added here is loaded and
// remembered without further code.
QList<std::pair<QCheckBox*, Opt>> ConvertOptionsPanel::_boxes() const {
    return {
        {conv_clean_chk, _ids.clean_title},
        {conv_keep_dates_chk, _ids.keep_dates},
        {conv_recursive_chk, _ids.recursive},
    };
}

QString ConvertOptionsPanel::format() const {
    return conv_fmt_combo->currentText();
}

bool ConvertOptionsPanel::clean_title() const {
    return conv_clean_chk->isChecked();
}

bool ConvertOptionsPanel::keep_dates() const {
    return conv_keep_dates_chk->isChecked();
}

bool ConvertOptionsPanel::recursive() const {
    return conv_recursive_chk->isChecked();
}

ConversionWorkerBase* ConvertOptionsPanel::make_worker(const ConversionJob& job) const {
    return _options->make_worker(job);
}

} // namespace orvella
