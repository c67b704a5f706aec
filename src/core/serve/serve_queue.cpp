/*
 * Runs downloads, subscription checks and the history without a window, and reports through
 * signals and JSON. begin() loads the saved state and starts what can run. Added, retried and
 * newly listed addresses lead to _start_when_idle, which begins a batch through _run or adds jobs
 * to the running one. Playlists are counted first, and the end of the count leads back to the same
 * place. Runner signals update the queue model, whose own signals go out as item changes. The jobs
 * share _batch, while _listed, _large and _playlists are cleared when a batch ends.
 */
#include "core/serve/serve_queue.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTime>
#include <QUrl>

#include "core/batch/download_job.h"
#include "core/batch/feed_check.h"
#include "core/batch/pacing.h"
#include "core/constants.h"
#include "core/engine/download_archive.h"
#include "core/engine/download_worker.h"
#include "core/engine/engine_worker.h"
#include "core/engine/name_template.h"
#include "core/platform/leftovers.h"
#include "core/platform/service_files.h"
#include "core/stores/history.h"
#include "core/text/address_text.h"
#include "core/text/error_hints.h"

namespace orvella {

namespace {

constexpr int DEFAULT_INTERVAL_HOURS = 6;
constexpr qint64 MS_PER_HOUR = 60LL * 60 * 1000;
constexpr qint64 LONGEST_PAUSE_MS = 30 * 60'000;
constexpr int STOP_WAIT_MS = 10000;

QString tr_queue(const char* text) {
    return QCoreApplication::translate("orvella::Service", text);
}

// "Merging… · entry 7 of 50" for a playlist's entry, the phase alone for a single address.
QString with_entry(const QString& phase, const QJsonObject& event) {
    const QString entry = playlist_entry_text(event);
    return entry.isEmpty() ? phase : phase + QStringLiteral(" \u00b7 ") + entry;
}

// The id of a history record: its own, or for records of earlier versions one made from its fields.
QString record_id(const QJsonObject& record) {
    const QString own = record.value(QStringLiteral("id")).toString();
    if (!own.isEmpty())
        return own;
    // Made afresh from the record's fields at each call and not stored here, so history_json and
    // history_file agree on it as long as those fields stay the same.
    return QString::fromLatin1(
        QCryptographicHash::hash(history_identity(record).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(24));
}

// The setting may come back as a QTime or as text such as 07:30. A value that is neither gives
// nothing, and _run then sets no time window.
std::optional<QTime> time_of(const QVariant& value) {
    const QTime t = value.typeId() == QMetaType::QTime
                        ? value.toTime()
                        : QTime::fromString(value.toString(), QStringLiteral("HH:mm"));
    return t.isValid() ? std::optional<QTime>(t) : std::nullopt;
}

// Only the characters the sites' format ids and entry lists use.
const QRegularExpression FORMAT_ID(QStringLiteral("^[A-Za-z0-9_.+/\\-]{1,200}$"));
// Takes 1-3,7 and refuses an open range such as 3- or an empty place as in 1,,2.
const QRegularExpression ENTRIES(QStringLiteral("^\\d+(-\\d+)?(,\\d+(-\\d+)?)*$"));

} // namespace

ServeQueue::ServeQueue(const QString& folder, QObject* parent)
    : QObject(parent)
    , _folder(folder)
    , _history(folder)
    , _queue(folder + QStringLiteral("/queue.json"))
    , _subscriptions(folder + QStringLiteral("/subscriptions.json"))
    , _runner(_tracker) {
    // The checker, the inspection and the runner get the same _tracker, through which stop() waits
    // for their workers.
    _checker = new FeedChecker(_tracker, this);
    _inspection = new PlaylistInspection(_tracker, this);
    connect(_inspection, &PlaylistInspection::finished, this, &ServeQueue::_on_inspected);
    connect(_checker, &FeedChecker::listed, this, &ServeQueue::_on_listed);
    connect(_checker, &FeedChecker::finished, this, [this] {
        // _on_listed changes the subscriptions without saving them; they are saved here once, when
        // the whole check has ended.
        _save_subscriptions();
        emit subscriptions_changed();
        _start_when_idle();
    });
    connect(&_history, &HistoryStore::record_appended, this, &ServeQueue::history_added);
    _interval.setSingleShot(false);
    connect(&_interval, &QTimer::timeout, this, &ServeQueue::check_subscriptions);
    _connect_queue();
    _connect_runner();
}

ServeQueue::~ServeQueue() {
    stop();
}

// Trouble with a saved file or with the first batch comes back as a note and does not keep the
// service from starting. The order matters: the queue is loaded before leftovers are removed,
// because its rows name the folders to keep, and the engine's abilities are probed before a job is
// made, because _item_request reads them.
QStringList ServeQueue::begin() {
    QStringList notes;
    const QueueLoad loaded = _queue.load();
    if (loaded.damaged)
        notes
            << (loaded.kept_as.isEmpty()
                    ? tr_queue("The saved queue could not be read and could not be copied aside.")
                    : tr_queue("The saved queue could not be read; it was kept as %1.").arg(loaded.kept_as));
    _subscriptions.load();
    if (!_subscriptions.notice().isEmpty())
        notes << _subscriptions.notice();
    // Staging folders of queued items stay for their resume; other leftovers of a crash go.
    QSet<QString> kept;
    QStringList folders;
    for (int row = 0; row < _queue.size(); ++row) {
        const QString& staging = _queue.at(row).staging;
        if (!staging.isEmpty()) {
            kept.insert(staging);
            // The parent of a staging folder is the output folder it was made in, and that is
            // where leftovers are looked for.
            folders << QFileInfo(staging).absolutePath();
        }
    }
    folders.removeDuplicates();
    // Done before this object starts a job, so that it cannot take away the staging folder of a
    // new download.
    remove_leftovers(folders, kept);
    _abilities = probe_engine_abilities();
    if (!_runnable().isEmpty()) {
        QString error;
        if (!_run(_runnable(), &error))
            notes << error;
    }
    check_subscriptions();
    // check_subscriptions returns early when there is nothing to follow, so the interval is
    // started here in any case, for subscriptions added later.
    _restart_interval();
    _queue.flush();
    return notes;
}

void ServeQueue::stop() {
    if (_stopping)
        return;
    // Set before anything is cancelled: _start_when_idle, check_subscriptions and the answer to
    // subscribe look at it and then start nothing new. It also makes a second call, such as the
    // destructor's after an explicit stop, return at once.
    _stopping = true;
    _interval.stop();
    // The rows keep the state they had, so that the next start resumes them from their partial files.
    disconnect(&_runner, nullptr, this, nullptr);
    disconnect(_checker, nullptr, this, nullptr);
    disconnect(_inspection, nullptr, this, nullptr);
    // A playlist's row keeps its entries done; the rest runs at the next start.
    for (PlaylistRun* run : std::as_const(_playlists))
        disconnect(run, nullptr, this, nullptr);
    // Through the runner, so that the jobs let go of their workers first: a stopped engine then
    // neither removes its partial file nor counts as a failure in the history.
    for (CancellableWorker* worker : _tracker.workers()) {
        // Has to be said before the cancel below, or a worker could end without knowing that its
        // partial file is wanted again.
        if (auto* download = qobject_cast<DownloadWorker*>(worker))
            download->keep_partial_files();
    }
    _runner.cancel();
    _checker->cancel();
    // Ten seconds at most for the workers together, not for each. The stores are written after the
    // wait, so that what happened while the workers ended is saved too.
    _tracker.stop_all(STOP_WAIT_MS);
    _queue.flush();
    _save_subscriptions();
    _history.flush();
}

// ---- the queue ----

void ServeQueue::_connect_queue() {
    connect(&_queue, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top, const QModelIndex& bottom) {
                for (int row = top.row(); row <= bottom.row() && row < _queue.size(); ++row)
                    emit item_changed(item_json(_queue.at(row)));
            });
    connect(&_queue, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last && row < _queue.size(); ++row)
                    emit item_changed(item_json(_queue.at(row)));
            });
    // The signal before the removal is used, since the id has to be read while the row is still
    // there.
    connect(&_queue, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last && row < _queue.size(); ++row)
                    emit item_removed(_queue.at(row).id);
            });
}

