/*
 * Builds the rows of download options and keeps the settings in step with them. The constructor
 * only creates the widgets with their fallback values; restore() then binds them to the settings,
 * and apply() needs the binder that restore() makes. The audio-only box acts as the mode: toggling
 * it refills the format list, swaps the output folder and enables the controls that fit. Slots on
 * that box run in the order they were connected, so the constructor's refill comes before the
 * handlers added in restore() and before the signals to the page. The getters read the widgets
 * directly, not the settings.
 */
#include "gui/pages/downloader/format_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/constants.h"
#include "core/convert/audio_formats.h"
#include "core/options/download_request.h"
#include "core/text/cleaner.h"
#include "gui/first_frame.h"
#include "gui/pages/downloader/spacing.h"
#include "gui/pages/page.h"
#include "gui/widgets/folder_row.h"
#include "gui/widgets/named.h"
#include "gui/widgets/option_binder.h"

namespace orvella {

namespace {

// The row has no parent when it is returned: the caller has to add it to the panel's layout, which
// then gives the widgets their parent too. The stretch at the end keeps them together at the start
// of the row.
QHBoxLayout* row_of(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout();
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch();
    return row;
}

} // namespace

FormatPanel::FormatPanel(QSettings& settings, QWidget* middle, QWidget* parent)
    : QWidget(parent)
    , _settings(settings) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // As the page's own rows.
    layout->setSpacing(PAGE_SPACING);
    // Rows 5 to 7: options.
    audio_only_chk =
        named(new QCheckBox(tr("Audio only")), "audio_only_chk", tr("Save only the sound, as an audio file"));
    skip_dup_chk = named(new QCheckBox(tr("Skip duplicates")), "skip_dup_chk",
                         tr("Skip what was downloaded before; a download archive remembers it"));
    skip_dup_chk->setChecked(true);
    clean_chk = named(new QCheckBox(tr("Clean title")), "clean_chk",
                      tr("Remove the tags listed below, such as [Official Video], from the file names"));
    clean_chk->setChecked(true);
    layout->addLayout(row_of({audio_only_chk, skip_dup_chk, clean_chk}));

    embed_meta_chk = named(new QCheckBox(tr("Embed metadata")), "embed_meta_chk",
                           tr("Write title, artist, and other tags into the file"));
    embed_thumb_chk = named(new QCheckBox(tr("Embed thumbnail")), "embed_thumb_chk",
                            tr("Embed cover art. Works with mp3/m4a (audio) and mp4/mkv (video)."));
    layout->addLayout(row_of({embed_meta_chk, embed_thumb_chk}));

    // Adding it makes the panel the parent of `middle`, so it is deleted with the panel from here
    // on.
    layout->addWidget(middle);

    // Row 8: the tags the title cleaner removes; the converter pages read it too.
    clean_tags_input = named(new QLineEdit(DEFAULT_CLEAN_TAGS.join(QStringLiteral(", "))), "clean_tags_input",
                             tr("Tags removed from downloaded titles when Clean title is on, "
                                "separated by commas; the converters use them too"));
    // The clear button's icon costs a few milliseconds at its first load: it comes a frame later.
    after_first_frame(clean_tags_input, [edit = QPointer<QLineEdit>(clean_tags_input)] {
        // The callback runs later, and the field may be gone by then; the QPointer is null in that
        // case.
        if (edit)
            edit->setClearButtonEnabled(true);
    });
    clean_tags_label = named(new QLabel(tr("Tags removed from titles:")), "clean_tags_label");
    clean_tags_label->setBuddy(clean_tags_input);
    auto* tags_row = new QHBoxLayout();
    tags_row->addWidget(clean_tags_label);
    tags_row->addWidget(clean_tags_input, 1);
    layout->addLayout(tags_row);

