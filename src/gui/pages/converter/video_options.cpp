/*
 * Builds the video page's option controls, keeps them in step with the settings and turns them
 * into a conversion worker for each job. The settings are the shared state: controls write to
 * them, and both the codec and encoder lists and make_worker() read from them. A background probe,
 * started when the page is first shown, reports the encoders found, and its answer refills the
 * codec list, which in turn refills the encoder list. A change of container format takes the same
 * path. build() has to run before the controls can be used.
 */
#include "gui/pages/converter/video_options.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>

#include "core/constants.h"
#include "core/convert/converter_worker.h"
#include "core/convert/video_codecs.h"
#include "core/options/convert_request.h"
#include "core/platform/worker_tracker.h"
#include "gui/pages/converter/converter_profile.h"
#include "gui/widgets/named.h"
#include "gui/widgets/option_binder.h"

namespace orvella {

namespace {

// Names the encoder by its hardware family and keeps the FFmpeg name in brackets, so h264_vaapi
// becomes "VA-API (h264_vaapi)". A family that is neither vaapi nor nvenc gets the Quick Sync
// label, so a new family needs its own branch here.
QString family_label(const QString& encoder) {
    const QString family = hardware_family(encoder);
    //: %1 is the FFmpeg encoder's name, such as h264_vaapi.
    if (family == QLatin1String("vaapi"))
        return VideoOptions::tr("VA-API (%1)").arg(encoder);
    if (family == QLatin1String("nvenc"))
        return VideoOptions::tr("NVIDIA NVENC (%1)").arg(encoder);
    return VideoOptions::tr("Intel Quick Sync (%1)").arg(encoder);
}

// Greys out or frees one entry through the combo's item model, since QComboBox has no call for a
// single item. An empty `why` removes the tooltip, which clears the reason left from an earlier
// format.
void set_item_enabled(QComboBox* combo, int index, bool enabled, const QString& why) {
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model())) {
        if (QStandardItem* item = model->item(index))
            item->setEnabled(enabled);
    }
    combo->setItemData(index, why.isEmpty() ? QVariant() : QVariant(why), Qt::ToolTipRole);
}

} // namespace

// Collects what the shared converter page needs to act as the video page. Formats, default format
// and job count come from the option table, and the `options` callback creates this page's
// VideoOptions with the parent it is given.
ConverterProfile video_profile() {
    return ConverterProfile{
        .prefix = QStringLiteral("video_conv_"),
        .kind = QStringLiteral("video"),
        .page_name = QStringLiteral("video_converter_page"),
        .options_page = OptionPage::Video,
        .home_subfolder = QStringLiteral("Videos"),
        .extensions = VIDEO_INPUT_EXTENSIONS,
        .formats = option(Opt::FormatVideo).choices,
        .default_format = option(Opt::FormatVideo).fallback.toString(),
        .list_caption = QCoreApplication::translate("orvella::ConverterPage", "Videos:"),
        .list_name = QCoreApplication::translate("orvella::ConverterPage", "Videos to convert"),
        .files_title = QCoreApplication::translate("orvella::ConverterPage", "Select video files"),
        //: %1 is the list of file name patterns.
        .files_filter =
            QCoreApplication::translate("orvella::ConverterPage", "Video files (%1);;All files (*)"),
        .folder_added =
            QCoreApplication::translate("orvella::ConverterPage", "Added %1 video file(s) from folder."),
        .no_files =
            QCoreApplication::translate("orvella::ConverterPage", "Add at least one video to convert."),
        .done_arrow = QStringLiteral("->"),
        .default_parallel = option(Opt::ParallelVideo).fallback.toInt(),
        .options = [](QObject* parent) -> ConverterOptions* { return new VideoOptions(parent); },
    };
}

// A probe may still be running when the options go away. Its signals are cut first, so neither the
// found handler nor the finished lambda can reach this object, and only then is the worker
// released. After a finished probe the pointer is null and nothing is left to do.
VideoOptions::~VideoOptions() {
    if (_probe) {
        disconnect(_probe, nullptr, this, nullptr);
        release_worker(_probe);
    }
}

