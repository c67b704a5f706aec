#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>

namespace orvella {

inline constexpr double DEFAULT_LUFS = -14.0;
inline constexpr double DEFAULT_TRUE_PEAK = -1.0;
inline constexpr double DEFAULT_LRA = 11.0;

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

/// The second-pass loudnorm filter text for a measurement and a target (LUFS); throws ToolError
/// when a measured value is missing.
QString loudnorm_second_pass(const QMap<QString, QString>& measured, double target);

/// Below this a measured peak counts as on its target (dB): no gain is applied.
inline constexpr double PEAK_TOLERANCE_DB = 0.05;

/// The one gain (dB) that brings the measured true peak ("input_tp" of the measuring pass) to
/// `target` (dBTP); nothing when it is already there or the file is silent. Throws ToolError when
/// the peak is missing.
std::optional<double> peak_gain(const QMap<QString, QString>& measured, double target);

} // namespace orvella
