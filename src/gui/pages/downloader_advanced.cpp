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
#include "core/stores/presets.h"
#include "core/text/input_text.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

const QString ADVANCED_OPEN_KEY = QStringLiteral("download/advanced_open");
const QString POLITE_SLEEP_KEY = QStringLiteral("download/polite_sleep");
const QString SPONSORBLOCK_API_KEY = QStringLiteral("sponsorblock/api_url");
const QString LOUDNESS_MODE_KEY = QStringLiteral("download/loudness_mode");
constexpr int DEFAULT_POLITE_SLEEP = 2; // seconds

} // namespace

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
    auto* chapter_row = new QHBoxLayout();
    // Room between the two, in every language and at the smallest width.
    chapter_row->setSpacing(18);
    for (QCheckBox* box : {chapters_chk, split_chapters_chk})
        box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    chapter_row->addWidget(chapters_chk);
    chapter_row->addWidget(split_chapters_chk);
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
    loudness_spin->setValue(DEFAULT_LUFS);
    loudness_spin->setSuffix(QStringLiteral(" LUFS"));
    loudness_spin->setFocusPolicy(Qt::StrongFocus);
    album_gain_chk = named(new QCheckBox(tr("Playlist as album")), "album_gain_chk",
                           tr("Album gain. One gain for all files of a playlist, so the album meets "
                              "the target and the tracks keep their relative levels."),
                           tr("Album gain"));
    auto* loud_row = new QHBoxLayout();
    loud_row->addWidget(loudness_mode_combo);
    loud_row->addWidget(loudness_spin);
    loud_row->addWidget(album_gain_chk);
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
        _settings.setValue(ADVANCED_OPEN_KEY, open);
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
}

void DownloaderPage::_restore_options() {
    QSettings& s = _settings;
    // The values first, while no handler writes them back; then the settings follow the widgets.
    _apply_options(read_preset_options(s, QStringLiteral("downloader")));
    const auto flag = [&s](QCheckBox* box, const char* key) {
        const QString name = QStringLiteral("download/") + QString::fromLatin1(key);
        connect(box, &QCheckBox::toggled, box, [&s, name](bool on) { s.setValue(name, on); });
    };
    const auto text = [&s](QLineEdit* edit, const char* key) {
        const QString name = QStringLiteral("download/") + QString::fromLatin1(key);
        connect(edit, &QLineEdit::textChanged, edit, [&s, name](const QString& t) { s.setValue(name, t); });
    };
    flag(audio_only_chk, "audio_only");
    connect(container_combo, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (t.isEmpty())
            return; // the list is being refilled
        _settings.setValue(audio_only_chk->isChecked() ? QStringLiteral("download/container_audio")
                                                       : QStringLiteral("download/container_video"),
                           t);
    });
    connect(audio_only_chk, &QCheckBox::toggled, this, [this](bool audio) {
        // The refilled list shows the format last chosen in this mode.
        const QString t = _settings
                              .value(audio ? QStringLiteral("download/container_audio")
                                           : QStringLiteral("download/container_video"))
                              .toString();
        if (container_combo->findText(t) >= 0)
            container_combo->setCurrentText(t);
    });
    connect(res_combo, &QComboBox::currentIndexChanged, this,
            [this](int i) { _settings.setValue(QStringLiteral("download/resolution"), i); });
    connect(bitrate_combo, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { _settings.setValue(QStringLiteral("download/bitrate"), t); });
    flag(embed_meta_chk, "embed_metadata");
    flag(embed_thumb_chk, "embed_thumbnail");
    flag(skip_dup_chk, "skip_duplicates");
    flag(clean_chk, "clean_title");
    text(clean_tags_input, "clean_tags");

    flag(subs_chk, "subtitles");
    text(subs_langs_input, "subtitle_langs");
    flag(chapters_chk, "chapters");
    flag(split_chapters_chk, "split_chapters");
    connect(sponsorblock_combo, &QComboBox::currentIndexChanged, this,
            [this](int i) { _settings.setValue(QStringLiteral("download/sponsorblock"), i); });
    text(range_input, "range");
    text(rate_limit_input, "rate_limit");
    // Before the choice of modes there was one box for levelling the audio.
    const QString loudness_mode =
        loudness_mode_from(s.value(LOUDNESS_MODE_KEY), s.value(QStringLiteral("download/loudness")));
    loudness_mode_combo->setCurrentIndex(std::max(0, loudness_mode_combo->findData(loudness_mode)));
    connect(loudness_mode_combo, &QComboBox::currentIndexChanged, this,
            [this] { _settings.setValue(LOUDNESS_MODE_KEY, loudness_mode_combo->currentData().toString()); });
    loudness_spin->setValue(s.value(QStringLiteral("download/loudness_target"), DEFAULT_LUFS).toDouble());
    connect(loudness_spin, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { _settings.setValue(QStringLiteral("download/loudness_target"), v); });
    flag(album_gain_chk, "album_gain");
    text(extra_args_input, "extra_args");
    text(name_template_input, "name_template");
    advanced_btn->setChecked(s.value(ADVANCED_OPEN_KEY, false).toBool());
    _on_loudness_mode_changed();

    // A remembered option must not work unseen behind the folded section: its title counts them.
    const auto summary = [this] { _show_advanced_summary(); };
    for (QCheckBox* box : {subs_chk, chapters_chk, split_chapters_chk, audio_only_chk})
        connect(box, &QCheckBox::toggled, this, summary);
    connect(loudness_mode_combo, &QComboBox::currentIndexChanged, this, summary);
    for (QLineEdit* edit : {range_input, rate_limit_input, extra_args_input, name_template_input})
        connect(edit, &QLineEdit::textChanged, this, summary);
    connect(sponsorblock_combo, &QComboBox::currentIndexChanged, this, summary);
    _restore_speed_options();
    _show_advanced_summary();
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

