/*
 * Runs the program without a window: it picks one mode from the arguments, does the downloads,
 * conversions, subscription check or timer change, and returns an exit code. run_command_line()
 * calls run_request(), which checks how the options combine and calls the mode's function. Plain
 * downloads and new subscription entries meet in run_downloads(), which drives a batch runner
 * under a local event loop. Signals enter that loop through Interrupt, and Reporter keeps event
 * lines and the live progress line apart. An exception in an event handler is caught by notify(),
 * stored in `handler_failure`, and turned into the exit code at the very end.
 */
#include "core/cli/command_line.h"

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <QSettings>
#include <QSocketNotifier>
#include <QThread>

#include "core/batch/batch_runner.h"
#include "core/batch/convert_job.h"
#include "core/batch/download_job.h"
#include "core/batch/feed_check.h"
#include "core/batch/playlist_run.h"
#include "core/constants.h"
#include "core/convert/converter_worker.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/engine/download_archive.h"
#include "core/engine/download_worker.h"
#include "core/engine/engine_worker.h"
#include "core/engine/item_info.h"
#include "core/options/convert_request.h"
#include "core/options/download_request.h"
#include "core/options/presets.h"
#include "core/platform/environment.h"
#include "core/platform/json_file.h"
#include "core/platform/process.h"
#include "core/platform/service_files.h"
#include "core/platform/single_instance.h"
#include "core/platform/user_timer.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/download_queue.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "core/stores/subscriptions.h"
#include "core/text/address_text.h"
#include "core/text/cleaner.h"
#include "core/text/convert_hints.h"
#include "core/text/error_hints.h"
#include "core/text/live_text.h"
#include "core/text/error_text.h"

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace orvella {

namespace {

constexpr int STOP_WAIT_MS = 10000;
// Applies to connecting, writing and reading separately, so a hand-off can take up to 9 seconds in
// all.
constexpr int HAND_OFF_WAIT_MS = 3000;

// What the first exception a handler let out said; used on the main thread only.
QString handler_failure;

// Flushed line by line, so that output sent to a pipe or a log appears at once instead of when the
// buffer is full.
void say(const QString& line) {
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

void complain(const QString& line) {
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

// Decides whether the live progress line is drawn. Its escape codes and rewrites would fill a log
// file or a pipe, so the answer is false for those, and on systems that are not Unix.
bool on_terminal() {
#if defined(Q_OS_UNIX)
    return isatty(fileno(stdout)) != 0;
#else
    return false;
#endif
}

// Ctrl+C (and a polite kill) reaches the event loop through a socket pair, as signal handlers
// may do next to nothing themselves. A `gentle` handler may take the first press (it returns
// true when it did, as a recording that is stopped and kept); the next one then interrupts.
class Interrupt : public QObject {
public:
    explicit Interrupt(std::function<void()> handler, std::function<bool()> gentle = {})
        : _handler(std::move(handler))
        , _gentle(std::move(gentle)) {
#if defined(Q_OS_UNIX)
        // Without the socket pair no handlers are installed, and the signals keep their default
        // effect of ending the process.
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, _fds) != 0)
            return;
        _notifier = new QSocketNotifier(_fds[1], QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, [this] {
            char c = 0;
            // A press sends one byte, and each activation reads one, so two quick presses are
            // handled as two. Once `_fired` is set, further bytes are read and dropped, so the
            // handler runs a single time.
            if (::read(_fds[1], &c, 1) > 0 && !_fired) {
                // The gentle handler is asked until it takes a press. When it returns false, the
                // same press goes straight on to the interrupt, so with nothing to stop gently the
                // first Ctrl+C already cancels.
                if (_gentle && !_gentled && _gentle()) {
                    _gentled = true;
                    return;
                }
                _fired = true;
                _handler();
            }
        });
        struct sigaction action {};
        action.sa_handler = &Interrupt::_on_signal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls that the signal cut short carry on instead of failing with
        // EINTR in code that does not expect it.
        action.sa_flags = SA_RESTART;
        // Set before the handlers are installed, so that the first signal already finds the
        // descriptor.
        s_fd = _fds[0];
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
#endif
    }
    ~Interrupt() override {
#if defined(Q_OS_UNIX)
        // The default handling comes back before the descriptors are closed; otherwise a late
        // signal would write to a closed descriptor or to one reused for something else. From here
        // on, Ctrl+C ends the process directly.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        s_fd = -1;
        if (_notifier != nullptr) {
            ::close(_fds[0]);
            ::close(_fds[1]);
        }
#endif
    }
    bool fired() const {
        return _fired;
    }
    /// Whether the gentle handler took a press (and no later one interrupted).
    bool gentled() const {
        return _gentled && !_fired;
    }

private:
#if defined(Q_OS_UNIX)
    // write() is one of the few calls allowed in a signal handler. Taking locks, allocating memory
    // or calling Qt here could deadlock when the signal lands in the middle of such a call.
    static void _on_signal(int) {
        const char c = 1;
        if (s_fd >= 0) {
            const auto written = ::write(s_fd, &c, 1);
            (void)written;
        }
    }
    // A signal handler gets no object, so the descriptor is static. That allows one Interrupt at a
    // time: a second would take over the descriptor, and its destructor would remove the handling
    // for both.
    static inline int s_fd = -1;
    int _fds[2] = {-1, -1};
#endif
    QSocketNotifier* _notifier = nullptr;
    std::function<void()> _handler;
    std::function<bool()> _gentle;
    bool _fired = false;
    bool _gentled = false;
};

// Events of a running batch as lines, and on a terminal one line with every running item.
class Reporter {
public:
    Reporter()
        : _terminal(on_terminal()) {}

    // The progress line is erased, the text printed in its place, and the progress drawn again
    // below it; otherwise the text would be appended to the half-finished line.
    void line(const QString& text) {
        _clear();
        say(text);
        _draw();
    }
    void progress(int index, const QString& text) {
        if (!_terminal)
            return;
        _running[index] = text;
        _clear();
        _draw();
    }
    // Forgets the item without redrawing. Call it before line(), so that the redraw there already
    // leaves the item out.
    void done(int index) { _running.erase(index); }

private:
    void _clear() {
        if (_terminal && _drawn) {
            // Goes back to the first column and erases to the end of the line. This reaches a
            // single terminal row, which is one reason why _draw() limits the length of what it
            // prints.
            std::fputs("\r\x1b[K", stdout);
            _drawn = false;
        }
    }
    void _draw() {
        if (!_terminal || _running.empty())
            return;
        QStringList parts;
        for (const auto& [index, text] : _running)
            parts << text;
        // No line break is written, so the cursor stays on this line for _clear(). The explicit
        // flush is needed because a terminal's output is usually held back until a line ends.
        std::fputs(qPrintable(parts.join(QStringLiteral("  |  ")).left(200)), stdout);
        std::fflush(stdout);
        _drawn = true;
    }

    const bool _terminal;
    bool _drawn = false;
    // Ordered by job index, so the running items keep their places on the line while their texts
    // change.
    std::map<int, QString> _running;
};

// The error is reduced to one line by simplified(), which turns line breaks into spaces, so that a
// failure takes one line in a log. The hint is added when error_hint() knows the error.
QString failure_line(const QString& label, const QString& url, const QString& error) {
    const QString hint = error_hint(error);
    QString text = QCoreApplication::translate("orvella::CommandLine", "%1 Failed: %2: %3")
                       .arg(label, url, shown_error_text(error).simplified());
    if (!hint.isEmpty())
        text += QStringLiteral(" \u2014 ") + hint;
    return text;
}

// A failed conversion as the window's row tells it: plain words where FFmpeg's failure is a known
// one, followed by FFmpeg's own line (the window keeps that in a tooltip); else FFmpeg's first
// real error line rather than its whole output.
QString conversion_failure_text(const QString& error) {
    // Tries three forms in turn: the known hint, with FFmpeg's own line in brackets if there is
    // one; the first error line of the output; and, when none can be picked out, the whole output
    // on one line.
    if (const auto hint = convert_error_hint(error)) {
        if (hint->raw.isEmpty())
            return hint->hint;
        return QCoreApplication::translate("orvella::CommandLine", "%1 (FFmpeg: %2)")
            .arg(hint->hint, hint->raw.simplified());
    }
    const QString line = first_error_line(error).simplified();
    return line.isEmpty() ? error.simplified() : line;
}

// Runs download jobs to their end under the event loop; the exit code.
struct DownloadRequest {
    // Shared by the requests of one batch and by their jobs. After an interrupt run_downloads()
    // also cleans up new files through it.
    std::shared_ptr<DownloadBatchContext> context;
    QString url;
    DownloadOptions options;
    std::function<void(JobState)> ended;     // optional: told the outcome
    DownloadJob::OptionsSource source{};     // builds the options as the address starts
    std::shared_ptr<PlaylistRun> playlist{}; // its entries run as jobs of their own
};

// The batch's tally by address: a playlist's entries count as the one item they are, by how its
// round ended.
BatchSummary item_summary(const BatchSummary& jobs, const BatchRunner& runner,
                          const std::vector<size_t>& owner, const std::vector<DownloadRequest>& requests,
                          const std::map<size_t, JobState>& playlist_ends) {
    // Starts from the runner's summary so that its other fields are kept, then recounts the tally
    // from nothing. A playlist of 6 entries beside 2 single addresses is 8 jobs, but a total of 3.
    BatchSummary items = jobs;
    items.total = items.done = items.skipped = items.failed = items.cancelled = 0;
    auto add = [&items](JobState state) {
        ++items.total;
        switch (state) {
        case JobState::Done:
            ++items.done;
            break;
        case JobState::Skipped:
            ++items.skipped;
            break;
        case JobState::Failed:
            ++items.failed;
            break;
        case JobState::Cancelled:
        case JobState::Waiting:
        case JobState::Running:
            // A job that still waits or runs when the batch is over did not finish, and counts as
            // cancelled so that the counts add up to the total.
            ++items.cancelled;
            break;
        }
    };
    // `owner` maps a job's index in the runner to its request, which is right only while the jobs
    // were handed over in the order in which `owner` was filled.
    for (int index = 0; index < runner.size(); ++index) {
        if (!requests[owner[static_cast<size_t>(index)]].playlist)
            add(runner.job(index)->state());
    }
    for (size_t r = 0; r < requests.size(); ++r) {
        if (!requests[r].playlist)
            continue;
        const auto end = playlist_ends.find(r);
        // A playlist without a recorded end counts as cancelled. run_downloads() calls stop() on
        // the playlists first, so that a round left open still reports an end.
        add(end == playlist_ends.end() ? JobState::Cancelled : end->second);
    }
    return items;
}

int run_downloads(std::vector<DownloadRequest> requests, int lanes, WorkerTracker& tracker) {
    // A subscription check that found nothing new comes here with an empty list; it ends well and
    // prints no "Finished" line.
    if (requests.empty())
        return CLI_OK;
    BatchRunner runner(tracker);
    Reporter report;
    std::vector<std::unique_ptr<BatchJob>> jobs;
    std::vector<DownloadRequest> kept = requests;
    std::vector<size_t> owner; // the request of each job
    // How each playlist's round ended: it counts as the one item it is.
    std::map<size_t, JobState> playlist_ends;
    quint64 id = 1;
    auto watch = [&](BatchJob* batch_job) {
        auto* job = static_cast<DownloadJob*>(batch_job);
        // The index is that of the entry added to `owner` last, so owner.push_back() must come
        // before watch(): with the first job the size is 1 and the index 0.
        const int index = static_cast<int>(owner.size() - 1);
        QObject::connect(
            job, &DownloadJob::engine_event, job, [&report, index, &runner](const QJsonObject& event) {
                if (event.value(QStringLiteral("status")).toString() != QLatin1String("downloading"))
                    return;
                // An event that gives no percentage, as when the size is unknown, shows the last
                // one the job holds instead of dropping to 0.
                const int percent = download_percent(event).value_or(runner.job(index)->percent());
                report.progress(
                    index, QStringLiteral("[%1/%2] %3%").arg(index + 1).arg(runner.total()).arg(percent) +
                               QStringLiteral(" ") +
                               download_detail(event).section(QStringLiteral(" \u00b7 "), 1));
            });
        QObject::connect(job, &DownloadJob::notice, job,
                         [&report](const QString& line) { report.line(line); });
    };
    for (size_t r = 0; r < requests.size(); ++r) {
        DownloadRequest& request = requests[r];
        if (request.playlist) {
            for (auto& job : request.playlist->make_jobs()) {
                owner.push_back(r);
                watch(job.get());
                jobs.push_back(std::move(job));
            }
            // Connected before the runner starts, so that no round can end unheard. `r` is
            // captured by value because the loop variable moves on; everything else is a local
            // that lives until the function returns.
            QObject::connect(
                request.playlist.get(), &PlaylistRun::finished, request.playlist.get(),
                [&, r](JobState state, const QString& text) {
                    // Kept for item_summary(), which counts the playlist by this state and not by
                    // its entries.
                    playlist_ends[r] = state;
                    if (kept[r].ended)
                        kept[r].ended(state);
                    const QString& url = kept[r].url;
                    if (state == JobState::Failed)
                        report.line(failure_line(
                            QCoreApplication::translate("orvella::CommandLine", "Playlist"), url, text));
                    else
                        //: A playlist's outcome: %1 its address, %2 "6 of 6 done".
                        report.line(QCoreApplication::translate("orvella::CommandLine", "Playlist %1: %2")
                                        .arg(url, text));
                });
            continue;
        }
        auto job = std::make_unique<DownloadJob>(request.context, id++, request.url, request.options);
        // With a source the job can build its options anew when its turn comes; the options passed
        // above are those of the moment the batch was put together.
        if (request.source)
            job->set_options_source(request.source);
        owner.push_back(r);
        watch(job.get());
        jobs.push_back(std::move(job));
    }
    QObject::connect(&runner, &BatchRunner::job_started, &runner, [&](int index, const QString& label) {
        // An address can carry extra data for the engine after this marker. Only the part before
        // it is shown, while the job keeps the address whole.
        report.line(QCoreApplication::translate("orvella::CommandLine", "%1 Starting: %2")
                        .arg(label, kept[owner[static_cast<size_t>(index)]].url.section(
                                        QStringLiteral("#__youtubedl_smuggle="), 0, 0)));
    });
    QObject::connect(
        &runner, &BatchRunner::job_finished, &runner, [&](int index, JobState state, const QString& text) {
            const DownloadRequest& request = kept[owner[static_cast<size_t>(index)]];
            // What the outcome changes is kept before it is told; a playlist's when its round ends.
            if (request.ended && !request.playlist)
                request.ended(state);
            // Taken off the progress line before the outcome is printed, or the redraw in line()
            // would still show the finished item as running.
            report.done(index);
            const QString label = QStringLiteral("[%1/%2]").arg(index + 1).arg(runner.total());
            const QString& url = request.url;
            switch (state) {
            case JobState::Done: {
                const auto* job = static_cast<DownloadJob*>(runner.job(index));
                // The names of the saved files tell more than the job's closing text, which is the
                // fallback for a job that reports no files.
                const QStringList files = job->saved_files();
                report.line(QCoreApplication::translate("orvella::CommandLine", "%1 Done: %2")
                                .arg(label, files.isEmpty() ? text : files.join(QStringLiteral(", "))));
                break;
            }
            case JobState::Skipped:
                report.line(
                    QCoreApplication::translate("orvella::CommandLine", "%1 Skipped (already downloaded): %2")
                        .arg(label, url));
                break;
            case JobState::Failed:
                report.line(failure_line(label, url, text));
                break;
            case JobState::Cancelled:
                report.line(
                    QCoreApplication::translate("orvella::CommandLine", "%1 Cancelled: %2").arg(label, url));
                break;
            case JobState::Waiting:
            case JobState::Running:
                break;
            }
        });
    BatchSummary summary;
    QEventLoop loop;
    // Quitting has an effect only while the loop runs. A batch that ends inside start() would quit
    // too early, which is why running() is checked before exec().
    QObject::connect(&runner, &BatchRunner::batch_finished, &loop, [&](const BatchSummary& s) {
        summary = s;
        loop.quit();
    });
    // A live stream records until it ends: the first Ctrl+C stops the recordings and keeps what
    // they recorded, as Stop recording does, and cancels the other downloads; the next one cancels
    // everything.
    for (const auto& job : jobs) {
        // The index is worked out here from the job's place in the vector, while the vector still
        // holds the jobs; after start() has taken them over, that would no longer be possible.
        QObject::connect(
            static_cast<DownloadJob*>(job.get()), &DownloadJob::engine_event, &runner,
            [&report, &runner, index = &job - jobs.data()](const QJsonObject& event) {
                const QString label = QStringLiteral("[%1/%2]").arg(index + 1).arg(runner.total());
                const QString status = event.value(QStringLiteral("status")).toString();
                if (status == QLatin1String("recording"))
                    report.progress(
                        static_cast<int>(index),
                        label + QLatin1Char(' ') +
                            QCoreApplication::translate("orvella::CommandLine", "Recording %1")
                                .arg(recording_detail(
                                    event.value(QStringLiteral("elapsed_ms")).toInteger(),
                                    event.value(QStringLiteral("downloaded_bytes")).toInteger())));
                if (status != QLatin1String("live"))
                    return;
                report.line(QCoreApplication::translate("orvella::CommandLine",
                                                        "%1 Recording a live stream: Ctrl+C "
                                                        "stops it and keeps what was recorded.")
                                .arg(label));
            });
    }
    const auto stop_recordings = [&] {
        int recordings_stopped = 0;
        std::vector<int> others;
        for (int index = 0; index < runner.size(); ++index) {
            // stop_recording() tells by its result whether the job was recording. The others are
            // only collected at first, because they may not be touched until it is known that at
            // least one recording was stopped.
            if (runner.stop_recording(index))
                ++recordings_stopped;
            else
                others.push_back(index);
        }
        // Returning false hands the press on to the interrupt handler, which cancels the whole
        // batch. With one recording and two downloads, the recording is stopped and kept and the
        // other two are cancelled below.
        if (recordings_stopped == 0)
            return false;
        report.line(QCoreApplication::translate(
            "orvella::CommandLine",
            "Stopping the recording and keeping what was recorded; press Ctrl+C again to cancel it."));
        for (const int index : others)
            runner.cancel_job(index);
        return true;
    };
    // Declared after the runner and the reporter, so it is destroyed before them and its handlers
    // cannot run on objects that are gone.
    Interrupt interrupt([&runner] { runner.cancel(); }, stop_recordings);
    runner.start(std::move(jobs), lanes);
    if (runner.running())
        loop.exec();
    // Every engine and its children end, and the partial files go with their folders.
    tracker.stop_all(STOP_WAIT_MS);
    // Entries that never started end their playlist's round with it.
    for (const DownloadRequest& r : requests) {
        // stop() makes an open round emit `finished`, whose handler fills `playlist_ends` and
        // prints the playlist's line. It therefore has to come before the summary is worked out; a
        // round that has ended already ignores the call.
        if (r.playlist)
            r.playlist->stop();
    }
    summary = item_summary(summary, runner, owner, requests, playlist_ends);
    if (interrupt.fired()) {
        // Comes after stop_all(), as a worker that is still running could write new files behind
        // the cleaning.
        for (const DownloadRequest& r : requests)
            r.context->clean_new_files();
        report.line(QCoreApplication::translate(
            "orvella::CommandLine", "Interrupted: every download was stopped and its partial file removed."));
        return CLI_INTERRUPTED;
    }
    report.line(
        QCoreApplication::translate("orvella::CommandLine", "Finished: %1 of %2 done, %3 skipped, %4 failed.")
            .arg(summary.done)
            .arg(summary.total)
            .arg(summary.skipped)
            .arg(summary.failed));
    // Stopped recordings that were kept are a success; downloads that Ctrl+C cancelled are not.
    if (interrupt.gentled() && summary.failed == 0 && summary.cancelled > 0)
        return CLI_INTERRUPTED;
    // Cancelled downloads count against the result even without Ctrl+C: 3 done and 1 cancelled
    // return CLI_FAILED, while skipped ones do no harm.
    return summary.failed > 0 || summary.cancelled > 0 ? CLI_FAILED : CLI_OK;
}

// The batch's options of a map with what the whole program adds: archive, clean tags.
std::optional<std::pair<std::shared_ptr<DownloadBatchContext>, DownloadOptions>>
batch_for(const QVariantMap& map, HistoryStore& history, QString* error) {
    auto options = download_options_from_settings(map, error);
    if (!options)
        return std::nullopt;
    // mkpath() also succeeds for a folder that exists, so a failure here means that the folder
    // cannot be used. It is reported before any job is made.
    if (!QDir().mkpath(options->outdir)) {
        *error = QCoreApplication::translate("orvella::CommandLine", "The output folder cannot be made: %1")
                     .arg(options->outdir);
        return std::nullopt;
    }
    if (const auto archive = archive_path_for(map)) {
        // The archive is added only after prepare_archive() has accepted it. A refusal does not
        // stop the batch; the path is just not set here.
        if (prepare_archive(*archive))
            options->archive_path = *archive;
    }
    auto context = std::make_shared<DownloadBatchContext>();
    // The options exist twice from here on: in the context, where PlaylistRun reads folder and
    // container for its history record, and in the returned copy, from which the requests are
    // built. A later change must be made to both, as do_download() does for the height.
    context->options = *options;
    context->clean_tags = clean_tags_from_settings(map);
    context->history = &history;
    context->mark_start();
    return std::make_pair(context, *options);
}

// The request of one address as it starts: the cookie settings of that moment, the engine's abilities.
// `large`: a playlist the inspection found large, downloaded at the polite pace.
DownloadJob::OptionsSource item_source(const std::shared_ptr<DownloadBatchContext>& context,
                                       const DownloadOptions& batch, const QueueItem& item,
                                       const EngineAbilities& abilities, bool large = false) {
    // Everything is captured by value, so the function can outlive the caller's locals, and the
    // shared pointer keeps the context alive. The settings are read inside, so cookies changed
    // during a long batch apply to the addresses that start later.
    return [context, batch, item, abilities, large] {
        ItemStart start = read_item_start(QSettings(ORG_NAME, APP_NAME), abilities);
        start.clean_tags = context->clean_tags;
        start.large_playlist = large;
        return item_download_options(batch, item, start);
    };
}

DownloadJob::OptionsSource item_source(const std::shared_ptr<DownloadBatchContext>& context,
                                       const DownloadOptions& batch, const QString& url,
                                       const EngineAbilities& abilities) {
    // For an address without a choice of entries, such as a new entry of a subscription. It is not
    // treated as a large playlist.
    QueueItem item;
    item.url = url;
    return item_source(context, batch, item, abilities);
}

// Counts the playlists among `items` as the window does before a batch; false when interrupted.
// An address that could not be counted runs as one download, and the engine tells what is wrong.
bool inspect_playlists(const QList<QueueItem>& items, bool audio_only, const EngineAbilities& abilities,
                       PlaylistInspection& inspection) {
    QStringList urls;
    for (const QueueItem& item : items) {
        if (wants_inspection(item))
            urls << item.url;
    }
    // With nothing to count there is no message and no wait, and Ctrl+C keeps its default effect
    // up to the download itself.
    if (urls.isEmpty())
        return true;
    say(QCoreApplication::translate("orvella::CommandLine", "Inspecting %n playlist URL(s)...", nullptr,
                                    static_cast<int>(urls.size())));
    QEventLoop loop;
    QObject::connect(&inspection, &PlaylistInspection::finished, &loop, &QEventLoop::quit);
    bool interrupted = false;
    {
        // Lives in a scope of its own, so that its signal handling is gone before run_downloads()
        // installs another. The handler only leaves the loop; the worker may still be running, and
        // the caller has to stop it through the tracker.
        Interrupt interrupt([&] {
            interrupted = true;
            loop.quit();
        });
        inspection.start(urls, audio_only, abilities.impersonation);
        if (inspection.running())
            loop.exec();
    }
    if (interrupted)
        return false;
    // An inspection error is told but does not end the run: the listings keep a count of 0 for
    // what was not counted, and those addresses run as single downloads.
    if (!inspection.error().isEmpty())
        complain(QCoreApplication::translate("orvella::CommandLine", "Playlist error: %1: %2")
                     .arg(inspection.failed_url(), shown_error_text(inspection.error()).simplified()));
    return true;
}

int download_lanes() {
    return read_option(QSettings(ORG_NAME, APP_NAME), Opt::Parallel).toInt();
}

// Prints the problem, an empty line and the help to the error stream, so that scripts reading the
// normal output get none of it. It returns the exit code, which lets a caller end with `return
// usage(...)`.
int usage(const QCommandLineParser& parser, const QString& problem) {
    complain(problem);
    complain(QString());
    std::fputs(qPrintable(parser.helpText()), stderr);
    return CLI_USAGE;
}

int do_download(const QCommandLineParser& parser) {
    const QStringList urls = parser.positionalArguments();
    if (urls.isEmpty())
        return usage(parser, QCoreApplication::translate("orvella::CommandLine",
                                                         "--download needs at least one web address."));
    // All addresses are checked before any work starts, so one mistyped address ends the call with
    // nothing downloaded.
    for (const QString& url : urls) {
        if (!is_readable_web_address(url))
            return usage(
                parser,
                QCoreApplication::translate("orvella::CommandLine", "Not a web address: %1").arg(url));
    }
    QSettings settings(ORG_NAME, APP_NAME);
    // The options are layered, later ones winning: the stored settings, then the preset, then the
    // switches given on the command line.
    QVariantMap map = read_download_settings(settings);
    if (parser.isSet(QStringLiteral("preset"))) {
        QString error;
        const auto with = download_settings_with_preset(map, parser.value(QStringLiteral("preset")), &error);
        if (!with)
            return usage(parser, error);
        map = *with;
    }
    if (parser.isSet(QStringLiteral("audio")))
        map.insert(option_name(Opt::AudioOnly), true);
    if (parser.isSet(QStringLiteral("format"))) {
        const QString format = parser.value(QStringLiteral("format")).toLower();
        const bool audio_format = option(Opt::ContainerAudio).choices.contains(format);
        const bool video_format = option(Opt::ContainerVideo).choices.contains(format);
        if (!audio_format && !video_format)
            return usage(parser,
                         QCoreApplication::translate(
                             "orvella::CommandLine",
                             "The format \u201c%1\u201d is not one of mp4, mkv, webm, mp3, m4a, opus.")
                             .arg(format));
        if (video_format && parser.isSet(QStringLiteral("audio")))
            return usage(parser,
                         QCoreApplication::translate("orvella::CommandLine",
                                                     "--audio saves sound only; %1 is a video format.")
                             .arg(format));
        // The format also decides between sound and video: mp3 switches audio-only on, and mp4
        // switches it off even where the stored settings or the preset have it on. The
        // contradiction of --audio with a video format was refused above.
        map.insert(option_name(Opt::AudioOnly), audio_format);
        map.insert(option_name(audio_format ? Opt::ContainerAudio : Opt::ContainerVideo), format);
    }
    if (parser.isSet(QStringLiteral("compat"))) {
        const QString compat = parser.value(QStringLiteral("compat")).toLower();
        if (!option(Opt::Compat).choices.contains(compat))
            return usage(parser,
                         QCoreApplication::translate(
                             "orvella::CommandLine",
                             "The compatibility \u201c%1\u201d is not one of best, everywhere, small.")
                             .arg(compat));
        map.insert(option_name(Opt::Compat), compat);
    }
    // Read after the preset, --audio and --format have been applied, because the default folder
    // below depends on whether sound or video is saved.
    const bool audio = option_from_map(map, Opt::AudioOnly).toBool();
    if (parser.isSet(QStringLiteral("output")))
        map.insert(DOWNLOAD_DIR, QFileInfo(parser.value(QStringLiteral("output"))).absoluteFilePath());
    else
        map.insert(DOWNLOAD_DIR, download_dir_setting(settings, audio));
    std::optional<int> height;
    if (parser.isSet(QStringLiteral("height"))) {
        bool ok = false;
        const int value = parser.value(QStringLiteral("height")).toInt(&ok);
        // 0 is allowed and means no limit. Text that is not a number, negative values and anything
        // above 10000 are refused.
        if (!ok || value < 0 || value > 10000)
            return usage(parser,
                         QCoreApplication::translate("orvella::CommandLine",
                                                     "The height \u201c%1\u201d is not a number of pixels.")
                             .arg(parser.value(QStringLiteral("height"))));
        height = value;
    }
    std::optional<int> lanes;
    if (parser.isSet(QStringLiteral("parallel"))) {
        bool ok = false;
        const int value = parser.value(QStringLiteral("parallel")).toInt(&ok);
        const OptionSpec& spec = option(Opt::Parallel);
        if (!ok || value < spec.min || value > spec.max)
            return usage(parser, QCoreApplication::translate("orvella::CommandLine",
                                                             "--parallel takes a number from %1 to %2.")
                                     .arg(spec.min)
                                     .arg(spec.max));
        lanes = value;
    }
    const QString entries = parser.value(QStringLiteral("items")).trimmed();
    // Looks at the result and not at the text, so an empty list and one that cannot be read are
    // both refused. Otherwise an empty choice would mean the whole playlist.
    if (parser.isSet(QStringLiteral("items")) && playlist_items_indices(entries).isEmpty())
        return usage(parser,
                     QCoreApplication::translate("orvella::CommandLine",
                                                 "The entries \u201c%1\u201d are not a list such as 1-3,7.")
                         .arg(entries));
    HistoryStore history(user_config_dir());
    QString error;
    auto batch = batch_for(map, history, &error);
    if (!batch)
        return usage(parser, error);
    if (height) {
        // Set in both copies of the options. A height of 0 becomes "no value", which also lifts a
        // limit that came from the settings or the preset.
        batch->second.height = *height == 0 ? std::nullopt : height;
        batch->first->options.height = batch->second.height;
    }
    const EngineAbilities abilities = probe_engine_abilities();
    QList<QueueItem> items;
    for (const QString& url : urls) {
        QueueItem item;
        item.id = static_cast<quint64>(items.size() + 1);
        item.url = url;
        // The same choice goes to every address given. As a choice alone makes wants_inspection()
        // true, --items has all the addresses inspected, even those that do not look like
        // playlists.
        item.playlist_items = entries;
        items << item;
    }
    WorkerTracker tracker;
    PlaylistInspection inspection(tracker);
    // The inspection may have left its worker running. It is ended here, while the tracker and the
    // inspection it reports to still exist.
    if (!inspect_playlists(items, batch->second.audio_only, abilities, inspection)) {
        tracker.stop_all(STOP_WAIT_MS);
        return CLI_INTERRUPTED;
    }
    QSet<QString> large;
    for (const InspectionRecord& r : inspection.large())
        large.insert(r.url);
    std::vector<DownloadRequest> requests;
    for (const QueueItem& item : std::as_const(items)) {
        DownloadRequest request{
            batch->first,
            item.url,
            batch->second,
            {},
            item_source(batch->first, batch->second, item, abilities, large.contains(item.url))};
        // A playlist's entries share the lanes with the other addresses, as in the window.
        if (const auto listed = inspection.listed().constFind(item.url);
            listed != inspection.listed().cend()) {
            // No run is made for a playlist that comes down to one entry or could not be counted;
            // the request then goes ahead as a single download. The empty staging path means that
            // no entry folders are set from here.
            if (auto run = playlist_run_for(batch->first, item, *listed, QString())) {
                // Has to be set before run_downloads() calls make_jobs(), which builds the first
                // options straight away.
                run->set_options_source(request.source);
                request.playlist = std::move(run);
            }
        }
        requests.push_back(std::move(request));
    }
    const int rc = run_downloads(std::move(requests), lanes.value_or(download_lanes()), tracker);
    // A history that cannot be written is reported but leaves the exit code alone, since the
    // downloads themselves are there.
    if (!history.flush())
        complain(QCoreApplication::translate("orvella::CommandLine", "The history could not be saved to %1.")
                     .arg(history.path()));
    return rc;
}

// A folder is searched with its subfolders for the extensions given. A file named directly is
// taken whatever its extension, and even when it does not exist; do_convert() checks that
// afterwards.
QStringList media_files(const QStringList& args, const QSet<QString>& extensions) {
    QStringList files;
    for (const QString& arg : args) {
        const QFileInfo info(arg);
        if (info.isDir()) {
            QDirIterator it(info.absoluteFilePath(), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (extensions.contains(QFileInfo(path).suffix().toLower()))
                    files << path;
            }
        } else {
            files << info.absoluteFilePath();
        }
    }
    return files;
}

int do_convert(const QCommandLineParser& parser) {
    const QString kind = parser.value(QStringLiteral("convert")).toLower();
    if (kind != QLatin1String("audio") && kind != QLatin1String("video"))
        return usage(parser,
                     QCoreApplication::translate("orvella::CommandLine",
                                                 "--convert takes audio or video, not \u201c%1\u201d.")
                         .arg(kind));
    const bool audio = kind == QLatin1String("audio");
    QVariantMap preset;
    if (parser.isSet(QStringLiteral("preset"))) {
        const PresetStore store;
        const QString name = parser.value(QStringLiteral("preset"));
        const auto found = store.find(kind, name);
        if (!found) {
            QStringList names;
            for (const Preset& p : store.list(kind))
                names << p.name;
            // A store with a load notice may lack the preset because its file could not be read.
            // That is told instead of a list of names, which would suggest that the name was
            // wrong.
            if (!store.load_notice().isEmpty())
                return usage(parser, QCoreApplication::translate(
                                         "orvella::CommandLine",
                                         "The %1 converter preset \u201c%2\u201d cannot be read from %3: %4")
                                         .arg(kind, name, QDir::toNativeSeparators(store.path()),
                                              store.load_notice()));
            return usage(parser, QCoreApplication::translate(
                                     "orvella::CommandLine",
                                     "There is no %1 converter preset \u201c%2\u201d; there are: %3.")
                                     .arg(kind, name, names.join(QStringLiteral(", "))));
        }
        // The defaults go in first and the preset's values over them, so an option the preset does
        // not hold has its default. Without --preset the map stays empty, and the settings
        // functions below get no values at all.
        preset = preset_defaults(kind);
        for (auto it = found->options.cbegin(); it != found->options.cend(); ++it)
            preset.insert(it.key(), it.value());
    }
    const QStringList files = media_files(parser.positionalArguments(),
                                          audio ? SUPPORTED_INPUT_EXTENSIONS : VIDEO_INPUT_EXTENSIONS);
    if (files.isEmpty())
        return usage(parser, QCoreApplication::translate("orvella::CommandLine",
                                                         "--convert needs at least one file."));
    for (const QString& file : files) {
        // Checked for the whole list before the output folder is made or a conversion starts, so a
        // wrong name leaves nothing half done.
        if (!QFileInfo(file).isFile())
            return usage(parser,
                         QCoreApplication::translate("orvella::CommandLine", "No such file: %1").arg(file));
    }
    ConvertSettings conv = audio ? audio_convert_settings(preset) : video_convert_settings(preset);
    if (parser.isSet(QStringLiteral("format"))) {
        const QString format = parser.value(QStringLiteral("format")).toLower();
        if (!conv.formats.contains(format))
            return usage(parser, QCoreApplication::translate("orvella::CommandLine",
                                                             "The format \u201c%1\u201d is not one of %2.")
                                     .arg(format, conv.formats.join(QStringLiteral(", "))));
        conv.format = format;
    }
    if (parser.isSet(QStringLiteral("output")))
        conv.outdir = QFileInfo(parser.value(QStringLiteral("output"))).absoluteFilePath();
    if (!QDir().mkpath(conv.outdir))
        return usage(parser, QCoreApplication::translate("orvella::CommandLine",
                                                         "The output folder cannot be made: %1")
                                 .arg(conv.outdir));
    WorkerTracker tracker;
    BatchRunner runner(tracker);
    Reporter report;
    std::vector<std::unique_ptr<BatchJob>> jobs;
    // The files of one run are one album for the options that treat them so.
    const auto album = std::make_shared<AlbumTagGroup>(static_cast<int>(files.size()));
    for (const QString& file : files) {
        // The worker is built by this function when the job asks for it, not here. Settings and
        // file are captured as copies, and the album group is shared by all the jobs.
        jobs.push_back(std::make_unique<ConvertJob>(file, [conv, file, album](const QString& label) {
            return make_convert_worker(conv, file, label, album);
        }));
    }
    QObject::connect(&runner, &BatchRunner::job_started, &runner, [&](int index, const QString& label) {
        // Jobs were added in the order of `files`, so the runner's index also finds the file.
        report.line(QCoreApplication::translate("orvella::CommandLine", "%1 Converting: %2")
                        .arg(label, files[index]));
    });
    QObject::connect(&runner, &BatchRunner::job_progress, &runner, [&](int index, int percent) {
        report.progress(index, QStringLiteral("[%1/%2] %3%").arg(index + 1).arg(runner.total()).arg(percent));
    });
    QObject::connect(
        &runner, &BatchRunner::job_finished, &runner, [&](int index, JobState state, const QString& text) {
            report.done(index);
            const QString label = QStringLiteral("[%1/%2]").arg(index + 1).arg(runner.total());
            if (state == JobState::Done || state == JobState::Skipped)
                report.line(
                    QCoreApplication::translate("orvella::CommandLine", "%1 Done: %2").arg(label, text));
            else if (state == JobState::Failed)
                report.line(QCoreApplication::translate("orvella::CommandLine", "%1 Failed: %2: %3")
                                .arg(label, files[index], conversion_failure_text(text)));
            else if (state == JobState::Cancelled)
                report.line(QCoreApplication::translate("orvella::CommandLine", "%1 Cancelled: %2")
                                .arg(label, files[index]));
        });
    BatchSummary summary;
    QEventLoop loop;
    QObject::connect(&runner, &BatchRunner::batch_finished, &loop, [&](const BatchSummary& s) {
        summary = s;
        loop.quit();
    });
    // There is no gentle handler here, so the first Ctrl+C cancels the batch.
    Interrupt interrupt([&runner] { runner.cancel(); });
    runner.start(std::move(jobs), conv.lanes);
    if (runner.running())
        loop.exec();
    tracker.stop_all(STOP_WAIT_MS);
    if (interrupt.fired()) {
        report.line(QCoreApplication::translate(
            "orvella::CommandLine",
            "Interrupted: every conversion was stopped and its partial file removed."));
        return CLI_INTERRUPTED;
    }
    report.line(QCoreApplication::translate("orvella::CommandLine", "Finished: %1 of %2 done, %3 failed.")
                    .arg(summary.done)
                    .arg(summary.total)
                    .arg(summary.failed));
    return summary.failed > 0 || summary.cancelled > 0 ? CLI_FAILED : CLI_OK;
}

// A store that could not be saved: another copy holding its lock is busy; anything else (a full
// disk, a folder that cannot be written) is a failure.
int store_save_failure(const QString& folder) {
    // Tests the lock without waiting. LockFailedError means that somebody else holds it; if it can
    // be taken, or fails for another reason such as missing permission, the save had a different
    // cause. A lock taken here is released on return.
    QLockFile lock(store_lock_path(folder));
    if (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError)
        return CLI_BUSY;
    return CLI_FAILED;
}

// Qt's own window options, which the window takes besides ours.
const QStringList& window_option_names() {
    // has_unknown_option() accepts these names because Qt reads them itself and
    // describe_command_line() does not list them. They stand without dashes, as the parser reports
    // unknown options.
    static const QStringList names = {
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("title"),
        QStringLiteral("qwindowicon"),     QStringLiteral("icon"),
        QStringLiteral("reverse"),         QStringLiteral("session"),
        QStringLiteral("testability"),     QStringLiteral("qmljsdebugger"),
        QStringLiteral("display"),         QStringLiteral("name"),
        QStringLiteral("style"),           QStringLiteral("stylesheet"),
        QStringLiteral("widgetcount"),     QStringLiteral("nograb"),
        QStringLiteral("dograb"),          QStringLiteral("visual"),
        QStringLiteral("ncols"),           QStringLiteral("cmap"),
    };
    return names;
}

// Hands the check to a window of this user that runs already: 0 handed, 1 no window, 3 no answer.
int hand_check_to_window() {
    // Serves to work out the server name that a running window listens on. Without a name or a
    // connection the answer is 1, and the caller does the check itself.
    SingleInstance probe(QStringLiteral("orvella-media-toolkit"));
    if (probe.server_name().isEmpty())
        return 1;
    QLocalSocket socket;
    socket.connectToServer(probe.server_name());
    if (!socket.waitForConnected(HAND_OFF_WAIT_MS))
        return 1;
    QJsonObject request;
    request.insert(QStringLiteral("request"), CHECK_SUBSCRIPTIONS_REQUEST);
    // The request is one line of compact JSON; the line break marks its end.
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // After a connection, silence is answered with 3 and not with 1: another copy is there and may
    // hold the files, so checking here as well could do the work twice.
    if (!socket.waitForBytesWritten(HAND_OFF_WAIT_MS) || !socket.waitForReadyRead(HAND_OFF_WAIT_MS))
        return 3;
    return socket.readAll().startsWith("ok") ? 0 : 3;
}

int do_check_subscriptions() {
    const int handed = hand_check_to_window();
    if (handed == 0) {
        // The home server takes the hand-off as the window does, and owns the files while it runs.
        if (running_service(user_config_dir()))
            say(QCoreApplication::translate("orvella::CommandLine",
                                            "The running home server checks the subscriptions."));
        else
            say(QCoreApplication::translate("orvella::CommandLine",
                                            "The running window checks the subscriptions."));
        return CLI_OK;
    }
    // The caller gets the busy code, so a timer or script can tell "try later" from a check that
    // failed.
    if (handed == 3) {
        complain(QCoreApplication::translate(
            "orvella::CommandLine",
            "Another copy of the program runs but did not answer; nothing was checked."));
        return CLI_BUSY;
    }
    SubscriptionStore store;
    store.load();
    if (!store.notice().isEmpty())
        complain(store.notice());
    // Written by a newer version: told above, and nothing is checked.
    if (store.read_only())
        return CLI_FAILED;
    if (store.items().isEmpty()) {
        say(QCoreApplication::translate("orvella::CommandLine", "No subscriptions to check."));
        return CLI_OK;
    }
    QStringList urls;
    for (const Subscription& s : store.items())
        urls << s.url;
    WorkerTracker tracker;
    FeedChecker checker(tracker);
    const CookieSettings cookies = read_cookie_settings(QSettings(ORG_NAME, APP_NAME));
    checker.set_cookies(cookies.path, cookies.from_browser);
    checker.set_cookie_browser(cookies.browser);
    QList<FeedListing> listings;
    QEventLoop loop;
    QObject::connect(&checker, &FeedChecker::listed, &loop,
                     [&listings](const FeedListing& l) { listings << l; });
    QObject::connect(&checker, &FeedChecker::finished, &loop, &QEventLoop::quit);
    bool interrupted = false;
    {
        Interrupt interrupt([&] {
            interrupted = true;
            // Cancels the check and sets the flag, after which the function returns before a
            // listing is applied. The stored subscriptions stay as they were.
            checker.cancel();
        });
        checker.check(urls);
        if (checker.running())
            loop.exec();
    }
    tracker.stop_all(STOP_WAIT_MS);
    if (interrupted)
        return CLI_INTERRUPTED;

    bool listing_failed = false;
    QVariantMap current;
    {
        QSettings s(ORG_NAME, APP_NAME);
        current = read_download_settings(s);
    }
    HistoryStore history(user_config_dir());
    std::vector<DownloadRequest> requests;
    // Probed when the first new entry turns up and then reused, so a check that finds nothing new
    // goes without the probe.
    std::optional<EngineAbilities> abilities;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const FeedListing& listing : std::as_const(listings)) {
        Subscription* sub = store.find(listing.url);
        if (sub == nullptr)
            continue;
        // Applied to failed listings too, before the error is looked at, so that the subscription
        // also learns of a check that went wrong.
        apply_listing(*sub, listing, now);
        const QString name = sub->title.isEmpty() ? sub->url : sub->title;
        if (!listing.error.isEmpty()) {
            // One failing subscription does not hold up the others: it is remembered for the exit
            // code, and the loop goes on.
            listing_failed = true;
            QString line = QCoreApplication::translate("orvella::CommandLine", "Check failed: %1: %2")
                               .arg(name, shown_error_text(listing.error).simplified());
            if (const QString hint = error_hint(listing.error); !hint.isEmpty())
                line += QStringLiteral(" \u2014 ") + hint;
            complain(line);
            continue;
        }
        // A subscription with options of its own uses those alone; they are not mixed with the
        // current settings.
        const QVariantMap map = sub->options.isEmpty() ? current : sub->options;
        QString error;
        auto batch = batch_for(map, history, &error);
        if (!batch) {
            listing_failed = true;
            complain(QCoreApplication::translate("orvella::CommandLine", "%1: %2").arg(name, error));
            continue;
        }
        // Read for each subscription, since its own options can lead to an archive of its own.
        // Without an archive the set is empty, and the subscription's own record decides what is
        // new.
        const QSet<QString> archive =
            batch->second.archive_path ? read_archive_keys(*batch->second.archive_path) : QSet<QString>();
        const QList<FeedEntry> fresh = new_entries(*sub, listing, archive);
        sub->found = static_cast<int>(fresh.size());
        say(QCoreApplication::translate("orvella::CommandLine", "%1: %n new", nullptr,
                                        static_cast<int>(fresh.size()))
                .arg(name));
        const QString sub_url = sub->url;
        if (!fresh.isEmpty() && !abilities)
            abilities = probe_engine_abilities();
        for (const FeedEntry& entry : fresh) {
            const QString entry_id = entry.id;
            requests.push_back({batch->first, entry.url, batch->second,
                                [&store, sub_url, entry_id](JobState state) {
                                    // Looked up again by address when the download ends, rather
                                    // than keeping `sub`, which may no longer be valid by then. A
                                    // cancelled entry is left unrecorded, so this run does not
                                    // mark it as handled.
                                    Subscription* s = store.find(sub_url);
                                    if (s == nullptr || state == JobState::Cancelled)
                                        return;
                                    record_entry_outcome(
                                        *s, entry_id, state == JobState::Done || state == JobState::Skipped);
                                    // Saved at once: a run that is killed must not download this entry again.
                                    store.save();
                                },
                                item_source(batch->first, batch->second, entry.url, *abilities)});
        }
    }
    // Saves the result of the check before the downloads, which can take hours, so that it is not
    // lost if the run is killed. A failure is only told here; the save after the downloads decides
    // the exit code.
    if (!store.save())
        complain(store.notice());
    const int rc = run_downloads(std::move(requests), download_lanes(), tracker);
    // Without this save the outcomes could be lost and the entries be downloaded again, so its
    // failure outranks the downloads' own result.
    if (!store.save()) {
        complain(store.notice());
        return store_save_failure(QFileInfo(store.path()).absolutePath());
    }
    if (!history.flush())
        complain(QCoreApplication::translate("orvella::CommandLine", "The history could not be saved to %1.")
                     .arg(history.path()));
    // The downloads' result comes first, so an interrupt is reported as such. If they all went
    // well but one feed could not be read, the run still returns CLI_FAILED.
    if (rc != CLI_OK)
        return rc;
    return listing_failed ? CLI_FAILED : CLI_OK;
}

int do_timer(const QCommandLineParser& parser, bool install) {
    TimerChange change;
    if (install) {
        int hours = TIMER_DEFAULT_HOURS;
        const QStringList rest = parser.positionalArguments();
        if (rest.size() > 1)
            return usage(parser,
                         QCoreApplication::translate("orvella::CommandLine",
                                                     "--install-timer takes at most one number of hours."));
        if (!rest.isEmpty()) {
            bool ok = false;
            hours = rest.first().toInt(&ok);
            // Text that is not a number and values outside the limits are refused before the timer
            // is touched. Without an argument the default applies.
            if (!ok || hours < TIMER_MIN_HOURS || hours > TIMER_MAX_HOURS)
                return usage(parser, QCoreApplication::translate("orvella::CommandLine",
                                                                 "The hours between checks must be %1 to %2.")
                                         .arg(TIMER_MIN_HOURS)
                                         .arg(TIMER_MAX_HOURS));
        }
        change = install_timer(hours, executable_path());
    } else {
        if (!parser.positionalArguments().isEmpty())
            return usage(parser, QCoreApplication::translate("orvella::CommandLine",
                                                             "--remove-timer takes no arguments."));
        change = remove_timer();
    }
    if (change.ok) {
        say(change.message);
        return CLI_OK;
    }
    complain(change.message);
    return CLI_FAILED;
}

// The modes run_request() can carry out. --serve and the service options are described below for
// the help and the parser, but as they are not listed here, wants_command_line() answers false for
// them.
const QStringList MODES = {QStringLiteral("download"), QStringLiteral("convert"),
                           QStringLiteral("check-subscriptions"), QStringLiteral("install-timer"),
                           QStringLiteral("remove-timer")};

} // namespace

