#include "gui/pages/downloader/engine_line.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/engine/engine.h"
#include "core/engine/engine_health.h"
#include "core/engine/engine_notice.h"
#include "core/engine/js_runtime.h"
#include "core/platform/about_info.h"
#include "core/platform/environment.h"
#include "core/platform/worker_tracker.h"
#include "core/text/plain_text.h"
#include "gui/pages/downloader/spacing.h"
#include "gui/widgets/named.h"

namespace orvella {

EngineLine::EngineLine(QSettings& settings, WorkerTracker& tracker, QWidget* parent)
    : QWidget(parent)
    , _settings(settings)
    , _tracker(tracker) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(PAGE_SPACING);
    engine_notice = named(new QWidget(), "engine_notice");
    auto* row = new QHBoxLayout(engine_notice);
    row->setContentsMargins(0, 0, 0, 0);
    _notice_text = named(new QLabel(), "engine_notice_text");
    _notice_text->setTextFormat(Qt::PlainText);
    _notice_text->setWordWrap(true);
    engine_install_btn =
        named(new QPushButton(tr("Install the current engine")), "engine_install_btn",
              tr("Download the current release of the download engine, check it against its published "
                 "SHA-256 checksum and use it from now on"));
    _later_btn = named(new QPushButton(tr("Not now")), "engine_later_btn",
                       tr("Hide this notice for %n days", nullptr, ENGINE_NOTICE_SNOOZE_DAYS));
    row->addWidget(_notice_text, 1);
    row->addWidget(engine_install_btn);
    row->addWidget(_later_btn);
    engine_notice->hide();
    layout->addWidget(engine_notice);
    connect(engine_install_btn, &QPushButton::clicked, this, &EngineLine::install);
    connect(_later_btn, &QPushButton::clicked, this, [this] {
        _settings.setValue(NOTICE_SNOOZED_UNTIL_KEY,
                           QDateTime::currentSecsSinceEpoch() + qint64(ENGINE_NOTICE_SNOOZE_DAYS) * 86400);
        engine_notice->hide();
    });
    // Which engine runs, filled in by a check in the background once the window shows.
    engine_label = named(new QLabel(), "engine_label");
    engine_label->setStyleSheet(QStringLiteral("color: palette(text); font-size: 8pt;"));
    // A long line in a longer language wraps instead of running past the window.
    engine_label->setWordWrap(true);
    engine_label->setTextFormat(Qt::PlainText);
    layout->addWidget(engine_label);
}

EngineAbilities EngineLine::abilities() const {
    EngineAbilities a;
    a.impersonation = _impersonation;
    a.version = _version;
    if (_takes_js && !_js_runtime_name.isEmpty())
        a.js_runtime = js_runtime_argument({_js_runtime_name, _js_runtime_path});
    return a;
}

void EngineLine::_start_worker(CancellableWorker* started) {
    _tracker.track(started);
    started->start();
}

void EngineLine::start_check() {
    if (_check_worker)
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 last = _settings.value(LAST_CHECK_KEY, 0).toLongLong();
    // The release information is asked for at most once a day; in between the stored answer serves.
    _check_fetched = now - last >= ENGINE_CHECK_INTERVAL || now < last;
    const QString url = _check_fetched
                            ? _settings.value(RELEASE_INFO_URL_KEY, DEFAULT_RELEASE_INFO_URL).toString()
                            : QString();
    auto* check = new EngineCheckWorker(url);
    connect(check, &EngineCheckWorker::js_runtime_found, this,
            [this, check](const QString& name, const QString& path, const QString& label) {
                if (check != _check_worker)
                    return;
                _js_runtime_name = name;
                _js_runtime_label = label;
                _js_runtime_path = path;
            });
    connect(check, &EngineCheckWorker::checked, this,
            [this, check](const QString& path, int origin, const QString& version, const QString& latest,
                          bool impersonation) {
                if (check == _check_worker)
                    _on_checked(path, origin, version, latest, impersonation);
            });
    _check_worker = check;
    connect(check, &QThread::finished, check, &QObject::deleteLater);
    _start_worker(check);
}

