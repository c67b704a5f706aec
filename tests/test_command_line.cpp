// The program without a window, run as a script would run it: no display, a home of its own,
// real downloads from a loopback server, exit codes, Ctrl+C and the hand-off to a running window.

#include <algorithm>
#include <csignal>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

#include "core/cli/command_line.h"
#include "core/options/presets.h"
#include "core/platform/leftovers.h"
#include "core/platform/single_instance.h"
#include "core/stores/history.h"
#include "core/stores/subscriptions.h"
#include "fixtures/feeds.h"
#include "fixtures/media.h"
#include "fixtures/processes.h"
#include "fixtures/server.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

// What one finished run of the program left: its exit code and both output streams as text.
struct Run {
    // Stays -1 when the program did not end in time or crashed, so neither can be taken for a real
    // exit code.
    int code = -1;
    QString out;
    QString err;
};

// A home, a private runtime folder (so no window of another test takes a hand-off) and no display.
class Home {
public:
    // Some tests write presets or subscriptions here before the program has run for the first
    // time, so the folder has to exist from the start.
    Home() { QDir().mkpath(config()); }
    QString path() const { return _home.path(); }
    QString config() const { return _home.path() + QStringLiteral("/.config/orvella-media-toolkit"); }
    QString runtime() const { return _runtime.path(); }
    // Starts from the environment of the test, takes out what would lead to a display or to the
    // user's own settings, and puts in this home. The overrides come last and therefore win, so a
    // test can bring back a variable that was removed here.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without XDG_CONFIG_HOME the settings are looked up below HOME in ".config", which is
        // where config() points and where a test places its settings file.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        // The tests compare messages word for word, so the language must not depend on the
        // machine. LC_ALL outranks the other locale variables.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }
    // Starts the program without waiting, for tests that interrupt it, kill it or watch it at
    // work. The process object stays with the caller, who also has to wait for its end; run() does
    // that for the simple cases.
    void start(QProcess& p, const QStringList& args) const {
        p.setProcessEnvironment(environment());
        p.setProgram(QStringLiteral(ORVELLA_PROGRAM));
        p.setArguments(args);
#if defined(Q_OS_UNIX)
        if (file_size_limit > 0) {
            // Every write past the limit fails with EFBIG, as on a full disk, in the program and
            // in every child it starts.
            const rlim_t limit = file_size_limit;
            // Runs in the child between fork and exec, so the limit never touches the test itself.
            // Limits and ignored signals both survive exec and pass to further children. SIGXFSZ
            // would by default end a process that writes past the limit; with it ignored, the
            // write returns an error the program can handle. The limit is copied into the lambda,
            // which leaves nothing to be looked up at that stage.
            p.setChildProcessModifier([limit] {
                const rlimit fsize{limit, limit};
                setrlimit(RLIMIT_FSIZE, &fsize);
                std::signal(SIGXFSZ, SIG_IGN);
            });
        }
#endif
        p.start();
    }
    // Runs the program to its end and collects what it printed. After the timeout it is killed and
    // an untouched Run is returned, with code -1 and empty texts, so a hanging program fails the
    // caller's check of the exit code instead of blocking the whole test run.
    Run run(const QStringList& args, int timeout_ms = 120000) const {
        QProcess p;
        start(p, args);
        Run r;
        if (!p.waitForFinished(timeout_ms)) {
            p.kill();
            // Waits for the killed process to be gone, since destroying a QProcess that is still
            // running is not a clean end.
            p.waitForFinished();
            return r;
        }
        // The exit code means something only after a normal exit, so a crash is mapped to -1.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Writes a subscription to disk as if it had been added earlier. The entries whose ids are in
    // known count as seen and are not fetched again; with an empty list everything in the feed is
    // new.
    void subscribe(const QString& url, const QString& outdir, const QStringList& known,
                   const QVariantMap& more_options = {}) const {
        Subscription s;
        s.url = url;
        s.options = {{QStringLiteral("audio_only"), true},
                     {QStringLiteral("container_audio"), QStringLiteral("mp3")},
                     {QStringLiteral("dir"), outdir}};
        // Keys that are given again replace the defaults above, so a test can change one option
        // and keep the others.
        s.options.insert(more_options);
        s.known = known;
        SubscriptionStore store(config() + QStringLiteral("/subscriptions.json"));
        // Loaded first so that a second call adds to the file rather than replacing it; one test
        // follows two feeds this way.
        store.load();
        store.add(s);
        QVERIFY(store.save());
    }
    // Reads the file afresh, since the program is another process and whatever it changed reaches
    // the test only through the disk. An earlier copy does not follow along, so call this again
    // after each run.
    SubscriptionStore subscriptions() const {
        SubscriptionStore store(config() + QStringLiteral("/subscriptions.json"));
        store.load();
        return store;
    }

    QMap<QString, QString> overrides; // environment variables set for the program
    qint64 file_size_limit = 0;       // bytes a file may grow to; 0 for no limit

private:
    QTemporaryDir _home;
    QTemporaryDir _runtime;
};

// Lists hidden entries and folders as well. A comparison with the expected files therefore also
// fails when a staging folder or a partial file is left in the output folder.
QStringList files_in(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The narrower view, for tests that care about the finished audio files and not about other
// entries in the folder.
QStringList mp3s_in(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name);
}

// The failure text for QVERIFY2. Both outputs go in with a single arg() call: with one call each,
// a "%3" printed by the program would be taken for a place to fill.
QString describe(const Run& r) {
    return QStringLiteral("exit %1\n--- out\n%2\n--- err\n%3").arg(r.code).arg(r.out, r.err);
}

} // namespace

// Each test that starts the program makes a Home of its own, so settings, history and archive
// never carry over from one to the next. The media files are made once and shared through one
// loopback server; tests that change a feed while they run bring a server and a folder of their
// own.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void wants_command_line_data();
    void wants_command_line();
    void help_lists_everything();
    void bad_usage_data();
    void bad_usage();
    void download_without_display();
    void download_without_aria2c();
    void unknown_option_with_a_display();
    void check_whose_subscriptions_cannot_be_saved_fails();
    void slow_feed_check_ends_with_a_hint();
    void failed_download_exits_1();
    void preset_and_convert();
    void failed_conversion_in_plain_words_data();
    void failed_conversion_in_plain_words();
    void preset_from_a_damaged_file_names_the_file_data();
    void preset_from_a_damaged_file_names_the_file();
    void check_subscriptions_downloads_only_new_entries();
    void subscription_entries_keep_clean_addresses();
    void killed_check_keeps_the_entries_it_finished();
    void interrupt_leaves_nothing_behind();
    void interrupted_recording_is_kept_data();
    void interrupted_recording_is_kept();
    void a_window_starting_meanwhile_leaves_the_download_alone();
    void feed_through_aria2c_is_done();
    void playlist_entries_share_the_lanes();
    void check_is_handed_to_a_running_window();