// Used for parsing in run_request() and for the check in has_unknown_option(), so it has to name
// every option of the program, including those that are not handled here. One left out would be
// reported as unknown.
void describe_command_line(QCommandLineParser& parser) {
    parser.setApplicationDescription(QCoreApplication::translate(
        "orvella::CommandLine",
        "Download videos and audio from web addresses, and convert local media files.\n\n"
        "Without options the window opens, with the addresses given in its download queue. "
        "With one of the options below the program works without a window and needs no "
        "display: for scripts, cron and timers.\n\n"
        "Exit codes: 0 all done, 1 some item failed, 2 bad usage, 3 another copy holds the "
        "files and did not answer, 130 interrupted."));
    parser.addOptions({
        {QStringLiteral("download"),
         QCoreApplication::translate("orvella::CommandLine",
                                     "Download the addresses given, with the Downloader's options. "
                                     "Ctrl+C stops the recording of a live stream and keeps what was "
                                     "recorded; a second Ctrl+C cancels.")},
        {QStringLiteral("convert"),
         QCoreApplication::translate(
             "orvella::CommandLine",
             "Convert the files (or folders) given with the audio or the video converter's options."),
         QCoreApplication::translate("orvella::CommandLine", "audio|video")},
        {QStringLiteral("check-subscriptions"),
         QCoreApplication::translate("orvella::CommandLine",
                                     "Check every subscription and download what is new. A "
                                     "running window is asked to do it instead.")},
        {QStringLiteral("install-timer"),
         QCoreApplication::translate(
             "orvella::CommandLine",
             "Check the subscriptions every HOURS hours (default 6), also while the program is closed: a "
             "systemd user timer.")},
        {QStringLiteral("remove-timer"),
         QCoreApplication::translate("orvella::CommandLine", "Remove that timer.")},
        {QStringLiteral("audio"),
         QCoreApplication::translate("orvella::CommandLine", "With --download: save the sound only.")},
        {QStringLiteral("format"),
         QCoreApplication::translate(
             "orvella::CommandLine",
             "The file format: mp4, mkv, webm, mp3, m4a or opus (or a converter's format)."),
         QCoreApplication::translate("orvella::CommandLine", "format")},
        {QStringLiteral("height"),
         QCoreApplication::translate("orvella::CommandLine",
                                     "With --download: the largest picture height in pixels (0: no limit)."),
         QCoreApplication::translate("orvella::CommandLine", "N")},
        {QStringLiteral("compat"),
         QCoreApplication::translate("orvella::CommandLine",
                                     "With --download: best (any codec), everywhere (H.264 and AAC in MP4, "
                                     "converted when the site has no such format) or small (AV1 or VP9 "
                                     "with Opus)."),
         QCoreApplication::translate("orvella::CommandLine", "choice")},
        {QStringLiteral("parallel"),
         QCoreApplication::translate("orvella::CommandLine",
                                     "With --download: how many downloads run at once, a playlist's "
                                     "entries among them (default: the Downloader's setting)."),
         QCoreApplication::translate("orvella::CommandLine", "N")},
        {QStringLiteral("items"),
         QCoreApplication::translate(
             "orvella::CommandLine",
             "With --download: the entries of a playlist to download, such as 1-3,7."),
         QCoreApplication::translate("orvella::CommandLine", "list")},
        {QStringLiteral("output"),
         QCoreApplication::translate("orvella::CommandLine", "The folder the files are saved in."),
         QCoreApplication::translate("orvella::CommandLine", "folder")},
        {QStringLiteral("preset"),
         QCoreApplication::translate("orvella::CommandLine", "Use the options of a saved preset."),
         QCoreApplication::translate("orvella::CommandLine", "name")},
        {QStringLiteral("serve"),
         QCoreApplication::translate(
             "orvella::CommandLine",
             "Run as a home server without a window: the queue, the subscriptions and "
             "the history, with a web page and an API (default 127.0.0.1:8790).")},
        {QStringLiteral("listen"),
         QCoreApplication::translate("orvella::CommandLine",
                                     "With --serve: the address and port to listen on."),
         QCoreApplication::translate("orvella::CommandLine", "HOST:PORT")},
        {QStringLiteral("show-token"),
         QCoreApplication::translate("orvella::CommandLine",
                                     "With --serve: print the service's token (made if needed) and exit.")},
        {QStringLiteral("install-service"),
         QCoreApplication::translate(
             "orvella::CommandLine",
             "Run the home server as a systemd user service, started with the session.")},
        {QStringLiteral("remove-service"),
         QCoreApplication::translate("orvella::CommandLine", "Stop and remove that service.")},
    });
    //: The name of the positional arguments in the usage line of --help.
    parser.addPositionalArgument(
        QCoreApplication::translate("orvella::CommandLine", "addresses"),
        QCoreApplication::translate("orvella::CommandLine",
                                    "Web addresses (for the window or --download), files (--convert) or "
                                    "HOURS (--install-timer)."),
        QCoreApplication::translate("orvella::CommandLine", "[address|file...]"));
}

