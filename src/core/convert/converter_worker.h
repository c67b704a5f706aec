#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QSet>
#include <QString>
#include <QStringList>

#include "core/convert/audio_formats.h"
#include "core/convert/commands.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/convert/gain_tags.h"
#include "core/platform/base_worker.h"
#include "core/platform/process.h"

namespace orvella {

/// Extensions (lower case, no dot) the audio converter accepts.
extern const QSet<QString> SUPPORTED_INPUT_EXTENSIONS;
/// Sample-rate choices: label (translated) and rate in Hz (none: keep the source's).
std::vector<std::pair<QString, std::optional<int>>> SAMPLE_RATES();
/// Bit rates of the audio converter in kbit/s; the same list as the downloader's.
extern const QStringList CONV_BITRATES;

/// Extensions (lower case, no dot) the video converter accepts.
extern const QSet<QString> VIDEO_INPUT_EXTENSIONS;
extern const QStringList VIDEO_OUTPUT_FORMATS;
/// Quality choices: label (translated) and preset value; "custom" takes the CRF chosen beside it.
std::vector<std::pair<QString, QString>> VIDEO_QUALITY_PRESETS();
/// The size choices of the video converter: "keep", or the most pixels of the shorter side.
extern const QStringList VIDEO_SIZE_CHOICES;
/// The CRF the "custom" quality starts at: that of "balanced" with H.264.
constexpr int DEFAULT_VIDEO_CRF = 23;

/// What the two conversion workers share: the job, the signals, the running ffmpeg handle and
/// its termination on cancel.
class ConversionWorkerBase : public CancellableWorker {
    Q_OBJECT

public:
    ConversionWorkerBase(QString src, QString outdir, QString fmt);

    /// Sets the flag, then terminates the running ffmpeg at once (from the GUI thread).
    void cancel() override;

    const QString src;
    const QString outdir;
    const QString fmt;
    std::optional<double> duration; // set by run() from the probe; worker thread only

signals:
    void progress(int percent);
    void status(const QString& text);
    void finished_ok(const QString& path);
    void failed(const QString& error);

protected:
    /// What both workers do around their own conversion: probe the source, reserve a free name,
    /// let `convert(ffmpeg, temp_path)` write the output, move it into place and report. With
    /// `probe_alongside` the probe runs beside `convert`, which takes it through _probe().
    void _run_job(const std::optional<QStringList>& clean_tags, bool keep_dates,
                  const std::function<void(const QString& ffmpeg, const QString& temp_path)>& convert,
                  bool probe_alongside = false);
    /// The source's probe (and `duration`), waiting for it if it still runs; throws its error.
    const MediaProbe& _probe();
    /// Whether the probe has not been taken yet.
    bool _probe_pending() const { return _probe_run.valid(); }
    /// Runs one ffmpeg command with this worker's duration, flag and progress signal; false
    /// only when `confirm` said the command does not stand.
    bool _run_ffmpeg(const QStringList& cmd, int progress_floor, int progress_ceiling,
                     std::function<std::optional<ProgressRunOptions::Confirmation>(bool)> confirm = {});
    /// The flag and the handle hand-over for children other than the main conversion.
    ChildControl _child_control();
    /// What follows once the output has its final name, before it is reported; throws ToolError.
    virtual void _after_commit(const QString& out_path) { (void)out_path; }

    MediaProbe _source; // set by _probe(); worker thread only

    std::future<MediaProbe> _probe_run; // the probe while it may still run
    std::exception_ptr _probe_error;

private:
    void _set_process(std::shared_ptr<ProcessHandle> handle);

    std::mutex _process_lock; // guards _process: written on the worker thread, used by cancel()
    std::shared_ptr<ProcessHandle> _process;
};

/// Whether a status line of ConvertWorker is the one of its loudness measuring pass.
bool is_loudness_scan_status(const QString& text);

/// Converts one file into an audio file.
class ConvertWorker : public ConversionWorkerBase {
    Q_OBJECT

public:
    ConvertWorker(QString src, QString outdir, QString fmt, const ConvertOptions& options = {});

    const ConvertOptions& options() const { return _options; }

signals:
    /// After the measuring pass: "skipped", "linear" or "dynamic" (see Levelling).
    void levelling(const QString& mode);
    /// A way the result differs from the one asked for, such as a level held below the target.
    void note(const QString& text);

protected:
    void run() override;

private:
    void _convert(const QString& ffmpeg, const QString& out_path);
    /// The measuring pass and what it tells about the second; the filters to convert with.
    QStringList _measure(const QString& ffmpeg);
    /// The measuring pass of peak levelling; the filters with the one gain that puts the peak on
    /// its target.
    QStringList _measure_peak(const QString& ffmpeg);

    /// Measures the converted file and, where it misses the target, converts it once more with
    /// the gain that brings it there, as far as the true-peak limit allows.
    void _reach_target(const QString& ffmpeg, const QString& out_path, const QStringList& filters);
    /// The source's cover as a base64 FLAC picture block, or empty.
    QString _cover_comment(const QString& ffmpeg);
    void _after_commit(const QString& out_path) override;

    const ConvertOptions _options;
    QString _picture_file; // ffmetadata file with the cover for Opus/Ogg; worker thread only
    std::shared_ptr<const TrackLoudness> _meter; // the converted file's, with tags only; worker thread only
};

/// Converts one video file into MP4, MKV or WebM.
class VideoConvertWorker : public ConversionWorkerBase {
    Q_OBJECT

public:
    VideoConvertWorker(QString src, QString outdir, QString fmt, const VideoConvertOptions& options = {});

    const VideoConvertOptions& options() const { return _options; }

signals:
    /// A way the conversion differs from the one asked for, such as "decoded in software".
    void note(const QString& text);

protected:
    void run() override;

private:
    const VideoConvertOptions _options;
};

} // namespace orvella
