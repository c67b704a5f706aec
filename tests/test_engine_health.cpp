/*
 * Tests how the download engine, a yt-dlp program, is located, installed, updated and described to
 * the user. A local server serves release folders and a release record from one temporary root,
 * and small shell scripts play the engine and the JavaScript runtimes. Worker tests start a
 * thread, wait for it to end, then read its signals through spies and inspect the folder it worked
 * on; page and dialog tests read labels instead. Application settings, the per-user bin folder and
 * the search path are shared between tests, so several of them clear or replace those before
 * looking for an engine.
 */
#include <QCryptographicHash>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/engine/engine_health.h"
#include "core/platform/about_info.h"
#include "core/platform/environment.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/history_store.h"
#include "core/text/error_hints.h"
#include "fixtures/dialogs.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/signals.h"
#include "fixtures/util.h"
#include "gui/main_window.h"
#include "gui/pages/about_dialog.h"
#include "gui/pages/downloader_page.h"

using namespace orvella;

namespace {

// A stand-in engine: prints its version, and "updates" itself on -U.
const QByteArray FAKE_ENGINE =
    "here=$(dirname \"$0\")\n"
    "case \"$1\" in\n"
    "  --version) cat \"$here/fake-version\" 2>/dev/null || echo 2024.05.05 ;;\n"
    "  -U) echo 'Latest version: 2099.01.01'; echo 2099.01.01 > \"$here/fake-version\";"
    " echo 'Updated yt-dlp to 2099.01.01' ;;\n"
    "esac\n";

// Gives the workers in these tests one common limit. The result has to be checked before the spies
// are read, because a worker that is still running may not have sent its signals yet.
bool finish(QThread& worker) {
    return fixtures::finish_thread(worker, 60000);
}

// An engine already in place: answers with its own version.
const QByteArray OLD_ENGINE = "echo 2023.01.01\n";

// Runs the program for real, so a match proves that the file is executable as well as present. A
// program that cannot start leaves the output empty, which then fails the comparison with a
// version. Trimming drops the newline that echo adds.
QString run_version(const QString& program) {
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Sets or clears the Linux immutable attribute on one file. Returns false if the file cannot be
// opened or if the filesystem or the user's privileges do not allow the change, and callers use
// that to learn whether the block took hold.
bool set_immutable(const QString& path, bool on) {
    // Read-only access is enough for these ioctls, and it is needed for the way back: a file that
    // is already immutable refuses to be opened for writing, so the attribute could not be
    // cleared.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    // The current flags are read first and one bit is changed, so other attributes of the file
    // survive both the setting and the clearing.
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Makes every rename over `program` fail for real while it stays readable and runnable: its
// folder loses write permission (the pending file is made beforehand, so it can still be written),
// or, for root, who writes anyway, the file gets the immutable attribute.
class RenameBlock {
public:
    // Chooses the block by effective user, because root ignores the folder's permission bits. In
    // the root case the pending file is not made here: the folder stays writable, so a worker can
    // still create it.
    RenameBlock(const QString& program, const QString& pending)
        : _program(program)
        , _folder(QFileInfo(program).absolutePath()) {
        if (::geteuid() == 0) {
            _immutable = set_immutable(program, true);
            return;
        }
        // Must come before the chmod. Once the folder has mode 0555 no new name can be added to
        // it, and the download would fail on creating its file instead of reaching the final
        // rename.
        fixtures::write_file(pending, QByteArray());
        // Mode 0555 leaves reading and searching but takes away writing, which a rename within the
        // folder needs. The program inside can still be opened and run.
        _read_only = ::chmod(QFile::encodeName(_folder).constData(), 0555) == 0;
    }
    // Undoes just what the constructor managed to do. Without this the temporary folder could not
    // delete its contents, so the block has to be destroyed before the folder that holds the
    // program.
    ~RenameBlock() {
        if (_immutable)
            set_immutable(_program, false);
        if (_read_only)
            ::chmod(QFile::encodeName(_folder).constData(), 0755);
    }
    // A copy would lift the block when it is destroyed, while the first object still reports it as
    // active.
    RenameBlock(const RenameBlock&) = delete;
    RenameBlock& operator=(const RenameBlock&) = delete;
    // False when neither method took hold, for example for root on a filesystem without the
    // immutable attribute. A test has to ask before relying on the rename to fail.
    bool active() const { return _immutable || _read_only; }

private:
    QString _program;
    QString _folder;
    bool _immutable = false;
    bool _read_only = false;
};

// Names removed from a folder while the object lives (Linux inotify).
class RemovalWatch {
public:
    // The kernel queues events from this point on, so whatever the test sets up in the folder
    // beforehand is not reported. Non-blocking mode lets removed() stop at an empty queue instead
    // of waiting for another event.
    explicit RemovalWatch(const QString& folder)
        : _fd(::inotify_init1(IN_NONBLOCK)) {
        if (_fd >= 0)
            ::inotify_add_watch(_fd, QFile::encodeName(folder).constData(), IN_DELETE);
    }
    ~RemovalWatch() {
        if (_fd >= 0)
            ::close(_fd);
    }
    // The object owns the descriptor; a copy would close it a second time.
    RemovalWatch(const RemovalWatch&) = delete;
    RemovalWatch& operator=(const RemovalWatch&) = delete;
    bool ok() const { return _fd >= 0; }
    // Drains the queue and returns the names in the order they were deleted. Events are used up by
    // reading, so a second call reports just what happened since the first.
    QStringList removed() {
        QStringList names;
        // Events are read in place through a cast pointer, so the buffer needs the alignment of
        // inotify_event, which a plain char array does not promise.
        alignas(inotify_event) char buffer[4096];
        qsizetype n = 0;
        // One read can return several whole events. With an empty queue the call gives -1 because
        // of the non-blocking mode, and that ends the loop.
        while ((n = ::read(_fd, buffer, sizeof buffer)) > 0) {
            for (qsizetype at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event without a name has a length of zero, and its name field must not be
                // read.
                if (event->len > 0)
                    names << QFile::decodeName(event->name);
                // Events vary in size: a fixed header, then a name padded with null bytes, whose
                // padded length is in len. For "yt-dlp" that is a 16-byte header and 16 bytes of
                // name, so the next event starts 32 bytes further on.
                at += qsizetype(sizeof(inotify_event)) + event->len;
            }
        }
        return names;
    }

private:
    int _fd;
};

} // namespace

// Qt Test runs initTestCase first, then the slots in the order they are declared, then
// cleanupTestCase. A slot ending in _data fills the table for the slot of the same name, which
// then runs once for each row.
class TestEngineHealth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Both names have to be set before a QSettings object is made without arguments, since
        // they decide which settings store it opens.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        // The interpreter line is part of the served bytes, because the worker installs the
        // download as it is and it must run as a program. It is also included in the digest
        // published below.
        const QByteArray program = "#!/bin/sh\n" + FAKE_ENGINE;
        fixtures::write_file(_root.filePath(QStringLiteral("good/") + engine_asset_name()), program);
        // Lists the digest of the served program next to an entry for another file, so the worker
        // has to pick the line by file name and not simply take the first digest it meets.
        fixtures::write_file(_root.filePath(QStringLiteral("good/SHA2-256SUMS")),
                             QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex() + "  " +
                                 engine_asset_name().toUtf8() + "\n" + QByteArray(64, 'a') +
                                 "  yt-dlp.exe\n");
        // The served file has one line more than the program whose digest is listed beside it, so
        // the two cannot match. The script would still run, which leaves the checksum as the
        // reason to refuse it.
        fixtures::write_file(_root.filePath(QStringLiteral("bad/") + engine_asset_name()),
                             program + "echo tampered\n");
        fixtures::write_file(_root.filePath(QStringLiteral("bad/SHA2-256SUMS")),
                             QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex() + "  " +
                                 engine_asset_name().toUtf8() + "\n");
    }

