#include "core/batch/convert_job.h"

#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "core/convert/converter_worker.h"

namespace orvella {

ConvertJob::ConvertJob(QString src, WorkerFactory make) : _src(std::move(src)), _make(std::move(make)) {}

CancellableWorker* ConvertJob::make_worker(const QString& label) {
    _label = label;
    // A file gone since it was listed fails here, without a worker; the others go on.
    if (!QFileInfo(_src).isFile()) {
        finish(JobState::Failed, QCoreApplication::translate("orvella::ConverterPage", "File not found: %1")
                                     .arg(QDir::toNativeSeparators(_src)));
        return nullptr;
    }
    ConversionWorkerBase* worker = _make(label);
    _worker = worker;
    emit status(QCoreApplication::translate("orvella::ConverterPage", "%1 Preparing %2...")
                    .arg(label, QFileInfo(_src).fileName()));
    // Reports of a worker that was stopped are dropped: the captured worker is no longer ours.
    connect(worker, &ConversionWorkerBase::progress, this, [this, worker](int percent) {
        if (_worker == worker)
            report_progress(percent);
    });
    connect(worker, &ConversionWorkerBase::status, this, [this, worker](const QString& text) {
        if (_worker != worker)
            return;
        // The measuring pass reports no percentage of its own: the row says what is going on.
        _measuring = is_loudness_scan_status(text);
        _last_status = text.startsWith(_label + QLatin1Char(' ')) ? text.mid(_label.size() + 1) : text;
        emit status(text);
        report_progress(percent());
    });
    connect(worker, &ConversionWorkerBase::finished_ok, this, [this, worker](const QString& out_path) {
        if (_worker == worker)
            finish(JobState::Done, out_path);
    });
    connect(worker, &ConversionWorkerBase::failed, this, [this, worker](const QString& msg) {
        if (_worker == worker)
            finish(JobState::Failed, msg);
    });
    if (auto* audio = qobject_cast<ConvertWorker*>(worker)) {
        connect(audio, &ConvertWorker::levelling, this, [this, worker](const QString& mode) {
            if (_worker == worker)
                _levelling = mode;
        });
        connect(audio, &ConvertWorker::note, this, [this, worker](const QString& text) {
            if (_worker == worker)
                _note = text;
        });
    }
    if (auto* video = qobject_cast<VideoConvertWorker*>(worker)) {
        connect(video, &VideoConvertWorker::note, this, [this, worker](const QString& text) {
            if (_worker == worker)
                _note = text;
        });
    }
    return worker;
}

void ConvertJob::on_cancelled() {
    _worker = nullptr;
}

} // namespace orvella
