/*
 * Builds the audio part of a converter page and keeps its controls in step with the stored
 * settings through an OptionBinder. build() creates the controls and ends in _restore(), which
 * ties each option to its control, loads the values and then starts recording changes.
 * format_changed() shows what the format can use and may put "None" in place of "Tags only";
 * _norm_by_format and _tags_fell_back keep that swap apart from the user's own choice.
 * make_worker() reads the settings rather than the controls, so it relies on changes having been
 * recorded.
 */
#include "gui/pages/converter/audio_options.h"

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
#include "core/options/convert_request.h"
#include "gui/pages/converter/converter_profile.h"
#include "gui/widgets/named.h"
#include "gui/widgets/option_binder.h"

namespace orvella {

namespace {

// The arrows move in half units, while two decimals still allow a typed value such as -14.25. The
// range is set before the value, because a new box does not go below 0 and would turn a negative
// value into 0.
QDoubleSpinBox* spin(double low, double high, double value, const QString& suffix) {
    auto* box = new QDoubleSpinBox();
    box->setRange(low, high);
    box->setSingleStep(0.5);
    box->setDecimals(2);
    box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

// A control the format or the mode shows and hides keeps its place, so nothing moves under the mouse.
void keep_place(std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) {
        // sizePolicy() returns a copy, so the changed policy has to be set back to take effect.
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
}

} // namespace

// The option's fallback must be a number: toInt() gives 0 for anything it cannot convert.
int default_audio_parallel() {
    return option(Opt::ParallelAudio).fallback.toInt();
}

// The list of formats and the default come from one option entry, so an output format is added
// there and not here. options_page names the same group of options that make_worker() reads back.
ConverterProfile audio_profile() {
    return ConverterProfile{
        .prefix = QStringLiteral("conv_"),
        .kind = QStringLiteral("audio"),
        .page_name = QStringLiteral("audio_converter_page"),
        .options_page = OptionPage::Audio,
        .home_subfolder = QStringLiteral("Music"),
        .extensions = SUPPORTED_INPUT_EXTENSIONS,
        .formats = option(Opt::FormatAudio).choices,
        .default_format = option(Opt::FormatAudio).fallback.toString(),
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

// Has to run before apply() and format_changed(), which use the controls and the binder made here.
// The controls are created without a parent and get one through the layouts they are added to.
void AudioOptions::build(QWidget* page, QGridLayout* grid, QVBoxLayout* layout, QHBoxLayout* checks) {
    conv_bitrate_label = named(new QLabel(tr("&kbps:")), "conv_bitrate_label");
    conv_bitrate_combo = named(new QComboBox(), "conv_bitrate_combo",
                               tr("Bit rate of the converted audio, in kilobits per second"));
    conv_bitrate_label->setBuddy(conv_bitrate_combo);
    conv_bitrate_combo->addItems(option(Opt::BitrateAudio).choices);
    // Selects a row only if the text is among the choices just added, as the box is not editable.
    conv_bitrate_combo->setCurrentText(option(Opt::BitrateAudio).fallback.toString());
    conv_sr_combo = named(new QComboBox(), "conv_sr_combo", tr("Sample rate of the converted audio"));
    // Rows follow the order of SAMPLE_RATES(), because the sample rate binding in _restore() turns
    // a row into an index of that list and back.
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
    // The page is the parent because layouts take over widgets, and a button group is not one. The
    // group also keeps these two apart from other radio buttons under the same parent.
    conv_bitrate_group = named(new QButtonGroup(page), "conv_bitrate_group");
    conv_bitrate_group->addButton(conv_cbr_radio);
    conv_bitrate_group->addButton(conv_vbr_radio);
    conv_cbr_radio->setChecked(true);
    auto* modes = new QHBoxLayout();
    modes->setSpacing(14);
    modes->addWidget(conv_cbr_radio);
    modes->addWidget(conv_vbr_radio);
    // Takes up the spare width, so the two buttons stay together on the left.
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
    // Exclusive by default, so checking one mode unchecks the previous one. Both buttons emit
    // toggled(), which is why the handlers connected to them look at the signal's argument or read
    // the state afresh.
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
    // Shares columns 4 and 5 with the album box; the two belong to different modes, so one of them
    // at most is visible.
    norm_grid->addWidget(conv_lufs_label, 0, 4);
    norm_grid->addWidget(conv_lufs_spin, 0, 5);
    norm_grid->addWidget(conv_peak_label, 0, 6);
    norm_grid->addWidget(conv_peak_spin, 0, 7);
    norm_grid->setColumnStretch(8, 1);
    // Lists each control that format_changed() or _update_norm_ui() hides; one added there belongs
    // here too, or its neighbours will shift. With "Peak" on, for example, the hidden LUFS fields
    // still fill columns 4 and 5, and the peak fields stay in 6 and 7.
    keep_place({conv_bitrate_label, conv_bitrate_combo, conv_mode_label, conv_cbr_radio, conv_vbr_radio,
                conv_lufs_label, conv_lufs_spin, conv_peak_label, conv_peak_spin, conv_album_gain_chk});
    // The full tooltip is saved while it is still in place; a format without tags replaces it, and
    // the next one that takes them gets this text back.
    _tags_tip = conv_norm_tags_radio->toolTip();
    for (QRadioButton* r : {conv_norm_none, conv_norm_ebu, conv_norm_peak, conv_norm_tags_radio}) {
        connect(r, &QRadioButton::toggled, this, &AudioOptions::_update_norm_ui);
        // Another choice made meanwhile wins over bringing "Tags only" back.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // The swap made by _follow_tags_format() also toggles these buttons, but must not
            // count as another choice, or the way back to "Tags only" would be forgotten at once.
            if (on && !_norm_by_format)
                _tags_fell_back = false;
        });
    }
    // Sets the first state by hand, as "None" was checked before the handlers above existed.
    _update_norm_ui();
    layout->addWidget(norm);

    conv_trim_chk = named(new QCheckBox(tr("Trim silence")), "conv_trim_chk",
                          tr("Remove the silence at the start and at the end"));
    checks->addWidget(conv_trim_chk);
    // Stays at the end, since the bindings take pointers to the controls and the trim box is made
    // just above.
    _restore();
}

void AudioOptions::apply(const QVariantMap& o) {
    // Values that no longer fit the controls are left as they are.
    if (o.contains(option(Opt::NormalizationAudio).key))
        _tags_fell_back = false; // a choice of its own, even where it is already shown
    // Comes after the flag is lowered and before _follow_tags_format(). If the map picks "Tags
    // only" while the format is WAV, that call goes back to "None" and raises the flag anew;
    // lowering it later would lose this.
    _binder->apply(o);
    _update_norm_ui();
    _follow_tags_format();
}

void AudioOptions::_restore() {
    _binder = new OptionBinder(_settings, this);
    _binder->bind_text(Opt::BitrateAudio, conv_bitrate_combo);
    // Makes the function that hooks a radio button up to the binder's callback. Qt drops the bool
    // of toggled() for a callback without parameters. The pointer is captured by value, because
    // the returned function is used after this lambda has ended.
    const auto radio_change = [](QRadioButton* radio) {
        return [radio](QObject* context, std::function<void()> changed) {
            connect(radio, &QRadioButton::toggled, context, std::move(changed));
        };
    };
    // Watching the VBR button is enough: in an exclusive pair it toggles whichever way the mode
    // changes. On reading, any text other than "vbr" selects CBR.
    _binder->bind(
        {Opt::BitrateModeAudio,
         [this] {
             return QVariant(conv_vbr_radio->isChecked() ? QStringLiteral("vbr") : QStringLiteral("cbr"));
         },
         [this](const QVariant& v) {
             (v.toString() == QLatin1String("vbr") ? conv_vbr_radio : conv_cbr_radio)->setChecked(true);
         },
         radio_change(conv_vbr_radio)});
    _binder->bind({Opt::SampleRateAudio,
                   [this] {
                       // With no row selected the index is -1 and the value is 0, the same as for
                       // an entry without a rate.
                       const int index = conv_sr_combo->currentIndex();
                       const auto rates = SAMPLE_RATES();
                       return QVariant(index >= 0 && index < static_cast<int>(rates.size())
                                           ? rates[static_cast<size_t>(index)].second.value_or(0)
                                           : 0);
                   },
                   [this](const QVariant& v) {
                       // Compares rates, not rows: 48000 selects the row that holds 48000 wherever
                       // it stands. A rate missing from the list leaves the selection alone.
                       const auto rates = SAMPLE_RATES();
                       for (size_t i = 0; i < rates.size(); ++i)
                           if (rates[i].second.value_or(0) == v.toInt())
                               conv_sr_combo->setCurrentIndex(static_cast<int>(i));
                   },
                   [this](QObject* context, std::function<void()> changed) {
                       connect(conv_sr_combo, &QComboBox::currentIndexChanged, context, std::move(changed));
                   }});
    // Pairs the words of _norm_mode() with their buttons, so a new mode has to be added in both
    // places. The lambdas below capture the list by value, because this local is gone once
    // _restore() returns while the connections live on.
    const QList<std::pair<QString, QRadioButton*>> modes = {{QStringLiteral("none"), conv_norm_none},
                                                            {QStringLiteral("ebu"), conv_norm_ebu},
                                                            {QStringLiteral("peak"), conv_norm_peak},
                                                            {QStringLiteral("tags"), conv_norm_tags_radio}};
    _binder->bind({Opt::NormalizationAudio, [this] { return QVariant(_norm_mode()); },
                   [modes](const QVariant& v) {
                       // A word that is not in the list checks no button, and the current mode
                       // stays.
                       for (const auto& [mode, radio] : modes)
                           if (mode == v.toString())
                               radio->setChecked(true);
                   },
                   [this, modes](QObject* context, std::function<void()> changed) {
                       // Only the button switched on says the new mode; a stand-in for a choice the
                       // format refuses is not the user's, so the choice stays stored.
                       for (const auto& [mode, radio] : modes)
                           connect(radio, &QRadioButton::toggled, context, [this, radio, changed](bool on) {
                               // `on` drops the signal of the button going off. isChecked() drops
                               // a signal that is out of date because an earlier handler has
                               // already switched to another button. The last test keeps "tags"
                               // stored while WAV shows "None".
                               if (on && radio->isChecked() && !_norm_by_format)
                                   changed();
                           });
                   }});
    _binder->bind(Opt::LufsTargetAudio, conv_lufs_spin);
    _binder->bind(Opt::PeakTargetAudio, conv_peak_spin);
    _binder->bind(Opt::TrimSilenceAudio, conv_trim_chk);
    _binder->bind(Opt::AlbumGainAudio, conv_album_gain_chk);
    // The values first, while no handler writes them back; then every change is remembered.
    _binder->restore();
    // A restored value equal to the one shown emits no signal, so the visible fields are settled
    // explicitly.
    _update_norm_ui();
    // Does nothing while no format is known. Otherwise it runs before remember(), so a swap made
    // here happens before changes are recorded.
    _follow_tags_format();
    _binder->remember();
}

// Falls through to "none" when none of the three other buttons is checked. The group allows one at
// most, so the order of the tests does not matter.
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
    // The test of lossy comes first because it is false for a null format, which must not be
    // dereferenced. An unknown format therefore hides the bit rate and the mode alike.
    const bool modes = lossy && format->vbr_quality;
    conv_bitrate_label->setVisible(lossy);
    conv_bitrate_combo->setVisible(lossy);
    conv_mode_label->setVisible(modes);
    conv_cbr_radio->setVisible(modes);
    conv_vbr_radio->setVisible(modes);
    // Must be up to date before the next call, which takes no argument and works from this field.
    _fmt = fmt;
    _follow_tags_format();
}

// Runs after a format change and after new values, as either can leave "Tags only" on for a format
// that refuses it. From tags, WAV leads to "None", and the next format that takes tags leads back.
// A mode the user switches to in between cancels the return.
void AudioOptions::_follow_tags_format() {
    if (_fmt.isEmpty())
        return; // not known yet: the page applies its format once built
    // WAV has no place players read such tags from.
    const bool takes = takes_gain_tags(_fmt);
    // A disabled radio button can still be checked, so greying it out does not change the mode by
    // itself.
    conv_norm_tags_radio->setEnabled(takes);
    //: %1 is a file format, such as WAV.
    conv_norm_tags_radio->setToolTip(
        takes ? _tags_tip : tr("%1 files have no place for loudness tags").arg(_fmt.toUpper()));
    // Covers both setChecked() calls below, whose handlers run before those calls return. The
    // former value is put back on leaving the function.
    const QScopedValueRollback by_format(_norm_by_format, true);
    if (!takes && conv_norm_tags_radio->isChecked()) {
        // A greyed-out choice must not stay in force: the audio is left as it is, as with the tags.
        _tags_fell_back = true;
        conv_norm_none->setChecked(true);
    } else if (takes && _tags_fell_back) {
        // Lowered first, so the return happens once and a later format change starts from a clean
        // state.
        _tags_fell_back = false;
        conv_norm_tags_radio->setChecked(true);
    }
}

// Depends only on which button is checked, so it gives the same result however often it runs. A
// hidden box keeps its value and, through keep_place(), its room in the grid.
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
    // The controls keep the settings up to date: the request is built from those, as --convert builds it.
    const QVariantMap values = read_convert_settings(_settings, OptionPage::Audio);
    return worker_for<ConvertWorker>(job, audio_convert_options(values, job.fmt, job.album));
}

} // namespace orvella
