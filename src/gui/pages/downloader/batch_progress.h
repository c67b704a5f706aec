#pragma once
// What the batch runner reports, shown in the queue's rows and the run rows: each item's phase
// and end, the site's pauses, the time window and the tally at the end. Not a widget.

#include <memory>
#include <optional>

#include <QJsonObject>
#include <QObject>
#include <QSettings>
#include <QStringList>

#include "core/batch/batch_runner.h"
#include "core/batch/pacing.h"

namespace orvella {

class BatchControls;
class DownloadJob;
class DownloadQueue;
class PlaylistLanes;
struct DownloadBatchContext;

class BatchProgress : public QObject {
    Q_OBJECT

public:
    /// Everything given outlives this (the page's own).
    BatchProgress(const QSettings& settings, BatchRunner& runner, DownloadQueue& queue,
                  BatchControls& controls, QObject* parent = nullptr);

    /// Playlists whose entries run in lanes: their rows, failures and tally (outlives this).
    void set_playlists(PlaylistLanes& lanes);
    /// A batch was started with this snapshot; its notes start afresh.
    void begin(std::shared_ptr<DownloadBatchContext> batch);
    /// The time window and the pause after a push-back, just before the runner starts.
    void prepare();
    /// One item's engine event, shown in its row.
    void show_event(quint64 id, const QJsonObject& event);
    /// What a download noted ("[1/2] no subtitles"), shown now and kept for the finished line.
    void note(const QString& line);
    DownloadJob* job(int index) const;
    /// The runner's index of a queue item, or -1 when it is not in the running batch.
    int job_index(quint64 id) const;
    /// During a batch: Start ends the site's pauses now. False when no batch runs.
    bool resume_paused();

signals:
    /// A queued address ended: downloaded or skipped (`ok`), or failed. Not sent for cancelled ones.
    void item_finished(const QString& url, bool ok);
    /// An item failed; its row is to be shown.
    void failed(quint64 id);
    /// The batch ended and its final line is shown.
    void ended(const BatchSummary& summary);

private:
    void _connect_pacing();
    void _on_item_ended(int index, JobState state, const QString& text);
    void _on_batch_finished(const BatchSummary& summary);
    void _show_batch_progress();
    bool _parallel_mode() const;
    std::optional<TimeWindow> _time_window() const;
    /// The status text of a finished batch, with what the downloads noted.
    QString _finished_text(const QString& text) const;

    const QSettings& _settings;
    BatchRunner& _runner;
    DownloadQueue& _queue;
    BatchControls& _controls;
    PlaylistLanes* _lanes = nullptr;
    std::shared_ptr<DownloadBatchContext> _batch;
    QStringList _notes;
    bool _window_closed_once = false;
};

} // namespace orvella
