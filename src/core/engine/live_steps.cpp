// The download worker's steps for live streams: found before the engine runs or as it reports
// the item, recorded until the stream ends or the user stops it, then finished into a file.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QVariantMap>

#include "core/convert/ffmpeg_utils.h"
#include "core/engine/download_worker.h"
#include "core/engine/engine_worker.h"
#include "core/engine/live_stream.h"
#include "core/engine/name_template.h"
#include "core/text/cleaner.h"

namespace orvella {

namespace {

constexpr int LIVE_LOOK_TIMEOUT_MS = 10'000;
constexpr qint64 LIVE_TICK_MS = 1000;

qint64 bytes_below(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

void DownloadWorker::stop_recording() {
    _stop_recording = true;
    _interrupt_engine();
}

void DownloadWorker::_prepare_live(OptionRecord& opts) {
    if (!hls_address_is_live(url, LIVE_LOOK_TIMEOUT_MS))
        return;
    _live = true;
    // The engine's own HLS downloader takes the segments listed when it starts and ends; ffmpeg
    // follows the playlist until its end marker, and finishes its file when interrupted.
    QVariantMap downloaders = opts.value(QStringLiteral("external_downloader")).toMap();
    downloaders.insert(QStringLiteral("m3u8"), QStringLiteral("ffmpeg"));
    opts.set(QStringLiteral("external_downloader"), downloaders);
    if (options.live_from_start) {
        // From the oldest segment the playlist still lists, not from near its live edge.
        QVariantMap args = opts.value(QStringLiteral("external_downloader_args")).toMap();
        args.insert(QStringLiteral("ffmpeg_i"), QStringLiteral("-live_start_index 0"));
        opts.set(QStringLiteral("external_downloader_args"), args);
    }
    emit engine_event(QJsonObject{{QStringLiteral("status"), QStringLiteral("live")}});
}

void DownloadWorker::_note_live_wait(int seconds) {
    _wait_clock.start();
    _wait_ms = seconds * 1000LL;
    // Waiting is no stall.
    _since_progress.restart();
    _since_live_tick.start();
    emit engine_event(QJsonObject{{QStringLiteral("status"), QStringLiteral("live_wait")},
                                  {QStringLiteral("seconds"), seconds}});
}

void DownloadWorker::_live_tick() {
    if (_wait_clock.isValid()) {
        const qint64 left = _wait_ms - _wait_clock.elapsed();
        if (left <= 0) {
            _wait_clock.invalidate();
        } else {
            _since_progress.restart();
            if (_since_live_tick.elapsed() >= LIVE_TICK_MS) {
                _since_live_tick.start();
                emit engine_event(
                    QJsonObject{{QStringLiteral("status"), QStringLiteral("live_wait")},
                                {QStringLiteral("seconds"), static_cast<int>((left + 999) / 1000)}});
            }
            return;
        }
    }
    if (!_live)
        return;
    if (!_recording_clock.isValid())
        _recording_clock.start();
    if (_since_live_tick.isValid() && _since_live_tick.elapsed() < LIVE_TICK_MS)
        return;
    _since_live_tick.start();
    const qint64 bytes = bytes_below(_staging);
    emit engine_event(QJsonObject{{QStringLiteral("status"), QStringLiteral("recording")},
                                  {QStringLiteral("elapsed_ms"), _recording_clock.elapsed()},
                                  {QStringLiteral("downloaded_bytes"), bytes}});
}

QStringList DownloadWorker::_finish_recording(double start_ts, QStringList& problems) {
    // What was recorded is never thrown away: the folder stays until the file is out of it.
    _staging_kept = true;
    const QString ffmpeg = find_ffmpeg();
    const QString ffprobe = find_ffprobe();
    const QStringList parts = recorded_parts(_staging);
    if (parts.isEmpty()) {
        _staging_kept = false;
        problems << tr("The recording was stopped before anything was recorded.");
        return {};
    }
    const QString part = parts.first();
    QString name = visible_file_name(finished_name(QFileInfo(part).fileName()), url);
    QString target = QDir(_staging).filePath(QStringLiteral("finished-") + name);
    emit engine_event(QJsonObject{{QStringLiteral("status"), QStringLiteral("postprocessing")},
                                  {QStringLiteral("stage"), QStringLiteral("started")},
                                  {QStringLiteral("postprocessor"), QStringLiteral("FinishRecording")}});
    try {
        finish_recorded_file(ffmpeg, part, target);
    } catch (const ToolError& error) {
        QFile::remove(target);
        problems << _set_aside(part, name, error_text(error));
        return {};
    }
    // Sound only: the engine's audio extraction never ran on an interrupted recording.
    if (options.audio_only && !cancelled()) {
        const QString sound_name = replace_extension(name, options.container);
        const QString sound = QDir(_staging).filePath(QStringLiteral("sound-") + sound_name);
        emit engine_event(QJsonObject{{QStringLiteral("status"), QStringLiteral("postprocessing")},
                                      {QStringLiteral("stage"), QStringLiteral("started")},
                                      {QStringLiteral("postprocessor"), QStringLiteral("ExtractAudio")}});
        try {
            extract_recorded_sound(ffmpeg, ffprobe, target, sound, options.bitrate);
        } catch (const ToolError& error) {
            // The recording itself is kept, set aside.
            QFile::remove(sound);
            QFile::remove(part);
            problems << _set_aside(target, name, error_text(error));
            return {};
        }
        QFile::remove(target);
        target = sound;
        name = sound_name;
    }
    SavedFileExpectation expected;
    expected.written_after = start_ts;
    expected.video = !options.audio_only;
    expected.audio = options.audio_only;
    expected.ffmpeg = ffmpeg;
    std::optional<QString> problem;
    try {
        problem = saved_file_problem(ffprobe, target, expected);
    } catch (const ToolError& error) {
        problem = error_text(error);
    }
    if (problem) {
        problems << _set_aside(target, name, *problem);
        return {};
    }
    // Cancelled while it was finished: nothing reaches the output folder.
    if (cancelled()) {
        QFile::remove(target);
        _staging_kept = false;
        return {};
    }
    QFile::remove(part);
    const auto moved = move_to_free_name(target, options.outdir, name);
    if (!moved) {
        problems << tr("The saved file cannot be moved into the output folder %1: %2")
                        .arg(QDir::toNativeSeparators(options.outdir), name);
        return {};
    }
    _staging_kept = false;
    return {*moved};
}

void DownloadWorker::_measure_recording(const QStringList& delivered) {
    if (!_live || delivered.isEmpty())
        return;
    try {
        _recorded_seconds = probe_duration(find_ffprobe(), delivered.first());
    } catch (const ToolError&) {
    }
}

} // namespace orvella
