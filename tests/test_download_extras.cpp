/*
 * Checks the pieces around a download that need no network: reading what the user typed, turning
 * options into engine arguments, wording the message for an outdated engine, finding a JavaScript
 * runtime and averaging loudness. Most of it is table driven, with a slot ending in _data filling
 * the rows for the slot of the same name without the ending. Options pass through
 * build_format_opts into a record and from there through engine_arguments into the argument list,
 * so both stages are tested together. One test leaves this pattern by writing a file into the
 * user's bin folder and removing it again.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "core/convert/audio_leveller.h"
#include "core/engine/download_extras.h"
#include "core/engine/engine.h"
#include "core/engine/engine_opts.h"
#include "core/platform/environment.h"

using namespace orvella;

namespace {

// The output folder is only a piece of text here: it appears in the expected chapter template, and
// no test in this file downloads into it.
DownloadOptions base(bool audio) {
    DownloadOptions o;
    o.audio_only = audio;
    o.container = audio ? QStringLiteral("mp3") : QStringLiteral("mp4");
    o.outdir = QStringLiteral("/out");
    return o;
}

} // namespace

// Lets DownloadOptions serve as the type of a test data column. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(DownloadOptions)

class TestDownloadExtras : public QObject {
    Q_OBJECT

private slots:
    // The end column also carries the kind of outcome: -1 is a real value that the parser returns
    // for an open end, while -2 is known only to this test and marks a refused text.
    void time_ranges_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end"); // -1: to the end; -2: refused
        QTest::addRow("clock to clock") << QStringLiteral("1:30-2:45") << 90.0 << 165.0;
        QTest::addRow("seconds") << QStringLiteral("90-165") << 90.0 << 165.0;
        QTest::addRow("open end") << QStringLiteral("1:30-") << 90.0 << -1.0;
        // Hours count too: 1:02:03 is 3600 + 120 + 3 = 3723 s, and 1:05:00 is 3600 + 300 = 3900 s.
        // Spaces around the text and the dash are ignored.
        QTest::addRow("hours and spaces") << QStringLiteral(" 1:02:03 - 1:05:00 ") << 3723.0 << 3900.0;
        QTest::addRow("fractions") << QStringLiteral("0.5-2.25") << 0.5 << 2.25;
        // An empty text is neither a range nor an error, so its two numbers are not compared.
        QTest::addRow("empty is no range") << QString() << 0.0 << 0.0;
        QTest::addRow("reversed") << QStringLiteral("2:45-1:30") << 0.0 << -2.0;
        QTest::addRow("zero length") << QStringLiteral("90-90") << 0.0 << -2.0;
        QTest::addRow("no dash") << QStringLiteral("1:30") << 0.0 << -2.0;
        QTest::addRow("letters") << QStringLiteral("a-b") << 0.0 << -2.0;
        // With a minutes part in front, the seconds may not exceed 59, so 1:75 is refused and not
        // read as 135 s. Plain seconds such as 90 are fine.
        QTest::addRow("seconds over 59") << QStringLiteral("1:75-2:00") << 0.0 << -2.0;
        QTest::addRow("two dashes") << QStringLiteral("1-2-3") << 0.0 << -2.0;
        QTest::addRow("open start") << QStringLiteral("-2:00") << 0.0 << -2.0;
    }
    void time_ranges() {
        QFETCH(QString, text);
        QFETCH(double, start);
        QFETCH(double, end);
        const ParsedRange parsed = parse_time_range(text);
        // Refusal is tested first. The error has to quote the typed text, so that the user can see
        // which entry is meant.
        if (end == -2.0) {
            QVERIFY(!parsed.range);
            QVERIFY(parsed.error.contains(text.trimmed()));
        } else if (text.isEmpty()) {
            QVERIFY(!parsed.range);
            QVERIFY(parsed.error.isEmpty());
        } else {
            QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
            QCOMPARE(parsed.range->first, start);
            QCOMPARE(parsed.range->second, end);
        }
    }

    // Zero stands for no limit both when the text is blank and when it is refused, so the ok
    // column is what tells the two apart.
    void rate_limits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("bytes"); // 0: no limit
        QTest::addRow("megabytes") << QStringLiteral("2M") << true << qint64(2 * 1024 * 1024);
        QTest::addRow("kilobytes lower case") << QStringLiteral("500k") << true << qint64(500 * 1024);
        // Units are powers of 1024: 1.5 x 1048576 = 1572864 bytes. "M" and "MB" mean the same, and
        // so do upper and lower case.
        QTest::addRow("fraction with unit") << QStringLiteral("1.5MB") << true << qint64(1572864);
        QTest::addRow("plain bytes") << QStringLiteral("100000") << true << qint64(100000);
        QTest::addRow("empty") << QStringLiteral("  ") << true << qint64(0);
        QTest::addRow("too small") << QStringLiteral("10") << false << qint64(0);
        QTest::addRow("unknown unit") << QStringLiteral("2X") << false << qint64(0);
        // The text ends up as an argument of the engine, so something that looks like an option
        // must be refused instead of being passed on.
        QTest::addRow("option-like") << QStringLiteral("--exec rm") << false << qint64(0);
        QTest::addRow("negative") << QStringLiteral("-2M") << false << qint64(0);
    }
    void rate_limits() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, bytes);
        // Starts as false, so the parser has to report success itself for the good rows to pass.
        bool parsed_ok = false;
        const auto limit = parse_rate_limit(text, &parsed_ok);
        QCOMPARE(parsed_ok, ok);
        QCOMPARE(limit.value_or(0), bytes);
    }

    // The order typed is kept, a repeated code counts once, and empty entries between or after
    // commas are dropped.
    void subtitle_languages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("langs"); // empty: refused
        QTest::addRow("one") << QStringLiteral("en") << QStringList{QStringLiteral("en")};
        QTest::addRow("several, spaces, repeats")
            << QStringLiteral(" en, de-DE ,pt-BR,en,")
            << QStringList{QStringLiteral("en"), QStringLiteral("de-DE"), QStringLiteral("pt-BR")};
        QTest::addRow("empty") << QStringLiteral(" , ") << QStringList();
        // One bad entry refuses the whole text; the valid "en" in front of it is not kept.
        QTest::addRow("not a code") << QStringLiteral("en,english!") << QStringList();
        QTest::addRow("option-like") << QStringLiteral("--exec") << QStringList();
    }
    void subtitle_languages() {
        QFETCH(QString, text);
        QFETCH(QStringList, langs);
        const auto parsed = parse_subtitle_langs(text);
        // A refusal is turned into an empty list here, which is what the rows for refused texts
        // expect.
        QCOMPARE(parsed.value_or(QStringList()), langs);
    }

    // Each option of the Advanced section, through the builder and the bridge's table.
    void engine_arguments_of_options_data() {
        QTest::addColumn<DownloadOptions>("options");
        QTest::addColumn<QStringList>("expected"); // a run of arguments that must appear in order
        // Each row takes a copy of the options, so the one variable can be reused. It is reset
        // through base before each row, or the settings of one row would leak into the next.
        DownloadOptions o = base(false);
        o.subtitles = true;
        o.subtitle_langs = {QStringLiteral("en"), QStringLiteral("de")};
        QTest::addRow("subtitles embedded in video")
            << o
            << QStringList{QStringLiteral("--write-subs"), QStringLiteral("--sub-langs"),
                           QStringLiteral("en,de")};
        o = base(false);
        o.embed_chapters = true;
        QTest::addRow("chapter marks") << o << QStringList{QStringLiteral("--embed-chapters")};
        o = base(true);
        o.split_chapters = true;
        QTest::addRow("split by chapters")
            << o
            << QStringList{
                   QStringLiteral("-o"),
                   QStringLiteral("chapter:/out/%(title)s - %(section_number)02d %(section_title)s.%(ext)s")};
        o = base(false);
        // 1 marks the segments and 2, in the row after next, removes them. Both cover the same
        // three categories.
        o.sponsorblock = 1;
        o.sponsorblock_api = QStringLiteral("http://127.0.0.1:9/");
        QTest::addRow("sponsorblock mark")
            << o
            << QStringList{QStringLiteral("--sponsorblock-mark"),
                           QStringLiteral("sponsor,selfpromo,interaction"),
                           QStringLiteral("--sponsorblock-api"), QStringLiteral("http://127.0.0.1:9/")};
        o = base(false);
        o.sponsorblock = 2;
        QTest::addRow("sponsorblock remove") << o
                                             << QStringList{QStringLiteral("--sponsorblock-remove"),
                                                            QStringLiteral("sponsor,selfpromo,interaction")};
        o = base(false);
        // Whole seconds are written without a decimal point, so 90.0 becomes 90. In the next row
        // 90.5 keeps its fraction, and the end of -1 becomes "inf".
        o.range = std::pair{90.0, 165.0};
        QTest::addRow("range") << o
                               << QStringList{QStringLiteral("--download-sections"),
                                              QStringLiteral("*90-165"),
                                              QStringLiteral("--force-keyframes-at-cuts")};
        o = base(false);
        o.range = std::pair{90.5, -1.0};
        QTest::addRow("range to the end")
            << o << QStringList{QStringLiteral("--download-sections"), QStringLiteral("*90.5-inf")};
        o = base(true);
        // The limit reaches the engine as plain bytes, 2 x 1024 x 1024 = 2097152, with no unit
        // letter.
        o.rate_limit = 2 * 1024 * 1024;
        o.sleep_interval = 2;
        QTest::addRow("speed limit and pause")
            << o
            << QStringList{QStringLiteral("--limit-rate"), QStringLiteral("2097152"),
                           QStringLiteral("--sleep-interval"), QStringLiteral("2")};
        o = base(false);
        o.js_runtime = QStringLiteral("node:/usr/bin/node");
        QTest::addRow("javascript runtime")
            << o << QStringList{QStringLiteral("--js-runtimes"), QStringLiteral("node:/usr/bin/node")};
    }
    void engine_arguments_of_options() {
        QFETCH(DownloadOptions, options);
        QFETCH(QStringList, expected);
        const QStringList args = engine_arguments(build_format_opts(options));
        // Searches for the first place where the run's first argument occurs and compares from
        // there on. The arguments of a row must therefore stand side by side, and a repeated
        // option such as -o is judged by its first occurrence.
        const qsizetype at = args.indexOf(expected.first());
        QVERIFY2(at >= 0, qPrintable(args.join(QLatin1Char(' '))));
        QCOMPARE(args.mid(at, expected.size()), expected);
    }

    // Off, the options leave the record as it was; subtitles in audio mode stay side files.
    void options_off_add_nothing() {
        // Compares the whole record with that of untouched options, so a value that slips in
        // without its switch is noticed in both audio and video mode.
        for (bool audio : {false, true}) {
            DownloadOptions o = base(audio);
            o.subtitle_langs = {QStringLiteral("en")}; // typed but not switched on
            o.sponsorblock_api = QStringLiteral("http://127.0.0.1:9/");
            o.loudness_target = -14.0; // a step after the download, never an engine option
            QCOMPARE(build_format_opts(o), build_format_opts(base(audio)));
        }
        DownloadOptions audio = base(true);
        audio.subtitles = true;
        audio.subtitle_langs = {QStringLiteral("en")};
        QVERIFY(!engine_arguments(build_format_opts(audio)).contains(QStringLiteral("--embed-subs")));
        DownloadOptions video = base(false);
        video.subtitles = true;
        video.subtitle_langs = {QStringLiteral("en")};
        QVERIFY(engine_arguments(build_format_opts(video)).contains(QStringLiteral("--embed-subs")));
        // Chapter marks join the metadata step when it is on.
        DownloadOptions both = base(false);
        both.embed_metadata = true;
        both.embed_chapters = true;
        const QStringList args = engine_arguments(build_format_opts(both));
        // With both options on, each argument must appear exactly once: the chapter marks are
        // neither lost in the metadata step nor asked for twice.
        QCOMPARE(args.count(QStringLiteral("--embed-metadata")), 1);
        QCOMPARE(args.count(QStringLiteral("--embed-chapters")), 1);
    }

    // The engine's option names mean nothing to the user, so the text has to use the label of the
    // setting instead, together with the way out.
    void outdated_engine_message() {
        const QString text = outdated_engine_text(QStringLiteral("--download-sections"));
        QVERIFY(text.contains(QStringLiteral("Time range")));
        QVERIFY(text.contains(QStringLiteral("Update the engine")));
        QVERIFY(outdated_engine_text(QStringLiteral("--js-runtimes"))
                    .contains(QStringLiteral("JavaScript runtime")));
    }

    // Versions are dates, so the rows close in on the change from both sides: 2025.10.22 is still
    // refused and 2025.11.12 is taken. A fourth part, as nightly builds have, does no harm, and a
    // text that is no version counts as too old.
    void js_runtime_versions_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("takes");
        QTest::addRow("debian 12") << QStringLiteral("2023.03.04") << false;
        QTest::addRow("just before") << QStringLiteral("2025.10.22") << false;
        QTest::addRow("first") << QStringLiteral("2025.11.12") << true;
        QTest::addRow("nightly") << QStringLiteral("2026.01.02.233012") << true;
        QTest::addRow("unknown") << QStringLiteral("n/a") << false;
    }
    void js_runtime_versions() {
        QFETCH(QString, version);
        QFETCH(bool, takes);
        QCOMPARE(engine_takes_js_runtime(version), takes);
    }

    void js_runtime_found_in_app_folders_first() {
        // The per-user bin folder comes before the search path (node is on it on this machine).
        const QString bin = user_bin_dir();
        QVERIFY(QDir().mkpath(bin));
        QFile deno(bin + QStringLiteral("/deno"));
        QVERIFY(deno.open(QIODevice::WriteOnly));
        deno.write("#!/bin/sh\n");
        deno.close();
        // The file must be executable to count as a program; a newly written file normally is not.
        deno.setPermissions(deno.permissions() | QFileDevice::ExeOwner);
        const auto runtime = find_js_runtime();
        // Removed before the checks, because a failing check leaves the function at once and would
        // leave the file in the user's folder. The QFile still knows its name afterwards.
        deno.remove();
        QVERIFY(runtime);
        QCOMPARE(runtime->name, QStringLiteral("deno"));
        QCOMPARE(runtime->path, deno.fileName());
        QCOMPARE(js_runtime_argument(*runtime), QStringLiteral("deno:") + deno.fileName());
    }

    void album_loudness_weights_by_length() {
        // Two tracks of equal level give that same level whatever their lengths. Rounding to
        // hundredths absorbs the small errors of the logarithms.
        QCOMPARE(qRound(album_loudness({-20.0, -20.0}, {10.0, 30.0}) * 100), -2000);
        // Equal lengths, 10 LU apart: the energy mean lies near the louder track.
        QVERIFY(qAbs(album_loudness({-10.0, -20.0}, {5.0, 5.0}) - (-12.596)) < 0.01);
        // A long quiet track pulls the album down more than a short one.
        QVERIFY(album_loudness({-10.0, -20.0}, {1.0, 9.0}) < album_loudness({-10.0, -20.0}, {9.0, 1.0}));
    }
};

QTEST_GUILESS_MAIN(TestDownloadExtras)
#include "test_download_extras.moc"
