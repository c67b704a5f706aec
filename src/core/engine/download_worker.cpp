#include "core/engine/download_worker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QLockFile>
#include <QSettings>
#include <QStorageInfo>
#include <QTemporaryDir>

#if !defined(Q_OS_WIN)
#include <sys/stat.h>
#endif

#include "core/constants.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/engine/download_archive.h"
#include "core/engine/engine.h"
#include "core/engine/item_info.h"
#include "core/engine/live_stream.h"
#include "core/engine/name_template.h"
#include "core/platform/atomic_file.h"
#include "core/platform/leftovers.h"
#include "core/stores/history.h"
#include "core/text/cleaner.h"
#include "core/text/error_text.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {

constexpr int TITLE_BYTES = 200; // of a file name's 255, the rest for suffixes and a counter
constexpr qsizetype NOTE_BYTES = 4096;
constexpr int SOCKET_TIMEOUT_S = 30;               // the engine gives up on a silent connection
constexpr qint64 STALL_LIMIT_MS = 2 * 60 * 1000;   // no progress for this long ends a download
constexpr qint64 STALL_PROGRESS_BYTES = 64 * 1024; // less than this is no progress
constexpr qint64 MIB = 1024 * 1024;
constexpr qint64 FREE_SPACE_MARGIN = 64 * MIB; // left free on the disk of the staging folder
constexpr qint64 SPACE_CHECK_INTERVAL_MS = 500;
constexpr qint64 SPACE_CHECK_BYTES = MIB;
constexpr qint64 CUT_SLACK_BYTES = 1024; // sites round announced sizes a little
constexpr qint64 STAGING_LOOK_INTERVAL_MS = 1000;

// Raised by the progress callback to stop the engine after a cancel.
class CancelledError : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelled."; }
};

// Raised by the progress callback when the item about to be downloaded is being downloaded by
// another download of the same archive: this one waits until that one ends.
class HeldBack : public std::exception {
public:
    explicit HeldBack(QString archive_line)
        : line(std::move(archive_line)) {}
    const char* what() const noexcept override { return "Held back."; }
    const QString line;
};

// Raised by the progress callback when a download passes a size or space limit.
class LimitError : public ToolError {
    using ToolError::ToolError;
};

double number(const QJsonValue& value) {
    return value.isDouble() ? value.toDouble() : 0.0;
}

// A byte count of an event; 0 for one no download has (below zero, or past what a double counts
// exactly), which the sums of the checks below could not hold.
qint64 byte_count(const QJsonValue& value) {
    const double bytes = number(value);
    return bytes > 0 && bytes < 9.0e15 ? static_cast<qint64>(bytes) : 0;
}

QString mib_text(qint64 bytes) {
    return fixed_text(static_cast<double>(bytes) / MIB, 1) + QStringLiteral(" MiB");
}