private:
    // Declared before the server and so destroyed after it: the folder stays there as long as
    // something serves from it.
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

// Makes the shared media once, since generating sound takes time. If one of these steps fails, Qt
// Test does not run the tests that depend on it.
void TestCommandLine::initTestCase() {
    _server = std::make_unique<fixtures::MediaServer>(_root.path());
    QVERIFY(_server->ok());
    QVERIFY(fixtures::make_tone(_root.filePath(QStringLiteral("tone.mp3")), 1.0));
    // Long enough that the throttled copy is still arriving when the test interrupts it.
    QVERIFY(fixtures::make_tone(_root.filePath(QStringLiteral("long.mp3")), 60.0));
    // Five short episodes of 0.6 to 1.0 seconds. The lengths differ, so the files do as well.
    QList<QPair<QString, QString>> episodes;
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("episode%1.mp3").arg(i);
        QVERIFY(fixtures::make_tone(_root.filePath(name), 0.5 + 0.1 * i));
        episodes.append({QStringLiteral("Episode %1").arg(i), _server->url(name)});
    }
    QVERIFY(
        fixtures::write_feed(_root.filePath(QStringLiteral("feed.xml")), QStringLiteral("Five"), episodes));
}

// The first argument is the program's own name, as in the argument list of main; it is not looked
// at as an option.
void TestCommandLine::wants_command_line_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("wanted");
    QTest::newRow("window") << QStringList{QStringLiteral("p")} << false;
    QTest::newRow("addresses for the window")
        << QStringList{QStringLiteral("p"), QStringLiteral("https://x.org/v")} << false;
    QTest::newRow("download") << QStringList{QStringLiteral("p"), QStringLiteral("--download"),
                                             QStringLiteral("u")}
                              << true;
    // The value may be attached with an equals sign, so comparing whole arguments with "--convert"
    // would not be enough.
    QTest::newRow("convert=") << QStringList{QStringLiteral("p"), QStringLiteral("--convert=audio")} << true;
    QTest::newRow("timer") << QStringList{QStringLiteral("p"), QStringLiteral("--install-timer"),
                                          QStringLiteral("3")}
                           << true;
    // After a bare "--" everything is an operand, even when it looks like a mode, so this stays a
    // start of the window.
    QTest::newRow("after --") << QStringList{QStringLiteral("p"), QStringLiteral("--"),
                                             QStringLiteral("--download")}
                              << false;
}

void TestCommandLine::wants_command_line() {
    QFETCH(QStringList, args);
    QFETCH(bool, wanted);
    // Qualified because the test method has the same name as the function and hides it.
    QCOMPARE(orvella::wants_command_line(args), wanted);
}

// Each option is searched for by itself, and its name is the failure message, so a missing one is
// named at once. The sentence about Ctrl+C is compared after simplified(), which turns line breaks
// and indents into single spaces; the help text may wrap anywhere.
void TestCommandLine::help_lists_everything() {
    Home home;
    const Run r = home.run({QStringLiteral("--help")});
    QCOMPARE(r.code, 0);
    for (const char* option :
         {"--download", "--convert", "--check-subscriptions", "--install-timer", "--remove-timer", "--audio",
          "--format", "--height", "--parallel", "--items", "--output", "--preset"})
        QVERIFY2(r.out.contains(QLatin1String(option)), option);
    // What Ctrl+C does to a recording is told beside the option that records.
    QVERIFY(r.out.simplified().contains(
        QLatin1String("Ctrl+C stops the recording of a live stream and keeps what was recorded")));
}

// Apart from the fault a row is about, its arguments are kept plausible, mostly with a well-formed
// address, so the refusal can be put down to that fault. The addresses are not meant to be
// fetched: the usage check comes before any work.
void TestCommandLine::bad_usage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no address") << QStringList{QStringLiteral("--download")};
    QTest::newRow("not an address") << QStringList{QStringLiteral("--download"),
                                                   QStringLiteral("just words")};
    QTest::newRow("unknown format") << QStringList{QStringLiteral("--download"), QStringLiteral("--format"),
                                                   QStringLiteral("avi"), QStringLiteral("https://x.org/v")};
    // "mkv" is a format, but not one for sound. The two options are fine alone and contradict each
    // other only together.
    QTest::newRow("video format with audio")
        << QStringList{QStringLiteral("--download"), QStringLiteral("--audio"), QStringLiteral("--format"),
                       QStringLiteral("mkv"), QStringLiteral("https://x.org/v")};
    QTest::newRow("lanes out of range")
        << QStringList{QStringLiteral("--download"), QStringLiteral("--parallel"), QStringLiteral("9"),
                       QStringLiteral("https://x.org/v")};
    QTest::newRow("entries no list") << QStringList{QStringLiteral("--download"), QStringLiteral("--items"),
                                                    QStringLiteral("1;rm"),
                                                    QStringLiteral("https://x.org/v")};
    QTest::newRow("height no number")
        << QStringList{QStringLiteral("--download"), QStringLiteral("--height"), QStringLiteral("tall"),
                       QStringLiteral("https://x.org/v")};
    // Both modes exist; asking for two at once is the error, since one run does one thing.
    QTest::newRow("two modes") << QStringList{QStringLiteral("--download"),
                                              QStringLiteral("--check-subscriptions"),
                                              QStringLiteral("https://x.org/v")};
    QTest::newRow("convert what") << QStringList{QStringLiteral("--convert"), QStringLiteral("sound"),
                                                 QStringLiteral("a.wav")};
    QTest::newRow("convert missing file") << QStringList{QStringLiteral("--convert"), QStringLiteral("audio"),
                                                         QStringLiteral("/nonexistent/a.wav")};
    // "--audio" is a known option, but it has no meaning for a check, where the options come from
    // the subscription. It is refused rather than silently ignored.
    QTest::newRow("audio with check")
        << QStringList{QStringLiteral("--check-subscriptions"), QStringLiteral("--audio")};
    QTest::newRow("timer hours") << QStringList{QStringLiteral("--install-timer"), QStringLiteral("999")};
    // The home is fresh and has no presets file, so the name cannot be found. A presets file that
    // exists but is damaged is another matter and has a test of its own.
    QTest::newRow("unknown preset") << QStringList{QStringLiteral("--download"), QStringLiteral("--preset"),
                                                   QStringLiteral("No such preset"),
                                                   QStringLiteral("https://x.org/v")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--download"), QStringLiteral("--fast"),
                                                   QStringLiteral("https://x.org/v")};
    // No mode is given and no address either. With nothing else to go by, the unknown option must
    // still be reported.
    QTest::newRow("unknown option alone") << QStringList{QStringLiteral("--bogus")};
    QTest::newRow("misspelt mode") << QStringList{QStringLiteral("--downlod"),
                                                  QStringLiteral("https://x.org/v")};
    // "-platform" with its value is an option of Qt itself and would be accepted for a window. It
    // must not cover for the unknown option beside it.
    QTest::newRow("unknown option beside a window option")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--bogus")};
}

