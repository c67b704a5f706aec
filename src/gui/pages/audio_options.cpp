/*
 * Builds the audio part of a converter page: the profile that describes the page, and the controls
 * for bit rate, sample rate, normalization and trimming. The profile's factory creates the options
 * object, build() makes the controls and ends by restoring stored values, format_changed() fits
 * them to the chosen format, and make_worker() copies them into a conversion job. Two flags tie
 * the handlers together: _norm_by_format marks a normalization switch made by the code for a
 * format, and _tags_fell_back remembers that "None" is standing in for "Tags only". build() must
 * run before apply(), format_changed() and make_worker(), which use its controls.
 */
#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSettings>
#include <QThread>
#include <QVBoxLayout>

#include "core/constants.h"
#include "core/convert/audio_formats.h"
#include "core/convert/converter_worker.h"
#include "core/convert/gain_tags.h"
#include "core/stores/presets.h"
#include "gui/pages/converter_options.h"
#include "gui/pages/converter_page.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

// An unknown format name gives a null entry and counts as lossless, so make_worker() then takes
// its fixed bit rate instead of reading the box.
bool is_lossy(const QString& fmt) {
    const AudioFormat* format = audio_format(fmt);
    return format && format->lossy;
}

// The range and decimals come before the value, because a spin box clamps and rounds what it is
// given. A fresh box starts its range at 0, so a target of -14 set first would become 0, and the
// later range of -30 to -5 would turn that into -5.
QDoubleSpinBox* spin(double low, double high, double value, const QString& suffix) {
    auto* box = new QDoubleSpinBox();
    box->setRange(low, high);
    box->setSingleStep(0.5);
    box->setDecimals(2);
    box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

// Keys of the remembered audio options under "convert/".
const QString BITRATE_KEY = QStringLiteral("bitrate_audio");
// Stored as "vbr" or "cbr"; apply() takes any other text as CBR.
const QString MODE_KEY = QStringLiteral("bitrate_mode_audio");
// Stored as the rate itself, with 0 for a list entry that has none, so reordering the list does
// not change what a stored value means.
const QString SAMPLE_RATE_KEY = QStringLiteral("sample_rate_audio");
const QString NORM_KEY = QStringLiteral("normalization_audio");
const QString LUFS_KEY = QStringLiteral("lufs_target_audio");
const QString PEAK_KEY = QStringLiteral("peak_target_audio");
const QString TRIM_KEY = QStringLiteral("trim_silence_audio");
const QString ALBUM_KEY = QStringLiteral("album_gain_audio");

} // namespace

