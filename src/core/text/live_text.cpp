#include "core/text/live_text.h"

#include <algorithm>

#include <QCoreApplication>

#include "core/text/numbers.h"

namespace orvella {

namespace {

QString clock(qint64 seconds) {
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

} // namespace

QString recording_detail(qint64 ms, qint64 bytes) {
    return clock(std::max<qint64>(0, ms) / 1000) + QStringLiteral(" \u00b7 ") + size_text(bytes);
}

QString live_wait_detail(int seconds) {
    //: %1 the time until the engine looks again, such as "0:12"
    return QCoreApplication::translate("orvella::DownloadQueue",
                                       "Waiting for the stream to begin \u00b7 next look in %1")
        .arg(clock(std::max(0, seconds)));
}

} // namespace orvella
