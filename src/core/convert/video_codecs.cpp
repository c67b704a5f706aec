/*
 * Works out which video encoders an FFmpeg program has and which hardware ones really run on this
 * computer. The worker finds the program and calls encoder_support, which asks for the version
 * line and compares it, the program path and the render node with the remembered values. On a
 * match the stored lists are returned; otherwise probe_encoder_support reads the encoder list and
 * runs a short test encode for each listed hardware encoder. The codec table built in video_codecs
 * links codec ids with encoder names in both directions.
 */
#include "core/convert/video_codecs.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>

#include "core/constants.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/platform/process.h"

namespace orvella {

namespace {

// Also bounds the "-encoders" query, which like "-version" prints text and encodes nothing.
constexpr int VERSION_TIMEOUT_MS = 15'000;
// A device that hangs its driver must not hold the probe for long.
constexpr int TEST_TIMEOUT_MS = 20'000;

// Keys of the remembered support: a finding about this computer, not an option of a page.
const QString SUPPORT_PROGRAM = QStringLiteral("video_encoders/ffmpeg");
const QString SUPPORT_VERSION = QStringLiteral("video_encoders/version");
const QString SUPPORT_LISTED = QStringLiteral("video_encoders/listed");
const QString SUPPORT_HARDWARE = QStringLiteral("video_encoders/hardware");
const QString SUPPORT_NODE = QStringLiteral("video_encoders/render_node");

// An empty result stands for every failure: the program did not start, ran too long, crashed or
// returned an error. encoder_support relies on this, since it neither accepts nor stores support
// under an empty version.
QString version_line(const QString& ffmpeg) {
    try {
        const CapturedRun run = run_captured(
            ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-version")}, VERSION_TIMEOUT_MS);
        if (run.crashed || run.exit_code != 0)
            return {};
        return QString::fromUtf8(run.out).section(QLatin1Char('\n'), 0, 0).trimmed();
    } catch (const std::exception&) {
        return {};
    }
}

// A QSet has no fixed order, so sorting gives the same list for the same set in the settings and
// in the signal.
QStringList sorted(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

} // namespace

// hardware_family takes what follows the last underscore and encoder_codec matches the codec id
// before an underscore, so a new name must keep the form "codec_family". The probe walks this
// list, which also sets the order of its results.
const QStringList HARDWARE_ENCODERS = {
    QStringLiteral("h264_vaapi"), QStringLiteral("hevc_vaapi"), QStringLiteral("av1_vaapi"),
    QStringLiteral("h264_nvenc"), QStringLiteral("hevc_nvenc"), QStringLiteral("av1_nvenc"),
    QStringLiteral("h264_qsv"),   QStringLiteral("hevc_qsv"),
};

// Built anew on each call, so the labels are translated by the translators installed at that
// moment and not once at program start.
QList<VideoCodec> video_codecs() {
    return {
        {QStringLiteral("h264"),
         QCoreApplication::translate("orvella::VideoCodecs", "H.264"),
         {QStringLiteral("libx264")}},
        {QStringLiteral("hevc"),
         QCoreApplication::translate("orvella::VideoCodecs", "H.265"),
         {QStringLiteral("libx265")}},
        {QStringLiteral("av1"),
         QCoreApplication::translate("orvella::VideoCodecs", "AV1"),
         {QStringLiteral("libsvtav1"), QStringLiteral("libaom-av1")}},
        {QStringLiteral("vp9"),
         QCoreApplication::translate("orvella::VideoCodecs", "VP9"),
         {QStringLiteral("libvpx-vp9")}},
    };
}

QString default_video_codec(const QString& fmt) {
    return fmt == QLatin1String("webm") ? QStringLiteral("vp9") : QStringLiteral("h264");
}

// Only known conflicts are refused: a codec or container that is not named here gives the empty
// answer too, so this does not check that either exists.
QString container_refusal(const QString& codec, const QString& fmt) {
    // WebM is defined for VP8, VP9 and AV1 only; MP4 and MKV take all four.
    if (fmt == QLatin1String("webm") && (codec == QLatin1String("h264") || codec == QLatin1String("hevc")))
        return QCoreApplication::translate(
            "orvella::VideoCodecs", "WebM holds only VP9 and AV1 video; choose MP4 or MKV for this codec");
    return {};
}

QSet<QString> parse_encoder_list(const QString& text) {
    // " V....D libx264   libx264 H.264 ...": flags, then the name.
    static const QRegularExpression line(QStringLiteral("^\\s*[VAS][A-Z.]{5}\\s+(\\S+)"),
                                         QRegularExpression::MultilineOption);
    QSet<QString> names;
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        // The legend above the list has lines such as " V..... = Video", which fit the pattern
        // with "=" in the place of the name.
        if (name != QLatin1String("="))
            names.insert(name);
    }
    return names;
}

// The order in the codec table decides, not the set: for "av1" with both encoders listed the
// result is libsvtav1, and libaom-av1 is taken when it is the only one listed. An unknown codec
// gives an empty string.
QString software_encoder(const QString& codec, const QSet<QString>& listed) {
    for (const VideoCodec& c : video_codecs()) {
        if (c.id != codec)
            continue;
        for (const QString& encoder : c.software) {
            if (listed.contains(encoder))
                return encoder;
        }
    }
    return {};
}

QString encoder_codec(const QString& encoder) {
    for (const VideoCodec& c : video_codecs()) {
        // Software encoders are matched by their full name and the others by prefix: "hevc_nvenc"
        // starts with "hevc_" and gives "hevc". The prefix test also accepts names outside
        // HARDWARE_ENCODERS.
        if (c.software.contains(encoder) || encoder.startsWith(c.id + QLatin1Char('_')))
            return c.id;
    }
    return {};
}

QString hardware_family(const QString& encoder) {
    if (!HARDWARE_ENCODERS.contains(encoder))
        return {};
    // "av1_vaapi" gives "vaapi". A name without an underscore would come back whole, which is why
    // software encoders are turned away first.
    return encoder.section(QLatin1Char('_'), -1);
}

QString default_render_node() {
    // Device nodes are not regular files, so QDir::System is needed for them to be listed. Sorting
    // by name makes the choice repeatable, with renderD128 before renderD129, and the entries lack
    // the folder, which is added below.
    const QStringList nodes =
        QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System, QDir::Name);
    return nodes.isEmpty() ? QString() : QStringLiteral("/dev/dri/") + nodes.first();
}

QStringList hardware_test_args(const QString& encoder, const QString& render_node) {
    const QString family = hardware_family(encoder);
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"),
                        QStringLiteral("error")};
    if (family == QLatin1String("vaapi"))
        args << QStringLiteral("-vaapi_device") << render_node;
    // A generated picture serves as input, so the test needs no media file: one second at 25
    // frames a second is 25 frames.
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("testsrc2=size=320x240:rate=25:duration=1");
    // The VA-API encoders take frames in graphics memory, so the picture is converted to nv12 and
    // uploaded to the device opened above. The other families get ordinary frames in a pixel
    // format they accept.
    if (family == QLatin1String("vaapi"))
        args << QStringLiteral("-vf") << QStringLiteral("format=nv12,hwupload");
    else
        args << QStringLiteral("-pix_fmt")
             << (family == QLatin1String("qsv") ? QStringLiteral("nv12") : QStringLiteral("yuv420p"));
    // The null muxer discards the encoded packets, so the encoder does its full work but no file
    // is left behind.
    args << QStringLiteral("-c:v") << encoder << QStringLiteral("-f") << QStringLiteral("null")
         << QStringLiteral("-");
    return args;
}