// Used both for the whole list and for single change signals, so a client can replace an entry by
// its id.
QJsonObject ServeQueue::item_json(const QueueItem& item) const {
    QJsonObject o;
    // Sent as text because a JSON number is commonly read as a double, which cannot hold every
    // 64-bit id exactly.
    o.insert(QStringLiteral("id"), QString::number(item.id));
    o.insert(QStringLiteral("url"), item.url);
    // Empty until the item has a file; a client can show the url in the meantime.
    o.insert(QStringLiteral("title"),
             item.files.isEmpty() ? QString() : QFileInfo(item.files.first()).completeBaseName());
    o.insert(QStringLiteral("state"), state_name(item.state));
    o.insert(QStringLiteral("progress"), item.percent);
    o.insert(QStringLiteral("line"), state_line(item));
    o.insert(QStringLiteral("error"), item.error);
    o.insert(QStringLiteral("hint"), item.error.isEmpty() ? QString() : error_hint(item.error));
    o.insert(QStringLiteral("source"), item.source);
    o.insert(QStringLiteral("summary"), item.summary);
    o.insert(QStringLiteral("added"), item.added);
    // A playlist running in lanes: one line per entry.
    if (!item.entry_lines.isEmpty())
        o.insert(QStringLiteral("entries"), QJsonArray::fromStringList(item.entry_lines));
    return o;
}

QJsonArray ServeQueue::queue_json() const {
    QJsonArray items;
    for (int row = 0; row < _queue.size(); ++row)
        items.append(item_json(_queue.at(row)));
    return items;
}

bool ServeQueue::running() const {
    return _runner.running();
}

// Read from QSettings at each call, so a changed setting counts from the next batch on. The folder
// is put in last because it depends on whether the map just read asks for audio only.
QVariantMap ServeQueue::_current_settings() const {
    const QSettings settings(ORG_NAME, APP_NAME);
    QVariantMap map = read_download_settings(settings);
    map.insert(DOWNLOAD_DIR, download_dir_setting(settings, option_from_map(map, Opt::AudioOnly).toBool()));
    return map;
}

