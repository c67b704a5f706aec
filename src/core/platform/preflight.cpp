/*
 * Checks the cookie file and the settings folder before they are needed, turning each obstacle
 * into a translated message; an empty optional means no problem was found. The cookie check goes
 * from the path to the file type to the content, reading only the head of the file. The folder
 * check is not passive: it creates the folder if needed and writes a temporary probe file, then
 * tries to open the existing files among those named.
 */
#include "core/platform/preflight.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#if !defined(Q_OS_WIN)
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvella {

namespace {

constexpr qint64 COOKIE_READ_LIMIT = 64 * 1024; // bytes looked at

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A cookie line: domain, subdomain flag, path, secure flag, expiry, name, value.
bool is_cookie_line(const QByteArray& line) {
    // Seven fields are separated by six tabs; an empty field still counts, as its tab is there.
    return line.count('\t') == 6;
}

// Accepts a known header on the first non-blank line at once. Without one, every line that is
// neither blank nor a comment must have the cookie shape, and at least one such line must be
// present, so a file of comments alone is rejected.
bool looks_like_cookie_file(const QByteArray& head, bool whole) {
    QList<QByteArray> lines = head.split('\n');
    // A line cut in the middle could lack tabs and condemn a valid file. A lone line is kept, so
    // there is still something to judge.
    if (!whole && lines.size() > 1)
        lines.removeLast(); // cut off by the read limit
    bool seen_cookie = false;
    bool first = true;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        if (first) {
            first = false;
            const QByteArray header = line.trimmed();
            if (header == "# Netscape HTTP Cookie File" || header == "# HTTP Cookie File")
                return true;
        }
        // These lines start with # yet hold cookies, so they must be tested before the general
        // comment case, which would skip them.
        if (line.startsWith("#HttpOnly_")) {
            if (!is_cookie_line(line))
                return false;
            seen_cookie = true;
        } else if (line.startsWith('#')) {
            continue;
        } else if (!is_cookie_line(line)) {
            return false;
        } else {
            seen_cookie = true;
        }
    }
    return seen_cookie;
}

// Opens without ever blocking on a FIFO; empty on failure with `error` set.
std::optional<QByteArray> read_head(const QString& path, QString& error, bool& whole) {
#if defined(Q_OS_WIN)
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
#else
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here. O_NOCTTY keeps a
    // terminal device from becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = QString::fromLocal8Bit(::strerror(errno));
        return std::nullopt;
    }
    struct stat info {};
    // The type is taken from the open descriptor, so it describes the very file that will be read
    // even if the path has changed since the caller's check.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = QCoreApplication::translate("orvella::Preflight", "not a regular file");
        return std::nullopt;
    }
    QFile file;
    // From here on the QFile closes the descriptor; if this open fails, that is still left to the
    // code below.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = file.errorString();
        return std::nullopt;
    }
#endif
    // One byte beyond the limit tells a file that just fits from a longer one: 65536 bytes count
    // as whole, while 65537 are cut back to 65536 and marked as partial.
    QByteArray head = file.read(COOKIE_READ_LIMIT + 1);
    whole = head.size() <= COOKIE_READ_LIMIT;
    if (!whole)
        head.truncate(COOKIE_READ_LIMIT);
    return head;
}

} // namespace

std::optional<QString> cookie_file_problem(const QString& path) {
    if (path.trimmed().isEmpty())
        return QCoreApplication::translate("orvella::Preflight", "No cookie file is chosen.");
    // QFileInfo follows symbolic links, so a link to a regular file is accepted and a dangling one
    // is reported as not existing.
    const QFileInfo info(path);
    if (!info.exists())
        return QCoreApplication::translate("orvella::Preflight", "The cookie file does not exist: %1")
            .arg(shown(path));
    if (info.isDir())
        return QCoreApplication::translate("orvella::Preflight",
                                           "The cookie file is a folder, not a file: %1")
            .arg(shown(path));
    if (!info.isFile())
        return QCoreApplication::translate("orvella::Preflight",
                                           "The cookie file is not a regular file (a pipe or a device?): %1")
            .arg(shown(path));
    QString error;
    bool whole = true;
    const auto head = read_head(path, error, whole);
    if (!head)
        return QCoreApplication::translate("orvella::Preflight", "The cookie file cannot be read: %1 (%2)")
            .arg(shown(path), error);
    if (head->trimmed().isEmpty())
        return QCoreApplication::translate("orvella::Preflight", "The cookie file is empty: %1")
            .arg(shown(path));
    if (!looks_like_cookie_file(*head, whole))
        return QCoreApplication::translate("orvella::Preflight",
                                           "The cookie file is not in the Netscape cookie format (it should "
                                           "begin with \"# Netscape HTTP Cookie File\"): %1")
            .arg(shown(path));
    return std::nullopt;
}

std::optional<QString> config_folder_problem(const QString& folder, const QStringList& files) {
    // Making the path absolute lets the walk below climb as far as the root; a relative folder is
    // taken from the working directory.
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    // A file where the folder or one of its parents should be.
    for (QString at = path; !at.isEmpty();) {
        const QFileInfo info(at);
        // For /a/b/c where /a/b is a file, the first round finds nothing at /a/b/c, and the second
        // stops at /a/b and names it in the message.
        if (info.exists() && !info.isDir()) {
            if (at == path)
                return QCoreApplication::translate("orvella::Preflight",
                                                   "The settings folder %1 cannot be used: a file of that "
                                                   "name is in its place. Move or rename that file.")
                    .arg(shown(path));
            return QCoreApplication::translate("orvella::Preflight",
                                               "The settings folder %1 cannot be created: %2 is a file, "
                                               "not a folder. Move or rename that file.")
                .arg(shown(path), shown(at));
        }
        // The nearest existing folder ends the search, since whatever lies above it must be
        // folders too.
        if (info.exists())
            break;
        const QString parent = QFileInfo(at).absolutePath();
        // The root is its own parent; without this test the loop would not end there.
        if (parent == at)
            break;
        at = parent;
    }
    // mkpath also succeeds when the folder already exists, so a failure here means it could not be
    // made.
    if (!QDir().mkpath(path))
        return QCoreApplication::translate("orvella::Preflight",
                                           "The settings folder %1 cannot be created (no permission to "
                                           "write in its parent folder).")
            .arg(shown(path));
    // Try it: permission bits alone do not tell (read-only mounts, access lists).
    QTemporaryFile probe(path + QStringLiteral("/.write-test-XXXXXX"));
    if (!probe.open())
        return QCoreApplication::translate("orvella::Preflight",
                                           "The settings folder %1 cannot be written (it is read-only): "
                                           "the history and the download archive cannot be saved.")
            .arg(shown(path));
    // The probe file is deleted when the QTemporaryFile goes out of scope.
    probe.close();
    for (const QString& name : files) {
        const QString file_path = path + QLatin1Char('/') + name;
        const QFileInfo info(file_path);
        // A file that does not exist yet is no problem: the probe has shown that new files can be
        // created here.
        if (!info.exists())
            continue;
        if (info.isDir())
            return QCoreApplication::translate("orvella::Preflight",
                                               "%1 is a folder where a file is expected.")
                .arg(shown(file_path));
        QFile file(file_path);
        // Append mode opens for writing without truncating, so the test leaves the existing
        // contents as they are.
        if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
            return QCoreApplication::translate("orvella::Preflight",
                                               "%1 cannot be written (it is read-only).")
                .arg(shown(file_path));
    }
    return std::nullopt;
}

} // namespace orvella
