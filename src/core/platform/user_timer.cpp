/*
 * Writes the texts of a oneshot service unit and a timer unit for systemd's user manager, and
 * installs or removes the two together. Installing checks the hours, then that a user manager
 * answers, and then hands both texts to set_up_units, which writes, reloads and enables. Removal
 * looks for the files first, then probes the manager and calls take_down_units. A step that fails
 * returns at once with a message for the user and ok still false.
 */
#include "core/platform/user_timer.h"

#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "core/platform/user_units.h"

namespace orvella {

namespace {

// The service and the timer must share this base name: the timer text has no Unit= line, and
// systemd then starts the service of the same name.
QString service_path() {
    return systemd_user_dir() + QLatin1Char('/') + TIMER_UNIT + QStringLiteral(".service");
}

QString timer_path() {
    return systemd_user_dir() + QLatin1Char('/') + TIMER_UNIT + QStringLiteral(".timer");
}

QString no_manager_text() {
    return QCoreApplication::translate(
        "orvella::UserTimer", "There is no systemd user manager here (systemctl --user does not answer), so "
                              "no timer can be set up; nothing was changed.");
}

} // namespace

// unit_word quotes the program, so that a path with a space in it stays one word before
// --check-subscriptions.
QString timer_service_text(const QString& program) {
    return QStringLiteral("[Unit]\n"
                          "Description=Orvella Media Toolkit: download what is new in the subscriptions\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "ExecStart=%1 --check-subscriptions\n")
        .arg(unit_word(program));
}

QString timer_unit_text(int hours) {
    // Clamped before the modulo below, which would otherwise divide by zero for 0 hours: 0 becomes
    // 1, and 200 becomes 168.
    hours = std::clamp(hours, TIMER_MIN_HOURS, TIMER_MAX_HOURS);
    // A calendar time lets a check missed while the computer was off run at the next boot;
    // intervals that do not divide a day count from the last run instead.
    const QString when = 24 % hours == 0
                             ? QStringLiteral("OnCalendar=*-*-* 00/%1:00:00\n").arg(hours)
                             : QStringLiteral("OnBootSec=10min\nOnUnitActiveSec=%1h\n").arg(hours);
    // For 6 hours, 24 % 6 is 0 and the timer fires at 0, 6, 12 and 18 o'clock; for 5 the remainder
    // is 4, so it runs 10 minutes after boot and then 5 hours after each run. Persistent= has an
    // effect on the calendar form alone.
    return QStringLiteral("[Unit]\n"
                          "Description=Check the Orvella Media Toolkit subscriptions every %1 hours\n"
                          "\n"
                          "[Timer]\n"
                          "%2"
                          "Persistent=true\n"
                          "RandomizedDelaySec=5min\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n")
        .arg(hours)
        .arg(when);
}

bool timer_installed() {
    return QFile::exists(service_path()) && QFile::exists(timer_path());
}

TimerChange install_timer(int hours, const QString& program) {
    TimerChange change;
    // Refused here rather than clamped, so that the message at the end names the hours the user
    // asked for.
    if (hours < TIMER_MIN_HOURS || hours > TIMER_MAX_HOURS) {
        change.message =
            QCoreApplication::translate("orvella::UserTimer", "The hours between checks must be %1 to %2.")
                .arg(TIMER_MIN_HOURS)
                .arg(TIMER_MAX_HOURS);
        return change;
    }
    if (const auto problem = no_user_manager(no_manager_text())) {
        change.message = *problem;
        return change;
    }
    // The timer alone is enabled: the service has no [Install] section and is started by the
    // timer.
    const UnitSetupResult setup = set_up_units({{service_path(), timer_service_text(program).toUtf8()},
                                                {timer_path(), timer_unit_text(hours).toUtf8()}},
                                               TIMER_UNIT + QStringLiteral(".timer"));
    if (setup.state == UnitSetup::NotWritten) {
        change.message =
            QCoreApplication::translate("orvella::UserTimer", "The timer could not be written to %1.")
                .arg(systemd_user_dir());
        return change;
    }
    if (setup.state == UnitSetup::NotEnabled) {
        change.message =
            QCoreApplication::translate("orvella::UserTimer", "The user manager did not enable the timer: %1")
                .arg(setup.error);
        return change;
    }
    change.ok = true;
    change.message =
        QCoreApplication::translate(
            "orvella::UserTimer",
            "The subscriptions are checked every %n hour(s), also while the program is closed (%1).", nullptr,
            hours)
            .arg(timer_path());
    return change;
}

TimerChange remove_timer() {
    TimerChange change;
    // One file of the two is enough to go on, so a half removed pair can still be cleared, while
    // timer_installed wants both.
    if (!QFile::exists(service_path()) && !QFile::exists(timer_path())) {
        change.ok = true;
        change.message =
            QCoreApplication::translate("orvella::UserTimer", "No timer was set up; nothing to remove.");
        return change;
    }
    // Asked before a file is touched, so that the refusal's "nothing was changed" holds.
    if (const auto problem = no_user_manager(no_manager_text())) {
        change.message = *problem;
        return change;
    }
    const bool removed =
        take_down_units({timer_path(), service_path()}, TIMER_UNIT + QStringLiteral(".timer"));
    if (!removed) {
        change.message =
            QCoreApplication::translate("orvella::UserTimer", "The timer files in %1 could not be removed.")
                .arg(systemd_user_dir());
        return change;
    }
    change.ok = true;
    change.message = QCoreApplication::translate(
        "orvella::UserTimer",
        "The timer was removed; the subscriptions are checked only while the program runs.");
    return change;
}

} // namespace orvella