    // Stops the server while the root folder it serves still exists.
    void cleanupTestCase() { _server.reset(); }

    // HTTPS is accepted for a remote host, plain HTTP just for this machine by number or by name.
    // The FTP row uses a loopback address too, to show that the host alone is not enough.
    void trusted_addresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("https") << QStringLiteral("https://github.com/x/releases/latest/download/yt-dlp")
                               << true;
        QTest::newRow("http loopback") << QStringLiteral("http://127.0.0.1:8000/yt-dlp") << true;
        QTest::newRow("http localhost") << QStringLiteral("http://localhost/yt-dlp") << true;
        QTest::newRow("http elsewhere") << QStringLiteral("http://example.org/yt-dlp") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/yt-dlp") << false;
        QTest::newRow("file") << QStringLiteral("file:///tmp/yt-dlp") << false;
    }

    void trusted_addresses() {
        QFETCH(QString, url);
        QFETCH(bool, trusted);
        QCOMPARE(is_trusted_download_address(QUrl(url)), trusted);
    }

    // Versions compare part by part, and an extra part counts as newer: 2023.03.04.1 beats
    // 2023.03.04. Equal versions are not newer, and neither is an empty one, so a failed lookup
    // cannot announce an update.
    void versions_and_checksums() {
        QVERIFY(is_newer_version(QStringLiteral("2025.01.15"), QStringLiteral("2023.03.04")));
        QVERIFY(is_newer_version(QStringLiteral("2023.03.04.1"), QStringLiteral("2023.03.04")));
        QVERIFY(!is_newer_version(QStringLiteral("2023.03.04"), QStringLiteral("2023.03.04")));
        QVERIFY(!is_newer_version(QStringLiteral("2022.12.31"), QStringLiteral("2023.03.04")));
        QVERIFY(!is_newer_version(QString(), QStringLiteral("2023.03.04")));
        // Covers both forms of a checksum list, two spaces before the name or a space and an
        // asterisk. The first digest is in capitals and is expected back in lower case, so that it
        // can be compared with the output of toHex().
        const QByteArray sums =
            QByteArray(64, 'A') + "  yt-dlp_linux\n" + QByteArray(64, 'b') + " *yt-dlp.exe\n";
        QCOMPARE(checksum_for(sums, QStringLiteral("yt-dlp_linux")), std::optional(QByteArray(64, 'a')));
        QCOMPARE(checksum_for(sums, QStringLiteral("yt-dlp.exe")), std::optional(QByteArray(64, 'b')));
        // A name that is not in the list gives no value, rather than the digest of a similar name
        // such as yt-dlp_linux.
        QVERIFY(!checksum_for(sums, QStringLiteral("yt-dlp_macos")));
    }

    // Several messages contain the marks of more than one cause, so the rows also fix which cause
    // wins. An empty second column means that no hint may be given.
    void hints_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("starts");
        QTest::newRow("bot check")
            << QStringLiteral("ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm you\u2019re not a bot. "
                              "Use --cookies-from-browser or --cookies for the authentication.")
            << QStringLiteral("The site wants proof");
        QTest::newRow("403") << QStringLiteral(
                                    "ERROR: unable to download video data: HTTP Error 403: Forbidden")
                             << QStringLiteral("The site refused");
        QTest::newRow("429")
            << QStringLiteral(
                   "ERROR: [youtube] abc: Unable to download API page: HTTP Error 429: Too Many Requests")
            << QStringLiteral("The site is limiting");
        QTest::newRow("format")
            << QStringLiteral("ERROR: [youtube] abc: Requested format is not available. Use --list-formats "
                              "for a list of available formats")
            << QStringLiteral("The chosen format");
        // This message says "Sign in" just as the bot check does, yet it has to lead to the hint
        // about a private video.
        QTest::newRow("private")
            << QStringLiteral("ERROR: [youtube] abc: Private video. Sign in if you've been granted access "
                              "to this video")
            << QStringLiteral("The video is private");
        // The text mentions a rate limit as well as a login; the login explanation is the one
        // expected, not the hint given for error 429.
        QTest::newRow("login")
            << QStringLiteral("ERROR: [instagram] xyz: Requested content is not available, rate-limit "
                              "reached or login required. Use --cookies")
            << QStringLiteral("The video is private");
        QTest::newRow("ffmpeg missing")
            << QStringLiteral("ERROR: Postprocessing: ffprobe and ffmpeg not found. Please install "
                              "or provide the path using --ffmpeg-location")
            << QStringLiteral("FFmpeg is missing");
        QTest::newRow("ffmpeg missing here")
            << QStringLiteral("ffmpeg not found. Install it with: sudo apt install ffmpeg")
            << QStringLiteral("FFmpeg is missing");
        QTest::newRow("disk full") << QStringLiteral(
                                          "ERROR: unable to write data: [Errno 28] No space left on device")
                                   << QStringLiteral("The disk is full");
        QTest::newRow("unsupported") << QStringLiteral("ERROR: Unsupported URL: https://example.org/page")
                                     << QStringLiteral("This address is not supported");
        QTest::newRow("outdated") << QStringLiteral(
                                         "ERROR: [youtube] abc: nsig extraction failed: You may experience "
                                         "throttling for some formats")
                                  << QStringLiteral("The download engine may be out of date");
        QTest::newRow("extractor bug")
            << QStringLiteral("ERROR: [generic] x: Unable to extract title; please report this issue on "
                              " https://github.com/yt-dlp/yt-dlp/issues?q= . Confirm you are on the "
                              "latest version using  yt-dlp -U")
            << QStringLiteral("The download engine may be out of date");
        // Carries the same "please report this issue" and "latest version" wording as the
        // extractor bug above. The 404 has to take precedence, or a mistyped address would be
        // blamed on an old engine.
        QTest::newRow("404")
            << QStringLiteral("ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File not "
                              "found (caused by <HTTPError 404: 'File not found'>); please report this "
                              "issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the "
                              "appropriate issue template. Confirm you are on the latest version using  "
                              "yt-dlp -U")
            << QStringLiteral("The address was not found");
        QTest::newRow("unknown") << QStringLiteral("ERROR: something else entirely") << QString();
    }

    // Compares just the beginning of the hint, so the advice after it can be reworded without
    // touching the table.
    void hints() {
        QFETCH(QString, error);
        QFETCH(QString, starts);
        const QString hint = error_hint(error);
        if (starts.isEmpty())
            QVERIFY(hint.isEmpty());
        else
            QVERIFY2(hint.startsWith(starts), qPrintable(hint));
    }

    void verified_install_data() {
        QTest::addColumn<bool>("replacing");
        QTest::addRow("into an empty folder") << false;
        QTest::addRow("over an older engine") << true;
    }

    // Runs the whole install against the good release folder, with and without a program already
    // in place. The result must be the same in both cases: a runnable file that reports the served
    // version, and no pending file left behind.
    void verified_install() {
        QFETCH(bool, replacing);
        QTemporaryDir target;
        const QString program = target.filePath(QStringLiteral("yt-dlp"));
        if (replacing)
            QVERIFY(fixtures::write_script(program, OLD_ENGINE));
        // The old program is replaced in one step, never removed first: no moment without an engine.
        RemovalWatch watch(target.path());
        QVERIFY(watch.ok());
        EngineUpdateWorker worker(EngineUpdateWorker::Mode::Install, target.path(),
                                  _server->url(QStringLiteral("good")));
        QSignalSpy ok(&worker, &EngineUpdateWorker::finished_ok);
        QSignalSpy failed(&worker, &EngineUpdateWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        // Checked before the success spy, so that a failed install shows the worker's own message
        // instead of an access to a signal that was never sent.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
        // The script answers 2024.05.05 as long as no fake-version file lies beside it, which is
        // the case in a fresh folder.
        QCOMPARE(ok.at(0).at(0).toString(), QStringLiteral("2024.05.05"));
        const QFileInfo installed(program);
        QVERIFY(installed.isFile());
        QVERIFY(installed.isExecutable());
        QCOMPARE(run_version(program), QStringLiteral("2024.05.05"));
        QVERIFY(!QFile::exists(target.filePath(QStringLiteral("yt-dlp.download"))));
        QVERIFY2(!watch.removed().contains(QStringLiteral("yt-dlp")), "the old engine was removed");
    }

    // Lets the download go through and blocks just the last step. The worker must report one
    // failure and leave the earlier program with the same bytes, still executable and still
    // answering 2023.01.01.
    void failed_final_rename_keeps_the_old_engine() {
        QTemporaryDir target;
        const QString program = target.filePath(QStringLiteral("yt-dlp"));
        QVERIFY(fixtures::write_script(program, OLD_ENGINE));
        QFile old_file(program);
        QVERIFY(old_file.open(QIODevice::ReadOnly));
        const QByteArray old_bytes = old_file.readAll();
        old_file.close();
        EngineUpdateWorker worker(EngineUpdateWorker::Mode::Install, target.path(),
                                  _server->url(QStringLiteral("good")));
        QSignalSpy ok(&worker, &EngineUpdateWorker::finished_ok);
        QSignalSpy failed(&worker, &EngineUpdateWorker::failed);
        {
            // Lives in its own scope so that the block is lifted before the checks below and
            // before the temporary folder is removed.
            RenameBlock block(program, target.filePath(QStringLiteral("yt-dlp.download")));
            if (!block.active())
                QSKIP("this system lets no folder or file refuse a rename");
            worker.start();
            QVERIFY(finish(worker));
        }
        QCOMPARE(ok.count(), 0);
        QCOMPARE(failed.count(), 1);
        const QString error = failed.at(0).at(0).toString();
        // The fixed parts of the message, "Cannot install " and ": ", have 15 and 2 characters. A
        // size above the path's length plus 17 therefore proves that a reason follows the colon.
        QVERIFY2(error.startsWith(QStringLiteral("Cannot install ") + program + QStringLiteral(": ")) &&
                     error.size() > program.size() + 17,
                 qPrintable(error));
        // The old engine is whole and still answers.
        QVERIFY(old_file.open(QIODevice::ReadOnly));
        QCOMPARE(old_file.readAll(), old_bytes);
        QVERIFY(QFileInfo(program).isExecutable());
        QCOMPARE(run_version(program), QStringLiteral("2023.01.01"));
    }

    void tampered_download_is_refused() {
        QTemporaryDir target;
        EngineUpdateWorker worker(EngineUpdateWorker::Mode::Install, target.path(),
                                  _server->url(QStringLiteral("bad")));
        QSignalSpy ok(&worker, &EngineUpdateWorker::finished_ok);
        QSignalSpy failed(&worker, &EngineUpdateWorker::failed);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(ok.count(), 0);
        QVERIFY(
            failed.at(0).at(0).toString().contains(QStringLiteral("does not match its published checksum")));
        // Hidden files are listed too, so a leftover pending file would be noticed under a dotted
        // name as well.
        QVERIFY(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

        // No checksum listed, or an address that is not HTTPS: nothing is installed either.
        EngineUpdateWorker plain(EngineUpdateWorker::Mode::Install, target.path(),
                                 QStringLiteral("http://example.org/releases"));
        QSignalSpy plain_failed(&plain, &EngineUpdateWorker::failed);
        plain.start();
        QVERIFY(finish(plain));
        // Plain HTTP to a remote host is turned down, and the message has to name HTTPS so the
        // user can tell why. The folder is the one from the first half, so it must still be empty
        // after both attempts.
        QVERIFY(plain_failed.at(0).at(0).toString().contains(QStringLiteral("HTTPS")));
        QVERIFY(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // Follows an update done by the engine itself. Run with -U, the script writes 2099.01.01 to
    // fake-version in its own folder, and a later --version reads that file, so the new version
    // shows up only if the worker asks again after updating.
    void self_update_of_a_standalone_copy() {
        // A standalone copy in the per-user bin folder is found before the search path.
        const QString user_bin = user_bin_dir();
        QVERIFY(QDir().mkpath(user_bin));
        QVERIFY(fixtures::write_script(user_bin + QStringLiteral("/yt-dlp"), FAKE_ENGINE));
        const EngineLocation location = locate_engine();
        QCOMPARE(location.origin, EngineOrigin::UserBin);
        QVERIFY(updatable_in_place(location));
        // In this mode the second argument is the program's path, not a target folder, and no
        // release address is given.
        EngineUpdateWorker worker(EngineUpdateWorker::Mode::SelfUpdate, location.path);
        QSignalSpy ok(&worker, &EngineUpdateWorker::finished_ok);
        QSignalSpy status(&worker, &EngineUpdateWorker::status);
        worker.start();
        QVERIFY(finish(worker));
        QCOMPARE(ok.at(0).at(0).toString(), QStringLiteral("2099.01.01"));
        QVERIFY(fixtures::spied_texts(status).contains(QStringLiteral("Updated yt-dlp to 2099.01.01")));
        // Takes away the script together with its fake-version file. The lookup then falls back to
        // the search path, so this test and the daily check below need an engine installed on the
        // machine.
        QDir(user_bin).removeRecursively();
        QCOMPARE(locate_engine().origin, EngineOrigin::SearchPath);
        // Fails just when the engine on the search path is reported as updatable and its file is
        // also writable for this user.
        QVERIFY(!updatable_in_place(locate_engine()) || !QFileInfo(locate_engine().path).isWritable());
    }

    // Takes three pages through the life of a stored release answer: none yet, still fresh, and
    // expired. Each step changes the served version or the stored time, so a wrong decision to ask
    // or not to ask shows in the result.
    void daily_check_and_outdated_notice() {
        fixtures::write_file(_root.filePath(QStringLiteral("release.json")),
                             "{\"info\": {\"version\": \"2099.12.31\"}}");
        QSettings settings;
        // Without a stored time the first page has to ask the server.
        settings.remove(LAST_CHECK_KEY);
        settings.remove(LATEST_VERSION_KEY);
        settings.setValue(RELEASE_INFO_URL_KEY, _server->url(QStringLiteral("release.json")));
        QTemporaryDir config;
        HistoryStore history(config.path());
        WorkerTracker tracker;
        // Starts the check on a page and returns the visible text, a newline and the tooltip as
        // one string. Section 0 is then what the user sees at once, and a search of the whole
        // string also covers the details.
        const auto engine_line = [&](DownloaderPage& page) {
            auto* label = page.findChild<QLabel*>(QStringLiteral("engine_label"));
            page.start_engine_check();
            // The waiting macro contains a bare return on failure, which does not compile in a
            // lambda that returns a string. The inner lambda returns nothing and so gives it a
            // place to leave from.
            [&] { QTRY_VERIFY_WITH_TIMEOUT(!label->text().isEmpty(), 30000); }();
            // The line speaks plainly; the version, the folder and the release are in its tooltip.
            return QString(label->text() + QLatin1Char('\n') + label->toolTip());
        };
        DownloaderPage w(history, tracker);
        QString line = engine_line(w);
        QVERIFY2(line.startsWith(QStringLiteral("Download engine from ")), qPrintable(line));
        QVERIFY2(line.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("update for today's sites")),
                 qPrintable(line));
        // The word belongs in the tooltip alone; the visible line asks for an update in plainer
        // terms.
        QVERIFY(!line.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("outdated")));
        QVERIFY2(line.contains(QStringLiteral("outdated, 2099.12.31 is available")), qPrintable(line));
        QVERIFY(line.contains(QStringLiteral("(search path)")));
        settings.sync();
        const qint64 checked = settings.value(LAST_CHECK_KEY).toLongLong();
        QVERIFY(qAbs(checked - QDateTime::currentSecsSinceEpoch()) < 60);
        QCOMPARE(settings.value(LATEST_VERSION_KEY).toString(), QStringLiteral("2099.12.31"));

        // Within a day the stored answer serves: nothing is asked of the server.
        fixtures::write_file(_root.filePath(QStringLiteral("release.json")),
                             "{\"info\": {\"version\": \"2000.01.01\"}}");
        // Moved back by 100 seconds, the time is still within the interval but differs from what a
        // new check would store. Finding it unchanged afterwards shows that no check took place.
        const qint64 earlier = checked - 100;
        settings.setValue(LAST_CHECK_KEY, earlier);
        DownloaderPage again(history, tracker);
        line = engine_line(again);
        QVERIFY(line.contains(QStringLiteral("outdated, 2099.12.31")));
        settings.sync();
        QCOMPARE(settings.value(LAST_CHECK_KEY).toLongLong(), earlier);

        // A day later it asks again; the answer now is older than the installed engine.
        settings.setValue(LAST_CHECK_KEY, QDateTime::currentSecsSinceEpoch() - ENGINE_CHECK_INTERVAL - 1);
        DownloaderPage later(history, tracker);
        line = engine_line(later);
        QVERIFY(!line.contains(QStringLiteral("outdated")));
        settings.sync();
        QCOMPARE(settings.value(LATEST_VERSION_KEY).toString(), QStringLiteral("2000.01.01"));
        QVERIFY(qAbs(settings.value(LAST_CHECK_KEY).toLongLong() - QDateTime::currentSecsSinceEpoch()) < 60);
        // The address is cleared so that later tests do not read this release record by accident.
        settings.remove(RELEASE_INFO_URL_KEY);
    }

    // The last two rows cover different ways of lacking the feature: the target is listed but
    // marked unavailable, or the engine does not know the option at all and exits with an error.
    // Both must give false.
    void check_finds_out_whether_the_engine_can_impersonate_data() {
        QTest::addColumn<QByteArray>("answer"); // the engine's reply to --list-impersonate-targets
        QTest::addColumn<bool>("impersonation");
        QTest::newRow("transport present")
            << QByteArray(
                   "echo '[info] Available impersonate targets'; echo 'Chrome-124  Macos-14  curl_cffi'")
            << true;
        QTest::newRow("transport missing")
            << QByteArray("echo 'Chrome  -  curl_cffi (unavailable)'") << false;
        QTest::newRow("option unknown to an older engine")
            << QByteArray("echo 'error: no such option' >&2; exit 2") << false;
    }

    // Checks that the worker reports the ability along with the version, in a single signal.
    // Argument 2 of that signal is the version and argument 4 the ability to impersonate.
    void check_finds_out_whether_the_engine_can_impersonate() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, impersonation);
        QTemporaryDir bin;
        // Looks through all arguments, since the option need not come first. Any other call falls
        // through to the version, so the script serves both questions.
        QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("yt-dlp")),
                                       "for a in \"$@\"; do [ \"$a\" = --list-impersonate-targets ] && { " +
                                           answer + "; exit 0; }; done\necho 2024.05.05\n"));
        fixtures::ScopedPath path(bin.path().toUtf8() + ":/usr/bin:/bin");
        // Braces are needed here: with parentheses the line would declare a function instead of
        // creating a worker.
        EngineCheckWorker check{QString()};
        QSignalSpy checked(&check, &EngineCheckWorker::checked);
        check.start();
        QVERIFY(finish(check));
        QCOMPARE(checked.size(), 1);
        QCOMPARE(checked.at(0).at(2).toString(), QStringLiteral("2024.05.05"));
        QCOMPARE(checked.at(0).at(4).toBool(), impersonation);
    }

    // Node.js is shown by its major number, v20.19.2 as 20, and Deno by two parts, 2.1.4 as 2.1,
    // without the V8 line that follows. Engine 2025.10.22 does not use the runtime it finds, and
    // the line says so. A runtime that fails to answer is still named, without a number.
    void engine_line_names_the_javascript_runtime_data() {
        QTest::addColumn<QString>("program");   // the runtime's file name
        QTest::addColumn<QByteArray>("answer"); // what it prints for --version
        QTest::addColumn<QString>("engine");    // the engine's version
        QTest::addColumn<QString>("shown");     // on the engine line
        QTest::newRow("node") << QStringLiteral("node") << QByteArray("echo v20.19.2")
                              << QStringLiteral("2025.11.20") << QStringLiteral("JavaScript: Node.js 20");
        QTest::newRow("deno")
            << QStringLiteral("deno")
            << QByteArray("echo 'deno 2.1.4 (stable, release, x86_64-unknown-linux-gnu)'; echo 'v8 13.0'")
            << QStringLiteral("2025.11.20") << QStringLiteral("JavaScript: Deno 2.1");
        QTest::newRow("older engine")
            << QStringLiteral("node") << QByteArray("echo v18.20.4") << QStringLiteral("2025.10.22")
            << QStringLiteral("JavaScript: Node.js 18 found, unused by this engine version");
        QTest::newRow("no version") << QStringLiteral("bun") << QByteArray("exit 1")
                                    << QStringLiteral("2025.11.20") << QStringLiteral("JavaScript: Bun");
    }

    // The engine line says which runtime the engine will use, by the name and version a person
    // knows it by; the tooltip keeps its path.
    void engine_line_names_the_javascript_runtime() {
        QFETCH(QString, program);
        QFETCH(QByteArray, answer);
        QFETCH(QString, engine);
        QFETCH(QString, shown);
        // A copy in this folder would be found before the search path and hide the script written
        // below.
        QDir(user_bin_dir()).removeRecursively();
        QTemporaryDir bin;
        // Answers --version and rejects any other question with exit code 2, as an engine without
        // the newer options would.
        QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("yt-dlp")),
                                       "[ \"$1\" = --version ] && { echo " + engine.toUtf8() +
                                           "; exit 0; }\nexit 2\n"));
        const QString runtime = bin.filePath(program);
        QVERIFY(fixtures::write_script(runtime, answer + '\n'));
        // Only the stand-ins: no runtime of this machine comes first.
        fixtures::ScopedPath path(bin.path().toUtf8());
        QSettings().setValue(LAST_CHECK_KEY, QDateTime::currentSecsSinceEpoch()); // no release check
        QTemporaryDir config;
        HistoryStore history(config.path());
        WorkerTracker tracker;
        DownloaderPage page(history, tracker);
        auto* label = page.findChild<QLabel*>(QStringLiteral("engine_label"));
        page.start_engine_check();
        QTRY_VERIFY_WITH_TIMEOUT(!label->text().isEmpty(), 30000);
        // The runtime has to be the last part of the line, after a middle dot, so the row without
        // a version also proves that nothing follows the bare name.
        QVERIFY2(label->text().endsWith(QStringLiteral(" \u00b7 ") + shown), qPrintable(label->text()));
        QVERIFY2(label->toolTip().contains(runtime), qPrintable(label->toolTip()));
    }

    // Goes through the dialog from end to end: a system engine is found, the user agrees, a
    // verified copy lands in the per-user folder, and that copy is the one found from then on.
    void about_offers_a_verified_install_of_a_system_engine() {
        QDir(user_bin_dir()).removeRecursively();
        QSettings settings;
        // Nothing in this class writes none.json to the served folder, so no release record from
        // an earlier test plays a part here.
        settings.setValue(RELEASE_INFO_URL_KEY, _server->url(QStringLiteral("none.json")));
        settings.setValue(RELEASE_DOWNLOAD_URL_KEY, _server->url(QStringLiteral("good")));
        WorkerTracker tracker;
        AboutDialog dialog(tracker);
        QSignalSpy updated(&dialog, &AboutDialog::engine_updated);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("about_value_yt-dlp found in"))->text(),
                 QStringLiteral("search path"));
        // Has to be prepared before the click, because the question is already answered when
        // click() returns, as the check right after it requires.
        auto box = fixtures::answer_next_box(QMessageBox::Yes);
        dialog.findChild<QPushButton*>(QStringLiteral("about_update_engine"))->click();
        QVERIFY(box->seen);
        QVERIFY2(box->text.contains(QStringLiteral("SHA-256")), qPrintable(box->text));
        auto* status = dialog.findChild<QLabel*>(QStringLiteral("about_engine_status"));
        // The install runs in the background, so the status text is awaited. The remaining checks
        // depend on it having finished.
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("yt-dlp is now version 2024.05.05."), 60000);
        QCOMPARE(updated.size(), 1);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("about_value_yt-dlp"))->text(),
                 QStringLiteral("2024.05.05"));
        QCOMPARE(locate_engine().origin, EngineOrigin::UserBin);
        QDir(user_bin_dir()).removeRecursively();
    }

private:
    // Declared before the server so that it is destroyed after it; the folder outlives whatever
    // serves from it.
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

// Widgets are created in these tests, so the generated main() has to set up a full GUI
// application. The moc file is included because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestEngineHealth)
#include "test_engine_health.moc"
