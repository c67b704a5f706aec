/*
 * Builds the folding section of advanced download options and keeps its fields, the stored
 * settings and the count in its title in step. The constructor makes the title row and an empty
 * box; build() fills that box at the first opening, and _bind() then loads the stored values and
 * has changes written back. Until then the fields do not exist, so methods that can be called
 * earlier test for them or work from the settings. The settings are the shared state: the title is
 * counted from them and not from the fields, so it is right while the section has never been
 * opened. A change must therefore be stored before the title is refreshed, which the order of the
 * connections in _bind() ensures.
 */
#include "gui/pages/downloader/advanced_panel.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/convert/ffmpeg_utils.h"
#include "core/engine/loudness_choice.h"
#include "core/engine/name_template.h"
#include "core/options/download_request.h"
#include "gui/pages/downloader/spacing.h"
#include "gui/widgets/named.h"
#include "gui/widgets/option_binder.h"

namespace orvella {

namespace {

// Turns a failed search into an empty path, so a missing aria2c cannot abort the constructor that
// calls this. The empty path then means "not found" in _build_speed().
QString find_aria2c() {
    try {
        return find_binary(QStringLiteral("aria2c"));
    } catch (const std::exception&) {
        return {};
    }
}

// Blank text counts as not set: a stored value of two spaces is trimmed to nothing and gives
// false.
bool has_text(const QSettings& settings, Opt id) {
    return !read_option(settings, id).toString().trimmed().isEmpty();
}

} // namespace

// `beside` may be null. The search for aria2c runs once here, so a program installed later is not
// noticed until another panel is made.
AdvancedPanel::AdvancedPanel(QSettings& settings, QWidget* beside, QWidget* parent)
    : QWidget(parent)
    , _settings(settings)
    , _beside(beside)
    , _aria2c_path(find_aria2c()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(PAGE_SPACING);
    advanced_btn = named(new QToolButton(), "advanced_btn", tr("Show or hide the advanced options"));
    advanced_btn->setText(tr("Advanced"));
    advanced_btn->setCheckable(true);
    advanced_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advanced_btn->setAutoRaise(true);
    auto* row = new QHBoxLayout();
    row->addWidget(advanced_btn);
    row->addStretch();
    // The stretch added before it pushes this widget to the right end of the row. Adding the row
    // to the panel's layout below also makes the panel its parent.
    if (_beside != nullptr) {
        row->addWidget(_beside);
        QWidget::setTabOrder(advanced_btn, _beside);
    }
    layout->addLayout(row);
    // The box stands from the start; what it holds is made on first open.
    advanced_box = named(new QWidget(), "advanced_box");
    layout->addWidget(advanced_box);
    // Called ahead of the connection below, so the folded starting state is neither written to the
    // settings nor announced.
    _show_open(false);
    // _show_open() comes first, so whoever receives opened() finds the fields made and loaded.
    // Folding is stored as well, but emits nothing.
    connect(advanced_btn, &QToolButton::toggled, this, [this](bool open) {
        _show_open(open);
        write_option(_settings, Opt::AdvancedOpen, open);
        if (open)
            emit opened();
    });
    // Left open last time: then it is built at once.
    if (read_option(_settings, Opt::AdvancedOpen).toBool()) {
        // With toggled() blocked, the handler above does not run: the setting just read is not
        // written again and opened() is not emitted from the constructor. That is why _show_open()
        // has to be called by hand afterwards.
        const QSignalBlocker quiet(advanced_btn);
        advanced_btn->setChecked(true);
        _show_open(true);
    }
}

// Valid from construction on, though the widget has no content until build() has run.
QWidget* AdvancedPanel::box() const {
    return advanced_box;
}

// setChecked() emits toggled() only when the state changes. A call with the present state
// therefore goes straight to _show_open(), without storing or emitting opened(); a real change
// takes the handler's way and does both where due.
void AdvancedPanel::set_open(bool open) {
    if (advanced_btn->isChecked() == open)
        _show_open(open);
    else
        advanced_btn->setChecked(open);
}

// The fields are made before the box becomes visible, so it does not appear empty. Folding merely
// hides them: they keep their values and their connections.
void AdvancedPanel::_show_open(bool open) {
    if (open)
        build();
    advanced_btn->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    advanced_box->setVisible(open);
}

// Runs its body once; later calls return at the test. The steps depend on each other: all fields
// first, then _bind(), which uses them, then the preview of the restored template, and the Tab
// order last, when the box has its final children.
void AdvancedPanel::build() {
    if (built())
        return;
    // Passing the box installs the form as its layout, so the widgets of each row added below
    // become direct children of the box, in row order. _keep_tab_order() relies on both.
    _form = new QFormLayout(advanced_box);
    QFormLayout* form = _form;
    form->setContentsMargins(16, 0, 0, 0);
    form->setVerticalSpacing(4);

    subs_chk =
        named(new QCheckBox(tr("Subtitles")), "subs_chk",
              tr("Download subtitles. Embedded in MP4, MKV and WebM videos, saved beside audio files."),
              tr("Download subtitles"));
    // The field has no label of its own: the check box before it says what it is for.
    subs_langs_input = named(new QLineEdit(QStringLiteral("en")), "subs_langs_input",
                             tr("Subtitle languages. Comma-separated codes such as en, de, pt-BR."),
                             tr("Subtitle languages"));
    auto* subs_row = new QHBoxLayout();
    subs_row->setSpacing(12);
    subs_row->addWidget(subs_chk);
    subs_row->addWidget(subs_langs_input, 1);
    form->addRow(subs_row);

    chapters_chk =
        named(new QCheckBox(tr("Chapter marks")), "chapters_chk",
              tr("Embed chapter marks. Players show them as a list of chapters."), tr("Embed chapter marks"));
    split_chapters_chk =
        named(new QCheckBox(tr("One file per chapter")), "split_chapters_chk",
              tr("Split by chapters. Each chapter becomes its own file, numbered and tagged as a "
                 "track of an album."),
              tr("Split by chapters"));
    wait_live_chk = named(new QCheckBox(tr("Wait for scheduled streams")), "wait_live_chk",
                          tr("A live stream that has not begun yet is waited for and recorded once it "
                             "starts, instead of failing."),
                          tr("Wait for scheduled streams"));
    auto* chapter_row = new QHBoxLayout();
    // Room between the two, in every language and at the smallest width.
    chapter_row->setSpacing(18);
    // With the Minimum policy the size hint is the smallest width, so a narrow window cannot cut
    // the text of a box. The stretch at the end of the row takes the spare width.
    for (QCheckBox* box : {chapters_chk, split_chapters_chk, wait_live_chk})
        box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    chapter_row->addWidget(chapters_chk);
    chapter_row->addWidget(split_chapters_chk);
    chapter_row->addWidget(wait_live_chk);
    chapter_row->addStretch();
    form->addRow(chapter_row);

    // Position 0 has to stay "Off", as show_summary() counts any other stored position as switched
    // on.
    sponsorblock_combo = named(new QComboBox(), "sponsorblock_combo",
                               tr("SponsorBlock. Marks or removes sponsor segments, self-promotion "
                                  "and interaction reminders where the service knows the video."),
                               tr("SponsorBlock"));
    // Stored by position: the order of the entries is fixed.
    sponsorblock_combo->addItems({tr("Off"), tr("Mark as chapters"), tr("Remove segments")});
    auto* sponsor_label = new QLabel(tr("&SponsorBlock:"));
    // The letter after "&" in a label becomes a shortcut that moves the focus to its buddy. The
    // letters in this section's untranslated labels all differ (S, T, L, V, I, N, G, X), and a new
    // label needs one that is still free.
    sponsor_label->setBuddy(sponsorblock_combo);
    form->addRow(sponsor_label, sponsorblock_combo);

    range_input = named(new QLineEdit(), "range_input",
                        tr("Time range. Only this part is downloaded: 1:30-2:45, 90-165, or 1:30- "
                           "for the rest."),
                        tr("Time range"));
    range_input->setPlaceholderText(tr("whole video, or e.g. 1:30-2:45"));
    range_input->setClearButtonEnabled(true);
    auto* range_label = new QLabel(tr("&Time range:"));
    range_label->setBuddy(range_input);
    form->addRow(range_label, range_input);

    rate_limit_input =
        named(new QLineEdit(), "rate_limit_input",
              tr("Speed limit. Bytes per second such as 500K or 2M; empty for none."), tr("Speed limit"));
    rate_limit_input->setPlaceholderText(tr("no limit, or e.g. 2M"));
    rate_limit_input->setClearButtonEnabled(true);
    auto* rate_label = new QLabel(tr("Speed &limit:"));
    rate_label->setBuddy(rate_limit_input);
    form->addRow(rate_label, rate_limit_input);

    // Each entry carries its stored value as data. _bind() and apply() find an entry by that
    // value, and the handlers compare the value and not the translated text.
    loudness_mode_combo =
        named(new QComboBox(), "loudness_mode_combo",
              tr("Even loudness. Level the audio brings each file to the target with EBU R128 "
                 "measurement, re-encoding it; Tags only writes ReplayGain tags that players level "
                 "by, leaving the audio as it is."),
              tr("Even loudness"));
    // The entries' data are the stored values; their order is free.
    loudness_mode_combo->addItem(tr("Off"), LOUDNESS_OFF);
    loudness_mode_combo->addItem(tr("Level the audio (re-encode)"), LOUDNESS_LEVEL);
    loudness_mode_combo->addItem(tr("Tags only (ReplayGain)"), LOUDNESS_TAGS);
    auto* loudness_label = new QLabel(tr("E&ven loudness:"));
    loudness_label->setBuddy(loudness_mode_combo);
    loudness_spin =
        named(new QDoubleSpinBox(), "loudness_spin", tr("Loudness target in LUFS."), tr("Loudness target"));
    // The range comes before the value because a spin box clamps to its current range, which
    // starts at 0 by default. A target of -14 set first would become 0, and this range would then
    // pull it to -5.
    loudness_spin->setRange(-30.0, -5.0);
    loudness_spin->setDecimals(1);
    loudness_spin->setSingleStep(0.5);
    loudness_spin->setValue(option(Opt::LoudnessTarget).fallback.toDouble());
    loudness_spin->setSuffix(QStringLiteral(" LUFS"));
    // Tab and a click give the field the focus, the mouse wheel does not, unlike a spin box's
    // default policy. Tab focus is also what _keep_tab_order() looks for.
    loudness_spin->setFocusPolicy(Qt::StrongFocus);
    album_gain_chk = named(new QCheckBox(tr("Playlist as album")), "album_gain_chk",
                           tr("Album gain. One gain for all files of a playlist, so the album meets "
                              "the target and the tracks keep their relative levels."),
                           tr("Album gain"));
    square_cover_chk = named(new QCheckBox(tr("Square covers for music")), "square_cover_chk",
                             tr("Crop the embedded cover of audio downloads to a centred square, as "
                                "music players show it. Video thumbnails stay as they are."),
                             tr("Square covers for music"));
    auto* loud_row = new QHBoxLayout();
    loud_row->addWidget(loudness_mode_combo);
    loud_row->addWidget(loudness_spin);
    loud_row->addWidget(album_gain_chk);
    loud_row->addWidget(square_cover_chk);
    loud_row->addStretch();
    form->addRow(loudness_label, loud_row);
    // The two helpers add their rows at this point, which puts them between the loudness row and
    // the engine options, both on screen and in the Tab order.
    _build_name_template(form);
    _build_speed(form);

    extra_args_input =
        named(new QLineEdit(), "extra_args_input",
              tr("Engine options for what the page has no control for, as on a command line, such as "
                 "--concurrent-fragments 4. Options that run programs or write elsewhere are refused."),
              tr("Engine options"));
    extra_args_input->setPlaceholderText(tr("none, or e.g. --concurrent-fragments 4"));
    extra_args_input->setClearButtonEnabled(true);
    auto* extra_label = new QLabel(tr("Engine opt&ions:"));
    extra_label->setBuddy(extra_args_input);
    form->addRow(extra_label, extra_args_input);

    connect(subs_chk, &QCheckBox::toggled, subs_langs_input, &QWidget::setEnabled);
    // A new check box is unticked and has emitted nothing yet, so the matching state is set by
    // hand; from here on toggled() drives it.
    subs_langs_input->setEnabled(false);
    connect(loudness_mode_combo, &QComboBox::currentIndexChanged, this,
            &AdvancedPanel::_on_loudness_mode_changed);
    _bind();
    show_name_preview();
    _keep_tab_order();
}

// Links the fields to their options and loads the stored values. The order matters: bind, restore,
// set the loudness mode, and only then connect what writes to the settings and what recounts the
// title. All fields must exist before this is called.
void AdvancedPanel::_bind() {
    _binder = new OptionBinder(_settings, this);
    _binder->bind(Opt::Subtitles, subs_chk);
    _binder->bind(Opt::SubtitleLangs, subs_langs_input);
    _binder->bind(Opt::Chapters, chapters_chk);
    _binder->bind(Opt::SplitChapters, split_chapters_chk);
    _binder->bind_index(Opt::Sponsorblock, sponsorblock_combo);
    _binder->bind(Opt::Range, range_input);
    _binder->bind(Opt::RateLimit, rate_limit_input);
    _binder->bind(Opt::LoudnessTarget, loudness_spin);
    _binder->bind(Opt::AlbumGain, album_gain_chk);
    _binder->bind(Opt::SquareCover, square_cover_chk);
    _binder->bind(Opt::WaitForVideo, wait_live_chk);
    _binder->bind(Opt::ExtraArgs, extra_args_input);
    _binder->bind(Opt::NameTemplate, name_template_input);
    _binder->bind(Opt::Fragments, fragments_spin);
    // On by default when aria2c is there; a missing one leaves the remembered choice alone.
    _binder->bind({Opt::Aria2c, [this] { return QVariant(aria2c_chk->isChecked()); },
                   [this](const QVariant& v) {
                       // The box is disabled when no aria2c was found. A remembered or applied
                       // "true" must not tick it then, because the tick is what the getter above
                       // reports.
                       if (aria2c_chk->isEnabled())
                           aria2c_chk->setChecked(v.toBool());
                   },
                   [this](QObject* context, std::function<void()> changed) {
                       // Using `context` as the receiver ends the connection when that object is
                       // destroyed, so `changed` is not called after it is gone.
                       connect(aria2c_chk, &QCheckBox::toggled, context, std::move(changed));
                   }});
    // Stored trimmed: the engine gets no stray space.
    _binder->bind({Opt::Proxy, [this] { return QVariant(proxy_input->text().trimmed()); },
                   [this](const QVariant& v) { proxy_input->setText(v.toString()); },
                   [this](QObject* context, std::function<void()> changed) {
                       // textChanged() also fires when the program sets the text, not just on
                       // typing, so a value put in by the setter above is reported too.
                       connect(proxy_input, &QLineEdit::textChanged, context, std::move(changed));
                   }});
    _binder->bind(Opt::ScheduleEnabled, schedule_chk);
    _binder->bind(Opt::ScheduleFrom, schedule_from);
    _binder->bind(Opt::ScheduleTo, schedule_to);

    // The values first, while no handler writes them back; then the settings follow the fields.
    _binder->restore();
    // Before the choice of modes there was one box for levelling the audio.
    const QString mode = loudness_mode_of(read_download_settings(_settings));
    // findData() gives -1 for a value no entry has, and max() turns that into 0, the "Off" entry.
    // The handler that stores the mode is connected further down, so merely opening the section
    // does not write the mode worked out here.
    loudness_mode_combo->setCurrentIndex(std::max(0, loudness_mode_combo->findData(mode)));
    _binder->remember();
    // The mode is not bound like the others, since loudness_mode_of() works it out from the
    // settings; its own handler stores the entry's data. It has to be connected before the summary
    // handler below: slots run in the order of connection, so a change from "Off" to "Tags only"
    // is stored first and then counted.
    connect(loudness_mode_combo, &QComboBox::currentIndexChanged, this, [this] {
        write_option(_settings, Opt::LoudnessMode, loudness_mode_combo->currentData().toString());
    });
    // Needed even after setCurrentIndex() above: with a stored mode of "Off" the index stays 0, no
    // signal comes, and the fields would keep their initial enabled state.
    _on_loudness_mode_changed();
    // Connected after the binder's own: the title reads what was just stored.
    const auto summary = [this] { show_summary(); };
    // The fields connected here and below are those show_summary() counts. An option added to that
    // count needs its field connected too, or the title stays out of date until something else
    // refreshes it.
    for (QCheckBox* box : {subs_chk, chapters_chk, split_chapters_chk, schedule_chk})
        connect(box, &QCheckBox::toggled, this, summary);
    connect(loudness_mode_combo, &QComboBox::currentIndexChanged, this, summary);
    for (QLineEdit* edit :
         {range_input, rate_limit_input, extra_args_input, name_template_input, proxy_input})
        connect(edit, &QLineEdit::textChanged, this, summary);
    connect(sponsorblock_combo, &QComboBox::currentIndexChanged, this, summary);
    show_summary();
}

// Chains the fields behind the title row: each one found is placed after `previous` and then
// becomes `previous` itself. Labels do not accept Tab focus and are passed over.
void AdvancedPanel::_keep_tab_order() {
    // Made after the rest of the window, the fields would come last in the Tab order: they follow
    // the section's row instead.
    QWidget* previous = advanced_btn;
    // Starts from the last widget inside the neighbour that accepts Tab. If there is none, the
    // chain starts at the title button.
    if (_beside != nullptr) {
        for (QWidget* w : _beside->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) != 0)
                previous = w;
    }
    // Direct children only: a spin box or time edit has an inner line edit, which a deeper search
    // would put into the chain as a stop of its own.
    for (QWidget* w : advanced_box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if ((w->focusPolicy() & Qt::TabFocus) == 0)
            continue;
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// May be called before the fields exist. The flag is kept, and _bind() applies it when they are
// made. The title is refreshed in either case, because loudness counts for audio downloads only.
void AdvancedPanel::set_audio_only(bool audio) {
    _audio_only = audio;
    if (built())
        _on_loudness_mode_changed();
    show_summary();
}

// Enables the loudness fields by download type and mode. For audio, "Level the audio" enables
// target and album gain, "Tags only" just the album gain, "Off" neither. For video all four
// controls are disabled, but the chosen mode stays selected and stored, and is back in force when
// audio is chosen again.
void AdvancedPanel::_on_loudness_mode_changed() {
    // Levelling is for audio downloads only.
    const QString mode = loudness_mode_combo->currentData().toString();
    loudness_mode_combo->setEnabled(_audio_only);
    // Tags are always against the players' own reference level; only re-encoding has a target.
    loudness_spin->setEnabled(_audio_only && mode == LOUDNESS_LEVEL);
    album_gain_chk->setEnabled(_audio_only && mode != LOUDNESS_OFF);
    square_cover_chk->setEnabled(_audio_only);
}

// Puts the values in `o` into the fields, if they exist. Before that nothing is taken from `o`
// here, and the title is simply counted again from the settings.
void AdvancedPanel::apply(const QVariantMap& o) {
    if (built()) {
        _binder->apply(o);
        // Either key can carry the choice, and loudness_mode_of() makes one mode of them. A map
        // with neither leaves the present mode alone.
        if (o.contains(option_name(Opt::LoudnessMode)) || o.contains(option_name(Opt::Loudness))) {
            const QString mode = loudness_mode_of(o);
            // A value no entry has selects "Off", as in _bind(). If the index changes, the handler
            // connected there stores the new mode.
            loudness_mode_combo->setCurrentIndex(std::max(0, loudness_mode_combo->findData(mode)));
        }
        // Called directly because choosing the entry that is already selected emits no signal.
        _on_loudness_mode_changed();
    }
    show_summary();
}

// Counts from the settings, so it works before the first opening. With subtitles on, a time range
// of 1:30-2:45 and a blank proxy, the count is 2 and the title reads "Advanced (2 on)".
void AdvancedPanel::show_summary() {
    // A remembered option must not work unseen behind the folded section: its title counts them.
    const QSettings& s = _settings;
    // A stored loudness mode has no effect on video downloads, so it is left out of the count for
    // them.
    const bool level = _audio_only && loudness_mode_of(read_download_settings(s)) != LOUDNESS_OFF;
    // Each option adds at most 1, whatever its value: "Remove segments" is stored as 2 but still
    // counts as one option.
    const int on =
        (read_option(s, Opt::Subtitles).toBool() ? 1 : 0) + (read_option(s, Opt::Chapters).toBool() ? 1 : 0) +
        (read_option(s, Opt::SplitChapters).toBool() ? 1 : 0) +
        (read_option(s, Opt::Sponsorblock).toInt() != 0 ? 1 : 0) + (has_text(s, Opt::Range) ? 1 : 0) +
        (has_text(s, Opt::RateLimit) ? 1 : 0) + (has_text(s, Opt::ExtraArgs) ? 1 : 0) +
        (has_text(s, Opt::Proxy) ? 1 : 0) + (read_option(s, Opt::ScheduleEnabled).toBool() ? 1 : 0) +
        (has_text(s, Opt::NameTemplate) ? 1 : 0) + (level ? 1 : 0);
    if (on == 0) {
        advanced_btn->setText(tr("Advanced"));
        return;
    }
    //: The title of the folded section, counting the options that are switched on.
    advanced_btn->setText(tr("Advanced (%1 on)").arg(on));
}

// Gives the input that belongs to an option, opening the section on the way, or null with nothing
// opened when the option is not one of the six listed. If the section was folded, the opening is
// also stored, as after a click.
QWidget* AdvancedPanel::field_for(Opt id) {
    const bool here = id == Opt::SubtitleLangs || id == Opt::Range || id == Opt::RateLimit ||
                      id == Opt::ExtraArgs || id == Opt::Proxy || id == Opt::NameTemplate;
    // This return must stay ahead of set_open(), so that asking for an option held elsewhere does
    // not unfold the section.
    if (!here)
        return nullptr;
    // The field is shown where the user can mend it.
    set_open(true);
    // Safe to read the pointers now, since opening has built the fields. The default case stands
    // for the name template, so an option added to the list above needs a case of its own here.
    switch (id) {
    case Opt::SubtitleLangs:
        return subs_langs_input;
    case Opt::Range:
        return range_input;
    case Opt::RateLimit:
        return rate_limit_input;
    case Opt::ExtraArgs:
        return extra_args_input;
    case Opt::Proxy:
        return proxy_input;
    default:
        return name_template_input;
    }
}

// Empty when the search in the constructor found nothing.
QString AdvancedPanel::aria2c_path() const {
    return _aria2c_path;
}

// Adds the template field and, in a row without a label, the line below it that shows what the
// template gives or what is wrong with it.
void AdvancedPanel::_build_name_template(QFormLayout* form) {
    name_template_input = named(
        new QLineEdit(), "name_template_input",
        tr("File names. Fields: %1. A \u201c/\u201d makes a folder inside the output folder; empty keeps "
           "the usual names.")
            .arg(name_template_fields().join(QStringLiteral(", "))),
        tr("File-name template"));
    name_template_input->setPlaceholderText(tr("usual names, or e.g. %(uploader)s/%(title)s"));
    name_template_input->setClearButtonEnabled(true);
    auto* label = new QLabel(tr("File &names:"));
    label->setBuddy(name_template_input);
    form->addRow(label, name_template_input);
    name_template_preview = named(new QLabel(), "name_template_preview", tr("What the template gives"));
    // The line repeats what the user typed. As plain text, a "<" in a template is shown as it is,
    // where the label's default could take the text for markup.
    name_template_preview->setTextFormat(Qt::PlainText);
    name_template_preview->setWordWrap(true);
    form->addRow(QString(), name_template_preview);
    connect(name_template_input, &QLineEdit::textChanged, this, &AdvancedPanel::show_name_preview);
}

// Can be called before or after build(). Before it, the refresh returns at once and the source is
// used when build() shows the preview itself.
void AdvancedPanel::set_example_source(std::function<QString(const QString&)> example) {
    _example = std::move(example);
    show_name_preview();
}

// Picks one of three texts: the usual names for a blank template, the problem if there is one,
// otherwise an example. Without an example source the template stands for itself, so %(title)s is
// shown as "Example: %(title)s".
void AdvancedPanel::show_name_preview() {
    if (!name_template_preview)
        return;
    const QString tmpl = name_template_input->text().trimmed();
    if (tmpl.isEmpty()) {
        name_template_preview->setText(tr("Names as usual: the title, then the extension."));
        return;
    }
    // Tested before the example is made, so the example source is given only templates in which no
    // problem was found.
    if (const auto problem = name_template_problem(tmpl)) {
        name_template_preview->setText(*problem);
        return;
    }
    //: The example a file-name template gives, from the last Info or a made-up item.
    name_template_preview->setText(tr("Example: %1").arg(_example ? _example(tmpl) : tmpl));
}

// Adds the rows for fragments and aria2c, the proxy and the time window. The values set here are
// starting values, which the restore in _bind() follows.
void AdvancedPanel::_build_speed(QFormLayout* form) {
    fragments_spin = named(new QSpinBox(), "fragments_spin",
                           tr("Fragments at once. Streamed formats come in many small pieces; fetching "
                              "several at once is much faster on sites that slow each connection. With "
                              "aria2c, also the connections for a direct file."),
                           tr("Fragments at once"));
    // The spin box clamps to these limits, so a value of 0 becomes 1 and one of 40 becomes 16.
    fragments_spin->setRange(1, 16);
    fragments_spin->setValue(option(Opt::Fragments).fallback.toInt());
    fragments_spin->setFocusPolicy(Qt::StrongFocus);
    auto* fragments_label = new QLabel(tr("Fra&gments at once:"));
    fragments_label->setBuddy(fragments_spin);
    const bool found = !aria2c_path().isEmpty();
    aria2c_chk =
        named(new QCheckBox(tr("Use aria2c for direct files")), "aria2c_chk",
              !found ? tr("aria2c was not found. Install it to download direct files over several "
                          "connections: sudo apt install aria2 (or put aria2c into the bin folder "
                          "next to this application).")
                     : tr("Use aria2c for direct files: plain video and audio files come over as many "
                          "connections as fragments at once. Streamed formats stay with the engine."),
              tr("Use aria2c for direct files"));
    // Ticked by default where aria2c exists. Where it does not, the box stays unticked and
    // disabled, and the disabled state tells the setter in _bind() to leave it so.
    aria2c_chk->setChecked(found);
    aria2c_chk->setEnabled(found);
    auto* speed_row = new QHBoxLayout();
    speed_row->addWidget(fragments_spin);
    speed_row->addSpacing(12);
    speed_row->addWidget(aria2c_chk);
    speed_row->addStretch();
    form->addRow(fragments_label, speed_row);

    proxy_input = named(new QLineEdit(), "proxy_input",
                        tr("Proxy for downloads and the engine's update: http://, https://, socks5:// or "
                           "socks5h://, with user:password@ if needed. Empty: the system's proxy settings."),
                        tr("Proxy"));
    proxy_input->setPlaceholderText(tr("system setting, or e.g. socks5://host:1080"));
    proxy_input->setClearButtonEnabled(true);
    auto* proxy_label = new QLabel(tr("Pro&xy:"));
    proxy_label->setBuddy(proxy_input);
    form->addRow(proxy_label, proxy_input);

    schedule_chk = named(new QCheckBox(tr("Download only between")), "schedule_chk",
                         tr("Time window. Start outside it schedules the batch for its opening time; when "
                            "it closes, running downloads stop and resume at the next opening."),
                         tr("Download only in a time window"));
    // The fallback is stored as text and is read with the same HH:mm pattern the field displays.
    schedule_from = named(new QTimeEdit(QTime::fromString(option(Opt::ScheduleFrom).fallback.toString(),
                                                          QStringLiteral("HH:mm"))),
                          "schedule_from", tr("When the time window opens."), tr("Time window opens"));
    schedule_to = named(new QTimeEdit(QTime::fromString(option(Opt::ScheduleTo).fallback.toString(),
                                                        QStringLiteral("HH:mm"))),
                        "schedule_to", tr("When the time window closes."), tr("Time window closes"));
    for (QTimeEdit* edit : {schedule_from, schedule_to}) {
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        edit->setFocusPolicy(Qt::StrongFocus);
    }
    auto* schedule_row = new QHBoxLayout();
    schedule_row->addWidget(schedule_chk);
    schedule_row->addWidget(schedule_from);
    //: Between the two times of the time window: "Download only between 01:00 and 06:00".
    schedule_row->addWidget(new QLabel(tr("and")));
    schedule_row->addWidget(schedule_to);
    schedule_row->addStretch();
    form->addRow(schedule_row);
    // The two times can be edited only while the window is switched on; switching it off leaves
    // them as they were.
    const auto follow = [this](bool on) {
        schedule_from->setEnabled(on);
        schedule_to->setEnabled(on);
    };
    connect(schedule_chk, &QCheckBox::toggled, this, follow);
    // The box starts unticked without emitting toggled(), so the first state is set by hand.
    follow(false);
}

} // namespace orvella
