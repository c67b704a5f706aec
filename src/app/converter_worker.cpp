/*
 * Converts one media file by running ffmpeg, with one worker for audio output and one for video.
 * Each run() calls _prepare to find the programs and set duration, builds an argument list, hands
 * it to _run_ffmpeg and ends in _finish or _fail. Duration has to be set before _run_ffmpeg, which
 * passes it on for the progress. The running child is shared through _process under _process_lock,
 * so that cancel() can reach it while run() is busy.
 */
#include "app/converter_worker.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>

#include "app/cleaner.h"
#include "app/ffmpeg_utils.h"
#include "app/numbers.h"

namespace orvella {

// Lower-case and without the dot; QSet lookups are case-sensitive, so a suffix such as MP3 must be
// lowered first.
const QSet<QString> SUPPORTED_INPUT_EXTENSIONS = {
    QStringLiteral("aac"),  QStringLiteral("aiff"), QStringLiteral("ape"), QStringLiteral("avi"),
    QStringLiteral("flac"), QStringLiteral("flv"),  QStringLiteral("m4a"), QStringLiteral("m4v"),
    QStringLiteral("mkv"),  QStringLiteral("mov"),  QStringLiteral("mp3"), QStringLiteral("mp4"),
    QStringLiteral("ogg"),  QStringLiteral("opus"), QStringLiteral("ts"),  QStringLiteral("wav"),
    QStringLiteral("webm"), QStringLiteral("wma"),  QStringLiteral("wmv"),
};

// Each entry needs its own branch in ConvertWorker::_codec_args; a format without one falls
// through to a plain stream copy there.
const QStringList OUTPUT_FORMATS = {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("opus"),
                                    QStringLiteral("flac"), QStringLiteral("wav")};

const QStringList CONV_BITRATES = {QStringLiteral("96"),  QStringLiteral("128"), QStringLiteral("160"),
                                   QStringLiteral("192"), QStringLiteral("256"), QStringLiteral("320")};

const std::vector<std::pair<QString, std::optional<int>>>& SAMPLE_RATES() {
    static const std::vector<std::pair<QString, std::optional<int>>> rates = {
        {QStringLiteral("As-is (no change)"), std::nullopt},
        {QStringLiteral("44100 Hz (CD / standard)"), 44100},
        {QStringLiteral("48000 Hz (video / broadcast)"), 48000},
        {QStringLiteral("96000 Hz (hi-res)"), 96000},
    };
    return rates;
}

const QSet<QString> VIDEO_INPUT_EXTENSIONS = {
    QStringLiteral("avi"), QStringLiteral("flv"),  QStringLiteral("m4v"),
    QStringLiteral("mkv"), QStringLiteral("mov"),  QStringLiteral("mp4"),
    QStringLiteral("ts"),  QStringLiteral("webm"), QStringLiteral("wmv"),
};

const QStringList VIDEO_OUTPUT_FORMATS = {QStringLiteral("mp4"), QStringLiteral("mkv"),
                                          QStringLiteral("webm")};

// The second string is the key that VideoConvertWorker::_video_args looks up in its CRF tables; a
// key missing there makes the conversion throw.
const std::vector<std::pair<QString, QString>>& VIDEO_QUALITY_PRESETS() {
    static const std::vector<std::pair<QString, QString>> presets = {
        {QStringLiteral("Keep quality"), QStringLiteral("keep")},
        {QStringLiteral("Balanced"), QStringLiteral("balanced")},
        {QStringLiteral("Smaller file"), QStringLiteral("small")},
    };
    return presets;
}

// ---- shared ----

void ConversionWorkerBase::cancel() {
    // The flag goes up before the handle is read, so a child stored after that read is caught by
    // the check in _run_ffmpeg. In the reverse order a child could slip in between and run on.
    CancellableWorker::cancel();
    std::shared_ptr<ProcessHandle> handle;
    {
        // Only the copy is made under the lock; the shared pointer keeps the handle alive even if
        // _set_process replaces it meanwhile.
        std::lock_guard guard(_process_lock);
        handle = _process;
    }
    if (handle && handle->running())
        handle->terminate();
}

void ConversionWorkerBase::_set_process(std::shared_ptr<ProcessHandle> handle) {
    std::lock_guard guard(_process_lock);
    _process = std::move(handle);
}

void ConversionWorkerBase::_run_ffmpeg(const QStringList& cmd, int progress_floor, int progress_ceiling) {
    ProgressRunOptions options;
    options.duration = duration;
    options.cancelled = [this] { return cancelled(); };
    options.on_progress = [this](int pct) { emit progress(pct); };
    options.progress_floor = progress_floor;
    options.progress_ceiling = progress_ceiling;
    options.set_process = [this](std::shared_ptr<ProcessHandle> handle) {
        _set_process(std::move(handle));
        // A cancel that arrived just before the handle was stored still ends this child.
        std::lock_guard guard(_process_lock);
        if (_process && cancelled())
            _process->terminate();
    };
    run_ffmpeg_with_progress(cmd, options);
}

QString ConversionWorkerBase::_prepare(const QString& src) {
    // Both programs must be there, even though ffprobe only serves the duration.
    const QString ffmpeg = find_ffmpeg();
    const QString ffprobe = find_ffprobe();
    duration = probe_duration(ffprobe, src);
    return ffmpeg;
}

// Takes out_path by value because a rename replaces it, and finished_ok must report the final
// name. The rename comes before the cancel check, so a late cancel sends only the Cancelled
// status, though the file may already have its new name.
void ConversionWorkerBase::_finish(QString out_path, const std::optional<QStringList>& clean_tags) {
    if (clean_tags && !clean_tags->isEmpty()) {
        if (const auto renamed = rename_with_cleanup(out_path, clean_tags))
            out_path = *renamed;
    }
    if (cancelled()) {
        emit status(QStringLiteral("Cancelled."));
        return;
    }
    emit progress(100);
    emit finished_ok(out_path);
}

// Terminating ffmpeg can make its run fail, so after a cancel the exception is reported as a
// cancel and not as an error.
void ConversionWorkerBase::_fail(const std::exception& error) {
    if (cancelled())
        emit status(QStringLiteral("Cancelled."));
    else
        emit failed(error_text(error));
}

// ---- audio ----

ConvertWorker::ConvertWorker(QString src_, QString outdir_, QString fmt_, const ConvertOptions& options)
    : src(std::move(src_))
    , outdir(std::move(outdir_))
    , fmt(std::move(fmt_))
    , cbr(options.cbr)
    , bitrate(options.bitrate)
    , sample_rate(options.sample_rate)
    , norm_mode(options.norm_mode)
    , lufs_target(options.lufs_target)
    , peak_target(options.peak_target)
    , trim_silence(options.trim_silence)
    , clean_tags(options.clean_tags)
    , idx_label(options.idx_label) {}

// Filters run in list order: silence is cut first, then the level is set. A given loudnorm_apply
// takes the place of the peak filters, so the two are never combined.
QStringList ConvertWorker::_audio_filters(const std::optional<QString>& loudnorm_apply) const {
    QStringList filters;
    if (trim_silence) {
        // These settings trim only the start, so the audio is reversed, trimmed again and reversed
        // back to cut the end too. areverse holds the whole clip in memory, which counts for long
        // inputs.
        const QString s = QStringLiteral(
            "silenceremove=start_periods=1:start_duration=0.1:start_threshold=-55dB:detection=peak");
        filters << s << QStringLiteral("areverse") << s << QStringLiteral("areverse");
    }
    if (loudnorm_apply) {
        filters << *loudnorm_apply;
        return filters;
    }
    if (norm_mode == QLatin1String("peak")) {
        filters << QStringLiteral("dynaudnorm=p=0.9:m=100:s=12")
                << QStringLiteral("volume=%1dB").arg(float_text(peak_target));
    }
    return filters;
}

QStringList ConvertWorker::_codec_args() const {
    const QString rate = QStringLiteral("%1k").arg(bitrate);
    if (fmt == QLatin1String("mp3")) {
        if (cbr)
            return {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), rate};
        // LAME's VBR scale runs backwards, with 0 the best: 320 gives 0, 192 gives 128 / 35 =
        // 3.66, cut to 3, and 96 gives 6. The clamp keeps bitrates of 355 and above, which would
        // go negative, at 0.
        const int q = std::clamp(static_cast<int>(std::trunc((320.0 - bitrate) / 35.0)), 0, 9);
        return {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-q:a"),
                QString::number(q)};
    }
    if (fmt == QLatin1String("m4a")) {
        const QStringList base = {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-profile:a"),
                                  QStringLiteral("aac_low")};
        if (cbr)
            return base + QStringList{QStringLiteral("-b:a"), rate};
        const long long v = std::clamp(round_half_even(bitrate / 64.0), 1LL, 5LL);
        return base + QStringList{QStringLiteral("-vbr"), QString::number(v)};
    }
    if (fmt == QLatin1String("opus"))
        return {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), rate,
                QStringLiteral("-vbr"), QStringLiteral("on")};
    if (fmt == QLatin1String("flac"))
        return {QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-compression_level"),
                QStringLiteral("8")};
    if (fmt == QLatin1String("wav"))
        return {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
    return {QStringLiteral("-c:a"), QStringLiteral("copy")};
}

