#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include "core/platform/process.h"

namespace orvella {

/// No executable of the wanted name was found.
class NotFoundError : public ToolError {
    using ToolError::ToolError;
};

/// A conversion run that was cancelled or ended with an error status, or a loudness scan
/// without a result: the kind of failure after which a video conversion may be retried.
class RunFailure : public ToolError {
    using ToolError::ToolError;
};

/// Folders searched for carried executables before the search path, in order.
QStringList binary_search_dirs();

/// Full path of an executable: the application's bin folders first, then the search path.
/// Throws NotFoundError.
QString find_binary(const QString& name);
QString find_ffmpeg();
QString find_ffprobe();

/// Duration in seconds from ffprobe, or nothing when it cannot tell. Throws on a time-out.
std::optional<double> probe_duration(const QString& ffprobe, const QString& src);

/// What the conversion workers need to know about a source, read by one ffprobe run.
struct MediaProbe {
    std::optional<double> duration;    // seconds
    std::optional<int> sample_rate;    // Hz, of the first audio stream
    bool tags_on_audio_stream = false; // Ogg and Opus keep their comments on the stream
    std::optional<int> cover_stream;   // stream index of an attached picture
    QString cover_codec;               // "mjpeg", "png", ...
    QList<int> subtitle_streams;       // every subtitle stream
    QStringList subtitle_codecs;       // their codec names, in the same order
    QList<int> text_subtitle_streams;  // those that can be converted to another text format
};

/// Duration, sample rate, tags, cover and subtitles of a source; absent values when ffprobe
/// cannot tell. Throws on a time-out.
MediaProbe probe_media(const QString& ffprobe, const QString& src);
/// The probe of ffprobe's JSON answer; absent values for what it does not tell.
MediaProbe media_probe_from_json(const QByteArray& json);

/// What a downloaded file must hold to count as saved.
struct SavedFileExpectation {
    double written_after = 0;       // seconds since the epoch: the download's start
    bool video = false;             // a video stream (not a cover picture)
    bool audio = false;             // an audio stream
    std::optional<double> duration; // seconds, as the engine reported it
    QString ffmpeg;                 // decodes the last seconds; empty: not decoded
};

/// What reading a saved file showed, before it is held against what the download expected.
struct SavedFileReading {
    bool readable = false;              // ffprobe read its streams
    QJsonObject probe;                  // ffprobe's answer: "streams" and "format"
    std::optional<QString> end_problem; // why its end is not whole, when it was looked at
    QString ffmpeg;                     // the decoder the end was looked at with; empty: not looked at
    qint64 size = -1;                   // the file as it was read
    qint64 modified_ms = 0;
    /// Whether `path` is still the file that was read (same size and time).
    bool describes(const QString& path) const;
};

/// Reads a saved file: one ffprobe run for its streams and length that, with `ffmpeg`, also reads
/// its end from the last key frame on; its last seconds are decoded only when that run cannot
/// show the end is whole. One decoding thread at most. Throws on a time-out.
SavedFileReading read_saved_file(const QString& ffprobe, const QString& ffmpeg, const QString& path);

/// What is wrong with a downloaded file, in a few plain words ("it is empty", "no audio stream"),
/// or nothing when it exists, is not empty, was written after the start, holds the streams asked
/// for, lasts within 2 % (at least 1.5 s) of the reported duration and, with `ffmpeg`, decodes to
/// its end. Throws on a time-out.
std::optional<QString> saved_file_problem(const QString& ffprobe, const QString& path,
                                          const SavedFileExpectation& expected);
/// The same, judged from a reading of the file made before.
std::optional<QString> saved_file_problem(const SavedFileReading& reading, const QString& path,
                                          const SavedFileExpectation& expected);

/// Lets the caller end a running child from another thread.
struct ChildControl {
    std::function<bool()> cancelled;
    /// Receives the running child, then nullptr once it has ended.
    std::function<void(std::shared_ptr<ProcessHandle>)> set_process;
};

/// The measuring pass's arguments after the program: null output, loudnorm printing JSON.
QStringList loudness_probe_args(const QString& src, double default_lufs, double default_true_peak,
                                double default_lra);

/// First pass of EBU R128 normalisation: the loudnorm filter's measurements, each as its text.
/// With a control, a cancel ends the pass at once with RunFailure "Cancelled.".
QMap<QString, QString> probe_loudness(const QString& ffmpeg, const QString& src, double default_lufs,
                                      double default_true_peak, double default_lra,
                                      const ChildControl& control = {});
/// The loudnorm filter's measurements in the measuring pass's standard error text. Throws RunFailure
/// when the text holds no measurement, ToolError when it cannot be read.
QMap<QString, QString> loudness_measurement(const QString& err);

/// A free output path "<outdir>/<stem>.<fmt>", or "<stem> (N).<fmt>" when taken; the stem is
/// cleaned of the tags unless nothing would be left of it.
QString resolve_output_path(const QString& src, const QString& outdir, const QString& fmt,
                            const std::optional<QStringList>& clean_tags);

/// A free hidden name beside `final_path` for ffmpeg to write into: "<dir>/.<stem>.part-XXXXXX.<ext>",
/// same extension so ffmpeg picks the same muxer. Throws ToolError when the folder cannot be written.
QString reserve_temp_output(const QString& final_path);

/// A temporary output file, removed when the guard ends unless it was released (moved into place).
class TempOutput {
public:
    explicit TempOutput(QString path)
        : _path(std::move(path)) {}
    ~TempOutput();
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;
    const QString& path() const { return _path; }
    void release() { _path.clear(); }

private:
    QString _path;
};

/// Moves a finished temporary output to `wanted_path`, or to "<stem> (N).<ext>" when that name
/// has been taken meanwhile; never overwrites. Returns the final path; throws ToolError.
QString commit_output(const QString& temp_path, const QString& wanted_path);

/// The line of an ffmpeg error text worth showing: the first real error, not the banner, stream
/// listings or the closing "Conversion failed!". Empty text gives an empty line.
QString first_error_line(const QString& text);

/// Turns ffmpeg's `-progress` lines into throttled percentages between a floor and a ceiling.
class ProgressParser {
public:
    ProgressParser(std::optional<double> duration, int progress_floor, int progress_ceiling);
    /// The percentage to report for this line at monotonic time `now` (seconds), if any.
    std::optional<int> feed(const QString& line, double now);
    /// The duration learnt after the run began.
    void set_duration(std::optional<double> duration) { _duration = duration; }

private:
    std::optional<double> _duration;
    int _floor;
    int _ceiling;
    std::optional<double> _last_report;
};

struct ProgressRunOptions {
    std::optional<double> duration;
    std::function<bool()> cancelled;
    std::function<void(int)> on_progress;
    int progress_floor = 0;
    int progress_ceiling = 100;
    /// Receives the running child, then nullptr once it has ended.
    std::function<void(std::shared_ptr<ProcessHandle>)> set_process;
    /// For a command started before what decides it was known: asked while it runs, nothing while
    /// that is still open (unless `wait`, which waits for the answer), then whether the command
    /// stands. One that does not is stopped and the run returns false; one that stands takes
    /// `duration` for its progress.
    struct Confirmation {
        bool stands = true;
        std::optional<double> duration;
    };
    std::function<std::optional<Confirmation>(bool wait)> confirm;
};

/// The arguments the runner gives the program for `cmd` (program first, output path last):
/// "-progress pipe:1 -nostats" inserted before the output path.
QStringList progress_run_args(const QStringList& cmd);

/// Runs `cmd` (program first, output path last) with machine-readable progress.
/// Throws RunFailure "Cancelled." or "ffmpeg error (exit N):\n<tail>", StartError. Returns false
/// only for a command that did not stand (see ProgressRunOptions::confirm), its output unfinished.
bool run_ffmpeg_with_progress(const QStringList& cmd, const ProgressRunOptions& options);

} // namespace orvella
