/*
 * Supplies what a converter page needs to handle video: a profile of texts, formats and defaults,
 * and the option controls whose state ends up in a worker. The profile's factory creates a
 * VideoOptions. `build` has to run first, because `apply` and `make_worker` use the widgets it
 * creates. Stored settings are restored once while building, and later changes by the user are
 * written back under the same keys.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>

#include "core/constants.h"
#include "core/convert/converter_worker.h"
#include "core/stores/presets.h"
#include "gui/pages/converter_options.h"
#include "gui/pages/converter_page.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

// Keys of the remembered video options under "convert/".
const QString QUALITY_KEY = QStringLiteral("quality_video");
const QString COPY_AUDIO_KEY = QStringLiteral("copy_audio_video");

} // namespace

// Designated initialisers must follow the member order of ConverterProfile. The translation
// context is spelled out because a free function has no `tr()`; the existing translations are
// found only under that exact context.
ConverterProfile video_profile() {
    return ConverterProfile{
        .prefix = QStringLiteral("video_conv_"),
        .kind = QStringLiteral("video"),
        .page_name = QStringLiteral("video_converter_page"),
        .settings_key = QStringLiteral("convert_video"),
        .home_subfolder = QStringLiteral("Videos"),
        .extensions = VIDEO_INPUT_EXTENSIONS,
        .formats = VIDEO_OUTPUT_FORMATS,
        .default_format = QStringLiteral("mp4"),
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
        // The video encoders already use every core.
        .default_parallel = 1,
        .options = [](QObject* parent) -> ConverterOptions* { return new VideoOptions(parent); },
    };
}

void VideoOptions::build(QWidget*, QGridLayout* grid, QVBoxLayout*, QHBoxLayout* checks) {
    video_conv_quality_combo =
        named(new QComboBox(), "video_conv_quality_combo", tr("Picture quality against file size"));
    // Each item carries the preset value the worker takes.
    for (const auto& [label, value] : VIDEO_QUALITY_PRESETS())
        video_conv_quality_combo->addItem(label, value);
    // The default is chosen by position, so reordering the presets changes it. It stays selected
    // when the settings hold no matching quality.
    video_conv_quality_combo->setCurrentIndex(1);
    auto* quality_label = new QLabel(tr("&Quality:"));
    quality_label->setBuddy(video_conv_quality_combo);
    grid->addWidget(quality_label, 0, 2);
    grid->addWidget(video_conv_quality_combo, 0, 3);
    // The two control columns share the spare width equally, while the label columns keep their
    // natural size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    video_conv_audio_copy_chk = named(new QCheckBox(tr("Copy audio")), "video_conv_audio_copy_chk",
                                      tr("Keep the sound as it is instead of encoding it again"));
    video_conv_audio_copy_chk->setChecked(true);
    checks->addWidget(video_conv_audio_copy_chk);

    QSettings settings(ORG_NAME, APP_NAME);
    // Restoring comes after the defaults, so that it can override them, and before the
    // connections, so that it does not write the same values back.
    apply(read_preset_options(settings, QStringLiteral("video")));
    // Stores the item's data rather than its label or index, so the choice survives a change of
    // language or order.
    connect(video_conv_quality_combo, &QComboBox::currentIndexChanged, this,
            [this] { store_setting(QUALITY_KEY, video_conv_quality_combo->currentData().toString()); });
    connect(video_conv_audio_copy_chk, &QCheckBox::toggled, this,
            [](bool on) { store_setting(COPY_AUDIO_KEY, on); });
}

// Changes only what the map provides. Once `build` has made its connections, a value changed here
// is also stored.
void VideoOptions::apply(const QVariantMap& o) {
    const int quality = video_conv_quality_combo->findData(o.value(QUALITY_KEY).toString());
    // `findData` gives -1 for an unknown value; passing that on would clear the selection.
    if (quality >= 0)
        video_conv_quality_combo->setCurrentIndex(quality);
    // A missing key would read as false and untick the box, which starts ticked.
    if (o.contains(COPY_AUDIO_KEY))
        video_conv_audio_copy_chk->setChecked(o.value(COPY_AUDIO_KEY).toBool());
}

// Reads the controls at the moment of the call, so later changes on the page do not reach the
// options gathered here.
ConversionWorkerBase* VideoOptions::make_worker(const ConversionJob& job) const {
    VideoConvertOptions o;
    o.quality = video_conv_quality_combo->currentData().toString();
    o.copy_audio = video_conv_audio_copy_chk->isChecked();
    return worker_for<VideoConvertWorker>(job, o);
}

} // namespace orvella
