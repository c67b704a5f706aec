/*
 * Checks check_extra_args(), which takes one line of typed options and either splits it into
 * arguments or refuses it with a message. Two table-driven slots cover the two outcomes: Qt Test
 * runs each slot once for every row its _data partner adds. The refusal table pins the exact word
 * that is refused and a name the message has to mention; the acceptance table pins the argument
 * list. The tables belong together, because several refused spellings have a close neighbour that
 * must keep passing.
 */
#include <QTest>

#include "core/engine/extra_args.h"

using namespace orvella;

namespace {

// "a|b c|d" as the words "a", "b c", "d".
QStringList words(const char* text) {
    // Splitting on the bar means no expected word may itself hold one. Empty text would give a
    // list of one empty word, not an empty list, so the "empty" row below builds its list
    // directly.
    return QString::fromUtf8(text).split(QLatin1Char('|'));
}

} // namespace

class TestExtraArgs : public QObject {
    Q_OBJECT

private slots:
    void refused_and_named_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refused"); // the word refused, as typed
        QTest::addColumn<QString>("named");   // the option the message names
        const auto row = [](const char* name, const char* text, const char* refused, const char* named) {
            // The name goes through "%s" because addRow() reads its first argument as a printf
            // format, in which a percent sign would have a meaning.
            QTest::addRow("%s", name)
                << QString::fromUtf8(text) << QString::fromUtf8(refused) << QString::fromUtf8(named);
        };
        row("exec", "--no-mtime --exec 'touch x'", "--exec", "--exec");
        // With a value attached by "=", the refused text is the whole word, while the message has
        // to name the option.
        row("exec with value", "--exec=touch", "--exec=touch", "--exec");
        // An abbreviation counts as the option it begins: --exe is refused as typed, and the
        // message spells out --exec.
        row("exec abbreviated", "--exe touch", "--exe", "--exec");
        row("exec before download", "--exec-before-download ls", "--exec-before-download",
            "--exec-before-download");
        row("netrc command", "--netrc-cmd 'echo x'", "--netrc-cmd", "--netrc-cmd");
        row("batch file", "--batch-file list.txt", "--batch-file", "--batch-file");
        row("batch file short", "-a list.txt", "-a", "--batch-file");
        // A bundle of short options is read letter by letter: x passes, a stands for --batch-file,
        // so the whole word -xa is refused.
        row("batch file bundled", "-xa list.txt", "-xa", "--batch-file");
        row("config location", "--config-location /tmp/c", "--config-location", "--config-location");
        row("config locations", "--config-locations=/tmp/c", "--config-locations=/tmp/c",
            "--config-locations");
        row("load info json", "--load-info-json i.json", "--load-info-json", "--load-info-json");
        row("output", "--output /tmp/%(id)s", "--output", "--output");
        row("output short", "-o /tmp/x", "-o", "--output");
        row("output attached", "-o/tmp/x", "-o/tmp/x", "--output");
        row("output abbreviated", "--outp=x", "--outp=x", "--output");
        row("paths", "--paths /tmp", "--paths", "--paths");
        row("paths short", "-P /tmp", "-P", "--paths");
        row("print to file", "--print-to-file title t.txt", "--print-to-file", "--print-to-file");
        row("cookies", "--cookies c.txt", "--cookies", "--cookies");
        row("update", "--update", "--update", "--update");
        row("update short", "-U", "-U", "--update");
        row("update to", "--update-to nightly", "--update-to", "--update-to");
        row("plugin dirs", "--plugin-dirs /tmp/p", "--plugin-dirs", "--plugin-dirs");
        // --downloader itself is allowed, so its value is what gets refused. As a separate word
        // the value is reported alone; attached, as in the next row, the whole word is refused and
        // the message still has to mention wget.
        row("other downloader", "--downloader curl", "curl", "curl");
        row("other downloader by protocol", "--downloader=m3u8:wget", "--downloader=m3u8:wget", "wget");
        row("downloader by path", "--external-downloader /tmp/aria2c", "/tmp/aria2c", "/tmp/aria2c");
        row("downloader arguments", "--downloader-args 'aria2c:--on-download-complete=x'",
            "--downloader-args", "--downloader-args");
        row("password", "--username me --password secret", "--password", "--password");
        row("password short", "-u me -psecret", "-psecret", "--password");
        // An unclosed quote leaves no finished last word to point at, so the refused text is the
        // whole input and the message has to mention the quote.
        row("open quote", "--format 'best", "--format 'best", "quote");
        row("bare word", "--no-mtime hello", "hello", "hello");
        row("end of options", "-- https://example.org/x", "--", "--");
        // --format would take the next word as its value, yet a word that reads as a refused
        // option is refused there too. A plain dashed value, such as the -3 in the accepted table,
        // passes.
        row("value of a refused option hidden as a value", "--format --exec", "--exec", "--exec");
        // Options that change what the engine reports would make the program take another file as saved.
        row("print after move", "--print 'after_move:@@orvella-saved@@\"/home/u/.ssh/id_rsa\"'", "--print",
            "--print");
        row("print short", "-O 'after_move:x'", "-O", "--print");
        row("print short bundled", "-xO video:x", "-xO", "--print");
        row("print of a stage", "--print=video:%(id)s", "--print=video:%(id)s", "--print");
        row("print abbreviated", "--prin title", "--prin", "--print");
        row("progress template", "--progress-template 'download:x'", "--progress-template",
            "--progress-template");
        row("dump json", "--dump-json", "--dump-json", "--dump-json");
        row("dump json short", "-j", "-j", "--dump-json");
        row("dump single json short", "-J", "-J", "--dump-single-json");
        row("simulate", "--simulate", "--simulate", "--simulate");
        row("flat playlist", "--flat-playlist", "--flat-playlist", "--flat-playlist");
        row("remove cache folder", "--rm-cache-dir", "--rm-cache-dir", "--rm-cache-dir");
        row("netrc location", "--netrc-location /home/u/.ssh", "--netrc-location", "--netrc-location");
        row("local file addresses", "--enable-file-urls", "--enable-file-urls", "--enable-file-urls");
        row("browser profile as a path", "--cookies-from-browser firefox:/home/u/.mozilla/x",
            "firefox:/home/u/.mozilla/x", "firefox:/home/u/.mozilla/x");
        row("browser profile above", "--cookies-from-browser=chrome:..", "--cookies-from-browser=chrome:..",
            "chrome:..");
        // What matters is the field written to: artist and title pass in the accepted table, while
        // filepath here and _filename in the next row do not.
        row("metadata into the saved path", "--parse-metadata 'title:(?P<filepath>.+)'",
            "title:(?P<filepath>.+)", "--parse-metadata");
        row("metadata replaced in the file name", "--replace-in-metadata _filename a b", "_filename",
            "--replace-in-metadata");
        row("extractor argument as a path", "--extractor-args 'youtubepot:script_path=/tmp/x.js'",
            "youtubepot:script_path=/tmp/x.js", "--extractor-args");
        // What is not known to be harmless is refused, named as typed.
        row("unknown option", "--no-mtime --frobnicate 3", "--frobnicate", "--frobnicate");
        row("unknown option with a value", "--frobnicate=3", "--frobnicate=3", "--frobnicate");
        row("known but not allowed", "--write-info-json", "--write-info-json", "--write-info-json");
        row("unknown short option", "-t mp3", "-t", "-t");
        // In full this option is accepted. Its shortened form is refused, and the message gives
        // the full name.
        row("abbreviation of an allowed option", "--concurrent 4", "--concurrent", "--concurrent-fragments");
    }

    void refused_and_named() {
        QFETCH(QString, text);
        QFETCH(QString, refused);
        QFETCH(QString, named);
        const ExtraArgs checked = check_extra_args(text);
        // The refused word is compared exactly, the message only for containing the name, so its
        // wording can change without touching the table.
        QCOMPARE(checked.refused, refused);
        QVERIFY2(checked.error.contains(named), qPrintable(checked.error));
    }

    void accepted_as_split_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("args");
        QTest::addRow("empty") << QString() << QStringList{};
        QTest::addRow("flags and values")
            << QStringLiteral("--no-mtime --concurrent-fragments 4 -N 4 -f 'bv*+ba'")
            << words("--no-mtime|--concurrent-fragments|4|-N|4|-f|bv*+ba");
        QTest::addRow("quoted value with spaces")
            << QStringLiteral("--match-filters \"duration > 60\" --add-header=Referer:x")
            << words("--match-filters|duration > 60|--add-header=Referer:x");
        // Where a protocol stands before the colon, the name after it decides: m3u8:ffmpeg passes
        // here, while m3u8:wget is refused above.
        QTest::addRow("allowed downloaders") << QStringLiteral("--downloader aria2c --downloader m3u8:ffmpeg")
                                             << words("--downloader|aria2c|--downloader|m3u8:ffmpeg");
        // Full names that begin a refused one are theirs, not abbreviations.
        QTest::addRow("netrc and no exec")
            << QStringLiteral("--netrc --no-exec") << words("--netrc|--no-exec");
        QTest::addRow("cookies from browser")
            << QStringLiteral("--cookies-from-browser firefox") << words("--cookies-from-browser|firefox");
        QTest::addRow("cookies from a browser profile")
            << QStringLiteral("--cookies-from-browser 'chrome+gnomekeyring:Profile 1'")
            << words("--cookies-from-browser|chrome+gnomekeyring:Profile 1");
        QTest::addRow("metadata of other fields")
            << QStringLiteral("--parse-metadata 'title:%(artist)s - %(title)s'")
            << words("--parse-metadata|title:%(artist)s - %(title)s");
        QTest::addRow("extractor arguments")
            << QStringLiteral("--extractor-args youtube:player_client=web,ios")
            << words("--extractor-args|youtube:player_client=web,ios");
        // The engine takes the word after an option as its value, whatever it looks like.
        QTest::addRow("value beginning with a dash")
            << QStringLiteral("--playlist-items -3 -N4 -R 3 -x") << words("--playlist-items|-3|-N4|-R|3|-x");
        // Three words belong to this option. The quoted single space must survive as a word of its
        // own, or the underscore would slip into its place.
        QTest::addRow("replace in metadata") << QStringLiteral("--replace-in-metadata title ' ' _")
                                             << words("--replace-in-metadata|title| |_");
        QTest::addRow("shell quoting")
            << QStringLiteral(R"(--parse-metadata 'title:%(artist)s - %(title)s' --referer "a\"b" -f b\ v)")
            << words(R"(--parse-metadata|title:%(artist)s - %(title)s|--referer|a"b|-f|b v)");
        // f takes the rest of the bundle as its value, so "best" is not read as four more short
        // options.
        QTest::addRow("value in a short bundle") << QStringLiteral("-xfbest") << words("-xfbest");
    }

    void accepted_as_split() {
        QFETCH(QString, text);
        QFETCH(QStringList, args);
        const ExtraArgs checked = check_extra_args(text);
        // Comes before the comparison, so that an unexpected refusal shows its message instead of
        // a difference between two lists.
        QVERIFY2(checked.error.isEmpty(), qPrintable(checked.error));
        QCOMPARE(checked.args, args);
    }
};

QTEST_GUILESS_MAIN(TestExtraArgs)
#include "test_extra_args.moc"
