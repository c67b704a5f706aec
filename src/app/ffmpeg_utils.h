#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QMap>
#include <QString>
#include <QStringList>

#include "app/process.h"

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

/// First pass of EBU R128 normalisation: the loudnorm filter's measurements, each as its text.
QMap<QString, QString> probe_loudness(const QString& ffmpeg, const QString& src, double default_lufs,
                                      double default_true_peak, double default_lra);

/// A free output path "<outdir>/<stem>.<fmt>", or "<stem> (N).<fmt>" when taken.
QString resolve_output_path(const QString& src, const QString& outdir, const QString& fmt,
                            const std::optional<QStringList>& clean_tags);

/// Turns ffmpeg's `-progress` lines into throttled percentages between a floor and a ceiling.
class ProgressParser {
public:
    ProgressParser(std::optional<double> duration, int progress_floor, int progress_ceiling);
    /// The percentage to report for this line at monotonic time `now` (seconds), if any.
    std::optional<int> feed(const QString& line, double now);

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
};

/// Runs `cmd` (program first, output path last) with machine-readable progress.
/// Throws RunFailure "Cancelled." or "ffmpeg error (exit N):\n<tail>", StartError.
void run_ffmpeg_with_progress(const QStringList& cmd, const ProgressRunOptions& options);

} // namespace orvella
