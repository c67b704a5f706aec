#include "core/platform/user_timer.h"

#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/platform/atomic_file.h"
#include "core/platform/process.h"

namespace orvella {

namespace {

constexpr int SYSTEMCTL_TIMEOUT_MS = 20000;

QString service_path() {
    return systemd_user_dir() + QLatin1Char('/') + TIMER_UNIT + QStringLiteral(".service");
}

QString timer_path() {
    return systemd_user_dir() + QLatin1Char('/') + TIMER_UNIT + QStringLiteral(".timer");
}

// A command-line word as systemd reads it: quoted, with its specifiers and escapes kept literal.
QString unit_word(const QString& word) {
    QString quoted = word;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    quoted.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

struct Systemctl {
    bool ran = false;
    int code = -1;
    QString error;
};

Systemctl systemctl(const QStringList& args) {
    Systemctl result;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (program.isEmpty()) {
        result.error = QCoreApplication::translate("orvella::UserTimer", "systemctl was not found");
        return result;
    }
    try {
        const CapturedRun run =
            run_captured(program, QStringList{QStringLiteral("--user")} + args, SYSTEMCTL_TIMEOUT_MS);
        result.ran = true;
        result.code = run.crashed ? -1 : run.exit_code;
        result.error = QString::fromLocal8Bit(run.err).trimmed().left(500);
    } catch (const std::exception& e) {
        result.error = QString::fromLocal8Bit(e.what());
    }
    return result;
}

// A user manager answers "show-environment"; without one, systemctl says it cannot connect.
std::optional<QString> no_user_manager() {
    const Systemctl probe = systemctl({QStringLiteral("show-environment")});
    if (probe.ran && probe.code == 0)
        return std::nullopt;
    QString text = QCoreApplication::translate(
        "orvella::UserTimer", "There is no systemd user manager here (systemctl --user does not answer), so "
                              "no timer can be set up; nothing was changed.");
    if (!probe.error.isEmpty())
        text += QLatin1Char(' ') +
                QCoreApplication::translate("orvella::UserTimer", "It said: %1").arg(probe.error);
    return text;
}

} // namespace

QString systemd_user_dir() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/systemd/user");
}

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
    hours = std::clamp(hours, TIMER_MIN_HOURS, TIMER_MAX_HOURS);
    // A calendar time lets a check missed while the computer was off run at the next boot;
    // intervals that do not divide a day count from the last run instead.
    const QString when = 24 % hours == 0
                             ? QStringLiteral("OnCalendar=*-*-* 00/%1:00:00\n").arg(hours)
                             : QStringLiteral("OnBootSec=10min\nOnUnitActiveSec=%1h\n").arg(hours);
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
    if (hours < TIMER_MIN_HOURS || hours > TIMER_MAX_HOURS) {
        change.message =
            QCoreApplication::translate("orvella::UserTimer", "The hours between checks must be %1 to %2.")
                .arg(TIMER_MIN_HOURS)
                .arg(TIMER_MAX_HOURS);
        return change;
    }
    if (const auto problem = no_user_manager()) {
        change.message = *problem;
        return change;
    }
    if (!QDir().mkpath(systemd_user_dir()) ||
        !save_atomically(service_path(), timer_service_text(program).toUtf8()) ||
        !save_atomically(timer_path(), timer_unit_text(hours).toUtf8())) {
        QFile::remove(service_path());
        QFile::remove(timer_path());
        change.message =
            QCoreApplication::translate("orvella::UserTimer", "The timer could not be written to %1.")
                .arg(systemd_user_dir());
        return change;
    }
    const Systemctl reload = systemctl({QStringLiteral("daemon-reload")});
    const Systemctl enable = reload.code == 0 ? systemctl({QStringLiteral("enable"), QStringLiteral("--now"),
                                                           TIMER_UNIT + QStringLiteral(".timer")})
                                              : reload;
    if (enable.code != 0) {
        // A timer the manager refused is not left behind half set up.
        QFile::remove(service_path());
        QFile::remove(timer_path());
        systemctl({QStringLiteral("daemon-reload")});
        change.message =
            QCoreApplication::translate("orvella::UserTimer", "The user manager did not enable the timer: %1")
                .arg(enable.error);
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
    if (!QFile::exists(service_path()) && !QFile::exists(timer_path())) {
        change.ok = true;
        change.message =
            QCoreApplication::translate("orvella::UserTimer", "No timer was set up; nothing to remove.");
        return change;
    }
    if (const auto problem = no_user_manager()) {
        change.message = *problem;
        return change;
    }
    systemctl({QStringLiteral("disable"), QStringLiteral("--now"), TIMER_UNIT + QStringLiteral(".timer")});
    const bool removed = (!QFile::exists(timer_path()) || QFile::remove(timer_path())) &&
                         (!QFile::exists(service_path()) || QFile::remove(service_path()));
    systemctl({QStringLiteral("daemon-reload")});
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