// Beyond the exit code and the usage text this checks that nothing was begun: neither a Music
// folder nor a systemd folder for a timer appears in the home.
void TestCommandLine::bad_usage() {
    QFETCH(QStringList, args);
    Home home;
    const Run r = home.run(args);
    QVERIFY2(r.code == CLI_USAGE, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("Usage:")), qPrintable(describe(r)));
    QVERIFY(!QFile::exists(home.path() + QStringLiteral("/Music")));
    QVERIFY(!QFile::exists(QDir(home.path()).filePath(QStringLiteral(".config/systemd"))));
}

// The basic path through the program: fetch one file, put it in the output folder, write the
// history, and recognise the address when it is asked for again.
void TestCommandLine::download_without_display() {
    Home home;
    const QString out = home.path() + QStringLiteral("/out");
    const QString url = _server->url(QStringLiteral("tone.mp3"));
    const Run r = home.run({QStringLiteral("--download"), QStringLiteral("--format"), QStringLiteral("mp3"),
                            QStringLiteral("--output"), out, url});
    QVERIFY2(r.code == CLI_OK, qPrintable(describe(r)));
    // The list includes hidden entries, so this also shows that the staging folder was removed
    // after the download.
    QCOMPARE(files_in(out), QStringList{QStringLiteral("tone.mp3")});
    QVERIFY(r.out.contains(QStringLiteral("Done")));
    const QJsonArray records = history_load(home.config() + QStringLiteral("/download-history.json")).items;
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().toObject().value(QStringLiteral("url")).toString(), url);
    QCOMPARE(records.first().toObject().value(QStringLiteral("status")).toString(),
             QStringLiteral("completed"));

    // Asked again: the download archive skips it, as the window would.
    const Run again = home.run(
        {QStringLiteral("--download"), QStringLiteral("--audio"), QStringLiteral("--output"), out, url});
    // Skipping is no failure, so the exit code is the same as for a download. The first run asked
    // for mp3 and this one only for audio, and the entry is recognised all the same.
    QVERIFY2(again.code == CLI_OK, qPrintable(describe(again)));
    QVERIFY2(again.out.contains(QStringLiteral("Skipped")), qPrintable(describe(again)));
    // Still one file: no second copy under a numbered name.
    QCOMPARE(files_in(out), QStringList{QStringLiteral("tone.mp3")});
}

// aria2c is only recommended: without it the engine's own downloader fetches the file.
void TestCommandLine::download_without_aria2c() {
    Home home;
    // A folder with links to just the three tools that are needed. It becomes the whole PATH
    // below, so aria2c cannot be found even on a machine that has it installed.
    QTemporaryDir bin;
    for (const char* name : {"yt-dlp", "ffmpeg", "ffprobe"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        // Without one of these tools the run would fail for a reason that has nothing to do with
        // aria2c, so the missing one is named here.
        QVERIFY2(!found.isEmpty(), name);
        QVERIFY(QFile::link(found, bin.filePath(QString::fromLatin1(name))));
    }
    home.overrides.insert(QStringLiteral("PATH"), bin.path());
    const QString out = home.path() + QStringLiteral("/out");
    const Run r = home.run({QStringLiteral("--download"), QStringLiteral("--audio"),
                            QStringLiteral("--format"), QStringLiteral("mp3"), QStringLiteral("--output"),
                            out, _server->url(QStringLiteral("tone.mp3"))});
    QVERIFY2(r.code == CLI_OK, qPrintable(describe(r)));
    QCOMPARE(files_in(out), QStringList{QStringLiteral("tone.mp3")});
    QVERIFY2(r.out.contains(QStringLiteral("Done")), qPrintable(describe(r)));
}

// With a display the window would start for anything that is not a mode; a misspelt mode is
// still bad usage, told on the terminal.
void TestCommandLine::unknown_option_with_a_display() {
    Home home;
    // environment() removes this variable and the overrides put it back. The offscreen platform
    // lets a window start without a real display, which is the situation needed here.
    home.overrides.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The shorter limit matters if a window does open: it would never end by itself, and the run
    // would come back with -1 after 30 seconds.
    const Run r = home.run({QStringLiteral("--downlod"), QStringLiteral("https://x.org/v")}, 30000);
    QVERIFY2(r.code == CLI_USAGE, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("downlod")), qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("Usage:")), qPrintable(describe(r)));
}

// A full disk is a failure, not "another copy holds the files", and no exception passes through
// the event loop.
void TestCommandLine::check_whose_subscriptions_cannot_be_saved_fails() {
#if !defined(Q_OS_UNIX)
    QSKIP("limits the file size with setrlimit");
#endif
    Home home;
    QTemporaryDir site;
    fixtures::MediaServer server(site.path());
    QVERIFY(server.ok());
    fixtures::GrowingFeed feed(site.path(), QStringLiteral("Loopback feed"), server.url(QString()));
    QVERIFY(feed.grow(1));
    // The only entry is already known, so there is nothing to download. What can fail in this run
    // is the saving of the subscriptions.
    home.subscribe(feed.url(), home.path() + QStringLiteral("/subs"), {feed.id(1)});
    const QString file = home.config() + QStringLiteral("/subscriptions.json");
    // Kept as raw bytes, so that the comparison at the end notices any change, not just a change
    // of meaning.
    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Far less than a subscription with its address and options takes up. The limit applies to the
    // program started next, not to the test, whose own file is complete by now.
    home.file_size_limit = 64;
    const Run r = home.run({QStringLiteral("--check-subscriptions")});
    QVERIFY2(r.code == CLI_FAILED, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("could not be saved")), qPrintable(describe(r)));
    // The word would turn up if the failure escaped as an uncaught exception instead of being
    // reported as a message.
    QVERIFY2(!r.err.contains(QStringLiteral("exception")), qPrintable(describe(r)));
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // A failed save must not cost the user the list that was there: the old file is neither cut
    // short nor emptied.
    QCOMPARE(after.readAll(), before);
}