QString span_text(qint64 ms) {
    if (ms >= 60'000 && ms % 60'000 == 0)
        return QCoreApplication::translate("orvella::DownloadWorker", "%n minute(s)", nullptr,
                                           static_cast<int>(ms / 60'000));
    return QCoreApplication::translate("orvella::DownloadWorker", "%n second(s)", nullptr,
                                       static_cast<int>((ms + 999) / 1000));
}

// Bytes written into a file: a file aria2c fills from several places at once has holes.
qint64 written_bytes(const QString& path) {
#if !defined(Q_OS_WIN)
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return std::min<qint64>(static_cast<qint64>(st.st_blocks) * 512, static_cast<qint64>(st.st_size));
#endif
    return QFileInfo(path).size();
}

qint64 folder_bytes(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// The most bytes one file may have, from the settings; 0: no limit.
qint64 max_file_size_setting() {
    const QSettings settings(ORG_NAME, APP_NAME);
    return std::max<qint64>(0, settings.value(QStringLiteral("download/max_file_size")).toLongLong());
}

} // namespace

QString exact_cut_note() {
    return QCoreApplication::translate("orvella::DownloadWorker", "cut at the exact times (re-encoding)");
}

// ---- DownloadWorker ----

DownloadWorker::DownloadWorker(QString address, QString label, DownloadOptions opts)
    : url(std::move(address))
    , idx_label(std::move(label))
    , options(std::move(opts))
    , _stall_limit_ms(STALL_LIMIT_MS) {}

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
    opts.merge(build_cookie_opts(options.cookie_path, options.cookies_from_browser, options.impersonation,
                                 options.cookie_browser));
    opts.set(QStringLiteral("socket_timeout"), SOCKET_TIMEOUT_S);
    opts.merge(build_retry_opts(options.retry_sleep));
    return opts;
}

void DownloadWorker::_add_note(const QString& text) {
    _note = short_error_text(_note.isEmpty() ? text : _note + QLatin1Char('\n') + text, NOTE_BYTES);
}

void DownloadWorker::_watch_event(const QJsonObject& event) {
    const QString state = event.value(QStringLiteral("status")).toString();
    if (state == QLatin1String("postprocessing")) {
        _postprocessing = event.value(QStringLiteral("stage")).toString() == QLatin1String("started");
        _since_progress.restart();
        return;
    }
    const QString file = event.value(QStringLiteral("filename")).toString();
    const auto done = byte_count(event.value(QStringLiteral("downloaded_bytes")));
    if (state == QLatin1String("finished")) {
        _since_progress.restart();
        const qint64 announced = _announced.value(file);
        if (announced > 0 && done + CUT_SLACK_BYTES < announced) {
            const QJsonValue index = event.value(QStringLiteral("playlist_index"));
            _cut.insert(index.isDouble() ? index.toInt() : -1,
                        tr("only %1 of the %2 bytes the site announced arrived").arg(done).arg(announced));
        }
        return;
    }
    if (state != QLatin1String("downloading"))
        return;
    _postprocessing = false;
    if (file != _progress_file || done < _progress_mark || done - _progress_mark >= STALL_PROGRESS_BYTES) {
        _progress_file = file;
        _progress_mark = done;
        _since_progress.restart();
    }
    if (const auto total = byte_count(event.value(QStringLiteral("total_bytes"))); total > 0)
        _announced.insert(file, total);
    const qint64 announced =
        std::max(_announced.value(file), byte_count(event.value(QStringLiteral("filesize"))));
    if (announced > 0 && done > announced + announced / 2 + MIB)
        throw LimitError(tr("The site sent far more than the %1 it announced; the download was stopped.")
                             .arg(mib_text(announced)));
    if (_max_file_size > 0 && done > _max_file_size)
        throw LimitError(
            tr("The download passed the size limit of %1; it was stopped.").arg(mib_text(_max_file_size)));
    // Looked at every few blocks, and now and then: a fast site fills a disk within a second.
    if (!_staging.isEmpty() &&
        (!_since_space_check.isValid() || _since_space_check.elapsed() >= SPACE_CHECK_INTERVAL_MS ||
         done < _space_mark || done - _space_mark >= SPACE_CHECK_BYTES)) {
        _since_space_check.start();
        _space_mark = done;
        const QStorageInfo storage(_staging);
        if (storage.isValid() && storage.bytesAvailable() >= 0 &&
            storage.bytesAvailable() < FREE_SPACE_MARGIN)
            throw LimitError(
                tr("The disk is almost full (%1 free in %2); the download was stopped.")
                    .arg(mib_text(storage.bytesAvailable()), QDir::toNativeSeparators(options.outdir)));
    }
}

void DownloadWorker::_hook(const QJsonObject& reported) {
    if (cancelled())
        throw CancelledError();
    if (reported.value(QStringLiteral("status")).toString() == QLatin1String("item")) {
        _claim_item(archive_line(reported));
        return;
    }
    if (reported.value(QStringLiteral("status")).toString() == QLatin1String("live_wait")) {
        _note_live_wait(reported.value(QStringLiteral("seconds")).toInt());
        return;
    }
    if (reported.value(QStringLiteral("status")).toString() == QLatin1String("live_check")) {
        if (engine_reports_live(reported) && !_live.exchange(true))
            emit engine_event(QJsonObject{{QStringLiteral("status"), QStringLiteral("live")}});
        return;
    }
    // aria2c's own lines come in one burst at its end once its files were read as they grew.
    if (_aria2c_polled && reported.contains(QStringLiteral("aria2c")))
        return;
    _watch_event(reported);
    QJsonObject event = reported;
    const QString state = event.value(QStringLiteral("status")).toString();
    // With fragments fetched at once the engine's speed is that of one of them: the speed is
    // measured here from the bytes of the whole piece.
    if (options.fragments > 1 && state == QLatin1String("downloading") &&
        event.contains(QStringLiteral("fragment_index"))) {
        const auto done = byte_count(event.value(QStringLiteral("downloaded_bytes")));
        if (!_rate_clock.isValid() || done < _rate_bytes) {
            _rate_clock.start();
            _rate_bytes = done;
        } else if (const qint64 ms = _rate_clock.elapsed(); ms >= 500) {
            _rate_speed = static_cast<double>(done - _rate_bytes) * 1000.0 / static_cast<double>(ms);
            _rate_clock.restart();
            _rate_bytes = done;
        }
        if (_rate_speed > 0) {
            event.insert(QStringLiteral("speed"), _rate_speed);
            const double total = std::max(number(event.value(QStringLiteral("total_bytes"))),
                                          number(event.value(QStringLiteral("total_bytes_estimate"))));
            if (total > static_cast<double>(done))
                event.insert(QStringLiteral("eta"), (total - static_cast<double>(done)) / _rate_speed);
        }
    }
    if (options.range && state == QLatin1String("downloading"))
        event.insert(QStringLiteral("note"), exact_cut_note());
    emit engine_event(event);
    if (state == QLatin1String("downloading")) {
        const auto percent = download_percent(event);
        if (!percent)
            return;
        // The batch's bar counts the whole address; the line speaks of the piece under way.
        emit progress(item_percent(event).value_or(*percent));
        emit status(download_status_line(idx_label, *percent, event.value(QStringLiteral("speed"))));
    } else if (state == QLatin1String("finished")) {
        emit progress(item_percent(event).value_or(100));
        emit status(tr("%1 Merging/post-processing...").arg(idx_label));
    }
}

void DownloadWorker::_claim_item(const QString& line) {
    if (!options.archive_path || options.archive_path->isEmpty() || line.isEmpty() || line == _claimed)
        return;
    // The entry before this one has ended: the archive has it, or it failed.
    _claim.reset();
    _claimed.clear();
    auto lock = archive_item_lock(*options.archive_path, line);
    if (lock->tryLock(0)) {
        _claim = std::move(lock);
        _claimed = line;
    } else if (lock->error() == QLockFile::LockFailedError) {
        throw HeldBack(line);
    }
}

void DownloadWorker::_wait_for_item(const QString& line) {
    // Nothing is held while waiting, so that two downloads never wait for each other.
    _claim.reset();
    _claimed.clear();
    emit status(tr("%1 Waiting: another download is fetching the same item…").arg(idx_label));
    auto lock = archive_item_lock(*options.archive_path, line);
    while (!lock->tryLock(250)) {
        if (cancelled())
            throw CancelledError();
        if (lock->error() != QLockFile::LockFailedError)
            return;
    }
    // Kept for the next run, which the archive may now skip.
    _claim = std::move(lock);
    _claimed = line;
}

void DownloadWorker::_poll_aria2c() {
    if (_staging.isEmpty() || (_since_aria2c_look.isValid() && _since_aria2c_look.elapsed() < 500))
        return;
    _since_aria2c_look.start();
    QDirIterator it(_staging, {QStringLiteral("*.aria2")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    if (!it.hasNext())
        return;
    const QString control = it.next();
    const auto total = aria2c_total_length(control);
    if (!total)
        return;
    const QString data = control.chopped(6);
    const qint64 done = std::min(*total, written_bytes(data));
    QJsonObject event{{QStringLiteral("status"), QStringLiteral("downloading")},
                      {QStringLiteral("filename"), data},
                      {QStringLiteral("downloaded_bytes"), static_cast<double>(done)},
                      {QStringLiteral("total_bytes"), static_cast<double>(*total)}};
    if (_aria2c_clock.isValid() && _aria2c_clock.elapsed() > 0 && done >= _aria2c_bytes) {
        const double speed =
            static_cast<double>(done - _aria2c_bytes) * 1000.0 / static_cast<double>(_aria2c_clock.elapsed());
        event.insert(QStringLiteral("speed"), speed);
        if (speed > 0)
            event.insert(QStringLiteral("eta"), static_cast<double>(*total - done) / speed);
    }
    _aria2c_clock.start();
    _aria2c_bytes = done;
    _aria2c_polled = true;
    _hook(event);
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

// Sound is asked of a video only when the engine named an audio codec for what it fetched: a
// silent source has "none" or no audio format at all.
bool has_audio(const QJsonObject& download) {
    const auto names_codec = [](const QJsonObject& format) {
        const QString codec = format.value(QStringLiteral("acodec")).toString();
        return !codec.isEmpty() && codec != QLatin1String("none");
    };
    if (names_codec(download))
        return true;
    const QJsonArray parts = download.value(QStringLiteral("requested_formats")).toArray();
    return std::any_of(parts.begin(), parts.end(),
                       [&](const QJsonValue& part) { return names_codec(part.toObject()); });
}

// The record a file-name template is filled from: the saved file's own entry, else the entry whose
// place in the playlist names the file's staging subfolder, else the whole record.
QJsonObject entry_for_name(const QJsonObject& info, const QJsonObject& entry, const QString& saved) {
    if (!entry.isEmpty())
        return entry;
    const QString place = QFileInfo(QFileInfo(saved).absolutePath()).fileName();
    for (const QJsonValue value : info.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = value.toObject();
        const QJsonValue index = e.value(QStringLiteral("playlist_index"));
        if (index.isDouble() && QString::number(index.toInt()) == place)
            return e;
    }
    return info;
}

} // namespace

void DownloadWorker::_forget_in_archive(const QJsonObject& entry) const {
    // The engine wrote the entry into its archive as it saved the file; a file that failed the
    // check must not count as downloaded, or the next try would skip it as done.
    if (options.archive_path)
        forget_archive_line(*options.archive_path, archive_line(entry));
}

QString DownloadWorker::_set_aside(const QString& saved, const QString& name, const QString& problem) {
    const QString ext = extension_with_dot(name);
    const QString aside = name.left(name.size() - ext.size()) + QStringLiteral(".unverified") + ext;
    QString kept = saved;
    if (const auto moved = move_to_free_name(saved, options.outdir, aside))
        kept = *moved;
    else if (_staging_dir)
        _staging_dir->setAutoRemove(false); // never deleted: it stays where the engine put it
    else
        _staging_kept = true;
    return tr("The saved file is damaged or incomplete: %1 (%2). It was kept as %3")
        .arg(name, problem, QDir::toNativeSeparators(kept));
}

QStringList DownloadWorker::_deliver(const Engine& engine, const QJsonObject& info, double start_ts,
                                     bool check, QStringList& problems) {
    QStringList delivered;
    QString ffprobe;
    QString ffmpeg;
    bool unchecked = false;
    QStringList files = _held_saved;
    for (const QString& file : engine.saved_files()) {
        if (!files.contains(file))
            files << file;
    }
    for (const QString& saved : std::as_const(files)) {
        // Saved by a run that was then held back: the last run's record does not describe it.
        const bool earlier = !engine.saved_files().contains(saved);
        const auto [entry, download] = record_of(info, saved);
        const QString address = entry.value(QStringLiteral("webpage_url")).toString();
        const QString name =
            visible_file_name(QFileInfo(saved).fileName(), address.isEmpty() ? url : address);
        if (check && ffprobe.isEmpty() && !unchecked) {
            try {
                ffprobe = find_ffprobe();
            } catch (const NotFoundError&) {
                unchecked = true;
            }
            try {
                ffmpeg = find_ffmpeg();
            } catch (const NotFoundError&) {
            }
        }
        if (check && !unchecked) {
            SavedFileExpectation expected;
            expected.written_after = start_ts;
            expected.video = !options.audio_only && !earlier && !has_no(download, QStringLiteral("vcodec"));
            expected.audio = options.audio_only || (!earlier && has_audio(download));
            const QJsonValue duration = entry.value(QStringLiteral("duration"));
            if (duration.isDouble())
                expected.duration = duration.toDouble();
            expected.ffmpeg = ffmpeg;
            const QJsonValue index = entry.value(QStringLiteral("playlist_index"));
            std::optional<QString> problem;
            if (const auto cut = _cut.constFind(index.isDouble() ? index.toInt() : -1); cut != _cut.cend())
                problem = *cut;
            try {
                if (!problem && _reader)
                    problem = saved_file_problem(_reader->take(saved), saved, expected);
                else if (!problem)
                    problem = saved_file_problem(ffprobe, saved, expected);
            } catch (const ToolError& error) {
                problem = error_text(error);
            }
            if (problem) {
                problems << _set_aside(saved, name, *problem);
                _forget_in_archive(entry);
                continue;
            }
        }
        QString folder = options.outdir;
        QString final_name = name;
        if (!options.name_template.isEmpty()) {
            const QString relative =
                fill_name_template(options.name_template, entry_for_name(info, entry, saved),
                                   QFileInfo(saved).suffix(), options.name_clean_tags);
            const auto target = path_in_folder(options.outdir, relative);
            if (!target || !QDir().mkpath(QFileInfo(*target).absolutePath())) {
                problems << tr("The saved file cannot be moved into the output folder %1: %2")
                                .arg(QDir::toNativeSeparators(options.outdir), relative);
                continue;
            }
            folder = QFileInfo(*target).absolutePath();
            final_name = QFileInfo(*target).fileName();
        }
        const auto moved = move_to_free_name(saved, folder, final_name);
        if (!moved) {
            problems << tr("The saved file cannot be moved into the output folder %1: %2")
                            .arg(QDir::toNativeSeparators(options.outdir), final_name);
            continue;
        }
        delivered << *moved;
    }
    if (unchecked && !delivered.isEmpty()) {
        const QString text = tr("The saved file was not checked: ffprobe was not found. Install ffmpeg, "
                                "which brings it (sudo apt install ffmpeg).");
        _add_note(text);
        // Said once; the history records each unchecked download.
        static std::atomic_bool told{false};
        if (!told.exchange(true))
            emit notice(text);
    }
    return delivered;
}

void DownloadWorker::run() {
    try {
        const double start_ts = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        // The engine writes into a folder of this download's own: it never finds a name taken by
        // another download (and skips), and a partial file never lies under a final name.
        // A queue item's own folder is kept after a cancel, so that the next run continues the
        // partial file; without one the run makes a temporary folder of its own.
        std::optional<QTemporaryDir> temporary;
        // Held while the folder is in use, so that the clean-up of another window leaves it; let go
        // before the temporary folder is removed.
        std::shared_ptr<QLockFile> staging_lock;
        if (!options.staging_dir.isEmpty()) {
            // The queue item's job holds the folder's lock.
            if (!QDir().mkpath(options.staging_dir))
                throw ToolError(tr("The output folder cannot be written: %1 (%2)")
                                    .arg(QDir::toNativeSeparators(options.outdir),
                                         QDir::toNativeSeparators(options.staging_dir)));
            _staging = options.staging_dir;
        } else {
            // A clean-up may take a folder made a moment ago, before its lock: another one then.
            for (int attempt = 0; attempt < 3 && !staging_lock; ++attempt) {
                temporary.emplace(QDir(options.outdir).filePath(QStringLiteral(".orvella-download-XXXXXX")));
                if (!temporary->isValid())
                    throw ToolError(
                        tr("The output folder cannot be written: %1 (%2)")
                            .arg(QDir::toNativeSeparators(options.outdir), temporary->errorString()));
                staging_lock = lock_staging_folder(temporary->path());
            }
            if (!staging_lock)
                throw ToolError(tr("The output folder cannot be written: %1 (%2)")
                                    .arg(QDir::toNativeSeparators(options.outdir),
                                         QDir::toNativeSeparators(temporary->path())));
            _staging = temporary->path();
            _staging_dir = &*temporary;
        }
        // Each entry of a playlist in a folder of its own, so that two entries titled alike are
        // both saved; a "%" of the folder's path is the template's literal "%".
        struct Release {
            DownloadWorker* self;
            ~Release() { self->_staging_dir = nullptr; }
        } release{this};
        _max_file_size = max_file_size_setting();
        QString folder = _staging;
        folder.replace(QLatin1Char('%'), QStringLiteral("%%"));
        OptionRecord opts = _opts_into(folder + QStringLiteral("/%(playlist_index)s"));
        emit status(tr("%1 Resolving info...").arg(idx_label));
        _prepare_live(opts);
        // The engine re-encodes a range to cut it at the exact times, and reports nothing until the
        // cut is done: the row says why it takes longer.
        if (options.range)
            emit engine_event(QJsonObject{{QStringLiteral("status"), QStringLiteral("phase")},
                                          {QStringLiteral("note"), exact_cut_note()}});
        // The claim of the item under way is let go when the run ends, however it ends.
        struct Unclaim {
            DownloadWorker* self;
            ~Unclaim() {
                self->_claim.reset();
                self->_claimed.clear();
            }
        } unclaim{this};
        // Each saved file is read as the engine names it, while the engine still ends.
        struct EndReading {
            DownloadWorker* self;
            ~EndReading() { self->_reader.reset(); }
        } end_reading{this};
        try {
            QString ffmpeg;
            try {
                ffmpeg = find_ffmpeg();
            } catch (const NotFoundError&) {
            }
            _reader = std::make_unique<SavedFileReader>(find_ffprobe(), ffmpeg);
        } catch (const NotFoundError&) {
        }
        std::optional<Engine> running;
        QJsonValue result;
        QString late_error;
        QString stopped;
        bool recording_stopped = false;
        // Runs again after a hold: the archive then decides whether the item is still wanted.
        for (;;) {
            running.emplace(opts);
            Engine& engine = *running;
            // Only what lies in this download's own folder is moved out of it as saved.
            engine.set_saved_folder(_staging);
            engine.set_saved_hook([this](const QString& file) {
                if (_reader)
                    _reader->start(file);
            });
            // A site that trickles a byte now and then would keep the item busy for ever.
            _since_progress.start();
            engine.set_watch([this] {
                if (!options.aria2c.isEmpty())
                    _poll_aria2c();
                _live_tick();
                // Downloaders that report only at their end (ffmpeg for a time range) still make
                // their files grow.
                if (!_since_staging_look.isValid() ||
                    _since_staging_look.elapsed() >= STAGING_LOOK_INTERVAL_MS) {
                    _since_staging_look.start();
                    const qint64 bytes = folder_bytes(_staging);
                    if (bytes < _staging_mark || bytes - _staging_mark >= STALL_PROGRESS_BYTES) {
                        _staging_mark = bytes;
                        _since_progress.restart();
                    }
                }
                if (_postprocessing ||
                    _since_progress.elapsed() < _stall_limit_ms + options.sleep_interval * 1000LL)
                    return false;
                _stop_reason = tr("The download stalled: nothing came for %1. The site may be slow or "
                                  "blocking the download; try again later.")
                                   .arg(span_text(_stall_limit_ms));
                return true;
            });
            try {
                result = _extract(engine, url, true);
            } catch (const HeldBack& held) {
                // What was saved before the hold is delivered with the next run's files.
                for (const QString& file : engine.saved_files()) {
                    if (!_held_saved.contains(file))
                        _held_saved << file;
                }
                _wait_for_item(held.line);
                continue;
            } catch (const EngineError& error) {
                // Stopped by the user: what the engine recorded is finished below.
                if (_stop_recording && !cancelled() && engine.saved_files().isEmpty()) {
                    recording_stopped = true;
                    break;
                }
                // A file already saved stays a success: what failed after it (the download archive)
                // goes into the record as a note.
                if (cancelled() || engine.saved_files().isEmpty())
                    throw;
                late_error = error_text(error);
            } catch (const LimitError& error) {
                stopped = error.text();
            } catch (const EngineAborted&) {
                if (cancelled() || _stop_reason.isEmpty()) {
                    if (cancelled()) {
                        QStringList ignored;
                        _deliver(engine, {}, start_ts, false, ignored);
                    }
                    throw;
                }
                stopped = _stop_reason;
            } catch (...) {
                if (cancelled()) {
                    // Files finished before the cancel are kept, unchecked.
                    QStringList ignored;
                    _deliver(engine, {}, start_ts, false, ignored);
                }
                throw;
            }
            break;
        }
        Engine& engine = *running;
        if (cancelled()) {
            QStringList ignored;
            _deliver(engine, {}, start_ts, false, ignored);
            return;
        }
        if (recording_stopped) {
            QStringList problems;
            const QStringList recorded = _finish_recording(start_ts, problems);
            if (recorded.isEmpty())
                throw ToolError(problems.value(0));
            _saved_any = true;
            _measure_recording(recorded);
            emit finished_ok(recorded.first());
            return;
        }
        if (!stopped.isEmpty()) {
            // Entries of a playlist saved before the stop are kept.
            if (engine.saved_files().isEmpty())
                throw ToolError(stopped);
            late_error = stopped;
        }
        const QJsonObject info = result.toObject();
        QStringList problems;
        const QStringList delivered = _deliver(engine, info, start_ts, true, problems);
        _saved_any = !delivered.isEmpty();
        _measure_recording(delivered);
        const QJsonArray entries = info.value(QStringLiteral("entries")).toArray();
        _note_missing_entries(info);
        // Every chosen entry is gone: nothing was asked of the site, which is no success and no skip.
        if (!options.playlist_items.isEmpty() && info.value(QStringLiteral("entries")).isArray() &&
            entries.isEmpty())
            throw ToolError(tr("None of the chosen entries (%1) is in the playlist any more. Open the item's "
                               "Options… and choose again.")
                                .arg(options.playlist_items));
        const bool in_archive = options.archive_path && !options.archive_path->isEmpty();
        if (result.isObject() && !entries.isEmpty()) {
            const QStringList failures = engine.entry_errors() + problems;
            if (delivered.isEmpty() && !failures.isEmpty())
                throw ToolError(short_error_text(tr("No entry of the playlist was saved.") +
                                                     QLatin1Char('\n') + failures.join(QLatin1Char('\n')),
                                                 NOTE_BYTES));
            if (!failures.isEmpty())
                _add_note(short_error_text(tr("Saved %1 of %2 entries. Failed:\n%3")
                                               .arg(delivered.size())
                                               .arg(entries.size())
                                               .arg(failures.join(QLatin1Char('\n'))),
                                           NOTE_BYTES));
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
                _add_note(tr("The file was saved, but then: %1").arg(late_error));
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
        _add_note(tr("Already in the download archive: nothing was downloaded."));
        _archive_skip = true;
        emit finished_ok(path);
    } catch (const CancelledError&) {
    } catch (const std::exception& error) {
        // A cancel reports nothing, but still clears what aria2c left below.
        if (!cancelled()) {
            const QString text = error_text(error);
            if (!options.format_id.isEmpty() &&
                text.contains(QLatin1String("Requested format is not available")))
                emit failed(tr("The site no longer offers the chosen format %1. Open the item's Options… "
                               "and choose again, or choose Automatic.\n%2")
                                .arg(options.format_id, text));
            else
                emit failed(text);
        }
    }
    // aria2c keeps a control file beside its partial file and cannot continue the engine's own:
    // a cancelled transfer leaves neither. The engine and its children have been ended by now.
    // The item's folder itself stays with the item.
    if (cancelled() && !_keep_partial && !options.aria2c.isEmpty() && !_staging.isEmpty())
        empty_staging_folder(_staging);
}

void DownloadWorker::_note_missing_entries(const QJsonObject& info) {
    if (options.playlist_items.isEmpty())
        return;
    const QJsonValue count_value = info.value(QStringLiteral("playlist_count"));
    if (!count_value.isDouble())
        return;
    const int count = count_value.toInt();
    QList<int> beyond;
    for (int index : playlist_items_indices(options.playlist_items)) {
        if (index > count)
            beyond << index;
    }
    if (beyond.isEmpty())
        return;
    //: %1 the entries asked for, such as "7,9-10"; %n how many entries the playlist has now.
    const QString text =
        tr("Entries %1 are beyond the end of the playlist (%n entries) and were left out.", nullptr, count)
            .arg(playlist_items_text(beyond));
    _add_note(text);
    emit notice(text);
}

} // namespace orvella
