/*
 * Composes a systemd user unit for the home server, then sets it up or takes it down through the
 * shared unit helpers. Both operations answer with a TimerChange that carries a translated
 * message, and they set ok just where they succeeded. The file path and the name handed to the
 * helpers come from SERVICE_UNIT, so removing looks for the very file that installing wrote.
 */
#include "core/serve/service_unit.h"

#include <optional>

#include <QCoreApplication>
#include <QFile>

#include "core/platform/user_units.h"

namespace orvella {

namespace {

QString unit_path() {
    return systemd_user_dir() + QLatin1Char('/') + SERVICE_UNIT + QStringLiteral(".service");
}

QString no_manager_text() {
    return QCoreApplication::translate(
        "orvella::Service", "There is no systemd user manager here (systemctl --user does not answer), so "
                            "the service cannot be set up; nothing was changed.");
}

} // namespace

// The program and the extra words pass through unit_word one by one before they are joined with
// spaces, so each stays a separate word of ExecStart. With two extra words the line has four:
// program, --serve and the two, in the order given. A single arg call fills %1, so a percent sign
// inside a word is not taken for another placeholder.
QString service_unit_text(const QString& program, const QStringList& extra) {
    QStringList words = {unit_word(program), QStringLiteral("--serve")};
    for (const QString& word : extra)
        words << unit_word(word);
    return QStringLiteral(
               "[Unit]\n"
               "Description=Orvella Media Toolkit home server: the queue, the subscriptions and a web page\n"
               "After=network-online.target\n"
               "\n"
               "[Service]\n"
               "ExecStart=%1\n"
               "Restart=on-failure\n"
               "KillMode=mixed\n"
               "TimeoutStopSec=30\n"
               "\n"
               "[Install]\n"
               "WantedBy=default.target\n")
        .arg(words.join(QLatin1Char(' ')));
}

TimerChange install_service(const QString& program, const QStringList& extra) {
    TimerChange change;
    // Asked before the first write, because the message promises that nothing was changed.
    if (const auto problem = no_user_manager(no_manager_text())) {
        change.message = *problem;
        return change;
    }
    const UnitSetupResult setup = set_up_units({{unit_path(), service_unit_text(program, extra).toUtf8()}},
                                               SERVICE_UNIT + QStringLiteral(".service"));
    if (setup.state == UnitSetup::NotWritten) {
        change.message =
            QCoreApplication::translate("orvella::Service", "The service could not be written to %1.")
                .arg(systemd_user_dir());
        return change;
    }
    if (setup.state == UnitSetup::NotEnabled) {
        change.message =
            QCoreApplication::translate("orvella::Service", "The user manager did not enable the service: %1")
                .arg(setup.error);
        return change;
    }
    change.ok = true;
    change.message = QCoreApplication::translate(
                         "orvella::Service",
                         "The home server runs now and starts with the user's session (%1). Its token: "
                         "orvella-media-toolkit --serve --show-token")
                         .arg(unit_path());
    return change;
}

TimerChange remove_service() {
    TimerChange change;
    // Looked at before the user manager: with no file there is nothing to take down, so this
    // succeeds even where no manager answers.
    if (!QFile::exists(unit_path())) {
        change.ok = true;
        change.message =
            QCoreApplication::translate("orvella::Service", "No service was set up; nothing to remove.");
        return change;
    }
    if (const auto problem = no_user_manager(no_manager_text())) {
        change.message = *problem;
        return change;
    }
    const bool removed = take_down_units({unit_path()}, SERVICE_UNIT + QStringLiteral(".service"));
    if (!removed) {
        change.message =
            QCoreApplication::translate("orvella::Service", "The service file %1 could not be removed.")
                .arg(unit_path());
        return change;
    }
    change.ok = true;
    change.message =
        QCoreApplication::translate("orvella::Service", "The home server was stopped and removed.");
    return change;
}

} // namespace orvella