// Where Qt cannot detect the number of cores it reports 1, which is also the lower bound. With 2
// logical cores the result is 2, with 16 it is 4.
int default_audio_parallel() {
    // Audio encoders use one core each; beyond four the disk and the loudness pass gain little.
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

// A plain function has no tr(), so the texts are looked up under the ConverterPage context by
// name; another name there would lose their translations. The fields must stay in the order
// ConverterProfile declares them, as C++ requires of designated initializers.
ConverterProfile audio_profile() {
    return ConverterProfile{
        .prefix = QStringLiteral("conv_"),
        .kind = QStringLiteral("audio"),
        .page_name = QStringLiteral("audio_converter_page"),
        .settings_key = QStringLiteral("convert_audio"),
        .home_subfolder = QStringLiteral("Music"),
        .extensions = SUPPORTED_INPUT_EXTENSIONS,
        .formats = OUTPUT_FORMATS,
        .default_format = QStringLiteral("m4a"),
        .list_caption = QCoreApplication::translate("orvella::ConverterPage", "Files:"),
        .list_name = QCoreApplication::translate("orvella::ConverterPage", "Files to convert"),
        .files_title = QCoreApplication::translate("orvella::ConverterPage", "Select audio/video files"),
        //: %1 is the list of file name patterns.
        .files_filter =
            QCoreApplication::translate("orvella::ConverterPage", "Audio/Video files (%1);;All files (*)"),
        .folder_added =
            QCoreApplication::translate("orvella::ConverterPage", "Added %1 file(s) from folder."),
        .no_files =
            QCoreApplication::translate("orvella::ConverterPage", "Add at least one file to convert."),
        .done_arrow = QStringLiteral("\u2192"),
        .default_parallel = default_audio_parallel(),
        .options = [](QObject* parent) -> ConverterOptions* { return new AudioOptions(parent); },
    };
}

// Creates the controls, gives them their starting values and restores the stored ones before any
// handler that writes settings is connected, so building a page stores nothing. Columns 0 and 1 of
// the grid's first row are left free here.
void AudioOptions::build(QWidget* page, QGridLayout* grid, QVBoxLayout* layout, QHBoxLayout* checks) {
    conv_bitrate_label = named(new QLabel(tr("&kbps:")), "conv_bitrate_label");
    conv_bitrate_combo = named(new QComboBox(), "conv_bitrate_combo",
                               tr("Bit rate of the converted audio, in kilobits per second"));
    conv_bitrate_label->setBuddy(conv_bitrate_combo);
    conv_bitrate_combo->addItems(CONV_BITRATES);
    // Has to follow addItems(): a combo box that is not editable can only select a text already in
    // its list.
    conv_bitrate_combo->setCurrentText(QStringLiteral("128"));
    conv_sr_combo = named(new QComboBox(), "conv_sr_combo", tr("Sample rate of the converted audio"));
    // Row i of the box is entry i of SAMPLE_RATES(). apply(), the change handler and make_worker()
    // use the row as an index into that list, so no row may be added, skipped or sorted here
    // alone.
    for (const auto& [label, rate] : SAMPLE_RATES())
        conv_sr_combo->addItem(label);
    conv_sr_combo->setCurrentIndex(0);
    grid->addWidget(conv_bitrate_label, 0, 2);
    grid->addWidget(conv_bitrate_combo, 0, 3);
    //: Short for sample rate.
    auto* sr_label = new QLabel(tr("&SR:"));
    sr_label->setBuddy(conv_sr_combo);
    grid->addWidget(sr_label, 0, 4);
    grid->addWidget(conv_sr_combo, 0, 5);
    //: The bit rate mode: constant or variable.
    conv_mode_label = named(new QLabel(tr("&Mode:")), "conv_mode_label");
    conv_cbr_radio =
        named(new QRadioButton(QStringLiteral("CBR")), "conv_cbr_radio",
              tr("Constant bit rate: the same bit rate throughout the file"), tr("Constant bit rate"));
    conv_vbr_radio =
        named(new QRadioButton(QStringLiteral("VBR")), "conv_vbr_radio",
              tr("Variable bit rate: steady quality, the size follows the sound"), tr("Variable bit rate"));
    conv_mode_label->setBuddy(conv_cbr_radio);
    // A button group is not a widget, so no layout adopts it; the page as its parent deletes it.
    conv_bitrate_group = named(new QButtonGroup(page), "conv_bitrate_group");
    conv_bitrate_group->addButton(conv_cbr_radio);
    conv_bitrate_group->addButton(conv_vbr_radio);
    conv_cbr_radio->setChecked(true);
    auto* modes = new QHBoxLayout();
    modes->setSpacing(14);
    modes->addWidget(conv_cbr_radio);
    modes->addWidget(conv_vbr_radio);
    modes->addStretch();
    grid->addWidget(conv_mode_label, 1, 0);
    grid->addLayout(modes, 1, 1, 1, 5);
    for (int column : {1, 3, 5})
        grid->setColumnStretch(column, 1);

    auto* norm = new QGroupBox(tr("Normalization"));
    auto* norm_grid = new QGridLayout(norm);
    norm_grid->setContentsMargins(6, 12, 6, 4);
    norm_grid->setHorizontalSpacing(12);
    norm_grid->setVerticalSpacing(2);
    //: No loudness normalization.
    conv_norm_none = named(new QRadioButton(tr("None")), "conv_norm_none", tr("Keep the loudness as it is"));
    conv_norm_ebu = named(new QRadioButton(QStringLiteral("EBU R128")), "conv_norm_ebu",
                          tr("Bring the loudness to a target in LUFS, measured as EBU R128 says"),
                          tr("EBU R128 loudness"));
    //: Normalization to a peak level.
    conv_norm_peak = named(new QRadioButton(tr("Peak")), "conv_norm_peak",
                           tr("Raise or lower the volume so that the loudest peak meets a target"));
    conv_norm_tags_radio =
        named(new QRadioButton(tr("Tags only (ReplayGain)")), "conv_norm_tags_radio",
              tr("Measure the converted file and write ReplayGain tags (R128 gains in Opus) that players "
                 "level by; the volume of the audio itself stays as it is"));
    conv_album_gain_chk = named(new QCheckBox(tr("Files as album")), "conv_album_gain_chk",
                                tr("Album gain. The files of the list are one album: each also gets "
                                   "the album's values, so players keep the tracks' relative levels"),
                                tr("Album gain"));
    // The group keeps one mode on at a time, which _norm_mode() and _update_norm_ui() rely on. A
    // switch makes two buttons emit toggled(): the old one with false, the new one with true.
    auto* norm_group = new QButtonGroup(norm);
    for (QRadioButton* r : {conv_norm_none, conv_norm_ebu, conv_norm_peak, conv_norm_tags_radio})
        norm_group->addButton(r);
    conv_norm_none->setChecked(true);
    conv_lufs_label = named(new QLabel(tr("&LUFS:")), "conv_lufs_label");
    conv_lufs_spin = named(spin(-30.0, -5.0, DEFAULT_LUFS, QStringLiteral(" LUFS")), "conv_lufs_spin",
                           tr("Target loudness in LUFS; -14 suits streaming, -23 broadcast"));
    conv_lufs_label->setBuddy(conv_lufs_spin);
    //: The target of peak normalization.
    conv_peak_label = named(new QLabel(tr("&Peak:")), "conv_peak_label");
    conv_peak_spin = named(spin(-12.0, 0.0, -1.0, QStringLiteral(" dBTP")), "conv_peak_spin",
                           tr("Target true peak in dBTP"));
    conv_peak_label->setBuddy(conv_peak_spin);
    norm_grid->addWidget(conv_norm_none, 0, 0);
    norm_grid->addWidget(conv_norm_ebu, 0, 1);
    norm_grid->addWidget(conv_norm_peak, 0, 2);
    norm_grid->addWidget(conv_norm_tags_radio, 0, 3);
    // Shown with tags only, in the place of the targets the other modes show.
    norm_grid->addWidget(conv_album_gain_chk, 0, 4, 1, 2);
    // These two share columns 4 and 5 with the album box. They never show together, because each
    // belongs to a different mode.
    norm_grid->addWidget(conv_lufs_label, 0, 4);
    norm_grid->addWidget(conv_lufs_spin, 0, 5);
    norm_grid->addWidget(conv_peak_label, 0, 6);
    norm_grid->addWidget(conv_peak_spin, 0, 7);
    norm_grid->setColumnStretch(8, 1);
    // Kept now, because _follow_tags_format() overwrites the tooltip for a format without tags and
    // needs this text to put back.
    _tags_tip = conv_norm_tags_radio->toolTip();
    for (QRadioButton* r : {conv_norm_none, conv_norm_ebu, conv_norm_peak, conv_norm_tags_radio}) {
        connect(r, &QRadioButton::toggled, this, &AudioOptions::_update_norm_ui);
        // Another choice made meanwhile wins over bringing "Tags only" back.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // Without the second test, the switch to "None" inside _follow_tags_format() would
            // clear the flag set just before it, and "Tags only" would not come back.
            if (on && !_norm_by_format)
                _tags_fell_back = false;
        });
    }
    // "None" was checked before the handlers were connected, so no signal has hidden the targets
    // yet.
    _update_norm_ui();
    layout->addWidget(norm);

    conv_trim_chk = named(new QCheckBox(tr("Trim silence")), "conv_trim_chk",
                          tr("Remove the silence at the start and at the end"));
    checks->addWidget(conv_trim_chk);
    // Comes last because it sets values on all the controls, the trim box included.
    _restore();
}