    // Row 9: resolution, format and bit rate.
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    res_label = named(new QLabel(tr("&Resolution:")), "res_label");
    res_combo = named(new QComboBox(), "res_combo",
                      tr("The largest picture height to download; smaller videos are taken as they are"));
    res_label->setBuddy(res_combo);
    // An entry's row is its index in RES_PRESETS: the fallback is set as an index below, and
    // height() looks up the limit by row. Every preset has to be added, in table order, or the box
    // would show one height and return another.
    for (const auto& [label, limit] : RES_PRESETS())
        res_combo->addItem(label);
    res_combo->setCurrentIndex(option(Opt::Resolution).fallback.toInt());
    container_label = named(new QLabel(tr("&Format:")), "container_label");
    container_combo = named(new QComboBox(), "container_combo", tr("File format of the saved downloads"));
    container_label->setBuddy(container_combo);
    // The audio-only box starts unchecked, so the list starts with the video formats.
    // _on_audio_toggled() replaces them when the mode changes.
    container_combo->addItems(option(Opt::ContainerVideo).choices);
    container_combo->setCurrentText(option(Opt::ContainerVideo).fallback.toString());
    bitrate_label = named(new QLabel(tr("&kbps:")), "bitrate_label");
    bitrate_combo =
        named(new QComboBox(), "bitrate_combo", tr("Bit rate of the saved audio, in kilobits per second"));
    bitrate_label->setBuddy(bitrate_combo);
    bitrate_combo->addItems(option(Opt::Bitrate).choices);
    bitrate_combo->setCurrentText(option(Opt::Bitrate).fallback.toString());
    // Matches the video mode the panel starts in; nothing toggles the box here, so the slot that
    // normally sets this has not run.
    bitrate_label->setEnabled(false);
    bitrate_combo->setEnabled(false);
    grid->addWidget(res_label, 0, 0);
    grid->addWidget(res_combo, 0, 1);
    grid->addWidget(container_label, 0, 2);
    grid->addWidget(container_combo, 0, 3);
    grid->addWidget(bitrate_label, 0, 4);
    grid->addWidget(bitrate_combo, 0, 5);
    auto* compat_label = named(new QLabel(tr("&Compatibility:")), "compat_label");
    compat_combo = named(new QComboBox(), "compat_combo",
                         tr("Which video codecs to prefer. Plays everywhere converts the file after the "
                            "download when the site offers no H.264 with AAC; audio is not affected"));
    compat_label->setBuddy(compat_combo);
    // The visible texts are translated, so each entry carries its stored value as item data.
    // Binding by text would lose the choice when the language changes.
    compat_combo->addItem(tr("Best quality (any codec)"), COMPAT_BEST);
    compat_combo->addItem(tr("Plays everywhere (H.264 + AAC in MP4)"), COMPAT_EVERYWHERE);
    compat_combo->addItem(tr("Smallest (AV1 or VP9 + Opus)"), COMPAT_SMALL);
    grid->addWidget(compat_label, 0, 6);
    grid->addWidget(compat_combo, 0, 7);
    // The odd columns hold the boxes and share the spare width; the labels in the even columns
    // keep their natural size.
    for (int column : {1, 3, 5, 7})
        grid->setColumnStretch(column, 1);
    layout->addLayout(grid);

    // Row 10: output folder.
    _out_row = new FolderRow(QString(), Page::_saved_dir(Opt::DirDownloadVideo, default_download_dir(false)),
                             tr("Folder where the downloads are saved"));
    dir_input = _out_row->field();
    connect(_out_row, &FolderRow::browse_clicked, this, &FormatPanel::_browse);
    layout->addWidget(_out_row);

    // Connected after the defaults are set, so building the panel writes no folder to the
    // settings, and before anything restore() connects, so the format list is already refilled
    // when those handlers run.
    connect(audio_only_chk, &QCheckBox::toggled, this, &FormatPanel::_on_audio_toggled);
    connect(clean_chk, &QCheckBox::toggled, clean_tags_input, &QWidget::setEnabled);
}

// Meant to run once, after construction: another call would make a second binder and connect every
// handler again, so each change would be handled twice.
void FormatPanel::restore() {
    _binder = new OptionBinder(_settings, this);
    // The mode first: it fills the format list and sets the metadata box that follow.
    _binder->bind(Opt::AudioOnly, audio_only_chk);
    _binder->bind_index(Opt::Resolution, res_combo);
    _binder->bind_text(Opt::Bitrate, bitrate_combo);
    _binder->bind(Opt::EmbedMetadata, embed_meta_chk);
    _binder->bind(Opt::EmbedThumbnail, embed_thumb_chk);
    _binder->bind(Opt::SkipDuplicates, skip_dup_chk);
    _binder->bind(Opt::CleanTitle, clean_chk);
    _binder->bind(Opt::CleanTags, clean_tags_input);
    _binder->bind_data(Opt::Compat, compat_combo);
    // The values first, while no handler writes them back; then the settings follow the widgets.
    _binder->restore();
    // The format is not bound by the binder, because its key depends on the mode. It is selected
    // here once the mode is known; with the box left unchecked no toggle has fired, and the list
    // would otherwise stay on its fallback.
    _restore_container();
    _binder->remember();
    connect(container_combo, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        // Clearing the list in _on_audio_toggled() reports an empty text; without this return it
        // would be stored as the chosen format.
        if (t.isEmpty())
            return; // the list is being refilled
        write_option(_settings, audio_only_chk->isChecked() ? Opt::ContainerAudio : Opt::ContainerVideo, t);
    });
    connect(audio_only_chk, &QCheckBox::toggled, this, [this] { _restore_container(); });
    // Told after the settings follow: whoever hears it reads them as they are now.
    connect(audio_only_chk, &QCheckBox::toggled, this, &FormatPanel::audio_only_changed);
    connect(audio_only_chk, &QCheckBox::toggled, this, &FormatPanel::format_changed);
    connect(res_combo, &QComboBox::currentIndexChanged, this, &FormatPanel::format_changed);
    // Refilling the list changes its text as well, so one switch of the mode emits format_changed
    // several times. A listener can be called while the list is empty and container() returns an
    // empty string.
    connect(container_combo, &QComboBox::currentTextChanged, this, &FormatPanel::format_changed);
    // The long list reads from its start, not from where typing would go on.
    clean_tags_input->setCursorPosition(0);
}

