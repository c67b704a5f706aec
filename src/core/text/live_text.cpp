#include "core/text/live_text.h"

#include <algorithm>

#include <QCoreApplication>

#include "core/text/numbers.h"

namespace orvella {

QString recording_detail(qint64 ms, qint64 bytes) {
    return clock_text(ms / 1000) + QStringLiteral(" \u00b7 ") + size_text(bytes);
}

QString live_wait_detail(int seconds) {
    //: %1 the time until the engine looks again, such as "0:12"
    return QCoreApplication::translate("orvella::DownloadQueue",
                                       "Waiting for the stream to begin \u00b7 next look in %1")
        .arg(clock_text(seconds));
}

} // namespace orvella