QStringList ConvertWorker::_sample_rate_args() const {
    if (fmt == QLatin1String("opus")) {
        // Opus encodes only these rates; anything else becomes its native 48 kHz.
        static const QList<int> opus_rates = {8000, 12000, 16000, 24000, 48000};
        // 44100, 96000 and no choice at all become 48000, while 24000 is kept; opus therefore gets
        // an explicit -ar every time.
        const int rate = sample_rate && opus_rates.contains(*sample_rate) ? *sample_rate : 48000;
        return {QStringLiteral("-ar"), QString::number(rate)};
    }
    if (sample_rate)
        return {QStringLiteral("-ar"), QString::number(*sample_rate)};
    return {};
}

QStringList ConvertWorker::_build_cmd(const QString& ffmpeg, const QString& out_path,
                                      const QStringList& af_filters) const {
    // -y lets ffmpeg overwrite an existing output instead of asking, and -vn keeps video or cover
    // art out of the audio file. ffmpeg applies options to the next file named, so the filter and
    // codec arguments must stand between the input and out_path.
    QStringList cmd = {ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"),
                       src,    QStringLiteral("-vn")};
    if (!af_filters.isEmpty())
        cmd << QStringLiteral("-af") << af_filters.join(QLatin1Char(','));
    cmd << _codec_args() << _sample_rate_args() << out_path;
    return cmd;
}

