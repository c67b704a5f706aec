#pragma once
// A playlist whose entries run as jobs of their own in the batch's lanes, shown and recorded as
// one item. GUI (or main) thread only.

#include <memory>
#include <vector>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/batch/batch_runner.h"
#include "core/batch/download_job.h"
#include "core/engine/info_workers.h"

namespace orvella {

class DownloadQueue;
class WorkerTracker;
struct QueueItem;

/// Where one entry of a playlist stands.
struct PlaylistEntry {
    int index = 0; // its place in the playlist, from 1
    QString title; // as the inspection listed it; may be empty
    JobState state = JobState::Waiting;
    int percent = 0;
    QString text;      // the last status line while it runs; the outcome once it ended
    QStringList files; // what it saved
};

/// The entries of one playlist address. Each round (the first run, a retry, a resume) makes jobs
/// for the entries not done yet; when the round's jobs have all ended, the playlist's one history
/// record is written, unless the round was cancelled.
class PlaylistRun : public QObject {
    Q_OBJECT

public:
    /// `indices`: the entries to download, from 1; `titles` by position in the playlist (from 0).
    PlaylistRun(std::shared_ptr<const DownloadBatchContext> batch, quint64 id, QString url,
                QList<int> indices, QStringList titles = {}, QString title = {}, QObject* parent = nullptr);

    /// Builds the playlist item's options as an entry starts; the entry adds its own place.
    void set_options_source(DownloadJob::OptionsSource source) { _source = std::move(source); }
    /// The item's staging folder: each entry downloads into a folder of its own below it.
    void set_staging(const QString& folder) { _staging = folder; }
    /// Entries finished in an earlier run, and what the playlist saved then: they are not run again.
    void set_finished_before(const QList<int>& indices, const QStringList& files);

    /// Jobs for every entry not done or skipped yet; the runner takes them over.
    std::vector<std::unique_ptr<BatchJob>> make_jobs();

    quint64 id() const { return _item_id; }
    const QString& url() const { return _url; }
    const QList<PlaylistEntry>& entries() const { return _entries; }
    /// Ends the round as cancelled when the batch was cancelled: its waiting jobs never start.
    void stop();
    /// Whether jobs of the current round are still to end.
    bool active() const { return _outstanding > 0; }
    /// The entries done or skipped (the archive had them), for a resume.
    QList<int> finished_indices() const;
    /// Every file the playlist saved, in the order of its entries.
    QStringList files() const;
    /// Finished entries count 100 %, running ones their percentage.
    int percent() const;
    int count(JobState state) const;
    /// "12 of 50 done · 3 downloading", with failures and skips when there are any.
    QString progress_text() const;
    /// One line per entry for the row's tree: "3. Title — Downloading 45%".
    QStringList entry_lines() const;
    /// Whether `job` is one of this playlist's entries.
    bool owns(const BatchJob* job) const;

signals:
    /// An entry started, moved on or ended.
    void changed();
    /// The round ended: done, skipped (all in the archive), failed (an entry failed) or cancelled.
    void finished(orvella::JobState state, const QString& text);

private:
    void _on_entry_ended(int position, DownloadJob* job, JobState state, const QString& text);
    void _end_round();
    QString _failures() const;

    const std::shared_ptr<const DownloadBatchContext> _batch;
    const quint64 _item_id;
    const QString _url;
    QString _title;
    QString _staging;
    DownloadJob::OptionsSource _source;
    QList<PlaylistEntry> _entries;
    QList<QPointer<DownloadJob>> _jobs; // by position in `_entries`; the runner owns them
    QStringList _earlier_files;         // saved by a run before a restart
    int _outstanding = 0;               // jobs of this round still to end
    bool _round_cancelled = false;
};

/// Whether an item is counted with the engine before its batch: its address names a playlist, or
/// entries were chosen in its dialog (the engine said it is one).
bool wants_inspection(const QueueItem& item);

/// The entries of a playlist of `count` that run as jobs of their own: those chosen in the item's
/// dialog (`playlist_items`) as far as the playlist reaches now, else all. Empty when the item runs
/// as a single address: one entry, or a choice beyond the end (the engine says what is missing).
QList<int> playlist_run_indices(const QString& playlist_items, int count);

/// What the inspection counted of one playlist address.
struct PlaylistListing {
    int count = 0; // 0: not counted (the inspection failed); the item runs as one address
    QStringList titles;
    QString title;
};

/// The run of `item`'s entries in lanes, with the entries it finished before (a resume or a
/// retry) kept; nullptr when it runs as a single address. The caller sets its options source.
std::unique_ptr<PlaylistRun> playlist_run_for(std::shared_ptr<const DownloadBatchContext> batch,
                                              const QueueItem& item, const PlaylistListing& listing,
                                              const QString& staging);

/// A playlist's queue row while its entries run: "12 of 50 done · 3 downloading", the whole
/// playlist's percentage and its entries' lines; the entries finished are saved for a resume.
void show_playlist_row(DownloadQueue& queue, const PlaylistRun& run);
/// Its row once the round ended; `text` is the round's own (the failures for a failed one).
void end_playlist_row(DownloadQueue& queue, const PlaylistRun& run, JobState state, const QString& text);

/// A batch's tally by queue item: the entries of each playlist in `runs` count as the one item
/// they are, by the state its row ended in.
BatchSummary item_summary(const BatchSummary& jobs, const BatchRunner& runner,
                          const QHash<quint64, PlaylistRun*>& runs, const DownloadQueue& queue);

/// Counts the entries of playlist addresses with the engine before their batch starts, with the
/// cookie settings of that moment. GUI (or main) thread only.
class PlaylistInspection : public QObject {
    Q_OBJECT

public:
    explicit PlaylistInspection(WorkerTracker& tracker, QObject* parent = nullptr);

    /// Starts counting `urls`; `finished` follows once every one was counted or one failed.
    void start(const QStringList& urls, bool audio_only, bool impersonation);
    bool running() const { return _running; }
    /// Every address asked for: what was counted, or a count of 0 for those not counted.
    const QHash<QString, PlaylistListing>& listed() const { return _listed; }
    /// The large playlists, as the window's question lists them.
    const QList<InspectionRecord>& large() const { return _large; }
    /// The address that could not be counted and why; empty when all were.
    const QString& failed_url() const { return _failed_url; }
    const QString& error() const { return _error; }

signals:
    void finished();

private:
    WorkerTracker& _tracker;
    QHash<QString, PlaylistListing> _listed;
    QList<InspectionRecord> _large;
    QString _failed_url;
    QString _error;
    bool _running = false;
};

} // namespace orvella
