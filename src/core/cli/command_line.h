#pragma once
// The program without a window: downloads, conversions, subscription checks and the timer, for
// scripts, cron and timers. Needs only a QCoreApplication.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace orvella {

/// Exit codes of the command line.
enum CliExit : int {
    CLI_OK = 0,     // everything done
    CLI_FAILED = 1, // some item failed
    CLI_USAGE = 2,  // bad usage
    CLI_BUSY = 3,   // another copy holds the files and did not answer
    CLI_INTERRUPTED = 130,
};

/// The request the window takes from a later start to check the subscriptions.
inline const QString CHECK_SUBSCRIPTIONS_REQUEST = QStringLiteral("check-subscriptions");

/// Every option of the program, for --help and for parsing.
void describe_command_line(QCommandLineParser& parser);
/// Whether `arguments` (with the program name first) ask for work without a window.
bool wants_command_line(const QStringList& arguments);
/// Runs the work `arguments` ask for under the running QCoreApplication; the exit code.
int run_command_line(const QStringList& arguments);

} // namespace orvella
