#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "core/engine/engine_worker.h"
#include "core/engine/saved_file_reader.h"

namespace orvella {

/// What a row adds while a time range is downloaded: the engine re-encodes to cut exactly.
QString exact_cut_note();

/// Downloads one address: a single item, or every item of a playlist.
class DownloadWorker : public EngineWorker {
    Q_OBJECT

public:
    /// `idx_label` prefixes every status line, such as "[2/5]".
    DownloadWorker(QString url, QString idx_label, DownloadOptions options);

    OptionRecord _build_opts();
    /// The progress callback handed to the engine (worker thread).
    void _hook(const QJsonObject& event);
    QStringList _collect_saved_paths(const QJsonObject& info, const Engine& engine) const;
    std::optional<QString> _saved_path_for_entry(const QJsonValue& entry, const Engine& engine) const;
    /// The Advanced section's steps after the engine is done: chapter files, loudness, notes.
    /// Returns the saved files as they are now (download_steps.cpp).
    QStringList _after_download(const QJsonObject& info, QStringList paths);

    const QString url;
    const QString idx_label;
    const DownloadOptions options;

    /// What the history record of a completed download should add: entries of a playlist that
    /// failed, or a problem after the file was saved. Set before `finished_ok` is emitted and
    /// read after it has been delivered.
    QString note() const { return _note; }
    /// Whether a damaged file stays in the item's staging folder, which must then not be removed;
    /// read like note().
    bool staging_kept() const { return _staging_kept; }
    /// Whether the run saved at least one new file (an item the archive had saves none); read
    /// like note().
    bool saved_any() const { return _saved_any; }
    /// Whether the engine skipped the single item as already in the download archive; read like
    /// note().
    bool archive_skip() const { return _archive_skip; }

    /// The program ends and comes back: a cancel from now on leaves aria2c's partial file and
    /// its control file too, as an end without a cancel would, so that the next start continues.
    void keep_partial_files() { _keep_partial = true; }

    /// Ends the recording of a live stream: the engine is interrupted, what it recorded is finished
    /// into a file, checked and delivered as a download (live_stream_steps.cpp). Any thread.
    void stop_recording();
    /// Whether the address turned out to be a live stream; read like note().
    bool live() const { return _live.load(); }
    /// Seconds the delivered recording of a live stream lasts, as ffprobe reads it; read like note().
    std::optional<double> recorded_duration() const { return _recorded_seconds; }

    /// A download that makes no progress for this long is ended (milliseconds); before start().
    void set_stall_limit(qint64 ms) { _stall_limit_ms = ms; }

signals:
    void progress(int percent);
    void status(const QString& text);
    void finished_ok(const QString& result);
    void failed(const QString& error);
    /// Every progress event of the engine as it comes: downloads and post-processor phases.
    void engine_event(const QJsonObject& event);
    /// Something the user should know about a finished download ("no subtitles").
    void notice(const QString& text);

protected:
    void run() override;

private:
    /// The option record with the engine writing into `folder`.
    OptionRecord _opts_into(const QString& folder);
    /// Checks each file the engine saved and moves it into the output folder under a free name;
    /// the files that failed the check are kept aside and described in `problems`.
    QStringList _deliver(const Engine& engine, const QJsonObject& info, double start_ts, bool check,
                         QStringList& problems);
    /// Moves a file that failed its check beside the others as "<stem>.unverified<ext>"; the
    /// text says what is wrong and where the file is.
    /// Takes the archive line of an entry whose file was rejected out of the download archive.
    void _forget_in_archive(const QJsonObject& entry) const;
    QString _set_aside(const QString& saved, const QString& name, const QString& problem);
    /// Stops a download that passes its announced size, the size limit or the free disk space,
    /// and notes a piece that ended short of its announced size (worker thread).
    void _watch_event(const QJsonObject& event);
    void _add_note(const QString& text);
    /// Notes the chosen entries that lie beyond the playlist's end (the engine skips them silently).
    void _note_missing_entries(const QJsonObject& info);
    /// Progress of a file aria2c downloads, read from its control file and the growing file
    /// (worker thread): aria2c writes its own progress lines only when it ends.
    void _poll_aria2c();
    /// Claims the item the engine is about to download (its archive line), so that no other
    /// download fetches it at the same time; throws HeldBack when another one has it (worker thread).
    void _claim_item(const QString& line);
    /// Waits until the download that holds the item ends, or throws when cancelled (worker thread).
    void _wait_for_item(const QString& line);

