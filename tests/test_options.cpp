// The option table's two ways in: the window and the command line turn the same settings into the
// same requests (engine arguments, ffmpeg command lines and what ends up on disk), option by option;
// cookie settings reach an item as it starts; the converter's tag-only mode reaches --convert.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "core/engine/engine_health.h"
#include "core/options/option_table.h"
#include "core/platform/environment.h"
#include "core/platform/worker_tracker.h"
#include "fixtures/dialogs.h"
#include "fixtures/downloader_page.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/util.h"
#include "gui/pages/converter_page.h"

using namespace orvella;
using fixtures::PageUnderTest;

namespace {

// A title with a tag the cleaner removes, so that cleaning shows in names and embedded titles.
const QString TAGGED = QStringLiteral("Song (Official Video)");

// States how a case must compare with its baseline. Request demands a difference and Same demands
// none; in both, the window and the command line must agree with each other.
enum class Reach {
    Request, // the option changes what both ways produce
    Same,    // not part of a request (window state, or nothing to act on here): both produce the baseline
};

// Returns an empty list for a file that cannot be read as well as for an empty one. Empty lines
// are dropped, so an empty argument leaves no trace in a recorded run, and an argument with a line
// break counts as two lines.
QStringList lines_of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Everything in a folder, with for each file whether it keeps its source's time and its loudness tags.
QStringList folder_record(const QString& folder, const QDateTime& source_time) {
    // Paths are relative to the folder, and hidden files and subfolders are included, so a
    // leftover working file shows up as a difference too.
    QStringList record;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString line = QDir(folder).relativeFilePath(path);
        // Downloads pass an empty QDateTime, which equals no existing file's time, so this mark
        // can appear only for conversions.
        if (QFileInfo(path).lastModified() == source_time)
            line += QStringLiteral(" [source's time]");
        const QJsonObject tags = fixtures::probe(path)
                                     .value(QStringLiteral("format"))
                                     .toObject()
                                     .value(QStringLiteral("tags"))
                                     .toObject();
        // Records which loudness tags exist but not their values. Names are lowered because their
        // case can differ between containers; a line may read "Song.mp3 replaygain_track_gain".
        for (auto tag = tags.begin(); tag != tags.end(); ++tag)
            if (tag.key().contains(QLatin1String("replaygain"), Qt::CaseInsensitive))
                line += QLatin1Char(' ') + tag.key().toLower();
        record << line;
    }
    // The iterator promises no order, and two records are compared line by line.
    record.sort();
    return record;
}

} // namespace

// Compares two ways of doing the same job. A case writes its settings with set_options, lets the
// window and then the program do the work, and gets from each a record: the arguments of the
// engine and ffmpeg runs, then the files on disk. Recording works through scripts placed first on
// PATH, and normalised() takes out what differs from run to run. The cases share the folders and
// the settings, so these are cleared before each way runs.
class TestOptions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void window_and_command_line_agree_data();
    void window_and_command_line_agree();
    void cookies_ticked_during_a_batch_reach_the_next_item();
    void convert_tags_only_from_the_command_line_data();
    void convert_tags_only_from_the_command_line();

private:
    // The settings of a case: option names of the table and their values.
    void set_options(const QVariantMap& options);
    /// What each run of `program` ("engine", "ffmpeg") was given, one entry per run.
    QStringList runs_of(const QString& program) const;
    QStringList engine_runs() const;
    QStringList ffmpeg_runs() const;
    void forget_runs() const;
    // Clears what one run leaves (outputs, archives, history), so that the next starts alike.
    void clear_outputs() const;
    QStringList normalised(QStringList lines) const;
    QStringList download_by_window(const QString& url);
    QStringList download_by_command_line(const QString& url);
    QStringList convert_by_window(OptionPage page, const QStringList& files);
    QStringList convert_by_command_line(OptionPage page, const QStringList& files);
    // Returns the exit code, or -1 when the program crashed, could not be started or ran out of
    // time. On success output receives standard output and standard error together; after a
    // timeout it is left as it was.
    int run_program(const QStringList& args, QString* output) const;

    QTemporaryDir _root; // the server's files
    QTemporaryDir _bin;  // the recording stand-ins of the engine and of ffmpeg
    // Source files of the conversions and the cookie file. Outputs go elsewhere, so clear_outputs
    // never touches it.
    QTemporaryDir _media;
    // The save folder of both ways unless a case names another.
    QTemporaryDir _out;
    // The second save folder, which a case asks for as "<other>". Files landing here instead of in
    // _out show that a folder option took effect.
    QTemporaryDir _other;
    // Serves as XDG_RUNTIME_DIR for the programs started by run_program.
    QTemporaryDir _runtime;
    std::unique_ptr<fixtures::MediaServer> _server;
    std::unique_ptr<fixtures::ScopedPath> _path;
    QString _cookie_file;
};

