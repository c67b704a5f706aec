/*
 * Works out how long a batch rests and when it may run: it spots refusals in error text, grows
 * pauses and places a daily window on the calendar. No function reads the clock; callers pass in
 * the current time.
 */
#include "core/batch/pacing.h"

#include <algorithm>

#include <QRegularExpression>

namespace orvella {

bool is_site_pushback(const QString& error) {
    static const QRegularExpression pushback(
        QStringLiteral("HTTP Error (?:429|503)|\\b(?:429|503)\\b[: ]+(?:Too Many Requests|Service "
                       "Unavailable)|Too Many Requests|rate[- ]?limit(?:ed|ing)?\\b|slow down|content "
                       "isn.t available, try again later"),
        QRegularExpression::CaseInsensitiveOption);
    return pushback.match(error).hasMatch();
}

qint64 back_off_delay(int back_offs, qint64 first_ms, qint64 max_ms) {
    qint64 delay = std::max<qint64>(first_ms, 1);
    // With a first pause of 1000 and a cap of 5000, try 4 goes 2000, 4000, 8000 and is cut to
    // 5000.
    for (int i = 1; i < back_offs && delay < max_ms; ++i)
        delay *= 2;
    return std::min(delay, max_ms);
}

QString countdown_text(qint64 ms) {
    // Adding 999 before dividing rounds up: 59001 ms shows 1:00, 1 ms shows 0:01.
    const qint64 seconds = (std::max<qint64>(ms, 0) + 999) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool TimeWindow::contains(const QTime& time) const {
    if (from == to)
        return true;
    if (from < to)
        return time >= from && time < to;
    return time >= from || time < to; // over midnight
}

QDateTime TimeWindow::next_open(const QDateTime& now) const {
    if (contains(now.time()))
        return now;
    QDateTime at(now.date(), from, now.timeSpec());
    if (at <= now)
        at = QDateTime(now.date().addDays(1), from, now.timeSpec());
    return at;
}

QDateTime TimeWindow::next_close(const QDateTime& now) const {
    if (from == to)
        return {};
    QDateTime at(now.date(), to, now.timeSpec());
    // For 22:00 to 06:00 at 23:00, today's 06:00 has passed, so tomorrow's is taken.
    if (at <= now)
        at = QDateTime(now.date().addDays(1), to, now.timeSpec());
    return at;
}

} // namespace orvella
