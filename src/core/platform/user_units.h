#pragma once
// Units of the systemd user manager: where they live, how a command line is written in them, and
// the write-reload-enable steps that leave nothing half set up.

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvella {

/// $XDG_CONFIG_HOME/systemd/user, or ~/.config/systemd/user.
QString systemd_user_dir();

/// A command-line word as systemd reads it: quoted, with its specifiers and escapes kept literal.
QString unit_word(const QString& word);

/// Nothing when a user manager answers; otherwise `refusal`, followed by what systemctl said.
std::optional<QString> no_user_manager(const QString& refusal);

/// One unit file to write.
struct UnitFile {
    QString path;
    QByteArray text;
};

/// How setting units up ended.
enum class UnitSetup { Enabled, NotWritten, NotEnabled };

struct UnitSetupResult {
    UnitSetup state = UnitSetup::NotWritten;
    QString error; // the user manager's words when it refused
};

/// Writes the files, reloads the user manager and enables and starts `unit`. Units the manager
/// refused are removed again.
UnitSetupResult set_up_units(const QList<UnitFile>& files, const QString& unit);

/// Stops and disables `unit`, removes the files and reloads; false when a file stays.
bool take_down_units(const QStringList& paths, const QString& unit);

} // namespace orvella
