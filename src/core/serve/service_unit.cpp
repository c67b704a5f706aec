#include "core/serve/service_unit.h"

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

QString unit_path() {
    return systemd_user_dir() + QLatin1Char('/') + SERVICE_UNIT + QStringLiteral(".service");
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

struct Run {
    bool ran = false;
    int code = -1;
    QString error;
};

Run systemctl(const QStringList& args) {
    Run result;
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

std::optional<QString> no_user_manager() {
    const Run probe = systemctl({QStringLiteral("show-environment")});
    if (probe.ran && probe.code == 0)
        return std::nullopt;
    QString text = QCoreApplication::translate(
        "orvella::Service", "There is no systemd user manager here (systemctl --user does not answer), so "
                            "the service cannot be set up; nothing was changed.");
    if (!probe.error.isEmpty())
        text += QLatin1Char(' ') +
                QCoreApplication::translate("orvella::UserTimer", "It said: %1").arg(probe.error);
    return text;
}

} // namespace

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
    if (const auto problem = no_user_manager()) {
        change.message = *problem;
        return change;
    }
    if (!QDir().mkpath(systemd_user_dir()) ||
        !save_atomically(unit_path(), service_unit_text(program, extra).toUtf8())) {
        QFile::remove(unit_path());
        change.message =
            QCoreApplication::translate("orvella::Service", "The service could not be written to %1.")
                .arg(systemd_user_dir());
        return change;
    }
    const Run reload = systemctl({QStringLiteral("daemon-reload")});
    const Run enable = reload.code == 0 ? systemctl({QStringLiteral("enable"), QStringLiteral("--now"),
                                                     SERVICE_UNIT + QStringLiteral(".service")})
                                        : reload;
    if (enable.code != 0) {
        QFile::remove(unit_path());
        systemctl({QStringLiteral("daemon-reload")});
        change.message =
            QCoreApplication::translate("orvella::Service", "The user manager did not enable the service: %1")
                .arg(enable.error);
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
    if (!QFile::exists(unit_path())) {
        change.ok = true;
        change.message =
            QCoreApplication::translate("orvella::Service", "No service was set up; nothing to remove.");
        return change;
    }
    if (const auto problem = no_user_manager()) {
        change.message = *problem;
        return change;
    }
    systemctl(
        {QStringLiteral("disable"), QStringLiteral("--now"), SERVICE_UNIT + QStringLiteral(".service")});
    const bool removed = QFile::remove(unit_path());
    systemctl({QStringLiteral("daemon-reload")});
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
