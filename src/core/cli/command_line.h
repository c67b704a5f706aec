#pragma once
// The program without a window: downloads, conversions, subscription checks and the timer, for
// scripts, cron and timers. Needs only a QCoreApplication.

#include <QCommandLineParser>
#include <QCoreApplication>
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
/// Whether `arguments` hold an option that neither the command line nor the window knows (Qt's
/// own window options, such as -platform, are known); such a start is bad usage, told without a window.
bool has_unknown_option(const QStringList& arguments);
/// Runs the work `arguments` ask for under the running QCoreApplication; the exit code.
/// No exception leaves it: one is told and counts as a failure.
int run_command_line(const QStringList& arguments);

/// The application object of the command line: an exception that a handler lets out is told
/// once and ends the running loops, so it never passes through Qt's event loop; the run then
/// ends with CLI_FAILED.
class CommandLineApplication : public QCoreApplication {
public:
    CommandLineApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace orvella
