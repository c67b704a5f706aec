#pragma once

#include <optional>

#include <QString>

namespace orvella {

/// A JavaScript runtime the engine can use to read a site's player code.
struct JsRuntime {
    QString name; // the engine's name for it: "deno", "node", "bun", "quickjs"
    QString path;
};

/// The first of deno, node, bun and QuickJS found: the application's bin folders, the per-user bin
/// folder, then the search path.
std::optional<JsRuntime> find_js_runtime();

/// Whether an engine of this version takes the runtime to use (`--js-runtimes`).
bool engine_takes_js_runtime(const QString& version);

/// "name:path", as the engine takes it.
QString js_runtime_argument(const JsRuntime& runtime);

/// The runtime as a person knows it, from its name and what its `--version` printed:
/// ("node", "v20.19.2") gives "Node.js 20", ("deno", "deno 2.1.4 (stable, ...)") "Deno 2.1";
/// the product name alone when the text holds no version.
QString js_runtime_label(const QString& name, const QString& version_text);

/// Runs the runtime with `--version` (a few seconds at most) and gives its label.
QString js_runtime_label(const JsRuntime& runtime);

} // namespace orvella