bool DownloaderPage::_read_advanced(DownloadOptions& o) {
    const auto refuse = [this](const QString& title, const QString& message, QWidget* field) {
        advanced_btn->setChecked(true);
        QMessageBox::warning(this, title, message);
        field->setFocus();
        return false;
    };
    if (subs_chk->isChecked()) {
        const auto langs = parse_subtitle_langs(subs_langs_input->text());
        if (!langs)
            return refuse(tr("Subtitle languages"),
                          tr("The subtitle languages \u201c%1\u201d are not understood. List language "
                             "codes separated by commas, such as en, de, pt-BR.")
                              .arg(subs_langs_input->text().trimmed()),
                          subs_langs_input);
        o.subtitles = true;
        o.subtitle_langs = *langs;
    }
    const ParsedRange range = parse_time_range(range_input->text());
    if (!range.error.isEmpty())
        return refuse(tr("Time range"), range.error, range_input);
    o.range = range.range;
    bool rate_ok = true;
    o.rate_limit = parse_rate_limit(rate_limit_input->text(), &rate_ok);
    if (!rate_ok)
        return refuse(tr("Speed limit"),
                      tr("The speed limit \u201c%1\u201d is not understood. Give bytes per second "
                         "such as 500K or 2M (at least 1K), or leave it empty for no limit.")
                          .arg(rate_limit_input->text().trimmed()),
                      rate_limit_input);
    const ExtraArgs extra = check_extra_args(extra_args_input->text());
    if (!extra.error.isEmpty())
        return refuse(tr("Engine options"), extra.error, extra_args_input);
    o.extra_args = extra.args;
    o.embed_chapters = chapters_chk->isChecked();
    o.split_chapters = split_chapters_chk->isChecked();
    o.sponsorblock = sponsorblock_combo->currentIndex();
    if (o.sponsorblock != 0)
        o.sponsorblock_api = _settings.value(SPONSORBLOCK_API_KEY).toString().trimmed();
    apply_loudness_mode(o, loudness_mode_combo->currentData().toString(), loudness_spin->value(),
                        album_gain_chk->isChecked());
    return _read_speed(o) && _read_name_template(o);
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
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    if (!QDir().mkpath(folder)) {
        QMessageBox::warning(this, tr("Bad folder"), tr("The folder could not be created: %1").arg(folder));
        return false;
    }
    return true;
}

void DownloaderPage::_apply_per_address(DownloadOptions& options, const QString& url) const {
    options.sleep_interval =
        _polite_urls.contains(url) ? _settings.value(POLITE_SLEEP_KEY, DEFAULT_POLITE_SLEEP).toInt() : 0;
    if (_engine_takes_js && !_js_runtime_name.isEmpty())
        options.js_runtime = js_runtime_argument({_js_runtime_name, _js_runtime_path});
}

QString DownloaderPage::_finished_text(const QString& text) const {
    if (_batch_notes.isEmpty())
        return text;
    return text + QStringLiteral(" \u2014 ") + _batch_notes.join(QStringLiteral("; "));
}

} // namespace orvella
