#pragma once
// The Downloader's engine line: which engine runs and what it lacks, and the notice that offers
// the current release when it is old, with the verified install behind it.

#include <QPointer>
#include <QSettings>
#include <QString>
#include <QWidget>

#include "core/engine/engine_health.h"
#include "core/options/download_request.h"

class QLabel;
class QPushButton;

namespace orvella {

class CancellableWorker;
class WorkerTracker;

class EngineLine : public QWidget {
    Q_OBJECT

public:
    /// `settings` and `tracker` outlive the line (the page's own).
    EngineLine(QSettings& settings, WorkerTracker& tracker, QWidget* parent = nullptr);

    /// Finds the engine, its version and its abilities in the background.
    void start_check();
    /// The same verified update or install as the About dialog, reporting in the notice.
    void install();
    /// Whether the engine can impersonate a browser; false until the check says otherwise.
    bool impersonation() const { return _impersonation; }
    /// What the check found, for the items' requests (aria2c is not the engine's to say).
    EngineAbilities abilities() const;

signals:
    /// A sentence for the page's status line.
    void status(const QString& text);

private:
    void _on_checked(const QString& path, int origin, const QString& version, const QString& latest,
                     bool impersonation);
    void _show_notice();
    void _start_worker(CancellableWorker* worker);

    QSettings& _settings;
    WorkerTracker& _tracker;
    QPointer<CancellableWorker> _check_worker;
    QPointer<CancellableWorker> _update_worker;
    bool _check_fetched = false;
    bool _impersonation = false;
    QString _version;
    QString _latest;
    EngineOrigin _origin = EngineOrigin::Missing;
    QString _js_runtime_name;  // found by the check; empty when none
    QString _js_runtime_label; // "Node.js 20", as the line names it
    QString _js_runtime_path;
    bool _takes_js = false;

    QWidget* engine_notice = nullptr;
    QLabel* _notice_text = nullptr;
    QPushButton* engine_install_btn = nullptr;
    QPushButton* _later_btn = nullptr;
    QLabel* engine_label = nullptr;
};

} // namespace orvella