// The map may hold just some of the options; a missing key leaves its control alone. Once
// _restore() has connected its handlers, a control changed from here also writes its setting.
void AudioOptions::apply(const QVariantMap& o) {
    // Values that no longer fit the controls are left as they are.
    const QString bitrate = o.value(BITRATE_KEY).toString();
    if (CONV_BITRATES.contains(bitrate))
        conv_bitrate_combo->setCurrentText(bitrate);
    if (o.contains(MODE_KEY))
        (o.value(MODE_KEY).toString() == QLatin1String("vbr") ? conv_vbr_radio : conv_cbr_radio)->setChecked(true);
    if (o.contains(SAMPLE_RATE_KEY)) {
        const int rate = o.value(SAMPLE_RATE_KEY).toInt();
        for (size_t i = 0; i < SAMPLE_RATES().size(); ++i) {
            // An entry without a rate is matched as 0. A rate that is not in the list matches no
            // row, and the selection stays.
            if (SAMPLE_RATES()[i].second.value_or(0) == rate)
                conv_sr_combo->setCurrentIndex(static_cast<int>(i));
        }
    }
    const QString norm = o.value(NORM_KEY).toString();
    if (o.contains(NORM_KEY))
        _tags_fell_back = false; // a choice of its own, even where it is already shown
    // A word other than these four leaves the current mode on.
    if (norm == QLatin1String("ebu"))
        conv_norm_ebu->setChecked(true);
    else if (norm == QLatin1String("peak"))
        conv_norm_peak->setChecked(true);
    else if (norm == QLatin1String("none"))
        conv_norm_none->setChecked(true);
    else if (norm == QLatin1String("tags"))
        conv_norm_tags_radio->setChecked(true);
    // The box clamps the value to its range, so -40 becomes -30.
    if (o.contains(LUFS_KEY))
        conv_lufs_spin->setValue(o.value(LUFS_KEY).toDouble());
    if (o.contains(PEAK_KEY))
        conv_peak_spin->setValue(o.value(PEAK_KEY).toDouble());
    if (o.contains(TRIM_KEY))
        conv_trim_chk->setChecked(o.value(TRIM_KEY).toBool());
    if (o.contains(ALBUM_KEY))
        conv_album_gain_chk->setChecked(o.value(ALBUM_KEY).toBool());
    // Runs after the mode is set, since the map may have chosen "Tags only" while the format is
    // WAV. The visible fields are then settled from the mode that remains.
    _follow_tags_format();
    _update_norm_ui();
}

