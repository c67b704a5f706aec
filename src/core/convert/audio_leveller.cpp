/*
 * Re-encodes audio files at a new loudness and puts each result in the place of its source. A
 * single file is measured and corrected by ffmpeg's loudnorm filter, while an album gets one gain
 * computed from the loudness of all its tracks together. Both ways end in the same rewrite step,
 * which encodes to a temporary file and renames it over the source, so a failed encode leaves the
 * source as it was. Failures are thrown as ToolError, and the stored ChildControl goes into the
 * measuring and the encoding alike.
 */
#include "core/convert/audio_leveller.h"

#include <cmath>
#include <filesystem>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "core/convert/commands.h"
#include "core/convert/loudness_meter.h"
#include "core/text/numbers.h"

namespace orvella {

AudioLeveller::AudioLeveller(double target, int bitrate, ChildControl control, int lanes)
    : _target(target)
    , _bitrate(bitrate)
    , _control(std::move(control))
    , _ffmpeg(find_ffmpeg())
    , _lanes(std::max(1, lanes)) {}

void AudioLeveller::level_file(const QString& path) {
    const QMap<QString, QString> measured =
        probe_loudness(_ffmpeg, path, _target, DEFAULT_TRUE_PEAK, DEFAULT_LRA, _control);
    // A skipped file is not re-encoded, so it loses no quality to another lossy pass.
    if (levelling_for(measured, _target) == Levelling::skipped)
        return;
    _rewrite(path, loudnorm_second_pass(measured, _target));
}

void AudioLeveller::level_album(const QStringList& paths) {
    // Each track is decoded once; the album is gated over all of its audio as one programme.
    const std::vector<TrackLoudness> meters = measure_loudness_all(_ffmpeg, paths, _lanes, _control);
    std::vector<const TrackLoudness*> programme;
    // These pointers refer into `meters`, which must stay alive and unchanged until the programme
    // loudness is computed.
    for (const TrackLoudness& meter : meters)
        programme.push_back(&meter);
    const double level = programme_loudness(programme);
    // Silence has no finite loudness, and no gain could be derived from it.
    if (!std::isfinite(level))
        throw ToolError(
            QCoreApplication::translate("orvella::AudioLeveller", "The loudness of %1 could not be measured")
                .arg(QFileInfo(paths.value(0)).fileName()));
    // With a target of -14 and a measured -17.5 the gain is +3.5 dB; a measured -14.05 gives 0.05
    // and leaves the files alone.
    const double gain = _target - level; // dB
    if (std::abs(gain) <= 0.1)
        return;
    // One plain gain keeps the tracks' relative levels; peaks pushed over full scale are held back.
    QString filter = QStringLiteral("volume=%1dB").arg(float_text(gain));
    // The limiter's automatic levelling is off because it would raise the output again and upset
    // the common gain.
    if (gain > 0)
        filter += QStringLiteral(",alimiter=limit=0.95:level=false");
    // Rewriting starts after the whole set is measured, since the gain depends on every track.
    for (const QString& path : paths)
        _rewrite(path, filter);
}

void AudioLeveller::_rewrite(const QString& path, const QString& filter) {
    const MediaProbe source = probe_media(find_ffprobe(), path);
    TempOutput temp(reserve_temp_output(path));
    const QStringList cmd = levelled_copy_cmd({_ffmpeg, path, temp.path()}, filter, _bitrate, source);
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
    // Ownership is given up only after the rename succeeded, when the temporary path no longer
    // names a file of ours.
    temp.release();
}

} // namespace orvella
