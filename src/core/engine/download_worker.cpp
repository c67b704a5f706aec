#include "core/engine/download_worker.h"

#include <cmath>
#include <cstdio>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include "core/text/cleaner.h"
#include "core/constants.h"
#include "core/text/error_text.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {

constexpr int TITLE_BYTES = 200; // of a file name's 255, the rest for suffixes and a counter
constexpr qsizetype NOTE_BYTES = 4096;

// Raised by the progress callback to stop the engine after a cancel.
class CancelledError : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelled."; }
};


} // namespace

// ---- DownloadWorker ----

DownloadWorker::DownloadWorker(QString address, QString label, DownloadOptions opts)
    : url(std::move(address))
    , idx_label(std::move(label))
    , options(std::move(opts)) {}

OptionRecord DownloadWorker::_build_opts() {
    return _opts_into(options.outdir);
}

OptionRecord DownloadWorker::_opts_into(const QString& folder) {
    DownloadOptions into = options;
    into.outdir = folder;
    OptionRecord opts = build_format_opts(into);
    // A long title is cut to whole characters so that the name, with the engine's own suffixes
    // (format, ".part", ".temp") and a counter, stays within the file system's name limit.
    QString tmpl = opts.value(QStringLiteral("outtmpl")).toString();
    tmpl.replace(QStringLiteral("%(title)s"), QStringLiteral("%(title).%1B").arg(TITLE_BYTES));
    opts.set(QStringLiteral("outtmpl"), tmpl);
    opts.set(QStringLiteral("progress_hooks"),
             QVariant::fromValue(QList<ProgressHook>{[this](const QJsonObject& event) { _hook(event); }}));
    opts.merge(build_cookie_opts(options.cookie_path, options.cookies_from_browser, options.impersonation));
    return opts;
}

void DownloadWorker::_hook(const QJsonObject& event) {
    if (cancelled())
        throw CancelledError();
    emit engine_event(event);
    const QString state = event.value(QStringLiteral("status")).toString();
    if (state == QLatin1String("downloading")) {
        const auto percent = download_percent(event);
        if (!percent)
            return;
        emit progress(*percent);
        emit status(download_status_line(idx_label, *percent, event.value(QStringLiteral("speed"))));
    } else if (state == QLatin1String("finished")) {
        emit progress(100);
        emit status(tr("%1 Merging/post-processing...").arg(idx_label));
    }
}

std::optional<QString> DownloadWorker::_saved_path_for_entry(const QJsonValue& entry_value,
                                                             const Engine& engine) const {
    if (!entry_value.isObject())
        return std::nullopt;
    const QJsonObject entry = entry_value.toObject();
    QStringList candidates;
    const auto add = [&candidates](const QJsonValue& v) {
        const QString text =
            v.isString() ? v.toString() : (v.isDouble() ? QString::number(v.toDouble()) : QString());
        if (!text.isEmpty())
            candidates << text;
    };
    for (const QJsonValue rd : entry.value(QStringLiteral("requested_downloads")).toArray()) {
        if (!rd.isObject())
            continue;
        add(rd.toObject().value(QStringLiteral("filepath")));
        add(rd.toObject().value(QStringLiteral("filename")));
    }
    add(entry.value(QStringLiteral("filepath")));
    add(entry.value(QStringLiteral("_filename")));
    add(entry.value(QStringLiteral("filename")));
    add(engine.prepare_filename(entry));
    if (options.audio_only) {
        for (QString& c : candidates)
            c = replace_extension(c, options.container);
    }
    for (const QString& c : std::as_const(candidates)) {
        if (QFileInfo::exists(c))
            return c;
    }
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.last();
}

QStringList DownloadWorker::_collect_saved_paths(const QJsonObject& info, const Engine& engine) const {
    QStringList kept;
    for (const QJsonValue entry : info.value(QStringLiteral("entries")).toArray()) {
        const auto path = _saved_path_for_entry(entry, engine);
        if (path && !path->isEmpty() && !kept.contains(*path))
            kept << *path;
    }
    return kept;
}

namespace {

// The entry record (and its requested download) that names a saved file, by path.
std::pair<QJsonObject, QJsonObject> record_of(const QJsonObject& info, const QString& path) {
    QJsonArray records = info.value(QStringLiteral("entries")).toArray();
    records.prepend(info);
    for (const QJsonValue value : std::as_const(records)) {
        const QJsonObject entry = value.toObject();
        for (const QJsonValue rd : entry.value(QStringLiteral("requested_downloads")).toArray()) {
            const QJsonObject download = rd.toObject();
            if (download.value(QStringLiteral("filepath")).toString() == path)
                return {entry, download};
        }
    }
    return {};
}

// Only what the engine says is missing is not asked for; an unknown codec is.
bool has_no(const QJsonObject& download, const QString& key) {
    return download.value(key).toString() == QLatin1String("none");
}

} // namespace