// A feed that sends a byte now and then does not hold the check: its listing has a time limit,
// here shortened through the settings.
void TestCommandLine::slow_feed_check_ends_with_a_hint() {
    Home home;
    QTemporaryDir site;
    fixtures::MediaServer server(site.path());
    QVERIFY(server.ok());
    fixtures::GrowingFeed feed(site.path(), QStringLiteral("Slow feed"), server.url(QString()));
    QVERIFY(feed.grow(2));
    // The "trickle/" address makes the server hand out the feed very slowly. Nothing is known yet,
    // so the check would have entries to fetch if the listing ever completed.
    home.subscribe(server.url(QStringLiteral("trickle/feed.xml")), home.path() + QStringLiteral("/subs"), {});
    // The place where Qt keeps the settings of this organisation and application below HOME. It
    // holds only because XDG_CONFIG_HOME is removed from the program's environment.
    const QString settings =
        home.path() + QStringLiteral("/.config/Orvella IT Solutions/Orvella Media Toolkit.conf");
    QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two seconds in place of the normal limit. The run itself may take up to 90, so what ends it
    // has to be the listing limit and not the timeout of the test.
    file.write("[subscriptions]\nlist_time_limit_s=2\n");
    file.close();
    const Run r = home.run({QStringLiteral("--check-subscriptions")}, 90000);
    QVERIFY2(r.code == CLI_FAILED, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("stopped after 2 seconds: the site answers too slowly")),
             qPrintable(describe(r)));
    // No entry may be fetched from a listing that was cut off.
    QVERIFY(files_in(home.path() + QStringLiteral("/subs")).isEmpty());
}

// One address works and one does not. The failure decides the exit code, but it neither stops the
// other download nor removes its file.
void TestCommandLine::failed_download_exits_1() {
    Home home;
    const QString out = home.path() + QStringLiteral("/out");
    const Run r =
        home.run({QStringLiteral("--download"), QStringLiteral("--audio"), QStringLiteral("--output"), out,
                  _server->url(QStringLiteral("tone.mp3")), _server->url(QStringLiteral("missing.mp3"))});
    QVERIFY2(r.code == CLI_FAILED, qPrintable(describe(r)));
    QVERIFY(r.out.contains(QStringLiteral("Failed")));
    QCOMPARE(files_in(out), QStringList{QStringLiteral("tone.mp3")});
}

void TestCommandLine::preset_and_convert() {
    Home home;
    QString error;
    // Saved through the same store class the program uses, so the test does not depend on how the
    // file is laid out.
    QVERIFY2(PresetStore(home.config() + QStringLiteral("/presets.json"))
                 .save(QStringLiteral("downloader"), QStringLiteral("Opus talk"),
                       {{QStringLiteral("audio_only"), true},
                        {QStringLiteral("container_audio"), QStringLiteral("opus")}},
                       &error),
             qPrintable(error));
    const QString out = home.path() + QStringLiteral("/out");
    // Neither "--audio" nor "--format" is given. That an mp3 source ends up as "tone.opus" can
    // only come from the preset.
    const Run r =
        home.run({QStringLiteral("--download"), QStringLiteral("--preset"), QStringLiteral("Opus talk"),
                  QStringLiteral("--output"), out, _server->url(QStringLiteral("tone.mp3"))});
    QVERIFY2(r.code == CLI_OK, qPrintable(describe(r)));
    QCOMPARE(files_in(out), QStringList{QStringLiteral("tone.opus")});

    const QString converted = home.path() + QStringLiteral("/converted");
    // Takes the file just downloaded as its input, so the conversion works on a real result of the
    // program.
    const Run c = home.run({QStringLiteral("--convert"), QStringLiteral("audio"), QStringLiteral("--format"),
                            QStringLiteral("flac"), QStringLiteral("--output"), converted,
                            out + QStringLiteral("/tone.opus")});
    QVERIFY2(c.code == CLI_OK, qPrintable(describe(c)));
    QCOMPARE(files_in(converted), QStringList{QStringLiteral("tone.flac")});
    // The tone lasts one second. Asking for more than half of that leaves room for rounding, yet
    // catches an empty or broken file with the right name.
    QVERIFY(fixtures::duration_of(converted + QStringLiteral("/tone.flac")) > 0.5);
}

void TestCommandLine::failed_conversion_in_plain_words_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("ffmpeg_line");
    // The two kinds differ in what FFmpeg can tell: the first input is no media at all, the second
    // is real media with its end missing. Each has its own advice for the user.
    QTest::newRow("not media") << QStringLiteral("text")
                               << QStringLiteral(
                                      "This is not a media file FFmpeg can read, or it is damaged.")
                               << QStringLiteral("Invalid data found when processing input");
    QTest::newRow("cut short") << QStringLiteral("cut")
                               << QStringLiteral("The file is incomplete, perhaps an unfinished download or "
                                                 "copy. Get the file again.")
                               << QStringLiteral("moov atom not found");
}

// A failed conversion is told as the window's row tells it, FFmpeg's own line after the plain
// words, and never FFmpeg's whole output (banner, stream listings) run together into one line.
void TestCommandLine::failed_conversion_in_plain_words() {
    QFETCH(QString, kind);
    QFETCH(QString, plain);
    QFETCH(QString, ffmpeg_line);
    Home home;
    QString source;
    // Text under a name that promises sound: the extension must not decide, the contents do.
    // Repeating the sentence 200 times gives 5600 bytes, enough not to pass for an empty file.
    if (kind == QLatin1String("text")) {
        source = home.path() + QStringLiteral("/notes.wav");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("These are notes, not sound.\n").repeated(200));
    } else {
        const QString whole = home.path() + QStringLiteral("/whole.mp4");
        QVERIFY(fixtures::make_video(whole, 1.0));
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // FFmpeg writes the index of an mp4, the moov atom, at the end unless told otherwise. The
        // first half of the file therefore has sound and pictures but no index, just as an
        // interrupted copy would.
        const QByteArray head = file.read(file.size() / 2);
        source = home.path() + QStringLiteral("/clip.mp4");
        QFile cut(source);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(head);
    }
    const QString converted = home.path() + QStringLiteral("/converted");
    const Run r = home.run({QStringLiteral("--convert"), QStringLiteral("audio"), QStringLiteral("--format"),
                            QStringLiteral("mp3"), QStringLiteral("--output"), converted, source});
    QVERIFY2(r.code == CLI_FAILED, qPrintable(describe(r)));
    // The start of the message up to FFmpeg's own words: the counter, the full path and the plain
    // sentence. It is searched for as one string, so the order of the parts is checked as well.
    const QString expected =
        QStringLiteral("[1/1] Failed: %1: %2 (FFmpeg: ").arg(QFileInfo(source).absoluteFilePath(), plain);
    QVERIFY2(r.out.contains(expected), qPrintable(describe(r)));
    QVERIFY2(r.out.contains(ffmpeg_line), qPrintable(describe(r)));
    // The first text begins FFmpeg's banner, the second its description of the input. Either would
    // mean that the whole output was passed on.
    QVERIFY2(!r.out.contains(QStringLiteral("ffmpeg version")) && !r.out.contains(QStringLiteral("Input #")),
             qPrintable(describe(r)));
    // A failed conversion leaves no empty or half-written file in the output folder.
    QVERIFY(files_in(converted).isEmpty());
}