void TestOptions::initTestCase() {
    // QSettings() picks its store by these two names. The window in this process and the separate
    // program must open the same store, or the settings of a case would reach only one of them.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
    QVERIFY(fixtures::make_tone(_root.filePath(TAGGED + QStringLiteral(".mp3")), 3.0));
    QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("clip.mp4")), 3.0, QStringLiteral("aac")));
    _server = std::make_unique<fixtures::MediaServer>(_root.path());
    QVERIFY(_server->ok());
    // The real programs, each run written down first.
    const QByteArray engine = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("yt-dlp")));
    // Both programs are looked up before PATH changes. Afterwards the search would find the
    // recording scripts, and each would start itself again without end.
    const QByteArray ffmpeg = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")));
    QVERIFY(!engine.isEmpty() && !ffmpeg.isEmpty());
    const QByteArray log = QFile::encodeName(_bin.path());
    // Only calls with --dump-single-json are written down, one argument per line; others, such as
    // a version query, pass straight through. Recording comes before the refusal of browser
    // cookies, so the arguments of a refused run are still there to compare. Ending in exec makes
    // the real engine take over the script's process, so signals and the exit code are the
    // engine's own.
    QVERIFY(fixtures::write_script(
        _bin.filePath(QStringLiteral("yt-dlp")),
        // Each run in a file of its own: runs side by side must not mix their lines.
        "case \"$*\" in *--dump-single-json*) f=$(mktemp '" + log +
            "/runs/engine-XXXXXX'); for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$f\";; esac\n"
            // A browser's store would be asked of the desktop's keyring.
            "case \"$*\" in *--cookies-from-browser*) echo 'ERROR: no cookie store' >&2; "
            "exit 1;; esac\nexec " +
            engine + " \"$@\"\n"));
    // The argument list is padded with spaces, so that -i matches only as an argument of its own.
    // Runs without an input, such as a listing of encoders, are not recorded.
    QVERIFY(
        fixtures::write_script(_bin.filePath(QStringLiteral("ffmpeg")),
                               "case \" $* \" in *\" -i \"*) f=$(mktemp '" + log +
                                   "/runs/ffmpeg-XXXXXX'); for a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                   "\"$f\";; esac\nexec " +
                                   ffmpeg + " \"$@\"\n"));
    // The scripts do not create this folder, so it has to exist before the first recorded run.
    QVERIFY(QDir().mkpath(_bin.filePath(QStringLiteral("runs"))));
    // Placed in front of the old PATH, so the scripts win over the real programs while other tools
    // are still found.
    _path = std::make_unique<fixtures::ScopedPath>(_bin.path().toUtf8() + ":" + qgetenv("PATH"));
    // A browser profile, so that browser cookies are offered; the engine cannot read it and says so.
    fixtures::write_file(QDir::homePath() + QStringLiteral("/.mozilla/firefox/abc.default/cookies.sqlite"),
                         "x");
    fixtures::write_file(QDir::homePath() + QStringLiteral("/.config/chromium/Default/Cookies"), "x");
    _cookie_file = fixtures::write_file(_media.filePath(QStringLiteral("cookies.txt")),
                                        "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tk\tv\n");
    // Carries the removable tag in its name, while second.wav has nothing to clean, so one
    // conversion covers both kinds of title.
    QVERIFY(fixtures::make_tone(_media.filePath(TAGGED + QStringLiteral(".wav")), 2.0, 0.5));
    QVERIFY(fixtures::make_tone(_media.filePath(QStringLiteral("second.wav")), 2.0));
    QVERIFY(
        fixtures::make_video(_media.filePath(TAGGED + QStringLiteral(".mkv")), 1.0, QStringLiteral("aac")));
}

void TestOptions::init() {
    QSettings().clear();
    clear_outputs();
    forget_runs();
}

void TestOptions::set_options(const QVariantMap& options) {
    // Starts from an empty store each time, so neither the case before nor anything the window
    // saved during its own run leaks into the next one.
    QSettings settings;
    settings.clear();
    // Where both ways save, and no release check of the engine.
    write_option(settings, Opt::DirDownloadVideo, _out.path());
    write_option(settings, Opt::DirDownloadAudio, _out.path());
    write_option(settings, Opt::DirConvertAudio, _out.path());
    write_option(settings, Opt::DirConvertVideo, _out.path());
    // Points segment lookups at the local server, so a case that turns them on needs no outside
    // service.
    write_option(settings, Opt::SponsorblockApi, _server->url(QStringLiteral("sponsorblock")));
    settings.setValue(LAST_CHECK_KEY, QDateTime::currentSecsSinceEpoch());
    // Accepts the table's option name or its settings key. These come after the defaults above, so
    // a case can replace a default such as a save folder.
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : all_options())
            if (s.name() == it.key() || s.key == it.key())
                spec = &s;
        // A name the table does not know fails the test here, instead of quietly leaving the
        // option at its default.
        QVERIFY2(spec, qPrintable(it.key()));
        // "<other>" and "<cookies>" in a row stand for paths that exist only during this run.
        QString value = it.value().toString();
        value.replace(QStringLiteral("<other>"), _other.path())
            .replace(QStringLiteral("<cookies>"), _cookie_file);
        // Keeps the type of the value: true stays a bool and -20.0 a double, while strings are
        // stored with their placeholders filled in.
        settings.setValue(spec->key,
                          it.value().typeId() == QMetaType::QString ? QVariant(value) : it.value());
    }
    // Puts the values on disk before a separate process reads them.
    settings.sync();
}