// All checks come before the first change to the queue, so one bad address among several adds none
// of them. The ids that come back include rows that were there before, and nothing is returned
// only when error has been filled.
std::optional<QList<quint64>> ServeQueue::add(const QueueRequest& request, QString* error) {
    if (request.urls.isEmpty()) {
        *error = tr_queue("Give at least one web address.");
        return std::nullopt;
    }
    for (const QString& url : request.urls) {
        if (!is_web_address(url)) {
            *error = tr_queue("Not a web address: %1").arg(url);
            return std::nullopt;
        }
    }
    QVariantMap options;
    if (!request.preset.isEmpty()) {
        const auto with = download_settings_with_preset(_current_settings(), request.preset, error);
        if (!with)
            return std::nullopt;
        options = *with;
    }
    const ItemChoices& c = request.choices;
    if (!c.format_id.isEmpty() && !FORMAT_ID.match(c.format_id).hasMatch()) {
        *error = tr_queue("The format \u201c%1\u201d is not a format id of the site.").arg(c.format_id);
        return std::nullopt;
    }
    if (!c.playlist_items.isEmpty() && !ENTRIES.match(c.playlist_items).hasMatch()) {
        *error = tr_queue("The entries \u201c%1\u201d are not a list such as 1-3,7.").arg(c.playlist_items);
        return std::nullopt;
    }
    if (const auto problem = name_template_problem(c.name_template)) {
        *error = *problem;
        return std::nullopt;
    }
    // Without a choice in the request, the choices an existing row already has are left alone.
    const bool chosen = !c.format_id.isEmpty() || !c.playlist_items.isEmpty() || !c.name_template.isEmpty();
    QList<quint64> ids;
    for (const QString& url : request.urls) {
        if (_queue.add_from({url}, options, QString()) == 0) {
            // A finished or failed row of the same address waits again.
            const QueueItem* item = _queue.find_url(url);
            if (item == nullptr)
                continue;
            // A row that has a job in the running batch is left as it is, since that job reports
            // its own state.
            if (_job_index(item->id) < 0 &&
                (item->state == ItemState::Failed || item->state == ItemState::Cancelled ||
                 item->state == ItemState::Done || item->state == ItemState::Skipped)) {
                _queue.set_state(item->id, ItemState::Waiting);
                if (item->state == ItemState::Done || item->state == ItemState::Skipped)
                    _queue.set_again(item->id, true);
            }
        }
        // Looked up for a new row and for one already queued, so the caller gets an id in both
        // cases.
        const QueueItem* item = _queue.find_url(url);
        if (item == nullptr)
            continue;
        if (chosen && _job_index(item->id) < 0)
            _queue.set_choices(item->id, c);
        ids << item->id;
    }
    _queue.flush();
    _start_when_idle();
    return ids;
}

// True means that the removal was accepted, which is not yet that the row is gone. Rows with
// running jobs are marked in _remove_when_ended, and _on_item_ended or _on_playlist_finished takes
// them out. Other rows go at once, with their staging folder.
bool ServeQueue::remove(quint64 id) {
    const int row = _queue.row_of(id);
    if (row < 0)
        return false;
    if (PlaylistRun* run = _playlists.value(id); run != nullptr && run->active()) {
        // Its entries stop; the row goes once the playlist's round has ended.
        _remove_when_ended.insert(id);
        // From the last job to the first, because remove_job takes jobs out by index: going
        // upwards would step over the job that moves into the freed place.
        for (int index = _runner.size() - 1; index >= 0; --index) {
            if (static_cast<DownloadJob*>(_runner.job(index))->id() != id)
                continue;
            if (_runner.job(index)->state() == JobState::Waiting)
                _runner.remove_job(index);
            else if (_runner.job(index)->state() == JobState::Running)
                _runner.cancel_job(index);
        }
        run->stop();
        return true;
    }
    const int index = _job_index(id);
    if (index >= 0 && _runner.job(index)->state() == JobState::Running) {
        // The engine may still be writing to the staging folder, so folder and row wait until the
        // job has ended.
        _remove_when_ended.insert(id);
        _runner.cancel_job(index);
        return true;
    }
    // Taken out of the runner first, or it would later start a job whose row no longer exists.
    if (index >= 0 && _runner.job(index)->state() == JobState::Waiting)
        _runner.remove_job(index);
    const QString staging = _queue.at(row).staging;
    if (!staging.isEmpty())
        QDir(staging).removeRecursively();
    _queue.remove_rows({row});
    _queue.flush();
    return true;
}

// True says that the id is known, not that something was restarted: a finished row also gives true
// and stays as it is.
bool ServeQueue::retry(quint64 id) {
    const QueueItem* item = _queue.find(id);
    if (item == nullptr)
        return false;
    if (item->state != ItemState::Failed && item->state != ItemState::Cancelled &&
        item->state != ItemState::Interrupted)
        return true; // waiting or running already: nothing to do
    _queue.set_state(id, ItemState::Waiting);
    _start_when_idle();
    return true;
}

// With a batch running, a paused one is asked to go on and waiting rows join it. Otherwise a new
// batch is started.
bool ServeQueue::start(QString* error) {
    if (_runner.running()) {
        _runner.resume_now();
        _start_when_idle();
        return true;
    }
    QList<quint64> ids = _runnable();
    // Failed and cancelled rows get another try only when nothing else is waiting. With one
    // waiting and two failed rows, the first call starts the one, and a call after that batch
    // starts the two.
    if (ids.isEmpty()) {
        for (int row = 0; row < _queue.size(); ++row) {
            const QueueItem& item = _queue.at(row);
            if (item.state == ItemState::Failed || item.state == ItemState::Cancelled) {
                _queue.set_state(item.id, ItemState::Waiting);
                ids << item.id;
            }
        }
    }
    if (ids.isEmpty()) {
        *error = tr_queue("Add at least one URL to the queue.");
        return false;
    }
    return _run(ids, error);
}

void ServeQueue::cancel() {
    if (_runner.running())
        _runner.cancel();
}

// Interrupted rows count as waiting, which is how downloads cut off by a stop are resumed. Rows
// with a job are left out, so that a row does not get a second one.
QList<quint64> ServeQueue::_runnable() const {
    QList<quint64> ids;
    for (int row = 0; row < _queue.size(); ++row) {
        const QueueItem& item = _queue.at(row);
        if ((item.state == ItemState::Waiting || item.state == ItemState::Interrupted) &&
            _job_index(item.id) < 0)
            ids << item.id;
    }
    return ids;
}

