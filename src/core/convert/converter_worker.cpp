#include "core/convert/converter_worker.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include "core/convert/audio_leveller.h"
#include "core/text/cleaner.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/text/numbers.h"

namespace orvella {

const QSet<QString> SUPPORTED_INPUT_EXTENSIONS = {
    QStringLiteral("aac"),  QStringLiteral("aiff"), QStringLiteral("ape"), QStringLiteral("avi"),
    QStringLiteral("flac"), QStringLiteral("flv"),  QStringLiteral("m4a"), QStringLiteral("m4v"),
    QStringLiteral("mkv"),  QStringLiteral("mov"),  QStringLiteral("mp3"), QStringLiteral("mp4"),
    QStringLiteral("ogg"),  QStringLiteral("opus"), QStringLiteral("ts"),  QStringLiteral("wav"),
    QStringLiteral("webm"), QStringLiteral("wma"),  QStringLiteral("wmv"),
};

const QStringList OUTPUT_FORMATS = {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("opus"),
                                    QStringLiteral("flac"), QStringLiteral("wav")};

const QStringList CONV_BITRATES = {QStringLiteral("96"),  QStringLiteral("128"), QStringLiteral("160"),
                                   QStringLiteral("192"), QStringLiteral("256"), QStringLiteral("320")};

std::vector<std::pair<QString, std::optional<int>>> SAMPLE_RATES() {
    return {
        {QCoreApplication::translate("orvella::ConverterOptions", "As-is (no change)"), std::nullopt},
        {QCoreApplication::translate("orvella::ConverterOptions", "44100 Hz (CD / standard)"), 44100},
        {QCoreApplication::translate("orvella::ConverterOptions", "48000 Hz (video / broadcast)"), 48000},
        {QCoreApplication::translate("orvella::ConverterOptions", "96000 Hz (hi-res)"), 96000},
    };
}

const QSet<QString> VIDEO_INPUT_EXTENSIONS = {
    QStringLiteral("avi"), QStringLiteral("flv"),  QStringLiteral("m4v"),
    QStringLiteral("mkv"), QStringLiteral("mov"),  QStringLiteral("mp4"),
    QStringLiteral("ts"),  QStringLiteral("webm"), QStringLiteral("wmv"),
};

const QStringList VIDEO_OUTPUT_FORMATS = {QStringLiteral("mp4"), QStringLiteral("mkv"),
                                          QStringLiteral("webm")};

std::vector<std::pair<QString, QString>> VIDEO_QUALITY_PRESETS() {
    return {
        {QCoreApplication::translate("orvella::ConverterOptions", "Keep quality"), QStringLiteral("keep")},
        {QCoreApplication::translate("orvella::ConverterOptions", "Balanced"), QStringLiteral("balanced")},
        {QCoreApplication::translate("orvella::ConverterOptions", "Smaller file"), QStringLiteral("small")},
    };
}

// ---- shared ----

namespace {

// Escapes a value for an ffmetadata file.
QString ffmetadata_escaped(const QString& value) {
    QString out;
    out.reserve(value.size() + value.size() / 16);
    for (const QChar c : value) {
        if (c == QLatin1Char('=') || c == QLatin1Char(';') || c == QLatin1Char('#') ||
            c == QLatin1Char('\\') || c == QLatin1Char('\n'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

constexpr qsizetype MAX_COVER_BYTES = 16 * 1024 * 1024;

} // namespace

Levelling levelling_for(const QMap<QString, QString>& measured, double lufs_target) {
    bool ok_i = false, ok_tp = false, ok_lra = false, ok_thresh = false;
    const double input_i = measured.value(QStringLiteral("input_i")).toDouble(&ok_i);
    const double input_tp = measured.value(QStringLiteral("input_tp")).toDouble(&ok_tp);
    const double input_lra = measured.value(QStringLiteral("input_lra")).toDouble(&ok_lra);
    const double input_thresh = measured.value(QStringLiteral("input_thresh")).toDouble(&ok_thresh);
    if (!ok_i || !ok_tp || !ok_lra || !ok_thresh || !std::isfinite(input_i) || !std::isfinite(input_tp))
        return Levelling::dynamic;
    if (std::abs(input_i - lufs_target) <= 0.5 && input_tp <= DEFAULT_TRUE_PEAK)
        return Levelling::skipped;
    // loudnorm's own test for its linear mode; anything else makes it fall back to dynamic.
    const double offset_tp = input_tp + (lufs_target - input_i);
    const bool usable = input_tp != 99 && input_thresh != -70 && input_lra != 0 && input_i != 0;
    if (usable && offset_tp <= DEFAULT_TRUE_PEAK && input_lra <= DEFAULT_LRA)
        return Levelling::linear;
    return Levelling::dynamic;
}

bool is_loudness_scan_status(const QString& text) {
    // The row's phase follows this line, so it is recognised in English and in the shown language.
    for (const QString& line : {QStringLiteral("%1 Scanning loudness (pass 1/2)..."),
                                ConvertWorker::tr("%1 Scanning loudness (pass 1/2)...")}) {
        for (const QString& piece : line.split(QStringLiteral("%1"))) {
            if (!piece.trimmed().isEmpty() && text.contains(piece.trimmed()))
                return true;
        }
    }
    return false;
}

QString levelling_name(Levelling levelling) {
    switch (levelling) {
    case Levelling::skipped:
        return QStringLiteral("skipped");
    case Levelling::linear:
        return QStringLiteral("linear");
    case Levelling::dynamic:
        break;
    }
    return QStringLiteral("dynamic");
}

void ConversionWorkerBase::cancel() {
    CancellableWorker::cancel();
    std::shared_ptr<ProcessHandle> handle;
    {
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

ChildControl ConversionWorkerBase::_child_control() {
    ChildControl control;
    control.cancelled = [this] { return cancelled(); };
    control.set_process = [this](std::shared_ptr<ProcessHandle> handle) {
        _set_process(std::move(handle));
        // A cancel that arrived just before the handle was stored still ends this child.
        std::lock_guard guard(_process_lock);
        if (_process && cancelled())
            _process->terminate();
    };
    return control;
}

void ConversionWorkerBase::_run_ffmpeg(const QStringList& cmd, int progress_floor, int progress_ceiling) {
    const ChildControl control = _child_control();
    ProgressRunOptions options;
    options.duration = duration;
    options.cancelled = control.cancelled;
    options.on_progress = [this](int pct) { emit progress(pct); };
    options.progress_floor = progress_floor;
    options.progress_ceiling = progress_ceiling;
    options.set_process = control.set_process;
    run_ffmpeg_with_progress(cmd, options);
}

QString ConversionWorkerBase::_prepare(const QString& src) {
    // Both programs must be there: ffprobe reads the duration, tags and streams.
    const QString ffmpeg = find_ffmpeg();
    const QString ffprobe = find_ffprobe();
    _source = probe_media(ffprobe, src);
    duration = _source.duration;
    return ffmpeg;
}

QString ConversionWorkerBase::_commit(const QString& temp_path, const QString& wanted_path,
                                      const QString& src, bool keep_dates) {
    const QString final_path = commit_output(temp_path, wanted_path);
    if (keep_dates) {
        const QDateTime modified = QFileInfo(src).lastModified();
        QFile out(final_path);
        // Opening without truncation changes nothing; the time is set on the open file.
        if (modified.isValid() && out.open(QIODevice::ReadWrite))
            out.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    return final_path;
}

void ConversionWorkerBase::_finish(QString out_path, const std::optional<QStringList>& clean_tags) {
    if (clean_tags && !clean_tags->isEmpty()) {
        if (const auto renamed = rename_with_cleanup(out_path, clean_tags))
            out_path = *renamed;
    }
    if (cancelled()) {
        emit status(tr("Cancelled."));
        return;
    }
    emit progress(100);
    emit finished_ok(out_path);
}

void ConversionWorkerBase::_fail(const std::exception& error) {
    if (cancelled())
        emit status(tr("Cancelled."));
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
    , idx_label(options.idx_label)
    , keep_dates(options.keep_dates) {}

QStringList ConvertWorker::_audio_filters(const std::optional<QString>& loudnorm_apply) const {
    QStringList filters;
    if (trim_silence) {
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
        const int rate = sample_rate && opus_rates.contains(*sample_rate) ? *sample_rate : 48000;
        return {QStringLiteral("-ar"), QString::number(rate)};
    }
    if (sample_rate)
        return {QStringLiteral("-ar"), QString::number(*sample_rate)};
    return {};
}

QString ConvertWorker::_loudnorm_apply(const QMap<QString, QString>& measured) const {
    // The same second pass as the download leveller's, so both apply a measurement alike.
    return loudnorm_second_pass(measured, lufs_target);
}

QStringList ConvertWorker::_build_cmd(const QString& ffmpeg, const QString& out_path,
                                      const QStringList& af_filters, const MediaProbe& source,
                                      const QString& picture_file) const {
    QStringList cmd = {ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"),
                       src};
    if (!picture_file.isEmpty())
        cmd << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i") << picture_file;
    static const QStringList picture_formats = {QStringLiteral("mp3"), QStringLiteral("m4a"),
                                                QStringLiteral("flac")};
    // JPEG and PNG are the pictures every one of these containers and players take.
    const bool usable_cover =
        source.cover_codec == QLatin1String("mjpeg") || source.cover_codec == QLatin1String("png");
    if (source.cover_stream && usable_cover && picture_formats.contains(fmt)) {
        // The attached picture only: a video source's own video is never taken for a cover.
        cmd << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-map")
            << QStringLiteral("0:%1").arg(*source.cover_stream) << QStringLiteral("-c:v")
            << QStringLiteral("copy") << QStringLiteral("-disposition:v:0") << QStringLiteral("attached_pic");
    } else {
        if (!picture_file.isEmpty())
            cmd << QStringLiteral("-map") << QStringLiteral("0:a:0");
        cmd << QStringLiteral("-vn");
    }
    if (source.tags_on_audio_stream)
        cmd << QStringLiteral("-map_metadata") << QStringLiteral("0:s:a:0");
    else if (!picture_file.isEmpty())
        cmd << QStringLiteral("-map_metadata") << QStringLiteral("0"); // a second input turns the default off
    if (!picture_file.isEmpty())
        cmd << QStringLiteral("-map_metadata:s:a:0") << QStringLiteral("1");
    if (fmt == QLatin1String("mp3"))
        cmd << QStringLiteral("-id3v2_version") << QStringLiteral("3"); // what most players read
    if (!af_filters.isEmpty())
        cmd << QStringLiteral("-af") << af_filters.join(QLatin1Char(','));
    cmd << _codec_args();
    const bool loudnorm = std::any_of(af_filters.begin(), af_filters.end(), [](const QString& f) {
        return f.startsWith(QLatin1String("loudnorm="));
    });
    if (loudnorm && !sample_rate && fmt != QLatin1String("opus")) {
        // loudnorm's dynamic mode works at 192 kHz; the output keeps the source's rate.
        cmd << QStringLiteral("-ar") << QString::number(source.sample_rate.value_or(48000));
    } else {
        cmd << _sample_rate_args();
    }
    cmd << out_path;
    return cmd;
}

void ConvertWorker::_run_single_pass(const QString& ffmpeg, const QString& out_path) {
    const QStringList cmd = _build_cmd(ffmpeg, out_path, _audio_filters(), _source, _picture_file);
    emit status(tr("%1 Converting %2...").arg(idx_label, QFileInfo(src).fileName()));
    emit progress(10);
    _run_ffmpeg(cmd, 10, 90);
    emit progress(90);
}

void ConvertWorker::_run_with_ebu(const QString& ffmpeg, const QString& out_path) {
    emit status(tr("%1 Scanning loudness (pass 1/2)...").arg(idx_label));
    emit progress(5);
    const QMap<QString, QString> measured =
        probe_loudness(ffmpeg, src, DEFAULT_LUFS, DEFAULT_TRUE_PEAK, DEFAULT_LRA, _child_control());
    emit progress(40);

    const Levelling mode = levelling_for(measured, lufs_target);
    QStringList filters;
    if (mode == Levelling::skipped) {
        emit status(tr("%1 Loudness already on target, converting (pass 2/2)...").arg(idx_label));
        filters = _audio_filters();
    } else {
        const QString apply = _loudnorm_apply(measured);
        emit status(tr("%1 Applying loudnorm + converting (pass 2/2)...").arg(idx_label));
        filters = _audio_filters(apply);
    }
    emit levelling(levelling_name(mode));
    _run_ffmpeg(_build_cmd(ffmpeg, out_path, filters, _source, _picture_file), 40, 90);
    emit progress(90);
}

void ConvertWorker::run() {
    try {
        const QString ffmpeg = _prepare(src);
        QDir().mkpath(outdir); // a subfolder mirroring the source tree may not exist yet
        const QString wanted = resolve_output_path(src, outdir, fmt, clean_tags);
        TempOutput temp(reserve_temp_output(wanted));

        // Ogg cannot carry a picture stream: the cover travels as a METADATA_BLOCK_PICTURE comment.
        QTemporaryFile picture(QDir::tempPath() + QStringLiteral("/orvella-cover-XXXXXX.txt"));
        if (fmt == QLatin1String("opus") && _source.cover_stream) {
            const QString block = _cover_comment(ffmpeg);
            if (!block.isEmpty() && picture.open()) {
                picture.write(";FFMETADATA1\nMETADATA_BLOCK_PICTURE=" + ffmetadata_escaped(block).toUtf8() +
                              "\n");
                picture.flush();
                _picture_file = picture.fileName();
            }
        }

        if (norm_mode == QLatin1String("ebu"))
            _run_with_ebu(ffmpeg, temp.path());
        else
            _run_single_pass(ffmpeg, temp.path());
        if (cancelled()) {
            emit status(tr("Cancelled."));
            return;
        }
        const QString out_path = _commit(temp.path(), wanted, src, keep_dates);
        temp.release();
        _finish(out_path, clean_tags);
    } catch (const std::exception& error) {
        _fail(error);
    }
}

QString ConvertWorker::_cover_comment(const QString& ffmpeg) {
    const int index = *_source.cover_stream;
    QString mime;
    if (_source.cover_codec == QLatin1String("mjpeg"))
        mime = QStringLiteral("image/jpeg");
    else if (_source.cover_codec == QLatin1String("png"))
        mime = QStringLiteral("image/png");
    else
        return {};
    const CapturedRun run = run_captured(
        ffmpeg,
        {QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
         src, QStringLiteral("-map"), QStringLiteral("0:%1").arg(index), QStringLiteral("-c"),
         QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-")},
        30'000);
    if (run.crashed || run.exit_code != 0 || run.out.isEmpty() || run.out.size() > MAX_COVER_BYTES)
        return {};
    // A FLAC picture block: type 3 (front cover), MIME type, no description, unknown size.
    QByteArray block;
    const auto put32 = [&block](quint32 value) {
        char bytes[4];
        qToBigEndian(value, bytes);
        block.append(bytes, 4);
    };
    const QByteArray mime_bytes = mime.toLatin1();
    put32(3);
    put32(static_cast<quint32>(mime_bytes.size()));
    block += mime_bytes;
    put32(0); // description length
    put32(0); // width
    put32(0); // height
    put32(0); // colour depth
    put32(0); // palette size
    put32(static_cast<quint32>(run.out.size()));
    block += run.out;
    return QString::fromLatin1(block.toBase64());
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
    , idx_label(options.idx_label)
    , keep_dates(options.keep_dates) {}

QStringList VideoConvertWorker::_video_args() const {
    const bool webm = fmt == QLatin1String("webm");
    static const QMap<QString, QString> webm_crf = {{QStringLiteral("keep"), QStringLiteral("20")},
                                                    {QStringLiteral("balanced"), QStringLiteral("30")},
                                                    {QStringLiteral("small"), QStringLiteral("36")}};
    static const QMap<QString, QString> x264_crf = {{QStringLiteral("keep"), QStringLiteral("18")},
                                                    {QStringLiteral("balanced"), QStringLiteral("23")},
                                                    {QStringLiteral("small"), QStringLiteral("28")}};
    const QMap<QString, QString>& table = webm ? webm_crf : x264_crf;
    if (!table.contains(quality))
        throw ToolError(tr("Unknown quality preset: %1").arg(quality));
    const QString crf = table.value(quality);
    if (webm)
        return {QStringLiteral("-c:v"),      QStringLiteral("libvpx-vp9"),
                QStringLiteral("-crf"),      crf,
                QStringLiteral("-b:v"),      QStringLiteral("0"),
                QStringLiteral("-deadline"), QStringLiteral("good")};
    return {QStringLiteral("-c:v"),     QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("medium"),   QStringLiteral("-crf"),    crf,
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

QStringList VideoConvertWorker::_audio_args() const {
    const bool webm = fmt == QLatin1String("webm");
    if (copy_audio && !webm)
        return {QStringLiteral("-c:a"), QStringLiteral("copy")};
    if (webm)
        return {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"),
                QStringLiteral("128k")};
    return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("160k")};
}

QStringList VideoConvertWorker::_map_args(const MediaProbe& source) const {
    // The video (never a cover picture), every audio stream.
    QStringList args = {QStringLiteral("-map"), QStringLiteral("0:V?"), QStringLiteral("-map"),
                        QStringLiteral("0:a?")};
    const bool mkv = fmt == QLatin1String("mkv");
    QStringList codecs;
    int kept = 0;
    for (qsizetype i = 0; i < source.subtitle_streams.size(); ++i) {
        const QString codec = source.subtitle_codecs.value(i);
        const bool text = source.text_subtitle_streams.contains(source.subtitle_streams[i]);
        QString out_codec;
        if (mkv)
            out_codec = codec == QLatin1String("mov_text") ? QStringLiteral("srt") : QStringLiteral("copy");
        else if (!text)
            continue; // pictures of text: MP4 and WebM hold only text subtitles
        else if (fmt == QLatin1String("webm"))
            out_codec = QStringLiteral("webvtt");
        else
            out_codec = QStringLiteral("mov_text");
        args << QStringLiteral("-map") << QStringLiteral("0:%1").arg(source.subtitle_streams[i]);
        codecs << QStringLiteral("-c:s:%1").arg(kept++) << out_codec;
    }
    return args + codecs;
}

QStringList VideoConvertWorker::_build_cmd(const QString& ffmpeg, const QString& out_path,
                                           const MediaProbe& source) const {
    QStringList cmd = {ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"),
                       src};
    cmd << _map_args(source) << _video_args() << _audio_args();
    if (fmt == QLatin1String("mp4"))
        cmd << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    cmd << out_path;
    return cmd;
}

void VideoConvertWorker::run() {
    try {
        const QString ffmpeg = _prepare(src);
        QDir().mkpath(outdir); // a subfolder mirroring the source tree may not exist yet
        const QString wanted = resolve_output_path(src, outdir, fmt, clean_tags);
        TempOutput temp(reserve_temp_output(wanted));
        QStringList cmd = _build_cmd(ffmpeg, temp.path(), _source);
        emit status(tr("%1 Converting %2...").arg(idx_label, QFileInfo(src).fileName()));
        emit progress(10);
        try {
            _run_ffmpeg(cmd, 10, 90);
        } catch (const RunFailure&) {
            if (cancelled() || !copy_audio)
                throw;
            emit status(tr("%1 Audio stream incompatible, retrying with AAC/Opus...").arg(idx_label));
            copy_audio = false;
            cmd = _build_cmd(ffmpeg, temp.path(), _source);
            _run_ffmpeg(cmd, 10, 90);
        }
        if (cancelled()) {
            emit status(tr("Cancelled."));
            return;
        }
        const QString out_path = _commit(temp.path(), wanted, src, keep_dates);
        temp.release();
        _finish(out_path, clean_tags);
    } catch (const std::exception& error) {
        _fail(error);
    }
}

} // namespace orvella