bool wants_command_line(const QStringList& arguments) {
    // Skips the program's own path. The loop runs before any parser exists and stops at "--",
    // after which everything is an address or file, even when it looks like an option.
    for (const QString& arg : arguments.mid(1)) {
        if (arg == QLatin1String("--"))
            break;
        for (const QString& mode : MODES) {
            // Matches "--convert" and "--convert=audio" but not a longer word such as
            // "--converter", which is left to has_unknown_option().
            if (arg == QStringLiteral("--") + mode ||
                arg.startsWith(QStringLiteral("--") + mode + QLatin1Char('=')))
                return true;
        }
    }
    return false;
}

bool has_unknown_option(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    describe_command_line(parser);
    // "-platform" is one option, as Qt reads it, not eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Success means that the parser knew every option. A failure without unknown names, such as a
    // missing value, also counts as a problem below.
    if (parser.parse(arguments))
        return false;
    const QStringList unknown = parser.unknownOptionNames();
    // True as soon as one unknown name is not Qt's own: "-platform" alone passes, while
    // "-platform" together with a mistyped option does not.
    return unknown.isEmpty() || std::any_of(unknown.cbegin(), unknown.cend(), [](const QString& name) {
               return !window_option_names().contains(name);
           });
}

CommandLineApplication::CommandLineApplication(int& argc, char** argv)
    : QCoreApplication(argc, argv) {}

