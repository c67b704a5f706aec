/*
 * Works out where the program runs from and which folders follow from that. executable_path is the
 * base: is_packaged_run looks for the installed data folder relative to it, app_resource_dir picks
 * that folder or the executable's own, and app_bin_dir adds "bin". The results are computed anew
 * on each call. The one lasting effect is in prefix_search_path, which changes PATH for the whole
 * process; child processes started earlier keep the old value.
 */
#include "core/platform/environment.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <mach-o/dyld.h>
#endif

namespace orvella {

namespace {

QString from_fs_path(const std::filesystem::path& path) {
#if defined(Q_OS_WIN)
    return QDir::fromNativeSeparators(QString::fromStdWString(path.wstring()));
#else
    return QString::fromLocal8Bit(path.native().c_str());
#endif
}

// Where an installed build keeps its resources, relative to the folder of the executable.
QString installed_resource_dir(const QString& exe_dir) {
    // With a library folder of "lib", "/usr/bin" gives "/usr/lib/orvella-media-toolkit"; cleanPath
    // resolves the ".." in the text without asking the disk.
    return QDir::cleanPath(exe_dir + QStringLiteral("/../") + QStringLiteral(ORVELLA_INSTALL_LIBDIR) +
                           QStringLiteral("/orvella-media-toolkit"));
}

} // namespace

QString executable_path() {
    std::filesystem::path exe;
#if defined(Q_OS_WIN)
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n > 0)
        exe = std::filesystem::path(std::wstring(buffer.data(), n));
#elif defined(Q_OS_MACOS)
    uint32_t size = 0;
    // The first call has no buffer and just reports the size needed; the second one copies the
    // path.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) == 0)
        exe = std::filesystem::path(buffer.data());
#else
    // With an error code read_symlink does not throw; a failure leaves `exe` empty, and the
    // function returns an empty string.
    std::error_code link_error;
    exe = std::filesystem::read_symlink("/proc/self/exe", link_error);
#endif
    if (exe.empty())
        return {};
    std::error_code ec;
    // Resolving fails when the file is gone, for instance replaced while running; the unresolved
    // path is used then.
    const auto resolved = std::filesystem::canonical(exe, ec);
    return from_fs_path(ec ? exe : resolved);
}

bool is_packaged_run() {
    const QString exe = executable_path();
    if (exe.isEmpty())
        return false;
    const QString exe_dir = QFileInfo(exe).absolutePath();
#if defined(Q_OS_WIN)
    Q_UNUSED(exe_dir);
    return false;
#else
    // The existence of the data folder is the whole test, so it also decides which folder
    // app_resource_dir returns.
    return QFileInfo(installed_resource_dir(exe_dir)).isDir();
#endif
}

QString app_resource_dir() {
    const QString exe = executable_path();
    // Without a known executable the current folder stands in, so callers still get a usable path.
    if (exe.isEmpty())
        return QDir::currentPath();
    const QString exe_dir = QFileInfo(exe).absolutePath();
    if (is_packaged_run())
        return installed_resource_dir(exe_dir);
    return exe_dir;
}

QString app_bin_dir() {
    return app_resource_dir() + QStringLiteral("/bin");
}

QChar path_list_separator() {
#if defined(Q_OS_WIN)
    return QLatin1Char(';');
#else
    return QLatin1Char(':');
#endif
}

bool prefix_search_path(const QString& bin_dir) {
    if (bin_dir.isEmpty() || !QFileInfo::exists(bin_dir))
        return false;
    // Bytes, not text: an inherited PATH in another encoding must survive unchanged.
    const QByteArray previous = qgetenv("PATH");
    // The new folder goes first and so wins over programs of the same name elsewhere: "/opt/x/bin"
    // before "/usr/bin" gives "/opt/x/bin:/usr/bin". After two calls the later folder is searched
    // first.
    const QByteArray value = QFile::encodeName(QDir::toNativeSeparators(bin_dir)) +
                             QString(path_list_separator()).toLatin1() + previous;
    qputenv("PATH", value);
    return true;
}

QString user_config_dir() {
    return QDir::homePath() + QStringLiteral("/.config/orvella-media-toolkit");
}

QString user_bin_dir() {
    return user_config_dir() + QStringLiteral("/bin");
}

} // namespace orvella
