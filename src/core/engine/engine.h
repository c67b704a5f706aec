#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include "core/engine/engine_opts.h"
#include "core/platform/process.h"

namespace orvella {

/// A failure reported by the download engine: its own "ERROR: ..." text, unchanged.
class EngineError : public ToolError {
    using ToolError::ToolError;
};

/// The engine's work was stopped by `Engine::abort` or by a progress hook.
class EngineAborted : public ToolError {
    using ToolError::ToolError;
};

/// Name of the engine program.
inline const QString ENGINE_PROGRAM = QStringLiteral("yt-dlp");

/// The engine program: the application's bin folders first, then the search path.
/// Throws NotFoundError with a text that says how to install it.
QString find_engine();

/// The plain message for an engine that does not know `flag`: the option that needs it and the fix.
QString outdated_engine_text(const QString& flag);

/// The program's arguments for an option record, one table row per key.
/// Throws ToolError for a key or post-processor it does not know.
QStringList engine_arguments(const OptionRecord& opts);

/// The whole argument list a run of the engine gets: the fixed arguments around the option
/// record's, the progress template, then `--` and the address.
QStringList engine_command_line(const OptionRecord& opts, const QString& url, bool download);

/// The engine's version text (`--version`), or "n/a"; bounded by `timeout_ms`.
QString engine_version(int timeout_ms = 5000);

/// Asks the engine `program` whether it can impersonate Chrome; false when it cannot tell.
bool engine_can_impersonate(const QString& program);

/// One use of the download engine program with one option record, on the caller's thread.
class Engine {
public:
    explicit Engine(OptionRecord opts);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// Extracts the information record of an address, downloading when asked. Progress events go
    /// to the record's `progress_hooks`; an exception from a hook stops the program and every
    /// child it started, then propagates. Throws EngineError with the engine's text on failure.
    QJsonValue extract_info(const QString& url, bool download);

    /// The file name the output template gives for an information record.
    QString prepare_filename(const QJsonObject& info) const;

    /// Ends the running program and its children at once; safe from any thread.
    void abort();
    /// Asks the running program to stop as a terminal's Ctrl+C would: a recording it makes is
    /// finished into a file (left under its partial name). Safe from any thread; also before it starts.
    void interrupt();
    /// Whether interrupt() was called.
    bool interrupted() const { return _interrupted.load(); }

    /// Asked about ten times a second on the running thread while the program runs; answering
    /// yes ends the program as abort() does.
    void set_watch(std::function<bool()> watch) { _watch = std::move(watch); }

    /// Files the last run saved in their final place, in the order the engine finished them;
    /// also after a failure, for the items saved before it.
    QStringList saved_files() const { return _saved_files; }
    /// Called on the running thread with each file as the engine names it saved.
    void set_saved_hook(std::function<void(const QString&)> hook) { _saved_hook = std::move(hook); }

    /// Only files inside `folder` (an existing folder) count as saved from then on: a report of any
    /// other path is dropped, whatever the engine was made to print.
    void set_saved_folder(const QString& folder);

    /// The engine's error lines of the last run: the entries of a playlist that failed while
    /// the others went on.
    QStringList entry_errors() const { return _entry_errors; }

    /// The arguments of the last run (tests and benchmarks).
    QStringList last_arguments() const { return _last_arguments; }

private:
    bool _may_be_saved(const QString& path) const;

    OptionRecord _opts;
    QList<ProgressHook> _hooks;
    QStringList _last_arguments;
    QStringList _saved_files;
    std::optional<QString> _saved_folder; // canonical; none when any path counts
    QStringList _entry_errors;
    std::function<bool()> _watch;
    std::function<void(const QString&)> _saved_hook;
    std::atomic_bool _aborted{false};
    std::atomic_bool _interrupted{false};
    std::mutex _process_lock; // guards _process: set on the running thread, used by abort()
    std::shared_ptr<ProcessHandle> _process;
};

/// Marker before each JSON progress event on the program's standard output.
inline const QString ENGINE_PROGRESS_MARKER = QStringLiteral("@@orvella-progress@@");
/// Download events with the entry's place in a playlist and the size the site gave beside them.
inline const QString ENGINE_DOWNLOAD_TEMPLATE =
    QStringLiteral("download:") + ENGINE_PROGRESS_MARKER +
    QStringLiteral("{\"progress\":%(progress)j,\"playlist_index\":%(info.playlist_index)j,"
                   "\"n_entries\":%(info.n_entries)j,\"filesize\":%(info.filesize)j,"
                   "\"playlist_title\":%(info.playlist_title)j}");
/// Post-processor events; the engine writes these to standard error, with no line break.
inline const QString ENGINE_POSTPROCESS_TEMPLATE =
    QStringLiteral("postprocess:") + ENGINE_PROGRESS_MARKER +
    QStringLiteral("{\"postprocess\":%(progress)j,"
                   "\"playlist_index\":%(info.playlist_index)j,"
                   "\"n_entries\":%(info.n_entries)j}");

/// The progress event of one marker line: a download event with "playlist_index", "n_entries" and
/// "filesize" (the size the site gave for the piece) when the item has them, or {"status": "postprocessing",
/// "postprocessor", "stage"}.
QJsonObject progress_event(const QJsonObject& line);

/// The complete marker events ("<marker>{...}") in `pending` once `chunk` is added, in order; what
/// may still begin one stays in `pending`, which never keeps more than `kept` bytes.
QList<QByteArray> take_marker_events(QByteArray& pending, const QByteArray& chunk, const QByteArray& marker,
                                     qsizetype kept);

/// The download event of one progress line of aria2c ("[#2089b0 1.0MiB/8.0MiB(12%) CN:4 DL:1.0MiB
/// ETA:7s]"), which the engine passes through without reporting progress itself; none for other lines.
std::optional<QJsonObject> aria2c_progress_event(const QByteArray& line);

/// The whole length of the download an aria2c control file (".aria2") belongs to; none when the
/// file cannot be read or is not one.
std::optional<qint64> aria2c_total_length(const QString& control_file);

/// A title as the engine writes it into a file name: the characters some systems refuse in names
/// ("?", ":", "*", ...) as their full-width look-alikes, the colons of a time as "_" ("10_30"),
/// line breaks as one space, other control characters left out.
QString engine_name_text(const QString& text);

/// Marker before {"is_live", "live_status"} of each item the engine is about to download; the
/// progress hooks get it as {"status": "live_check", ...}.
inline const QString ENGINE_LIVE_MARKER = QStringLiteral("@@orvella-live@@");

/// Marker before the JSON path of each file the engine has saved in its final place.
inline const QString ENGINE_SAVED_MARKER = QStringLiteral("@@orvella-saved@@");
/// Marker before {"extractor_key", "id"} of each item the engine is about to download, past the
/// archive; the progress hooks get it as {"status": "item", ...}.
inline const QString ENGINE_ITEM_MARKER = QStringLiteral("@@orvella-item@@");
/// The engine's metadata rule that makes the id of a generic extractor's item its address
/// (without the fragment), unless a feed gave the item an id of its own.
inline const QString ENGINE_GENERIC_ID_RULE =
    QStringLiteral("%(extractor_key)s %(webpage_url)s:^Generic (?P<id>[^#]+)"
                   "(?!#__youtubedl_smuggle=[^#]*force_videoid)(?:#.*)?$");

} // namespace orvella