QStringList TestOptions::runs_of(const QString& program) const {
    // In any order: files converted side by side finish as they finish.
    QStringList runs;
    // The script names its files by program with a random ending, so the prefix separates engine
    // runs from ffmpeg runs. Each file becomes one string, which keeps the arguments of a run
    // together when the runs are sorted.
    for (const QFileInfo& file : QDir(_bin.filePath(QStringLiteral("runs")))
                                     .entryInfoList({program + QStringLiteral("-*")}, QDir::Files))
        runs << normalised(lines_of(file.filePath())).join(QLatin1Char('\n'));
    runs.sort();
    return runs;
}

QStringList TestOptions::engine_runs() const {
    return runs_of(QStringLiteral("engine"));
}

QStringList TestOptions::ffmpeg_runs() const {
    // Only the runs on this case's files: the command line also asks FFmpeg what it can encode.
    QStringList kept;
    // The runs are already normalised here, so the placeholders are what to look for; the real
    // paths no longer occur.
    for (const QString& run : runs_of(QStringLiteral("ffmpeg")))
        if (run.contains(QLatin1String("<out>")) || run.contains(QLatin1String("<media>")))
            kept << run;
    return kept;
}

// Deletes the records but keeps the folder, which the scripts need for their next run.
void TestOptions::forget_runs() const {
    QDir runs(_bin.filePath(QStringLiteral("runs")));
    for (const QString& name : runs.entryList(QDir::Files))
        runs.remove(name);
}

