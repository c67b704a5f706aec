/*
 * Finds the engine program, reports its state, and brings it up to date. The free functions answer
 * single questions: where the program is, whether one version is higher, which release file fits
 * this platform, which hash is listed for it. Two workers build on them. The check worker runs a
 * fixed series of queries and sends its results as two signals. The update worker either lets the
 * engine update itself or downloads, verifies and renames a new copy into place. Its steps report
 * failure by throwing, and its run() turns that into a signal; after a cancel, neither worker
 * sends its result signals.
 */
#include "core/engine/engine_health.h"

#include <filesystem>
#include <system_error>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <QVersionNumber>

#include "core/convert/ffmpeg_utils.h"
#include "core/engine/engine.h"
#include "core/engine/js_runtime.h"
#include "core/platform/about_info.h"
#include "core/platform/environment.h"
#include "core/platform/process.h"
#include "core/platform/proxy.h"
#include "core/text/error_hints.h"

namespace orvella {

namespace {

constexpr int DOWNLOAD_LIMIT_MS = 300'000;
constexpr int SELF_UPDATE_LIMIT_MS = 300'000;

// The installed name is the same whatever the release file is called: yt-dlp_linux_aarch64, for
// example, is saved as plain yt-dlp, so locate_engine() finds it again.
QString engine_file_name() {
#if defined(Q_OS_WIN)
    return ENGINE_PROGRAM + QStringLiteral(".exe");
#else
    return ENGINE_PROGRAM;
#endif
}

} // namespace

EngineLocation locate_engine() {
    const QStringList dirs = binary_search_dirs();
    // Both sides of the later comparison go through cleanPath, so a trailing slash or a ".." in
    // one of them does not turn a per-user copy into an AppBin one.
    const QString user_bin = QDir::cleanPath(user_bin_dir());
    for (const QString& dir : dirs) {
        const QString candidate = dir + QLatin1Char('/') + engine_file_name();
        if (QFileInfo::exists(candidate))
            return {candidate,
                    QDir::cleanPath(dir) == user_bin ? EngineOrigin::UserBin : EngineOrigin::AppBin};
    }
    const QString found = QStandardPaths::findExecutable(ENGINE_PROGRAM);
    if (!found.isEmpty())
        return {found, EngineOrigin::SearchPath};
    return {};
}

QString origin_text(EngineOrigin origin) {
    switch (origin) {
    case EngineOrigin::AppBin:
        return QStringLiteral("bin/");
    case EngineOrigin::UserBin:
        return QCoreApplication::translate("orvella::EngineHealth", "per-user bin/");
    case EngineOrigin::SearchPath:
        return QCoreApplication::translate("orvella::EngineHealth", "search path");
    case EngineOrigin::Missing:
        break;
    }
    // Reached for Missing and for any value outside the enumeration. The switch has no default, so
    // a compiler can warn when a new origin is left out.
    return QCoreApplication::translate("orvella::EngineHealth", "not found");
}

// Compares number by number, not as text: 2024.10.07 is newer than 2024.9.30 because 10 > 9,
// though as text "1" sorts before "9". Text that does not start with a number, such as "n/a" or an
// empty string, parses to a null version and gives false, so an unknown version is never reported
// as outdated.
bool is_newer_version(const QString& latest, const QString& installed) {
    const QVersionNumber a = QVersionNumber::fromString(latest);
    const QVersionNumber b = QVersionNumber::fromString(installed);
    if (a.isNull() || b.isNull())
        return false;
    return QVersionNumber::compare(a, b) > 0;
}

bool updatable_in_place(const EngineLocation& location) {
    if (location.origin != EngineOrigin::AppBin && location.origin != EngineOrigin::UserBin)
        return false;
    const QFileInfo file(location.path);
    // The folder must be writable too, because replacing a program by renaming changes the
    // folder's entries, not just the file.
    return file.isFile() && file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}

QString engine_asset_name() {
#if defined(Q_OS_WIN)
    return QStringLiteral("yt-dlp.exe");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("yt-dlp_macos");
#else
    // Asks for the CPU of the running machine, not the one this application was built for. Any
    // architecture other than the two below gets the plain Linux file.
    const QString arch = QSysInfo::currentCpuArchitecture();
    if (arch == QLatin1String("arm64"))
        return QStringLiteral("yt-dlp_linux_aarch64");
    if (arch == QLatin1String("arm"))
        return QStringLiteral("yt-dlp_linux_armv7l");
    return QStringLiteral("yt-dlp_linux");
#endif
}

// Each line is 64 hex digits, white space, an optional "*" and a file name; trailing white space
// is dropped, so CRLF line ends do no harm. The name must match in full, so "yt-dlp" does not pick
// the line of "yt-dlp.exe". The hash is lower-cased because _install() compares it byte for byte
// with toHex(), which writes lower case.
std::optional<QByteArray> checksum_for(const QByteArray& sums, const QString& asset) {
    static const QRegularExpression line(QStringLiteral("^([0-9a-fA-F]{64})\\s+\\*?(.+?)\\s*$"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(sums));
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(2) == asset)
            return m.captured(1).toLower().toLatin1();
    }
    return std::nullopt;
}

