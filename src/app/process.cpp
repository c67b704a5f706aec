/*
 * Runs short commands to completion and gives other threads a way to end a longer-running child.
 * ProcessHandle knows only a process id and an ended flag, both used under its lock; the owner of
 * the process must call mark_ended once it has ended, after which signals do nothing.
 */
#include "app/process.h"

#include <QProcess>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <csignal>

#include <sys/types.h>
#endif

namespace orvella {

QString error_text(const std::exception& error) {
    if (const auto* tool = dynamic_cast<const ToolError*>(&error))
        return tool->text();
    return QString::fromUtf8(error.what());
}

ProcessHandle::ProcessHandle(qint64 pid, bool own_group)
    : _pid(pid)
    , _own_group(own_group) {}

bool ProcessHandle::running() const {
    std::lock_guard guard(_lock);
    return !_ended;
}

void ProcessHandle::mark_ended() {
    std::lock_guard guard(_lock);
    _ended = true;
}

#if defined(Q_OS_WIN)
// The signal number is ignored here: terminate and kill both end the process at once.
void ProcessHandle::signal(int) {
    std::lock_guard guard(_lock);
    if (_ended || _pid <= 0)
        return;
    if (_own_group) {
        // The whole tree: the engine's launcher and the programs it started.
        QProcess::execute(QStringLiteral("taskkill"), {QStringLiteral("/PID"), QString::number(_pid),
                                                       QStringLiteral("/T"), QStringLiteral("/F")});
        return;
    }
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(_pid));
    if (process != nullptr) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

void ProcessHandle::terminate() {
    signal(0);
}
void ProcessHandle::kill() {
    signal(0);
}
#else
void ProcessHandle::signal(int sig) {
    std::lock_guard guard(_lock);
    // Checked under the same lock as mark_ended, so the child cannot be marked as ended between
    // test and signal. An id of 0 or below would address whole groups of processes.
    if (_ended || _pid <= 0)
        return;
    const auto pid = static_cast<pid_t>(_pid);
    // A negative id addresses the process group, which works only if the child leads a group
    // numbered like itself.
    if (_own_group)
        ::kill(-pid, sig);
    ::kill(pid, sig);
}

void ProcessHandle::terminate() {
    signal(SIGTERM);
}
void ProcessHandle::kill() {
    signal(SIGKILL);
}
#endif

int reported_exit_code(int exit_code, bool crashed) {
    // A crash is reported as a negative number: 9 becomes -9, and a crash with code 0 becomes -15.
    // Normal exit codes pass unchanged.
    return crashed ? -(exit_code == 0 ? 15 : exit_code) : exit_code;
}

CapturedRun run_captured(const QString& program, const QStringList& args, int timeout_ms) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        throw StartError(program + QStringLiteral(": ") + process.errorString());
    if (!process.waitForFinished(timeout_ms)) {
        // The killed child is waited for, so it has ended before the QProcess is destroyed.
        process.kill();
        process.waitForFinished(-1);
        throw TimeoutError(QStringLiteral("Command '%1' timed out after %2 seconds")
                               .arg(QStringList(QStringList{program} + args).join(QLatin1Char(' ')))
                               .arg(timeout_ms / 1000.0));
    }
    // A crash or non-zero status is returned, not thrown, so callers must check both fields before
    // using the output.
    CapturedRun run;
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exit_code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace orvella
