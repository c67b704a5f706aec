/*
 * Tests the download, inspection and information workers, from their pure helpers up to complete
 * runs in a thread. The fixture first generates small media files and feeds in one folder and
 * serves them on loopback; a typical test then starts a worker, waits for its thread and reads the
 * recorded signals and the files left in an output folder. Where the real engine cannot be made to
 * misbehave on demand, a shell script named yt-dlp is put on PATH and plays its part. That PATH
 * change has to be in place before the worker starts and must outlast it. The served folder and
 * the server are shared by the tests, while output goes to temporary folders of each test's own.
 */
#include <QJsonArray>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/constants.h"
#include "core/engine/download_worker.h"
#include "core/engine/engine.h"
#include "core/engine/info_workers.h"
#include "core/stores/download_queue.h"
#include "core/text/error_hints.h"
#include "fixtures/downloads.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/util.h"

#if defined(Q_OS_LINUX)
#include <unistd.h>
#endif

using namespace orvella;
using fixtures::video_options;

namespace {

// The place prefix handed to the workers; it opens their status lines, as in "[1/1] Resolving
// info...".
const QString LABEL = QStringLiteral("[1/1]");

using fixtures::ScopedPath;

// Takes the base class QThread, so the same call serves downloads, inspections and information
// fetches. A false result means the thread did not end within the fixture's default limit, so the
// call belongs inside QVERIFY before any signal is read.
bool finish(QThread& worker) {
    return fixtures::finish_thread(worker);
}

// Names of the post-processors whose start the engine reported.
QStringList postprocessors(const QSignalSpy& events) {
    // Taking just the "started" stage keeps one run of a post-processor from being listed again
    // for its later stages. Names stay in the order of the events and may repeat, for instance
    // when a playlist has audio extracted entry by entry.
    QStringList names;
    for (const QList<QVariant>& e : events) {
        const QJsonObject event = e.at(0).toJsonObject();
        if (event.value(QStringLiteral("status")).toString() == QLatin1String("postprocessing") &&
            event.value(QStringLiteral("stage")).toString() == QLatin1String("started"))
            names << event.value(QStringLiteral("postprocessor")).toString();
    }
    return names;
}

} // namespace