void ConvertWorker::_run_single_pass(const QString& ffmpeg, const QString& out_path) {
    const QStringList cmd = _build_cmd(ffmpeg, out_path, _audio_filters());
    emit status(QStringLiteral("%1 Converting %2...").arg(idx_label, QFileInfo(src).fileName()));
    emit progress(10);
    _run_ffmpeg(cmd, 10, 90);
    emit progress(90);
}

// Runs over the input twice: the first pass measures its loudness, the second feeds those figures
// back to loudnorm while converting. The scan takes the bar to 40, the conversion from there to
// 90.
void ConvertWorker::_run_with_ebu(const QString& ffmpeg, const QString& out_path) {
    emit status(QStringLiteral("%1 Scanning loudness (pass 1/2)...").arg(idx_label));
    emit progress(5);
    const QMap<QString, QString> measured =
        probe_loudness(ffmpeg, src, DEFAULT_LUFS, DEFAULT_TRUE_PEAK, DEFAULT_LRA);
    emit progress(40);

    const auto value = [&measured](const QString& key) {
        // QMap::value would return an empty string for a missing key and leave a bare measured_I=
        // in the filter; throwing stops the run before the second pass.
        if (!measured.contains(key))
            throw ToolError(QStringLiteral("Loudness measurement lacks '%1'").arg(key));
        return measured.value(key);
    };
    // linear=true asks loudnorm for one steady gain, which it can work out only from the measured
    // values; it still turns to dynamic adjustment when a steady gain cannot meet the targets.
    const QString apply =
        QStringLiteral("loudnorm=I=%1:TP=%2:LRA=%3")
            .arg(float_text(lufs_target), float_text(DEFAULT_TRUE_PEAK), float_text(DEFAULT_LRA)) +
        QStringLiteral(":measured_I=") + value(QStringLiteral("input_i")) + QStringLiteral(":measured_TP=") +
        value(QStringLiteral("input_tp")) + QStringLiteral(":measured_LRA=") +
        value(QStringLiteral("input_lra")) + QStringLiteral(":measured_thresh=") +
        value(QStringLiteral("input_thresh")) + QStringLiteral(":offset=") +
        value(QStringLiteral("target_offset")) + QStringLiteral(":linear=true:print_format=none");

    emit status(QStringLiteral("%1 Applying loudnorm + converting (pass 2/2)...").arg(idx_label));
    const QStringList cmd = _build_cmd(ffmpeg, out_path, _audio_filters(apply));
    _run_ffmpeg(cmd, 40, 90);
    emit progress(90);
}

void ConvertWorker::run() {
    try {
        const QString ffmpeg = _prepare(src);
        const QString out_path = resolve_output_path(src, outdir, fmt, clean_tags);
        // Only ebu needs the measuring pass; peak and any other mode take the single pass, where
        // _audio_filters adds the peak filters or none.
        if (norm_mode == QLatin1String("ebu"))
            _run_with_ebu(ffmpeg, out_path);
        else
            _run_single_pass(ffmpeg, out_path);
        _finish(out_path, clean_tags);
    } catch (const std::exception& error) {
        _fail(error);
    }
}