// May be called whenever something could have become ready: it returns without effect when the
// service is stopping, a count is under way or no row can run.
void ServeQueue::_start_when_idle() {
    // Counting playlists: what is added meanwhile starts once they are counted.
    if (_stopping || _inspection->running())
        return;
    const QList<quint64> ids = _runnable();
    if (ids.isEmpty())
        return;
    if (_runner.running()) {
        // When one of the ids is a playlist to count, none of them starts yet. With playlist 4 and
        // single address 5, row 4 becomes Inspecting and 5 stays Waiting; _on_inspected sets 4
        // back to Waiting and calls here again, and both then get their jobs.
        if (_inspect(ids))
            return;
        // Added while a batch runs: they join it, as a subscription's entries do.
        const int lanes = std::max(1, read_option(QSettings(ORG_NAME, APP_NAME), Opt::Parallel).toInt());
        // These jobs share the running batch's _batch, so they use the options and the output
        // folder it was started with.
        for (quint64 id : ids) {
            if (const QueueItem* item = _queue.find(id)) {
                for (auto& job : _jobs_for(*item))
                    _runner.add(std::move(job), lanes);
            }
        }
        return;
    }
    QString error;
    if (!_run(ids, &error))
        emit note(error);
}

// Builds the shared context for a batch and starts it. Settings that do not convert, or an output
// folder that cannot be made, fill error before a job exists. True can also mean that playlists
// are being counted; _on_inspected then leads here a second time, and the context is built anew.
bool ServeQueue::_run(const QList<quint64>& ids, QString* error) {
    const QVariantMap settings = _current_settings();
    OptionProblem problem;
    const auto built = download_options_from_settings(settings, &problem);
    if (!built) {
        *error = problem.text;
        return false;
    }
    auto b = std::make_shared<DownloadBatchContext>();
    b->options = *built;
    if (!QDir().mkpath(b->options.outdir)) {
        *error = tr_queue("The output folder cannot be made: %1").arg(b->options.outdir);
        return false;
    }
    b->clean_tags = clean_tags_from_settings(settings);
    if (const auto archive = archive_path_for(settings, _folder)) {
        // A batch still runs when the archive cannot be prepared; archive_path is then just not
        // set from it.
        if (prepare_archive(*archive))
            b->options.archive_path = *archive;
    }
    b->history = &_history;
    b->mark_start();
    // Set before _inspect and _jobs_for, which both read the options through it.
    _batch = b;
    // Playlists are counted first, as the window does; the batch starts when they are.
    if (_inspect(ids))
        return true;
    std::vector<std::unique_ptr<BatchJob>> jobs;
    for (quint64 id : ids) {
        if (const QueueItem* item = _queue.find(id)) {
            for (auto& job : _jobs_for(*item))
                jobs.push_back(std::move(job));
        }
    }
    const QSettings s(ORG_NAME, APP_NAME);
    // Both times must be readable for a window to apply. In the other cases it is cleared, since
    // the runner is reused and could still hold the window of an earlier batch.
    if (read_option(s, Opt::ScheduleEnabled).toBool()) {
        const auto from = time_of(read_option(s, Opt::ScheduleFrom));
        const auto to = time_of(read_option(s, Opt::ScheduleTo));
        _runner.set_window(from && to ? std::optional<TimeWindow>(TimeWindow{*from, *to}) : std::nullopt);
    } else {
        _runner.set_window(std::nullopt);
    }
    const qint64 first = read_option(s, Opt::BackOffSeconds).toInt() * 1000LL;
    // The second value is the longest pause, 30 minutes or the first pause if that is longer: 30 s
    // gives 30000 and 1800000 ms, while 3600 s gives 3600000 for both.
    _runner.set_back_off(first, std::max(first, LONGEST_PAUSE_MS));
    const int lanes = std::max(1, read_option(s, Opt::Parallel).toInt());
    return _runner.start(std::move(jobs), lanes);
}

// Returns whether a count was started; if so, the caller must stop and leave the rest to
// _on_inspected.
bool ServeQueue::_inspect(const QList<quint64>& ids) {
    QStringList urls;
    QList<quint64> counted;
    for (quint64 id : ids) {
        const QueueItem* item = _queue.find(id);
        // A playlist that is already in _listed is not counted again, which is what lets the
        // second pass through _run go on to make jobs.
        if (item != nullptr && wants_inspection(*item) && !_listed.contains(item->url)) {
            urls << item->url;
            counted << id;
        }
    }
    if (urls.isEmpty())
        return false;
    // In this state _runnable passes over the rows, so they cannot be started while they are
    // counted.
    for (quint64 id : std::as_const(counted))
        _queue.set_state(id, ItemState::Inspecting);
    _inspection->start(urls, _batch->options.audio_only, _abilities.impersonation);
    return true;
}

void ServeQueue::_on_inspected() {
    const QHash<QString, PlaylistListing>& listed = _inspection->listed();
    // Added to what is there instead of replacing it, because playlists of a batch that is still
    // running may be in _listed too.
    for (auto it = listed.cbegin(); it != listed.cend(); ++it)
        _listed.insert(it.key(), it.value());
    // Nobody is there to be asked about a large playlist: it is downloaded at the polite pace.
    for (const InspectionRecord& r : _inspection->large())
        _large.insert(r.url);
    if (!_inspection->error().isEmpty())
        emit note(tr_queue("The playlist %1 could not be counted; it is downloaded as one item: %2")
                      .arg(_inspection->failed_url(), _inspection->error().simplified()));
    // Rows are found by their state and not by a remembered list, so one removed during the count
    // needs no care.
    for (int row = 0; row < _queue.size(); ++row) {
        if (_queue.at(row).state == ItemState::Inspecting)
            _queue.set_state(_queue.at(row).id, ItemState::Waiting);
    }
    _start_when_idle();
}

