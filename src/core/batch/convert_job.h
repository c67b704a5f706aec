#pragma once
// One file of a conversion batch.

#include <functional>

#include <QPointer>
#include <QString>

#include "core/batch/batch_runner.h"

namespace orvella {

class ConversionWorkerBase;

/// Converts one file with a worker made as the file starts, so that options changed during a batch
/// apply to later files.
class ConvertJob : public BatchJob {
    Q_OBJECT

public:
    /// Makes the worker for the file; `label` is its place in the batch ("[2/5]").
    using WorkerFactory = std::function<ConversionWorkerBase*(const QString& label)>;

    ConvertJob(QString src, WorkerFactory make);

    CancellableWorker* make_worker(const QString& label) override;
    void on_cancelled() override;

    const QString& src() const { return _src; }
    /// Whether the measuring pass of loudness levelling runs now.
    bool measuring() const { return _measuring; }
    /// The audio worker's levelling report: "skipped", "linear" or "dynamic"; empty otherwise.
    QString levelling() const { return _levelling; }
    /// The worker's note on how the file was converted, such as "decoded in software".
    QString note() const { return _note; }
    /// The worker's last status line, without its place in the batch.
    QString last_status() const { return _last_status; }

private:
    const QString _src;
    const WorkerFactory _make;
    QPointer<ConversionWorkerBase> _worker;
    QString _label;
    bool _measuring = false;
    QString _levelling;
    QString _note;
    QString _last_status;
};

} // namespace orvella
