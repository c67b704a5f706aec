#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace orvella {

class CancellableWorker;
class WorkerTracker;

/// Versions of the program and its tools, the update notice and the engine update.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(WorkerTracker& tracker, QWidget* parent = nullptr);

signals:
    /// The engine was replaced or updated; its status line should be checked again.
    void engine_updated();

private:
    /// Installed version of a named component ("Qt", the engine), or "n/a".
    static QString _ver(const QString& name);
    static QString _ffmpeg_ver();
    /// A line of the version table; `key` names the value's label ("about_value_<key>").
    static void _row(QVBoxLayout* layout, const QString& key, const QString& label, const QString& value);
    /// Updates the engine in place, or installs a verified standalone copy, reporting on `status`.
    void _update_engine(QLabel* status, QLabel* version_value);

    WorkerTracker& _tracker;
    QPointer<CancellableWorker> _engine_update_worker;
};

} // namespace orvella
