#pragma once

#include <QString>

namespace orvella {

/// The shortest decimal text that reads back as the same value, with ".0" when it is whole
/// (-14.0, 11.0, -0.5).
QString float_text(double value);

/// Rounds to the nearest whole number, ties to the even neighbour (1.5 -> 2, 2.5 -> 2).
long long round_half_even(double value);

/// Fixed-point text with `decimals` digits, the exact binary value rounded to nearest (ties to even).
QString fixed_text(double value, int decimals);

/// "1.2 MB" and the like.
QString size_text(qint64 bytes);

/// A length or time left as a clock reads it: "1:20", or "1:02:05" from an hour on.
QString clock_text(qint64 seconds);

} // namespace orvella