// Makes one job for a single address and one job per entry still to do for a counted playlist. The
// list can be empty, when a playlist has nothing left.
std::vector<std::unique_ptr<BatchJob>> ServeQueue::_jobs_for(const QueueItem& item) {
    // A copy is needed: _staging_for changes the queue the reference points into, and the
    // functions captured below are called long after this one has returned.
    const QueueItem chosen = item;
    const QString staging = _staging_for(chosen);
    std::vector<std::unique_ptr<BatchJob>> jobs;
    const auto listed = _listed.constFind(chosen.url);
    // playlist_run_for may also decline a listed address; it is then downloaded by the single job
    // further down.
    if (auto made = listed == _listed.cend() ? nullptr : playlist_run_for(_batch, chosen, *listed, staging)) {
        // Its entries run as jobs of their own; the row shows and keeps what became of them.
        PlaylistRun* run = made.release();
        // The unique_ptr has let go, so the parent owns the run from here until it is replaced or
        // dropped through deleteLater.
        run->setParent(this);
        // A function and not a fixed value, so that the per-item settings are read at the moment
        // the options are asked for.
        run->set_options_source([this, chosen, staging] { return _item_request(chosen, staging); });
        if (PlaylistRun* before = _playlists.value(chosen.id))
            before->deleteLater();
        _playlists.insert(chosen.id, run);
        connect(run, &PlaylistRun::changed, this, [this, run] {
            // A run that was replaced can still send signals; the comparison keeps it from writing
            // over the row of its successor. _on_playlist_finished makes the same test.
            if (_playlists.value(run->id()) == run)
                show_playlist_row(_queue, *run);
        });
        connect(run, &PlaylistRun::finished, this, [this, run](JobState state, const QString& text) {
            _on_playlist_finished(run, state, text);
        });
        jobs = run->make_jobs();
        for (const auto& job : jobs)
            connect(static_cast<DownloadJob*>(job.get()), &DownloadJob::notice, this, &ServeQueue::note);
        // With no job there is nothing that could report an end later, so the row is finished
        // here.
        if (jobs.empty())
            end_playlist_row(_queue, *run, JobState::Done, QString()); // every entry was done before
        else
            _queue.set_entries(chosen.id, chosen.entries_done, chosen.files, run->entry_lines());
        return jobs;
    }
    auto job = std::make_unique<DownloadJob>(_batch, chosen.id, chosen.url, _item_request(chosen, staging));
    job->set_options_source([this, chosen, staging] { return _item_request(chosen, staging); });
    if (const QString from = _subscription_of(chosen); !from.isEmpty()) {
        QJsonObject fields;
        // This field in the history record is what podcast_episodes later compares with the
        // subscription's address; without it the download would not appear in the feed.
        fields.insert(RECORD_SUBSCRIPTION, from);
        job->set_record_fields(fields);
    }
    const quint64 id = chosen.id;
    connect(job.get(), &DownloadJob::engine_event, this,
            [this, id](const QJsonObject& event) { _on_item_event(id, event); });
    connect(job.get(), &DownloadJob::notice, this, &ServeQueue::note);
    jobs.push_back(std::move(job));
    return jobs;
}

void ServeQueue::_on_playlist_finished(PlaylistRun* run, JobState state, const QString& text) {
    const quint64 id = run->id();
    if (_playlists.value(id) != run)
        return;
    end_playlist_row(_queue, *run, state, text);
    // remove tells whether the id was in the set and clears it in one step. The folder goes before
    // the row, because the row holds its path.
    if (_remove_when_ended.remove(id)) {
        const int row = _queue.row_of(id);
        if (row >= 0) {
            if (!_queue.at(row).staging.isEmpty())
                QDir(_queue.at(row).staging).removeRecursively();
            _queue.remove_rows({row});
        }
    }
    _queue.flush();
}

void ServeQueue::_drop_playlists() {
    // Their jobs may still be the senders of the signal that led here.
    for (PlaylistRun* run : std::as_const(_playlists))
        run->deleteLater();
    // The counts serve one batch. The next one lists its playlists afresh and so sees entries
    // added since.
    _playlists.clear();
    _listed.clear();
    _large.clear();
}

// Joins what was fixed when the batch began, the item's own choices and the settings of this
// moment. An address in _large is marked, so that a big playlist runs at the slower pace.
DownloadOptions ServeQueue::_item_request(const QueueItem& item, const QString& staging) const {
    ItemStart start = read_item_start(QSettings(ORG_NAME, APP_NAME), _abilities);
    start.staging_dir = staging;
    start.clean_tags = _batch->clean_tags;
    start.large_playlist = _large.contains(item.url);
    return item_download_options(_batch->options, item, start);
}

QString ServeQueue::_staging_for(const QueueItem& item) {
    // Made absolute and cleaned, so that two spellings of one folder, such as /a/b and /a/./b,
    // compare as equal.
    const QString outdir = QDir::cleanPath(QFileInfo(_batch->options.outdir).absoluteFilePath());
    // The same folder as last time, so that the engine continues its partial file.
    if (!item.staging.isEmpty() && QDir::cleanPath(QFileInfo(item.staging).absolutePath()) == outdir)
        return item.staging;
    // Reached when the output folder has changed: with the staging folder in /a and output now
    // going to /b, the partial files in /a are given up and the download starts over in /b.
    if (!item.staging.isEmpty())
        QDir(item.staging).removeRecursively();
    QString name;
    do {
        name = outdir + QStringLiteral("/.orvella-download-") +
               QString::number(QRandomGenerator::global()->generate64(), 36);
    } while (QFileInfo::exists(name));
    // The folder is not made here; its name is stored in the row, which is how begin() knows to
    // keep it and how a later batch finds the partial file.
    _queue.set_staging(item.id, name);
    return name;
}

