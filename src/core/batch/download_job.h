#pragma once
// One address of a download batch: the engine run, the cleaner's renames and the history record.

#include <functional>
#include <memory>
#include <optional>

#include <QJsonObject>
#include <QLockFile>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/batch/batch_runner.h"
#include "core/engine/engine_opts.h"

namespace orvella {

class DownloadWorker;
class HistoryStore;

/// What every address of a download batch shares, taken when the batch starts.
struct DownloadBatchContext {
    DownloadOptions options; // the snapshot of the options; each job adds its own
    std::optional<QStringList> clean_tags;
    double start_ts = 0;             // seconds since the epoch, with fraction
    QStringList names_at_start;      // the output folder's entries when the batch started
    HistoryStore* history = nullptr; // where outcomes are recorded; none: not recorded

    /// Takes the start time and the output folder's entries now.
    void mark_start();
    /// Whether a file may be renamed: it lies directly in the output folder and was not there
    /// when the batch started.
    bool made_by_batch(const QString& path) const;
    /// Cleans the names of the batch's new files; the new names.
    QStringList clean_new_files() const;
};

/// Downloads one address of a batch and records the outcome.
class DownloadJob : public BatchJob {
    Q_OBJECT

public:
    /// `options`: the batch's options with what this address adds (playlist, cookies, pauses).
    DownloadJob(std::shared_ptr<const DownloadBatchContext> batch, quint64 id, QString url,
                DownloadOptions options);

    /// Builds the address's options as its worker is made (settings changed during the batch apply).
    using OptionsSource = std::function<DownloadOptions()>;
    /// Replaces the options given at construction by what `source` builds at each start.
    void set_options_source(OptionsSource source) { _source = std::move(source); }

    CancellableWorker* make_worker(const QString& label) override;
    void on_cancelled() override;
    /// One fragment and one connection from the next try on.
    void slow_down() override { _slow = true; }
    bool stop_recording() override;
    /// Whether the address is a live stream (known once its worker has looked).
    bool live() const { return _live; }

    /// Fields the history records of this address carry besides their own (such as the
    /// subscription it was downloaded for).
    void set_record_fields(QJsonObject fields) { _record_fields = std::move(fields); }

    quint64 id() const { return _item_id; }
    const QString& url() const { return _url; }
    /// The files the download left, as they are named now.
    QStringList saved_files() const { return _saved; }
    /// The names the cleaner gave.
    QStringList renamed() const { return _renamed; }
    /// What the history record adds: failed entries of a playlist, a problem after saving.
    QString note() const { return _note; }
    /// Whether the job was left alone because another window or process downloads the same item
    /// (it holds the item's staging folder). Such a job ends as skipped and records nothing.
    bool elsewhere() const { return _elsewhere; }
    /// An entry of a playlist run in lanes: its playlist keeps the one history record.
    void set_records_history(bool records) { _records = records; }
    /// The playlist's title as the engine's events named it; empty for a single address.
    const QString& playlist_title() const { return _playlist_title; }

signals:
    /// Every progress event of the engine: download progress and post-processing phases.
    void engine_event(const QJsonObject& event);
    /// Something the user should know about the finished download, with its place in the batch.
    void notice(const QString& line);

private:
    void _on_ok(const QString& result);
    void _on_fail(const QString& msg);
    void _drop_staging();
    void _record(const QString& filepath, const QString& filename, qint64 size, const QString& type,
                 const QString& status, const QString& error, const QJsonObject& more = {}) const;

    const std::shared_ptr<const DownloadBatchContext> _batch;
    const quint64 _item_id;
    const QString _url;
    DownloadOptions _options; // the last start's; set on the GUI thread only
    OptionsSource _source;
    QPointer<DownloadWorker> _worker;
    bool _transferred = false; // whether the engine downloaded anything
    bool _slow = false;        // the site pushed back on this batch
    QStringList _saved;
    QStringList _renamed;
    QString _note;
    QJsonObject _record_fields;
    QString _playlist_title; // as the engine's entries name it
    // The lock of the item's staging folder, held from the job's start until it ends; shared with
    // a cancelled worker, whose engine may still write there until its thread returns.
    std::shared_ptr<QLockFile> _staging_lock;
    bool _elsewhere = false;
    bool _records = true;

    bool _live = false;
};

class DownloadQueue;

/// The queue row of an address whose job ended as `state`: its files, its error, or left to the
/// other window that runs it.
void show_job_end(DownloadQueue& queue, const DownloadJob& job, JobState state, const QString& text);

} // namespace orvella
