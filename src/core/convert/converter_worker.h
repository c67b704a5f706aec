#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QSet>
#include <QString>
#include <QStringList>

#include "core/platform/base_worker.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/platform/process.h"

namespace orvella {

/// Extensions (lower case, no dot) the audio converter accepts.
extern const QSet<QString> SUPPORTED_INPUT_EXTENSIONS;
extern const QStringList OUTPUT_FORMATS;
/// Sample-rate choices: label (translated) and rate in Hz (none: keep the source's).
std::vector<std::pair<QString, std::optional<int>>> SAMPLE_RATES();
/// Bit rates of the audio converter in kbit/s; the same list as the downloader's.
extern const QStringList CONV_BITRATES;
inline constexpr double DEFAULT_LUFS = -14.0;
inline constexpr double DEFAULT_TRUE_PEAK = -1.0;
inline constexpr double DEFAULT_LRA = 11.0;

/// Extensions (lower case, no dot) the video converter accepts.
extern const QSet<QString> VIDEO_INPUT_EXTENSIONS;
extern const QStringList VIDEO_OUTPUT_FORMATS;
/// Quality choices: label (translated) and preset value.
std::vector<std::pair<QString, QString>> VIDEO_QUALITY_PRESETS();

/// What the two conversion workers share: the signals, the running ffmpeg handle and its
/// termination on cancel.
class ConversionWorkerBase : public CancellableWorker {
    Q_OBJECT

public:
    /// Sets the flag, then terminates the running ffmpeg at once (from the GUI thread).
    void cancel() override;

    std::optional<double> duration; // set by run() from the probe; worker thread only

signals:
    void progress(int percent);
    void status(const QString& text);
    void finished_ok(const QString& path);
    void failed(const QString& error);

protected:
    /// Runs one ffmpeg command with this worker's duration, flag and progress signal.
    void _run_ffmpeg(const QStringList& cmd, int progress_floor, int progress_ceiling);
    /// The flag and the handle hand-over for children other than the main conversion.
    ChildControl _child_control();
    /// Finds ffmpeg and ffprobe (both must be there) and probes the source; returns ffmpeg.
    QString _prepare(const QString& src);
    /// Moves the finished temporary output to a free final name and gives it the source's date
    /// when asked; returns the final path.
    QString _commit(const QString& temp_path, const QString& wanted_path, const QString& src,
                    bool keep_dates);
    /// Gives the output its cleaned name when asked, then emits "Cancelled." or progress 100 and the path.
    void _finish(QString out_path, const std::optional<QStringList>& clean_tags);
    void _fail(const std::exception& error);
    void _set_process(std::shared_ptr<ProcessHandle> handle);

    MediaProbe _source; // set by _prepare(); worker thread only

private:
    std::mutex _process_lock; // guards _process: written on the worker thread, used by cancel()
    std::shared_ptr<ProcessHandle> _process;
};

/// Options of an audio conversion beyond source, folder and format.
struct ConvertOptions {
    bool cbr = true;
    int bitrate = 192;
    std::optional<int> sample_rate;
    QString norm_mode = QStringLiteral("none");
    double lufs_target = DEFAULT_LUFS;
    double peak_target = -1.0;
    bool trim_silence = false;
    std::optional<QStringList> clean_tags;
    QString idx_label;
    bool keep_dates = true; // the output gets the source's modification time
};

/// How the EBU R128 second pass levels a file, judged from the measuring pass.
enum class Levelling {
    skipped, // already within 0.5 LU of the target and under the peak limit: no loudnorm pass
    linear,  // one gain for the whole file
    dynamic, // loudnorm's fallback: the gain follows the programme
};

/// The levelling loudnorm will use for these measurements and this target (its own rule).
Levelling levelling_for(const QMap<QString, QString>& measured, double lufs_target);
/// "skipped", "linear" or "dynamic".
QString levelling_name(Levelling levelling);
/// Whether a status line of ConvertWorker is the one of its loudness measuring pass.
bool is_loudness_scan_status(const QString& text);

/// Converts one file into an audio file.
class ConvertWorker : public ConversionWorkerBase {
    Q_OBJECT

public:
    ConvertWorker(QString src, QString outdir, QString fmt, const ConvertOptions& options = {});

    QStringList _audio_filters(const std::optional<QString>& loudnorm_apply = std::nullopt) const;
    QStringList _codec_args() const;
    QStringList _sample_rate_args() const;
    /// The second-pass loudnorm text for a measurement; throws when a key is missing.
    QString _loudnorm_apply(const QMap<QString, QString>& measured) const;
    /// The conversion command. `source` adds the mapping of tags and cover art; `picture_file`
    /// is an ffmetadata file carrying the cover as a comment (Opus, Ogg).
    QStringList _build_cmd(const QString& ffmpeg, const QString& out_path, const QStringList& af_filters,
                           const MediaProbe& source = {}, const QString& picture_file = {}) const;

    const QString src;
    const QString outdir;
    const QString fmt;
    const bool cbr;
    const int bitrate;
    const std::optional<int> sample_rate;
    const QString norm_mode;
    const double lufs_target;
    const double peak_target;
    const bool trim_silence;
    const std::optional<QStringList> clean_tags;
    const QString idx_label;
    const bool keep_dates;

signals:
    /// After the measuring pass: "skipped", "linear" or "dynamic" (see Levelling).
    void levelling(const QString& mode);

protected:
    void run() override;

private:
    void _run_single_pass(const QString& ffmpeg, const QString& out_path);
    void _run_with_ebu(const QString& ffmpeg, const QString& out_path);
    /// The source's cover as a base64 FLAC picture block, or empty.
    QString _cover_comment(const QString& ffmpeg);
    QString _picture_file; // ffmetadata file with the cover for Opus/Ogg; worker thread only
};

/// Options of a video conversion beyond source, folder and container.
struct VideoConvertOptions {
    QString quality = QStringLiteral("balanced");
    bool copy_audio = true;
    std::optional<QStringList> clean_tags;
    QString idx_label;
    bool keep_dates = true; // the output gets the source's modification time
};

/// Converts one video file into MP4, MKV or WebM.
class VideoConvertWorker : public ConversionWorkerBase {
    Q_OBJECT

public:
    VideoConvertWorker(QString src, QString outdir, QString fmt, const VideoConvertOptions& options = {});

    QStringList _video_args() const;
    QStringList _audio_args() const;
    /// Stream selection: video, every audio stream, and the subtitles the container can hold.
    QStringList _map_args(const MediaProbe& source) const;
    QStringList _build_cmd(const QString& ffmpeg, const QString& out_path,
                           const MediaProbe& source = {}) const;

    const QString src;
    const QString outdir;
    const QString fmt;
    const QString quality;
    bool copy_audio; // switched off by the retry, on the worker thread
    const std::optional<QStringList> clean_tags;
    const QString idx_label;
    const bool keep_dates;

protected:
    void run() override;
};

} // namespace orvella
