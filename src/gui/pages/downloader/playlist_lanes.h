#pragma once
// Playlists whose entries run as jobs of their own in the batch's lanes: one queue row per
// playlist, its entries' states below it, and one item in the batch's tally. Not a widget.

#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "core/batch/batch_runner.h"
#include "core/batch/playlist_run.h"
#include "core/engine/engine_opts.h"

namespace orvella {

class DownloadQueue;
class PlaylistInspectWorker;
struct DownloadBatchContext;
struct QueueItem;

class PlaylistLanes : public QObject {
    Q_OBJECT

public:
    /// `runner` and `queue` outlive this (the page's own).
    PlaylistLanes(BatchRunner& runner, DownloadQueue& queue, QObject* parent = nullptr);

    /// Keeps what an inspection lists of each playlist: its entries' count and titles.
    void listen(PlaylistInspectWorker* inspector);
    /// Forgets the last batch's playlists and what was listed.
    void clear();
    /// Forgets the last batch's playlists, keeping what the inspection listed.
    void drop_runs();
    /// The jobs of a playlist item's entries; none when it runs as one address (not counted, or
    /// one entry). `handled` is set when it needs no job at all (every entry done before).
    std::vector<std::unique_ptr<BatchJob>> jobs(const std::shared_ptr<DownloadBatchContext>& batch,
                                                const QueueItem& item, const QString& staging,
                                                std::function<DownloadOptions()> request, bool* handled);
    /// Whether a queue item runs as a playlist's entries.
    bool contains(quint64 id) const { return _runs.contains(id); }
    /// Its row follows its entries.
    void show(quint64 id);
    /// The batch's tally with each playlist counted once, as one item.
    BatchSummary item_summary(const BatchSummary& summary) const;
    /// The runner's indexes of a queue item: one, or one per entry of a playlist.
    QList<int> job_indexes(quint64 id) const;
    /// A cancelled batch: entries that never started end their playlist's round with it.
    void stop();

signals:
    /// A playlist ended: downloaded or skipped (`ok`), or failed.
    void item_finished(const QString& url, bool ok);
    /// A playlist failed with `text`.
    void failed(quint64 id, const QString& text);
    /// What an entry's download noted.
    void note(const QString& line);

private:
    void _on_finished(quint64 id, JobState state, const QString& text);

    BatchRunner& _runner;
    DownloadQueue& _queue;
    QPointer<PlaylistInspectWorker> _inspector; // the one whose listing counts
    QHash<QString, PlaylistListing> _listed;    // counted by this batch's inspection, by address
    QHash<quint64, PlaylistRun*> _runs;         // children of this, by queue item
};

} // namespace orvella