// The result may be partial. If the encoder list cannot be read, both lists stay empty; if the
// probe is cancelled, the hardware list holds just what passed until then. The caller has to tell
// these cases from a full probe before storing anything.
EncoderSupport probe_encoder_support(const QString& ffmpeg, const QString& render_node,
                                     const std::function<bool()>& cancelled) {
    EncoderSupport support;
    support.ffmpeg = ffmpeg;
    support.render_node = render_node;
    support.version = version_line(ffmpeg);
    try {
        const CapturedRun run = run_captured(
            ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")}, VERSION_TIMEOUT_MS);
        if (!run.crashed && run.exit_code == 0)
            support.listed = parse_encoder_list(QString::fromUtf8(run.out));
    } catch (const std::exception&) {
        return support;
    }
    for (const QString& encoder : HARDWARE_ENCODERS) {
        if (cancelled && cancelled())
            break;
        // This also covers a failed "-encoders" run: the set is then empty and no test is started.
        if (!support.listed.contains(encoder))
            continue;
        if (hardware_family(encoder) == QLatin1String("vaapi") && render_node.isEmpty())
            continue; // no device to encode on
        try {
            const CapturedRun run =
                run_captured(ffmpeg, hardware_test_args(encoder, render_node), TEST_TIMEOUT_MS);
            if (!run.crashed && run.exit_code == 0)
                support.hardware << encoder;
        } catch (const std::exception&) {
            // Could not start or timed out: not usable here.
        }
    }
    return support;
}

// The render node belongs to the comparison as well, because the VA-API results hold for one
// device; another node leads to a new probe.
EncoderSupport encoder_support(QSettings& settings, const QString& ffmpeg, const QString& render_node,
                               const std::function<bool()>& cancelled) {
    const QString version = version_line(ffmpeg);
    if (!version.isEmpty() && settings.value(SUPPORT_PROGRAM).toString() == ffmpeg &&
        settings.value(SUPPORT_VERSION).toString() == version &&
        settings.value(SUPPORT_NODE).toString() == render_node) {
        EncoderSupport support;
        support.ffmpeg = ffmpeg;
        support.version = version;
        support.render_node = render_node;
        const QStringList listed = settings.value(SUPPORT_LISTED).toStringList();
        support.listed = QSet<QString>(listed.begin(), listed.end());
        support.hardware = settings.value(SUPPORT_HARDWARE).toStringList();
        // An empty encoder list counts as nothing remembered. An empty hardware list does not,
        // since it is a valid finding on a computer where no test passed.
        if (!support.listed.isEmpty())
            return support;
    }
    EncoderSupport support = probe_encoder_support(ffmpeg, render_node, cancelled);
    // A probe cut short or of a program that did not answer is asked again next time.
    if (support.version.isEmpty() || support.listed.isEmpty() || (cancelled && cancelled()))
        return support;
    settings.setValue(SUPPORT_PROGRAM, ffmpeg);
    settings.setValue(SUPPORT_VERSION, support.version);
    settings.setValue(SUPPORT_NODE, render_node);
    settings.setValue(SUPPORT_LISTED, sorted(support.listed));
    settings.setValue(SUPPORT_HARDWARE, support.hardware);
    return support;
}

EncoderProbeWorker::EncoderProbeWorker(QString render_node)
    : _render_node(std::move(render_node)) {}

// If no FFmpeg is found, empty lists are still reported, so the receiver gets an answer. After the
// support has been looked up, a cancelled worker reports nothing.
void EncoderProbeWorker::run() {
    QString ffmpeg;
    try {
        ffmpeg = find_ffmpeg();
    } catch (const std::exception&) {
        emit found({}, {}, _render_node);
        return;
    }
    // QSettings objects may be used in several threads as long as each has its own, so the worker
    // opens one here.
    QSettings settings(ORG_NAME, APP_NAME);
    const EncoderSupport support =
        encoder_support(settings, ffmpeg, _render_node, [this] { return cancelled(); });
    if (!cancelled())
        emit found(sorted(support.listed), support.hardware, support.render_node);
}

} // namespace orvella
