/*
 * Finds a JavaScript runtime for the engine and prepares how it is passed on. The search goes
 * folder by folder, trying all program names in each, and falls back to the system search path;
 * the result is joined into one name and path argument. A separate version test tells whether the
 * engine accepts a runtime choice at all.
 */
#include "core/engine/js_runtime.h"

#include <tuple>

#include <QFileInfo>
#include <QStandardPaths>

#include "core/convert/ffmpeg_utils.h"

namespace orvella {

std::optional<JsRuntime> find_js_runtime() {
    static const QList<std::pair<const char*, const char*>> programs = {
        {"deno", "deno"}, {"node", "node"}, {"bun", "bun"}, {"qjs", "quickjs"}};
    // Every folder of the application first, so a runtime put beside it wins over the system's.
    for (const QString& dir : binary_search_dirs()) {
        for (const auto& [program, name] : programs) {
            const QString candidate = dir + QLatin1Char('/') + QString::fromLatin1(program);
            if (QFileInfo(candidate).isExecutable())
                return JsRuntime{QString::fromLatin1(name), candidate};
        }
    }
    for (const auto& [program, name] : programs) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!found.isEmpty())
            return JsRuntime{QString::fromLatin1(name), found};
    }
    return std::nullopt;
}

bool engine_takes_js_runtime(const QString& version) {
    // Runtimes became selectable in the 2025.11.12 release.
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    if (parts.size() < 3)
        return false;
    bool ok_y = false, ok_m = false, ok_d = false;
    const int y = parts[0].toInt(&ok_y);
    const int m = parts[1].toInt(&ok_m);
    // Two characters, so that a suffix such as 12-dev still reads as 12.
    const int d = parts[2].left(2).toInt(&ok_d);
    if (!ok_y || !ok_m || !ok_d)
        return false;
    // Compared as numbers, year first, so 2025.9.30 ranks below 2025.11.12, which text order would
    // reverse.
    return std::tuple(y, m, d) >= std::tuple(2025, 11, 12);
}

QString js_runtime_argument(const JsRuntime& runtime) {
    return runtime.name + QLatin1Char(':') + runtime.path;
}

} // namespace orvella