void VideoOptions::build(QWidget* page, QGridLayout* grid, QVBoxLayout*, QHBoxLayout* checks) {
    video_conv_quality_combo =
        named(new QComboBox(), "video_conv_quality_combo", tr("Picture quality against file size"));
    // Each item carries the preset value the worker takes.
    for (const auto& [label, value] : VIDEO_QUALITY_PRESETS())
        video_conv_quality_combo->addItem(label, value);
    // The preset shown when the binder has nothing else to restore; it relies on the order of
    // VIDEO_QUALITY_PRESETS, as it picks the second entry.
    video_conv_quality_combo->setCurrentIndex(1);
    auto* quality_label = new QLabel(tr("&Quality:"));
    quality_label->setBuddy(video_conv_quality_combo);
    grid->addWidget(quality_label, 0, 2);
    grid->addWidget(video_conv_quality_combo, 0, 3);
    // Columns 1 and 3 hold the input controls and share the spare width; the label columns 0 and 2
    // stay narrow.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    video_conv_codec_combo =
        named(new QComboBox(), "video_conv_codec_combo",
              tr("Video codec of the converted files: H.265 and AV1 give smaller files at the same quality, "
                 "H.264 plays everywhere"));
    for (const VideoCodec& codec : video_codecs())
        video_conv_codec_combo->addItem(codec.label, codec.id);
    auto* codec_label = new QLabel(tr("Co&dec:"));
    codec_label->setBuddy(video_conv_codec_combo);
    grid->addWidget(codec_label, 1, 0);
    grid->addWidget(video_conv_codec_combo, 1, 1);

    video_conv_encoder_combo =
        named(new QComboBox(), "video_conv_encoder_combo",
              tr("Encode on the processor, or on a graphics device of this computer that passed a test "
                 "encode (much faster, with decoding on the device too)"));
    auto* encoder_label = new QLabel(tr("E&ncoder:"));
    encoder_label->setBuddy(video_conv_encoder_combo);
    grid->addWidget(encoder_label, 1, 2);
    grid->addWidget(video_conv_encoder_combo, 1, 3);

    video_conv_size_combo =
        named(new QComboBox(), "video_conv_size_combo",
              tr("Picture size of the converted files: the shorter side at most this many pixels, the "
                 "aspect kept; smaller videos keep their size"));
    // The untranslated choice is kept as item data, so "1080" is shown as "1080p" but bound and
    // stored as "1080", whatever the language.
    for (const QString& size : VIDEO_SIZE_CHOICES)
        //: A picture size, such as 1080p; "Keep" leaves the source's size.
        video_conv_size_combo->addItem(size == QLatin1String("keep") ? tr("Keep") : tr("%1p").arg(size),
                                       size);
    auto* size_label = new QLabel(tr("Si&ze:"));
    size_label->setBuddy(video_conv_size_combo);
    grid->addWidget(size_label, 2, 0);
    grid->addWidget(video_conv_size_combo, 2, 1);

    video_conv_crf_spin =
        named(new QSpinBox(), "video_conv_crf_spin",
              tr("The encoder's quality number (CRF): lower is better and larger; about 18 looks like the "
                 "source, 28 is small"),
              tr("CRF"));
    video_conv_crf_spin->setRange(static_cast<int>(option(Opt::CrfVideo).min),
                                  static_cast<int>(option(Opt::CrfVideo).max));
    video_conv_crf_spin->setValue(option(Opt::CrfVideo).fallback.toInt());
    video_conv_crf_label = named(new QLabel(tr("CR&F:")), "video_conv_crf_label");
    video_conv_crf_label->setBuddy(video_conv_crf_spin);
    // Shown with "Custom" only; its place stays so that nothing below moves.
    for (QWidget* w : std::initializer_list<QWidget*>{video_conv_crf_label, video_conv_crf_spin}) {
        // setVisible(false) normally takes a widget out of the layout's size calculation; the
        // retained size keeps its grid cell occupied.
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    grid->addWidget(video_conv_crf_label, 2, 2);
    grid->addWidget(video_conv_crf_spin, 2, 3, Qt::AlignLeft);

    video_conv_audio_copy_chk = named(new QCheckBox(tr("Copy audio")), "video_conv_audio_copy_chk",
                                      tr("Keep the sound as it is instead of encoding it again"));
    video_conv_audio_copy_chk->setChecked(true);
    checks->addWidget(video_conv_audio_copy_chk);

    // Four controls are handled by the binder. The codec and encoder lists are left out because
    // their entries depend on the format and on the probe, so they are stored and restored by hand
    // below.
    _binder = new OptionBinder(_settings, this);
    _binder->bind_data(Opt::QualityVideo, video_conv_quality_combo);
    _binder->bind(Opt::CopyAudioVideo, video_conv_audio_copy_chk);
    _binder->bind_data(Opt::SizeVideo, video_conv_size_combo);
    _binder->bind(Opt::CrfVideo, video_conv_crf_spin);
    _binder->restore();
    _binder->remember();
    // Connected after the restore, so the first state is set by the direct call that follows. That
    // call is also needed when the restored preset equals the current one, as no index change is
    // signalled then.
    connect(video_conv_quality_combo, &QComboBox::currentIndexChanged, this, &VideoOptions::_show_crf);
    _show_crf();
    // The codec and encoder lists read their choice from the settings as they are refilled; only
    // the user's own choice is remembered: a codec the container refuses comes back with it.
    connect(video_conv_codec_combo, &QComboBox::activated, this, [this] {
        // QComboBox emits activated for the user's choice only, not for setCurrentIndex, so the
        // refills in _update_codecs cannot overwrite the stored codec with a stand-by one.
        store_setting(Opt::CodecVideo, video_conv_codec_combo->currentData().toString());
        _update_encoders();
    });
    connect(video_conv_encoder_combo, &QComboBox::activated, this, [this] {
        // Only the family is stored, not the full encoder name. A choice of h264_vaapi therefore
        // still selects the VA-API entry after the user moves to another codec that has one.
        store_setting(Opt::EncoderVideo, hardware_family(video_conv_encoder_combo->currentData().toString()));
    });

    // Until this run's probe answers (at once when remembered): every codec, in software.
    _update_codecs();
    _page = page;
    page->installEventFilter(this);
}

// _probed is set before the probe starts and is not reset, so later shows of the page start no
// second one. The event is passed on to the base class in each case, because the filter only
// observes it.
bool VideoOptions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _page && event->type() == QEvent::Show && !_probed) {
        _probed = true;
        _probe_encoders();
    }
    return ConverterOptions::eventFilter(watched, event);
}