void TestOptions::clear_outputs() const {
    for (const QString& folder : {_out.path(), _other.path()}) {
        // Removed as a whole and made again, so subfolders and hidden files go too, while the path
        // written into the settings stays valid.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    // These files carry state from one run to the next. An archive left by the window's run, for
    // example, could make the command line take the same address for a duplicate.
    for (const char* name : {"archive_audio.txt", "archive_video.txt", "download-history.json", "queue.json"})
        QFile::remove(fixtures::config_dir() + QLatin1Char('/') + QString::fromLatin1(name));
}

// Works on its own copy of the lines. For example, a file clip.part-Ab12Cd in the folder
// .orvella-1 under the save folder becomes "<out>/<staging>/clip.part-<unique>".
QStringList TestOptions::normalised(QStringList lines) const {
    static const QRegularExpression temporary(QStringLiteral("/tmp/[^/\\s]+"));
    // Names made unique for one run, and the engine's randomly chosen browser name.
    static const QRegularExpression unique(QStringLiteral("\\.part-[A-Za-z0-9]{6}"));
    static const QRegularExpression agent(QStringLiteral("User-Agent: [^\\r\\n]*"));
    // The engine's folder of the batch: kept to resume in the window, one of the run's own on the
    // command line; a matter of the batch, not of an option.
    static const QRegularExpression staging(QStringLiteral("/\\.[^/\\s]*orvella[^/\\s]*"));
    for (QString& line : lines) {
        // The known folders are replaced first. They may lie under /tmp themselves, and the
        // general pattern for temporary names would turn them all into "<temporary>", hiding a
        // file saved in the wrong folder.
        line.replace(_out.path(), QStringLiteral("<out>"))
            .replace(_other.path(), QStringLiteral("<other>"))
            .replace(_media.path(), QStringLiteral("<media>"))
            .replace(fixtures::config_dir(), QStringLiteral("<config>"))
            .replace(QString::number(_server->port()), QStringLiteral("<port>"));
        // Must come before the pattern for temporary names, which could otherwise swallow part of
        // such a path.
        line.replace(staging, QStringLiteral("/<staging>"));
        line.replace(temporary, QStringLiteral("<temporary>"));
        line.replace(unique, QStringLiteral(".part-<unique>"));
        line.replace(agent, QStringLiteral("User-Agent: <agent>"));
    }
    return lines;
}

// The record begins with a status line, then lists the engine runs, the ffmpeg runs and the files
// of both save folders. When the window refuses or does not finish, a single line with the reason
// is returned instead.
QStringList TestOptions::download_by_window(const QString& url) {
    clear_outputs();
    forget_runs();
    QStringList record;
    {
        // The inner scope destroys the page before the runs and folders are read, so nothing the
        // page still does can change them afterwards.
        PageUnderTest t(fixtures::config_dir());
        // What the engine can do is known before Start, as in the window a moment after it opens.
        auto* engine_line = t.find<QLabel>("engine_label");
        // The check fills the engine label when it is done, so a text there is the sign that Start
        // may be pressed.
        t.page.start_engine_check();
        if (!QTest::qWaitFor([&] { return !engine_line->text().isEmpty(); }, 60000))
            return {QStringLiteral("no engine check")};
        t.type(url);
        // A refusal at Start is part of what the window does.
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        t.start()->click();
        box->retired = true;
        // The box is answered within the click: nothing runs after it.
        if (box->seen)
            return {QStringLiteral("refused: ") + box->title + QStringLiteral(": ") + box->text};
        // The wait runs the event loop, which the page needs to make progress. The status text is
        // the only sign of the end used here, so a change of its wording would end in a timeout.
        if (!QTest::qWaitFor([&] { return t.status().startsWith(QStringLiteral("Queue finished")); }, 240000))
            return {QStringLiteral("window did not finish: ") + t.status()};
        // Brought to the same two words the command line's exit code is turned into, so that the
        // two records can be compared as they are.
        record << QStringLiteral("status ") +
                      (t.state_of(0) == ItemState::Failed ? QStringLiteral("failed") : QStringLiteral("ok"));
    }
    // No source time exists for a download, hence the empty date.
    return record + engine_runs() + ffmpeg_runs() + folder_record(_out.path(), {}) +
           folder_record(_other.path(), {});
}

QStringList TestOptions::download_by_command_line(const QString& url) {
    clear_outputs();
    forget_runs();
    QString output;
    const int code = run_program({QStringLiteral("--download"), url}, &output);
    // 0 means that the download succeeded and 1 that it failed, and both are results to compare.
    // Other codes, including -1 from run_program, return one line with the program's output, which
    // shows up as a difference from the window's record.
    if (code != 0 && code != 1)
        return {QStringLiteral("command line: %1 %2").arg(code).arg(output)};
    // The parts must come in the same order as in download_by_window, because the lists are
    // compared entry by entry.
    return QStringList{QStringLiteral("status ") +
                       (code == 0 ? QStringLiteral("ok") : QStringLiteral("failed"))} +
           engine_runs() + ffmpeg_runs() + folder_record(_out.path(), {}) + folder_record(_other.path(), {});
}

QStringList TestOptions::convert_by_window(OptionPage page, const QStringList& files) {
    clear_outputs();
    forget_runs();
    {
        // Declared before the page, which is given a reference to it, so the tracker is destroyed
        // after the page.
        WorkerTracker tracker;
        ConverterPage converter(page == OptionPage::Audio ? audio_profile() : video_profile(), tracker);
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        mime.setUrls(urls);
        // The files enter as a drop of local URLs, the way a user would drag them onto the page.
        converter.drop(mime);
        // Set up before the click, so that the signal is being watched from the start of the run.
        QSignalSpy ran(&converter, &Page::run_finished);
        auto* start = converter.findChild<QPushButton*>(QStringLiteral("primaryButton"));
        if (start == nullptr)
            return {QStringLiteral("no start button")};
        start->click();
        if (!ran.wait(240000))
            return {QStringLiteral("window did not finish")};
        // Ends work that is still running before the page and the tracker go away, allowing it up
        // to five seconds.
        tracker.stop_all(5000);
    }
    // The times are compared with the first source only. An output made from second.wav is marked
    // only if that file happens to have the same time, but this holds for both ways alike.
    return ffmpeg_runs() + folder_record(_out.path(), QFileInfo(files.first()).lastModified()) +
           folder_record(_other.path(), QFileInfo(files.first()).lastModified());
}

// Unlike a download record, this one has no status line: a failed file shows as a missing output,
// as it does for the window.
QStringList TestOptions::convert_by_command_line(OptionPage page, const QStringList& files) {
    clear_outputs();
    forget_runs();
    QString output;
    const int code = run_program(QStringList{QStringLiteral("--convert"), page == OptionPage::Audio
                                                                              ? QStringLiteral("audio")
                                                                              : QStringLiteral("video")} +
                                     files,
                                 &output);
    // Exit code 1 is let through, so that a partly failed conversion is compared by what it left
    // on disk.
    if (code != 0 && code != 1)
        return {QStringLiteral("command line: %1 %2").arg(code).arg(output)};
    return ffmpeg_runs() + folder_record(_out.path(), QFileInfo(files.first()).lastModified()) +
           folder_record(_other.path(), QFileInfo(files.first()).lastModified());
}

int TestOptions::run_program(const QStringList& args, QString* output) const {
    QProcess p;
    // A copy of this process's environment, including the changed PATH, so the program finds the
    // recording scripts too.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display, and no window of another test to hand the work to.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(ORVELLA_PROGRAM), args);
    // False also when the program could not be started at all. The second wait collects the killed
    // process before its QProcess object is destroyed.
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    *output = QString::fromUtf8(p.readAll());
    // exitCode() means nothing after a crash, so a crash is reported as -1, which callers do not
    // mistake for the results 0 and 1.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void TestOptions::window_and_command_line_agree_data() {
    QTest::addColumn<int>("page");           // OptionPage
    QTest::addColumn<QVariantMap>("base");   // what the case and its baseline share
    QTest::addColumn<QVariantMap>("option"); // the option of the case
    QTest::addColumn<int>("reach");          // Reach

    // Collects the key of each option given a row, for the check at the end that none of the table
    // was left out.
    QSet<QString> covered;
    // Adds a row named after the settings key. The page comes from the option table, so a row
    // cannot be tied to the wrong page. The case holds this one option; whatever it depends on
    // belongs in base.
    const auto row = [&covered](Opt id, QVariantMap base, const QVariant& value, Reach reach) {
        const OptionSpec& spec = option(id);
        covered.insert(spec.key);
        QTest::addRow("%s", qPrintable(spec.key))
            << static_cast<int>(spec.page) << base << QVariantMap{{spec.name(), value}}
            << static_cast<int>(reach);
    };
    // Turns pairs of option and value into the map by option name that set_options expects.
    const auto with = [](std::initializer_list<std::pair<Opt, QVariant>> list) {
        QVariantMap map;
        for (const auto& [id, value] : list)
            map.insert(option_name(id), value);
        return map;
    };
    // An empty base means the defaults set by set_options, under which the downloader fetches
    // video.
    const QVariantMap video;
    const QVariantMap audio = with({{Opt::AudioOnly, true}});
    // For options that act on titles and tags: with embedding on, a changed title also shows in
    // the metadata and not just in the file name.
    const QVariantMap audio_tagged = with({{Opt::AudioOnly, true}, {Opt::EmbedMetadata, true}});
    const auto R = Reach::Request;
    const auto S = Reach::Same;

    row(Opt::AudioOnly, video, true, R);
    row(Opt::ContainerAudio, audio, QStringLiteral("opus"), R);
    row(Opt::ContainerVideo, video, QStringLiteral("mkv"), R);
    row(Opt::Resolution, video, 0, R);
    row(Opt::Bitrate, audio, QStringLiteral("320"), R);
    row(Opt::EmbedMetadata, audio, true, R);
    row(Opt::EmbedThumbnail, audio, true, R);
    row(Opt::SkipDuplicates, video, false, R);
    row(Opt::CleanTitle, audio_tagged, false, R);
    row(Opt::CleanTags, audio_tagged, QStringLiteral("remix"), R);
    row(Opt::Subtitles, video, true, R);
    // The base turns on what the option needs to have an effect, here the subtitles. Baseline and
    // case share it, so a difference between them can come only from the language.
    row(Opt::SubtitleLangs, with({{Opt::Subtitles, true}}), QStringLiteral("de"), R);
    row(Opt::Chapters, video, true, R);
    row(Opt::SplitChapters, video, true, R);
    row(Opt::Sponsorblock, video, 1, R);
    row(Opt::Range, video, QStringLiteral("0:01-0:02"), R);
    row(Opt::RateLimit, video, QStringLiteral("2M"), R);
    row(Opt::Loudness, audio, true, R);
    row(Opt::LoudnessMode, audio, QStringLiteral("tags"), R);
    row(Opt::LoudnessTarget, with({{Opt::AudioOnly, true}, {Opt::LoudnessMode, QStringLiteral("level")}}),
        -20.0, R);
    // One file is no album: the album's values need a playlist.
    row(Opt::AlbumGain, with({{Opt::AudioOnly, true}, {Opt::LoudnessMode, QStringLiteral("tags")}}), true, S);
    row(Opt::ExtraArgs, video, QStringLiteral("--concurrent-fragments 3"), R);
    row(Opt::Fragments, video, 2, R);
    row(Opt::Aria2c, video, false, R);
    row(Opt::NameTemplate, video, QStringLiteral("%(title)s-x"), R);
    row(Opt::Compat, video, QStringLiteral("everywhere"), R);
    // A step after the download: the engine's command is the same.
    row(Opt::SquareCover, with({{Opt::AudioOnly, true}, {Opt::EmbedThumbnail, true}}), false, S);
    row(Opt::WaitForVideo, video, true, R);
    row(Opt::CookiePath, video, QStringLiteral("<cookies>"), R);
    // Not the first browser offered, so that a way that ignores the choice is seen.
    row(Opt::CookiesFromBrowser, with({{Opt::CookieBrowser, QStringLiteral("chromium")}}), true, R);
    // Both cookie rows end in a failed download, since the recording script refuses a browser's
    // store. What they compare is the arguments recorded before the refusal.
    row(Opt::CookieBrowser, with({{Opt::CookiesFromBrowser, true}}), QStringLiteral("chromium"), R);
    row(Opt::DirDownloadVideo, video, QStringLiteral("<other>"), R);
    row(Opt::DirDownloadAudio, audio, QStringLiteral("<other>"), R);
    // One address at a time either way; a single address is no large playlist.
    row(Opt::Parallel, video, 2, S);
    row(Opt::PoliteSleep, video, 9, S);
    row(Opt::AdvancedOpen, video, true, S);
    row(Opt::Proxy, video, QStringLiteral("http://127.0.0.1:9"), R);
    // The window's hours: open all day, so that the batch runs at once.
    row(Opt::ScheduleEnabled,
        with({{Opt::ScheduleFrom, QStringLiteral("00:00")}, {Opt::ScheduleTo, QStringLiteral("23:59")}}),
        true, S);
    row(Opt::ScheduleFrom, video, QStringLiteral("02:00"), S);
    row(Opt::ScheduleTo, video, QStringLiteral("03:00"), S);
    row(Opt::BackOffSeconds, video, 5, S);
    row(Opt::SponsorblockApi, with({{Opt::Sponsorblock, 2}}), QStringLiteral("http://127.0.0.1:9/sb"), R);
    row(Opt::ClipboardWatch, video, true, S);
    row(Opt::AfterBatchNoticeSeconds, video, 5, S);

    // Bitrate settings and loudness tags are tried on mp3, so that the case and its baseline
    // differ in one option and not in the format as well.
    const QVariantMap mp3 = with({{Opt::FormatAudio, QStringLiteral("mp3")}});
    // With an empty base the baseline is a conversion with the page's defaults.
    row(Opt::FormatAudio, {}, QStringLiteral("mp3"), R);
    row(Opt::CleanTitleAudio, {}, false, R);
    row(Opt::KeepDatesAudio, {}, false, R);
    // Files are given one by one here; subfolders matter only for a folder.
    row(Opt::RecursiveAudio, {}, false, S);
    row(Opt::BitrateAudio, mp3, QStringLiteral("256"), R);
    row(Opt::BitrateModeAudio, mp3, QStringLiteral("vbr"), R);
    row(Opt::SampleRateAudio, {}, QStringLiteral("48000"), R);
    row(Opt::NormalizationAudio, mp3, QStringLiteral("tags"), R);
    // The base selects the mode that reads this target; the peak target below gets "peak" for the
    // same reason.
    row(Opt::LufsTargetAudio, with({{Opt::NormalizationAudio, QStringLiteral("ebu")}}), -20.0, R);
    row(Opt::PeakTargetAudio, with({{Opt::NormalizationAudio, QStringLiteral("peak")}}), -3.0, R);
    row(Opt::TrimSilenceAudio, {}, true, R);
    row(Opt::AlbumGainAudio,
        with({{Opt::FormatAudio, QStringLiteral("mp3")}, {Opt::NormalizationAudio, QStringLiteral("tags")}}),
        true, R);
    row(Opt::ParallelAudio, {}, 2, S);
    row(Opt::DirConvertAudio, {}, QStringLiteral("<other>"), R);
    row(Opt::WatchAudio, {}, true, S);
    row(Opt::WatchDirAudio, {}, QStringLiteral("<other>"), S);
    row(Opt::WatchSubfoldersAudio, {}, true, S);

    row(Opt::FormatVideo, {}, QStringLiteral("mkv"), R);
    row(Opt::CleanTitleVideo, {}, false, R);
    row(Opt::KeepDatesVideo, {}, false, R);
    row(Opt::RecursiveVideo, {}, false, S);
    row(Opt::QualityVideo, {}, QStringLiteral("small"), R);
    row(Opt::CopyAudioVideo, {}, false, R);
    // The base fixes the container to mkv, so that changing the codec does not also change the
    // kind of file.
    row(Opt::CodecVideo, with({{Opt::FormatVideo, QStringLiteral("mkv")}}), QStringLiteral("vp9"), R);
    // No hardware encoder passes its test here: software either way.
    row(Opt::EncoderVideo, {}, QStringLiteral("vaapi"), S);
    row(Opt::ParallelVideo, {}, 2, S);
    row(Opt::DirConvertVideo, {}, QStringLiteral("<other>"), R);
    row(Opt::WatchVideo, {}, true, S);
    row(Opt::WatchDirVideo, {}, QStringLiteral("<other>"), S);
    row(Opt::WatchSubfoldersVideo, {}, true, S);
    // Whether converted files stay in the list changes nothing converted.
    row(Opt::KeepListAudio, {}, true, S);
    row(Opt::KeepListVideo, {}, true, S);
    row(Opt::SizeVideo, {}, QStringLiteral("480"), R);
    // The number is tried together with the custom quality, so the baseline is a custom conversion
    // with the default number.
    row(Opt::CrfVideo, with({{Opt::QualityVideo, QStringLiteral("custom")}}), 30, R);

    // Every option of the three tables has its case.
    for (const OptionSpec& spec : all_options())
        QVERIFY2(covered.contains(spec.key), qPrintable(spec.key));
}

// Makes or reuses the baseline, then runs the case through the window and through the command
// line. The two must match each other first; only then is the result held against the baseline.
void TestOptions::window_and_command_line_agree() {
    QFETCH(int, page);
    QFETCH(QVariantMap, base);
    QFETCH(QVariantMap, option);
    QFETCH(int, reach);
    const auto which = static_cast<OptionPage>(page);
    // AudioOnly can be set by the base or be the option under test, and either way the audio file
    // is fetched.
    const bool audio = base.value(option_name(Opt::AudioOnly)).toBool() ||
                       option.value(option_name(Opt::AudioOnly)).toBool();
    // The name holds spaces and brackets, so it is encoded for the address: "Song (Official
    // Video).mp3" becomes "Song%20%28Official%20Video%29.mp3".
    const QString url =
        _server->url(audio ? QString::fromLatin1(QUrl::toPercentEncoding(TAGGED + QStringLiteral(".mp3")))
                           : QStringLiteral("clip.mp4"));
    // Audio gets two files because album gain is a value over several; one is enough for video.
    const QStringList files = which == OptionPage::Audio
                                  ? QStringList{_media.filePath(TAGGED + QStringLiteral(".wav")),
                                                _media.filePath(QStringLiteral("second.wav"))}
                                  : QStringList{_media.filePath(TAGGED + QStringLiteral(".mkv"))};
    const auto by_window = [&] {
        return which == OptionPage::Downloader ? download_by_window(url) : convert_by_window(which, files);
    };
    const auto by_command_line = [&] {
        return which == OptionPage::Downloader ? download_by_command_line(url)
                                               : convert_by_command_line(which, files);
    };

    // The baseline of each page and base is made once.
    static QHash<QString, QStringList> baselines;
    // Includes the address because equal bases can fetch different files. The AudioOnly row has
    // the same empty base as the video rows but downloads the mp3, so it needs a baseline of its
    // own.
    const QString base_id = QString::number(page) + url +
                            QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(base)).toJson());
    if (!baselines.contains(base_id)) {
        // Made by the window alone. The command line needs none, because its result has to equal
        // the window's.
        set_options(base);
        baselines.insert(base_id, by_window());
    }
    const QStringList baseline = baselines.value(base_id);
    // The option is inserted last and so wins over an entry of the same name in the base.
    QVariantMap both = base;
    for (auto it = option.cbegin(); it != option.cend(); ++it)
        both.insert(it.key(), it.value());
    set_options(both);
    const QStringList window = by_window();
    // Written again because the page may have changed the stored settings while it ran; the
    // command line must start from exactly what the window was given.
    set_options(both);
    const QStringList command_line = by_command_line();

    // Option by option, what each way produced, line by line.
    if (window != command_line) {
        qWarning().noquote() << "window:\n" << window.join(QLatin1Char('\n'));
        qWarning().noquote() << "command line:\n" << command_line.join(QLatin1Char('\n'));
    }
    // Agreement alone is not enough: two ways that both ignored an option would agree as well. The
    // comparison with the baseline below catches that.
    QCOMPARE(command_line, window);
    if (static_cast<Reach>(reach) == Reach::Request)
        QVERIFY2(window != baseline, "the option changed nothing the window produced");
    else
        QCOMPARE(window, baseline);
}