void AudioOptions::_restore() {
    // The values first, while no handler writes them back; then every change is remembered.
    QSettings settings(ORG_NAME, APP_NAME);
    apply(read_preset_options(settings, QStringLiteral("audio")));

    connect(conv_bitrate_combo, &QComboBox::currentTextChanged, this,
            [](const QString& text) { store_setting(BITRATE_KEY, text); });
    // One connection covers both modes: the buttons exclude each other, so this one toggles at
    // each change, with true for VBR and false for CBR.
    connect(conv_vbr_radio, &QRadioButton::toggled, this,
            [](bool vbr) { store_setting(MODE_KEY, vbr ? QStringLiteral("vbr") : QStringLiteral("cbr")); });
    connect(conv_sr_combo, &QComboBox::currentIndexChanged, this, [](int index) {
        // The index is -1 when no row is selected; it has to be tested before the cast to size_t,
        // which would make it a huge number.
        if (index >= 0 && index < static_cast<int>(SAMPLE_RATES().size()))
            store_setting(SAMPLE_RATE_KEY, SAMPLE_RATES()[static_cast<size_t>(index)].second.value_or(0));
    });
    // Testing `on` skips the button that goes off, so a switch is stored once. The new button is
    // already checked by then, and _norm_mode() returns the new mode. With "tags" stored, a change
    // to WAV shows "None" while the setting still says "tags".
    const auto store_norm = [this](bool on) {
        // A stand-in for a choice the format refuses is not the user's: the choice stays stored.
        if (on && !_norm_by_format)
            store_setting(NORM_KEY, _norm_mode());
    };
    for (QRadioButton* r : {conv_norm_none, conv_norm_ebu, conv_norm_peak, conv_norm_tags_radio})
        connect(r, &QRadioButton::toggled, this, store_norm);
    connect(conv_lufs_spin, &QDoubleSpinBox::valueChanged, this,
            [](double value) { store_setting(LUFS_KEY, value); });
    connect(conv_peak_spin, &QDoubleSpinBox::valueChanged, this,
            [](double value) { store_setting(PEAK_KEY, value); });
    connect(conv_trim_chk, &QCheckBox::toggled, this, [](bool on) { store_setting(TRIM_KEY, on); });
    connect(conv_album_gain_chk, &QCheckBox::toggled, this, [](bool on) { store_setting(ALBUM_KEY, on); });
}

