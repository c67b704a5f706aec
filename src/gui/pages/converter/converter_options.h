#pragma once
// The options block of a converter page: its controls, and the worker it makes for a file.

#include <memory>
#include <optional>

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "core/constants.h"
#include "core/options/option_table.h"

class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace orvella {

class AlbumTagGroup;
class ConversionWorkerBase;
class OptionBinder;
class WorkerTracker;

/// One file of a batch, with what the page itself decides for it.
struct ConversionJob {
    QString src;
    QString outdir;
    QString fmt;
    std::optional<QStringList> clean_tags;
    QString idx_label; // "[position/total]"
    bool keep_dates = true;
    std::shared_ptr<AlbumTagGroup> album{}; // the batch's files as one album, where the block wants it
};

/// The controls between a converter page's format box and its "Clean title" box.
class ConverterOptions : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Adds the block's controls to the format row's grid (from column 2 on), below that grid, and
    /// to the check-box row ahead of "Clean title". The controls show what was chosen last time,
    /// and every change is remembered.
    virtual void build(QWidget* page, QGridLayout* grid, QVBoxLayout* layout, QHBoxLayout* checks) = 0;
    /// Sets the block's controls from `options` (the option table's names); options it
    /// does not hold, or values that no longer fit, stay as they are.
    virtual void apply(const QVariantMap& options) = 0;
    /// Follows the format box; the default ignores it.
    virtual void format_changed(const QString& fmt);
    /// A worker, not started yet, for one file with the controls as they read now.
    virtual ConversionWorkerBase* make_worker(const ConversionJob& job) const = 0;

    /// The tracker that background work of the block is registered with; set before `build`.
    void set_tracker(WorkerTracker* tracker) { _tracker = tracker; }

    /// A remembered option of the converter pages, or its fallback.
    static QVariant setting(Opt id);
    static void store_setting(Opt id, const QVariant& value);

protected:
    WorkerTracker* _tracker = nullptr;
    QSettings _settings{ORG_NAME, APP_NAME};
    OptionBinder* _binder = nullptr; // made by `build`

    /// The worker of type `Worker` for a job, with the block's own `options` filled in.
    template <typename Worker, typename Options>
    static Worker* worker_for(const ConversionJob& job, Options options) {
        options.clean_tags = job.clean_tags;
        options.idx_label = job.idx_label;
        options.keep_dates = job.keep_dates;
        return new Worker(job.src, job.outdir, job.fmt, options);
    }
};

} // namespace orvella