void TestOptions::cookies_ticked_during_a_batch_reach_the_next_item() {
    // An engine that holds the first address until told, and writes down each one's arguments.
    QTemporaryDir bin;
    const QByteArray dir = QFile::encodeName(bin.path());
    // The script answers the version query, refuses calls other than --dump-single-json and writes
    // the arguments to first.args or second.args, depending on the address. The first call then
    // waits until a file named "go" appears. Each address ends in an error, which is enough here,
    // since only the arguments are examined.
    QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("yt-dlp")),
                                   "if [ \"$1\" = --version ]; then echo 2025.11.20; exit 0; fi\n"
                                   "case \"$*\" in *--dump-single-json*) ;; *) exit 1;; esac\n"
                                   "case \"$*\" in *first*) name=first;; *) name=second;; esac\n"
                                   "for a in \"$@\"; do echo \"$a\"; done > '" +
                                       dir +
                                       "/'$name.args\n"
                                       "if [ $name = first ]; then while [ ! -e '" +
                                       dir +
                                       "/go' ]; do sleep 0.05; done; fi\n"
                                       "echo 'ERROR: stub engine' >&2\nexit 1\n"));
    // Goes in front of the recording scripts, so for this test the stub is the engine that is
    // found.
    fixtures::ScopedPath path(bin.path().toUtf8() + ":" + qgetenv("PATH"));
    set_options({});
    PageUnderTest t;
    t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
    // The .invalid domain is reserved and never resolves, and the stub contacts nothing anyway.
    t.type(QStringLiteral("https://example.invalid/first"));
    t.type(QStringLiteral("https://example.invalid/second"));
    t.start()->click();
    // The first item runs: the cookie box is ticked now, with Firefox chosen.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bin.filePath(QStringLiteral("first.args"))), 60000);
    // Confirms that the first item is still held by the stub, so the box below is ticked in the
    // middle of the batch.
    QCOMPARE(t.state_of(0), ItemState::Downloading);
    auto* browsers = t.find<QComboBox>("cookie_browser_combo");
    t.find<QCheckBox>("cookies_browser_chk")->setChecked(true);
    browsers->setCurrentIndex(browsers->findData(QStringLiteral("firefox")));
    // Lets the first engine call go on to its error, after which the batch can move to the second
    // item.
    fixtures::write_file(bin.filePath(QStringLiteral("go")), "");
    QTRY_VERIFY_WITH_TIMEOUT(t.status().startsWith(QStringLiteral("Queue finished")), 60000);

    const QStringList first = lines_of(bin.filePath(QStringLiteral("first.args")));
    const QStringList second = lines_of(bin.filePath(QStringLiteral("second.args")));
    // An unread or missing file gives an empty list, and the absence check on first would then
    // pass without proving anything.
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    // The first item was started before the box was ticked, so its arguments must show nothing of
    // it.
    QVERIFY2(!first.contains(QStringLiteral("--cookies-from-browser")),
             qPrintable(first.join(QLatin1Char(' '))));
    const qsizetype at = second.indexOf(QStringLiteral("--cookies-from-browser"));
    QVERIFY2(at >= 0, qPrintable(second.join(QLatin1Char(' '))));
    // The browser's name is the argument right after the switch. value() gives an empty string if
    // nothing follows, so the comparison fails without reading past the end.
    QCOMPARE(second.value(at + 1), QStringLiteral("firefox"));
}

