/*
 * Drives the conversion helpers and the saved-file check against the real ffmpeg and ffprobe, and
 * against small shell scripts that stand in for them where a particular answer, exit code or
 * failure is needed. initTestCase() makes the two-second tone that several slots read from one
 * shared temporary folder; slots that depend on which names are free use a folder of their own.
 * Cancellable runs follow one pattern: a process handle is handed out at the start and withdrawn
 * as null at the end, a cancelled() callback is consulted, and errors arrive as typed exceptions
 * whose texts are compared.
 */
#include <atomic>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/convert/ffmpeg_utils.h"
#include "core/engine/saved_file_reader.h"
#include "core/text/numbers.h"
#include "fixtures/media.h"
#include "fixtures/util.h"

using namespace orvella;

using fixtures::ScopedPath;

class TestFfmpegUtils : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots and runs none of them if it fails, so they can rely
    // on tone.wav being there and two seconds long.
    void initTestCase() {
        QVERIFY2(fixtures::make_tone(_dir.filePath(QStringLiteral("tone.wav")), 2.0),
                 "ffmpeg could not make a tone");
    }

    void numbers_data() {
        // Whole numbers keep one decimal: -14 becomes -14.0, the form the loudnorm filter text has
        // in loudness_probe_failures().
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("-14") << -14.0 << QStringLiteral("-14.0");
        QTest::newRow("-1") << -1.0 << QStringLiteral("-1.0");
        QTest::newRow("11") << 11.0 << QStringLiteral("11.0");
        QTest::newRow("-0.5") << -0.5 << QStringLiteral("-0.5");
        QTest::newRow("-23.5") << -23.5 << QStringLiteral("-23.5");
        QTest::newRow("0.1") << 0.1 << QStringLiteral("0.1");
        QTest::newRow("0") << 0.0 << QStringLiteral("0.0");
    }

    void numbers() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(float_text(value), text);
    }

    // A tie goes to the even neighbour: 1.5 and 2.5 both give 2, 3.5 gives 4 and -0.5 gives 0.
    // 2.49 and 11.71875 are no ties and go to the nearest whole number, 2 and 12.
    void half_even() {
        QCOMPARE(round_half_even(1.5), 2LL);
        QCOMPARE(round_half_even(2.5), 2LL);
        QCOMPARE(round_half_even(3.5), 4LL);
        QCOMPARE(round_half_even(2.49), 2LL);
        QCOMPARE(round_half_even(-0.5), 0LL);
        QCOMPARE(round_half_even(11.71875), 12LL);
    }

    void finds_programs_on_the_search_path() {
        QVERIFY(QFileInfo(find_ffmpeg()).isExecutable());
        QVERIFY(QFileInfo(find_ffprobe()).isExecutable());
    }

    void missing_programs_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("ffmpeg") << QStringLiteral("ffmpeg")
                                << QStringLiteral(
                                       "ffmpeg not found. Install it with: sudo apt install ffmpeg");
        QTest::newRow("ffprobe") << QStringLiteral("ffprobe") << QStringLiteral("ffprobe not found.");
        QTest::newRow("other") << QStringLiteral("yt-dlp") << QStringLiteral("yt-dlp not found.");
    }

    void missing_programs() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Declared before the path so that it is destroyed after it: the folder exists for as long
        // as the ScopedPath object that names it.
        QTemporaryDir empty;
        ScopedPath path(QFile::encodeName(empty.path()));
        QCOMPARE(fixtures::thrown_text<NotFoundError>([&] { find_binary(name); }), message);
    }

    void bin_beside_the_program_comes_first() {
        // A copy of a small program in a folder of this test's own, with a bin folder beside it:
        // no other test sees the stand-in ffprobe.
        QTemporaryDir app;
        const QString program = app.filePath(QStringLiteral("app"));
        // The lookup starts from the folder of the running program, so it has to be asked from a
        // separate process whose executable lies in app.
        QVERIFY(QFile::copy(QStringLiteral(ORVELLA_TEST_CHILD), program));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
        QVERIFY(QDir().mkpath(app.filePath(QStringLiteral("bin"))));
        const QString fake = app.filePath(QStringLiteral("bin/ffprobe"));
        QVERIFY(fixtures::write_script(fake, "exit 0\n"));
        // Takes the path that the copy prints. A child that fails to start prints nothing, and the
        // empty answer then fails the comparison.
        const auto found_by = [&program](const QString& name) {
            QProcess p;
            p.start(program, {QStringLiteral("find"), name});
            p.waitForFinished(30000);
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        };
        QCOMPARE(found_by(QStringLiteral("ffprobe")), fake);
        // A program missing from that folder still comes from the search path.
        QCOMPARE(found_by(QStringLiteral("ffmpeg")),
                 QStandardPaths::findExecutable(QStringLiteral("ffmpeg")));
    }

    void duration_probe() {
        const auto seconds = probe_duration(find_ffprobe(), _dir.filePath(QStringLiteral("tone.wav")));
        QVERIFY(seconds.has_value());
        QVERIFY(qAbs(*seconds - 2.0) < 0.05);

        const QString text = _dir.filePath(QStringLiteral("notes.txt"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not media");
        // Closed before the probe, because QFile buffers its writes and ffprobe could otherwise
        // find an empty file.
        f.close();
        QVERIFY(!probe_duration(find_ffprobe(), text).has_value());
        QVERIFY(!probe_duration(find_ffprobe(), _dir.filePath(QStringLiteral("missing.wav"))).has_value());
    }

    // Only a positive number from a run that exits with 0 counts as a duration. Zero and negative
    // lengths are as absent as N/A, and so is a good number such as 12.5 when the exit code is 1.
    void duration_probe_odd_answers_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("present");
        QTest::newRow("N/A") << QByteArray("echo N/A\n") << false;
        QTest::newRow("zero") << QByteArray("echo 0.000\n") << false;
        QTest::newRow("negative") << QByteArray("echo -3\n") << false;
        QTest::newRow("empty") << QByteArray("exit 0\n") << false;
        QTest::newRow("non-zero exit") << QByteArray("echo 12.5; exit 1\n") << false;
        QTest::newRow("padded number") << QByteArray("echo '  12.5  '\n") << true;
    }

    void duration_probe_odd_answers() {
        QFETCH(QByteArray, script);
        QFETCH(bool, present);
        const QString fake = _dir.filePath(QStringLiteral("fake-ffprobe"));
        QVERIFY(fixtures::write_script(fake, script));
        const auto seconds = probe_duration(fake, QStringLiteral("x"));
        QCOMPARE(seconds.has_value(), present);
        if (present)
            QCOMPARE(*seconds, 12.5);
    }

    void loudness_probe() {
        const auto record =
            probe_loudness(find_ffmpeg(), _dir.filePath(QStringLiteral("tone.wav")), -14.0, -1.0, 11.0);
        // The five measurements that loudnorm prints as JSON and that a second, correcting pass
        // needs.
        for (const char* key : {"input_i", "input_tp", "input_lra", "input_thresh", "target_offset"})
            QVERIFY2(record.contains(QString::fromLatin1(key)), key);
        bool ok = false;
        const double measured = record.value(QStringLiteral("input_i")).toDouble(&ok);
        QVERIFY(ok);
        QVERIFY(measured < -25 && measured > -60); // a quiet sine
    }

    // Two failures are kept apart: a scan that printed no JSON is a RunFailure with ffmpeg's
    // stderr in its text, while a brace block that does not parse is a ToolError.
    void loudness_probe_failures() {
        const QString fake = _dir.filePath(QStringLiteral("fake-ffmpeg"));
        const QString args_file = _dir.filePath(QStringLiteral("loud-args.txt"));
        // The script writes each argument on its own line, so the input name with a space has to
        // come back as one line. arg() replaces %1 with the path and leaves printf's %s alone.
        QVERIFY(fixtures::write_script(
            fake, QStringLiteral("printf '%s\\n' \"$@\" > '%1'\necho 'no measurement here' >&2\nexit 0\n")
                      .arg(args_file)
                      .toUtf8()));
        QCOMPARE(
            fixtures::thrown_text<RunFailure>(
                [&] { probe_loudness(fake, QStringLiteral("in put.wav"), -14.0, -1.0, 11.0); }),
            QStringLiteral("loudnorm scan failed \u2014 no JSON in output.\nstderr: no measurement here\n"));
        QFile args(args_file);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // SkipEmptyParts drops the empty piece after the last line end. The list also pins that
        // the three targets reach the filter in the order I, TP, LRA, each with one decimal.
        QCOMPARE(QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                              QStringLiteral("-i"), QStringLiteral("in put.wav"), QStringLiteral("-af"),
                              QStringLiteral("loudnorm=I=-14.0:TP=-1.0:LRA=11.0:print_format=json"),
                              QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}));

        // The first brace block wins, and a block that is not JSON is an error of its own kind.
        QVERIFY(fixtures::write_script(fake, "echo '{ not json }' >&2\necho '{\"input_i\": \"-9\"}' >&2\n"));
        // The script prints a valid record on its second line too. Taking that one would return
        // normally, and the missing exception would fail this check.
        QVERIFY_THROWS_EXCEPTION(ToolError, probe_loudness(fake, QStringLiteral("x"), -14.0, -1.0, 11.0));
        const QString parse_error = fixtures::thrown_text<ToolError>(
            [&] { probe_loudness(fake, QStringLiteral("x"), -14.0, -1.0, 11.0); });
        QVERIFY2(parse_error.startsWith(QStringLiteral("Invalid loudness measurement: ")),
                 qPrintable(parse_error));
        // A run failure would read as ffmpeg's fault, and a retry would not help.
        QVERIFY(fixtures::thrown_text<RunFailure>([&] {
                    // thrown_text() gives a text beginning with "<other error: " when the
                    // exception is not of the type asked for, so the prefix shows that no
                    // RunFailure was thrown.
                    probe_loudness(fake, QStringLiteral("x"), -14.0, -1.0, 11.0);
                }).startsWith(QStringLiteral("<other error: ")));
    }

    // The wanted format is mp3 in every row, and the result goes to the source's own folder.
    // existing lists files that are there before the call, tags the phrases to clean out of the
    // name.
    void output_names_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringLiteral("song.wav") << QStringList{} << QStringList{}
                              << QStringLiteral("song.mp3");
        QTest::newRow("counter") << QStringLiteral("song.wav")
                                 << QStringList{QStringLiteral("song.mp3"), QStringLiteral("song (1).mp3")}
                                 << QStringList{} << QStringLiteral("song (2).mp3");
        // The source itself occupies song.mp3. Without a counter the conversion would write over
        // its own input.
        QTest::newRow("own folder, own format")
            << QStringLiteral("song.mp3") << QStringList{QStringLiteral("song.mp3")} << QStringList{}
            << QStringLiteral("song (1).mp3");
        QTest::newRow("cleaned") << QStringLiteral("Song (Official Video).mkv") << QStringList{}
                                 << QStringList{QStringLiteral("Official Video")}
                                 << QStringLiteral("Song.mp3");
        // Nothing would be left: the name stays as it came.
        QTest::newRow("cleaned to nothing") << QStringLiteral("HD.wav") << QStringList{}
                                            << QStringList{QStringLiteral("HD")} << QStringLiteral("HD.mp3");
        // Both rules in turn: cleaning would leave nothing, so the full name returns, and since
        // that name is taken it gets (1).
        QTest::newRow("cleaned to nothing, taken")
            << QStringLiteral("Official Video.wav") << QStringList{QStringLiteral("Official Video.mp3")}
            << QStringList{QStringLiteral("Official Video")} << QStringLiteral("Official Video (1).mp3");
        QTest::newRow("last extension only")
            << QStringLiteral("a.b.wav") << QStringList{} << QStringList{} << QStringLiteral("a.b.mp3");
    }

    void output_names() {
        QFETCH(QString, source);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, tags);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString& name : existing) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const std::optional<QStringList> clean = tags.isEmpty() ? std::nullopt : std::optional(tags);
        QCOMPARE(resolve_output_path(dir.filePath(source), dir.path(), QStringLiteral("mp3"), clean),
                 dir.filePath(expected));
    }

    // Each row feeds lines at the given clock times to a parser whose range is 10 to 90, and lists
    // the percentages that come out. lines and times must match one to one; reports holds only
    // what was let through, so it can be shorter.
    void progress_lines_data() {
        QTest::addColumn<QVariant>("duration"); // invalid: absent
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<QList<int>>("reports");
        const QVariant hundred = 100.0;
        // Despite its name the value counts microseconds: 25000000 is 25 s of 100 s, a quarter of
        // the way, and 10 + 0.25 * (90 - 10) = 30.
        QTest::newRow("quarter") << hundred << QStringList{QStringLiteral("out_time_ms=25000000")}
                                 << QList<double>{0} << QList<int>{30};
        QTest::newRow("past the end") << hundred << QStringList{QStringLiteral("out_time_ms=999000000")}
                                      << QList<double>{0} << QList<int>{90};
        // The lower side is not held at the floor: -10 s of 100 s is a share of -0.1, and 10 - 0.1
        // * 80 = 2. The share stops at -1, which is how the row below arrives at 10 - 80 = -70.
        QTest::newRow("negative") << hundred << QStringList{QStringLiteral("out_time_ms=-10000000")}
                                  << QList<double>{0} << QList<int>{2};
        // Values no run has stay within a percentage's numbers instead of overflowing them.
        QTest::newRow("far before the start")
            << hundred << QStringList{QStringLiteral("out_time_ms=-99999999999999999999")} << QList<double>{0}
            << QList<int>{-70};
        QTest::newRow("not whole") << hundred
                                   << QStringList{QStringLiteral("out_time_ms=1.5"),
                                                  QStringLiteral("out_time_ms=N/A"),
                                                  QStringLiteral("out_time_ms=")}
                                   << QList<double>{0, 1, 2} << QList<int>{};
        QTest::newRow("other keys") << hundred
                                    << QStringList{QStringLiteral("out_time_us=5000000"),
                                                   QStringLiteral("progress=end"),
                                                   QStringLiteral("out_time_ms")}
                                    << QList<double>{0, 1, 2} << QList<int>{};
        // The spaces and the carriage return around the line must not hide the key or spoil the
        // number: 50 s of 100 s gives 50.
        QTest::newRow("padded") << hundred << QStringList{QStringLiteral("  out_time_ms=50000000 \r")}
                                << QList<double>{0} << QList<int>{50};
        // The second line comes 0.15 after the first report and is dropped; the third comes 0.25
        // after it and passes. 10 s gives 18 and 30 s gives 34. The dropped line does not restart
        // the wait, or the third, only 0.10 later, would be dropped too.
        QTest::newRow("throttled") << hundred
                                   << QStringList{QStringLiteral("out_time_ms=10000000"),
                                                  QStringLiteral("out_time_ms=20000000"),
                                                  QStringLiteral("out_time_ms=30000000")}
                                   << QList<double>{1.0, 1.15, 1.25} << QList<int>{18, 34};
        // Without a length there is nothing to take a share of. The next row shows that a length
        // of 0 counts the same.
        QTest::newRow("no duration") << QVariant() << QStringList{QStringLiteral("out_time_ms=25000000")}
                                     << QList<double>{0} << QList<int>{};
        QTest::newRow("zero duration") << QVariant(0.0) << QStringList{QStringLiteral("out_time_ms=25000000")}
                                       << QList<double>{0} << QList<int>{};
    }

    void progress_lines() {
        QFETCH(QVariant, duration);
        QFETCH(QStringList, lines);
        QFETCH(QList<double>, times);
        QFETCH(QList<int>, reports);
        // An invalid QVariant becomes nullopt, while 0.0 is passed on as a real value, so that the
        // parser itself has to deal with it.
        ProgressParser parser(duration.isValid() ? std::optional(duration.toDouble()) : std::nullopt, 10, 90);
        QList<int> seen;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (const auto pct = parser.feed(lines[i], times[i]))
                seen << *pct;
        }
        QCOMPARE(seen, reports);
    }

    void runner_success_and_handle() {
        const QString out = _dir.filePath(QStringLiteral("run out.mp3"));
        QList<int> reports;
        QList<bool> handles; // true: a live handle, false: withdrawn
        ProgressRunOptions options;
        options.duration = 2.0;
        options.cancelled = [] { return false; };
        options.on_progress = [&reports](int pct) { reports << pct; };
        options.progress_floor = 10;
        options.progress_ceiling = 90;
        options.set_process = [&handles](std::shared_ptr<ProcessHandle> h) { handles << (h != nullptr); };
        run_ffmpeg_with_progress({find_ffmpeg(), QStringLiteral("-hide_banner"), QStringLiteral("-y"),
                                  QStringLiteral("-i"), _dir.filePath(QStringLiteral("tone.wav")), out},
                                 options);
        QVERIFY(QFileInfo(out).size() > 0);
        // The handle is given once and taken back once, in that order, so a caller can tell from
        // the null that there is no longer a process to stop.
        QCOMPARE(handles, QList<bool>({true, false}));
        QVERIFY(!reports.isEmpty());
        for (int pct : reports)
            QVERIFY(pct >= 10 && pct <= 90);
    }

    void runner_arguments_and_failures() {
        // A stand-in ffmpeg that records its arguments and fails with a long error text.
        const QString fake = _dir.filePath(QStringLiteral("fake-run"));
        const QString args_file = _dir.filePath(QStringLiteral("run-args.txt"));
        // The 100 lines make 2790 characters (10 lines of 27 and 90 of 28, line ends included),
        // far more than the 800 the message keeps, so the cut to the tail is really put to the
        // test.
        QVERIFY(fixtures::write_script(
            fake,
            QStringLiteral(
                "printf '%s\\n' \"$@\" > '%1'\n"
                "i=0; while [ $i -lt 100 ]; do echo \"line $i of the error output\" >&2; i=$((i+1)); done\n"
                "echo out_time_ms=1000000\nexit 3\n")
                .arg(args_file)
                .toUtf8()));
        ProgressRunOptions options;
        options.cancelled = [] { return false; };
        const QString failure = fixtures::thrown_text<RunFailure>([&] {
            run_ffmpeg_with_progress(
                {fake, QStringLiteral("-i"), QStringLiteral("a b.wav"), QStringLiteral("out.mp3")}, options);
        });
        QVERIFY2(failure.startsWith(QStringLiteral("ffmpeg error (exit 3):\n")), qPrintable(failure));
        const QString tail = failure.mid(QStringLiteral("ffmpeg error (exit 3):\n").size());
        QCOMPARE(tail.size(), 800);
        QVERIFY(tail.endsWith(QStringLiteral("line 99 of the error output\n")));
        QFile args(args_file);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The runner puts its own -progress pipe:1 -nostats before the last argument, which it
        // takes to be the output. Callers must therefore pass the output last.
        QCOMPARE(
            QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            QStringList({QStringLiteral("-i"), QStringLiteral("a b.wav"), QStringLiteral("-progress"),
                         QStringLiteral("pipe:1"), QStringLiteral("-nostats"), QStringLiteral("out.mp3")}));

        // Cancelled after a successful run: still "Cancelled.".
        QVERIFY(fixtures::write_script(fake, "exit 0\n"));
        bool flag = false;
        options.cancelled = [&flag] { return flag; };
        // The null that withdraws the handle comes after the start, and only it raises the flag,
        // so the script itself runs undisturbed and exits with 0. The outcome must still be a
        // cancellation and not a success.
        options.set_process = [&flag](std::shared_ptr<ProcessHandle> h) {
            if (!h)
                flag = true;
        };
        QCOMPARE(fixtures::thrown_text<RunFailure>([&] {
                     run_ffmpeg_with_progress({fake, QStringLiteral("out.mp3")}, options);
                 }),
                 QStringLiteral("Cancelled."));

        // A program that cannot start: not a run failure, and no handle handed out.
        bool handed = false;
        // options.cancelled still returns true from the run before, so this also shows that a
        // failure to start is reported as such and not as "Cancelled.".
        options.set_process = [&handed](std::shared_ptr<ProcessHandle>) { handed = true; };
        QVERIFY_THROWS_EXCEPTION(
            StartError,
            run_ffmpeg_with_progress(
                {_dir.filePath(QStringLiteral("no-such-program")), QStringLiteral("out.mp3")}, options));
        QVERIFY(!handed);
    }

    void runner_cancel_through_handle() {
        // ffmpeg reading an endless source: only the handle can stop it.
        std::shared_ptr<ProcessHandle> handle;
        std::atomic_bool flag{false};
        ProgressRunOptions options;
        // Needed although the source never ends: without a duration the parser reports nothing,
        // and the cancel below hangs on the first report.
        options.duration = 3600.0;
        options.cancelled = [&flag] { return flag.load(); };
        // Keeps the handle when the null arrives at the end, because the test asks it below
        // whether the process still runs. Ownership is shared, so the object outlives the run.
        options.set_process = [&handle](std::shared_ptr<ProcessHandle> h) {
            if (h) {
                handle = h;
            }
        };
        int reports = 0;
        // Acts on the first report only. The flag is raised before terminate(), so that the runner
        // already sees a cancellation when the process ends, and not a failure of ffmpeg. handle
        // is used without a null check, which relies on it being handed out before the first
        // report.
        options.on_progress = [&](int) {
            if (++reports == 1) {
                flag = true;
                handle->terminate();
            }
        };
        QCOMPARE(fixtures::thrown_text<RunFailure>([&] {
                     run_ffmpeg_with_progress(
                         {find_ffmpeg(), QStringLiteral("-hide_banner"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=r=8000"),
                          QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                         options);
                 }),
                 QStringLiteral("Cancelled."));
        QVERIFY(!handle->running());
        QCOMPARE(fixtures::children_named(QStringLiteral("ffmpeg")), 0);
    }

    void bounded_run_time_limit() {
        // A program that never ends on its own: stopped at the limit, with a plain error.
        QTemporaryDir bin;
        const QString hang = bin.filePath(QStringLiteral("hang"));
        // A length of this test run's own, so that another run's sleep is never counted.
        const QString length = QStringLiteral("30.%1").arg(QCoreApplication::applicationPid());
        // exec replaces the shell with sleep, so there is one process to stop; without it the
        // shell could be killed while its sleep lived on. The limit of 300 ms is far below the
        // 30-odd seconds the sleep asks for.
        QVERIFY(fixtures::write_script(hang, "exec sleep " + length.toUtf8() + "\n"));
        QCOMPARE(fixtures::thrown_text<TimeoutError>(
                     [&] { run_captured(hang, {QStringLiteral("--version")}, 300); }),
                 QStringLiteral("Command '%1 --version' timed out after 0.3 seconds").arg(hang));
        // The argument whole (its end included), not a longer one that starts with it.
        QCOMPARE(fixtures::processes_with_arg(length + QChar(0), QStringLiteral("sleep")), 0);
        // Within the limit the run's own outcome comes back.
        QVERIFY(fixtures::write_script(hang, "echo out; echo err >&2; exit 4\n"));
        // An exit code other than 0 is no exception here: run_captured() returns it, with the two
        // output streams kept apart, and leaves the judgement to the caller.
        const CapturedRun run = run_captured(hang, {}, 10000);
        QCOMPARE(run.exit_code, 4);
        QCOMPARE(run.out, QByteArray("out\n"));
        QCOMPARE(run.err, QByteArray("err\n"));
    }

    void error_lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // The heading "ffmpeg error (exit 1):" is what run_ffmpeg_with_progress() puts in front of
        // ffmpeg's text, so it is passed over.
        QTest::newRow("missing input")
            << QStringLiteral("ffmpeg error (exit 1):\n/music/a.wav: No such file or directory\n")
            << QStringLiteral("/music/a.wav: No such file or directory");
        // The title "Error Song" in the listing contains the word Error and must not be taken for
        // the failure. The line chosen is the first real complaint, without its bracketed libopus
        // prefix; the two more general lines after it are left out.
        QTest::newRow("encoder refuses, after the listing")
            << QStringLiteral(
                   "ffmpeg error (exit 1):\nGuessed Channel Layout for Input Stream #0.0 : mono\n"
                   "Input #0, wav, from 'in.wav':\n  Metadata:\n    title           : Error Song\n"
                   "  Duration: 00:00:08.00, bitrate: 705 kb/s\n  Stream #0:0: Audio: pcm_s16le, 44100 Hz\n"
                   "Stream mapping:\n  Stream #0:0 -> #0:0 (pcm_s16le (native) -> opus (libopus))\n"
                   "Press [q] to stop, [?] for help\n"
                   "[libopus @ 0x560250bf0700] Specified sample rate 44100 is not supported\n"
                   "Error initializing output stream 0:0 -- Error while opening encoder for output "
                   "stream #0:0\nConversion failed!\n")
            << QStringLiteral("Specified sample rate 44100 is not supported");
        QTest::newRow("muxer refuses")
            << QStringLiteral(
                   "Output #0, wav, to 'x.wav':\n[wav @ 0x55da6beac780] WAVE files have exactly one stream\n"
                   "Could not write header for output file #0 (incorrect codec parameters ?): Invalid "
                   "argument\nError initializing output stream 0:0 -- \nConversion failed!\n")
            << QStringLiteral("WAVE files have exactly one stream");
        // The closing line is passed over in the rows above, but it is the answer when no other
        // line is left after the heading.
        QTest::newRow("only the closing line")
            << QStringLiteral("ffmpeg error (exit 1):\nConversion failed!\n")
            << QStringLiteral("Conversion failed!");
        QTest::newRow("windows line ends")
            << QStringLiteral("x.mp3: Permission denied\r\nConversion failed!\r\n")
            << QStringLiteral("x.mp3: Permission denied");
        QTest::newRow("a plain message")
            << QStringLiteral("ffmpeg not found. Install it with: sudo apt install ffmpeg")
            << QStringLiteral("ffmpeg not found. Install it with: sudo apt install ffmpeg");
        QTest::newRow("loudness scan")
            << QStringLiteral("loudnorm scan failed \u2014 no JSON in output.\nstderr: ")
            << QStringLiteral("loudnorm scan failed \u2014 no JSON in output.");
        QTest::newRow("empty") << QString() << QString();
    }

    void error_lines() {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(first_error_line(text), line);
    }

    void error_line_of_a_real_failure() {
        // ffmpeg's own text for a muxer that cannot take a second stream.
        const QString wav = _dir.filePath(QStringLiteral("tone.wav"));
        // Nothing is set: no duration and no callbacks. The runner has to cope with that and still
        // report ffmpeg's own failure.
        ProgressRunOptions options;
        const QString failure = fixtures::thrown_text<RunFailure>([&] {
            run_ffmpeg_with_progress({find_ffmpeg(), QStringLiteral("-hide_banner"), QStringLiteral("-y"),
                                      QStringLiteral("-i"), wav, QStringLiteral("-i"), wav,
                                      QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                                      QStringLiteral("1"), _dir.filePath(QStringLiteral("two.wav"))},
                                     options);
        });
        QCOMPARE(first_error_line(failure), QStringLiteral("WAVE files have exactly one stream"));
    }

    void temporary_output_and_commit() {
        QTemporaryDir dir;
        const QString wanted = dir.filePath(QStringLiteral("My Song.mp3"));
        // The name is a hidden sibling of the wanted one: a dot in front, then .part- and six
        // characters, with the extension kept last because ffmpeg chooses the output format by it.
        const QString temp = reserve_temp_output(wanted);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\.My Song\\.part-\\w{6}\\.mp3$"))
                     .match(QFileInfo(temp).fileName())
                     .hasMatch(),
                 qPrintable(temp));
        // The same folder means the same file system, so the later move can be a plain rename
        // instead of a copy.
        QCOMPARE(QFileInfo(temp).absolutePath(), QFileInfo(wanted).absolutePath());
        QVERIFY(!QFileInfo::exists(temp)); // ffmpeg creates it, with the usual permissions
        // Two conversions to the same wanted name must not share a temporary name, even though
        // neither file exists yet.
        QVERIFY(reserve_temp_output(wanted) != temp);

        // The wanted name was taken while ffmpeg ran: the next free one, the other file untouched.
        fixtures::write_file(wanted, "someone else's");
        fixtures::write_file(temp, "converted");
        // The final name is settled only now, which is why callers must use the path returned here
        // and not the one they asked for.
        const QString final_path = commit_output(temp, wanted);
        QCOMPARE(final_path, dir.filePath(QStringLiteral("My Song (1).mp3")));
        QFile other(wanted);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("someone else's"));
        QVERIFY(!QFileInfo::exists(temp));
        QFile moved(final_path);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), QByteArray("converted"));

        // A long name still fits the file system's limit with the marker.
        const QString long_wanted = dir.filePath(QString(250, QLatin1Char('x')) + QStringLiteral(".flac"));
        // 250 letters and .flac make 255 characters, the usual limit for one name on Linux. The
        // marker adds 13 more (the leading dot, .part- and six characters), so the stem has to be
        // shortened while the extension stays whole.
        const QString long_temp = reserve_temp_output(long_wanted);
        QVERIFY(QFile(long_temp).open(QIODevice::WriteOnly));
        QVERIFY(long_temp.endsWith(QStringLiteral(".flac")));

        // A folder that cannot be written: a plain error.
        QVERIFY(fixtures::thrown_text<ToolError>([&] {
                    reserve_temp_output(dir.filePath(QStringLiteral("no such folder/x.mp3")));
                }).startsWith(QStringLiteral("Cannot write into ")));
    }

    void loudness_probe_cancel() {
        // Ten minutes of tone: the pass would run for many seconds.
        const QString src = _dir.filePath(QStringLiteral("long.wav"));
        QVERIFY(fixtures::make_tone(src, 600.0, 0.0, 8000));
        std::atomic_bool flag{false};
        QList<bool> handles;
        ChildControl control;
        control.cancelled = [&flag] { return flag.load(); };
        // The flag goes up as soon as the handle is handed out, and the test never calls
        // terminate(): the probe has to act on cancelled() by itself. The null at the end is
        // recorded but changes nothing.
        control.set_process = [&](std::shared_ptr<ProcessHandle> h) {
            handles << (h != nullptr);
            if (h)
                flag = true; // as if Cancel was pressed the moment the pass began
        };
        QCOMPARE(fixtures::thrown_text<RunFailure>(
                     [&] { probe_loudness(find_ffmpeg(), src, -14.0, -1.0, 11.0, control); }),
                 QStringLiteral("Cancelled."));
        QCOMPARE(handles, QList<bool>({true, false}));
        QCOMPARE(fixtures::children_named(QStringLiteral("ffmpeg")), 0);
    }

    void media_probe() {
        const QString src = _dir.filePath(QStringLiteral("probe.mkv"));
        const QString subs = fixtures::write_file(_dir.filePath(QStringLiteral("probe.srt")),
                                                  "1\n00:00:00,000 --> 00:00:00,500\nHi\n");
        const QString cover = _dir.filePath(QStringLiteral("probe.png"));
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("testsrc=size=32x32:duration=1"),
                                  QStringLiteral("-frames:v"), QStringLiteral("1"), cover}));
        // The streams end up as sound 0, subtitles 1 and the attachment 2, and the indexes checked
        // below count on that order. The title is set on the audio stream and not on the file,
        // which is what tags_on_audio_stream has to pick up.
        QVERIFY(
            fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=duration=1:sample_rate=22050"), QStringLiteral("-i"), subs,
                              QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-c:s"),
                              QStringLiteral("copy"), QStringLiteral("-metadata:s:a:0"),
                              QStringLiteral("title=On the stream"), QStringLiteral("-attach"), cover,
                              QStringLiteral("-metadata:s:t"), QStringLiteral("mimetype=image/png"), src}));
        const MediaProbe info = probe_media(find_ffprobe(), src);
        QVERIFY(info.duration && qAbs(*info.duration - 1.0) < 0.1);
        QCOMPARE(info.sample_rate, std::optional<int>(48000)); // Opus decodes at 48 kHz
        QVERIFY(info.tags_on_audio_stream);
        QCOMPARE(info.subtitle_streams, QList<int>({1}));
        QCOMPARE(info.subtitle_codecs, QStringList({QStringLiteral("subrip")}));
        QCOMPARE(info.text_subtitle_streams, QList<int>({1}));
        // Matroska keeps a cover as an image attachment, which ffmpeg shows as an attached picture.
        QCOMPARE(info.cover_stream, std::optional<int>(2));
        QCOMPARE(info.cover_codec, QStringLiteral("png"));

        // A file that cannot be read gives a result with nothing filled in, not an exception.
        const MediaProbe nothing = probe_media(find_ffprobe(), _dir.filePath(QStringLiteral("missing.wav")));
        QVERIFY(!nothing.duration && !nothing.sample_rate && !nothing.cover_stream);
    }

    // Ten seconds of each kind a download leaves; the test cuts or blanks their ends.
    void saved_file_end_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("make"); // ffmpeg's arguments before the output
        QTest::addColumn<QString>("damage");   // "cut": the last 40 % gone; "zero": never written
        QTest::addColumn<QString>("problem");  // how the problem begins; empty: none
        const QStringList picture{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("testsrc=size=160x120:rate=10:duration=10")};
        const QStringList sound{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=duration=10")};
        // A key frame at least every 25 frames, which is 2.5 s at ten frames a second, so that
        // decoding has a place to start near the end.
        const QStringList h264{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"),
                               QStringLiteral("25")};
        // Puts the MP4 index before the media data. A file cut at its end can then still be
        // opened, and the damage shows only when its last seconds are decoded.
        const QStringList front{QStringLiteral("-movflags"), QStringLiteral("+faststart")};
        const QStringList both = picture + sound + h264 + QStringList{QStringLiteral("-shortest")};
        const QString undecodable = QStringLiteral("its last seconds cannot be decoded");
        // Each kind is made whole, cut and zeroed, the transport stream only whole. That gives 6 +
        // 5 + 5 rows, and the two after the loop make 18.
        for (const QString& damage : {QString(), QStringLiteral("cut"), QStringLiteral("zero")}) {
            const QString bad = damage.isEmpty() ? QString() : undecodable;
            const QString tag = damage.isEmpty() ? QStringLiteral("whole") : damage;
            QTest::addRow("%s, index at the front", qPrintable(tag))
                << QStringLiteral("av.mp4") << both + front << damage << bad;
            QTest::addRow("%s, Matroska", qPrintable(tag))
                << QStringLiteral("av.mkv") << both << damage << bad;
            // Its length is read from its last packets: damage only makes it shorter, which the
            // length the engine reported shows.
            if (damage.isEmpty())
                QTest::addRow("whole, transport stream") << QStringLiteral("av.ts") << both << damage << bad;
            QTest::addRow("%s, picture only", qPrintable(tag))
                << QStringLiteral("picture.mp4") << picture + h264 + front << damage << bad;
            QTest::addRow("%s, AAC", qPrintable(tag))
                << QStringLiteral("sound.m4a") << sound + front << damage << bad;
            QTest::addRow("%s, MP3", qPrintable(tag))
                << QStringLiteral("sound.mp3") << sound << damage << bad;
        }
        // The sound stops at 8 s and the picture at 10 s. Nothing is damaged, so a stream that
        // merely ends earlier must not be reported.
        QTest::newRow("sound ends before the picture")
            << QStringLiteral("early.mp4")
            << picture +
                   QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("sine=duration=8")} +
                   h264 + front
            << QString() << QString();
        // Without faststart the index is written last and goes with the cut, so the file cannot be
        // opened at all and the problem is a different one. The cut takes the same 40 % as in the
        // other rows.
        QTest::newRow("half, index at the end") << QStringLiteral("late.mp4") << both << QStringLiteral("cut")
                                                << QStringLiteral("ffprobe cannot read it");
    }

    void saved_file_end() {
        QFETCH(QString, name);
        QFETCH(QStringList, make);
        QFETCH(QString, damage);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The output name goes last, as ffmpeg expects. make is this run's own copy, so appending
        // to it does not change the table.
        QVERIFY(fixtures::ffmpeg(make << path));
        if (!damage.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Multiplied before dividing, as 6 / 10 alone would be 0 in whole numbers: a file of
            // 100000 bytes keeps 60000.
            const qint64 kept = file.size() * 6 / 10;
            if (damage == QLatin1String("cut")) {
                QVERIFY(file.resize(kept));
            } else {
                // As a preallocated file whose last pieces never came: the whole size, zeros at the end.
                QVERIFY(file.seek(kept));
                // Overwrites from kept to the old end, so the size stays the same. file closes at
                // the end of the outer block, before the check reads it.
                QVERIFY(file.write(QByteArray(file.size() - kept, '\0')) > 0);
            }
        }
        SavedFileExpectation expected;
        expected.ffmpeg = find_ffmpeg();
        const auto found = saved_file_problem(find_ffprobe(), path, expected);
        // Whole files must give no problem at all. For damaged ones only the beginning is
        // compared, so the text may go on with details.
        if (problem.isEmpty())
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
        else
            QVERIFY2(found && found->startsWith(problem), qPrintable(found.value_or(QStringLiteral("none"))));
    }

    // A reading made while the engine still ran is used only for the file as it was read.
    void saved_file_reader_reads_again_after_a_change() {
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.mkv"));
        const QString other = dir.filePath(QStringLiteral("other.mp3"));
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("testsrc=size=160x120:rate=10:duration=10"),
                                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("sine=duration=10"), QStringLiteral("-pix_fmt"),
                                  QStringLiteral("yuv420p"), QStringLiteral("-shortest"), good}));
        QVERIFY(fixtures::make_tone(other, 1.0));
        SavedFileExpectation expected;
        expected.ffmpeg = find_ffmpeg();
        SavedFileReader reader(find_ffprobe(), expected.ffmpeg);
        reader.start(good);
        reader.start(other);
        // One reading at a time, in order: once the second is taken, the first is done.
        QVERIFY(!saved_file_problem(reader.take(other), other, expected));
        // By now good has been read while it was whole. Halving it makes that reading out of date,
        // and using it would report no problem.
        QFile file(good);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() / 2));
        file.close();
        // take() has to notice that the file is no longer the one it read, and read it again. The
        // shortened Matroska file still opens, so the damage shows in its last seconds.
        const auto found = saved_file_problem(reader.take(good), good, expected);
        QVERIFY2(found && found->startsWith(QStringLiteral("its last seconds cannot be decoded")),
                 qPrintable(found.value_or(QStringLiteral("none"))));
        // Nothing queued: read at once.
        QVERIFY(!saved_file_problem(reader.take(other), other, expected));
    }

private:
    QTemporaryDir _dir;
};

QTEST_GUILESS_MAIN(TestFfmpegUtils)
#include "test_ffmpeg_utils.moc"