// The bound options go first, because the mode among them decides which formats the list holds and
// which key is looked up below. A format that the preset lacks, or that the list does not offer,
// leaves the current choice alone.
void FormatPanel::apply(const QVariantMap& o) {
    _binder->apply(o);
    const QString container =
        option_name(audio_only_chk->isChecked() ? Opt::ContainerAudio : Opt::ContainerVideo);
    if (o.contains(container) && container_combo->findText(o.value(container).toString()) >= 0)
        container_combo->setCurrentText(o.value(container).toString());
}

void FormatPanel::_restore_container() {
    // The refilled list shows the format last chosen in this mode.
    const QString t =
        read_option(_settings, audio_only_chk->isChecked() ? Opt::ContainerAudio : Opt::ContainerVideo)
            .toString();
    if (container_combo->findText(t) >= 0)
        container_combo->setCurrentText(t);
}

bool FormatPanel::audio_only() const {
    return audio_only_chk->isChecked();
}

QString FormatPanel::container() const {
    return container_combo->currentText();
}

std::optional<int> FormatPanel::height() const {
    // The row is -1 when nothing is selected. That and a row past the end of the table give no
    // limit instead of reading outside it.
    const int preset = res_combo->currentIndex();
    if (preset >= 0 && preset < static_cast<int>(RES_PRESETS().size()))
        return RES_PRESETS()[static_cast<size_t>(preset)].second;
    return std::nullopt;
}

QString FormatPanel::folder() const {
    return dir_input->text().trimmed();
}

QStringList FormatPanel::tag_list() const {
    return parse_tag_list(clean_tags_input->text());
}

QString FormatPanel::tags_text() const {
    return clean_tags_input->text();
}

// No value means that names are not cleaned at all, which a caller can tell from a list that has
// no tags in it. tag_list() ignores the check box.
std::optional<QStringList> FormatPanel::clean_tags() const {
    if (!clean_chk->isChecked())
        return std::nullopt;
    return tag_list();
}

void FormatPanel::show_format_choice() {
    container_combo->setFocus(Qt::OtherFocusReason);
    // The page scrolls in its frame: bring the box into sight.
    for (QWidget* up = container_combo->parentWidget(); up != nullptr; up = up->parentWidget()) {
        // The cast gives null for every parent that is not a scroll area, so the walk goes up to
        // the nearest one. Without any, it ends at the window and only the focus has moved.
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(container_combo);
            break;
        }
    }
}

void FormatPanel::_browse() {
    const QString chosen = _out_row->choose_folder();
    // An empty answer stores nothing. Otherwise the folder goes under the key of the current mode,
    // as audio and video each remember their own.
    if (!chosen.isEmpty())
        Page::_save_dir(audio_only_chk->isChecked() ? Opt::DirDownloadAudio : Opt::DirDownloadVideo, chosen);
}

// The box already has its new state here, so `checked` names the mode being entered and the
// opposite one is being left.
void FormatPanel::_on_audio_toggled(bool checked) {
    // Metadata follows the mode: on for audio, off for video, whatever was set before. This is why
    // the mode has to be restored ahead of the metadata option.
    embed_meta_chk->setChecked(checked);
    // Read before the field is overwritten below; it is the folder of the mode being left.
    const QString shown = dir_input->text().trimmed();
    container_combo->clear();
    // The keys look swapped because this saves for the old mode: when `checked` is true the panel
    // leaves video, so the text goes to DirDownloadVideo, and DirDownloadAudio is loaded further
    // down.
    Page::_save_dir(checked ? Opt::DirDownloadVideo : Opt::DirDownloadAudio, shown);
    const Opt container = checked ? Opt::ContainerAudio : Opt::ContainerVideo;
    container_combo->addItems(option(container).choices);
    container_combo->setCurrentText(option(container).fallback.toString());
    dir_input->setText(Page::_saved_dir(checked ? Opt::DirDownloadAudio : Opt::DirDownloadVideo,
                                        default_download_dir(checked)));
    // Resolution and codec preference apply to video only, the bit rate to audio only, so one
    // group is enabled whenever the other is not.
    res_combo->setEnabled(!checked);
    res_label->setEnabled(!checked);
    compat_combo->setEnabled(!checked);
    bitrate_combo->setEnabled(checked);
    bitrate_label->setEnabled(checked);
}

} // namespace orvella
