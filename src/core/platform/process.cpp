#include "core/platform/process.h"

#include <algorithm>
#include <exception>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#endif

namespace orvella {

namespace {

#if defined(Q_OS_WIN)

// Every child joins this job; when the application ends, Windows closes the handle and the job
// ends every process in it, grandchildren included.
HANDLE child_job() {
    static const HANDLE job = [] {
        HANDLE handle = CreateJobObjectW(nullptr, nullptr);
        if (handle != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
            info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(handle, JobObjectExtendedLimitInformation, &info, sizeof info);
        }
        return handle;
    }();
    return job;
}

#else

// One pipe for the whole application. Only the application holds its write end (close-on-exec,
// closed by every watcher), so the read end sees end-of-file exactly when the application is gone.
struct DeathPipe {
    int read_fd = -1;
    int write_fd = -1;
    pid_t app_pid = 0;
    int max_fd = 1024; // highest descriptor a watcher closes when close_range is missing
};

const DeathPipe& death_pipe() {
    static const DeathPipe pipe = [] {
        DeathPipe p;
        int fds[2] = {-1, -1};
#if defined(Q_OS_LINUX)
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return p;
#else
        if (::pipe(fds) != 0)
            return p;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
        p.read_fd = fds[0];
        p.write_fd = fds[1];
        p.app_pid = ::getpid();
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            p.max_fd = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 16));
        return p;
    }();
    return pipe;
}

bool group_gone(pid_t group) {
    return ::kill(-group, 0) != 0 && errno == ESRCH;
}

void pause_ms(long ms) {
    timespec span{0, ms * 1'000'000L};
    while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

// Keeps only `keep` open (async-signal-safe).
void close_all_but(int keep, int max_fd) {
#if defined(Q_OS_LINUX) && defined(SYS_close_range)
    if ((keep <= 0 || ::syscall(SYS_close_range, 0U, static_cast<unsigned>(keep - 1), 0U) == 0) &&
        ::syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0U, 0U) == 0)
        return;
#endif
    for (int fd = 0; fd < max_fd; ++fd) {
        if (fd != keep)
            ::close(fd);
    }
}

// Runs in a forked copy of the child before its exec; only async-signal-safe calls. Waits until
// the application is gone or the group has ended by itself; in the first case it ends the group.
[[noreturn]] void watch_group(pid_t group, const DeathPipe& pipe) {
    ::setsid(); // outside the group it ends, and out of reach of the terminal's signals
    close_all_but(pipe.read_fd, pipe.max_fd);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    pollfd watch{pipe.read_fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&watch, 1, 250);
        if (ready > 0) {
            char byte = 0;
            const ssize_t got = ::read(pipe.read_fd, &byte, 1);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                break; // the application is gone
        }
        if (group_gone(group))
            ::_exit(0);
    }
    ::kill(-group, SIGTERM);
    for (int i = 0; i < 14 && !group_gone(group); ++i)
        pause_ms(50);
    if (!group_gone(group))
        ::kill(-group, SIGKILL);
    ::_exit(0);
}

#endif

} // namespace

void contain_child(QProcess& process) {
#if defined(Q_OS_WIN)
    Q_UNUSED(process);
    child_job();
#else
    const DeathPipe& pipe = death_pipe();
    process.setChildProcessModifier([&pipe] {
        ::setsid();
#if defined(Q_OS_LINUX)
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
        if (::getppid() != pipe.app_pid)
            ::_exit(127); // the application died while this child was being made
        if (pipe.read_fd < 0)
            return;
        const pid_t group = ::getpid();
        // Twice forked, so that the watcher is nobody's child but init's and the program run
        // here never meets an unknown child of its own.
        const pid_t middle = ::fork();
        if (middle == 0) {
            if (::fork() == 0)
                watch_group(group, pipe);
            ::_exit(0);
        }
        if (middle > 0) {
            while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    });
#endif
}

void child_started(QProcess& process) {
#if defined(Q_OS_WIN)
    const HANDLE job = child_job();
    if (job == nullptr || process.processId() <= 0)
        return;
    HANDLE child =
        OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.processId()));
    if (child != nullptr) {
        AssignProcessToJobObject(job, child);
        CloseHandle(child);
    }
#else
    Q_UNUSED(process);
#endif
}

namespace {
constexpr qsizetype MAX_LINE_BYTES = 64 * 1024;
} // namespace