// The address of the subscription an item was queued for; empty for one added by hand.
QString ServeQueue::_subscription_of(const QueueItem& item) const {
    const auto it = _entries.constFind(item.url);
    if (it != _entries.constEnd())
        return it->subscription;
    if (item.source.isEmpty())
        return QString();
    // Queued before a restart: known by the name the row shows.
    for (const Subscription& s : _subscriptions.items()) {
        // Must build the name in the same way as _queue_entries does for the row's source, or
        // entries queued before a restart lose their subscription.
        if ((s.title.isEmpty() ? s.url : s.title) == item.source)
            return s.url;
    }
    return QString();
}

// The index is good only until jobs are removed, so it is looked up again for each use. For a
// playlist, whose jobs share one id, it is that of the first. Without a running batch the answer
// is -1, even if the runner still holds old jobs.
int ServeQueue::_job_index(quint64 id) const {
    if (!_runner.running())
        return -1;
    for (int index = 0; index < _runner.size(); ++index) {
        // The cast holds as long as _jobs_for puts nothing but DownloadJob objects into the
        // runner.
        if (static_cast<DownloadJob*>(_runner.job(index))->id() == id)
            return index;
    }
    return -1;
}

void ServeQueue::_connect_runner() {
    connect(&_runner, &BatchRunner::job_started, this, [this](int index, const QString&) {
        const quint64 id = static_cast<DownloadJob*>(_runner.job(index))->id();
        // Several entries of a playlist may run at once, so its row is drawn from the whole run
        // and not from the job that just started.
        if (const PlaylistRun* run = _playlists.value(id))
            show_playlist_row(_queue, *run);
        else
            _queue.set_state(id, ItemState::Downloading);
    });
    connect(&_runner, &BatchRunner::job_finished, this, &ServeQueue::_on_item_ended);
    connect(&_runner, &BatchRunner::batch_finished, this, &ServeQueue::_on_batch_finished);
    connect(&_runner, &BatchRunner::job_paused, this, [this](int index, qint64 remaining) {
        _queue.set_state(
            static_cast<DownloadJob*>(_runner.job(index))->id(), ItemState::Paused,
            QCoreApplication::translate("orvella::DownloaderPage", "Paused by the site \u2014 retrying in %1")
                .arg(countdown_text(remaining)));
    });
    connect(&_runner, &BatchRunner::job_interrupted, this, [this](int index) {
        _queue.set_state(static_cast<DownloadJob*>(_runner.job(index))->id(), ItemState::Interrupted);
    });
}

// Connected for single addresses; the entries of a counted playlist report through their
// PlaylistRun instead.
void ServeQueue::_on_item_event(quint64 id, const QJsonObject& event) {
    const QString state = event.value(QStringLiteral("status")).toString();
    if (state == QLatin1String("downloading")) {
        const QueueItem* item = _queue.find(id);
        // An event without a percentage keeps the one shown last, so the bar does not fall back to
        // 0 in between.
        _queue.set_progress(id, item_percent(event).value_or(item ? item->percent : 0),
                            download_detail(event));
    } else if (state == QLatin1String("finished")) {
        // The engine's "finished" ends the transfer of a file, not the item: merging or converting
        // may follow, and the row is closed by _on_item_ended.
        _queue.set_state(
            id, ItemState::PostProcessing,
            with_entry(QCoreApplication::translate("orvella::DownloaderPage", "Post-processing\u2026"),
                       event));
    } else if (state == QLatin1String("postprocessing") &&
               event.value(QStringLiteral("stage")).toString() == QLatin1String("started")) {
        _queue.set_state(
            id, ItemState::PostProcessing,
            with_entry(postprocessor_phase(event.value(QStringLiteral("postprocessor")).toString()), event));
    }
}

void ServeQueue::_on_item_ended(int index, JobState state, const QString& text) {
    const auto* job = static_cast<DownloadJob*>(_runner.job(index));
    const quint64 id = job->id();
    // An entry of a playlist: its playlist shows what became of it.
    if (_playlists.contains(id))
        return;
    show_job_end(_queue, *job, state, text);
    // Done and Skipped count as success, Failed as failure. A cancelled job records no outcome and
    // stays in _entries, so that a later try can still be credited to its subscription.
    if (state == JobState::Done || state == JobState::Skipped || state == JobState::Failed) {
        const auto it = _entries.constFind(job->url());
        if (it != _entries.constEnd()) {
            // The subscription may have been removed while its entry was downloading; the mapping
            // is then just erased.
            if (Subscription* s = _subscriptions.find(it->subscription))
                record_entry_outcome(*s, it->entry, state != JobState::Failed);
            _entries.erase(it);
            _save_subscriptions();
        }
    }
    // Completes a remove() that came while the job was running.
    if (_remove_when_ended.remove(id)) {
        const int row = _queue.row_of(id);
        if (row >= 0) {
            if (!_queue.at(row).staging.isEmpty())
                QDir(_queue.at(row).staging).removeRecursively();
            _queue.remove_rows({row});
        }
    }
    _queue.flush();
}