QStringList DownloadWorker::_deliver(const Engine& engine, const QJsonObject& info, double start_ts,
                                     bool check, QStringList& problems) const {
    QStringList delivered;
    QString ffprobe;
    for (const QString& saved : engine.saved_files()) {
        const QString name = QFileInfo(saved).fileName();
        if (check) {
            const auto [entry, download] = record_of(info, saved);
            SavedFileExpectation expected;
            expected.written_after = start_ts;
            expected.video = !options.audio_only && !has_no(download, QStringLiteral("vcodec"));
            expected.audio = !has_no(download, QStringLiteral("acodec"));
            const QJsonValue duration = entry.value(QStringLiteral("duration"));
            if (duration.isDouble())
                expected.duration = duration.toDouble();
            if (ffprobe.isEmpty())
                ffprobe = find_ffprobe();
            if (const auto problem = saved_file_problem(ffprobe, saved, expected)) {
                problems << tr("The saved file is damaged or incomplete: %1 (%2)").arg(name, *problem);
                continue;
            }
        }
        const auto moved = move_to_free_name(saved, options.outdir, name);
        if (!moved) {
            problems << tr("The saved file cannot be moved into the output folder %1: %2")
                            .arg(QDir::toNativeSeparators(options.outdir), name);
            continue;
        }
        delivered << *moved;
    }
    return delivered;
}

void DownloadWorker::run() {
    try {
        const double start_ts = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        // The engine writes into a folder of this download's own: it never finds a name taken by
        // another download (and skips), and a partial file never lies under a final name.
        QTemporaryDir staging(QDir(options.outdir).filePath(QStringLiteral(".orvella-download-XXXXXX")));
        if (!staging.isValid())
            throw ToolError(tr("The output folder cannot be written: %1 (%2)")
                                .arg(QDir::toNativeSeparators(options.outdir), staging.errorString()));
        // Each entry of a playlist in a folder of its own, so that two entries titled alike are
        // both saved; a "%" of the folder's path is the template's literal "%".
        QString folder = staging.path();
        folder.replace(QLatin1Char('%'), QStringLiteral("%%"));
        const OptionRecord opts = _opts_into(folder + QStringLiteral("/%(playlist_index)s"));
        emit status(tr("%1 Resolving info...").arg(idx_label));
        Engine engine(opts);
        QJsonValue result;
        QString late_error;
        try {
            result = _extract(engine, url, true);
        } catch (const EngineError& error) {
            // A file already saved stays a success: what failed after it (the download archive)
            // goes into the record as a note.
            if (cancelled() || engine.saved_files().isEmpty())
                throw;
            late_error = error_text(error);
        } catch (...) {
            if (cancelled()) {
                // Files finished before the cancel are kept, unchecked.
                QStringList ignored;
                _deliver(engine, {}, start_ts, false, ignored);
            }
            throw;
        }
        if (cancelled()) {
            QStringList ignored;
            _deliver(engine, {}, start_ts, false, ignored);
            return;
        }
        const QJsonObject info = result.toObject();
        QStringList problems;
        const QStringList delivered = _deliver(engine, info, start_ts, true, problems);
        const QJsonArray entries = info.value(QStringLiteral("entries")).toArray();
        const bool in_archive = options.archive_path && !options.archive_path->isEmpty();
        if (result.isObject() && !entries.isEmpty()) {
            const QStringList failures = engine.entry_errors() + problems;
            if (delivered.isEmpty() && !failures.isEmpty())
                throw ToolError(short_error_text(tr("No entry of the playlist was saved.") +
                                                     QLatin1Char('\n') + failures.join(QLatin1Char('\n')),
                                                 NOTE_BYTES));
            if (!failures.isEmpty())
                _note = short_error_text(tr("Saved %1 of %2 entries. Failed:\n%3")
                                             .arg(delivered.size())
                                             .arg(entries.size())
                                             .arg(failures.join(QLatin1Char('\n'))),
                                         NOTE_BYTES);
            if (!delivered.isEmpty()) {
                emit finished_ok(playlist_files_result(_after_download(info, delivered)));
            } else {
                const QJsonValue title = info.value(QStringLiteral("title"));
                emit finished_ok(QStringLiteral("playlist:%1:%2")
                                     .arg(entries.size())
                                     .arg(title.isString() ? title.toString() : QStringLiteral("?")));
            }
            return;
        }
        if (!delivered.isEmpty()) {
            if (!late_error.isEmpty())
                _note = short_error_text(tr("The file was saved, but then: %1").arg(late_error), NOTE_BYTES);
            // Levelling, chapter files: the steps that follow a finished download.
            const QStringList after = _after_download(info, delivered);
            if (after.isEmpty())
                throw ToolError(tr("The download engine saved no file for %1").arg(url));
            emit finished_ok(after.size() > 1 ? playlist_files_result(after) : after.first());
            return;
        }
        if (!problems.isEmpty())
            throw ToolError(problems.first());
        if (!result.isObject())
            throw ToolError(tr("The download engine returned no information for %1").arg(url));
        if (!in_archive)
            throw ToolError(tr("The download engine saved no file for %1").arg(url));
        // Skipped as downloaded before: the record names the file the earlier download made.
        QString path = engine.prepare_filename(info);
        path = QDir(options.outdir).filePath(QFileInfo(path).fileName());
        if (options.audio_only)
            path = replace_extension(path, options.container);
        _note = tr("Already in the download archive: nothing was downloaded.");
        emit finished_ok(path);
    } catch (const CancelledError&) {
    } catch (const std::exception& error) {
        if (!cancelled())
            emit failed(error_text(error));
    }
}

} // namespace orvella
