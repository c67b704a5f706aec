/*
 * Collects version and platform facts: the installed FFmpeg's version, the platform and compiler
 * fixed at build time, and the newest engine version named by a web answer. The two functions that
 * reach outside, probe_ffmpeg_version and fetch_latest_engine_version, pass the raw output to the
 * parsers ffmpeg_version_in and latest_version_in, which work on their argument alone. Nothing is
 * stored between calls, so a repeated question runs the program or the request again.
 */
#include "core/platform/about_info.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QUrl>

#include "core/platform/http.h"
#include "core/platform/process.h"

namespace orvella {

namespace {

constexpr qint64 RELEASE_INFO_LIMIT = 4 * 1024 * 1024; // bytes

} // namespace

std::optional<QString> ffmpeg_version_in(const QString& output) {
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
        if (line.startsWith(QLatin1String("ffmpeg version")) ||
            line.startsWith(QLatin1String("ffprobe version"))) {
            const QStringList pieces = line.split(QStringLiteral("version"));
            QString version = pieces.value(1);
            // Real builds go on with their copyright on the same line; it is no part of the version.
            const qsizetype notice = version.indexOf(QStringLiteral(" Copyright"));
            if (notice >= 0)
                version.truncate(notice);
            return version.trimmed();
        }
    }
    return std::nullopt;
}

QString probe_ffmpeg_version(int timeout_ms) {
    // The programs run one after the other, each with the full timeout, so the default of 5000 ms
    // can add up to about ten seconds.
    for (const QString& program : {QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")}) {
        // An exception from one program counts as no answer, so the loop still tries the next one.
        try {
            const CapturedRun run = run_captured(program, {QStringLiteral("-version")}, timeout_ms);
            if (run.crashed || run.exit_code != 0)
                continue;
            // FFmpeg prints its version on standard output; older builds and wrappers used the
            // error stream, so both are read.
            if (const auto v = ffmpeg_version_in(QString::fromLocal8Bit(run.out)))
                return *v;
            if (const auto v = ffmpeg_version_in(QString::fromLocal8Bit(run.err)))
                return *v;
        } catch (const std::exception&) {
        }
    }
    return QStringLiteral("n/a");
}

QString platform_name() {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::kernelType();
#endif
}

// Clang is tested first because it defines __GNUC__ as well; runtime_version must keep the same
// order, or name and number would disagree.
QString runtime_name() {
#if defined(__clang__)
    return QStringLiteral("Clang");
#elif defined(__GNUC__)
    return QStringLiteral("GCC");
#elif defined(_MSC_VER)
    return QStringLiteral("MSVC");
#else
    return QStringLiteral("C++");
#endif
}

QString runtime_version() {
#if defined(__clang__)
    return QStringLiteral("%1.%2.%3").arg(__clang_major__).arg(__clang_minor__).arg(__clang_patchlevel__);
#elif defined(__GNUC__)
    return QStringLiteral("%1.%2.%3").arg(__GNUC__).arg(__GNUC_MINOR__).arg(__GNUC_PATCHLEVEL__);
#elif defined(_MSC_VER)
    // _MSC_VER 1938 with _MSC_FULL_VER 193833130 gives "19.38.33130".
    return QStringLiteral("%1.%2.%3").arg(_MSC_VER / 100).arg(_MSC_VER % 100).arg(_MSC_FULL_VER % 100000);
#else
    return QStringLiteral("%1.0.0").arg(__cplusplus / 100);
#endif
}

std::optional<QString> latest_version_in(const QByteArray& json) {
    // Broken JSON gives a null document, and a missing key an undefined value, so all these cases
    // end at the isString check below.
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    const QJsonValue version =
        doc.object().value(QStringLiteral("info")).toObject().value(QStringLiteral("version"));
    if (!version.isString())
        return std::nullopt;
    return version.toString();
}

std::optional<QString> fetch_latest_engine_version(const QString& url, int timeout_ms) {
    // The answer is a small JSON document; anything far larger is not one.
    const auto body = http_get(QUrl(url), timeout_ms, nullptr, RELEASE_INFO_LIMIT);
    if (!body)
        return std::nullopt;
    return latest_version_in(*body);
}

} // namespace orvella