// The same words go into the settings and into the worker's norm_mode, and apply() and
// make_worker() compare against them, so they must change together.
QString AudioOptions::_norm_mode() const {
    return conv_norm_ebu->isChecked()          ? QStringLiteral("ebu")
           : conv_norm_peak->isChecked()       ? QStringLiteral("peak")
           : conv_norm_tags_radio->isChecked() ? QStringLiteral("tags")
                                               : QStringLiteral("none");
}

void AudioOptions::format_changed(const QString& fmt) {
    // Hiding changes no value: the mode still reaches an Opus worker, which ignores it.
    const AudioFormat* format = audio_format(fmt);
    const bool lossy = format && format->lossy;
    // lossy is false for a null format, so the short circuit also keeps vbr_quality from being
    // read through a null pointer.
    const bool modes = lossy && format->vbr_quality;
    conv_bitrate_label->setVisible(lossy);
    conv_bitrate_combo->setVisible(lossy);
    conv_mode_label->setVisible(modes);
    conv_cbr_radio->setVisible(modes);
    conv_vbr_radio->setVisible(modes);
    // Set before the call below, which reads the format from this field.
    _fmt = fmt;
    _follow_tags_format();
}

// Moves between "Tags only" and "None" as the format allows. With tags chosen, WAV gives "None"
// and raises _tags_fell_back; a later format that takes tags brings "Tags only" back and lowers
// it. If the user picks "Peak" in between, the flag is already lowered and "Peak" stays.
void AudioOptions::_follow_tags_format() {
    if (_fmt.isEmpty())
        return; // not known yet: the page applies its format once built
    // WAV has no place players read such tags from.
    const bool takes = takes_gain_tags(_fmt);
    // Disabling a radio button does not uncheck it, so the checked state is dealt with separately
    // below.
    conv_norm_tags_radio->setEnabled(takes);
    //: %1 is a file format, such as WAV.
    conv_norm_tags_radio->setToolTip(
        takes ? _tags_tip : tr("%1 files have no place for loudness tags").arg(_fmt.toUpper()));
    // Holds until the function returns, then the former value comes back. Meanwhile the toggles
    // set off below neither lower _tags_fell_back nor store a mode.
    const QScopedValueRollback by_format(_norm_by_format, true);
    if (!takes && conv_norm_tags_radio->isChecked()) {
        // A greyed-out choice must not stay in force: the audio is left as it is, as with the tags.
        _tags_fell_back = true;
        conv_norm_none->setChecked(true);
    } else if (takes && _tags_fell_back) {
        _tags_fell_back = false;
        conv_norm_tags_radio->setChecked(true);
    }
}

// Reads the buttons rather than the signal's argument, so running twice per switch does no harm.
// Hidden boxes keep their values.
void AudioOptions::_update_norm_ui() {
    const bool ebu = conv_norm_ebu->isChecked();
    const bool peak = conv_norm_peak->isChecked();
    conv_lufs_label->setVisible(ebu);
    conv_lufs_spin->setVisible(ebu);
    conv_peak_label->setVisible(peak);
    conv_peak_spin->setVisible(peak);
    conv_album_gain_chk->setVisible(conv_norm_tags_radio->isChecked());
}

ConversionWorkerBase* AudioOptions::make_worker(const ConversionJob& job) const {
    ConvertOptions o;
    o.cbr = conv_cbr_radio->isChecked();
    // Lossless formats have no bit rate; the hidden box is not read for them.
    o.bitrate = is_lossy(job.fmt) ? conv_bitrate_combo->currentText().toInt() : 192;
    // With no row selected, sample_rate keeps its default. An entry without a rate is passed on
    // empty here, not as the 0 used in the settings.
    const int sr = conv_sr_combo->currentIndex();
    if (sr >= 0 && sr < static_cast<int>(SAMPLE_RATES().size()))
        o.sample_rate = SAMPLE_RATES()[static_cast<size_t>(sr)].second;
    o.norm_mode = _norm_mode();
    // Both targets are copied whatever the mode, even while their boxes are hidden.
    o.lufs_target = conv_lufs_spin->value();
    o.peak_target = conv_peak_spin->value();
    o.trim_silence = conv_trim_chk->isChecked();
    // While "None" stands in for the tags, norm_mode is "none", so a ticked but hidden album box
    // adds no album to the job.
    if (o.norm_mode == QLatin1String("tags") && conv_album_gain_chk->isChecked())
        o.album = job.album;
    return worker_for<ConvertWorker>(job, o);
}

} // namespace orvella