void TestCommandLine::preset_from_a_damaged_file_names_the_file_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("download") << QStringList{QStringLiteral("--download"), QStringLiteral("--preset"),
                                             QStringLiteral("Mine"), QStringLiteral("https://x.org/v")};
    QTest::newRow("convert") << QStringList{QStringLiteral("--convert"), QStringLiteral("audio"),
                                            QStringLiteral("--preset"), QStringLiteral("Mine"),
                                            QStringLiteral("a.wav")};
}

// The user's preset is in a file that cannot be read: the message says so and names the file,
// instead of claiming there is no such preset.
void TestCommandLine::preset_from_a_damaged_file_names_the_file() {
    QFETCH(QStringList, args);
    Home home;
    const QString path = home.config() + QStringLiteral("/presets.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // JSON that breaks off inside the first preset. The name can still be seen in the text, but
    // the file as a whole cannot be parsed.
    file.write("{\"version\":1,\"downloader\":[{\"name\":\"Mine\",");
    file.close();
    const Run r = home.run(args);
    // Just not success: which failure code it is does not matter here, only what the message says.
    QVERIFY2(r.code != CLI_OK, qPrintable(describe(r)));
    QVERIFY2(!r.err.contains(QStringLiteral("There is no")), qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("\u201cMine\u201d cannot be read from ") + path),
             qPrintable(describe(r)));
    // Where the damaged file was kept.
    QVERIFY2(r.err.contains(path + QStringLiteral(".bak")), qPrintable(describe(r)));
    // The message must be true as well: the copy it names really exists, so the user can rescue
    // presets from it.
    QVERIFY(QFile::exists(path + QStringLiteral(".bak")));
}

// Follows one feed through four checks: nothing new, two new entries, nothing new again, and
// finally a second subscription whose feed does not exist.
void TestCommandLine::check_subscriptions_downloads_only_new_entries() {
    Home home;
    QTemporaryDir site;
    fixtures::MediaServer server(site.path());
    QVERIFY(server.ok());
    fixtures::GrowingFeed feed(site.path(), QStringLiteral("Loopback feed"), server.url(QString()));
    QVERIFY(feed.grow(1));
    const QString out = home.path() + QStringLiteral("/subs");
    // Added with "latest 0": the entry there is only remembered.
    home.subscribe(feed.url(), out, {feed.id(1)});

    const Run first = home.run({QStringLiteral("--check-subscriptions")});
    QVERIFY2(first.code == CLI_OK, qPrintable(describe(first)));
    QVERIFY(files_in(out).isEmpty());
    // The title in this line comes from the feed, since subscribe() sets none. "0 new" shows that
    // the remembered entry was recognised.
    QVERIFY2(first.out.contains(QStringLiteral("Loopback feed: 0 new")), qPrintable(describe(first)));

    // Adds two entries to the one already there, numbers 2 and 3.
    QVERIFY(feed.grow(2));
    const Run second = home.run({QStringLiteral("--check-subscriptions")});
    QVERIFY2(second.code == CLI_OK, qPrintable(describe(second)));
    // Entry 1 is missing on purpose. It was only marked as known when the feed was added and must
    // not be fetched now.
    QCOMPARE(files_in(out), QStringList({feed.file(2), feed.file(3)}));
    SubscriptionStore store = home.subscriptions();
    QCOMPARE(store.items().size(), 1);
    // The check stored the title it found in the listing, together with the ids of the entries it
    // fetched.
    QCOMPARE(store.items().first().title, QStringLiteral("Loopback feed"));
    QVERIFY(store.items().first().known.contains(feed.id(3)));
    QCOMPARE(history_load(home.config() + QStringLiteral("/download-history.json")).items.size(), 2);

    // The feed has not changed since, so both the folder and the history must stay as they are. A
    // repeated check does not even leave records of skipped entries.
    const Run third = home.run({QStringLiteral("--check-subscriptions")});
    QVERIFY2(third.code == CLI_OK, qPrintable(describe(third)));
    QCOMPARE(files_in(out), QStringList({feed.file(2), feed.file(3)}));
    QCOMPARE(history_load(home.config() + QStringLiteral("/download-history.json")).items.size(), 2);

    // A listing that fails is reported, counts as a failure and keeps the subscription.
    home.subscribe(server.url(QStringLiteral("gone.xml")), out, {});
    // Two feeds are checked now, the good one and one that does not exist. The bad one alone is
    // enough for the failure code.
    const Run failing = home.run({QStringLiteral("--check-subscriptions")});
    QVERIFY2(failing.code == CLI_FAILED, qPrintable(describe(failing)));
    store = home.subscriptions();
    QCOMPARE(store.items().size(), 2);
    // The reason is stored with the subscription, so it can still be looked up after the run.
    QVERIFY(!store.find(server.url(QStringLiteral("gone.xml")))->last_error.isEmpty());
}

