/*
 * Turns the texts of a loudnorm measuring pass, keyed by names such as "input_i", into decisions
 * for the pass that follows. One path judges how loudnorm will level the file and builds its
 * second-pass filter; the other works out a single gain from the true peak alone. Nothing is
 * stored between calls, so the measurement map is the only link between the functions.
 */
#include "core/convert/loudness.h"

#include <cmath>

#include <QCoreApplication>

#include "core/platform/process.h"
#include "core/text/numbers.h"

namespace orvella {

// A missing or non-numeric value, or an infinite loudness or peak, gives dynamic instead of an
// error. With a target of -14, a file at -20 LUFS and -8 dBTP would peak at -2 after the 6 dB
// gain, so it can be linear; at -5 dBTP it would reach +1 and is dynamic.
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

// Measured values go in as their original text, unrounded. This also needs "target_offset", which
// levelling_for does not look at, so it can throw for a map that was judged without complaint.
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

std::optional<double> peak_gain(const QMap<QString, QString>& measured, double target) {
    bool ok = false;
    const double peak = measured.value(QStringLiteral("input_tp")).toDouble(&ok);
    if (!ok)
        throw ToolError(
            QCoreApplication::translate("orvella::AudioLeveller", "Loudness measurement lacks '%1'")
                .arg(QStringLiteral("input_tp")));
    // Silence has no peak to bring anywhere.
    if (!std::isfinite(peak))
        return std::nullopt;
    // Both values come with two decimals: so does the gain.
    const double gain = std::round((target - peak) * 100.0) / 100.0;
    // For a target of -1, a peak of -3.47 gives a gain of 2.47, while a peak of -1.04 gives 0.04
    // and counts as already there.
    if (std::abs(gain) < PEAK_TOLERANCE_DB)
        return std::nullopt;
    return gain;
}

} // namespace orvella
