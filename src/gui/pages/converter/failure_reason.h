#pragma once
// The line of a failed conversion worth showing in a row or the status line.

#include <QString>

namespace orvella {

/// FFmpeg's jargon gives way to plain words where the failure is a known one; the whole text
/// belongs in a tooltip.
QString failure_reason(const QString& msg);

} // namespace orvella
