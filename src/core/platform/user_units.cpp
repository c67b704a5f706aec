/*
 * Calls systemctl --user and keeps unit files on disk in step with what the user manager knows.
 * Callers are expected to ask no_user_manager first, then set_up_units or take_down_units. Both of
 * these end with the manager reloaded or the written files removed, and all three go through the
 * systemctl helper, which reports trouble as a result instead of an exception.
 */
#include "core/platform/user_units.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/platform/atomic_file.h"
#include "core/platform/process.h"

namespace orvella {

namespace {

constexpr int SYSTEMCTL_TIMEOUT_MS = 20000;

// code stays -1 when systemctl is missing, cannot be run or crashes, so a caller that tests code
// against 0 catches these cases too.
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
        // Filled after a successful run as well, so look at code first; cut to 500 characters
        // because it ends up in a message to the user.
        result.error = QString::fromLocal8Bit(run.err).trimmed().left(500);
    } catch (const std::exception& e) {
        result.error = QString::fromLocal8Bit(e.what());
    }
    return result;
}

void remove_files(const QList<UnitFile>& files) {
    for (const UnitFile& file : files)
        QFile::remove(file.path);
}

} // namespace

QString systemd_user_dir() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, as the XDG base directory rules ask.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/systemd/user");
}

QString unit_word(const QString& word) {
    QString quoted = word;
    // Backslashes go first: a"b becomes a\"b, but if quotes were replaced first, the backslash
    // added for them would be doubled as well.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    quoted.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A user manager answers "show-environment"; without one, systemctl says it cannot connect.
std::optional<QString> no_user_manager(const QString& refusal) {
    const Systemctl probe = systemctl({QStringLiteral("show-environment")});
    if (probe.ran && probe.code == 0)
        return std::nullopt;
    QString text = refusal;
    if (!probe.error.isEmpty())
        text += QLatin1Char(' ') +
                QCoreApplication::translate("orvella::UserTimer", "It said: %1").arg(probe.error);
    return text;
}

UnitSetupResult set_up_units(const QList<UnitFile>& files, const QString& unit) {
    UnitSetupResult result;
    bool written = QDir().mkpath(systemd_user_dir());
    // After the first failed write the && skips the files that remain.
    for (const UnitFile& file : files)
        written = written && save_atomically(file.path, file.text);
    if (!written) {
        remove_files(files);
        return result;
    }
    const Systemctl reload = systemctl({QStringLiteral("daemon-reload")});
    // When the reload fails, its own result stands in for the enable, so that its error is the one
    // reported.
    const Systemctl enable =
        reload.code == 0 ? systemctl({QStringLiteral("enable"), QStringLiteral("--now"), unit}) : reload;
    if (enable.code != 0) {
        // A unit the manager refused is not left behind half set up.
        remove_files(files);
        // Reloaded once more so that the manager forgets the files just removed.
        systemctl({QStringLiteral("daemon-reload")});
        result.state = UnitSetup::NotEnabled;
        result.error = enable.error;
        return result;
    }
    result.state = UnitSetup::Enabled;
    return result;
}

bool take_down_units(const QStringList& paths, const QString& unit) {
    // The result is not looked at: a unit that is already disabled must not keep its files from
    // being removed.
    systemctl({QStringLiteral("disable"), QStringLiteral("--now"), unit});
    bool removed = true;
    // removed stands last in the &&, so the files after a failed one are still tried.
    for (const QString& path : paths)
        removed = (!QFile::exists(path) || QFile::remove(path)) && removed;
    systemctl({QStringLiteral("daemon-reload")});
    return removed;
}

} // namespace orvella