void ServeQueue::_on_batch_finished(const BatchSummary& jobs) {
    // Entries that never started end their playlist's round with it.
    if (jobs.was_cancelled) {
        for (PlaylistRun* run : std::as_const(_playlists))
            run->stop();
    }
    // Has to come before _drop_playlists, because the summary reads the playlists to count queue
    // items instead of single jobs.
    const BatchSummary summary = item_summary(jobs, _runner, _playlists, _queue);
    _drop_playlists();
    if (summary.was_cancelled && _batch)
        _batch->clean_new_files();
    emit note(tr_queue("Queue finished: %1 of %2 done, %3 skipped, %4 failed, %5 cancelled.")
                  .arg(summary.done)
                  .arg(summary.total)
                  .arg(summary.skipped)
                  .arg(summary.failed)
                  .arg(summary.cancelled));
    _queue.flush();
    _history.flush();
    // Items added as the batch ended start now.
    QTimer::singleShot(0, this, [this] {
        // Put off to the next turn of the event loop, so that the runner is done with this signal
        // before a new batch is started in it. It is asked again there, since something else may
        // have started a batch by then.
        if (!_runner.running())
            _start_when_idle();
    });
}

// ---- history ----

QJsonArray ServeQueue::history_json(const QString& query, const QString& type) const {
    QJsonArray out;
    const QString q = query.trimmed();
    for (const QJsonValue value : _history.records()) {
        QJsonObject record = value.toObject();
        if (!type.isEmpty() && record.value(QStringLiteral("type")).toString() != type)
            continue;
        if (!q.isEmpty()) {
            // The line breaks keep a query from matching across two fields: "ab" is not found
            // where the url ends in a and the file name starts with b.
            const QString haystack = record.value(QStringLiteral("url")).toString() + QLatin1Char('\n') +
                                     record.value(QStringLiteral("filename")).toString() + QLatin1Char('\n') +
                                     record.value(QStringLiteral("title")).toString();
            if (!haystack.contains(q, Qt::CaseInsensitive))
                continue;
        }
        // Old records get their derived id here, so a client can name any of them to history_file.
        record.insert(QStringLiteral("id"), record_id(record));
        const QString path = record.value(QStringLiteral("filepath")).toString();
        record.insert(QStringLiteral("file"), !path.isEmpty() && QFileInfo(path).isFile());
        out.append(record);
    }
    return out;
}

