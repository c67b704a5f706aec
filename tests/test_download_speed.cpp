// Fast and polite downloads through the real engine against loopback servers: fragments at once,
// aria2c for plain files, the site's push-back, a proxy; and the batch's time window with a clock
// the test moves.

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/batch/batch_runner.h"
#include "core/batch/download_job.h"
#include "core/constants.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/engine/download_worker.h"
#include "core/engine/engine.h"
#include "core/options/option_table.h"
#include "core/platform/base_worker.h"
#include "core/platform/http.h"
#include "core/platform/proxy.h"
#include "core/platform/worker_tracker.h"
#include "fixtures/downloads.h"
#include "fixtures/media.h"
#include "fixtures/processes.h"
#include "fixtures/server.h"
#include "fixtures/util.h"

using namespace orvella;
using fixtures::download;
using fixtures::files_under;
using fixtures::Outcome;
using fixtures::video_options;

namespace {

QByteArray fetch(const QString& url) {
    QNetworkAccessManager http;
    QNetworkReply* reply = http.get(QNetworkRequest(QUrl(url)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(10000);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

QByteArray sha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A worker that runs until it is let go or stopped.
class HeldWorker : public CancellableWorker {
    Q_OBJECT

public:
    void let_go() { _gate.release(); }

signals:
    void done();

protected:
    void run() override {
        while (!_gate.tryAcquire(1, 5)) {
            if (cancelled())
                return;
        }
        emit done();
    }

private:
    QSemaphore _gate;
};

class HeldJob : public BatchJob {
    Q_OBJECT

public:
    CancellableWorker* make_worker(const QString&) override {
        auto* w = new HeldWorker();
        worker = w;
        ++runs;
        connect(w, &HeldWorker::done, this, [this, w] {
            if (worker == w)
                finish(JobState::Done, QStringLiteral("ok"));
        });
        return w;
    }
    void on_cancelled() override { worker = nullptr; }

    QPointer<HeldWorker> worker;
    int runs = 0;
};

} // namespace

class TestDownloadSpeed : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qRegisterMetaType<JobState>();
        qRegisterMetaType<BatchSummary>();
        // A stream of sixteen half-second fragments with sound, and a plain file of a few MiB.
        QDir().mkpath(_root.filePath(QStringLiteral("hls")));
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-f"),
                                  QStringLiteral("lavfi"),
                                  QStringLiteral("-i"),
                                  QStringLiteral("testsrc=size=160x120:rate=10:duration=8"),
                                  QStringLiteral("-f"),
                                  QStringLiteral("lavfi"),
                                  QStringLiteral("-i"),
                                  QStringLiteral("sine=duration=8"),
                                  QStringLiteral("-c:v"),
                                  QStringLiteral("libx264"),
                                  QStringLiteral("-preset"),
                                  QStringLiteral("ultrafast"),
                                  QStringLiteral("-g"),
                                  QStringLiteral("5"),
                                  QStringLiteral("-c:a"),
                                  QStringLiteral("aac"),
                                  QStringLiteral("-f"),
                                  QStringLiteral("hls"),
                                  QStringLiteral("-hls_time"),
                                  QStringLiteral("0.5"),
                                  QStringLiteral("-hls_playlist_type"),
                                  QStringLiteral("vod"),
                                  _root.filePath(QStringLiteral("hls/stream.m3u8"))}));
        QVERIFY(fixtures::ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc=size=320x240:rate=25:duration=6"), QStringLiteral("-vf"),
             QStringLiteral("noise=alls=60:allf=t"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
             QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-b:v"),
             QStringLiteral("4M"), _root.filePath(QStringLiteral("direct.mp4"))}));
        QVERIFY(QFileInfo(_root.filePath(QStringLiteral("direct.mp4"))).size() > 2 * 1024 * 1024);
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("clip.mp4")), 2.0));
        // Every answer waits before its first byte, as a busy site does.
        _server = std::make_unique<fixtures::MediaServer>(
            _root.path(), QStringList{QStringLiteral("--first-byte-ms"), QStringLiteral("200")});
        QVERIFY(_server->ok());
        // Each connection capped, so that a download lasts long enough to be seen and stopped.
        _capped = std::make_unique<fixtures::MediaServer>(
            _root.path(), QStringList{QStringLiteral("--rate"), QStringLiteral("262144")});
        QVERIFY(_capped->ok());
        try {
            _aria2c = find_binary(QStringLiteral("aria2c"));
        } catch (const std::exception&) {
        }
    }

    void cleanupTestCase() {
        _server.reset();
        _capped.reset();
    }

    // ---- the engine ----

    void stream_fragments_come_at_once() {
        QTemporaryDir out;
        DownloadOptions o = video_options(out.path());
        o.fragments = 4;
        const QString url = _server->url(QStringLiteral("hls/stream.m3u8"));
        const Outcome outcome = download(url, o);
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QVERIFY2(QFileInfo(outcome.result).isFile(), qPrintable(outcome.result));
        // Whole and playable: both streams, the full length.
        const QJsonObject format = fixtures::probe(outcome.result).value(QStringLiteral("format")).toObject();
        QVERIFY(std::abs(format.value(QStringLiteral("duration")).toString().toDouble() - 8.0) < 0.6);
        QVERIFY(!fixtures::stream(outcome.result, QStringLiteral("video")).isEmpty());
        QVERIFY(!fixtures::stream(outcome.result, QStringLiteral("audio")).isEmpty());
        QVERIFY(!outcome.percents.isEmpty());
        // The server saw fragment requests overlap in time.
        struct Span {
            double start, end;
        };
        QList<Span> spans;
        for (const QByteArray& line : fetch(_server->url(QStringLiteral("_requests"))).split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0].startsWith("/hls/stream") && parts[0].endsWith(".ts"))
                spans << Span{parts[1].toDouble(), parts[2].toDouble()};
        }
        QCOMPARE(spans.size(), 16);
        int overlapping = 0;
        for (qsizetype i = 0; i < spans.size(); ++i) {
            for (qsizetype j = i + 1; j < spans.size(); ++j)
                overlapping += spans[i].start < spans[j].end && spans[j].start < spans[i].end ? 1 : 0;
        }
        QVERIFY2(overlapping >= 3, qPrintable(QString::number(overlapping)));
    }

    void aria2c_downloads_a_plain_file_whole() {
        if (_aria2c.isEmpty())
            QSKIP("aria2c is not installed");
        QTemporaryDir out;
        DownloadOptions o = video_options(out.path());
        o.fragments = 4;
        o.aria2c = _aria2c;
        const QString source = _root.filePath(QStringLiteral("direct.mp4"));
        const Outcome outcome = download(_capped->url(QStringLiteral("direct.mp4")), o);
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QCOMPARE(sha256(outcome.result), sha256(source));
        // Progress reached the row while aria2c ran, not only in one burst at its end.
        bool early = false;
        for (qsizetype i = 0; i < outcome.percents.size(); ++i)
            early = early || (outcome.percents[i] > 0 && outcome.percents[i] < 100 &&
                              outcome.percent_ms.value(i) < outcome.end_ms - 1000);
        QVERIFY2(early, qPrintable(QString::number(outcome.percents.size())));
        QCOMPARE(files_under(out.path()), QStringList{outcome.result});
    }

    void aria2c_cancel_leaves_nothing() {
        if (_aria2c.isEmpty())
            QSKIP("aria2c is not installed");
        QTemporaryDir out;
        DownloadOptions o = video_options(out.path());
        o.fragments = 2;
        o.aria2c = _aria2c;
        // A queue item's own folder, which a cancel of the engine's own download keeps.
        o.staging_dir = out.filePath(QStringLiteral(".orvella-download-item"));
        const QString source = _root.filePath(QStringLiteral("direct.mp4"));
        QVERIFY(QFile::copy(source, _root.filePath(QStringLiteral("cancelled.mp4"))));
        DownloadWorker worker(_capped->url(QStringLiteral("cancelled.mp4")), QStringLiteral("[1/1]"), o);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QTRY_VERIFY_WITH_TIMEOUT(!files_under(o.staging_dir).isEmpty() &&
                                     fixtures::processes_with_arg(o.staging_dir, QStringLiteral("aria2c")) >
                                         0,
                                 60000);
        worker.cancel();
        QVERIFY(fixtures::finish_thread(worker, 10000));
        QVERIFY(failed.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::processes_with_arg(o.staging_dir, QStringLiteral("aria2c")), 0,
                                  5000);
        QCOMPARE(files_under(out.path()), QStringList());
    }

    void proxy_reaches_the_engine_and_the_programs_requests() {
        // A second loopback server stands in for the proxy: it serves what it is asked for and notes
        // the addresses asked of it as a proxy.
        fixtures::MediaServer proxy(_root.path());
        QVERIFY(proxy.ok());
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port());
        QTemporaryDir out;
        DownloadOptions o = video_options(out.path());
        o.proxy = address;
        const QString url = _capped->url(QStringLiteral("clip.mp4"));
        const Outcome outcome = download(url, o);
        QVERIFY2(outcome.failure.isEmpty(), qPrintable(outcome.failure));
        QVERIFY(fetch(proxy.url(QStringLiteral("_proxied"))).split('\n').contains(url.toUtf8()));

        // A proxy with a password works the same, and the password stays off the command line.
        const QString with_password = QStringLiteral("http://me:pw-secret@127.0.0.1:%1").arg(proxy.port());
        o.proxy = with_password;
        QTemporaryDir again;
        o.outdir = again.path();
        const QString second = _capped->url(QStringLiteral("hls/stream.m3u8"));
        DownloadWorker worker(second, QString(), o);
        Engine engine(worker._build_opts());
        QVERIFY(engine.extract_info(second, false).isObject());
        QVERIFY(!engine.last_arguments().join(QLatin1Char(' ')).contains(QStringLiteral("pw-secret")));
        QVERIFY(fetch(proxy.url(QStringLiteral("_proxied"))).split('\n').contains(second.toUtf8()));

        QSettings(ORG_NAME, APP_NAME).setValue(option(Opt::Proxy).key, address);
        const QString info = _capped->url(QStringLiteral("hls/stream0.ts"));
        QString error;
        QVERIFY2(http_get(QUrl(info), 10000, &error), qPrintable(error));
        QSettings(ORG_NAME, APP_NAME).remove(option(Opt::Proxy).key);
        QVERIFY(fetch(proxy.url(QStringLiteral("_proxied"))).split('\n').contains(info.toUtf8()));
    }

    // ---- the site's push-back ----

    // The site answers 429 first: the row counts down without busy waiting and the item then
    // completes; a site that keeps refusing fails the item after three pauses.
    void site_pushback_pauses_then_tries_again_data() {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<qint64>("first_pause_ms");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("pauses");
        QTest::addRow("once, then served") << 1 << qint64(2500) << int(JobState::Done) << 1;
        QTest::addRow("always") << 100 << qint64(50) << int(JobState::Failed) << BatchRunner::MAX_BACK_OFFS;
    }
    void site_pushback_pauses_then_tries_again() {
        QFETCH(int, refusals);
        QFETCH(qint64, first_pause_ms);
        QFETCH(int, state);
        QFETCH(int, pauses);
        QTemporaryDir out;
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options = video_options(out.path());
        batch->options.fragments = 4;
        batch->mark_start();
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        runner.set_back_off(first_pause_ms, 10 * first_pause_ms);
        const QString name = QStringLiteral("busy%1.mp4").arg(refusals);
        QVERIFY(QFile::copy(_root.filePath(QStringLiteral("clip.mp4")), _root.filePath(name)));
        const QString url = _capped->url(QStringLiteral("busy/%1/%2").arg(refusals).arg(name));
        std::vector<std::unique_ptr<BatchJob>> jobs;
        jobs.push_back(std::make_unique<DownloadJob>(batch, 1, url, batch->options));
        jobs.push_back(std::make_unique<DownloadJob>(batch, 2, _capped->url(QStringLiteral("clip.mp4")),
                                                     batch->options));
        QSignalSpy paused(&runner, &BatchRunner::job_paused);
        QSignalSpy status(&runner, &BatchRunner::job_status);
        QSignalSpy started(&runner, &BatchRunner::job_started);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        runner.start(std::move(jobs), 2);
        QVERIFY(paused.wait(120000));
        QCOMPARE(runner.lanes(), 1); // one lane from now on
        QVERIFY(runner.paused(0));
        if (refusals == 1) {
            // The row counts down once a second, each second said once (a timer, no polling), from the
            // pause's first second; a busy machine may skip a later one.
            QTRY_VERIFY_WITH_TIMEOUT(!runner.paused(0), 10000);
            QStringList countdown;
            for (const auto& args : std::as_const(status)) {
                const QString line = args.at(1).toString();
                if (line.startsWith(QStringLiteral("Paused by the site")))
                    countdown << line;
            }
            QVERIFY2(!countdown.isEmpty() &&
                         countdown.first() == QStringLiteral("Paused by the site — retrying in 0:03"),
                     qPrintable(countdown.join(QLatin1Char('|'))));
            QStringList descending = countdown;
            std::sort(descending.begin(), descending.end(), std::greater<>());
            descending.erase(std::unique(descending.begin(), descending.end()), descending.end());
            QCOMPARE(countdown, descending);
        }
        QVERIFY(finished.wait(240000));
        QCOMPARE(int(runner.job(0)->state()), state);
        QCOMPARE(runner.job(0)->back_offs(), pauses);
        if (state == int(JobState::Failed))
            QVERIFY(runner.job(0)->text().contains(QStringLiteral("429")));
        QCOMPARE(runner.job(1)->state(), JobState::Done);
        QFile::remove(_root.filePath(name));
    }

    void cancel_during_a_pause_ends_the_batch() {
        QTemporaryDir out;
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options = video_options(out.path());
        batch->mark_start();
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        runner.set_back_off(600'000, 600'000);
        std::vector<std::unique_ptr<BatchJob>> jobs;
        QVERIFY(
            QFile::copy(_root.filePath(QStringLiteral("clip.mp4")), _root.filePath(QStringLiteral("c.mp4"))));
        jobs.push_back(std::make_unique<DownloadJob>(batch, 1, _capped->url(QStringLiteral("busy/9/c.mp4")),
                                                     batch->options));
        jobs.push_back(std::make_unique<DownloadJob>(batch, 2, _capped->url(QStringLiteral("clip.mp4")),
                                                     batch->options));
        QSignalSpy paused(&runner, &BatchRunner::job_paused);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        runner.start(std::move(jobs), 1);
        QVERIFY(paused.wait(120000));
        // The waiting item does not start during the pause.
        QCOMPARE(runner.job(1)->state(), JobState::Waiting);
        runner.cancel();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(runner.job(0)->state(), JobState::Cancelled);
        const int ticks = paused.count();
        QTest::qWait(1200);
        QCOMPARE(paused.count(), ticks); // the countdown stopped with it
        QFile::remove(_root.filePath(QStringLiteral("c.mp4")));
    }

    // Start during a pause tries again at once.
    void resume_now_ends_the_pause() {
        QTemporaryDir out;
        auto batch = std::make_shared<DownloadBatchContext>();
        batch->options = video_options(out.path());
        batch->mark_start();
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        runner.set_back_off(600'000, 600'000);
        QVERIFY(
            QFile::copy(_root.filePath(QStringLiteral("clip.mp4")), _root.filePath(QStringLiteral("r.mp4"))));
        std::vector<std::unique_ptr<BatchJob>> jobs;
        jobs.push_back(std::make_unique<DownloadJob>(batch, 1, _capped->url(QStringLiteral("busy/1/r.mp4")),
                                                     batch->options));
        QSignalSpy paused(&runner, &BatchRunner::job_paused);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        runner.start(std::move(jobs), 1);
        QVERIFY(paused.wait(120000));
        runner.resume_now();
        QVERIFY(!runner.paused(0));
        QVERIFY(finished.wait(120000));
        QCOMPARE(runner.job(0)->state(), JobState::Done);
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("r.mp4"))).isFile());
        QFile::remove(_root.filePath(QStringLiteral("r.mp4")));
    }

    // ---- the time window ----

    void start_outside_the_window_waits_for_it() {
        WorkerTracker tracker;
        BatchRunner runner(tracker);
        QDateTime now(QDate(2026, 3, 2), QTime(23, 0));
        runner.set_clock([&now] { return now; });
        runner.set_window(TimeWindow{QTime(1, 0), QTime(6, 0)});
        QSignalSpy waits(&runner, &BatchRunner::window_wait);
        QSignalSpy started(&runner, &BatchRunner::job_started);
        QSignalSpy interrupted(&runner, &BatchRunner::job_interrupted);
        QSignalSpy finished(&runner, &BatchRunner::batch_finished);
        std::vector<std::unique_ptr<BatchJob>> jobs;
        std::vector<HeldJob*> held;
        for (int i = 0; i < 2; ++i) {
            auto job = std::make_unique<HeldJob>();
            held.push_back(job.get());
            jobs.push_back(std::move(job));
        }
        QVERIFY(runner.start(std::move(jobs), 1));
        QCOMPARE(waits.count(), 1);
        QCOMPARE(waits.at(0).at(0).toDateTime(), QDateTime(QDate(2026, 3, 3), QTime(1, 0)));
        QVERIFY(runner.waiting_for_window());
        QCOMPARE(started.count(), 0);

        now = QDateTime(QDate(2026, 3, 3), QTime(0, 59));
        runner.check_window();
        QCOMPARE(started.count(), 0);
        now = QDateTime(QDate(2026, 3, 3), QTime(1, 0));
        runner.check_window();
        QCOMPARE(started.count(), 1);
        QVERIFY(held[0]->worker);

        // The window closes during the batch: the running job stops and waits for the next night.
        now = QDateTime(QDate(2026, 3, 3), QTime(6, 0));
        runner.check_window();
        QCOMPARE(interrupted.count(), 1);
        QCOMPARE(runner.job(0)->state(), JobState::Waiting);
        QCOMPARE(waits.count(), 2);
        QCOMPARE(waits.at(1).at(0).toDateTime(), QDateTime(QDate(2026, 3, 4), QTime(1, 0)));
        QVERIFY(runner.running());
        QTRY_VERIFY(!tracker.any_running());

        now = QDateTime(QDate(2026, 3, 4), QTime(1, 30));
        runner.check_window();
        QCOMPARE(held[0]->runs, 2);
        held[0]->worker->let_go();
        QTRY_VERIFY(held[1]->worker);
        held[1]->worker->let_go();
        QTRY_COMPARE(finished.count(), 1);
        const auto summary = finished.at(0).at(0).value<BatchSummary>();
        QCOMPARE(summary.done, 2);
    }

private:
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
    std::unique_ptr<fixtures::MediaServer> _capped;
    QString _aria2c;
};

QTEST_GUILESS_MAIN(TestDownloadSpeed)
#include "test_download_speed.moc"