class TestWorker : public QObject {
    Q_OBJECT

private slots:
    // The order matters: media first, then the server, then the feeds, because a feed holds
    // addresses that exist only once the server runs. If a check fails here, Qt Test runs none of
    // the tests.
    void initTestCase() {
        // The length of 3 s is relied on later: the file check expects the text "it lasts 3.0 s of
        // 10.0 s" for this clip.
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("clip.mp4")), 3.0));
        // Two tests depend on this one: the length check needs its 30 s, and the full-disk test
        // needs it to be larger than 192 KiB.
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("long.mp4")), 30.0, QString(),
                                     QStringLiteral("320x240"), 25));
        QVERIFY(fixtures::make_hls(_root.filePath(QStringLiteral("hls"))));
        // 30 s whose headers state the length up front: an index at the front, and Matroska.
        for (const char* name : {"fast.mp4", "show.mkv"}) {
            // The faststart flag moves the MP4 index in front of the media data. Half of such a
            // file still opens and still claims 30 s, which is what the damaged-download rows
            // need.
            QVERIFY(fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("testsrc=size=160x120:rate=10:duration=30"),
                                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                      QStringLiteral("sine=duration=30"), QStringLiteral("-pix_fmt"),
                                      QStringLiteral("yuv420p"), QStringLiteral("-movflags"),
                                      QStringLiteral("+faststart"), QStringLiteral("-shortest"),
                                      _root.filePath(QString::fromLatin1(name))}));
        }
        for (const char* name : {"one", "two"}) {
            QVERIFY(
                fixtures::make_tone(_root.filePath(QString::fromLatin1(name) + QStringLiteral(".mp3")), 2.0));
        }
        // Two different media that the engine titles alike ("clip").
        QVERIFY(QDir(_root.path()).mkpath(QStringLiteral("a")));
        // Two folders are needed because both files must have the same name, and with it the same
        // title.
        QVERIFY(QDir(_root.path()).mkpath(QStringLiteral("b")));
        // The lengths differ on purpose, 2 s here and 5 s in the other folder, so a test can tell
        // which file ended up under which name.
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("a/clip.mp4")), 2.0));
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("b/clip.mp4")), 5.0));
        QVERIFY(fixtures::make_tone(_root.filePath(QStringLiteral("a/clip.mp3")), 2.0));
        QVERIFY(fixtures::make_tone(_root.filePath(QStringLiteral("b/clip.mp3")), 4.0));
        // A picture without sound.
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("testsrc=size=64x48:rate=10:duration=3"),
                                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                  _root.filePath(QStringLiteral("silent.mp4"))}));
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        // Both entries carry the title "clip" but point at different files, so one playlist run
        // has to find two free names by itself.
        QVERIFY(fixtures::write_feed(_root.filePath(QStringLiteral("same_titles.xml")),
                                     QStringLiteral("Same"),
                                     {{QStringLiteral("clip"), _server->url(QStringLiteral("a/clip.mp3"))},
                                      {QStringLiteral("clip"), _server->url(QStringLiteral("b/clip.mp3"))}}));
        // A title of 300 bytes (150 two-byte characters), then a missing entry, then a good one.
        QVERIFY(
            fixtures::write_feed(_root.filePath(QStringLiteral("rough.xml")), QStringLiteral("Rough"),
                                 {{QString(150, QChar(0xE9)), _server->url(QStringLiteral("one.mp3"))},
                                  {QStringLiteral("Gone"), _server->url(QStringLiteral("gone.mp3"))},
                                  {QStringLiteral("Second Song"), _server->url(QStringLiteral("two.mp3"))}}));
        // The accent in the first entry's title tests how non-ASCII paths are written in the
        // result; the file name itself keeps the accent.
        QVERIFY(
            fixtures::write_feed(_root.filePath(QStringLiteral("feed.xml")), QStringLiteral("Road: Trip Mix"),
                                 {{QStringLiteral("Café Song"), _server->url(QStringLiteral("one.mp3"))},
                                  {QStringLiteral("Second Song"), _server->url(QStringLiteral("two.mp3"))}}));
        {
            // No entry-N.mp3 is ever created. What counts is the sheer length of the feed, which
            // the cancel test has served slowly so that the engine is still reading when the
            // cancel arrives.
            QList<QPair<QString, QString>> items;
            for (int i = 0; i < 3000; ++i)
                items.append({QStringLiteral("Long entry title number %1").arg(i),
                              _server->url(QStringLiteral("entry-%1.mp3").arg(i))});
            QVERIFY(fixtures::write_feed(_root.filePath(QStringLiteral("big.xml")), QStringLiteral("Big"),
                                         items));
        }
        // One entry below and one exactly at the limit of 50 that the inspection tests pass, to
        // show that the limit itself already counts as large.
        for (int n : {49, 50}) {
            QList<QPair<QString, QString>> items;
            for (int i = 0; i < n; ++i)
                items.append(
                    {QStringLiteral("Entry %1").arg(i), _server->url(QStringLiteral("e%1.mp3").arg(i))});
            QVERIFY(fixtures::write_feed(_root.filePath(QStringLiteral("feed%1.xml").arg(n)),
                                         QStringLiteral("Feed %1").arg(n), items));
        }
        // A page that gives its media's size, whose media never ends.
        fixtures::write_file(
            _root.filePath(QStringLiteral("endless_page.html")),
            "<html><head><title>Endless</title><script type=\"application/ld+json\">"
            "{\"@context\":\"https://schema.org\",\"@type\":\"VideoObject\",\"name\":\"Endless\","
            "\"description\":\"d\",\"uploadDate\":\"2024-01-01\",\"contentSize\":\"100000\",\"contentUrl\":"
            "\"" +
                _server->url(QStringLiteral("endless/page.mp4")).toUtf8() +
                "\"}</script></head><body></body></html>");
    }

    // Ends the server while the folder it serves still exists.
    void cleanupTestCase() { _server.reset(); }

    // ---- pure logic ----

    void percent_and_status_data() {
        // The rows feed raw engine events to the two helpers. A percent of -1 stands for an empty
        // result, and the line column is then not looked at.
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<int>("percent"); // -1: nothing emitted
        QTest::addColumn<QString>("line");
        // 29 / 100 * 100 comes to 28.999999999999996 in double arithmetic and is cut to 28.
        // Multiplying before dividing would give 29, so this row pins the order of the two steps.
        // The event has no speed, which prints as 0.0.
        QTest::newRow("division first")
            << QJsonObject{{QStringLiteral("downloaded_bytes"), 29}, {QStringLiteral("total_bytes"), 100}}
            << 28 << QStringLiteral("[2/5] Downloading... 28% @ 0.0 MB/s");
        // Speed is shown in decimal megabytes: 1500000 / 1000000 = 1.5. Dividing by 1048576 would
        // print 1.4.
        QTest::newRow("speed") << QJsonObject{{QStringLiteral("downloaded_bytes"), 512},
                                              {QStringLiteral("total_bytes"), 1024},
                                              {QStringLiteral("speed"), 1500000.0}}
                               << 50 << QStringLiteral("[2/5] Downloading... 50% @ 1.5 MB/s");
        // A total of 0 counts as unknown, so the estimate is used: 300 / 200 gives 150 %. The
        // helper does not cap the value at 100, and a null speed prints as 0.0.
        QTest::newRow("estimate only") << QJsonObject{{QStringLiteral("downloaded_bytes"), 300},
                                                      {QStringLiteral("total_bytes"), 0},
                                                      {QStringLiteral("total_bytes_estimate"), 200},
                                                      {QStringLiteral("speed"), QJsonValue()}}
                                       << 150 << QStringLiteral("[2/5] Downloading... 150% @ 0.0 MB/s");
        // A null total without an estimate leaves nothing to divide by, so the result is empty and
        // not 0 %.
        QTest::newRow("no totals") << QJsonObject{{QStringLiteral("downloaded_bytes"), 300},
                                                  {QStringLiteral("total_bytes"), QJsonValue()}}
                                   << -1 << QString();
        // A total so small that no int holds the percentage: nothing, rather than an undefined number.
        QTest::newRow("beyond any percentage")
            << QJsonObject{{QStringLiteral("downloaded_bytes"), 1e12}, {QStringLiteral("total_bytes"), 1}}
            << -1 << QString();
        // Both totals are zero. The estimate has to be tested as the total is, or the fallback
        // would divide by zero.
        QTest::newRow("zero totals") << QJsonObject{{QStringLiteral("downloaded_bytes"), 300},
                                                    {QStringLiteral("total_bytes"), 0},
                                                    {QStringLiteral("total_bytes_estimate"), 0}}
                                     << -1 << QString();
    }

    void percent_and_status() {
        QFETCH(QJsonObject, event);
        QFETCH(int, percent);
        QFETCH(QString, line);
        const auto pct = download_percent(event);
        // Checks presence before value: the result must be empty exactly in the rows marked -1.
        // Dereferencing an empty optional would be undefined, hence the condition below.
        QCOMPARE(pct.has_value(), percent >= 0);
        if (pct) {
            QCOMPARE(*pct, percent);
            QCOMPARE(
                download_status_line(QStringLiteral("[2/5]"), *pct, event.value(QStringLiteral("speed"))),
                line);
        }
    }

    // With Clean title on, the title inside the file loses the tags as the file name does; read
    // back with ffprobe. Without it, the title stays as the site gave it.
    void embedded_title_cleaned_data() {
        // The same feed entry is downloaded in both rows; just the option differs, so a changed
        // title can come from nothing else.
        QTest::addColumn<bool>("clean");
        QTest::addColumn<QString>("title");
        QTest::newRow("clean title on") << true << QStringLiteral("Artist - First");
        QTest::newRow("clean title off") << false << QStringLiteral("Artist - First (Official Audio)");
    }

    void embedded_title_cleaned() {
        QFETCH(bool, clean);
        QFETCH(QString, title);
        // Written into the shared served folder and overwritten with the same content by the
        // second row.
        QVERIFY(fixtures::write_feed(
            _root.filePath(QStringLiteral("tagged.xml")), QStringLiteral("Tagged"),
            {{QStringLiteral("Artist - First (Official Audio)"), _server->url(QStringLiteral("one.mp3"))}}));
        QTemporaryDir out;
        DownloadOptions a = video_options(out.path());
        a.audio_only = true;
        a.container = QStringLiteral("mp3");
        a.embed_metadata = true;
        // The address is a feed, so its entry is reached as part of a playlist even though there
        // is just one.
        a.playlist = true;
        // Cleaning is switched on by giving tags. With the list left as it is, the title keeps
        // "(Official Audio)".
        if (clean)
            a.title_tags = QStringList{QStringLiteral("Official Audio")};
        DownloadWorker worker(_server->url(QStringLiteral("tagged.xml")), LABEL, a);
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        // The message may be evaluated even when the check passes, and at(0) on an empty spy is
        // out of range. The condition inside the message guards against that; the same form is
        // used throughout.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
        const QStringList files = QDir(out.path()).entryList({QStringLiteral("*.mp3")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QProcess probe;
        // The output options strip section names and keys, so ffprobe prints the bare title, which
        // can be compared after trimming the line break.
        probe.start(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("format_tags=title"), QStringLiteral("-of"),
                     QStringLiteral("default=noprint_wrappers=1:nokey=1"), out.filePath(files.first())});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), title);
    }

    // A playlist's bar counts the entries before the one under way as done.
    void whole_address_percent_data() {
        // The rows follow (entries before + share of the current one) / number of entries, cut to
        // a whole percent. An event without a playlist place counts as the single entry of its
        // address.
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<int>("percent"); // -1: nothing known
        QTest::newRow("single, half")
            << QByteArray(R"({"status":"downloading","downloaded_bytes":5,"total_bytes":10})") << 50;
        // Two entries are done and the third is at half: (2 + 0.5) / 4 = 62.5 %, cut to 62.
        QTest::newRow("entry 3 of 4 at half")
            << QByteArray(
                   R"({"status":"downloading","downloaded_bytes":5,"total_bytes":10,"playlist_index":3,)"
                   R"("n_entries":4})")
            << 62;
        // A finished event needs no byte counts, since the entry counts as whole: (6 + 1) / 50 =
        // 14 %.
        QTest::newRow("entry 7 of 50 finished")
            << QByteArray(R"({"status":"finished","playlist_index":7,"n_entries":50})") << 14;
        // The end of the last entry must reach exactly 100, or the bar would stop short.
        QTest::newRow("last entry finished")
            << QByteArray(R"({"status":"finished","playlist_index":50,"n_entries":50})") << 100;
        QTest::newRow("single finished") << QByteArray(R"({"status":"finished"})") << 100;
        // Although the place in the playlist is known, an entry under way with no size gives
        // nothing, so the bar stays where it was instead of jumping back.
        QTest::newRow("no size") << QByteArray(R"({"status":"downloading","playlist_index":2,"n_entries":5})")
                                 << -1;
        // Counts no playlist has must not overflow the sum of the entries before.
        QTest::newRow("huge playlist")
            << QByteArray(R"({"status":"finished","playlist_index":2000000000,"n_entries":2147483647})")
            << 93;
    }

    void whole_address_percent() {
        QFETCH(QByteArray, event);
        QFETCH(int, percent);
        // An empty result is turned into -1, the rows' sign for "nothing known".
        const auto got = item_percent(QJsonDocument::fromJson(event).object());
        QCOMPARE(got.value_or(-1), percent);
    }

    void record_carries_the_engine_checks_answer_data() {
        // Impersonation is requested when two things hold: cookies come from a browser, and the
        // engine's own check said it is able to impersonate. Each of the last two rows lacks one
        // of them.
        QTest::addColumn<bool>("browser");
        QTest::addColumn<bool>("impersonation");
        QTest::addColumn<bool>("impersonate");
        QTest::newRow("browser cookies, engine can") << true << true << true;
        QTest::newRow("browser cookies, engine cannot") << true << false << false;
        QTest::newRow("no cookies, engine can") << false << true << false;
    }

    void record_carries_the_engine_checks_answer() {
        QFETCH(bool, browser);
        QFETCH(bool, impersonation);
        QFETCH(bool, impersonate);
        DownloadOptions o = video_options(QStringLiteral("/v"));
        o.cookies_from_browser = browser;
        o.impersonation = impersonation;
        // This worker is never started. _build_opts can be called directly, so the option record
        // is examined without an engine or a network.
        DownloadWorker worker(QStringLiteral("x"), LABEL, o);
        const OptionRecord opts = worker._build_opts();
        QCOMPARE(opts.contains(QStringLiteral("impersonate")), impersonate);
        // The browser cookies themselves do not depend on the engine's ability: in the second row
        // they are still passed on although impersonation is left out.
        QCOMPARE(opts.contains(QStringLiteral("cookiesfrombrowser")), browser);
        // The container for merging is the same in each row, so neither flag may disturb it.
        QCOMPARE(opts.value(QStringLiteral("merge_output_format")).toString(), QStringLiteral("mp4"));
    }

    // Drives the event handler by hand in this thread, without starting the worker, so the signals
    // of each event can be counted exactly.
    void hook_signals() {
        // The empty label explains the leading space in the expected texts: the label and the
        // blank after it are joined without a special case.
        DownloadWorker worker(QStringLiteral("x"), QString(), video_options(QStringLiteral("/tmp")));
        QSignalSpy progress(&worker, &DownloadWorker::progress);
        QSignalSpy status(&worker, &DownloadWorker::status);
        worker._hook(QJsonObject{{QStringLiteral("status"), QStringLiteral("downloading")},
                                 {QStringLiteral("downloaded_bytes"), 10},
                                 {QStringLiteral("total_bytes"), 40}});
        // "finished" brings no byte counts but still reports 100 and announces the phase that
        // follows the transfer.
        worker._hook(QJsonObject{{QStringLiteral("status"), QStringLiteral("finished")}});
        // An "error" event emits no progress, so the count below stays at two. The failure text
        // reaches the user by another signal.
        worker._hook(QJsonObject{{QStringLiteral("status"), QStringLiteral("error")}});
        QCOMPARE(progress.count(), 2);
        // 10 of 40 bytes is 25 %.
        QCOMPARE(progress.at(0).at(0).toInt(), 25);
        QCOMPARE(progress.at(1).at(0).toInt(), 100);
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral(" Downloading... 25% @ 0.0 MB/s"));
        QCOMPARE(status.at(1).at(0).toString(), QStringLiteral(" Merging/post-processing..."));
        // After a cancel the handler throws instead of returning, which breaks off whatever was
        // feeding it events.
        worker.cancel();
        QVERIFY_THROWS_EXCEPTION(std::exception, worker._hook(QJsonObject{{QStringLiteral("status"),
                                                                           QStringLiteral("downloading")}}));
        // Still two: the exception has to come before the signals, or a cancelled row would go on
        // moving.
        QCOMPARE(progress.count(), 2);
    }

    void result_string_escaping_data() {
        // The result is the prefix "playlist_files:", 15 characters long, followed by a JSON list
        // in plain ASCII. Other tests cut the prefix off with mid(15), so changing it means
        // changing them as well.
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("result");
        // JSON doubles each backslash, and the C++ literal doubles it once more, so four in the
        // source stand for two in the result. The list separator is a comma and a space.
        QTest::newRow("windows paths")
            << QStringList{QStringLiteral("C:\\Music\\A.mp3"), QStringLiteral("C:\\Music\\B.mp3")}
            << QStringLiteral("playlist_files:[\"C:\\\\Music\\\\A.mp3\", \"C:\\\\Music\\\\B.mp3\"]");
        QTest::newRow("non-ascii") << QStringList{QStringLiteral("/m/Café.mp3")}
                                   << QStringLiteral("playlist_files:[\"/m/Caf\\u00e9.mp3\"]");
        // U+1F3B5 does not fit in 16 bits and is written as two escapes: 0x1F3B5 - 0x10000 =
        // 0xF3B5, whose upper ten bits give d83c and whose lower ten give dfb5. The quotes get a
        // backslash.
        QTest::newRow("surrogate pair")
            << QStringList{QStringLiteral("/m/\U0001F3B5 \"x\".m4a")}
            << QStringLiteral("playlist_files:[\"/m/\\ud83c\\udfb5 \\\"x\\\".m4a\"]");
        QTest::newRow("control and del") << QStringList{QStringLiteral("a\tb\u007f\u0001")}
                                         << QStringLiteral("playlist_files:[\"a\\tb\\u007f\\u0001\"]");
    }

    void result_string_escaping() {
        QFETCH(QStringList, paths);
        QFETCH(QString, result);
        QCOMPARE(playlist_files_result(paths), result);
    }

    void extension_replacement_data() {
        // The extension is looked for in the last part of the path alone and after its first
        // character. Where there is none, the new one is appended.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("replaced");
        QTest::newRow("webm") << QStringLiteral("/m/Song.webm") << QStringLiteral("/m/Song.m4a");
        QTest::newRow("no extension") << QStringLiteral("/m/Song") << QStringLiteral("/m/Song.m4a");
        // The single dot is in the folder name. Searching the whole path for the last dot would
        // wrongly give "/m.m4a".
        QTest::newRow("dot folder") << QStringLiteral("/m.d/Song") << QStringLiteral("/m.d/Song.m4a");
        // A leading dot marks a hidden file and does not begin an extension, so the name is kept
        // whole.
        QTest::newRow("hidden") << QStringLiteral("/m/.Song") << QStringLiteral("/m/.Song.m4a");
        // Just the part after the last dot is replaced; "a.b" stays as the name.
        QTest::newRow("two dots") << QStringLiteral("/m/a.b.webm") << QStringLiteral("/m/a.b.m4a");
    }

    void extension_replacement() {
        QFETCH(QString, path);
        QFETCH(QString, replaced);
        QCOMPARE(replace_extension(path, QStringLiteral("m4a")), replaced);
    }

    void estimates_data() {
        // The expected texts come to 3 MB per audio entry and 15 MB per video entry, written in MB
        // below a border near 500 MB and in GB with one decimal above it.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("text");
        QTest::newRow("50 audio") << 50 << true << QStringLiteral("150 MB");
        // 50 * 15 = 750 MB, and 750 / 1000 = 0.75 lies exactly between two decimals and goes to
        // the even one, 0.8. Dividing by 1024 would give 0.7.
        QTest::newRow("50 video") << 50 << false << QStringLiteral("0.8 GB");
        // 166 * 3 = 498 MB is still written in MB, while the next row, 167 * 3 = 501 MB, switches
        // to GB. The two rows enclose the border.
        QTest::newRow("166 audio") << 166 << true << QStringLiteral("498 MB");
        QTest::newRow("167 audio") << 167 << true << QStringLiteral("0.5 GB");
        QTest::newRow("500 video") << 500 << false << QStringLiteral("7.5 GB");
        // 750 * 15 / 1000 = 11.25 is a tie, and rounding to even gives 11.2, where rounding half
        // up would give 11.3.
        QTest::newRow("750 video, tie to even") << 750 << false << QStringLiteral("11.2 GB");
    }

    void estimates() {
        QFETCH(int, count);
        QFETCH(bool, audio);
        QFETCH(QString, text);
        QCOMPARE(playlist_size_estimate(count, audio), text);
    }

    void info_sizes_data() {
        // The sources are tried from best to worst: the measured size, the approximate size, then
        // an estimate from the length and the kind of media. Results are in MiB with one decimal.
        QTest::addColumn<QJsonValue>("size");
        QTest::addColumn<QJsonValue>("approx");
        QTest::addColumn<QJsonValue>("length");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QVariant>("mib");
        // 52428800 / 1048576 = 50. The length of 10 s is also given but must not matter once a
        // size is known.
        QTest::newRow("measured 50 MiB")
            << QJsonValue(52428800) << QJsonValue() << QJsonValue(10) << false << QVariant(50.0);
        // A size of 0 counts as missing, not as an empty file, so the approximate size is used.
        QTest::newRow("approx when 0")
            << QJsonValue(0) << QJsonValue(1048576 * 3) << QJsonValue() << true << QVariant(3.0);
        // 178.8 is what 600 s at 2.5 Mbit/s come to: 187500000 bytes / 1048576.
        QTest::newRow("video estimate")
            << QJsonValue() << QJsonValue() << QJsonValue(600) << false << QVariant(178.8);
        // 9.2 is what 600 s at 128 kbit/s come to: 9600000 bytes / 1048576 = 9.155, rounded to one
        // decimal.
        QTest::newRow("audio estimate")
            << QJsonValue() << QJsonValue() << QJsonValue(600.0) << true << QVariant(9.2);
        // With nothing to go by, the result is an invalid QVariant. A 0 would look like a known
        // size.
        QTest::newRow("unknown") << QJsonValue() << QJsonValue() << QJsonValue() << true << QVariant();
    }

    void info_sizes() {
        QFETCH(QJsonValue, size);
        QFETCH(QJsonValue, approx);
        QFETCH(QJsonValue, length);
        QFETCH(bool, audio);
        QFETCH(QVariant, mib);
        const QVariant got = info_size_mib(size, approx, length, audio);
        QCOMPARE(got.isValid(), mib.isValid());
        if (mib.isValid())
            QCOMPARE(got.toDouble(), mib.toDouble());
    }

    // Calls the path helpers on hand-made engine records, without a download. What they have to
    // solve is that the engine may name a file by the extension it had before conversion.
    void saved_paths_of_entries() {
        QTemporaryDir dir;
        // On disk the file ends in m4a, while the record below says webm, as after an audio
        // extraction. The file needs no content, just to exist.
        const QString present = dir.filePath(QStringLiteral("present.m4a"));
        QFile f(present);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString url = QStringLiteral("x");
        DownloadOptions a = video_options(dir.path());
        a.audio_only = true;
        a.container = QStringLiteral("m4a");
        DownloadWorker worker(url, LABEL, a);
        // Built from the worker's own options, so that the name the engine works out for a record
        // follows the same output folder and name pattern as a download would.
        Engine engine(worker._build_opts());
        const QJsonObject found{{QStringLiteral("requested_downloads"),
                                 QJsonArray{QJsonObject{{QStringLiteral("filepath"),
                                                         dir.filePath(QStringLiteral("present.webm"))}}}}};
        // Has no requested_downloads, so the path must be worked out from title and extension.
        const QJsonObject missing{{QStringLiteral("title"), QStringLiteral("Gone")},
                                  {QStringLiteral("ext"), QStringLiteral("webm")}};
        const QJsonObject info{
            {QStringLiteral("entries"), QJsonArray{found, missing, found, QStringLiteral("not a record")}}};
        // present.webm does not exist, so the candidate with the container's extension is taken
        // because its file is there.
        QCOMPARE(worker._saved_path_for_entry(found, engine), std::optional(present));
        // None exists: the last candidate, the engine's own name, with the container's extension.
        QCOMPARE(worker._saved_path_for_entry(missing, engine),
                 std::optional(dir.filePath(QStringLiteral("Gone.m4a"))));
        // An entry that is not a JSON object gives an empty result instead of a made-up path.
        QVERIFY(!worker._saved_path_for_entry(QJsonValue(3), engine).has_value());
        // Four entries give two paths: the repeated one is listed once, the plain string is
        // skipped, and the order of first appearance is kept.
        QCOMPARE(worker._collect_saved_paths(info, engine),
                 QStringList({present, dir.filePath(QStringLiteral("Gone.m4a"))}));
    }

    // ---- the real engine on a loopback server ----

    void direct_link() {
        // The plain case, end to end: one file, the real engine, and the full sequence of signals
        // from the first status to the last.
        QTemporaryDir out;
        DownloadWorker worker(_server->url(QStringLiteral("clip.mp4")), LABEL, video_options(out.path()));
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        QSignalSpy progress(&worker, &DownloadWorker::progress);
        QSignalSpy status(&worker, &DownloadWorker::status);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(ok.count(), 1);
        const QString path = ok.at(0).at(0).toString();
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        // The result must lie directly in the output folder, not in a subfolder used while
        // downloading.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(out.path()).absoluteFilePath());
        // At least one report during the transfer and the final 100.
        QVERIFY(progress.count() >= 2);
        QCOMPARE(progress.last().at(0).toInt(), 100);
        QCOMPARE(status.first().at(0).toString(), QStringLiteral("[1/1] Resolving info..."));
        // Matched by its end, since the line starts with the label.
        QVERIFY(status.last().at(0).toString().endsWith(QStringLiteral("Merging/post-processing...")));
    }

    void saved_path_outside_the_download_is_not_taken_data() {
        QTest::addColumn<bool>("beside"); // the file lies in the output folder itself, else elsewhere
        QTest::newRow("a file of the user elsewhere") << false;
        QTest::newRow("a file beside the download's own folder") << true;
    }

    // Raw options that reached the engine unchecked make it report another file as saved: that
    // file is left where it is, and only the download itself is delivered.
    void saved_path_outside_the_download_is_not_taken() {
        QFETCH(bool, beside);
        QTemporaryDir out;
        QTemporaryDir home;
        // A file that was there before the download. Its content is compared at the end, so
        // moving, overwriting or deleting it would show.
        const QString victim = (beside ? out.path() : home.path()) + QStringLiteral("/id_rsa");
        fixtures::write_file(victim, "secret\n");
        DownloadOptions o = video_options(out.path());
        // The added --print makes the engine write a second line in the very form the worker reads
        // as "this file was saved": the marker followed by a quoted path. The worker has to tell
        // by the location that this path is not its own.
        o.extra_args = {QStringLiteral("--print"), QStringLiteral("after_move:") + ENGINE_SAVED_MARKER +
                                                       QLatin1Char('"') + victim + QLatin1Char('"')};
        DownloadWorker worker(_server->url(QStringLiteral("clip.mp4")), LABEL, o);
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(ok.count(), 1);
        // The genuine download must still be delivered under its own name, despite the false
        // report.
        QCOMPARE(QFileInfo(ok.at(0).at(0).toString()).fileName(), QStringLiteral("clip.mp4"));
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("secret\n"));
        QStringList names = QDir(out.path()).entryList(QDir::Files);
        // In the row "beside", the foreign file lies in the output folder and is expected there.
        // In the other row there is nothing to remove.
        names.removeAll(QStringLiteral("id_rsa"));
        QCOMPARE(names, QStringList{QStringLiteral("clip.mp4")});
    }

    void hls_height_limit_merges_into_mkv() {
        QTemporaryDir out;
        const QString url = _server->url(QStringLiteral("hls/master.m3u8"));
        DownloadOptions a = video_options(out.path());
        // A ceiling and not an exact height: the variant picked here is 240 lines high, the best
        // one that fits under it.
        a.height = 360;
        a.container = QStringLiteral("mkv");
        DownloadWorker worker(url, LABEL, a);
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        QSignalSpy events(&worker, &DownloadWorker::engine_event);
        worker.start();
        QVERIFY(finish(worker));
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
        const QString path = ok.at(0).at(0).toString();
        // The name carries the height actually obtained, 240, and not the limit of 360.
        QVERIFY2(path.endsWith(QStringLiteral("[240p].mkv")), qPrintable(path));
        // The merge of video and audio is told as a phase of its own.
        QVERIFY(postprocessors(events).contains(QStringLiteral("Merger")));
        // Read from the file's own streams, so a wrong tag in the name could not hide a wrong
        // variant.
        QCOMPARE(fixtures::stream(path, QStringLiteral("video")).value(QStringLiteral("height")).toInt(),
                 240);
        QVERIFY(!fixtures::stream(path, QStringLiteral("audio")).isEmpty());
    }

    // Runs the same feed twice with one archive. The first run checks the events, file names and
    // result text of a playlist; the second shows that archived entries are left alone.
    void feed_as_audio_playlist_and_archive() {
        QTemporaryDir out;
        const QString archive = out.filePath(QStringLiteral("archive_audio.txt"));
        const QString url = _server->url(QStringLiteral("feed.xml"));
        DownloadOptions a = video_options(out.path());
        a.audio_only = true;
        a.container = QStringLiteral("m4a");
        a.bitrate = 128;
        a.playlist = true;
        // The record of finished entries that the second worker reads; both use the same options
        // object and so the same file.
        a.archive_path = archive;
        DownloadWorker worker(url, LABEL, a);
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        QSignalSpy events(&worker, &DownloadWorker::engine_event);
        worker.start();
        QVERIFY(finish(worker));
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
        const QString result = ok.at(0).at(0).toString();
        QVERIFY2(result.startsWith(QStringLiteral("playlist_files:[")), qPrintable(result));
        // Download events carry the entry's place in the playlist; extraction is a phase.
        QSet<QString> places;
        // The last part of the detail text, after the middle dot, is the place in the playlist.
        // Many progress events arrive per entry, and the set reduces them to the distinct places.
        for (const QList<QVariant>& e : std::as_const(events)) {
            const QJsonObject event = e.at(0).toJsonObject();
            if (event.value(QStringLiteral("status")).toString() == QLatin1String("downloading"))
                places << download_detail(event).section(QStringLiteral(" \u00b7 "), -1);
        }
        QCOMPARE(places, QSet<QString>({QStringLiteral("entry 1 of 2"), QStringLiteral("entry 2 of 2")}));
        QVERIFY(postprocessors(events).contains(QStringLiteral("ExtractAudio")));
        // Post-processing tells the entry too, so the row keeps saying which one it is.
        QSet<QString> processed;
        for (const QList<QVariant>& e : std::as_const(events)) {
            const QJsonObject event = e.at(0).toJsonObject();
            if (event.value(QStringLiteral("postprocessor")).toString() == QLatin1String("ExtractAudio"))
                processed << playlist_entry_text(event);
        }
        QCOMPARE(processed, QSet<QString>({QStringLiteral("entry 1 of 2"), QStringLiteral("entry 2 of 2")}));

        // The engine's internal name has a readable wording for the user.
        QCOMPARE(postprocessor_phase(QStringLiteral("ExtractAudio")),
                 QStringLiteral("Extracting audio\u2026"));
        const QString first = out.filePath(QStringLiteral("Café Song.m4a"));
        const QString second = out.filePath(QStringLiteral("Second Song.m4a"));
        QVERIFY(QFileInfo(first).isFile());
        QVERIFY(QFileInfo(second).isFile());
        // Skips the 15 characters of "playlist_files:" to reach the JSON list. Comparing arrays
        // also fixes the order to that of the feed.
        const QJsonArray listed = QJsonDocument::fromJson(result.mid(15).toUtf8()).array();
        QCOMPARE(listed, QJsonArray({first, second}));
        // Looks at the raw text, where the accent must be escaped; the comparison above works on
        // the parsed list and would accept either form.
        QVERIFY(result.contains(QStringLiteral("Caf\\u00e9 Song.m4a")));

        // The same feed again: the archive knows both, nothing is fetched again.
        const QDateTime before = QFileInfo(first).lastModified();
        // Deleted on purpose: were the presence of the file what decides, the second run would
        // fetch it again. It must stay missing because the archive lists it.
        QFile::remove(second);
        DownloadWorker again(url, LABEL, a);
        QSignalSpy ok2(&again, &DownloadWorker::finished_ok);
        QSignalSpy progress2(&again, &DownloadWorker::progress);
        again.start();
        QVERIFY(finish(again));
        // A run with nothing to fetch is a success, not a failure.
        QCOMPARE(ok2.count(), 1);
        QCOMPARE(progress2.count(), 0);
        QVERIFY(!QFileInfo::exists(second));
        // The unchanged time shows that the first file was not written again.
        QCOMPARE(QFileInfo(first).lastModified(), before);
    }

    void same_title_gets_a_free_name() {
        QTemporaryDir out;
        QStringList saved;
        // Two separate downloads of different videos with the same title into one folder.
        for (const char* folder : {"a", "b"}) {
            DownloadWorker worker(_server->url(QString::fromLatin1(folder) + QStringLiteral("/clip.mp4")),
                                  LABEL, video_options(out.path()));
            QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
            QSignalSpy failed(&worker, &DownloadWorker::failed);
            worker.start();
            QVERIFY(finish(worker));
            QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
            QCOMPARE(ok.count(), 1);
            saved << ok.at(0).at(0).toString();
        }
        // The later file gets a number before its extension; the earlier one keeps its name.
        QCOMPARE(saved, QStringList({out.filePath(QStringLiteral("clip.mp4")),
                                     out.filePath(QStringLiteral("clip (1).mp4"))}));
        // Comparing names alone would miss an overwrite. The lengths of 2 s and 5 s show that each
        // name holds its own video; half a second is allowed for container rounding.
        QVERIFY(qAbs(fixtures::duration_of(saved[0]) - 2.0) < 0.5);
        QVERIFY(qAbs(fixtures::duration_of(saved[1]) - 5.0) < 0.5);
        // Nothing of the engine's own is left in the folder.
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 2);

        // Entries of one playlist alike, and a third run over both.
        DownloadOptions a = video_options(out.path());
        a.audio_only = true;
        a.container = QStringLiteral("mp3");
        a.playlist = true;
        // Each run saves two entries. The first takes clip.mp3 and one more name, so the next
        // begins at "clip (2).mp3". The mp4 files from before do not use up numbers, since their
        // extension differs.
        for (const QString& first : {QStringLiteral("clip.mp3"), QStringLiteral("clip (2).mp3")}) {
            DownloadWorker worker(_server->url(QStringLiteral("same_titles.xml")), LABEL, a);
            QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
            worker.start();
            QVERIFY(finish(worker));
            QCOMPARE(ok.count(), 1);
            const QJsonArray files =
                QJsonDocument::fromJson(ok.at(0).at(0).toString().mid(15).toUtf8()).array();
            QCOMPARE(files.size(), 2);
            QCOMPARE(files.at(0).toString(), out.filePath(first));
            // Two entries with the same title within one run must not be reported as one path.
            QVERIFY(files.at(0) != files.at(1));
        }
        // Two runs with two files each; fewer would mean that one had replaced another.
        QCOMPARE(QDir(out.path()).entryList({QStringLiteral("*.mp3")}).size(), 4);
    }

    void damaged_download_fails_data() {
        // Each row is a download whose transfer goes wrong in its own way. The text is the
        // expected beginning of the error, and a few rows stop mid-sentence because the rest is a
        // detail they do not pin.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept"); // the file kept aside, or empty
        const QString damaged = QStringLiteral("The saved file is damaged or incomplete: ");
        // Half of this file cannot be opened at all, so the check already fails when ffprobe reads
        // the headers.
        QTest::newRow("half a file, status 200")
            << QStringLiteral("truncated/clip.mp4")
            << damaged + QStringLiteral("clip.mp4 (ffprobe cannot read it)")
            << QStringLiteral("clip.unverified.mp4");
        // There is no content to keep, so no file may remain, and the error is the engine's own.
        QTest::newRow("no byte, status 200")
            << QStringLiteral("empty/clip.mp4") << QStringLiteral("ERROR:") << QString();
        // Headers that promise the whole length: only the end of the file shows the cut.
        QTest::newRow("half, index at the front")
            << QStringLiteral("truncated/fast.mp4")
            << damaged + QStringLiteral("fast.mp4 (its last seconds cannot be decoded")
            << QStringLiteral("fast.unverified.mp4");
        // The same cut in a second container format: the header still states 30 s, and decoding
        // the end is what reveals the loss.
        QTest::newRow("half, Matroska")
            << QStringLiteral("truncated/show.mkv")
            << damaged + QStringLiteral("show.mkv (its last seconds cannot be decoded")
            << QStringLiteral("show.unverified.mkv");
        // The whole length announced, half sent, then "that was all": fewer bytes than announced.
        QTest::newRow("cut, index at the front")
            << QStringLiteral("cut/fast.mp4?front") << damaged + QStringLiteral("fast.mp4 (only ")
            << QStringLiteral("fast.unverified.mp4");
        // Here the transfer itself betrays the cut: the byte count falls short of the announced
        // length, so the message gives the size obtained instead of a decoding problem.
        QTest::newRow("cut, Matroska")
            << QStringLiteral("cut/show.mkv?mkv") << damaged + QStringLiteral("show.mkv (only ")
            << QStringLiteral("show.unverified.mkv");
    }

    void damaged_download_fails() {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QTemporaryDir out;
        // The archive gets a folder of its own, so the listing of the output folder shows just
        // what the worker left there.
        QTemporaryDir config;
        // With the archive on: a rejected file must not count as downloaded for the next try.
        DownloadOptions options = video_options(out.path());
        options.archive_path = config.filePath(QStringLiteral("archive_video.txt"));
        DownloadWorker worker(_server->url(path), LABEL, options);
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(ok.count(), 0);
        QCOMPARE(failed.count(), 1);
        const QString error = failed.at(0).at(0).toString();
        QVERIFY2(error.startsWith(text), qPrintable(error));
        QFile archive(*options.archive_path);
        // A missing archive and an empty one are equally good; what must not be there is a line
        // for the rejected file.
        const QByteArray lines =
            archive.open(QIODevice::ReadOnly) ? archive.readAll().trimmed() : QByteArray();
        QVERIFY2(lines.isEmpty(), lines.constData());
        // Hidden entries are listed too, so a leftover working folder starting with a dot would be
        // noticed.
        const QStringList left =
            QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (kept.isEmpty()) {
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        } else {
            // "unverified" goes before the extension, clip.mp4 becoming clip.unverified.mp4, so
            // the file still opens as a video but cannot be taken for a finished download.
            QCOMPARE(left, QStringList{kept});
            // The error ends with the full path, so the user can find the file that was set aside.
            QVERIFY2(error.endsWith(QStringLiteral("It was kept as ") + out.filePath(kept)),
                     qPrintable(error));
        }
    }

    void saved_file_is_checked_data() {
        // Each row pairs a real file with what the engine claims about it. An empty problem means
        // that the worker should accept the file.
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("audio_only");
        // Pasted into the JSON without quotes, so "null" becomes a real null and not a text.
        QTest::addColumn<QString>("reported");  // the engine's duration, JSON
        // Starts with a comma because it is pasted right after the file path inside the record.
        QTest::addColumn<QByteArray>("fields"); // more of the engine's download record, JSON
        QTest::addColumn<bool>("old");          // the file is dated before the download
        QTest::addColumn<QString>("problem");   // empty: completed
        QTest::newRow("length as reported") << QStringLiteral("clip.mp4") << false << QStringLiteral("3")
                                            << QByteArray() << false << QString();
        // The file lasts 3.0 s and 4.4 s are reported. A gap of 1.4 s passes.
        QTest::newRow("1.5 s off is allowed") << QStringLiteral("clip.mp4") << false << QStringLiteral("4.4")
                                              << QByteArray() << false << QString();
        QTest::newRow("no length reported") << QStringLiteral("clip.mp4") << false << QStringLiteral("null")
                                            << QByteArray() << false << QString();
        QTest::newRow("far too short") << QStringLiteral("clip.mp4") << false << QStringLiteral("10")
                                       << QByteArray() << false << QStringLiteral("it lasts 3.0 s of 10.0 s");
        // 31.6 - 30.0 = 1.6 s is too much. Together with the 4.4 s row this places the tolerance
        // between 1.4 and 1.6 s for files of these lengths.
        QTest::newRow("2 % of a long one")
            << QStringLiteral("long.mp4") << false << QStringLiteral("31.6") << QByteArray() << false
            << QStringLiteral("it lasts 30.0 s of 31.6 s");
        // When the engine names no codecs, a video without sound is accepted, because nothing says
        // that it ought to have any.
        QTest::newRow("silent video, no sound named")
            << QStringLiteral("silent.mp4") << false << QStringLiteral("3") << QByteArray() << false
            << QString();
        QTest::newRow("silent video, sound none")
            << QStringLiteral("silent.mp4") << false << QStringLiteral("3")
            << QByteArray(R"(, "vcodec": "avc1", "acodec": "none")") << false << QString();
        // The engine names an audio codec, so a file without sound has lost something and is
        // refused.
        QTest::newRow("video that lost its sound")
            << QStringLiteral("silent.mp4") << false << QStringLiteral("3")
            << QByteArray(R"(, "vcodec": "avc1", "acodec": "mp4a.40.2")") << false
            << QStringLiteral("no audio stream");
        // For merged downloads the codecs are listed per part. One part with sound is enough to
        // expect sound in the result, even though the other says "none".
        QTest::newRow("merged parts, sound lost")
            << QStringLiteral("silent.mp4") << false << QStringLiteral("3")
            << QByteArray(R"(, "requested_formats": [{"acodec": "none"}, {"acodec": "opus"}])") << false
            << QStringLiteral("no audio stream");
        // Missing pictures are judged more strictly than missing sound: in video mode they are a
        // fault unless the engine itself says there are none, as the next row does.
        QTest::newRow("video mode, sound only") << QStringLiteral("one.mp3") << false << QStringLiteral("2")
                                                << QByteArray() << false << QStringLiteral("no video stream");
        QTest::newRow("video mode, the engine says sound only")
            << QStringLiteral("one.mp3") << false << QStringLiteral("2")
            << QByteArray(R"(, "vcodec": "none")") << false << QString();
        // A file older than the start of the run cannot be its product, even if length and streams
        // fit.
        QTest::newRow("dated before the download")
            << QStringLiteral("clip.mp4") << false << QStringLiteral("3") << QByteArray() << true
            << QStringLiteral("it was not written by this download");
        QTest::newRow("audio mode, sound only")
            << QStringLiteral("one.mp3") << true << QStringLiteral("2") << QByteArray() << false << QString();
        // In audio mode sound is required even though the engine names no codec.
        QTest::newRow("audio mode, no sound") << QStringLiteral("silent.mp4") << true << QStringLiteral("3")
                                              << QByteArray() << false << QStringLiteral("no audio stream");
    }

    // An engine that saves the given file and reports the given length. A file that fails the
    // check is never deleted: it is kept aside and the error says where.
    void saved_file_is_checked() {
        // The rows are played through a scripted engine, so the file and the claims about it can
        // be chosen independently of each other.
        QFETCH(QString, source);
        QFETCH(bool, audio_only);
        QFETCH(QString, reported);
        QFETCH(QByteArray, fields);
        QFETCH(bool, old);
        QFETCH(QString, problem);
        QTemporaryDir bin;
        QTemporaryDir out;
        const QByteArray ext = QFileInfo(source).suffix().toUtf8();
        // The script picks the value after -o, takes its folder as the place to save, and copies
        // the source there. It then prints the marker with the quoted path, followed by the
        // information record. These are the two things the worker reads from a run.
        QVERIFY(fixtures::write_script(
            bin.filePath(QStringLiteral("yt-dlp")),
            "out=''\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
            "dir=$(dirname \"$out\")\nmkdir -p \"$dir\"\ncp '" +
                QFile::encodeName(_root.filePath(source)) + "' \"$dir/clip." + ext + "\"\n" +
                (old ? QByteArray("touch -d '2001-01-01 00:00' \"$dir/clip.").append(ext).append("\"\n")
                     : QByteArray()) +
                "echo '" + ENGINE_SAVED_MARKER.toUtf8() + "'\"\\\"$dir/clip." + ext +
                "\\\"\"\necho \"{\\\"title\\\": \\\"clip\\\", \\\"duration\\\": " + reported.toUtf8() +
                ", \\\"requested_downloads\\\": [{\\\"filepath\\\": \\\"$dir/clip." + ext + "\\\"" +
                QByteArray(fields).replace("\"", "\\\"") + "}]}\"\n"));
        // The old PATH stays behind the script's folder, because the script needs cp and dirname
        // and the worker needs ffprobe.
        ScopedPath path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        DownloadOptions o = video_options(out.path());
        o.audio_only = audio_only;
        // Follows the source's extension, so the file the script saves has the ending the worker
        // expects.
        o.container = QString::fromUtf8(ext);
        // The scripted engine never opens this address, so nothing has to listen there.
        DownloadWorker worker(QStringLiteral("http://127.0.0.1:9/clip"), LABEL, o);
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        const QStringList left =
            QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (problem.isEmpty()) {
            QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
            QCOMPARE(ok.at(0).at(0).toString(),
                     out.filePath(QStringLiteral("clip.") + QString::fromUtf8(ext)));
            QCOMPARE(left, QStringList{QStringLiteral("clip.") + QString::fromUtf8(ext)});
        } else {
            const QString kept = out.filePath(QStringLiteral("clip.unverified.") + QString::fromUtf8(ext));
            QCOMPARE(ok.count(), 0);
            QCOMPARE(failed.count(), 1);
            // Compared as a whole, so the name, the reason and the place of the kept file must
            // each be right.
            QCOMPARE(
                failed.at(0).at(0).toString(),
                QStringLiteral("The saved file is damaged or incomplete: clip.%1 (%2). It was kept as %3")
                    .arg(QString::fromUtf8(ext), problem, kept));
            QCOMPARE(left, QStringList{QFileInfo(kept).fileName()});
            // The size equals the source's: the rejected file was moved aside complete.
            QCOMPARE(QFileInfo(kept).size(), QFileInfo(_root.filePath(source)).size());
        }
    }

    // Without ffprobe nothing can be checked: the file is kept under its own name, and the
    // record says why it was not checked and how to get the checker.
    void unchecked_without_ffprobe() {
        QTemporaryDir bin;
        QTemporaryDir out;
        // The script sets its own PATH because the one it inherits holds nothing but its folder,
        // and it still needs cp and dirname.
        QVERIFY(fixtures::write_script(
            bin.filePath(QStringLiteral("yt-dlp")),
            "PATH=/usr/bin:/bin\nout=''\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
            "dir=$(dirname \"$out\")\nmkdir -p \"$dir\"\ncp '" +
                QFile::encodeName(_root.filePath(QStringLiteral("clip.mp4"))) +
                "' \"$dir/clip.mp4\"\necho '" + ENGINE_SAVED_MARKER.toUtf8() +
                "'\"\\\"$dir/clip.mp4\\\"\"\necho '{\"title\": \"clip\"}'\n"));
        // The old PATH is left out here, unlike in the other tests, so that the worker's search
        // for ffprobe finds nothing.
        ScopedPath path(QFile::encodeName(bin.path()));
        DownloadWorker worker(QStringLiteral("http://127.0.0.1:9/clip"), LABEL, video_options(out.path()));
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
        QCOMPARE(ok.at(0).at(0).toString(), out.filePath(QStringLiteral("clip.mp4")));
        // The file is delivered in full although nobody could check it.
        QCOMPARE(QFileInfo(out.filePath(QStringLiteral("clip.mp4"))).size(),
                 QFileInfo(_root.filePath(QStringLiteral("clip.mp4"))).size());
        // A missing checker is told in the note of a successful run, not as a failure.
        QVERIFY2(worker.note().contains(QStringLiteral("ffprobe was not found")) &&
                     worker.note().contains(QStringLiteral("sudo apt install ffmpeg")),
                 qPrintable(worker.note()));
    }

    // A site that sends a byte a second: the item ends with a hint instead of downloading for ever.
    void trickling_download_ends_with_a_hint() {
        QTemporaryDir out;
        DownloadWorker worker(_server->url(QStringLiteral("trickle/clip.mp4")), LABEL,
                              video_options(out.path()));
        // Set before the start and far below the 90 s allowed for the wait, so that the stall rule
        // ends the run and not the test's own limit.
        worker.set_stall_limit(2000);
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        // On this path the worker is stopped and waited for before the test returns. Qt aborts the
        // program when a QThread object is destroyed while its thread still runs.
        if (!fixtures::finish_thread(worker, 90000)) {
            worker.cancel();
            worker.wait();
            QFAIL("the trickling download was not ended");
        }
        QCOMPARE(ok.count(), 0);
        QCOMPARE(failed.count(), 1);
        QVERIFY2(failed.at(0).at(0).toString().startsWith(QStringLiteral("The download stalled")),
                 qPrintable(failed.at(0).at(0).toString()));
        // A stalled transfer leaves neither a partial file nor a working folder.
        QVERIFY(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    // A length no file has, as a broken site may announce it, is no measure of "far more".
    void absurd_announced_length_is_not_a_limit() {
        QTemporaryDir bin;
        // The line on stdout has the form of a progress report: 5000000 bytes received of 8e18
        // announced. That number still fits a signed 64-bit integer, whose maximum is about
        // 9.2e18, but twice as much does not, so a limit computed from it could overflow.
        QVERIFY(fixtures::write_script(
            bin.filePath(QStringLiteral("yt-dlp")),
            "echo '@@orvella-progress@@{\"progress\":{\"status\":\"downloading\",\"filename\":\"a.mp4\","
            "\"downloaded_bytes\":5000000,\"total_bytes\":8e18},\"filesize\":8e18}'\n"
            "echo 'ERROR: the site broke off' >&2\nexit 1\n"));
        fixtures::ScopedPath path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        QTemporaryDir out;
        DownloadWorker worker(QStringLiteral("http://127.0.0.1:9/a.mp4"), LABEL, video_options(out.path()));
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(failed.count(), 1);
        // The engine's own error must come through. A message about too many bytes would mean that
        // the announced length had been used as a limit.
        QVERIFY2(failed.at(0).at(0).toString().startsWith(QStringLiteral("ERROR: the site broke off")),
                 qPrintable(failed.at(0).at(0).toString()));
    }

    void endless_body_is_stopped_data() {
        // The three rows reach the three different brakes on a body that never ends. The text
        // tells which one took hold.
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("max_file_size"); // the setting, bytes; 0: not set
        QTest::addColumn<bool>("small_disk");      // the output folder on a file system of 80 MiB
        QTest::addColumn<QString>("text");
        // The page gives 100000 bytes, and 100000 / 1048576 = 0.095 is shown as 0.1 MiB.
        QTest::addRow("size the page announced") << QStringLiteral("endless_page.html") << qint64(0) << false
                                                 << QStringLiteral("The site sent far more than the 0.1 MiB");
        QTest::addRow("size limit setting")
            << QStringLiteral("endless/a.mp4") << qint64(3 * 1024 * 1024) << false
            << QStringLiteral("The download passed the size limit of 3.0 MiB");
        // Neither a size nor a limit is known here, so the free space is all that remains to stop
        // the transfer.
        QTest::addRow("free space") << QStringLiteral("endless/b.mp4") << qint64(0) << true
                                    << QStringLiteral("The disk is almost full");
    }

    // A body without end: stopped at the announced size, the size limit or before the disk is full.
    void endless_body_is_stopped() {
        QFETCH(QString, path);
        QFETCH(qint64, max_file_size);
        QFETCH(bool, small_disk);
        QFETCH(QString, text);
        QTemporaryDir out;
        // Filled in once the mount has succeeded, so the cleanup never tries to unmount a folder
        // that was not mounted.
        std::optional<QString> unmount;
        if (small_disk) {
#if defined(Q_OS_LINUX)
            if (::geteuid() != 0)
                QSKIP("mounting a small file system needs root");
            QProcess mount;
            mount.start(QStringLiteral("mount"),
                        {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                         QStringLiteral("size=80m"), QStringLiteral("tmpfs"), out.path()});
            // A container may forbid mounting even to root. That says nothing about the worker, so
            // the row is skipped rather than failed.
            if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
                QSKIP("a tmpfs cannot be mounted here");
            unmount = out.path();
#else
            QSKIP("Linux only");
#endif
        }
        // A failing check returns from the function at once, so the cleanup sits in a destructor.
        // It is declared after the output folder and before the worker, so it runs when the worker
        // is gone but before the folder is deleted. The unmount with -l works even if something
        // still holds the folder.
        struct Restore {
            std::optional<QString> mounted;
            ~Restore() {
                QSettings(ORG_NAME, APP_NAME).remove(QStringLiteral("download/max_file_size"));
                if (mounted)
                    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), *mounted});
            }
        } restore{unmount};
        // Stored in the application's real settings, where the limit is read from; the guard above
        // already exists and removes it again, or later downloads would be limited too.
        if (max_file_size > 0)
            QSettings(ORG_NAME, APP_NAME).setValue(QStringLiteral("download/max_file_size"), max_file_size);
        DownloadWorker worker(_server->url(path), LABEL, video_options(out.path()));
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        // The worker has to be ended before this function returns, as destroying a running QThread
        // aborts the program.
        if (!fixtures::finish_thread(worker, 90000)) {
            worker.cancel();
            worker.wait();
            QFAIL("the endless download was not stopped");
        }
        QCOMPARE(ok.count(), 0);
        QCOMPARE(failed.count(), 1);
        QVERIFY2(failed.at(0).at(0).toString().startsWith(text), qPrintable(failed.at(0).at(0).toString()));
        // What had arrived before the stop is removed, unlike a complete but damaged file, which
        // is set aside.
        QVERIFY(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    // The engine writes its cookie jar back; the user's file must stay as it was, yet be used.
    void cookie_file_stays_as_it_was() {
        QTemporaryDir out;
        QTemporaryDir temp;
        const QString cookies = out.filePath(QStringLiteral("cookies.txt"));
        // One cookie in the tab-separated Netscape format: domain, subdomain flag, path, secure
        // flag, expiry, name, value. The expiry has to lie in the future, or the engine would drop
        // the cookie.
        const QByteArray content =
            "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t2000000000\tsession\tok\n";
        fixtures::write_file(cookies, content);
        {
            // An old modification time makes even a rewrite with identical content visible. The
            // block closes the file before its time is read back.
            QFile f(cookies);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(
                f.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
        }
        // Read back from the file system instead of reusing the value set above, so rounding there
        // cannot cause a difference.
        const QDateTime mtime = QFileInfo(cookies).lastModified();
        // Sends temporary files to a folder of the test's own, where a forgotten copy of the
        // cookies would show up.
        fixtures::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp.path()));
        DownloadOptions o = video_options(out.path());
        o.cookie_path = cookies;
        DownloadWorker worker(_server->url(QStringLiteral("cookie/clip.mp4")), LABEL, o);
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        // The server answers only with the cookie: the engine had it.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
        QCOMPARE(ok.at(0).at(0).toString(), out.filePath(QStringLiteral("clip.mp4")));
        QFile after(cookies);
        QVERIFY(after.open(QIODevice::ReadOnly));
        // Content first, then the time: together they show that the user's file was not written
        // to.
        QCOMPARE(after.readAll(), content);
        QCOMPARE(QFileInfo(cookies).lastModified(), mtime);
        // The private copy is gone with the run.
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A disk that fills up during the download: failed, and nothing left behind.
    void full_disk_fails_cleanly() {
#if defined(Q_OS_LINUX)
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        QTemporaryDir mount_point;
        QProcess mount;
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=96k"), QStringLiteral("tmpfs"), mount_point.path()});
        if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
            QSKIP("a tmpfs cannot be mounted here");
        // Declared after the mount point's folder, so the file system is detached before that
        // folder is deleted, also when a check below fails.
        struct Unmount {
            QString path;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path}); }
        } unmount{mount_point.path()};
        // Guards the test itself: the video must be more than twice the 96 KiB disk, or the
        // download might fit and nothing would be tested.
        QVERIFY(QFileInfo(_root.filePath(QStringLiteral("long.mp4"))).size() > 2 * 96 * 1024);
        DownloadWorker worker(_server->url(QStringLiteral("long.mp4")), LABEL,
                              video_options(mount_point.path()));
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(ok.count(), 0);
        QCOMPARE(failed.count(), 1);
        // The user gets a plain message and not the engine's Python stack.
        QVERIFY(!failed.at(0).at(0).toString().contains(QStringLiteral("Traceback")));
        // Freeing the space matters here: a leftover partial file would keep the disk full.
        QVERIFY(QDir(mount_point.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
#else
        QSKIP("Linux only");
#endif
    }

    void engine_failure_after_the_file_was_saved_data() {
        // The same crash happens in both rows. What differs is whether a file was saved and
        // reported before it.
        QTest::addColumn<bool>("saves");
        QTest::newRow("archive not writable after the save") << true;
        QTest::newRow("crash before anything was saved") << false;
    }

    // The engine's archive write fails with a Python traceback after the file is in place.
    void engine_failure_after_the_file_was_saved() {
        QFETCH(bool, saves);
        QTemporaryDir bin;
        QTemporaryDir out;
        // As in the other scripted engines, the folder to save in is taken from the argument after
        // -o.
        QByteArray body = "out=''\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
                          "dir=$(dirname \"$out\")\nmkdir -p \"$dir\"\n";
        // Adds the copy and the marker line that reports it. Without them the worker has no file
        // to deliver.
        if (saves)
            body += "cp '" + QFile::encodeName(_root.filePath(QStringLiteral("clip.mp4"))) +
                    "' \"$dir/clip.mp4\"\necho '" + ENGINE_SAVED_MARKER.toUtf8() +
                    "'\"\\\"$dir/clip.mp4\\\"\"\n";
        // Written to stderr with exit status 1, like a real Python crash: header, a source line,
        // then the one line that says what happened.
        body +=
            "echo 'Traceback (most recent call last):' >&2\n"
            "echo '  File \"/usr/lib/python3/dist-packages/yt_dlp/YoutubeDL.py\", line 3544' >&2\n"
            "echo \"PermissionError: [Errno 13] Permission denied: '/cfg/archive_video.txt'\" >&2\nexit 1\n";
        QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("yt-dlp")), body));
        ScopedPath path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        DownloadOptions o = video_options(out.path());
        o.archive_path = QStringLiteral("/cfg/archive_video.txt");
        DownloadWorker worker(QStringLiteral("http://127.0.0.1:9/clip"), LABEL, o);
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        // With a file saved the run counts as a success and the error moves into the note;
        // otherwise it is the failure text. value() gives an empty text where no signal came, so
        // the check below fails readably instead of reading out of range.
        const QString reported = saves ? worker.note() : failed.value(0).value(0).toString();
        QVERIFY2(reported.contains(QStringLiteral("PermissionError: [Errno 13] Permission denied")),
                 qPrintable(reported));
        // Just the last line of the traceback is passed on; its header and source lines mean
        // nothing to a user.
        QVERIFY(!reported.contains(QStringLiteral("Traceback")));
        QVERIFY(!reported.contains(QStringLiteral("File \"")));
        if (saves) {
            QCOMPARE(failed.count(), 0);
            // The crash must not cost the user a download that is already complete.
            QCOMPARE(ok.at(0).at(0).toString(), out.filePath(QStringLiteral("clip.mp4")));
            QVERIFY(QFileInfo(out.filePath(QStringLiteral("clip.mp4"))).size() > 0);
        } else {
            QCOMPARE(ok.count(), 0);
        }
    }

    // A title too long for a file name, and a missing entry, do not stop the other entries.
    void rough_playlist_saves_what_it_can() {
        QTemporaryDir out;
        DownloadOptions a = video_options(out.path());
        a.audio_only = true;
        a.container = QStringLiteral("m4a");
        a.playlist = true;
        DownloadWorker worker(_server->url(QStringLiteral("rough.xml")), LABEL, a);
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
        // The prefix "playlist_files:" has 15 characters; the rest is the list of saved paths.
        const QJsonArray files = QJsonDocument::fromJson(ok.at(0).at(0).toString().mid(15).toUtf8()).array();
        // Of three entries the missing one has no path in the list.
        QCOMPARE(files.size(), 2);
        const QString long_name = QFileInfo(files.at(0).toString()).fileName();
        // The title is shortened, not replaced: at least 50 of its 150 characters and the
        // extension survive.
        QVERIFY2(long_name.startsWith(QString(50, QChar(0xE9))) && long_name.endsWith(QStringLiteral(".m4a")),
                 qPrintable(long_name));
        // Counted in UTF-8 bytes, because file systems commonly limit a name to 255 bytes. The
        // uncut title alone takes 150 * 2 = 300.
        QVERIFY(long_name.toUtf8().size() <= 255);
        QVERIFY(QFileInfo(files.at(0).toString()).size() > 0);
        // This entry comes after the missing one and shows that the run went on past the failure.
        QCOMPARE(files.at(1).toString(), out.filePath(QStringLiteral("Second Song.m4a")));
        const QString note = worker.note();
        // The run succeeds as a whole, so the note is where the user learns that an entry is
        // missing and why.
        QVERIFY2(note.startsWith(QStringLiteral("Saved 2 of 3 entries. Failed:\n")) &&
                     note.contains(QStringLiteral("404")),
                 qPrintable(note));
    }

    void failures_read_plainly_data() {
        // The kind is the class the error text must be sorted into, since that decides which hint
        // the user reads.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("audio_only");
        QTest::addColumn<bool>("aria2c");
        QTest::addColumn<QString>("kind");
        // Audio is asked for from a file that has pictures alone, so the extraction has nothing to
        // work on.
        QTest::newRow("audio from a stream without sound")
            << QStringLiteral("silent.mp4") << true << false << QStringLiteral("no_audio");
        // The part after "redirect/" is the encoded target, a file address on the local disk. The
        // download must end with a refusal instead of following it.
        QTest::newRow("redirect to a local file") << QStringLiteral("redirect/file%3A%2F%2F%2Fetc%2Fpasswd")
                                                  << false << false << QStringLiteral("redirect_refused");
        // The whole length announced, half sent: aria2c gives up on the answer to its range request.
        QTest::newRow("aria2c ends with a status")
            << QStringLiteral("cut/clip.mp4") << false << true << QStringLiteral("aria2c_bad_answer");
    }

    // What the engine says when it fails reaches the user as its own words with a hint that fits,
    // never with the bridge's progress lines or a request to report a bug.
    void failures_read_plainly() {
        QFETCH(QString, path);
        QFETCH(bool, audio_only);
        QFETCH(bool, aria2c);
        QFETCH(QString, kind);
        QTemporaryDir out;
        DownloadOptions o = video_options(out.path());
        // Both fields go together: audio mode needs an audio container.
        if (audio_only) {
            o.audio_only = true;
            o.container = QStringLiteral("mp3");
        }
        if (aria2c) {
            // An empty path means the tool was not found. Without it this row would test the
            // engine's own downloader, so it is skipped.
            o.aria2c = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
            if (o.aria2c.isEmpty())
                QSKIP("aria2c is not installed");
        }
        DownloadWorker worker(_server->url(path), LABEL, o);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(failed.count(), 1);
        const QString error = failed.at(0).at(0).toString();
        QVERIFY2(error.startsWith(QStringLiteral("ERROR:")), qPrintable(error));
        // The progress lines share the engine's output with its messages and have to be filtered
        // out of the error.
        QVERIFY2(!error.contains(ENGINE_PROGRESS_MARKER), qPrintable(error));
        // An empty result would mean that no hint fits the text; it is checked before the pointer
        // access below.
        const std::optional<ErrorHint> hint = classify_error(error);
        QVERIFY2(hint, qPrintable(error));
        QCOMPARE(hint->kind, kind);
        // The row: the hint first, then the engine's line without its bug-report request.
        DownloadQueue queue;
        // The same address and error are put through the queue, so the text is tested as the list
        // shows it and not just as the worker sends it.
        queue.add(QStringList{_server->url(path)});
        queue.set_failed(queue.at(0).id, error);
        const QString row = state_line(queue.at(0));
        QVERIFY2(row.startsWith(QStringLiteral("Failed: ") + hint->hint + QStringLiteral(" \u2014 ERROR:")),
                 qPrintable(row));
        // Compared without regard to case. These pieces belong to the engine's advice to its own
        // users or to the internal markers.
        for (const char* internal : {"please report", "yt-dlp -U", "@@", "out of date"})
            QVERIFY2(!row.contains(QLatin1String(internal), Qt::CaseInsensitive), qPrintable(row));
    }

    void missing_address_fails_with_engine_text() {
        QTemporaryDir out;
        // The server has no such file and answers 404; the engine's wording with that number must
        // reach the user.
        DownloadWorker worker(_server->url(QStringLiteral("nothing-here.mp4")), LABEL,
                              video_options(out.path()));
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(ok.count(), 0);
        QCOMPARE(failed.count(), 1);
        const QString text = failed.at(0).at(0).toString();
        QVERIFY2(text.startsWith(QStringLiteral("ERROR:")) && text.contains(QStringLiteral("404")),
                 qPrintable(text));
    }

    void inspection_data() {
        // The large column is the number of feeds that should be reported, not the number of their
        // entries.
        QTest::addColumn<QStringList>("feeds");
        QTest::addColumn<int>("large");
        // The limit is inclusive: 50 entries with a limit of 50 are reported, while the 49 of the
        // next row are not.
        QTest::newRow("50 is large") << QStringList{QStringLiteral("feed50.xml")} << 1;
        QTest::newRow("49 is not") << QStringList{QStringLiteral("feed49.xml")} << 0;
        QTest::newRow("both") << QStringList{QStringLiteral("feed49.xml"), QStringLiteral("feed50.xml")} << 1;
    }

    void inspection() {
        QFETCH(QStringList, feeds);
        QFETCH(int, large);
        QStringList urls;
        for (const QString& f : feeds)
            urls << _server->url(f);
        // Asks with audio on, which decides the size estimate: 50 * 3 MB = 150 MB.
        PlaylistInspectWorker worker(urls, true, 50);
        QSignalSpy progress(&worker, &PlaylistInspectWorker::progress);
        QSignalSpy done(&worker, &PlaylistInspectWorker::done);
        QSignalSpy error(&worker, &PlaylistInspectWorker::error);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(error.count(), 0);
        QCOMPARE(done.count(), 1);
        // One progress message per address, whether or not the feed turns out to be large.
        QCOMPARE(progress.count(), urls.size());
        // The placeholder appears twice and arg() fills both, giving "2/2" for two addresses.
        QCOMPARE(progress.last().at(0).toString(),
                 QStringLiteral("Inspecting playlist %1/%1...").arg(urls.size()));
        // Feeds below the limit are left out of the list, so an empty list is a normal answer.
        const auto big = done.at(0).at(0).value<QList<InspectionRecord>>();
        QCOMPARE(big.size(), large);
        if (large) {
            // The record holds the address, the number of entries, the size estimate and the
            // feed's title.
            QCOMPARE(big[0], (InspectionRecord{_server->url(QStringLiteral("feed50.xml")), 50,
                                               QStringLiteral("150 MB"), QStringLiteral("Feed 50")}));
        }
    }

    void inspection_stops_at_first_failure() {
        // The failing address is in the middle, so both the discarded result before it and the
        // untouched address after it can be observed.
        const QStringList urls = {_server->url(QStringLiteral("feed49.xml")),
                                  _server->url(QStringLiteral("gone.xml")),
                                  _server->url(QStringLiteral("feed50.xml"))};
        PlaylistInspectWorker worker(urls, false, 50);
        QSignalSpy progress(&worker, &PlaylistInspectWorker::progress);
        QSignalSpy done(&worker, &PlaylistInspectWorker::done);
        QSignalSpy error(&worker, &PlaylistInspectWorker::error);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(done.count(), 0);
        // Two and not three: the last feed is never begun after the failure.
        QCOMPARE(progress.count(), 2);
        QCOMPARE(error.count(), 1);
        // The signal names the address that failed and then the engine's text, so the user knows
        // which of several it was.
        QCOMPARE(error.at(0).at(0).toString(), urls[1]);
        QVERIFY(error.at(0).at(1).toString().startsWith(QStringLiteral("ERROR:")));
    }

    void media_information() {
        // Asks for a video of at most 360 lines in mkv; nothing is downloaded, just described.
        FileSizeWorker worker(_server->url(QStringLiteral("hls/master.m3u8")), false, 360,
                              QStringLiteral("mkv"));
        QSignalSpy result(&worker, &FileSizeWorker::result);
        QSignalSpy error(&worker, &FileSizeWorker::error);
        worker.start();
        QVERIFY(finish(worker));
        QVERIFY2(error.isEmpty(), error.isEmpty() ? "" : qPrintable(error.at(0).at(0).toString()));
        QCOMPARE(result.count(), 1);
        const QList<QVariant> r = result.at(0);
        QCOMPARE(r.at(0).toString(), QStringLiteral("master"));
        // A generic HLS stream states neither length nor size: both stay unknown, never zero;
        // the note is the height of the variant that would be downloaded under the limit.
        QVERIFY(!r.at(1).isValid());
        QVERIFY(!r.at(2).isValid());
        // The variant that fits is 240 lines high, as in the download of the same stream.
        QCOMPARE(r.at(3).toString(), QStringLiteral("240p"));
        QCOMPARE(r.at(4).toBool(), false);
        // The limit asked for is reported next to the height found, since the two can differ.
        QCOMPARE(r.at(5).toString(), QStringLiteral("up to 360p"));
    }

    void information_title_data() {
        // A title that is missing, empty or blank becomes "?", so the display is never left
        // without a name. Otherwise the blanks around it are cut off.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("title");
        QTest::addRow("spaces only") << QByteArray(R"({"title": "   "})") << QStringLiteral("?");
        QTest::addRow("empty") << QByteArray(R"({"title": ""})") << QStringLiteral("?");
        QTest::addRow("none") << QByteArray(R"({"id": "x"})") << QStringLiteral("?");
        QTest::addRow("padded") << QByteArray(R"({"title": "  Name \t"})") << QStringLiteral("Name");
    }

    void information_title() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, title);
        QTemporaryDir bin;
        // A one-line engine: it prints the row's JSON, whatever arguments it is given.
        QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("yt-dlp")), "echo '" + answer + "'\n"));
        ScopedPath path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        // Without a height limit, as the title does not depend on one.
        FileSizeWorker worker(QStringLiteral("http://127.0.0.1:9/x"), false, std::nullopt,
                              QStringLiteral("mp4"));
        QSignalSpy result(&worker, &FileSizeWorker::result);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.at(0).at(0).toString(), title);
    }

    void cancel_ends_engine_and_children_silently() {
        // A video and a separate audio rendition: the engine merges them with ffmpeg, paced at
        // real time so that the cancel lands while that child runs, and deaf to its parent's end.
        QTemporaryDir work;
        // 20 s of media, merged at the speed of playback, leave a wide window for the cancel to
        // arrive during the merge.
        QVERIFY(fixtures::make_hls(_root.filePath(QStringLiteral("hls-long")), 20.0));
        const QString bin = fixtures::paced_ffmpeg_bin(work.path(), true);
        ScopedPath path(QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        // This path appears in the arguments of the engine and of ffmpeg, which is how the process
        // search below tells them from unrelated ones.
        const QString out = work.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        // On the heap because the worker deletes itself when its thread ends; an object on the
        // stack would be destroyed twice.
        auto* worker = new DownloadWorker(_server->url(QStringLiteral("hls-long/master.m3u8")), LABEL,
                                          video_options(out));
        // Turns null when the worker is deleted, which is the one way to see that from outside.
        // The raw pointer must not be used after that.
        QPointer<DownloadWorker> alive(worker);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        QSignalSpy ok(worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(worker, &DownloadWorker::failed);
        worker->start();
        // A worker that ends first says why instead of leaving the wait to time out.
        QTRY_VERIFY_WITH_TIMEOUT(fixtures::processes_with_arg(out, QStringLiteral("ffmpeg")) > 0 ||
                                     !ok.isEmpty() || !failed.isEmpty(),
                                 60000);
        // The wait also ends when the worker does. Had it finished already, the cancel would test
        // nothing, so that case is reported with its reason.
        QVERIFY2(ok.isEmpty() && failed.isEmpty(),
                 qPrintable(failed.isEmpty() ? QStringLiteral("ended before the merge")
                                             : failed.first().value(0).toString()));
        // The user asked for the end, so neither a success nor a failure may follow.
        worker->cancel();
        // Gone once its thread has ended; then whatever it queued has been delivered.
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 5000);
        // Delivers signals still waiting in the queue, so a late one is counted before the checks
        // for zero.
        QCoreApplication::processEvents();
        QCOMPARE(ok.count(), 0);
        QCOMPARE(failed.count(), 0);
        // Neither the engine nor the ffmpeg it started is left running.
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::processes_with_arg(out), 0, 2000);
    }

    void cancel_during_inspection_and_info_fetch_data() {
        QTest::addColumn<bool>("inspection");
        QTest::addRow("playlist inspection") << true;
        QTest::addRow("Info fetch") << false;
    }

    void cancel_during_inspection_and_info_fetch() {
        QFETCH(bool, inspection);
        // A long feed served slowly: the engine is still reading it when the cancel comes.
        const QString url = _server->url(
            QStringLiteral("slow/big.xml?") +
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        // Held as the common base class, since starting, cancelling and waiting are the same for
        // both kinds of worker.
        std::unique_ptr<EngineWorker> worker;
        // QSignalSpy cannot be copied, so the list holds shared pointers to the spies.
        QList<std::shared_ptr<QSignalSpy>> spies;
        // The spies need the concrete type for its signals, so they are attached before the worker
        // is handed to the base pointer. Each kind has a success and an error signal, and both are
        // watched.
        if (inspection) {
            auto* w = new PlaylistInspectWorker({url}, true, 50);
            spies << std::make_shared<QSignalSpy>(w, &PlaylistInspectWorker::done)
                  << std::make_shared<QSignalSpy>(w, &PlaylistInspectWorker::error);
            worker.reset(w);
        } else {
            auto* w = new FileSizeWorker(url, true, std::nullopt, QStringLiteral("mp3"));
            spies << std::make_shared<QSignalSpy>(w, &FileSizeWorker::result)
                  << std::make_shared<QSignalSpy>(w, &FileSizeWorker::error);
            worker.reset(w);
        }
        worker->start();
        // Waits until the engine process exists, recognised by the address among its arguments. An
        // earlier cancel would leave nothing to end.
        QTRY_VERIFY_WITH_TIMEOUT(fixtures::processes_with_arg(url) > 0, 30000);
        worker->cancel();
        // The feed takes far longer than this to arrive: only ending the engine lets the worker end.
        QVERIFY(worker->wait(5000));
        // A result that was queued just before the end would be delivered here and caught by the
        // counts below.
        QCoreApplication::processEvents();
        for (const auto& spy : std::as_const(spies))
            QCOMPARE(spy->count(), 0);
        // The thread can end slightly before the system has cleared the process away, hence the
        // short wait instead of an immediate check.
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::processes_with_arg(url), 0, 2000);
    }

    void fixed_arguments_reach_the_engine_data() {
        // Each row names a kind of call and the arguments it must and must not pass. The last
        // column is the rule for errors, checked by position as the second argument.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("playlist");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QString>("on_error"); // a playlist download goes on past a failing entry
        QTest::addRow("single download")
            << QStringLiteral("download") << false
            << QStringList{QStringLiteral("--no-playlist"), QStringLiteral("--no-simulate"),
                           QStringLiteral("--socket-timeout")}
            << QStringList{QStringLiteral("--yes-playlist"), QStringLiteral("--skip-download")}
            << QStringLiteral("--abort-on-error");
        // The one kind that goes on after an error, because a failing entry should not cost the
        // others. The playlist switch is the opposite of the single download's.
        QTest::addRow("playlist download")
            << QStringLiteral("download") << true
            << QStringList{QStringLiteral("--yes-playlist"), QStringLiteral("--no-simulate"),
                           QStringLiteral("--socket-timeout")}
            << QStringList{QStringLiteral("--no-playlist"), QStringLiteral("--skip-download")}
            << QStringLiteral("--ignore-errors");
        // Describing must not fetch the media, so --skip-download takes the place of
        // --no-simulate.
        QTest::addRow("Info fetch") << QStringLiteral("info") << false
                                    << QStringList{QStringLiteral("--skip-download")}
                                    << QStringList{QStringLiteral("--no-simulate")}
                                    << QStringLiteral("--abort-on-error");
        // The flat listing names the entries without looking into each of them, which is enough
        // for counting.
        QTest::addRow("playlist inspection")
            << QStringLiteral("inspect") << true
            << QStringList{QStringLiteral("--flat-playlist"), QStringLiteral("--skip-download")}
            << QStringList{QStringLiteral("--no-simulate")} << QStringLiteral("--abort-on-error");
    }

    void fixed_arguments_reach_the_engine() {
        QFETCH(QString, kind);
        QFETCH(bool, playlist);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QFETCH(QString, on_error);
        // A stand-in engine that writes down the arguments it was started with.
        QTemporaryDir bin;
        const QString args_file = bin.filePath(QStringLiteral("args.txt"));
        // Writes one argument per line, so an address with a blank in it can be seen to arrive in
        // one piece. The JSON it then prints lets the worker come to a regular end.
        QVERIFY(fixtures::write_script(
            bin.filePath(QStringLiteral("yt-dlp")),
            QStringLiteral("printf '%s\\n' \"$@\" > '%1'\necho '{\"id\": \"x\", \"title\": \"T\", \"ext\": "
                           "\"mp4\"}'\n")
                .arg(args_file)
                .toUtf8()));
        ScopedPath path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        // An address that looks like an option must stay an address.
        const QString url = QStringLiteral("--exec=touch pwned");
        std::unique_ptr<EngineWorker> worker;
        // The playlist column is used just for downloads; the other two kinds have no such option
        // here.
        if (kind == QLatin1String("download")) {
            DownloadOptions o = video_options(bin.path());
            o.playlist = playlist;
            worker = std::make_unique<DownloadWorker>(url, LABEL, o);
        } else if (kind == QLatin1String("info")) {
            worker = std::make_unique<FileSizeWorker>(url, false, 360, QStringLiteral("mp4"));
        } else {
            worker = std::make_unique<PlaylistInspectWorker>(QStringList{url}, false, 50);
        }
        worker->start();
        QVERIFY(finish(*worker));
        QFile recorded(args_file);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'));
        // Guards the slices below, which take two arguments from the front and three lines from
        // the end.
        QVERIFY2(args.size() > 4, qPrintable(args.join(QLatin1Char(' '))));
        // The last line is the empty text after the final line break.
        QCOMPARE(args.mid(0, 2), QStringList({QStringLiteral("--ignore-config"), on_error}));
        // The double dash ends the options, so what follows is taken as an address even if it
        // begins with dashes. It has to be the last but one, with the address after it.
        QCOMPARE(args.mid(args.size() - 3), QStringList({QStringLiteral("--"), url, QString()}));
        // A second double dash would end the options early and turn those behind it into
        // addresses.
        QCOMPARE(args.count(QStringLiteral("--")), 1);
        for (const QString& a : std::as_const(present))
            QVERIFY2(args.contains(a), qPrintable(a));
        for (const QString& a : std::as_const(absent))
            QVERIFY2(!args.contains(a), qPrintable(a));
    }

    void playlist_without_saved_names_data() {
        // The result is "playlist:", the number of entries and the title.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("result");
        QTest::addRow("titled") << QByteArray(R"({"title": "Road: Trip", "entries": [null, 3]})")
                                << QStringLiteral("playlist:2:Road: Trip");
        // A playlist without a title gets "?" in its place, so the three parts stay complete.
        QTest::addRow("untitled") << QByteArray(R"({"entries": ["x"]})") << QStringLiteral("playlist:1:?");
    }

    void playlist_without_saved_names() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, result);
        // The engine reports entries but none that names a file: the page then looks in the folder.
        QTemporaryDir bin;
        QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("yt-dlp")), "echo '" + answer + "'\n"));
        ScopedPath path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        DownloadWorker worker(QStringLiteral("http://127.0.0.1:9/list"), LABEL, video_options(bin.path()));
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(ok.count(), 1);
        // In the first row null and 3 are no records, yet both are counted. The title comes last,
        // so the colon inside "Road: Trip" does not disturb the parts before it.
        QCOMPARE(ok.at(0).at(0).toString(), result);
    }

    void engine_deaf_to_cancel_is_killed_after_the_grace_period() {
        // A stand-in engine that ignores the polite request to end and would otherwise run for minutes.
        QTemporaryDir bin;
        // The script creates this file after it has switched off the signal, so its presence means
        // that the engine is now deaf.
        const QString ready = bin.filePath(QStringLiteral("ready"));
        // The empty trap makes the shell ignore SIGTERM, and the endless loop keeps it running.
        // Just SIGKILL, which cannot be ignored, ends it.
        QVERIFY(fixtures::write_script(
            bin.filePath(QStringLiteral("yt-dlp")),
            QStringLiteral("trap '' TERM\ntouch '%1'\nwhile :; do sleep 0.05; done\n").arg(ready).toUtf8()));
        ScopedPath path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        DownloadWorker worker(QStringLiteral("http://127.0.0.1:9/deaf"), LABEL, video_options(bin.path()));
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        // A cancel before the trap is set would end the script by the polite request, and the kill
        // would not be tested.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ready), 30000);
        worker.cancel();
        // The limit covers the grace period plus the kill; without the kill the wait would fail.
        QVERIFY(worker.wait(10000));
        QCoreApplication::processEvents();
        // Being killed is still the outcome of a cancel, so it must not be reported as a failure
        // of the engine.
        QCOMPARE(ok.count(), 0);
        QCOMPARE(failed.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::processes_with_arg(bin.path()), 0, 2000);
    }

    void missing_engine_is_named() {
        QTemporaryDir empty;
        // PATH holds just an empty folder, so no engine can be found, not even an installed one.
        ScopedPath path(QFile::encodeName(empty.path()));
        DownloadWorker worker(_server->url(QStringLiteral("clip.mp4")), LABEL, video_options(empty.path()));
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(failed.count(), 1);
        const QString text = failed.at(0).at(0).toString();
        // The message says what is missing and how to get it.
        QVERIFY2(text.contains(QStringLiteral("yt-dlp")) && text.contains(QStringLiteral("apt install")),
                 qPrintable(text));
    }

    void unreadable_engine_answer_is_a_clear_failure() {
        QTemporaryDir bin;
        // Ends with status 0, so the exit status alone would pass for a success; the unreadable
        // text has to be noticed by itself.
        QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("yt-dlp")),
                                       "echo 'this is not json'\nexit 0\n"));
        ScopedPath path(QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
        DownloadWorker worker(QStringLiteral("http://127.0.0.1:9/x"), LABEL, video_options(bin.path()));
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        // The same answer is given to an information fetch, which has its own signal for errors.
        FileSizeWorker info(QStringLiteral("http://127.0.0.1:9/x"), true, std::nullopt,
                            QStringLiteral("mp3"));
        QSignalSpy info_error(&info, &FileSizeWorker::error);
        worker.start();
        info.start();
        // Both threads run side by side and must have ended before the PATH override and the
        // script's folder go out of scope.
        QVERIFY(finish(worker));
        QVERIFY(finish(info));
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("no readable information")));
        QCOMPARE(info_error.count(), 1);
    }

private:
    // Declared before the server, so it is destroyed after it and the served folder outlives the
    // server.
    QTemporaryDir _root;
    // A pointer because the server is created in initTestCase, once the media exist, and ended by
    // hand in cleanupTestCase.
    std::unique_ptr<fixtures::MediaServer> _server;
};

// The main function without a GUI needs no display. The moc file is included afterwards because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWorker)
#include "test_worker.moc"
