// Live streams through the real engine and ffmpeg against a loopback live HLS stream that grows
// by one segment a second and then ends: recorded to its end, or stopped part-way and kept.

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/batch/batch_runner.h"
#include "core/batch/download_job.h"
#include "core/engine/live_stream.h"
#include "core/options/download_request.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/download_queue.h"
#include "core/text/numbers.h"
#include "core/stores/history_store.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

// One download from start to finish: its folders, history, tracker, and a runner with a single job
// that the constructor already starts. Members are destroyed in reverse order, so the runner goes
// before the tracker, the history and the folders it works with. The job pointer is borrowed,
// since the job itself is handed to the runner.
struct LiveRun {
    QTemporaryDir out;
    QTemporaryDir config;
    std::unique_ptr<HistoryStore> history;
    WorkerTracker tracker;
    std::unique_ptr<BatchRunner> runner;
    DownloadJob* job = nullptr;
    QList<QJsonObject> events;

    // Sets up the batch and starts it at once, so a test only has to create its spy and wait. A
    // non-empty audio_format both names the container and switches to sound only; left empty, the
    // result is an mp4 with picture.
    explicit LiveRun(const QString& url, bool from_start = false, const QString& audio_format = {}) {
        history = std::make_unique<HistoryStore>(config.path());
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options.outdir = out.path();
        batch->options.container = audio_format.isEmpty() ? QStringLiteral("mp4") : audio_format;
        batch->options.audio_only = !audio_format.isEmpty();
        // A plain pointer: the store belongs to this struct and has to outlive the batch.
        batch->history = history.get();
        batch->mark_start();
        // A copy of the batch's options, so live_from_start is set for this job alone.
        DownloadOptions options = batch->options;
        options.live_from_start = from_start;
        auto made = std::make_unique<DownloadJob>(batch, 1, url, options);
        // Taken before the job is moved away, because made is empty afterwards.
        job = made.get();
        // Connected before the start so that no early event is missed. With the job as context
        // object, the lambda runs in the thread the job lives in, and the connection ends with the
        // job.
        QObject::connect(job, &DownloadJob::engine_event, job, [this](const QJsonObject& e) { events << e; });
        std::vector<std::unique_ptr<BatchJob>> jobs;
        jobs.push_back(std::move(made));
        runner = std::make_unique<BatchRunner>(tracker);
        runner->start(std::move(jobs), 1);
    }
    QStringList files() const { return fixtures::files_below(out.path()); }
    // Searches all events so far, so a status counts even if later ones have followed it.
    bool saw(const QString& status) const {
        for (const QJsonObject& e : events) {
            if (e.value(QStringLiteral("status")).toString() == status)
                return true;
        }
        return false;
    }
};

} // namespace