bool CommandLineApplication::notify(QObject* receiver, QEvent* event) {
    // Only the main thread runs the command line's loops; a worker's own loop keeps Qt's rule.
    if (QThread::currentThread() != thread())
        return QCoreApplication::notify(receiver, event);
    // Exceptions must not travel through Qt's event loop, so they end here. The exit below leaves
    // the running loops; the function that waited in one goes on after exec(), stops its workers
    // and returns, and run_command_line() then reports what was stored.
    try {
        return QCoreApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // Only the first message is kept, as later ones are often just consequences of it.
        if (handler_failure.isEmpty())
            handler_failure = error_text(error);
    } catch (...) {
        if (handler_failure.isEmpty())
            handler_failure = QCoreApplication::translate("orvella::CommandLine", "an error of unknown kind");
    }
    // The work in hand stops; its workers are ended as after any batch.
    QCoreApplication::exit(CLI_FAILED);
    return false;
}

namespace {

int run_request(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    describe_command_line(parser);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(arguments))
        return usage(parser, parser.errorText());
    QStringList modes;
    for (const QString& mode : MODES) {
        if (parser.isSet(mode))
            modes << mode;
    }
    // No mode and several modes are refused alike: "--download --convert audio" gets the same
    // message as neither.
    if (modes.size() != 1)
        return usage(parser,
                     QCoreApplication::translate("orvella::CommandLine",
                                                 "Give one of --download, --convert, --check-subscriptions, "
                                                 "--install-timer, --remove-timer."));
    const QString mode = modes.first();
    const bool download_only = parser.isSet(QStringLiteral("audio")) ||
                               parser.isSet(QStringLiteral("height")) ||
                               parser.isSet(QStringLiteral("compat"));
    if (download_only && mode != QLatin1String("download"))
        return usage(parser,
                     QCoreApplication::translate("orvella::CommandLine",
                                                 "--audio, --height and --compat go with --download."));
    if (mode == QLatin1String("download"))
        return do_download(parser);
    if (mode == QLatin1String("convert"))
        return do_convert(parser);
    // Download and convert have returned by now, so these options can only have come with a
    // subscription check or a timer, which would otherwise ignore them silently.
    const bool takes_files = parser.isSet(QStringLiteral("format")) ||
                             parser.isSet(QStringLiteral("output")) || parser.isSet(QStringLiteral("preset"));
    if (takes_files)
        return usage(parser, QCoreApplication::translate(
                                 "orvella::CommandLine",
                                 "--format, --output and --preset go with --download or --convert."));
    if (mode == QLatin1String("check-subscriptions")) {
        if (!parser.positionalArguments().isEmpty())
            return usage(parser, QCoreApplication::translate("orvella::CommandLine",
                                                             "--check-subscriptions takes no arguments."));
        return do_check_subscriptions();
    }
    return do_timer(parser, mode == QLatin1String("install-timer"));
}

} // namespace

int run_command_line(const QStringList& arguments) {
    // Starts as a failure, so an exception that leaves run_request() before a code is returned
    // does not look like success.
    int rc = CLI_FAILED;
    try {
        rc = run_request(arguments);
    } catch (const std::exception& error) {
        handler_failure = error_text(error);
    }
    if (handler_failure.isEmpty())
        return rc;
    complain(QCoreApplication::translate("orvella::CommandLine", "The run was stopped by an error: %1")
                 .arg(handler_failure));
    // A stored failure turns any code but the interrupt's into CLI_FAILED, even a 0 from a batch
    // that seemed to end well. After Ctrl+C the interrupt remains the reason that scripts see.
    return rc == CLI_INTERRUPTED ? rc : CLI_FAILED;
}

} // namespace orvella