// ---- video ----

VideoConvertWorker::VideoConvertWorker(QString src_, QString outdir_, QString fmt_,
                                       const VideoConvertOptions& options)
    : src(std::move(src_))
    , outdir(std::move(outdir_))
    , fmt(std::move(fmt_))
    , quality(options.quality)
    , copy_audio(options.copy_audio)
    , clean_tags(options.clean_tags)
    , idx_label(options.idx_label) {}

QStringList VideoConvertWorker::_video_args() const {
    const bool webm = fmt == QLatin1String("webm");
    // The tables are separate because the CRF scales differ, 0 to 63 for VP9 and 0 to 51 for 8-bit
    // x264. Lower numbers mean better quality and larger files.
    static const QMap<QString, QString> webm_crf = {{QStringLiteral("keep"), QStringLiteral("20")},
                                                    {QStringLiteral("balanced"), QStringLiteral("30")},
                                                    {QStringLiteral("small"), QStringLiteral("36")}};
    static const QMap<QString, QString> x264_crf = {{QStringLiteral("keep"), QStringLiteral("18")},
                                                    {QStringLiteral("balanced"), QStringLiteral("23")},
                                                    {QStringLiteral("small"), QStringLiteral("28")}};
    const QMap<QString, QString>& table = webm ? webm_crf : x264_crf;
    if (!table.contains(quality))
        throw ToolError(QStringLiteral("Unknown quality preset: ") + quality);
    const QString crf = table.value(quality);
    // For VP9, -b:v 0 makes -crf a pure quality target; a bitrate above zero would act as a cap on
    // it.
    if (webm)
        return {QStringLiteral("-c:v"),      QStringLiteral("libvpx-vp9"),
                QStringLiteral("-crf"),      crf,
                QStringLiteral("-b:v"),      QStringLiteral("0"),
                QStringLiteral("-deadline"), QStringLiteral("good")};
    // yuv420p is what H.264 players decode most widely; without it a 4:4:4 source could keep a
    // format that many of them refuse.
    return {QStringLiteral("-c:v"),     QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("medium"),   QStringLiteral("-crf"),    crf,
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

QStringList VideoConvertWorker::_audio_args() const {
    const bool webm = fmt == QLatin1String("webm");
    // WebM takes only Vorbis or Opus audio, so the wish to copy is passed over for it and the
    // audio is encoded to Opus.
    if (copy_audio && !webm)
        return {QStringLiteral("-c:a"), QStringLiteral("copy")};
    if (webm)
        return {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"),
                QStringLiteral("128k")};
    return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("160k")};
}

QStringList VideoConvertWorker::_build_cmd(const QString& ffmpeg, const QString& out_path) const {
    QStringList cmd = {ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"),
                       src};
    cmd << _video_args() << _audio_args();
    // faststart moves the index to the front of the finished mp4, so playback can begin before the
    // whole file has arrived.
    if (fmt == QLatin1String("mp4"))
        cmd << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    cmd << out_path;
    return cmd;
}

void VideoConvertWorker::run() {
    try {
        const QString ffmpeg = _prepare(src);
        const QString out_path = resolve_output_path(src, outdir, fmt, clean_tags);
        QStringList cmd = _build_cmd(ffmpeg, out_path);
        emit status(QStringLiteral("%1 Converting %2...").arg(idx_label, QFileInfo(src).fileName()));
        emit progress(10);
        try {
            _run_ffmpeg(cmd, 10, 90);
        } catch (const RunFailure&) {
            // A cancelled run must not start again, and without copy_audio there is no other audio
            // setting to try; both cases go on to the outer catch and _fail.
            if (cancelled() || !copy_audio)
                throw;
            emit status(
                QStringLiteral("%1 Audio stream incompatible, retrying with AAC/Opus...").arg(idx_label));
            // Clearing the flag is what lets _audio_args choose an encoder when the command is
            // rebuilt. The second run stands outside the inner try, so there is at most one retry,
            // and -y lets it write over what the first run left.
            copy_audio = false;
            cmd = _build_cmd(ffmpeg, out_path);
            _run_ffmpeg(cmd, 10, 90);
        }
        _finish(out_path, clean_tags);
    } catch (const std::exception& error) {
        _fail(error);
    }
}

} // namespace orvella
