#pragma once
// The Video Converter's options block.

#include <QString>
#include <QStringList>

#include "gui/pages/converter/converter_options.h"

class QCheckBox;
class QComboBox;
class QEvent;
class QLabel;
class QSpinBox;
class QWidget;

namespace orvella {

/// Codec, encoder (software or a hardware one that works here), quality preset and whether the
/// audio is copied.
class VideoOptions : public ConverterOptions {
    Q_OBJECT

public:
    using ConverterOptions::ConverterOptions;
    ~VideoOptions() override;

    void build(QWidget* page, QGridLayout* grid, QVBoxLayout* layout, QHBoxLayout* checks) override;
    void apply(const QVariantMap& options) override;
    /// Disables the codecs the container refuses, saying why, and leaves a refused one.
    void format_changed(const QString& fmt) override;
    ConversionWorkerBase* make_worker(const ConversionJob& job) const override;

protected:
    /// The encoders are tested when the page is first shown, not for a page nobody looks at.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _probe_encoders();
    void _on_encoders(const QStringList& listed, const QStringList& hardware, const QString& render_node);
    void _update_codecs();
    void _update_encoders();
    /// The CRF box, with the "Custom" quality only.
    void _show_crf();
    /// What the probe found so far.
    struct VideoEncoders _encoders() const;

    QComboBox* video_conv_quality_combo = nullptr;
    QCheckBox* video_conv_audio_copy_chk = nullptr;
    QComboBox* video_conv_codec_combo = nullptr;
    QComboBox* video_conv_encoder_combo = nullptr;
    QComboBox* video_conv_size_combo = nullptr;
    QLabel* video_conv_crf_label = nullptr;
    QSpinBox* video_conv_crf_spin = nullptr;
    QString _fmt;
    QStringList _listed; // encoders of this FFmpeg; empty while not known
    QStringList _hardware;
    QString _render_node;
    class EncoderProbeWorker* _probe = nullptr;
    QWidget* _page = nullptr;
    bool _probed = false;
};

} // namespace orvella
