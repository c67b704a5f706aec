#pragma once
// The row texts of a live stream: while it records and while the engine waits for it to begin.

#include <QString>

namespace orvella {

/// "1:05 · 2.3 MB" for a recording of `ms` milliseconds and `bytes` so far.
QString recording_detail(qint64 ms, qint64 bytes);
/// "Waiting for the stream to begin · next look in 0:12".
QString live_wait_detail(int seconds);

} // namespace orvella
