#pragma once
// The home server as a systemd user service, written and enabled as the subscriptions' timer is.

#include <QString>
#include <QStringList>

#include "core/platform/user_timer.h"

namespace orvella {

/// The unit's name, without its suffix.
inline const QString SERVICE_UNIT = QStringLiteral("orvella-media-toolkit-serve");

/// The unit that runs `program --serve` with `extra` (such as "--listen", "0.0.0.0:8790").
QString service_unit_text(const QString& program, const QStringList& extra);
/// Writes the unit, reloads the user manager and enables and starts it. Where no user manager
/// runs, nothing is changed.
TimerChange install_service(const QString& program, const QStringList& extra);
/// Stops and disables the unit and removes its file; nothing to remove is no failure.
TimerChange remove_service();

} // namespace orvella