void EngineLine::_on_checked(const QString& path, int origin, const QString& version,
                             const QString& latest_now, bool impersonation) {
    _impersonation = impersonation;
    _version = version;
    if (_check_fetched) {
        // Failed checks count too, so an unreachable server is not asked again until tomorrow.
        _settings.setValue(LAST_CHECK_KEY, QDateTime::currentSecsSinceEpoch());
        if (!latest_now.isEmpty())
            _settings.setValue(LATEST_VERSION_KEY, latest_now);
    }
    const QString latest = _settings.value(LATEST_VERSION_KEY).toString();
    const auto where = static_cast<EngineOrigin>(origin);
    _latest = latest;
    _origin = where;
    if (where == EngineOrigin::Missing) {
        engine_label->setText(tr("Download engine not found"));
        engine_label->setToolTip(
            tr("Install it with: sudo apt install %1, or use Update engine in the About dialog.")
                .arg(ENGINE_PROGRAM));
        _show_notice();
        return;
    }
    const bool stale = engine_is_stale(version, latest, where, QDate::currentDate());
    QString text = engine_plain_text(version, stale);
    // The line says it in plain words; the tooltip keeps the program, version and folder.
    //: %1 is the program, %2 its version, %3 the kind of folder it was found in.
    QString tip = tr("Engine: %1 %2 (%3)").arg(ENGINE_PROGRAM, version, origin_text(where));
    const QString dash = QStringLiteral(" \u2014 ");
    const QString dot = QStringLiteral(" \u00b7 ");
    if (is_newer_version(latest, version))
        tip += dash + tr("outdated, %1 is available (About \u2192 Update engine)").arg(latest);
    tip += QLatin1Char('\n') + path;
    _takes_js = engine_takes_js_runtime(version);
    if (_js_runtime_name.isEmpty()) {
        text += dot + tr("no JavaScript runtime found: some sites offer fewer formats");
        tip += QStringLiteral("\n\n") +
               tr("The engine needs a JavaScript runtime (deno, node, bun or QuickJS) to read "
                  "some sites' players; without one it quietly offers fewer formats. Install one, "
                  "for example: sudo apt install nodejs, or put deno into the bin folder next to this "
                  "application.");
    } else if (_takes_js) {
        text += dot + tr("JavaScript: %1").arg(_js_runtime_label);
        tip += QLatin1Char('\n') + tr("JavaScript runtime: %1").arg(_js_runtime_path);
    } else {
        text += dot + tr("JavaScript: %1 found, unused by this engine version").arg(_js_runtime_label);
        tip += QLatin1Char('\n') + tr("JavaScript runtime: %1").arg(_js_runtime_path) + QLatin1Char('\n') +
               tr("Update the engine (About \u2192 Update engine) so that it can use it.");
    }
    engine_label->setText(text);
    // The version and the paths come from outside: shown as they are.
    engine_label->setToolTip(plain_tooltip(tip));
    _show_notice();
}

void EngineLine::_show_notice() {
    // An install under way keeps the notice showing its progress.
    if (_update_worker)
        return;
    const qint64 snoozed = _settings.value(NOTICE_SNOOZED_UNTIL_KEY, 0).toLongLong();
    const bool due =
        engine_notice_due(_version, _latest, _origin, QDateTime::currentSecsSinceEpoch(), snoozed);
    if (due) {
        // Says why: the engine's age when it is old, else the newer release.
        const std::optional<QDate> date = engine_version_date(_version);
        _notice_text->setStyleSheet(QString());
        if (date && date->daysTo(QDate::currentDate()) > ENGINE_STALE_DAYS)
            _notice_text->setText(
                tr("The download engine is %n days old; sites change often and need a current one.", nullptr,
                   int(date->daysTo(QDate::currentDate()))));
        else
            _notice_text->setText(tr("A newer download engine is out: %1.").arg(_latest));
    }
    engine_notice->setVisible(due);
}

void EngineLine::install() {
    if (_update_worker)
        return;
    const EngineLocation location = locate_engine();
    // Our own standalone copy updates itself; any other gets the verified release beside it.
    auto* update =
        updatable_in_place(location)
            ? new EngineUpdateWorker(EngineUpdateWorker::Mode::SelfUpdate, location.path)
            : new EngineUpdateWorker(
                  EngineUpdateWorker::Mode::Install, user_bin_dir(),
                  _settings.value(RELEASE_DOWNLOAD_URL_KEY, DEFAULT_RELEASE_DOWNLOAD_URL).toString());
    engine_notice->show();
    engine_install_btn->setEnabled(false);
    _later_btn->setEnabled(false);
    _notice_text->setStyleSheet(QString());
    connect(update, &EngineUpdateWorker::status, _notice_text, &QLabel::setText);
    connect(update, &EngineUpdateWorker::finished_ok, this, [this](const QString& version) {
        // The stored answer is stale now: ask again, and say on the engine line what runs.
        _settings.remove(LAST_CHECK_KEY);
        _settings.remove(LATEST_VERSION_KEY);
        engine_notice->hide();
        engine_install_btn->setEnabled(true);
        _later_btn->setEnabled(true);
        engine_label->setText(tr("Download engine updated to %1").arg(version));
        emit status(tr("%1 is now version %2.").arg(ENGINE_PROGRAM, version));
    });
    connect(update, &EngineUpdateWorker::failed, this, [this](const QString& error) {
        _notice_text->setStyleSheet(QStringLiteral("color: #e53e3e;"));
        _notice_text->setText(error);
        engine_install_btn->setEnabled(true);
        _later_btn->setEnabled(true);
    });
    connect(update, &QThread::finished, this, [this] {
        _update_worker = nullptr;
        // The finished worker's engine is the one to describe now.
        if (engine_install_btn->isEnabled() && !engine_notice->isVisible())
            start_check();
    });
    connect(update, &QThread::finished, update, &QObject::deleteLater);
    _update_worker = update;
    _start_worker(update);
}

} // namespace orvella