// Both rows expect track gain; the album row also expects album gain, and the other row expects it
// to be missing.
void TestOptions::convert_tags_only_from_the_command_line_data() {
    QTest::addColumn<bool>("album");
    QTest::addRow("track gain") << false;
    QTest::addRow("album gain") << true;
}

void TestOptions::convert_tags_only_from_the_command_line() {
    QFETCH(bool, album);
    const QStringList files = {_media.filePath(TAGGED + QStringLiteral(".wav")),
                               _media.filePath(QStringLiteral("second.wav"))};
    // Only the loudness mode differs between the two calls, so differing audio could come only
    // from the tagging. The save folder is set to _other, replacing the default that set_options
    // writes first.
    const auto convert = [&](const QString& mode) {
        set_options({{option_name(Opt::FormatAudio), QStringLiteral("mp3")},
                     {option_name(Opt::NormalizationAudio), mode},
                     {option_name(Opt::AlbumGainAudio), album},
                     {option_name(Opt::DirConvertAudio), _other.path()}});
        QString output;
        const int code =
            run_program(QStringList{QStringLiteral("--convert"), QStringLiteral("audio")} + files, &output);
        return std::make_pair(code, output);
    };
    // Hashes the audio packets as they are stored, without decoding. Tags lie outside the mapped
    // audio stream, so adding them leaves the hash alone, while encoding the sound differently
    // would change it. A failed run gives an empty string.
    const auto md5 = [](const QString& file) {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
                 QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c"), QStringLiteral("copy"),
                 QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    // Collects only the loudness tags, with lowered names, so that the lookups below do not depend
    // on how the file spells them.
    const auto tags = [](const QString& file) {
        QVariantMap found;
        const QJsonObject all = fixtures::probe(file)
                                    .value(QStringLiteral("format"))
                                    .toObject()
                                    .value(QStringLiteral("tags"))
                                    .toObject();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it.key().startsWith(QLatin1String("replaygain"), Qt::CaseInsensitive))
                found.insert(it.key().toLower(), it.value().toString());
        return found;
    };
    // The default title cleaning turns "Song (Official Video)" into "Song", while "second" has
    // nothing to remove.
    const QStringList outputs = {_other.filePath(QStringLiteral("Song.mp3")),
                                 _other.filePath(QStringLiteral("second.mp3"))};

    // The same conversion without tags: the audio the tags must leave as it is.
    clear_outputs();
    auto [plain_code, plain_out] = convert(QStringLiteral("none"));
    QVERIFY2(plain_code == 0, qPrintable(plain_out));
    QStringList before;
    for (const QString& file : outputs) {
        QVERIFY2(QFileInfo::exists(file), qPrintable(plain_out));
        // Shows that the plain conversion writes no loudness tags, so those found after the second
        // run come from the "tags" mode.
        QVERIFY(tags(file).isEmpty());
        before << md5(file);
    }
    // Removes the plain files, so that the existence checks below can be met only by the second
    // conversion.
    clear_outputs();
    auto [code, out] = convert(QStringLiteral("tags"));
    QVERIFY2(code == 0, qPrintable(out));
    QStringList after;
    for (const QString& file : outputs) {
        QVERIFY2(QFileInfo::exists(file), qPrintable(out));
        const QVariantMap written = tags(file);
        QVERIFY2(written.contains(QStringLiteral("replaygain_track_gain")), qPrintable(file));
        // Compared with the row's flag, so an album value written without being asked for fails as
        // well as a missing one.
        QCOMPARE(written.contains(QStringLiteral("replaygain_album_gain")), album);
        after << md5(file);
    }
    // If hashing failed in both rounds, the lists would hold equal empty strings and the
    // comparison below would pass for nothing.
    QVERIFY(!before.first().isEmpty());
    QCOMPARE(after, before);
    // Album gain is one value for the whole set, so both files must carry the same text.
    if (album)
        QCOMPARE(tags(outputs[0]).value(QStringLiteral("replaygain_album_gain")),
                 tags(outputs[1]).value(QStringLiteral("replaygain_album_gain")));
}

// Supplies a main function with the QApplication that the widget pages need, and runs the test
// slots in the order of their declaration.
QTEST_MAIN(TestOptions)
#include "test_options.moc"