void TestCommandLine::subscription_entries_keep_clean_addresses() {
    Home home;
    QTemporaryDir site;
    fixtures::MediaServer server(site.path());
    QVERIFY(server.ok());
    // A podcast's items carry ids of their own, unlike their file names.
    fixtures::GrowingFeed feed(site.path(), QStringLiteral("Podcast"), server.url(QString()));
    // With ids like these, an entry cannot be recognised by comparing its id with a file name. The
    // download made by hand below knows nothing of the id either, so the match has to be found
    // another way.
    feed.set_guids(true, QStringLiteral("urn:uuid:item-"));
    QVERIFY(feed.grow(2));
    const QString out = home.path() + QStringLiteral("/subs");
    // The first episode was downloaded by hand before the feed was followed.
    const Run hand =
        home.run({QStringLiteral("--download"), QStringLiteral("--audio"), QStringLiteral("--format"),
                  QStringLiteral("mp3"), QStringLiteral("--output"), out, server.url(feed.file(1))});
    QVERIFY2(hand.code == CLI_OK, qPrintable(describe(hand)));
    QCOMPARE(mp3s_in(out), QStringList{feed.file(1)});
    // Nothing is marked as known, so both episodes are candidates for the check, including the one
    // that is already in the folder.
    home.subscribe(feed.url(), out, {});

    const Run check = home.run({QStringLiteral("--check-subscriptions")});
    QVERIFY2(check.code == CLI_OK, qPrintable(describe(check)));
    // Not a second copy of the first episode.
    QCOMPARE(mp3s_in(out), QStringList({feed.file(1), feed.file(2)}));
    // yt-dlp attaches data for its own use to an address behind this marker. It is of no use to a
    // reader, so it must not show up in what the program prints.
    QVERIFY2(!check.out.contains(QStringLiteral("__youtubedl")), qPrintable(describe(check)));
    const QJsonArray records = history_load(home.config() + QStringLiteral("/download-history.json")).items;
    QStringList urls;
    for (const QJsonValue record : records)
        urls << record.toObject().value(QStringLiteral("url")).toString();
    urls.sort();
    // One record per episode, with the plain address: the first from the download by hand, the
    // second from the check. Neither the marker nor a second record for the skipped episode may
    // appear.
    QCOMPARE(urls, QStringList({server.url(feed.file(1)), server.url(feed.file(2))}));
    const SubscriptionStore store = home.subscriptions();
    QVERIFY(store.items().first().known.contains(feed.id(2)));
}

void TestCommandLine::killed_check_keeps_the_entries_it_finished() {
    Home home;
    QTemporaryDir site;
    fixtures::MediaServer server(site.path());
    QVERIFY(server.ok());
    fixtures::GrowingFeed feed(site.path(), QStringLiteral("Killed feed"), server.url(QString()));
    QVERIFY(feed.grow(3));
    const QString out = home.path() + QStringLiteral("/subs");
    // No download archive: what the subscription remembers alone keeps an entry from coming again.
    home.subscribe(feed.url(), out, {}, {{QStringLiteral("skip_duplicates"), false}});

    QProcess p;
    QByteArray printed;
    // Gathers the output as it arrives. The signal is delivered while QTRY below runs the event
    // loop, so the waiting and the reading go on together.
    connect(&p, &QProcess::readyReadStandardOutput, this, [&] { printed += p.readAllStandardOutput(); });
    home.start(p, {QStringLiteral("--check-subscriptions")});
    QVERIFY(p.waitForStarted());
    // The newest entry is downloaded first; once it has ended, the run is killed.
    QTRY_VERIFY2_WITH_TIMEOUT(printed.contains("Done: "), printed.constData(), 60000);
    // On Unix this is SIGKILL, which the program can neither catch nor tidy up after. Whatever is
    // found on disk afterwards must have been saved before this moment.
    p.kill();
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    // The program had no chance to stop its children, so they have to end by themselves. They are
    // recognised by the output folder in their arguments, and the next run starts only once they
    // are gone.
    QTRY_COMPARE_WITH_TIMEOUT(fixtures::processes_with_arg(out), 0, 10000);
    QVERIFY(mp3s_in(out).contains(feed.file(3)));
    SubscriptionStore store = home.subscriptions();
    // The entry is remembered as soon as it is done, not at the end of the check. Otherwise the
    // run below would fetch it again, since the archive is switched off.
    QVERIFY2(store.items().first().known.contains(feed.id(3)), printed.constData());

    const Run again = home.run({QStringLiteral("--check-subscriptions")});
    QVERIFY2(again.code == CLI_OK, qPrintable(describe(again)));
    // Exactly three files: the two that were missing have come, and the finished one was not
    // fetched again as a numbered copy.
    QCOMPARE(mp3s_in(out), QStringList({feed.file(1), feed.file(2), feed.file(3)}));
    store = home.subscriptions();
    for (int n = 1; n <= 3; ++n)
        QVERIFY(store.items().first().known.contains(feed.id(n)));
}