// ---- EngineCheckWorker ----

EngineCheckWorker::EngineCheckWorker(QString url)
    : release_info_url(std::move(url)) {}

// Cancellation is looked at between the steps, so a query already running is finished first. With
// no engine found, the version stays "n/a" and the remaining steps still run.
void EngineCheckWorker::run() {
    const EngineLocation location = locate_engine();
    QString version = QStringLiteral("n/a");
    bool impersonation = false;
    if (location.origin != EngineOrigin::Missing) {
        version = engine_version();
        if (!cancelled())
            impersonation = engine_can_impersonate(location.path);
    }
    QString latest;
    if (!cancelled() && !release_info_url.isEmpty()) {
        if (const auto v = fetch_latest_engine_version(release_info_url))
            latest = *v;
    }
    const auto runtime = find_js_runtime();
    if (!cancelled())
        emit js_runtime_found(runtime ? runtime->name : QString(), runtime ? runtime->path : QString(),
                              runtime ? js_runtime_label(*runtime) : QString());
    if (!cancelled())
        emit checked(location.path, static_cast<int>(location.origin), version, latest, impersonation);
}

// ---- EngineUpdateWorker ----

EngineUpdateWorker::EngineUpdateWorker(Mode m, QString t, QString url)
    : mode(m)
    , target(std::move(t))
    , release_url(std::move(url)) {}

void EngineUpdateWorker::run() {
    try {
        const QString version = mode == Mode::SelfUpdate ? _self_update() : _install();
        if (!cancelled())
            emit finished_ok(version);
    } catch (const std::exception& e) {
        if (!cancelled())
            emit failed(error_text(e));
    }
}