// Runs the encoder test on its own low-priority thread. When the thread has finished, the worker
// is released and _probe set to null, which tells the destructor that nothing is left to
// disconnect or release.
void VideoOptions::_probe_encoders() {
    _probe = new EncoderProbeWorker(default_render_node());
    connect(_probe, &EncoderProbeWorker::found, this, &VideoOptions::_on_encoders);
    connect(_probe, &QThread::finished, this, [this] {
        release_worker(_probe);
        _probe = nullptr;
    });
    if (_tracker)
        _tracker->track(_probe);
    _probe->start(QThread::LowPriority);
}

// Takes over the probe's answer. The three members are set together before the lists are refilled,
// because _update_codecs reads them directly and through _encoders().
void VideoOptions::_on_encoders(const QStringList& listed, const QStringList& hardware,
                                const QString& render_node) {
    if (listed.isEmpty())
        return; // no answer: the choices stay open, the conversion will say what is wrong
    _listed = listed;
    _hardware = hardware;
    _render_node = render_node;
    _update_codecs();
}

// May arrive before build() has made the combo; the format is then only kept, and build() applies
// it with its own call of _update_codecs.
void VideoOptions::format_changed(const QString& fmt) {
    _fmt = fmt;
    if (video_conv_codec_combo)
        _update_codecs();
}

