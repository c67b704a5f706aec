#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants.h"
#include "core/convert/loudness.h"
#include "core/engine/download_worker.h"
#include "core/engine/extra_args.h"
#include "core/engine/js_runtime.h"
#include "core/engine/loudness_choice.h"
#include "core/options/download_request.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/named.h"
#include "gui/widgets/option_binder.h"

namespace orvella {

void DownloaderPage::_build_advanced(QVBoxLayout* layout) {
    advanced_btn = named(new QToolButton(), "advanced_btn", tr("Show or hide the advanced options"));
    advanced_btn->setText(tr("Advanced"));
    advanced_btn->setCheckable(true);
    advanced_btn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advanced_btn->setAutoRaise(true);
    layout->addWidget(advanced_btn);

    advanced_box = named(new QWidget(), "advanced_box");
    auto* form = new QFormLayout(advanced_box);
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
    for (QCheckBox* box : {chapters_chk, split_chapters_chk, wait_live_chk})
        box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    chapter_row->addWidget(chapters_chk);
    chapter_row->addWidget(split_chapters_chk);
    chapter_row->addWidget(wait_live_chk);
    chapter_row->addStretch();
    form->addRow(chapter_row);

    sponsorblock_combo = named(new QComboBox(), "sponsorblock_combo",
                               tr("SponsorBlock. Marks or removes sponsor segments, self-promotion "
                                  "and interaction reminders where the service knows the video."),
                               tr("SponsorBlock"));
    // Stored by position: the order of the entries is fixed.
    sponsorblock_combo->addItems({tr("Off"), tr("Mark as chapters"), tr("Remove segments")});
    auto* sponsor_label = new QLabel(tr("&SponsorBlock:"));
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
    loudness_spin->setRange(-30.0, -5.0);
    loudness_spin->setDecimals(1);
    loudness_spin->setSingleStep(0.5);
    loudness_spin->setValue(option(Opt::LoudnessTarget).fallback.toDouble());
    loudness_spin->setSuffix(QStringLiteral(" LUFS"));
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

    layout->addWidget(advanced_box);
    connect(advanced_btn, &QToolButton::toggled, this, [this](bool open) {
        _set_advanced_open(open);
        if (open)
            _bring_into_view(advanced_box);
    });
    connect(loudness_mode_combo, &QComboBox::currentIndexChanged, this,
            &DownloaderPage::_on_loudness_mode_changed);
    connect(audio_only_chk, &QCheckBox::toggled, this, &DownloaderPage::_on_loudness_mode_changed);
    connect(subs_chk, &QCheckBox::toggled, subs_langs_input, &QWidget::setEnabled);
    subs_langs_input->setEnabled(false);
    _set_advanced_open(false);
    _on_loudness_mode_changed();
}

void DownloaderPage::_set_advanced_open(bool open) {
    advanced_btn->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    advanced_box->setVisible(open);
}

void DownloaderPage::_on_loudness_mode_changed() {
    // Levelling is for audio downloads only.
    const bool audio = audio_only_chk->isChecked();
    const QString mode = loudness_mode_combo->currentData().toString();
    loudness_mode_combo->setEnabled(audio);
    // Tags are always against the players' own reference level; only re-encoding has a target.
    loudness_spin->setEnabled(audio && mode == LOUDNESS_LEVEL);
    album_gain_chk->setEnabled(audio && mode != LOUDNESS_OFF);
    square_cover_chk->setEnabled(audio);
}

void DownloaderPage::_bind_options() {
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
    _binder->bind(Opt::Subtitles, subs_chk);
    _binder->bind(Opt::SubtitleLangs, subs_langs_input);
    _binder->bind(Opt::Chapters, chapters_chk);
    _binder->bind(Opt::SplitChapters, split_chapters_chk);
    _binder->bind_index(Opt::Sponsorblock, sponsorblock_combo);
    _binder->bind(Opt::Range, range_input);
    _binder->bind(Opt::RateLimit, rate_limit_input);
    _binder->bind(Opt::LoudnessTarget, loudness_spin);
    _binder->bind(Opt::AlbumGain, album_gain_chk);
    _binder->bind_data(Opt::Compat, compat_combo);
    _binder->bind(Opt::SquareCover, square_cover_chk);
    _binder->bind(Opt::WaitForVideo, wait_live_chk);
    _binder->bind(Opt::ExtraArgs, extra_args_input);
    _binder->bind(Opt::NameTemplate, name_template_input);
    _binder->bind(Opt::Fragments, fragments_spin);
    // On by default when aria2c is there; a missing one leaves the remembered choice alone.
    _binder->bind({Opt::Aria2c, [this] { return QVariant(aria2c_chk->isChecked()); },
                   [this](const QVariant& v) {
                       if (aria2c_chk->isEnabled())
                           aria2c_chk->setChecked(v.toBool());
                   },
                   [this](QObject* context, std::function<void()> changed) {
                       connect(aria2c_chk, &QCheckBox::toggled, context, std::move(changed));
                   }});
    // Stored trimmed: the engine gets no stray space.
    _binder->bind({Opt::Proxy, [this] { return QVariant(proxy_input->text().trimmed()); },
                   [this](const QVariant& v) { proxy_input->setText(v.toString()); },
                   [this](QObject* context, std::function<void()> changed) {
                       connect(proxy_input, &QLineEdit::textChanged, context, std::move(changed));
                   }});
    _binder->bind(Opt::ScheduleEnabled, schedule_chk);
    _binder->bind(Opt::ScheduleFrom, schedule_from);
    _binder->bind(Opt::ScheduleTo, schedule_to);
    _binder->bind({Opt::AdvancedOpen, [this] { return QVariant(advanced_btn->isChecked()); },
                   [this](const QVariant& v) { advanced_btn->setChecked(v.toBool()); },
                   [this](QObject* context, std::function<void()> changed) {
                       connect(advanced_btn, &QToolButton::toggled, context, std::move(changed));
                   }});
}

void DownloaderPage::_restore_options() {
    _bind_options();
    // The values first, while no handler writes them back; then the settings follow the widgets.
    _binder->restore();
    _restore_container();
    _restore_loudness_mode(read_download_settings(_settings));
    _binder->remember();
    connect(container_combo, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (t.isEmpty())
            return; // the list is being refilled
        write_option(_settings, audio_only_chk->isChecked() ? Opt::ContainerAudio : Opt::ContainerVideo, t);
    });
    connect(audio_only_chk, &QCheckBox::toggled, this, [this] { _restore_container(); });
    connect(loudness_mode_combo, &QComboBox::currentIndexChanged, this, [this] {
        write_option(_settings, Opt::LoudnessMode, loudness_mode_combo->currentData().toString());
    });
    _on_loudness_mode_changed();