QString EngineUpdateWorker::_self_update() {
    emit status(tr("Updating %1...").arg(ENGINE_PROGRAM));
    // The engine's own update checks what it downloads before it replaces itself.
    QProcess process;
    process.setProgram(target);
    QStringList args{QStringLiteral("-U")};
    // The user's proxy reaches the engine's own update as it reaches its downloads; a password
    // only through the environment, never on the command line.
    if (const QString proxy = configured_proxy(); !proxy.isEmpty()) {
        if (QUrl(proxy).password().isEmpty()) {
            args << QStringLiteral("--proxy") << proxy;
        } else {
            // setProcessEnvironment() replaces the child's whole environment, so the proxy
            // variables are added to a copy of the current one; otherwise the child would lose
            // PATH and the rest.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"})
                env.insert(QString::fromLatin1(name), proxy);
            process.setProcessEnvironment(env);
        }
    }
    process.setArguments(args);
    // A prompt from the child reads end of file instead of waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    // Error output joins the same stream, so the last line kept below can serve as the failure
    // text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    contain_child(process);
    process.start();
    if (!process.waitForStarted(-1))
        throw StartError(target + QStringLiteral(": ") + process.errorString());
    child_started(process);
    QString last_line;
    QElapsedTimer clock;
    clock.start();
    // The second condition keeps the loop going after the program has ended until its buffered
    // whole lines are read. The 100 ms wait at the bottom lets a cancel or the time limit take
    // effect even while the program prints nothing.
    while (process.state() != QProcess::NotRunning || process.canReadLine()) {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (!line.isEmpty()) {
                last_line = line;
                emit status(line);
            }
        }
        if (cancelled() || clock.elapsed() > SELF_UPDATE_LIMIT_MS) {
            process.kill();
            process.waitForFinished(-1);
            throw ToolError(tr("The engine update was stopped."));
        }
        process.waitForReadyRead(100);
    }
    // Text without a final line break never satisfies canReadLine(), so the tail is collected
    // here; of "a\nb" only "b" is kept.
    const QString rest = QString::fromUtf8(process.readAll()).trimmed();
    if (!rest.isEmpty()) {
        last_line = rest.section(QLatin1Char('\n'), -1);
        emit status(last_line);
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw ToolError(last_line.isEmpty() ? tr("The engine could not update itself.") : last_line);
    // The version is asked of the program anew, since the update may have replaced the file at
    // this path.
    const CapturedRun run = run_captured(target, {QStringLiteral("--version")}, 30'000);
    return QString::fromUtf8(run.out).trimmed();
}

QString EngineUpdateWorker::_install() {
    const QString asset = engine_asset_name();
    // With or without a final slash in the release address, the file names are joined by exactly
    // one.
    const QString base =
        release_url.endsWith(QLatin1Char('/')) ? release_url : release_url + QLatin1Char('/');
    const QUrl asset_url(base + asset);
    const QUrl sums_url(base + QStringLiteral("SHA2-256SUMS"));
    if (!is_trusted_download_address(asset_url) || !is_trusted_download_address(sums_url))
        throw ToolError(tr("The engine is only downloaded over HTTPS: %1").arg(asset_url.toString()));

    emit status(tr("Downloading the checksums of %1...").arg(ENGINE_PROGRAM));
    QString error;
    const auto sums = http_get(sums_url, 60'000, &error);
    if (!sums)
        throw ToolError(tr("Could not download %1: %2").arg(sums_url.toString(), error));
    // Looked up before the large download, so a release without a hash for this file ends here.
    const auto expected = checksum_for(*sums, asset);
    if (!expected)
        throw ToolError(tr("The release lists no checksum for %1; nothing was installed.").arg(asset));
    if (cancelled())
        throw ToolError(tr("Cancelled."));

    emit status(tr("Downloading %1...").arg(asset));
    const auto program = http_get(asset_url, DOWNLOAD_LIMIT_MS, &error);
    if (!program)
        throw ToolError(tr("Could not download %1: %2").arg(asset_url.toString(), error));
    // The last cancel check: from here on the installation runs to its end, and run() merely
    // withholds the final signal.
    if (cancelled())
        throw ToolError(tr("Cancelled."));

    if (!QDir().mkpath(target))
        throw ToolError(tr("Cannot create the folder %1").arg(target));
    const QString path = target + QLatin1Char('/') + engine_file_name();
    // Written beside the final name first and checked there: nothing unverified is ever run.
    const QString pending = path + QStringLiteral(".download");
    {
        // The inner scope closes the file, which flushes its buffer, before it is opened again for
        // hashing. Hashing what is read back also catches data that was accepted by write() but
        // did not reach the file.
        QFile file(pending);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(*program) != program->size()) {
            file.remove();
            throw ToolError(tr("Cannot write %1: %2").arg(pending, file.errorString()));
        }
    }
    QFile written(pending);
    QByteArray actual;
    if (written.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&written);
        actual = hash.result().toHex();
        written.close();
    }
    // If the file could not be opened, the hash is still empty and cannot equal 64 digits, so that
    // case ends here as well.
    if (actual != *expected) {
        QFile::remove(pending);
        throw ToolError(tr("The downloaded %1 does not match its published checksum and was deleted. "
                           "Nothing was installed.")
                            .arg(asset));
    }
    // Set before the rename, so the program is not seen under its final name without its execute
    // permission.
    QFile::setPermissions(pending, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                       QFileDevice::ReadOther | QFileDevice::ExeOther);
    // Renamed over the old program in one step: at every moment one whole program is in place.
    std::error_code renamed;
    // Unlike QFile::rename(), this replaces an existing file. The pending file lies in the same
    // folder, so no move between file systems is involved. The error_code form does not throw,
    // which leaves room to delete the pending file first.
    std::filesystem::rename(std::filesystem::path(pending.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), renamed);
    if (renamed) {
        QFile::remove(pending);
        throw ToolError(
            tr("Cannot install %1: %2").arg(path, QString::fromLocal8Bit(renamed.message().c_str())));
    }
    emit status(tr("Installed %1 into %2").arg(ENGINE_PROGRAM, target));
    const CapturedRun run = run_captured(path, {QStringLiteral("--version")}, 60'000);
    const QString version = QString::fromUtf8(run.out).trimmed();
    // An empty answer does not undo the installation; it is reported as "n/a" and still counts as
    // success.
    return version.isEmpty() ? QStringLiteral("n/a") : version;
}

} // namespace orvella