// Decides for each codec whether it can be chosen, then selects one that fits and refills the
// encoders. Needs _fmt, _listed and _hardware to be up to date, as it works from those and from
// the settings.
void VideoOptions::_update_codecs() {
    const QSet<QString> listed(_listed.begin(), _listed.end());
    for (int i = 0; i < video_conv_codec_combo->count(); ++i) {
        const QString codec = video_conv_codec_combo->itemData(i).toString();
        QString why = container_refusal(codec, _fmt);
        // One hardware encoder for the codec is enough to keep it selectable, even if FFmpeg lists
        // no software encoder for it.
        const bool hardware = std::any_of(_hardware.begin(), _hardware.end(),
                                          [&codec](const QString& e) { return encoder_codec(e) == codec; });
        // The container's refusal comes first, as no encoder could help there. An empty `listed`
        // means the probe has not answered, so a missing encoder is not held against the codec
        // yet.
        if (why.isEmpty() && !listed.isEmpty() && software_encoder(codec, listed).isEmpty() && !hardware)
            why = tr("The installed FFmpeg has no encoder for %1").arg(video_conv_codec_combo->itemText(i));
        set_item_enabled(video_conv_codec_combo, i, why.isEmpty(), why);
    }
    // Worked out from the stored setting and not from the entry now shown. If a container forces
    // another codec, going back to one that takes the stored codec brings it back.
    const QString chosen =
        video_codec_choice(read_convert_settings(_settings, OptionPage::Video), _fmt, _encoders());
    const int index = video_conv_codec_combo->findData(chosen);
    if (index >= 0)
        video_conv_codec_combo->setCurrentIndex(index);
    // Called directly because setCurrentIndex does not emit activated, and the encoders must also
    // be refilled when only the probe's results changed and the codec stayed.
    _update_encoders();
}

// Rebuilds the list for the current codec: Software first, with empty data, then each hardware
// encoder the probe found for this codec.
void VideoOptions::_update_encoders() {
    const QString codec = video_conv_codec_combo->currentData().toString();
    video_conv_encoder_combo->clear();
    video_conv_encoder_combo->addItem(tr("Software"), QString());
    const QSet<QString> listed(_listed.begin(), _listed.end());
    const QString software = software_encoder(codec, listed);
    if (!software.isEmpty())
        video_conv_encoder_combo->setItemData(0, software, Qt::ToolTipRole);
    for (const QString& encoder : std::as_const(_hardware)) {
        if (encoder_codec(encoder) == codec)
            video_conv_encoder_combo->addItem(family_label(encoder), encoder);
    }
    // Adding to the emptied combo made Software, index 0, current, so it stays chosen when no
    // family is stored or none of the entries matches. The search starts at 1 to pass over it. The
    // stored family is not changed by a miss and applies again once a codec offers it.
    const QString family = setting(Opt::EncoderVideo).toString();
    for (int i = 1; i < video_conv_encoder_combo->count(); ++i) {
        if (!family.isEmpty() && hardware_family(video_conv_encoder_combo->itemData(i).toString()) == family)
            video_conv_encoder_combo->setCurrentIndex(i);
    }
    // With Software as the sole entry there is nothing to choose.
    video_conv_encoder_combo->setEnabled(video_conv_encoder_combo->count() > 1);
}

// Compares the preset's data and not its label, which is translated.
void VideoOptions::_show_crf() {
    const bool custom = video_conv_quality_combo->currentData().toString() == QLatin1String("custom");
    video_conv_crf_label->setVisible(custom);
    video_conv_crf_spin->setVisible(custom);
}

// Applies a set of options, which may be partial: a codec or encoder missing from the map keeps
// its stored value. Both are stored before the refill, since _update_codecs and _update_encoders
// take their selection from the settings.
void VideoOptions::apply(const QVariantMap& o) {
    _binder->apply(o);
    // The codec and encoder lists read their choice from the settings as they are refilled.
    for (Opt id : {Opt::CodecVideo, Opt::EncoderVideo})
        if (o.contains(option_name(id)))
            store_setting(id, o.value(option_name(id)).toString());
    if ((o.contains(option_name(Opt::CodecVideo)) || o.contains(option_name(Opt::EncoderVideo))) &&
        video_conv_codec_combo)
        _update_codecs();
}

// Converts the list of encoder names to a set and returns copies, so a worker's options do not
// change if the probe answers later.
VideoEncoders VideoOptions::_encoders() const {
    return VideoEncoders{QSet<QString>(_listed.begin(), _listed.end()), _hardware, _render_node};
}

// Takes the container from the job and not from _fmt, so the codec and encoder are resolved for
// the format this job will really be written in.
ConversionWorkerBase* VideoOptions::make_worker(const ConversionJob& job) const {
    // The controls keep the settings up to date: the request is built from those, as --convert builds it.
    const QVariantMap values = read_convert_settings(_settings, OptionPage::Video);
    return worker_for<VideoConvertWorker>(job, video_convert_options(values, job.fmt, _encoders()));
}

} // namespace orvella
