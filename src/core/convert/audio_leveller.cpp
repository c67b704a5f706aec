#include "core/convert/audio_leveller.h"

#include <cmath>
#include <filesystem>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "core/convert/converter_worker.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {

QStringList codec_args(const QString& ext, int bitrate) {
    const QString rate = QString::number(bitrate) + QLatin1Char('k');
    if (ext == QLatin1String("mp3"))
        return {QStringLiteral("-c:a"),           QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), rate,
                QStringLiteral("-id3v2_version"), QStringLiteral("3")};
    if (ext == QLatin1String("opus") || ext == QLatin1String("ogg"))
        return {QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), rate};
    if (ext == QLatin1String("flac"))
        return {QStringLiteral("-c:a"), QStringLiteral("flac")};
    if (ext == QLatin1String("wav"))
        return {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
    return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), rate};
}

} // namespace

double album_loudness(const QList<double>& lufs, const QList<double>& seconds) {
    double energy = 0;
    double total = 0;
    for (qsizetype i = 0; i < lufs.size(); ++i) {
        const double weight = i < seconds.size() && seconds[i] > 0 ? seconds[i] : 1.0;
        energy += weight * std::pow(10.0, lufs[i] / 10.0);
        total += weight;
    }
    if (total <= 0 || energy <= 0)
        return -70.0;
    return 10.0 * std::log10(energy / total);
}

QString loudnorm_second_pass(const QMap<QString, QString>& measured, double target) {
    const auto value = [&measured](const QString& key) {
        if (!measured.contains(key))
            throw ToolError(
                QCoreApplication::translate("orvella::AudioLeveller", "Loudness measurement lacks '%1'")
                    .arg(key));
        return measured.value(key);
    };
    return QStringLiteral("loudnorm=I=%1:TP=%2:LRA=%3")
               .arg(float_text(target), float_text(DEFAULT_TRUE_PEAK), float_text(DEFAULT_LRA)) +
           QStringLiteral(":measured_I=") + value(QStringLiteral("input_i")) +
           QStringLiteral(":measured_TP=") + value(QStringLiteral("input_tp")) +
           QStringLiteral(":measured_LRA=") + value(QStringLiteral("input_lra")) +
           QStringLiteral(":measured_thresh=") + value(QStringLiteral("input_thresh")) +
           QStringLiteral(":offset=") + value(QStringLiteral("target_offset")) +
           QStringLiteral(":linear=true:print_format=none");
}

AudioLeveller::AudioLeveller(double target, int bitrate, ChildControl control)
    : _target(target)
    , _bitrate(bitrate)
    , _control(std::move(control))
    , _ffmpeg(find_ffmpeg()) {}

void AudioLeveller::level_file(const QString& path) {
    const QMap<QString, QString> measured =
        probe_loudness(_ffmpeg, path, _target, DEFAULT_TRUE_PEAK, DEFAULT_LRA, _control);
    if (levelling_for(measured, _target) == Levelling::skipped)
        return;
    _rewrite(path, loudnorm_second_pass(measured, _target));
}

void AudioLeveller::level_album(const QStringList& paths) {
    const QString ffprobe = find_ffprobe();
    QList<double> levels;
    QList<double> lengths;
    for (const QString& path : paths) {
        const QMap<QString, QString> measured =
            probe_loudness(_ffmpeg, path, _target, DEFAULT_TRUE_PEAK, DEFAULT_LRA, _control);
        bool ok = false;
        const double level = measured.value(QStringLiteral("input_i")).toDouble(&ok);
        if (!ok || !std::isfinite(level))
            throw ToolError(QCoreApplication::translate("orvella::AudioLeveller",
                                                        "The loudness of %1 could not be measured")
                                .arg(QFileInfo(path).fileName()));
        levels << level;
        lengths << probe_duration(ffprobe, path).value_or(0);
    }
    _album_gain = _target - album_loudness(levels, lengths);
    if (std::abs(_album_gain) <= 0.1)
        return;
    // One plain gain keeps the tracks' relative levels; peaks pushed over full scale are held back.
    QString filter = QStringLiteral("volume=%1dB").arg(float_text(_album_gain));
    if (_album_gain > 0)
        filter += QStringLiteral(",alimiter=limit=0.95:level=false");
    for (const QString& path : paths)
        _rewrite(path, filter);
}

void AudioLeveller::_rewrite(const QString& path, const QString& filter) {
    const QString ext = QFileInfo(path).suffix().toLower();
    const MediaProbe source = probe_media(find_ffprobe(), path);
    TempOutput temp(reserve_temp_output(path));
    QStringList cmd = {_ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-y"),   QStringLiteral("-i"),
                       path,    QStringLiteral("-map"),         QStringLiteral("0:a:0")};
    // The cover travels as it is; tags stay where the container keeps them.
    if (source.cover_stream && ext != QLatin1String("opus") && ext != QLatin1String("ogg"))
        cmd << QStringLiteral("-map") << QStringLiteral("0:%1").arg(*source.cover_stream)
            << QStringLiteral("-c:v") << QStringLiteral("copy") << QStringLiteral("-disposition:v:0")
            << QStringLiteral("attached_pic");
    cmd << QStringLiteral("-map_metadata") << QStringLiteral("0");
    if (source.tags_on_audio_stream)
        cmd << QStringLiteral("-map_metadata:s:a:0") << QStringLiteral("0:s:a:0");
    cmd << QStringLiteral("-af") << filter << codec_args(ext, _bitrate);
    // loudnorm works at 192 kHz inside; the file keeps its own rate.
    if (ext == QLatin1String("opus") || ext == QLatin1String("ogg"))
        cmd << QStringLiteral("-ar") << QStringLiteral("48000");
    else
        cmd << QStringLiteral("-ar") << QString::number(source.sample_rate.value_or(44100));
    cmd << temp.path();
    ProgressRunOptions run;
    run.duration = probe_duration(find_ffprobe(), path);
    run.cancelled = _control.cancelled;
    run.set_process = _control.set_process;
    run_ffmpeg_with_progress(cmd, run);
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(temp.path()).toStdString(),
                            QFile::encodeName(path).toStdString(), error);
    if (error)
        throw ToolError(QCoreApplication::translate("orvella::AudioLeveller", "Could not replace %1: %2")
                            .arg(QFileInfo(path).fileName(), QString::fromStdString(error.message())));
    temp.release();
}

} // namespace orvella