// Interrupts a download that is certainly under way. The test first waits for data on disk, then
// looks at the running process, and only then sends the signal. Afterwards neither files nor
// processes may be left.
void TestCommandLine::interrupt_leaves_nothing_behind() {
#if !defined(Q_OS_LINUX)
    QSKIP("reads /proc");
#endif
    Home home;
    const QString out = home.path() + QStringLiteral("/out");
    QProcess p;
    // The "slow/" address sends the 60 second file at a throttled pace, so there is time to look
    // at the process before the download ends.
    home.start(p, {QStringLiteral("--download"), QStringLiteral("--audio"), QStringLiteral("--output"), out,
                   _server->url(QStringLiteral("slow/long.mp3"))});
    QVERIFY(p.waitForStarted());
    // Downloading: the engine's folder in the output folder has a partial file.
    const auto partial = [&] {
        for (const QString& dir :
             QDir(out).entryList({QStringLiteral(".orvella-download-*")}, QDir::Dirs | QDir::Hidden)) {
            QDirIterator it(out + QLatin1Char('/') + dir, QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                // An empty file could have been made before the first byte came. A size above zero
                // shows that data is arriving.
                if (QFileInfo(it.next()).size() > 0)
                    return true;
            }
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(partial(), 60000);

    // No GUI library was loaded for work without a window.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // Expected to be there, which shows that the list was really read. Without this line an empty
    // list would pass the checks below.
    QVERIFY(mapped.contains("libQt6Core"));
    QVERIFY(!mapped.contains("libQt6Gui"));
    QVERIFY(!mapped.contains("libQt6Widgets"));
    QVERIFY(!mapped.contains("orvella-window"));

    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    QVERIFY(p.waitForFinished(30000));
    // A normal exit means that the program handled the signal and ended by itself; death by the
    // signal would be reported as a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), static_cast<int>(CLI_INTERRUPTED));
    // The list includes hidden entries, so the staging folder with its partial file must be gone
    // as well.
    QVERIFY2(files_in(out).isEmpty(), qPrintable(files_in(out).join(QLatin1Char(' '))));
    // The guard of the engine's process group ends a moment after the group it watches.
    QTRY_COMPARE_WITH_TIMEOUT(fixtures::processes_with_arg(out), 0, 5000);
}

// Ctrl+C while a live stream records stops the recording and keeps what was recorded, as Stop
// recording does; a second one cancels it as any download.
void TestCommandLine::interrupted_recording_is_kept_data() {
    QTest::addColumn<int>("presses");
    QTest::addColumn<bool>("another"); // a second, slow address after the stream
    QTest::addColumn<int>("code");
    // The stream is the only address and its recording is kept, so everything that was asked for
    // is done and the run counts as a success.
    QTest::newRow("stopped") << 1 << false << int(CLI_OK);
    // The other download is cancelled: the recording is kept, but not everything was done.
    QTest::newRow("stopped, another cancelled") << 1 << true << int(CLI_INTERRUPTED);
    // The second press gives up the recording, so the result is the same as for any cancelled
    // download.
    QTest::newRow("stopped, then cancelled") << 2 << false << int(CLI_INTERRUPTED);
}

// Waits for a few recorded segments, sends one or two interrupts and compares exit code, files and
// history. With one press a playable file of a few seconds remains; with two nothing does, and the
// test ends early.
void TestCommandLine::interrupted_recording_is_kept() {
    QFETCH(int, presses);
    QFETCH(bool, another);
    QFETCH(int, code);
    // A stream of its own per row: it starts with its first segment's request.
    const QString folder = QStringLiteral("live%1%2").arg(presses).arg(another);
    // The rows use the folders "live10", "live11" and "live20", so no row finds a stream that an
    // earlier one has already started.
    QVERIFY(fixtures::make_live_segments(_root.filePath(folder), 30));
    Home home;
    const QString out = home.path() + QStringLiteral("/out");
    QProcess p;
    QStringList args = {QStringLiteral("--download"),
                        QStringLiteral("--format"),
                        QStringLiteral("mp4"),
                        QStringLiteral("--output"),
                        out,
                        _server->url(QStringLiteral("live/%1/index.m3u8").arg(folder))};
    // Throttled, so this download is still running when the signal comes. It cannot be finished
    // early as a recording can, only cancelled.
    if (another)
        args << _server->url(QStringLiteral("slow/long.mp3"));
    home.start(p, args);
    QVERIFY(p.waitForStarted());
    QByteArray said;
    // Keeps everything read so far, because each read empties the process's buffer. A text that
    // arrives in two pieces is still found, and the output is there for later checks and failure
    // messages.
    const auto says = [&](const char* text) {
        said += p.readAllStandardOutput();
        return said.contains(text);
    };
    // The signal may come only after this line. Before it the program does not yet treat the
    // address as a recording and would cancel it.
    QTRY_VERIFY_WITH_TIMEOUT(says("Recording a live stream"), 60000);
    // A few seconds recorded.
    QTRY_VERIFY_WITH_TIMEOUT(
        _server->requested_paths().contains(QStringLiteral("/live/%1/seg3.ts").arg(folder)), 60000);
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    // Waiting for the hint makes sure that the two signals are handled as two. Sent back to back,
    // they could merge into one, as pending signals of the same kind do.
    if (presses == 2) {
        // The first press was taken: the second arrives while the recording is being finished.
        QTRY_VERIFY_WITH_TIMEOUT(says("press Ctrl+C again"), 30000);
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    }
    QVERIFY(p.waitForFinished(60000));
    // What was printed after the last look, such as the final "Done" line, is still in the buffer
    // and has to be fetched.
    said += p.readAllStandardOutput();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == code, said.constData());
    // The recorder must be gone too. It gets up to five seconds, since helper processes may end a
    // little after the program.
    QTRY_COMPARE_WITH_TIMEOUT(fixtures::processes_with_arg(out), 0, 5000);
    if (presses == 2) {
        QVERIFY2(files_in(out).isEmpty(), qPrintable(files_in(out).join(QLatin1Char(' '))));
        return;
    }
    const QStringList files = files_in(out);
    // Exactly one visible result and no hidden remains beside it.
    QVERIFY2(files.size() == 1 && files.first().endsWith(QLatin1String(".mp4")),
             qPrintable(files.join(QLatin1Char(' '))));
    const QString path = out + QLatin1Char('/') + files.first();
    const double seconds = fixtures::duration_of(path);
    // What was there when it was stopped, far from the stream's thirty seconds.
    QVERIFY2(seconds > 2.0 && seconds < 10.0, qPrintable(QString::number(seconds)));
    // Asks for the video stream's details, so the file is not just of the right length but can
    // really be read.
    QVERIFY(fixtures::stream(path, QStringLiteral("video")).contains(QStringLiteral("codec_name")));
    QVERIFY(said.contains("Done: "));
    const QJsonArray records = history_load(home.config() + QStringLiteral("/download-history.json")).items;
    QCOMPARE(records.size(), 1);
    const QJsonObject record = records.at(0).toObject();
    QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
    QVERIFY(record.value(QStringLiteral("live")).toBool());
    // The history has to hold the length that was recorded, measured from the file, and not the
    // length of the stream. A difference of up to 0.2 seconds is allowed.
    QVERIFY(qAbs(record.value(QStringLiteral("duration")).toDouble() - seconds) < 0.2);
}

// A window started while the command line downloads into the same folder clears what dead runs
// left there at its start; the running download's staging folder is not among them.
void TestCommandLine::a_window_starting_meanwhile_leaves_the_download_alone() {
    // The test plays the window itself: it calls the same clean-up in its own process while the
    // program is downloading into the folder.
    Home home;
    const QString out = home.path() + QStringLiteral("/out");
    QProcess p;
    home.start(p, {QStringLiteral("--download"), QStringLiteral("--audio"), QStringLiteral("--format"),
                   QStringLiteral("mp3"), QStringLiteral("--output"), out,
                   _server->url(QStringLiteral("slow/long.mp3"))});
    QVERIFY(p.waitForStarted());
    const auto staging = [&] {
        return QDir(out).entryList({QStringLiteral(".orvella-download-*")}, QDir::Dirs | QDir::Hidden);
    };
    // Held: its lock is taken a moment after the folder is made.
    const auto held = [&] {
        const QStringList found = staging();
        return found.size() == 1 &&
               QFileInfo::exists(staging_lock_path(out + QLatin1Char('/') + found.first()));
    };
    // Waits for the lock and not just for the folder. In the short time between the two, the
    // folder would look as if nobody held it.
    QTRY_VERIFY_WITH_TIMEOUT(held(), 60000);
    // Remembered now, because the program removes the folder once the download is done.
    const QString folder = out + QLatin1Char('/') + staging().first();
    // A staging folder nobody holds, as a killed run leaves it.
    const QString dead = out + QStringLiteral("/.orvella-download-dead01");
    QVERIFY(QDir().mkpath(dead + QStringLiteral("/NA")));
    // What a window does at its start with a queue that lists neither; the temporary files dead
    // runs of other tests left are not this test's to count.
    {
        const QTemporaryDir temp;
        // The clean-up also looks at the temporary folder. Pointing it at an empty one keeps the
        // count below to what lies in the output folder.
        const fixtures::ScopedEnv tmpdir("TMPDIR", QFile::encodeName(temp.path()));
        // One folder removed out of two: the dead one. The queue handed over is empty, so it is
        // the lock that protects the other.
        QCOMPARE(remove_leftovers({out}, {}), 1);
    }
    QVERIFY(QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(dead));
    // The download goes on undisturbed and has to come to its regular end.
    QVERIFY(p.waitForFinished(120000));
    const Run r{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && r.code == CLI_OK, qPrintable(describe(r)));
    QCOMPARE(files_in(out), QStringList{QStringLiteral("long.mp3")});
    // Equal size shows that the slow download arrived complete, and that an mp3 asked for as mp3
    // is not encoded again.
    QCOMPARE(QFileInfo(out + QStringLiteral("/long.mp3")).size(),
             QFileInfo(_root.filePath(QStringLiteral("long.mp3"))).size());
}

// With the defaults (aria2c for direct files, the download archive on) a feed whose five
// enclosures are saved is done, not skipped.
void TestCommandLine::feed_through_aria2c_is_done() {
    if (QStandardPaths::findExecutable(QStringLiteral("aria2c")).isEmpty())
        QSKIP("aria2c is not installed");
    Home home;
    const QString out = home.path() + QStringLiteral("/out");
    // Neither a format nor "--audio" is given, since the point is to run with the defaults.
    const Run r = home.run({QStringLiteral("--download"), QStringLiteral("--output"), out,
                            _server->url(QStringLiteral("feed.xml"))});
    QVERIFY2(r.code == CLI_OK, qPrintable(describe(r)));
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 5);
    // The feed counts as one address, whatever the number of its files, and so it makes one
    // history record below. "0 skipped" matters because the entries are in the archive by the end
    // and could be mistaken for old ones.
    QVERIFY2(r.out.contains(QStringLiteral("1 of 1 done, 0 skipped")), qPrintable(describe(r)));
    const QJsonArray records = history_load(home.config() + QStringLiteral("/download-history.json")).items;
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().toObject().value(QStringLiteral("status")).toString(),
             QStringLiteral("completed"));
}