// The first slots check text, events and options without a download; the later ones record from
// the local server and measure the resulting file. Each recording test or row has a stream folder
// of its own, so that waiting for a requested segment cannot be satisfied by the requests of
// another row.
class TestLiveStreams : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(_root.isValid());
        // The number is the count of segments, each a second long. Streams of 4 or 7 are recorded
        // to their end; those of 12 or 16 are long enough to be stopped part-way.
        QVERIFY(fixtures::make_live_segments(_root.filePath(QStringLiteral("short")), 4));
        QVERIFY(fixtures::make_live_segments(_root.filePath(QStringLiteral("long")), 16));
        for (const char* name : {"early_a", "early_b"})
            QVERIFY(fixtures::make_live_segments(_root.filePath(QLatin1String(name)), 7));
        QVERIFY(fixtures::make_live_segments(_root.filePath(QStringLiteral("sound_end")), 4));
        for (const char* name : {"sound_stop_mp3", "sound_stop_m4a"})
            QVERIFY(fixtures::make_live_segments(_root.filePath(QLatin1String(name)), 12));
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
    }

    void playlists_tell_whether_they_grow_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("playlist");
        QTest::addColumn<bool>("master");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QString>("variant");
        // Without an #EXT-X-ENDLIST line a media playlist may still grow, so this one counts as
        // not ended.
        QTest::newRow("live") << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nseg0.ts\n") << true
                              << false << false << QString();
        // A byte order mark and Windows line ends must not hide the first or the last tag.
        QTest::newRow("ended") << QByteArray(
                                      "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:1,\r\nseg0.ts\r\n#EXT-X-ENDLIST\r\n")
                               << true << false << true << QString();
        // A master playlist lists other playlists instead of segments. The variant given is the
        // first one listed, here low/index.m3u8, not the one with the highest bandwidth.
        QTest::newRow("master") << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow/index.m3u8\n"
                                              "#EXT-X-STREAM-INF:BANDWIDTH=2\nhigh/index.m3u8\n")
                                << true << true << false << QStringLiteral("low/index.m3u8");
        // The #EXTM3U marker has to open the text; a page that merely contains it is no playlist.
        QTest::newRow("not a playlist")
            << QByteArray("<html>#EXTM3U</html>") << false << false << false << QString();
    }
    void playlists_tell_whether_they_grow() {
        QFETCH(QByteArray, text);
        QFETCH(bool, playlist);
        const auto look = hls_playlist_look(text);
        QCOMPARE(look.has_value(), playlist);
        // The row expects no playlist, and an empty optional must not be dereferenced below.
        if (!look)
            return;
        // QTEST compares with the named column of the current row, so these columns need no
        // QFETCH.
        QTEST(look->master, "master");
        QTEST(look->ended, "ended");
        QTEST(look->first_variant, "variant");
    }

    void engine_reports_read_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("seconds"); // -1: no wait line
        QTest::newRow("waiting") << QStringLiteral("[wait] Waiting for 00:01:30 - Press Ctrl+C to try now")
                                 << 90;
        // The line arrives as printed for a terminal, with a carriage return in front and colour
        // codes around the time. 01:00:05 is 3600 + 5 = 3605 seconds.
        QTest::newRow("remaining") << QStringLiteral("\r[wait] Remaining time until next attempt: "
                                                     "\x1b[0;33m01:00:05\x1b[0m")
                                   << 3605;
        // Two parts are minutes and seconds: 2 * 60 + 7 = 127.
        QTest::newRow("minutes only") << QStringLiteral("[wait] Waiting for 02:07") << 127;
        QTest::newRow("other") << QStringLiteral("[generic] Extracting URL") << -1;
    }
    void engine_reports_read() {
        QFETCH(QString, line);
        QFETCH(int, seconds);
        const auto read = engine_wait_seconds(line);
        QCOMPARE(read.value_or(-1), seconds);
        // These checks use no column and simply repeat for each row. Either is_live being true or
        // a live_status of is_live is enough; a stream that was live, with a null is_live, is not.
        QVERIFY(engine_reports_live({{QStringLiteral("is_live"), true}}));
        QVERIFY(engine_reports_live({{QStringLiteral("live_status"), QStringLiteral("is_live")}}));
        QVERIFY(!engine_reports_live({{QStringLiteral("live_status"), QStringLiteral("was_live")},
                                      {QStringLiteral("is_live"), QJsonValue()}}));
        // The working parts of a name are taken out wherever they stand: .part at the end, .temp
        // before the extension.
        QCOMPARE(finished_name(QStringLiteral("Stream [id].mp4.part")), QStringLiteral("Stream [id].mp4"));
        QCOMPARE(finished_name(QStringLiteral("Stream.temp.mkv")), QStringLiteral("Stream.mkv"));
    }

    // Feeds events to the queue by the row's id, with no download running, and reads back the
    // badge and the state line.
    void rows_show_the_badge_the_recording_and_the_wait() {
        DownloadQueue queue;
        queue.add({QStringLiteral("https://example.org/live.m3u8")});
        const quint64 id = queue.at(0).id;
        QVERIFY(!queue.index(0).data(DownloadQueue::LiveRole).toBool());
        // The result tells whether the event was one about a live stream. An ordinary download
        // status gives false and is left to other handling.
        QVERIFY(!queue.apply_live_event(id, {{QStringLiteral("status"), QStringLiteral("downloading")}}));
        QVERIFY(queue.apply_live_event(
            id, {{QStringLiteral("status"), QStringLiteral("live_wait")}, {QStringLiteral("seconds"), 75}}));
        // The wait is shown as minutes and seconds: 75 seconds become 1:15.
        QCOMPARE(state_line(queue.at(0)),
                 QStringLiteral("Waiting for the stream to begin \u00b7 next look in 1:15"));
        QVERIFY(queue.apply_live_event(id, {{QStringLiteral("status"), QStringLiteral("live")}}));
        QVERIFY(queue.index(0).data(DownloadQueue::LiveRole).toBool());
        // Elapsed time is cut to whole seconds: 65,400 ms become 1:05. The expected size comes
        // from size_text, so this test does not fix how sizes are written.
        QVERIFY(queue.apply_live_event(id, {{QStringLiteral("status"), QStringLiteral("recording")},
                                            {QStringLiteral("elapsed_ms"), 65'400},
                                            {QStringLiteral("downloaded_bytes"), 2'500'000}}));
        QCOMPARE(state_line(queue.at(0)), QStringLiteral("Recording 1:05 \u00b7 ") + size_text(2'500'000));
    }

    // item_download_options joins the page's options with the choices made for one item. Each call
    // starts from the same page and item, with one thing changed in between.
    void item_choices_reach_the_request() {
        QueueItem item;
        item.url = QStringLiteral("https://example.org/live.m3u8");
        DownloadOptions page;
        page.container = QStringLiteral("mkv");
        page.outdir = _root.path();
        // An item without choices of its own gets COMPAT_BEST and does not record from the start.
        QCOMPARE(item_download_options(page, item, ItemStart{}).compat, COMPAT_BEST);
        QVERIFY(!item_download_options(page, item, ItemStart{}).live_from_start);
        item.compat = COMPAT_EVERYWHERE;
        item.live_from_start = true;
        const DownloadOptions chosen = item_download_options(page, item, ItemStart{});
        QCOMPARE(chosen.compat, COMPAT_EVERYWHERE);
        // The item's choice of COMPAT_EVERYWHERE wins over the page's container: mkv becomes mp4.
        QCOMPARE(chosen.container, QStringLiteral("mp4"));
        QVERIFY(chosen.live_from_start);
        // Sound alone has no codec preference; a value edited into the queue file by hand is refused.
        page.audio_only = true;
        QCOMPARE(item_download_options(page, item, ItemStart{}).compat, COMPAT_BEST);
        page.audio_only = false;
        item.compat = QStringLiteral("--exec=rm");
        QCOMPARE(item_download_options(page, item, ItemStart{}).compat, COMPAT_BEST);
    }

    void recorded_to_its_end() {
        QVERIFY(hls_address_is_live(_server->url(QStringLiteral("live/short/index.m3u8")), 10000));
        LiveRun run(_server->url(QStringLiteral("live/short/index.m3u8")));
        // A spy counts only signals sent after it was made, and the batch has already been
        // started. Nothing that runs the event loop may come between the two lines.
        QSignalSpy finished(run.runner.get(), &BatchRunner::batch_finished);
        QVERIFY(finished.wait(60000));
        QCOMPARE(run.job->state(), JobState::Done);
        // No option says that this address is live; the job finds out by itself while it runs.
        QVERIFY(run.job->live());
        QVERIFY(run.saw(QStringLiteral("live")));
        const QStringList files = run.files();
        QCOMPARE(files.size(), 1);
        const double seconds = fixtures::duration_of(run.out.filePath(files.first()));
        // The whole stream: four segments of a second.
        QVERIFY2(seconds > 3.5 && seconds < 4.6, qPrintable(QString::number(seconds)));
        // A codec name shows that the file holds a readable video stream and not just a plausible
        // length.
        QVERIFY(fixtures::stream(run.out.filePath(files.first()), QStringLiteral("video"))
                    .contains(QStringLiteral("codec_name")));
        QCOMPARE(run.history->records().size(), 1);
        const QJsonObject record = run.history->records().at(0).toObject();
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QVERIFY(record.value(QStringLiteral("live")).toBool());
        // The history has to carry the length of the finished file, within 0.2 seconds.
        QVERIFY(qAbs(record.value(QStringLiteral("duration")).toDouble() - seconds) < 0.2);
    }

    // A stream that began five seconds before it was asked for: from its start it is whole, else
    // it begins near its live edge (ffmpeg's three segments back).
    void from_the_start_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("from_start");
        QTest::addColumn<double>("least");
        QTest::addColumn<double>("most");
        // Each stream has seven segments of a second. From the start, 6.5 to 7.6 seconds means
        // that all of them are there; from now, at most 6.0 means that at least the first second
        // was missed.
        QTest::newRow("from the start") << QStringLiteral("early_a") << true << 6.5 << 7.6;
        QTest::newRow("from now") << QStringLiteral("early_b") << false << 3.5 << 6.0;
    }
    void from_the_start() {
        QFETCH(QString, folder);
        QFETCH(bool, from_start);
        LiveRun run(_server->url(QStringLiteral("live/%1/index.m3u8?ahead=4").arg(folder)), from_start);
        // Both rows run until the stream ends by itself, so the length of the file depends only on
        // where the recording began.
        QSignalSpy finished(run.runner.get(), &BatchRunner::batch_finished);
        QVERIFY(finished.wait(60000));
        QCOMPARE(run.job->state(), JobState::Done);
        const QStringList files = run.files();
        QCOMPARE(files.size(), 1);
        const double seconds = fixtures::duration_of(run.out.filePath(files.first()));
        QFETCH(double, least);
        QFETCH(double, most);
        QVERIFY2(seconds > least && seconds < most, qPrintable(QString::number(seconds)));
    }

    // The moment to stop is taken from the server's list of requests and not from a clock, so a
    // slow start of the engine does not shorten the recording.
    void stopped_part_way_keeps_what_was_recorded() {
        const QString url = _server->url(QStringLiteral("live/long/index.m3u8"));
        LiveRun run(url);
        QSignalSpy finished(run.runner.get(), &BatchRunner::batch_finished);
        // Once ffmpeg has the fifth segment (five seconds recorded), the user stops the recording.
        QTRY_VERIFY_WITH_TIMEOUT(_server->requested_paths().contains(QStringLiteral("/live/long/seg4.ts")),
                                 60000);
        // The batch has a single job, addressed as 0. True means that a recording was running and
        // has been told to stop.
        QVERIFY(run.runner->stop_recording(0));
        // wait() only notices a signal that arrives during the call, so the batch must not have
        // finished before this line.
        QVERIFY(finished.wait(60000));
        QCOMPARE(run.job->state(), JobState::Done);
        const QStringList files = run.files();
        // Exactly one file with its final extension: no partial file is left beside it.
        QVERIFY2(files.size() == 1 && files.first().endsWith(QLatin1String(".mp4")),
                 qPrintable(files.join(QLatin1Char('|'))));
        const QString path = run.out.filePath(files.first());
        const double seconds = fixtures::duration_of(path);
        // About five seconds: what was there when it was stopped, far from the stream's sixteen.
        QVERIFY2(seconds > 4.0 && seconds < 8.0, qPrintable(QString::number(seconds)));
        QVERIFY(fixtures::stream(path, QStringLiteral("video")).contains(QStringLiteral("codec_name")));
        // Stopping must keep the sound as well as the picture.
        QVERIFY(fixtures::stream(path, QStringLiteral("audio")).contains(QStringLiteral("codec_name")));
        QCOMPARE(run.history->records().size(), 1);
        const QJsonObject record = run.history->records().at(0).toObject();
        // The history makes no difference between a stopped recording and one that reached its
        // end.
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QVERIFY(qAbs(record.value(QStringLiteral("duration")).toDouble() - seconds) < 0.2);
        // A download that records nothing cannot be stopped as a recording.
        QVERIFY(!run.runner->stop_recording(0));
    }

    // With "Audio only" a recording gives a file of the chosen audio format, however it ends: the
    // sound is copied where it is already in that codec, else encoded, as for any download.
    void sound_only_recordings_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("stopped");
        // Kept apart from the format because the two names can differ: an m4a file holds aac
        // sound.
        QTest::addColumn<QString>("codec");
        QTest::newRow("to its end, mp3")
            << QStringLiteral("sound_end") << QStringLiteral("mp3") << false << QStringLiteral("mp3");
        QTest::newRow("stopped, mp3")
            << QStringLiteral("sound_stop_mp3") << QStringLiteral("mp3") << true << QStringLiteral("mp3");
        QTest::newRow("stopped, m4a")
            << QStringLiteral("sound_stop_m4a") << QStringLiteral("m4a") << true << QStringLiteral("aac");
    }
    void sound_only_recordings() {
        QFETCH(QString, folder);
        QFETCH(QString, format);
        QFETCH(bool, stopped);
        // Ending by itself: a stream of four segments; stopped: once its third segment is asked for.
        LiveRun run(_server->url(QStringLiteral("live/%1/index.m3u8").arg(folder)), false, format);
        QSignalSpy finished(run.runner.get(), &BatchRunner::batch_finished);
        // Only the rows with stopped set step in; the other one just waits for the stream to end.
        // The checks after the wait are the same for both.
        if (stopped) {
            QTRY_VERIFY_WITH_TIMEOUT(
                _server->requested_paths().contains(QStringLiteral("/live/%1/seg2.ts").arg(folder)), 60000);
            QVERIFY(run.runner->stop_recording(0));
        }
        QVERIFY(finished.wait(60000));
        // On failure the job's own text is printed, which tells more than the bare state.
        QVERIFY2(run.job->state() == JobState::Done, qPrintable(run.job->text()));
        const QStringList files = run.files();
        QVERIFY2(files.size() == 1 && files.first().endsWith(QLatin1Char('.') + format),
                 qPrintable(files.join(QLatin1Char('|'))));
        const QString path = run.out.filePath(files.first());
        QTEST(fixtures::stream(path, QStringLiteral("audio")).value(QStringLiteral("codec_name")).toString(),
              "codec");
        // An empty result means that there is no such stream, so no picture was left in the sound
        // file.
        QVERIFY(fixtures::stream(path, QStringLiteral("video")).isEmpty());
        const double seconds = fixtures::duration_of(path);
        // One range serves all rows: a four-second stream recorded whole and twelve-second streams
        // stopped after their third segment is requested. Staying below 10 rules out that a
        // stopped one ran to its end.
        QVERIFY2(seconds > 1.5 && seconds < 10.0, qPrintable(QString::number(seconds)));
        QCOMPARE(run.history->records().size(), 1);
        const QJsonObject record = run.history->records().at(0).toObject();
        QCOMPARE(record.value(QStringLiteral("type")).toString(), QStringLiteral("audio"));
        // The history stores the finished file's name as it is listed below the output folder,
        // with the final extension and not a working name.
        QCOMPARE(record.value(QStringLiteral("filename")).toString(), files.first());
        QVERIFY(record.value(QStringLiteral("live")).toBool());
        QVERIFY(qAbs(record.value(QStringLiteral("duration")).toDouble() - seconds) < 0.2);
    }

private:
    // Must outlive the server, which reads the segments from it; being declared first, it is
    // destroyed last.
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

// The jobs need an event loop but no windows, so the guiless main is enough.
QTEST_GUILESS_MAIN(TestLiveStreams)
#include "test_live_streams.moc"
