#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

namespace orvella {

/// An error whose text is shown to the user unchanged.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const QString& text)
        : std::runtime_error(text.toStdString())
        , _text(text) {}
    const QString& text() const { return _text; }

private:
    QString _text;
};

/// A child process that could not be started.
class StartError : public ToolError {
    using ToolError::ToolError;
};

/// A child process that ran past its time limit (it has been killed).
class TimeoutError : public ToolError {
    using ToolError::ToolError;
};

/// The text of any exception, as the user should read it.
QString error_text(const std::exception& error);

/// A running child as seen from another thread: it can be asked whether it still runs and be
/// terminated. Safe to use from any thread; terminating a child that has ended does nothing.
class ProcessHandle {
public:
    ProcessHandle(qint64 pid, bool own_group);

    bool running() const;
    /// The platform's ordinary termination request (the whole group when the child leads one).
    void terminate();
    /// The forced end.
    void kill();
    /// The interrupt a terminal's Ctrl+C sends, once, to the whole group: programs that record
    /// finish their file on it. Where there is none (Windows), the ordinary termination.
    void interrupt();
    /// Called by the owner once the child has ended; later requests do nothing.
    void mark_ended();
    qint64 pid() const { return _pid; }

private:
    void signal(int sig);

    const qint64 _pid;
    const bool _own_group;
    mutable std::mutex _lock; // guards _ended against a signal sent as the child is reaped
    bool _ended = false;
};

/// Prepares a child before `start()`: it leads a process group of its own, and that group is
/// ended when the application ends in any way (crash and kill included). Every child the
/// application starts goes through this.
void contain_child(QProcess& process);

/// Completes `contain_child` once the child has started (on Windows it joins the job object).
void child_started(QProcess& process);

/// Standard output of a child grew past the limit its reader allows.
class OutputTooLarge : public ToolError {
    using ToolError::ToolError;
};

/// Reads a started child's two output streams as they come, on the calling thread, until it
/// ends or `interrupted` answers yes (asked about ten times a second). Each standard-output line
/// (without its line end) goes to `on_line`, including a last line without one. A line longer than
/// 64 KiB is dropped unless `keep_long_line` accepts its start. Only the last
/// `max_err` bytes of standard error are kept and returned; each chunk of it also goes to `on_err`. Throws
/// OutputTooLarge when standard output passes `max_out` bytes; an exception of `on_line` propagates. After a
/// throw the child may still run: the caller ends it.
QByteArray drain_child(QProcess& process, const std::function<void(const QByteArray&)>& on_line,
                       const std::function<bool()>& interrupted, qint64 max_out, qsizetype max_err,
                       const std::function<void(const QByteArray&)>& on_err = nullptr,
                       const std::function<bool(const QByteArray&)>& keep_long_line = nullptr);

/// Output of a bounded run of a child process.
struct CapturedRun {
    int exit_code = 0;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

/// Runs a program with an argument list (never a shell) and waits at most `timeout_ms`.
/// Throws StartError when it cannot start and TimeoutError (after killing it) at the limit.
CapturedRun run_captured(const QString& program, const QStringList& args, int timeout_ms);

/// The exit code as reported in messages: the code, or minus the signal number of a crash.
int reported_exit_code(int exit_code, bool crashed);

} // namespace orvella