    /// With "plays everywhere": converts each video that is not H.264 and AAC in MP4, checked as
    /// any conversion; the converted files take the others' places (download_steps.cpp).
    QStringList _make_compatible(QStringList paths);
    /// Crops the embedded cover of each audio file to a centred square (download_steps.cpp).
    void _square_covers(const QStringList& paths);

    /// Looks whether the address is a live stream before the engine runs, and sets the engine's
    /// recording of one into `opts` (worker thread).
    void _prepare_live(OptionRecord& opts);
    /// Said about once a second while a live stream is recorded: its length and size so far; and
    /// while the engine waits for a scheduled stream, the time left.
    void _live_tick();
    /// The engine waits `seconds` before it looks at a scheduled stream again (worker thread).
    void _note_live_wait(int seconds);
    /// Finishes, checks and moves out what an interrupted recording left (worker thread).
    QStringList _finish_recording(double start_ts, QStringList& problems);
    /// Reads the length of the delivered recording for the history.
    void _measure_recording(const QStringList& delivered);

    QString _note;
    std::atomic_bool _live{false};           // set on the worker thread, read by the owner after it ends
    std::atomic_bool _stop_recording{false}; // set from any thread
    std::optional<double> _recorded_seconds;
    QElapsedTimer _recording_clock;
    QElapsedTimer _since_live_tick;
    QElapsedTimer _wait_clock; // since the engine said how long it waits
    qint64 _wait_ms = 0;       // how long that was
    bool _saved_any = false;
    bool _archive_skip = false;
    // The rest is used on the worker thread only.
    qint64 _stall_limit_ms;
    QElapsedTimer _since_progress; // restarted by every sign of progress
    bool _postprocessing = false;  // a post-processor runs and reports nothing until it ends
    QString _progress_file;
    qint64 _progress_mark = 0;         // bytes of _progress_file at the last restart
    QString _stop_reason;              // why the worker ended the engine itself
    QHash<QString, qint64> _announced; // bytes the site announced, per downloaded piece
    QHash<int, QString> _cut;          // pieces that ended short, by playlist index (-1: none)
    qint64 _max_file_size = 0;         // bytes; 0: no limit
    QString _staging;
    QTemporaryDir* _staging_dir = nullptr;
    bool _staging_kept = false; // a file could not be moved out of the item's own staging folder
    std::atomic_bool _keep_partial = false;
    QElapsedTimer _since_space_check;
    QElapsedTimer _since_staging_look;
    qint64 _staging_mark = 0;  // bytes in the staging folder at the last sign of progress
    qint64 _space_mark = 0;    // bytes of the piece at the last look at the free space
    QElapsedTimer _rate_clock; // the speed of a piece whose fragments come at once
    qint64 _rate_bytes = 0;
    double _rate_speed = 0;
    QElapsedTimer _since_aria2c_look;
    QElapsedTimer _aria2c_clock;
    qint64 _aria2c_bytes = 0;
    bool _aria2c_polled = false;
    std::unique_ptr<QLockFile> _claim; // the item under way, while the archive is in use
    QString _claimed;                  // its archive line
    QStringList _held_saved;           // saved by runs that were then held back
    // Reads each saved file while the engine still runs.
    std::unique_ptr<SavedFileReader> _reader;
};

} // namespace orvella