    // A remembered option must not work unseen behind the folded section: its title counts them.
    const auto summary = [this] { _show_advanced_summary(); };
    for (QCheckBox* box : {subs_chk, chapters_chk, split_chapters_chk, audio_only_chk, schedule_chk})
        connect(box, &QCheckBox::toggled, this, summary);
    connect(loudness_mode_combo, &QComboBox::currentIndexChanged, this, summary);
    for (QLineEdit* edit :
         {range_input, rate_limit_input, extra_args_input, name_template_input, proxy_input})
        connect(edit, &QLineEdit::textChanged, this, summary);
    connect(sponsorblock_combo, &QComboBox::currentIndexChanged, this, summary);
    _show_advanced_summary();
}

void DownloaderPage::_restore_container() {
    // The refilled list shows the format last chosen in this mode.
    const QString t =
        read_option(_settings, audio_only_chk->isChecked() ? Opt::ContainerAudio : Opt::ContainerVideo)
            .toString();
    if (container_combo->findText(t) >= 0)
        container_combo->setCurrentText(t);
}

void DownloaderPage::_restore_loudness_mode(const QVariantMap& options) {
    // Before the choice of modes there was one box for levelling the audio.
    const QString mode = loudness_mode_of(options);
    loudness_mode_combo->setCurrentIndex(std::max(0, loudness_mode_combo->findData(mode)));
}

void DownloaderPage::_show_advanced_summary() {
    const int on =
        (subs_chk->isChecked() ? 1 : 0) + (chapters_chk->isChecked() ? 1 : 0) +
        (split_chapters_chk->isChecked() ? 1 : 0) + (sponsorblock_combo->currentIndex() != 0 ? 1 : 0) +
        (range_input->text().trimmed().isEmpty() ? 0 : 1) +
        (rate_limit_input->text().trimmed().isEmpty() ? 0 : 1) +
        (extra_args_input->text().trimmed().isEmpty() ? 0 : 1) + _speed_options_on() +
        (name_template_input->text().trimmed().isEmpty() ? 0 : 1) +
        (loudness_mode_combo->currentData().toString() != LOUDNESS_OFF && audio_only_chk->isChecked() ? 1
                                                                                                      : 0);
    if (on == 0) {
        advanced_btn->setText(tr("Advanced"));
        return;
    }
    //: The title of the folded section, counting the options that are switched on.
    advanced_btn->setText(tr("Advanced (%1 on)").arg(on));
}

bool DownloaderPage::_ensure_output_folder(const QString& folder) {
    if (folder.isEmpty()) {
        QMessageBox::warning(this, tr("Bad folder"), tr("Folder does not exist: %1").arg(QString()));
        return false;
    }
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists()) {
        QMessageBox::warning(this, tr("Bad folder"), tr("This is a file, not a folder: %1").arg(folder));
        return false;
    }
    // The app's own defaults are made without asking, as on a new account; a typed folder is
    // made only when the user agrees.
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const bool default_folder = clean == QDir::cleanPath(QDir::homePath() + QStringLiteral("/Videos")) ||
                                clean == QDir::cleanPath(QDir::homePath() + QStringLiteral("/Music"));
    if (!default_folder) {
        const auto answer = QMessageBox::question(
            this, tr("Create folder?"), tr("The folder does not exist:\n%1\n\nCreate it?").arg(folder),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            status_label->setText(tr("Nothing was started: the folder %1 was not created.").arg(folder));
            return false;
        }
    }
    if (!QDir().mkpath(folder)) {
        QMessageBox::warning(this, tr("Bad folder"), tr("The folder could not be created: %1").arg(folder));
        return false;
    }
    return true;
}

QString DownloaderPage::_finished_text(const QString& text) const {
    if (_batch_notes.isEmpty())
        return text;
    return text + QStringLiteral(" \u2014 ") + _batch_notes.join(QStringLiteral("; "));
}

} // namespace orvella