// A playlist's entries are jobs of their own in the lanes: six entries at three lanes run three at
// once, never more, each entry goes into the archive, and the playlist makes one History record.
void TestCommandLine::playlist_entries_share_the_lanes() {
    Home home;
    QTemporaryDir site;
    fixtures::MediaServer server(site.path());
    QVERIFY(server.ok());
    // The entries point to the throttled "slow/" addresses, so each takes long enough for several
    // to overlap. At full speed three might never be seen running together.
    fixtures::GrowingFeed feed(site.path(), QStringLiteral("Lane Mix"), server.url(QStringLiteral("slow/")),
                               QStringLiteral("lanes.xml"));
    QVERIFY(feed.grow(6, true));
    const QString out = home.path() + QStringLiteral("/out");
    const Run r = home.run({QStringLiteral("--download"), QStringLiteral("--audio"),
                            QStringLiteral("--format"), QStringLiteral("mp3"), QStringLiteral("--parallel"),
                            QStringLiteral("3"), QStringLiteral("--items"), QStringLiteral("1-6"),
                            QStringLiteral("--output"), out, feed.url()});
    QVERIFY2(r.code == CLI_OK, qPrintable(describe(r)));
    QCOMPARE(mp3s_in(out).size(), 6);
    // The entries running at once, as the program told their starts and ends.
    static const QRegularExpression started(QStringLiteral("^\\[\\d+/6\\] Starting: "));
    static const QRegularExpression ended(QStringLiteral("^\\[\\d+/6\\] (Done|Failed|Skipped|Cancelled)"));
    // Replays the program's output: a start raises the count, an end lowers it, and the peak is
    // kept. Start, start, start, end, start gives 1, 2, 3, 2, 3 and so a peak of 3.
    int running = 0;
    int most = 0;
    for (const QString& line : r.out.split(QLatin1Char('\n'))) {
        if (started.match(line).hasMatch())
            most = std::max(most, ++running);
        else if (ended.match(line).hasMatch())
            --running;
    }
    // Compared for equality: fewer would mean that lanes stay idle, more that the limit is not
    // kept.
    QVERIFY2(most == 3, qPrintable(describe(r)));
    // The two summaries count different things: this one the six entries of the playlist, the next
    // one the single address that was given.
    QVERIFY2(r.out.contains(QStringLiteral("Playlist %1: 6 of 6 done").arg(feed.url())),
             qPrintable(describe(r)));
    QVERIFY2(r.out.contains(QStringLiteral("Finished: 1 of 1 done, 0 skipped, 0 failed.")),
             qPrintable(describe(r)));
    const QJsonArray records = history_load(home.config() + QStringLiteral("/download-history.json")).items;
    QCOMPARE(records.size(), 1);
    const QJsonObject record = records.first().toObject();
    QCOMPARE(record.value(QStringLiteral("type")).toString(), QStringLiteral("playlist"));
    QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
    QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("Lane Mix"));
    // The archive for audio, written by the program in its config folder. Every entry has to be in
    // it, so that a later run can skip them one by one.
    QFile archive(home.config() + QStringLiteral("/archive_audio.txt"));
    QVERIFY(archive.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(archive.readAll());
    for (int n = 1; n <= 6; ++n)
        QVERIFY2(lines.contains(feed.id(n)), qPrintable(lines));
}

void TestCommandLine::check_is_handed_to_a_running_window() {
    Home home;
    // This test plays the running window: it holds the single-instance socket of that home.
    qputenv("XDG_RUNTIME_DIR", home.runtime().toUtf8());
    // The name must be the one the program uses, and the runtime folder that of this home;
    // otherwise the two would not meet.
    SingleInstance window(QStringLiteral("orvella-media-toolkit"));
    // False means that nobody was there to take the request, so from here on this object is the
    // running instance.
    QVERIFY(!window.hand_over({}));
    QSignalSpy asked(&window, &SingleInstance::request_received);
    QSignalSpy shown(&window, &SingleInstance::addresses_received);
    QProcess p;
    QSignalSpy finished(&p, &QProcess::finished);
    home.start(p, {QStringLiteral("--check-subscriptions")});
    // Waits through the signal so that the event loop keeps turning: this process has to answer
    // the program on the socket. A blocking wait would leave the program without an answer.
    QVERIFY(finished.wait(30000));
    QVERIFY2(p.exitCode() == CLI_OK, p.readAllStandardError().constData());
    // Exactly one request has arrived, and it came as a check and not as addresses to be shown,
    // which the last line confirms.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first().toString(), CHECK_SUBSCRIPTIONS_REQUEST);
    QCOMPARE(shown.size(), 0);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