// Turns an id into a path taken from the record itself. An unknown id and a file that is gone both
// give nothing.
std::optional<QString> ServeQueue::history_file(const QString& id) const {
    for (const QJsonValue value : _history.records()) {
        const QJsonObject record = value.toObject();
        if (record_id(record) != id)
            continue;
        const QString path = record.value(QStringLiteral("filepath")).toString();
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

// ---- subscriptions ----

QJsonArray ServeQueue::subscriptions_json() const {
    QJsonArray out;
    for (const Subscription& s : _subscriptions.items()) {
        QJsonObject o;
        o.insert(QStringLiteral("id"), subscription_id(s.url));
        o.insert(QStringLiteral("url"), s.url);
        o.insert(QStringLiteral("title"), s.title.isEmpty() ? s.url : s.title);
        o.insert(QStringLiteral("last_checked"), s.last_checked);
        o.insert(QStringLiteral("last_error"), s.last_error);
        o.insert(QStringLiteral("hint"), s.last_error.isEmpty() ? QString() : error_hint(s.last_error));
        o.insert(QStringLiteral("new"), s.found);
        o.insert(QStringLiteral("known"), static_cast<int>(s.known.size()));
        o.insert(QStringLiteral("podcast"), s.podcast);
        // The address contains the feed's key, and the field is there only while the feed is on.
        if (s.podcast)
            o.insert(QStringLiteral("feed"), podcast_feed_path(s));
        out.append(o);
    }
    return out;
}

// A subscription without options of its own follows the settings as they are now.
QVariantMap ServeQueue::_options_for(const Subscription& subscription) const {
    return subscription.options.isEmpty() ? _current_settings() : subscription.options;
}

// True means that the listing has begun, not that the address is followed yet. The outcome comes
// later: a refused address gives a note, an accepted one is stored and its newest entries are
// queued, and subscriptions_changed is sent in both cases.
bool ServeQueue::subscribe(const QString& url, int latest, bool podcast, QString* error) {
    if (!is_web_address(url)) {
        *error = tr_queue("\u201c%1\u201d is not a web address. Give the address of a channel or a playlist.")
                     .arg(url);
        return false;
    }
    if (_subscriptions.find(url) != nullptr) {
        *error = tr_queue("This address is followed already:\n%1").arg(url);
        return false;
    }
    // A negative number becomes 0, and one that is too large the maximum, without an error.
    latest = std::clamp(latest, 0, FEED_LATEST_MAX);
    const CookieSettings cookies = read_cookie_settings(QSettings(ORG_NAME, APP_NAME));
    auto* worker = new FeedListWorker(url, cookies.path, cookies.from_browser);
    worker->cookie_browser = cookies.browser;
    connect(worker, &FeedListWorker::listed, this, [this, latest, podcast](const FeedListing& listing) {
        if (_stopping)
            return;
        if (!listing.error.isEmpty()) {
            emit note(tr_queue("Not added: %1").arg(listing.error.simplified()));
            emit subscriptions_changed();
            return;
        }
        // Tested a second time, because the same address may have been added by another call while
        // this one was being listed.
        if (_subscriptions.find(listing.url) != nullptr)
            return;
        Subscription s;
        s.url = listing.url;
        s.title = listing.title.isEmpty() ? listing.url : listing.title;
        s.added = QDateTime::currentMSecsSinceEpoch();
        set_podcast(s, podcast);
        apply_listing(s, listing, s.added);
        const QList<FeedEntry> newest = take_latest(s, listing, latest);
        s.found = static_cast<int>(newest.size());
        _subscriptions.add(s);
        _save_subscriptions();
        // Found again, so that the entries are queued for the subscription in the store and not
        // for the local s.
        _queue_entries(*_subscriptions.find(s.url), newest);
        emit subscriptions_changed();
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Tracked before it starts, so that stop() can reach it at any time; it deletes itself once
    // its thread has finished.
    _tracker.track(worker);
    worker->start();
    return true;
}

// Entries already queued from the subscription stay in the queue. The function returns right after
// the removal, since the loop must not go on over a changed list.
bool ServeQueue::unsubscribe(const QString& id) {
    for (const Subscription& s : _subscriptions.items()) {
        if (subscription_id(s.url) == id) {
            const QString url = s.url; // the entry goes with the removal
            _subscriptions.remove(url);
            _save_subscriptions();
            emit subscriptions_changed();
            return true;
        }
    }
    return false;
}

bool ServeQueue::set_podcast_feed(const QString& id, bool on) {
    for (Subscription& s : _subscriptions.items()) {
        if (subscription_id(s.url) == id) {
            // Asking for the state the feed already has saves nothing and sends no signal.
            if (s.podcast != on) {
                set_podcast(s, on);
                _save_subscriptions();
                emit subscriptions_changed();
            }
            return true;
        }
    }
    return false;
}

// An unknown id, a feed that is off and a wrong key give the same empty answer. What comes back on
// success is a copy, which later changes to the store do not touch.
std::optional<Subscription> ServeQueue::podcast(const QString& id, const QString& key) const {
    for (const Subscription& s : _subscriptions.items()) {
        if (subscription_id(s.url) == id && s.podcast && !key.isEmpty() &&
            same_secret(key.toUtf8(), s.feed_key.toUtf8()))
            return s;
    }
    return std::nullopt;
}

QList<PodcastEpisode> ServeQueue::podcast_episodes(const Subscription& subscription) const {
    // record_id is handed on so that the ids in the feed are the ones history_file understands.
    return orvella::podcast_episodes(_history.records(), subscription.url, &record_id);
}

// False when a check is already running or nothing is followed. The results arrive one feed at a
// time in _on_listed.
bool ServeQueue::check_subscriptions() {
    if (_stopping || _checker->running() || _subscriptions.items().isEmpty())
        return false;
    QStringList urls;
    for (const Subscription& s : _subscriptions.items())
        urls << s.url;
    const CookieSettings cookies = read_cookie_settings(QSettings(ORG_NAME, APP_NAME));
    _checker->set_cookies(cookies.path, cookies.from_browser);
    _checker->set_cookie_browser(cookies.browser);
    // Counted anew from each check, so that one asked for by hand puts off the next automatic one.
    _restart_interval();
    return _checker->check(urls);
}

void ServeQueue::_on_listed(const FeedListing& listing) {
    Subscription* s = _subscriptions.find(listing.url);
    if (s == nullptr)
        return; // removed while it was listed
    // Applied for a failed listing as well, before the return below; a failure queues no entries
    // and leaves the count of new ones alone.
    apply_listing(*s, listing, QDateTime::currentMSecsSinceEpoch());
    if (!listing.error.isEmpty())
        return;
    // The archive's keys go into the comparison, so that an entry downloaded earlier in another
    // way is not taken for new.
    const auto archive = archive_path_for(_options_for(*s), _folder);
    const QList<FeedEntry> fresh =
        new_entries(*s, listing, archive ? read_archive_keys(*archive) : QSet<QString>());
    s->found = static_cast<int>(fresh.size());
    _queue_entries(*s, fresh);
}

void ServeQueue::_queue_entries(Subscription& subscription, const QList<FeedEntry>& entries) {
    if (entries.isEmpty())
        return;
    QStringList urls;
    for (const FeedEntry& e : entries) {
        urls << e.url;
        // Noted before the rows are started: _jobs_for asks for the subscription when it makes the
        // job, and _on_item_ended uses the entry's id to record the outcome.
        _entries.insert(e.url, {subscription.url, e.id});
        // An entry that failed before is tried again at the next check.
        const QueueItem* item = _queue.find_url(e.url);
        if (item && _job_index(item->id) < 0 &&
            (item->state == ItemState::Failed || item->state == ItemState::Cancelled))
            _queue.set_state(item->id, ItemState::Waiting);
    }
    // The subscription's name becomes the row's source, by which _subscription_of recognises the
    // row after a restart, when _entries is empty.
    _queue.add_from(urls, subscription.options,
                    subscription.title.isEmpty() ? subscription.url : subscription.title);
    _queue.flush();
    _start_when_idle();
}

void ServeQueue::_save_subscriptions() {
    // A store marked read-only is left untouched, and without a note, as begin() has already
    // passed on its notice.
    if (_subscriptions.read_only())
        return;
    if (!_subscriptions.save())
        emit note(_subscriptions.notice());
}

void ServeQueue::_restart_interval() {
    bool ok = false;
    const int hours =
        QSettings(ORG_NAME, APP_NAME).value(FEED_INTERVAL_KEY, DEFAULT_INTERVAL_HOURS).toInt(&ok);
    // A value that is no number counts as 6 hours, 0 becomes 1 and 500 becomes 168. The longest,
    // 604800000 ms, still fits the int that QTimer takes.
    const qint64 ms = std::clamp(ok ? hours : DEFAULT_INTERVAL_HOURS, 1, 168) * MS_PER_HOUR;
    _interval.start(static_cast<int>(std::min<qint64>(ms, INT_MAX)));
}

} // namespace orvella
