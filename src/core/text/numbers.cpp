/*
 * Turns numbers, byte counts and seconds into text for the other text functions. `size_text`
 * counts in powers of 1024, unlike the decimal units of `history_size_text`, so the two give
 * different figures for one file.
 */
#include "core/text/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QLocale>

namespace orvella {

// Uses the fewest digits that read back as the same double. A whole number gets ".0", so 5 gives
// "5.0".
QString float_text(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
long long round_half_even(double value) {
    const double floor_value = std::floor(value);
    const double fraction = value - floor_value;
    if (fraction > 0.5)
        return static_cast<long long>(floor_value) + 1;
    if (fraction < 0.5)
        return static_cast<long long>(floor_value);
    const auto lower = static_cast<long long>(floor_value);
    return lower % 2 == 0 ? lower : lower + 1;
}

QString fixed_text(double value, int decimals) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return QString::fromLatin1(buffer);
}

QString size_text(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return fixed_text(static_cast<double>(bytes) / 1024.0, 1) + QStringLiteral(" KB");
    if (bytes < 1024LL * 1024 * 1024)
        return fixed_text(static_cast<double>(bytes) / 1048576.0, 1) + QStringLiteral(" MB");
    return fixed_text(static_cast<double>(bytes) / 1073741824.0, 2) + QStringLiteral(" GB");
}

// Negative input counts as 0. Hours appear once there are any: 65 gives "1:05", 3930 gives
// "1:05:30".
QString clock_text(qint64 seconds) {
    seconds = std::max<qint64>(0, seconds);
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace orvella