QByteArray drain_child(QProcess& process, const std::function<void(const QByteArray&)>& on_line,
                       const std::function<bool()>& interrupted, qint64 max_out, qsizetype max_err,
                       const std::function<void(const QByteArray&)>& on_err,
                       const std::function<bool(const QByteArray&)>& keep_long_line) {
    QByteArray err;
    QByteArray pending; // standard output not yet split into lines
    bool skipping = false; // dropping the rest of an overlong line, up to its line break
    qint64 out_total = 0;
    std::exception_ptr failure;
    QEventLoop loop;

    const auto keep_err = [&] {
        const QByteArray chunk = process.readAllStandardError();
        err += chunk;
        if (on_err && !chunk.isEmpty())
            on_err(chunk);
        // Cut in large steps, so a steady stream costs no copy per chunk.
        if (err.size() > 2 * max_err)
            err = err.right(max_err);
    };
    const auto split_out = [&](bool at_end) {
        const QByteArray chunk = process.readAllStandardOutput();
        out_total += chunk.size();
        if (out_total > max_out)
            throw OutputTooLarge(
                QCoreApplication::translate(
                    "orvella::Process", "The program's output is too large (over %1 MiB); it was stopped.")
                    .arg(max_out / (1024 * 1024)));
        qsizetype skipped = 0;
        if (skipping) {
            skipped = chunk.indexOf('\n');
            if (skipped < 0)
                return;
            skipping = false;
            ++skipped;
        }
        const qsizetype searched = pending.size();
        pending += QByteArrayView(chunk).sliced(skipped);
        qsizetype start = 0;
        for (qsizetype nl = pending.indexOf('\n', searched); nl >= 0; nl = pending.indexOf('\n', start)) {
            QByteArray line = pending.mid(start, nl - start);
            if (line.endsWith('\r'))
                line.chop(1);
            start = nl + 1;
            on_line(line);
        }
        pending.remove(0, start);
        // A line without end would otherwise be held whole, however long it grows.
        if (pending.size() > MAX_LINE_BYTES && !(keep_long_line && keep_long_line(pending))) {
            pending.clear();
            skipping = true;
        }
        if (at_end && !pending.isEmpty()) {
            const QByteArray line = pending;
            pending.clear();
            on_line(line);
        }
    };
    const auto guarded = [&](const auto& step) {
        if (failure)
            return;
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
            loop.quit();
        }
    };

    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop,
                     [&] { guarded([&] { split_out(false); }); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&] { guarded(keep_err); });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (interrupted && interrupted())
            loop.quit();
    });
    check.start(100);
    if (process.state() != QProcess::NotRunning && !(interrupted && interrupted()))
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    check.stop();
    QObject::disconnect(&process, nullptr, &loop, nullptr);
    if (failure)
        std::rethrow_exception(failure);
    if (process.state() == QProcess::NotRunning) {
        keep_err();
        split_out(true);
    }
    return err.size() > max_err ? err.right(max_err) : err;
}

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
void ProcessHandle::interrupt() {
    signal(0);
}
#else
void ProcessHandle::signal(int sig) {
    std::lock_guard guard(_lock);
    if (_ended || _pid <= 0)
        return;
    const auto pid = static_cast<pid_t>(_pid);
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

void ProcessHandle::interrupt() {
    std::lock_guard guard(_lock);
    if (_ended || _pid <= 0)
        return;
    // Once only: a second interrupt would cut short the clean-up the first one started.
    ::kill(_own_group ? -static_cast<pid_t>(_pid) : static_cast<pid_t>(_pid), SIGINT);
}
#endif

int reported_exit_code(int exit_code, bool crashed) {
    return crashed ? -(exit_code == 0 ? 15 : exit_code) : exit_code;
}

CapturedRun run_captured(const QString& program, const QStringList& args, int timeout_ms) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    contain_child(process);
    process.start();
    if (!process.waitForStarted(-1))
        throw StartError(program + QStringLiteral(": ") + process.errorString());
    child_started(process);
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(-1);
        throw TimeoutError(
            QCoreApplication::translate("orvella::Process", "Command '%1' timed out after %2 seconds")
                .arg(QStringList(QStringList{program} + args).join(QLatin1Char(' ')))
                .arg(timeout_ms / 1000.0));
    }
    CapturedRun run;
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exit_code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace orvella
