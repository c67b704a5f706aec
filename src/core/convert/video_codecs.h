#pragma once
// The video converter's codecs and encoders: which ones this FFmpeg has, which of its hardware
// encoders really work here, and what each container takes.

#include <functional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/platform/base_worker.h"

class QSettings;

namespace orvella {

/// A codec of the video converter.
struct VideoCodec {
    QString id;           // "h264", "hevc", "av1", "vp9"
    QString label;        // shown in the codec box
    QStringList software; // its software encoders, the preferred first
};

/// H.264, H.265, AV1 and VP9, in the order the codec box lists them.
QList<VideoCodec> video_codecs();

/// The codec a container got before a codec could be chosen: VP9 for WebM, H.264 otherwise.
QString default_video_codec(const QString& fmt);

/// Why container `fmt` cannot hold `codec`, as a sentence for a tooltip; empty when it can.
QString container_refusal(const QString& codec, const QString& fmt);

/// The encoders named in the output of `ffmpeg -encoders`.
QSet<QString> parse_encoder_list(const QString& text);

/// The first software encoder of `codec` that `listed` holds, or empty.
QString software_encoder(const QString& codec, const QSet<QString>& listed);

/// The hardware encoders tried, in the order the encoder box lists them.
extern const QStringList HARDWARE_ENCODERS;

/// The codec an encoder writes ("h264", "hevc", "av1", "vp9"), or empty.
QString encoder_codec(const QString& encoder);

/// "vaapi", "nvenc", "qsv" for a hardware encoder; empty for a software one.
QString hardware_family(const QString& encoder);

/// The first render node of the graphics devices (/dev/dri/renderD*), or empty.
QString default_render_node();

/// The arguments (after the program) of the one-second test encode of a hardware encoder.
QStringList hardware_test_args(const QString& encoder, const QString& render_node);

/// What this FFmpeg offers the video converter.
struct EncoderSupport {
    QString ffmpeg;       // the program asked
    QString version;      // the first line of its `-version`
    QSet<QString> listed; // every encoder it lists
    QStringList hardware; // the hardware encoders that passed their test encode
    QString render_node;  // the device the VA-API encoders were tested on
};

/// Asks `ffmpeg` for its version and encoders and test-encodes one second with each listed hardware
/// encoder (VA-API ones only with a render node). `cancelled` stops between tests.
EncoderSupport probe_encoder_support(const QString& ffmpeg, const QString& render_node,
                                     const std::function<bool()>& cancelled = {});

/// The remembered support of this FFmpeg (same program and version), else a new probe that is then
/// remembered. The version is always asked, so a changed FFmpeg is tested again.
EncoderSupport encoder_support(QSettings& settings, const QString& ffmpeg, const QString& render_node,
                               const std::function<bool()>& cancelled = {});

/// Finds the encoder support of the FFmpeg in use in the background, from the remembered one when
/// the program and its version are the same, and reports it once.
class EncoderProbeWorker : public CancellableWorker {
    Q_OBJECT

public:
    /// `render_node`: the VA-API device to test on; empty leaves the VA-API encoders out.
    explicit EncoderProbeWorker(QString render_node);

signals:
    /// The encoders this FFmpeg lists and the hardware encoders that work here.
    void found(const QStringList& listed, const QStringList& hardware, const QString& render_node);

protected:
    void run() override;

private:
    const QString _render_node;
};

} // namespace orvella
