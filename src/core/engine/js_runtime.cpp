/*
 * Finds a JavaScript runtime on the machine, writes it as an argument for the engine and names it
 * for display. The pair of engine name and path from find_js_runtime feeds both the argument and
 * the label. The version check is separate and looks only at the engine's version text. Finding a
 * runtime starts no program; only the label made from a JsRuntime does.
 */
#include "core/engine/js_runtime.h"

#include <tuple>

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "core/convert/ffmpeg_utils.h"
#include "core/platform/process.h"

namespace orvella {

std::optional<JsRuntime> find_js_runtime() {
    // Pairs the program's file name with the engine's name for it, which differ only for QuickJS.
    // The order is the order of preference.
    static const QList<std::pair<const char*, const char*>> programs = {
        {"deno", "deno"}, {"node", "node"}, {"bun", "bun"}, {"qjs", "quickjs"}};
    // Every folder of the application first, so a runtime put beside it wins over the system's.
    for (const QString& dir : binary_search_dirs()) {
        // Preference counts only within one folder: bun in an earlier folder wins over deno in a
        // later one.
        for (const auto& [program, name] : programs) {
            const QString candidate = dir + QLatin1Char('/') + QString::fromLatin1(program);
            if (QFileInfo(candidate).isExecutable())
                return JsRuntime{QString::fromLatin1(name), candidate};
        }
    }
    // Here the program order comes first: deno anywhere on the search path wins over node.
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
    // A version needs year, month and day; further parts, as in "2025.11.12.1", are ignored.
    if (parts.size() < 3)
        return false;
    bool ok_y = false, ok_m = false, ok_d = false;
    const int y = parts[0].toInt(&ok_y);
    const int m = parts[1].toInt(&ok_m);
    // Two characters are enough for the day and cut off a suffix, so "12-dev" reads as 12.
    const int d = parts[2].left(2).toInt(&ok_d);
    if (!ok_y || !ok_m || !ok_d)
        return false;
    // Tuples compare from the left, so 2026.1.5 passes although its month is smaller, and
    // 2025.11.11 fails.
    return std::tuple(y, m, d) >= std::tuple(2025, 11, 12);
}

QString js_runtime_argument(const JsRuntime& runtime) {
    return runtime.name + QLatin1Char(':') + runtime.path;
}

QString js_runtime_label(const QString& name, const QString& version_text) {
    static const QList<std::pair<const char*, const char*>> products = {
        {"node", "Node.js"}, {"deno", "Deno"}, {"bun", "Bun"}, {"quickjs", "QuickJS"}};
    // A name missing from the table is shown as it is.
    QString product = name;
    for (const auto& [key, shown] : products) {
        if (name == QLatin1String(key))
            product = QString::fromLatin1(shown);
    }
    // QuickJS counts its releases by date; the others by numbers, Node.js known by its major one.
    static const QRegularExpression dated(QStringLiteral("\\b(\\d{4}-\\d{2}-\\d{2})\\b"));
    static const QRegularExpression numbered(QStringLiteral("\\bv?(\\d+)\\.(\\d+)(?:\\.\\d+)?"));
    // Only the first line counts, so numbers further down a help text are not taken for the
    // version.
    const QString first_line = version_text.trimmed().section(QLatin1Char('\n'), 0, 0);
    // Tried before the date form. A date such as 2024-01-13 has no dots, so it does not match here
    // and reaches the second test.
    if (const auto m = numbered.match(first_line); m.hasMatch()) {
        if (name == QLatin1String("node"))
            return product + QLatin1Char(' ') + m.captured(1);
        return product + QLatin1Char(' ') + m.captured(1) + QLatin1Char('.') + m.captured(2);
    }
    if (const auto m = dated.match(first_line); m.hasMatch())
        return product + QLatin1Char(' ') + m.captured(1);
    return product;
}

QString js_runtime_label(const JsRuntime& runtime) {
    QString text;
    try {
        // QuickJS has no --version; its help's first line names the version.
        const QStringList args = runtime.name == QLatin1String("quickjs")
                                     ? QStringList{QStringLiteral("-h")}
                                     : QStringList{QStringLiteral("--version")};
        const CapturedRun run = run_captured(runtime.path, args, 5000);
        // Only a crash discards the output; the exit code is not looked at. The error stream is
        // used when standard output is empty.
        if (!run.crashed)
            text = QString::fromUtf8(run.out.isEmpty() ? run.err : run.out);
    } catch (const std::exception&) {
    }
    // After a crash or an exception the text is still empty, so the label falls back to the
    // product name.
    return js_runtime_label(runtime.name, text);
}

} // namespace orvella
