#pragma once
// How a batch keeps to the site's pace and to the user's hours: push-back from the site, pauses,
// and the time of day downloads may run.

#include <QDateTime>
#include <QString>
#include <QTime>

namespace orvella {

/// Whether an engine error says the site wants fewer requests: HTTP 429 or 503, or the engine's
/// rate-limit words.
bool is_site_pushback(const QString& error);

/// The pause before try `back_offs` (1 for the first) of a batch: `first_ms`, doubled each time,
/// at most `max_ms`.
qint64 back_off_delay(int back_offs, qint64 first_ms, qint64 max_ms);

/// "0:59", "30:00": the time left of a pause, rounded up to whole seconds.
QString countdown_text(qint64 ms);

/// The hours of a day in which downloads run, from `from` to `to`; a window that ends before it
/// begins runs over midnight, one that ends where it begins is open all day.
struct TimeWindow {
    QTime from;
    QTime to;

    /// Whether `time` lies in the window (its end excluded).
    bool contains(const QTime& time) const;
    /// When the window is next open, from `now`: `now` itself when it is open.
    QDateTime next_open(const QDateTime& now) const;
    /// When the open window closes, from `now` (which must lie in it); invalid when it never does.
    QDateTime next_close(const QDateTime& now) const;
};

} // namespace orvella
