/*
 * Checks how a DownloadOptions value turns into an option record and then into command-line words
 * for the download engine. The helpers args() and base() fill the options, and describe() flattens
 * a record to one string so that expected records can be written as text tables. Data goes from
 * the options through a builder such as build_format_opts to a record, which is compared either as
 * text or after engine_arguments has turned it into words. QtTest runs a slot ending in _data
 * before the slot of the same name, which fetches the columns by name and type, so the two must be
 * changed together.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/engine/engine.h"
#include "core/engine/engine_opts.h"
#include "core/engine/loudness_choice.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

// A readable form of a record, keys in order, for comparing with the expected tables.
QString describe(const QVariant& value);

// Calls the QVariant overload for each value, which calls back here for nested records; that
// mutual recursion is why the other overload is declared first. Parts keep the order in which
// items() yields them, so the expected strings pin the order of the keys as well as their values.
// An empty record gives "{}".
QString describe(const OptionRecord& record) {
    QStringList parts;
    for (const auto& [key, value] : record.items())
        parts << key + QLatin1Char('=') + describe(value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Tests go by exact metatype from the special cases to the general one, and whatever is left, such
// as the number 256, is printed by toString().
QString describe(const QVariant& value) {
    // canConvert alone would also accept a type that can merely be converted to a list of records,
    // so the metatype is compared as well.
    if (value.canConvert<QList<OptionRecord>>() &&
        value.metaType() == QMetaType::fromType<QList<OptionRecord>>()) {
        // This branch prints the postprocessors entry, a list of records inside a record, as
        // "[{...}, {...}]".
        QStringList parts;
        for (const OptionRecord& r : value.value<QList<OptionRecord>>())
            parts << describe(r);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A string list needs its own branch because toString() yields text only for a list of exactly
    // one entry. Entries are joined without quotes, so an entry that itself held a comma and a
    // space would read as two.
    if (value.metaType() == QMetaType::fromType<QStringList>())
        return QLatin1Char('[') + value.toStringList().join(QStringLiteral(", ")) + QLatin1Char(']');
    return value.toString();
}

// Fills the fields in the order of the parameters, so each row of a table stays one call. The text
// parameters are read as Latin-1.
DownloadOptions args(bool audio, std::optional<int> height, const char* container, int bitrate, bool meta,
                     bool thumb, const char* outdir, const char* archive, bool playlist) {
    DownloadOptions a;
    a.audio_only = audio;
    a.height = height;
    a.container = QString::fromLatin1(container);
    a.bitrate = bitrate;
    a.embed_metadata = meta;
    a.embed_thumbnail = thumb;
    a.outdir = QString::fromLatin1(outdir);
    // A null archive leaves archive_path at its default, while "" assigns an empty text. The row
    // with the empty archive depends on that difference.
    if (archive)
        a.archive_path = QString::fromLatin1(archive);
    a.playlist = playlist;
    return a;
}

// The plain options of one mode, to which a test adds the Advanced section's.
DownloadOptions base(bool audio) {
    // Fields not set here keep the defaults of DownloadOptions. The record built from an untouched
    // base is also the reference that options_off_add_nothing compares with, so a setting added
    // here changes both sides of that test.
    DownloadOptions o;
    o.audio_only = audio;
    o.container = audio ? QStringLiteral("mp3") : QStringLiteral("mp4");
    o.outdir = QStringLiteral("/out");
    return o;
}

} // namespace

// Needed before DownloadOptions can be the type of a test data column. The macro specialises a
// template of the global namespace, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(DownloadOptions)

class TestEngineOpts : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a complete set of options and the complete record expected, so a key that is
    // added, dropped or moved by the builder fails the row.
    void format_records_data() {
        QTest::addColumn<DownloadOptions>("input");
        QTest::addColumn<QString>("expected");
        // The two post-processor records that recur in the rows below, kept apart because a row
        // can expect one, both or neither.
        const QString meta = QStringLiteral("{key=FFmpegMetadata, add_metadata=true}");
        const QString thumb = QStringLiteral("{key=EmbedThumbnail, already_have_thumbnail=false}");
        // The container m4a is asked for as the codec aac, and the bitrate 256 becomes
        // preferredquality. The post-processors must come in the order extraction, metadata, cover
        // art.
        QTest::newRow("audio m4a 256, all on, archive")
            << args(true, std::nullopt, "m4a", 256, true, true, "/home/u/Music", "/a/archive_audio.txt",
                    false)
            << QStringLiteral(
                   "{noplaylist=true, quiet=true, no_warnings=true, download_archive=/a/archive_audio.txt, "
                   "writethumbnail=true, format=ba/b, outtmpl=/home/u/Music/%(title)s.%(ext)s, "
                   "postprocessors=[{key=FFmpegExtractAudio, preferredcodec=aac, preferredquality=256}, ") +
                   meta + QStringLiteral(", ") + thumb + QStringLiteral("]}");
        // Cover art is asked for but opus cannot carry it, so both traces of it must be missing:
        // the writethumbnail key and the EmbedThumbnail step. The null archive likewise gives no
        // download_archive key.
        QTest::newRow("audio opus, cover art only")
            << args(true, std::nullopt, "opus", 192, false, true, "/home/u/Music", nullptr, false)
            << QStringLiteral(
                   "{noplaylist=true, quiet=true, no_warnings=true, format=ba/b, "
                   "outtmpl=/home/u/Music/%(title)s.%(ext)s, postprocessors=[{key=FFmpegExtractAudio, "
                   "preferredcodec=opus, preferredquality=192}]}");
        // The limit of 720 has to appear in both the pair "bv*[height<=720]+ba" and the single
        // file "b[height<=720]". The closing "/b" has no limit, so a source with nothing that low
        // still matches something. Asking for the playlist turns noplaylist to false, and the
        // bitrate 192 leaves no trace in video mode.
        QTest::newRow("video 720 mkv playlist")
            << args(false, 720, "mkv", 192, false, true, "/home/u/Videos", nullptr, true)
            << QStringLiteral("{noplaylist=false, quiet=true, no_warnings=true, writethumbnail=true, "
                              "format=bv*[height<=720]+ba/b[height<=720]/b, merge_output_format=mkv, "
                              "outtmpl=/home/u/Videos/%(title)s%(height& "
                              "[|)s%(height|)s%(height&p]|)s.%(ext)s, postprocessors=[") +
                   thumb + QStringLiteral("]}");
        // With no step to run, the postprocessors key is left out altogether instead of holding an
        // empty list.
        QTest::newRow("video webm, nothing extra")
            << args(false, std::nullopt, "webm", 192, false, false, "/home/u/Videos", nullptr, false)
            << QStringLiteral("{noplaylist=true, quiet=true, no_warnings=true, format=bv*+ba/b, "
                              "merge_output_format=webm, outtmpl=/home/u/Videos/%(title)s%(height& "
                              "[|)s%(height|)s%(height&p]|)s.%(ext)s}");
        // A height of 0 must give the same selector as no height, not "height<=0", which would
        // match nothing useful. An empty archive path must give no download_archive key.
        QTest::newRow("height 0 is no limit, empty archive")
            << args(false, 0, "mp4", 192, true, false, "/v", "", false)
            << QStringLiteral(
                   "{noplaylist=true, quiet=true, no_warnings=true, format=bv*+ba/b, "
                   "merge_output_format=mp4, "
                   "outtmpl=/v/%(title)s%(height& [|)s%(height|)s%(height&p]|)s.%(ext)s, postprocessors=[") +
                   meta + QStringLiteral("]}");
        // An audio container the builder does not know falls back to the codec mp3 but still gets
        // no cover art. The height 1080 is ignored for sound, and the slash at the end of "/m/"
        // must not be doubled in the output template.
        QTest::newRow("unknown audio container")
            << args(true, 1080, "flac", 320, false, true, "/m/", nullptr, false)
            << QStringLiteral(
                   "{noplaylist=true, quiet=true, no_warnings=true, format=ba/b, "
                   "outtmpl=/m/%(title)s.%(ext)s, "
                   "postprocessors=[{key=FFmpegExtractAudio, preferredcodec=mp3, preferredquality=320}]}");
        // The same rule as for opus, in video mode: webm takes no cover art, so the request for it
        // vanishes while the height limit of 480 stays.
        QTest::newRow("webm cover art unsupported")
            << args(false, 480, "webm", 192, false, true, "/v", nullptr, false)
            << QStringLiteral("{noplaylist=true, quiet=true, no_warnings=true, "
                              "format=bv*[height<=480]+ba/b[height<=480]/b, "
                              "merge_output_format=webm, outtmpl=/v/%(title)s%(height& "
                              "[|)s%(height|)s%(height&p]|)s.%(ext)s}");
    }

    // Comparing text instead of records makes a failed row print both records in readable form.
    void format_records() {
        QFETCH(DownloadOptions, input);
        QFETCH(QString, expected);
        QCOMPARE(describe(build_format_opts(input)), expected);
    }

    // The answer depends on mode and container together: m4a takes cover art as an audio file but
    // is refused as a video container. The match is case-sensitive, so "MP3" is not "mp3".
    void thumbnail_support_data() {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("container");
        QTest::addColumn<bool>("supported");
        QTest::newRow("audio m4a") << true << QStringLiteral("m4a") << true;
        QTest::newRow("audio mp3") << true << QStringLiteral("mp3") << true;
        QTest::newRow("audio opus") << true << QStringLiteral("opus") << false;
        QTest::newRow("audio MP3 case") << true << QStringLiteral("MP3") << false;
        QTest::newRow("video mkv") << false << QStringLiteral("mkv") << true;
        QTest::newRow("video mp4") << false << QStringLiteral("mp4") << true;
        QTest::newRow("video webm") << false << QStringLiteral("webm") << false;
        QTest::newRow("video m4a") << false << QStringLiteral("m4a") << false;
    }

    void thumbnail_support() {
        QFETCH(bool, audio);
        QFETCH(QString, container);
        QFETCH(bool, supported);
        QCOMPARE(thumbnail_supported(audio, container), supported);
    }

    void cookie_fragment_data() {
        QTest::addColumn<QString>("path"); // "<file>" an existing file
        QTest::addColumn<bool>("browser");
        QTest::addColumn<bool>("impersonation");
        QTest::addColumn<QString>("expected");
        // Impersonation is on here and still adds nothing: the impersonate key goes with a cookie
        // source and does not appear by itself.
        QTest::newRow("nothing") << QString() << false << true << QStringLiteral("{}");
        QTest::newRow("file") << QStringLiteral("<file>") << false << false
                              << QStringLiteral("{cookiefile=<file>}");
        QTest::newRow("file, impersonation") << QStringLiteral("<file>") << false << true
                                             << QStringLiteral("{cookiefile=<file>, impersonate=chrome}");
        // A path to a file that does not exist counts as no cookies at all, so impersonate is
        // dropped along with cookiefile.
        QTest::newRow("missing file")
            << QStringLiteral("/no/such/cookies.txt") << false << true << QStringLiteral("{}");
        QTest::newRow("empty text") << QString() << false << false << QStringLiteral("{}");
        // With both sources given, the browser replaces the file; the two keys must not appear
        // together.
        QTest::newRow("browser wins") << QStringLiteral("<file>") << true << true
                                      << QStringLiteral("{cookiesfrombrowser=[chrome], impersonate=chrome}");
        QTest::newRow("browser, no transport")
            << QString() << true << false << QStringLiteral("{cookiesfrombrowser=[chrome]}");
    }

    // Makes a real empty cookies.txt first, because the builder leaves out a path that does not
    // exist. The temporary folder is removed when the slot ends, so the builder has to be called
    // while dir is alive.
    void cookie_fragment() {
        QFETCH(QString, path);
        QFETCH(bool, browser);
        QFETCH(bool, impersonation);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cookies.txt"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The placeholder is replaced in the input and in the expected text alike, so both name
        // the same temporary file.
        path.replace(QStringLiteral("<file>"), file);
        expected.replace(QStringLiteral("<file>"), file);
        // A null path in the table means that no cookie file is passed. The replacement above
        // finds nothing in a null string, so it is still null here.
        const std::optional<QString> cookie = path.isNull() ? std::nullopt : std::optional(path);
        QCOMPARE(describe(build_cookie_opts(cookie, browser, impersonation)), expected);
    }

    // The chosen browser is the one the engine reads.
    void cookie_browser_named() {
        QCOMPARE(describe(build_cookie_opts(std::nullopt, true, false, QStringLiteral("firefox"))),
                 QStringLiteral("{cookiesfrombrowser=[firefox]}"));
        // The browser's name has no effect while the browser switch is off, even when it differs
        // from the default, chrome.
        QCOMPARE(describe(build_cookie_opts(std::nullopt, false, false, QStringLiteral("firefox"))),
                 QStringLiteral("{}"));
    }

    // The arguments are audio, cookie file, browser and impersonation. The dry record uses the
    // same selectors as a download without a height limit, "ba/b" and "bv*+ba/b", but has no
    // output template and no post-processors. In the first case impersonation is on without a
    // cookie source and so adds nothing.
    void dry_record() {
        QCOMPARE(describe(build_dry_opts(true, std::nullopt, false, true)),
                 QStringLiteral("{quiet=true, no_warnings=true, skip_download=true, format=ba/b}"));
        QCOMPARE(
            describe(build_dry_opts(false, std::nullopt, true, false)),
            QStringLiteral("{quiet=true, no_warnings=true, skip_download=true, cookiesfrombrowser=[chrome], "
                           "format=bv*+ba/b}"));
        // The engine check's answer is passed in: the builder asks the engine nothing itself.
        QCOMPARE(describe(build_dry_opts(false, std::nullopt, true, true)),
                 QStringLiteral("{quiet=true, no_warnings=true, skip_download=true, "
                                "cookiesfrombrowser=[chrome], impersonate=chrome, format=bv*+ba/b}"));
    }

    // Checks the translation of whole records to words, in order and without extras. The first
    // record comes from the builder; the second is written by hand to reach keys that
    // build_format_opts did not produce in the first.
    void program_arguments() {
        // The playlist flag is on, so noplaylist=false has to come out as "--yes-playlist" and not
        // simply be left out.
        const OptionRecord audio =
            build_format_opts(args(true, std::nullopt, "m4a", 128, true, true, "/m", "/a.txt", true));
        // One ExtractAudio record spreads over five words, from "-x" to the quality "128", while
        // the cover art record gives a single flag and its already_have_thumbnail entry gives no
        // word.
        QCOMPARE(
            engine_arguments(audio),
            QStringList({QStringLiteral("--yes-playlist"), QStringLiteral("--quiet"),
                         QStringLiteral("--no-warnings"), QStringLiteral("--download-archive"),
                         QStringLiteral("/a.txt"), QStringLiteral("--write-thumbnail"), QStringLiteral("-f"),
                         QStringLiteral("ba/b"), QStringLiteral("-o"), QStringLiteral("/m/%(title)s.%(ext)s"),
                         QStringLiteral("-x"), QStringLiteral("--audio-format"), QStringLiteral("aac"),
                         QStringLiteral("--audio-quality"), QStringLiteral("128"),
                         QStringLiteral("--embed-metadata"), QStringLiteral("--embed-thumbnail")}));
        // Covers the kinds of value: true becomes a bare flag, a text becomes a flag and a value,
        // a string list gives its entry as the value, and the number 30 becomes the text "30". The
        // space in "/c x.txt" stays inside one word, since the result is a list and not a shell
        // line.
        OptionRecord flat{{QStringLiteral("extract_flat"), true},
                          {QStringLiteral("skip_download"), true},
                          {QStringLiteral("cookiefile"), QStringLiteral("/c x.txt")},
                          {QStringLiteral("cookiesfrombrowser"), QStringList{QStringLiteral("chrome")}},
                          {QStringLiteral("impersonate"), QStringLiteral("chrome")},
                          {QStringLiteral("socket_timeout"), 30}};
        QCOMPARE(engine_arguments(flat),
                 QStringList({QStringLiteral("--flat-playlist"), QStringLiteral("--skip-download"),
                              QStringLiteral("--cookies"), QStringLiteral("/c x.txt"),
                              QStringLiteral("--cookies-from-browser"), QStringLiteral("chrome"),
                              QStringLiteral("--impersonate"), QStringLiteral("chrome"),
                              QStringLiteral("--socket-timeout"), QStringLiteral("30")}));
    }

    // The two rows cover the two levels at which a name can be unknown: a key of the record
    // itself, and the key entry of a post-processor inside it.
    void unknown_keys_are_errors_data() {
        QTest::addColumn<OptionRecord>("record");
        QTest::addColumn<QString>("named");
        QTest::addRow("option") << OptionRecord{{QStringLiteral("geo_bypass"), true}}
                                << QStringLiteral("geo_bypass");
        // fromValue stores the list under its own metatype, which is how nested records are kept
        // in a QVariant throughout these tests.
        const QList<OptionRecord> pps{OptionRecord{{QStringLiteral("key"), QStringLiteral("SponsorBlock")}}};
        QTest::addRow("post-processor")
            << OptionRecord{{QStringLiteral("postprocessors"), QVariant::fromValue(pps)}}
            << QStringLiteral("SponsorBlock");
    }

    // An unknown name must raise a ToolError that names it and not be skipped, so an option added
    // to a builder but not to the translation is noticed at once.
    void unknown_keys_are_errors() {
        QFETCH(OptionRecord, record);
        QFETCH(QString, named);
        const QString text = fixtures::thrown_text<ToolError>([&] { engine_arguments(record); });
        // Only the start and the end of the message are fixed. The word between them differs for
        // options and post-processors and is left open.
        QVERIFY2(text.startsWith(QStringLiteral("Unknown download engine ")) &&
                     text.endsWith(QStringLiteral(": ") + named),
                 qPrintable(text));
    }

    // Checks the output template by expanding it. With a height of 720 the three height fields
    // give " [", "720" and "p]", hence " [720p]". The slash in the title is replaced by U+29F8,
    // because a real one would start a new folder, while the colon is kept.
    void derived_file_names() {
        Engine engine(build_format_opts(args(false, 720, "mkv", 0, false, false, "/v", nullptr, false)));
        QJsonObject info{{QStringLiteral("title"), QStringLiteral("A/B: song")},
                         {QStringLiteral("height"), 720},
                         {QStringLiteral("ext"), QStringLiteral("mkv")}};
        QCOMPARE(engine.prepare_filename(info), QStringLiteral("/v/A\u29F8B: song [720p].mkv"));
        // Without a height each of the three fields gives nothing, so no empty brackets and no
        // stray space may be left before the extension.
        info.remove(QStringLiteral("height"));
        QCOMPARE(engine.prepare_filename(info), QStringLiteral("/v/A\u29F8B: song.mkv"));
    }

    // Each option of the Advanced section, through the builder and the bridge's table.
    void engine_arguments_of_options_data() {
        QTest::addColumn<DownloadOptions>("options");
        QTest::addColumn<QStringList>("expected"); // a run of arguments that must appear in order
        // One variable serves all rows. Streaming it into a row stores a copy, and the new base()
        // before the next row clears what the last one set; without that, settings would leak from
        // row to row.
        DownloadOptions o = base(false);
        o.subtitles = true;
        o.subtitle_langs = {QStringLiteral("en"), QStringLiteral("de")};
        // Several languages are joined with commas into a single word, "en,de".
        QTest::addRow("subtitles embedded in video")
            << o
            << QStringList{QStringLiteral("--write-subs"), QStringLiteral("--sub-langs"),
                           QStringLiteral("en,de")};
        o = base(false);
        o.embed_chapters = true;
        QTest::addRow("chapter marks") << o << QStringList{QStringLiteral("--embed-chapters")};
        o = base(true);
        o.split_chapters = true;
        // The runner looks at the first "-o" in the arguments, so this row also demands that the
        // template for chapters comes before the one for the whole file.
        QTest::addRow("split by chapters")
            << o
            << QStringList{
                   QStringLiteral("-o"),
                   QStringLiteral("chapter:/out/%(title)s - %(section_number)02d %(section_title)s.%(ext)s")};
        // The value 1 marks the segments and 2, in the next row, removes them, with the same three
        // categories. The server's address is passed on with its closing slash.
        o = base(false);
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
        // The range is a pair of start and end in seconds. Whole numbers must be written without a
        // decimal part, so 90.0 and 165.0 become "*90-165", and a range also asks for key frames
        // at the cuts.
        o.range = std::pair{90.0, 165.0};
        QTest::addRow("range") << o
                               << QStringList{QStringLiteral("--download-sections"),
                                              QStringLiteral("*90-165"),
                                              QStringLiteral("--force-keyframes-at-cuts")};
        o = base(false);
        // A negative end means up to the end of the video and is written "inf". The start keeps
        // its fraction, 90.5.
        o.range = std::pair{90.5, -1.0};
        QTest::addRow("range to the end")
            << o << QStringList{QStringLiteral("--download-sections"), QStringLiteral("*90.5-inf")};
        o = base(true);
        // Two mebibytes, 2 * 1024 * 1024, must appear as the plain number 2097152 and not with a
        // unit or in exponent form.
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
        o = base(false);
        // Without aria2c the number of fragments goes to the engine's own downloader. The next row
        // shows where the number goes when aria2c is set.
        o.fragments = 6;
        QTest::addRow("fragments at once")
            << o << QStringList{QStringLiteral("--concurrent-fragments"), QStringLiteral("6")};
        o = base(false);
        o.fragments = 3;
        o.aria2c = QStringLiteral("/opt/bin/aria2c");
        // The "http:" prefix limits aria2c to that protocol. The 3 fragments become its connection
        // and split counts, "-x3 -s3", and all of its options travel in one word after the
        // "aria2c:" prefix.
        QTest::addRow("aria2c for plain files")
            << o
            << QStringList{
                   QStringLiteral("--downloader"), QStringLiteral("http:/opt/bin/aria2c"),
                   QStringLiteral("--downloader-args"),
                   QStringLiteral("aria2c:-x3 -s3 -k1M --auto-file-renaming=false --auto-save-interval=1")};
        o = base(true);
        o.proxy = QStringLiteral("socks5h://me:pw@127.0.0.1:1080");
        QTest::addRow("proxy") << o
                               << QStringList{QStringLiteral("--proxy"),
                                              QStringLiteral("socks5h://me:pw@127.0.0.1:1080")};
        // The compatibility choice is expressed as a sort order, "-S", which prefers formats but
        // excludes none, so a video without h264 can still be downloaded.
        o = base(false);
        o.compat = COMPAT_EVERYWHERE;
        QTest::addRow("plays everywhere")
            << o << QStringList{QStringLiteral("-S"), QStringLiteral("vcodec:h264,acodec:aac,ext:mp4:m4a")};
        o = base(false);
        o.compat = COMPAT_SMALL;
        QTest::addRow("smallest") << o
                                  << QStringList{QStringLiteral("-S"),
                                                 QStringLiteral("vcodec:av01,acodec:opus")};
        // The waiting range is taken from the shared constant, so changing its value does not
        // break this row.
        o = base(false);
        o.live_from_start = true;
        o.wait_for_video = true;
        QTest::addRow("live from the start, waiting")
            << o
            << QStringList{QStringLiteral("--live-from-start"), QStringLiteral("--wait-for-video"),
                           WAIT_FOR_VIDEO_RANGE};
        o = base(false);
        // The closing empty word must survive, because dropping it would shift the meaning of the
        // words around it. The base sets no number of fragments, so the first
        // "--concurrent-fragments" found is the user's.
        o.extra_args = {QStringLiteral("--concurrent-fragments"), QStringLiteral("4"), QString()};
        QTest::addRow("raw engine options, an empty word kept")
            << o << QStringList{QStringLiteral("--concurrent-fragments"), QStringLiteral("4"), QString()};
    }
    // Finds the first expected word and compares a slice of the same length from there. The
    // expected words must therefore stand next to each other, while whatever comes before or after
    // them is ignored. If the arguments end too early, mid() returns a shorter list and the
    // comparison fails.
    void engine_arguments_of_options() {
        QFETCH(DownloadOptions, options);
        QFETCH(QStringList, expected);
        const QStringList args = engine_arguments(build_format_opts(options));
        const qsizetype at = args.indexOf(expected.first());
        // Checked before the slice is taken, so that a missing option fails with the whole command
        // line in the message.
        QVERIFY2(at >= 0, qPrintable(args.join(QLatin1Char(' '))));
        QCOMPARE(args.mid(at, expected.size()), expected);
    }

    // The user's options come after the page's (so "-f" overrides the page's format) and before
    // the "--" that keeps the address from being read as an option.
    void raw_options_before_the_address() {
        DownloadOptions o = base(false);
        o.extra_args = {QStringLiteral("-f"), QStringLiteral("worst")};
        const QStringList args =
            engine_command_line(build_format_opts(o), QStringLiteral("https://example.org/v"), true);
        const qsizetype raw = args.lastIndexOf(QStringLiteral("worst"));
        // The page's "-f" stands at some index i and its value at i + 1, so the user's value has
        // to lie beyond i + 1. Without the "+ 1" the test would also pass if the user's "-f" were
        // the only one.
        QVERIFY(raw > args.indexOf(QStringLiteral("-f")) + 1);
        QCOMPARE(args.at(raw - 1), QStringLiteral("-f"));
        QCOMPARE(args.mid(args.size() - 2),
                 (QStringList{QStringLiteral("--"), QStringLiteral("https://example.org/v")}));
    }

    // Off, the options leave the record as it was; subtitles in audio mode stay side files.
    void options_off_add_nothing() {
        // Runs the same settings through both modes, since each mode could let a different one
        // slip into the record.
        for (bool audio : {false, true}) {
            DownloadOptions o = base(audio);
            o.subtitle_langs = {QStringLiteral("en")}; // typed but not switched on
            o.sponsorblock_api = QStringLiteral("http://127.0.0.1:9/");
            o.loudness_target = -14.0; // a step after the download, never an engine option
            o.fragments = 1;           // the engine's own way
            o.retry_sleep = true;      // the worker's retry settings, not the format record's
            o.square_cover = true;     // a step after the download
            o.compat = COMPAT_BEST;    // the site's own best: no format sort
            // The records themselves are compared, so even an extra key holding a harmless default
            // value fails here.
            QCOMPARE(build_format_opts(o), build_format_opts(base(audio)));
        }
        // Sound alone has no codec preference.
        DownloadOptions sound = base(true);
        sound.compat = COMPAT_EVERYWHERE;
        QVERIFY(!engine_arguments(build_format_opts(sound)).contains(QStringLiteral("-S")));
        // Only the embedding flag is ruled out for sound. The same settings in video mode, checked
        // next, must produce it, which proves that the flag's absence comes from the mode.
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
        // Both settings lead to the same post-processing step, so each flag has to appear exactly
        // once: a count of 2 would mean two steps, a count of 0 a setting that got lost.
        both.embed_metadata = true;
        both.embed_chapters = true;
        const QStringList args = engine_arguments(build_format_opts(both));
        QCOMPARE(args.count(QStringLiteral("--embed-metadata")), 1);
        QCOMPARE(args.count(QStringLiteral("--embed-chapters")), 1);
    }

    // The message is looked up by the engine's flag but has to name the setting in the user's
    // words, such as "Time range" for "--download-sections". Only these phrases are checked, so
    // the rest of the wording can change.
    void outdated_engine_message() {
        const QString text = outdated_engine_text(QStringLiteral("--download-sections"));
        QVERIFY(text.contains(QStringLiteral("Time range")));
        QVERIFY(text.contains(QStringLiteral("Update the engine")));
        QVERIFY(outdated_engine_text(QStringLiteral("--js-runtimes"))
                    .contains(QStringLiteral("JavaScript runtime")));
    }

    // Each row gives the mode and what must be set afterwards. The level of -16 and the album
    // switch are fixed in the runner, so the rows differ only by mode and kind of download. Album
    // gain is expected with "level" and "tags", and an unknown mode behaves like "off".
    void loudness_choice_data() {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("target"); // NaN: none
        QTest::addColumn<bool>("tags");
        QTest::addColumn<bool>("album");
        // A column of doubles cannot hold an empty optional, so NaN stands for no target and is
        // tested with qIsNaN, since NaN is not equal to itself.
        const double none = qQNaN();
        QTest::newRow("off") << true << QStringLiteral("off") << none << false << false;
        QTest::newRow("level") << true << QStringLiteral("level") << -16.0 << false << true;
        QTest::newRow("tags") << true << QStringLiteral("tags") << none << true << true;
        QTest::newRow("tags for a video") << false << QStringLiteral("tags") << none << false << false;
        QTest::newRow("unknown") << true << QStringLiteral("loud") << none << false << false;
    }

    // Tags and levelling never run together, and only for audio downloads.
    void loudness_choice() {
        QFETCH(bool, audio);
        QFETCH(QString, mode);
        QFETCH(double, target);
        QFETCH(bool, tags);
        QFETCH(bool, album);
        DownloadOptions o;
        o.audio_only = audio;
        // Starting from a target that is already set proves that the other modes clear it and do
        // not just leave it alone.
        o.loudness_target = -9.0; // left from an earlier choice
        apply_loudness_mode(o, mode, -16.0, true);
        // Whether a target exists is settled first, so its value is compared only in rows that
        // expect one and NaN never reaches that comparison.
        QCOMPARE(o.loudness_target.has_value(), !qIsNaN(target));
        if (o.loudness_target)
            QCOMPARE(*o.loudness_target, target);
        QCOMPARE(o.loudness_tags, tags);
        QCOMPARE(o.album_gain, album);
    }
};

// Starts the tests with a QCoreApplication and no GUI. The moc file has to be included here
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestEngineOpts)
#include "test_engine_opts.moc"
