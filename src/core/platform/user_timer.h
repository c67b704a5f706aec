#pragma once
// A systemd user timer that checks the subscriptions while the program is closed.

#include <QString>

#include "core/platform/user_units.h"

namespace orvella {

/// Hours between timer runs: 1 to 168 (a week).
inline constexpr int TIMER_MIN_HOURS = 1;
inline constexpr int TIMER_MAX_HOURS = 168;
inline constexpr int TIMER_DEFAULT_HOURS = 6;

/// The unit name shared by the service and the timer, without its suffix.
inline const QString TIMER_UNIT = QStringLiteral("orvella-media-toolkit-subscriptions");

/// The service unit that runs `program --check-subscriptions`.
QString timer_service_text(const QString& program);
/// The timer unit for every `hours` hours.
QString timer_unit_text(int hours);

/// What a timer change did.
struct TimerChange {
    bool ok = false;
    QString message; // what to tell the user, success or failure
};

/// Writes the two units for `program`, reloads the user manager and enables the timer. Where no
/// user manager runs, nothing is changed.
TimerChange install_timer(int hours, const QString& program);
/// Disables the timer and removes the two units; nothing to remove is no failure.
TimerChange remove_timer();
/// Whether the two unit files are there.
bool timer_installed();

} // namespace orvella
