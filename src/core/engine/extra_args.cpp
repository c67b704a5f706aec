/*
 * Decides whether raw engine options typed by the user may be passed on, and gives a translated
 * reason when they may not. check_extra_args splits the text as a shell would, then walks the
 * words, remembering how many values the last option is still owed and which check they must pass.
 * Names are looked up in two fixed tables, the refused one first, and a name in neither is refused
 * as well. Options whose value could name a program, a path or a file field have a check for it.
 * The walk stops at the first problem, so a result carries at most one message.
 */
#include "core/engine/extra_args.h"

#include <optional>

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

namespace orvella {

namespace {

// The reason selects the message in refused_text(). A new one needs a case there, or the text
// about running programs would be shown for it.
enum class Why { Runs, Files, Secret, Reports };

// Long options that run a program, load code, read or write files outside the download, or change
// what the engine reports to this program; named with their reason.
const QHash<QString, Why>& refused_long() {
    // Built once, on the first call, and shared from then on; the language makes this
    // initialisation thread-safe. Names are stored with their dashes and without a value, the form
    // in which check_extra_args() looks them up. Beginnings are compared with these keys too, so a
    // name added here also refuses its abbreviations, unless such a beginning is itself an allowed
    // option.
    static const QHash<QString, Why> table = [] {
        QHash<QString, Why> t;
        // Arguments for helper programs count as running something. --downloader itself is allowed
        // with a checked name, while --downloader-args is refused here.
        for (const char* name :
             {"--exec", "--exec-before-download", "--netrc-cmd", "--ffmpeg-location", "--plugin-dirs",
              "--use-postprocessor", "--alias", "--downloader-args", "--external-downloader-args",
              "--postprocessor-args", "--ppa", "--js-runtimes", "--remote-components", "--update",
              "--update-to", "--bidi-workaround"})
            t.insert(QString::fromLatin1(name), Why::Runs);
        // The folder, the cookies and the archive are already set from the page, as outtmpl,
        // cookiefile and download_archive in the option record, so an option that names them again
        // is refused.
        for (const char* name :
             {"--batch-file", "--config-location", "--config-locations", "--load-info-json", "--output",
              "--paths", "--print-to-file", "--cookies", "--cache-dir", "--rm-cache-dir",
              "--download-archive", "--force-write-archive", "--netrc-location", "--client-certificate",
              "--client-certificate-key", "--enable-file-urls", "--write-pages"})
            t.insert(QString::fromLatin1(name), Why::Files);
        // The program reads the saved files and the progress from what the engine reports, so
        // options that print, silence or reshape this output would break the reading. The playlist
        // switches stand here as well: build_format_opts() already sets noplaylist from the page's
        // choice.
        for (const char* name : {"--print",
                                 "--progress-template",
                                 "--dump-json",
                                 "--dump-single-json",
                                 "--simulate",
                                 "--no-simulate",
                                 "--skip-download",
                                 "--quiet",
                                 "--verbose",
                                 "--newline",
                                 "--progress",
                                 "--no-progress",
                                 "--console-title",
                                 "--list-formats",
                                 "--list-subs",
                                 "--list-thumbnails",
                                 "--list-extractors",
                                 "--extractor-descriptions",
                                 "--dump-user-agent",
                                 "--ap-list-mso",
                                 "--flat-playlist",
                                 "--no-flat-playlist",
                                 "--ignore-errors",
                                 "--abort-on-error",
                                 "--no-abort-on-error",
                                 "--ignore-no-formats-error",
                                 "--encoding",
                                 "--dump-pages",
                                 "--print-traffic",
                                 "--compat-options",
                                 "--get-url",
                                 "--get-title",
                                 "--get-id",
                                 "--get-filename",
                                 "--get-format",
                                 "--get-duration",
                                 "--get-thumbnail",
                                 "--get-description",
                                 "--help",
                                 "--version",
                                 "--no-playlist",
                                 "--yes-playlist"})
            t.insert(QString::fromLatin1(name), Why::Reports);
        // Kept in the settings, these would store a password in plain text.
        for (const char* name :
             {"--password", "--video-password", "--ap-password", "--client-certificate-password"})
            t.insert(QString::fromLatin1(name), Why::Secret);
        return t;
    }();
    return table;
}

// What a value of an allowed option must be checked for.
enum class Check { None, Downloader, Browser, Metadata, Arguments };

// A default-constructed rule describes a flag: no value, nothing to check. QHash::value() gives
// the same default for a missing name, so the rule must be asked for only once the name is known
// to be allowed.
struct Allowed {
    int values = 0; // words the option takes after it
    // Applies to the value in whichever way it is written: as the next word, after = or directly
    // behind a short option's letter.
    Check check = Check::None;
};

// The engine options known to be harmless: they choose formats, networks, retries, subtitles,
// metadata and post-processing inside the download's own folder. Anything else is refused, so an
// option a newer engine adds is never passed on unseen.
const QHash<QString, Allowed>& allowed_long() {
    // Spellings are matched in full, so an alias needs an entry of its own, as --limit-rate and
    // --rate-limit have. A name that also stands in refused_long() stays refused, because that
    // table is asked first.
    static const QHash<QString, Allowed> table = [] {
        QHash<QString, Allowed> t;
        for (const char* name : {"--ignore-config",
                                 "--no-config-locations",
                                 "--no-update",
                                 "--live-from-start",
                                 "--no-live-from-start",
                                 "--no-wait-for-video",
                                 "--mark-watched",
                                 "--no-mark-watched",
                                 "--force-generic-extractor",
                                 "--force-ipv4",
                                 "--force-ipv6",
                                 "--geo-bypass",
                                 "--no-geo-bypass",
                                 "--no-match-filters",
                                 "--no-match-filter",
                                 "--no-break-match-filters",
                                 "--no-download-archive",
                                 "--skip-unavailable-fragments",
                                 "--no-abort-on-unavailable-fragments",
                                 "--abort-on-unavailable-fragments",
                                 "--no-skip-unavailable-fragments",
                                 "--keep-fragments",
                                 "--no-keep-fragments",
                                 "--resize-buffer",
                                 "--no-resize-buffer",
                                 "--playlist-random",
                                 "--xattr-set-filesize",
                                 "--hls-use-mpegts",
                                 "--no-hls-use-mpegts",
                                 "--hls-prefer-native",
                                 "--hls-prefer-ffmpeg",
                                 "--no-batch-file",
                                 "--restrict-filenames",
                                 "--no-restrict-filenames",
                                 "--windows-filenames",
                                 "--no-windows-filenames",
                                 "--no-overwrites",
                                 "--force-overwrites",
                                 "--no-force-overwrites",
                                 "--continue",
                                 "--no-continue",
                                 "--part",
                                 "--no-part",
                                 "--no-mtime",
                                 "--no-cookies",
                                 "--no-cookies-from-browser",
                                 "--no-cache-dir",
                                 "--legacy-server-connect",
                                 "--no-check-certificates",
                                 "--no-check-certificate",
                                 "--prefer-insecure",
                                 "--format-sort-force",
                                 "--no-format-sort-force",
                                 "--video-multistreams",
                                 "--no-video-multistreams",
                                 "--audio-multistreams",
                                 "--no-audio-multistreams",
                                 "--prefer-free-formats",
                                 "--no-prefer-free-formats",
                                 "--check-formats",
                                 "--check-all-formats",
                                 "--no-check-formats",
                                 "--write-subs",
                                 "--no-write-subs",
                                 "--write-auto-subs",
                                 "--no-write-auto-subs",
                                 "--no-write-thumbnail",
                                 "--no-write-description",
                                 "--no-write-info-json",
                                 "--no-write-comments",
                                 "--no-write-playlist-metafiles",
                                 "--netrc",
                                 "--extract-audio",
                                 "--keep-video",
                                 "--no-keep-video",
                                 "--post-overwrites",
                                 "--no-post-overwrites",
                                 "--embed-subs",
                                 "--no-embed-subs",
                                 "--embed-thumbnail",
                                 "--no-embed-thumbnail",
                                 "--embed-metadata",
                                 "--no-embed-metadata",
                                 "--add-metadata",
                                 "--no-add-metadata",
                                 "--embed-chapters",
                                 "--no-embed-chapters",
                                 "--add-chapters",
                                 "--no-add-chapters",
                                 "--embed-info-json",
                                 "--no-embed-info-json",
                                 "--xattrs",
                                 "--no-exec",
                                 "--no-remove-chapters",
                                 "--force-keyframes-at-cuts",
                                 "--no-force-keyframes-at-cuts",
                                 "--no-sponsorblock",
                                 "--allow-dynamic-mpd",
                                 "--ignore-dynamic-mpd",
                                 "--hls-split-discontinuity",
                                 "--no-hls-split-discontinuity",
                                 "--yes-overwrites",
                                 "--no-split-chapters",
                                 "--playlist-reverse",
                                 "--no-playlist-reverse",
                                 "--no-allow-dynamic-mpd",
                                 "--no-ignore-dynamic-mpd"})
            t.insert(QString::fromLatin1(name), {});
        // Options that take one word. The number must match what the engine takes: with too low a
        // number the value would be refused as a stray word, with too high a number a following
        // short option would be taken for a value and not be looked up.
        for (const char* name : {"--use-extractors",
                                 "--ies",
                                 "--default-search",
                                 "--wait-for-video",
                                 "--proxy",
                                 "--socket-timeout",
                                 "--source-address",
                                 "--impersonate",
                                 "--geo-verification-proxy",
                                 "--xff",
                                 "--geo-bypass-country",
                                 "--geo-bypass-ip-block",
                                 "--playlist-items",
                                 "--playlist-start",
                                 "--playlist-end",
                                 "--min-filesize",
                                 "--max-filesize",
                                 "--date",
                                 "--datebefore",
                                 "--dateafter",
                                 "--match-filters",
                                 "--match-filter",
                                 "--break-match-filters",
                                 "--age-limit",
                                 "--skip-playlist-after-errors",
                                 "--concurrent-fragments",
                                 "--limit-rate",
                                 "--throttled-rate",
                                 "--retries",
                                 "--file-access-retries",
                                 "--fragment-retries",
                                 "--retry-sleep",
                                 "--buffer-size",
                                 "--http-chunk-size",
                                 "--download-sections",
                                 "--trim-filenames",
                                 "--add-headers",
                                 "--add-header",
                                 "--referer",
                                 "--user-agent",
                                 "--sleep-requests",
                                 "--sleep-interval",
                                 "--min-sleep-interval",
                                 "--max-sleep-interval",
                                 "--sleep-subtitles",
                                 "--format",
                                 "--format-sort",
                                 "--merge-output-format",
                                 "--sub-format",
                                 "--sub-langs",
                                 "--sub-lang",
                                 "--srt-lang",
                                 "--srt-langs",
                                 "--rate-limit",
                                 "--trim-file-names",
                                 "--convert-subtitles",
                                 "--username",
                                 "--twofactor",
                                 "--ap-mso",
                                 "--ap-username",
                                 "--audio-format",
                                 "--audio-quality",
                                 "--remux-video",
                                 "--recode-video",
                                 "--fixup",
                                 "--convert-subs",
                                 "--convert-sub",
                                 "--convert-thumbnails",
                                 "--remove-chapters",
                                 "--sponsorblock-mark",
                                 "--sponsorblock-remove",
                                 "--sponsorblock-chapter-title",
                                 "--sponsorblock-api",
                                 "--extractor-retries"})
            t.insert(QString::fromLatin1(name), {1, Check::None});
        // From here on the value itself can name a program, a path or a field of the saved file,
        // so value_allowed() has to test it.
        t.insert(QStringLiteral("--downloader"), {1, Check::Downloader});
        t.insert(QStringLiteral("--external-downloader"), {1, Check::Downloader});
        t.insert(QStringLiteral("--cookies-from-browser"), {1, Check::Browser});
        t.insert(QStringLiteral("--extractor-args"), {1, Check::Arguments});
        t.insert(QStringLiteral("--parse-metadata"), {1, Check::Metadata});
        t.insert(QStringLiteral("--metadata-from-title"), {1, Check::Metadata});
        // Takes three words, and the metadata check is applied to each of them, so a pattern or
        // replacement that contains "path" is refused just like a field.
        t.insert(QStringLiteral("--replace-in-metadata"), {3, Check::Metadata});
        return t;
    }();
    return table;
}

// The engine's short options and the long ones they stand for.
const QHash<QChar, QString>& short_names() {
    // Each long name here must stand in one of the two tables, since the short-option loop looks
    // up its rule there. A letter that is not listed is refused as unknown. Case matters: -r
    // limits the rate, -R sets the retries.
    static const QHash<QChar, QString> table = [] {
        QHash<QChar, QString> t;
        const std::pair<char, const char*> pairs[] = {
            {'h', "--help"},
            {'U', "--update"},
            {'i', "--ignore-errors"},
            {'4', "--force-ipv4"},
            {'6', "--force-ipv6"},
            {'I', "--playlist-items"},
            {'N', "--concurrent-fragments"},
            {'r', "--limit-rate"},
            {'R', "--retries"},
            {'a', "--batch-file"},
            {'P', "--paths"},
            {'o', "--output"},
            {'w', "--no-overwrites"},
            {'c', "--continue"},
            {'q', "--quiet"},
            {'s', "--simulate"},
            {'O', "--print"},
            {'j', "--dump-json"},
            {'J', "--dump-single-json"},
            {'v', "--verbose"},
            {'f', "--format"},
            {'S', "--format-sort"},
            {'F', "--list-formats"},
            {'u', "--username"},
            {'p', "--password"},
            {'2', "--twofactor"},
            {'n', "--netrc"},
            {'x', "--extract-audio"},
            {'k', "--keep-video"},
        };
        for (const auto& [c, name] : pairs)
            t.insert(QLatin1Char(c), QString::fromLatin1(name));
        return t;
    }();
    return table;
}

bool allowed_downloader(const QString& value) {
    // "NAME" or "PROTOCOLS:NAME"; a path would run any program.
    const QString name = value.section(QLatin1Char(':'), -1);
    // The part after the last colon must equal a name in full. "http:aria2c" leaves "aria2c" and
    // passes; "C:\tools\aria2c" leaves "\tools\aria2c" and fails, as does "/usr/bin/ffmpeg", which
    // has no colon and is compared whole.
    return name == QLatin1String("aria2c") || name == QLatin1String("ffmpeg") ||
           name == QLatin1String("native");
}

// "BROWSER[+KEYRING][:PROFILE][::CONTAINER]": a profile given as a path would read any folder.
bool allowed_browser(const QString& value) {
    // The container part is cut off first, so that its double colon is not taken for the start of
    // a profile: "firefox::work" leaves "firefox", which has none.
    const QString head = value.section(QStringLiteral("::"), 0, 0);
    const qsizetype colon = head.indexOf(QLatin1Char(':'));
    // Without a profile the head is the browser, perhaps with a keyring, and needs to be tested
    // for path separators alone.
    if (colon < 0)
        return !head.contains(QLatin1Char('/')) && !head.contains(QLatin1Char('\\'));
    const QString profile = head.mid(colon + 1).trimmed();
    // "chrome:Profile 1" passes; "chrome:../other", "chrome:~/x" and "chrome:" with nothing behind
    // it do not. The profile was trimmed above, so blanks in front cannot hide a ~ or the dots.
    return !profile.isEmpty() && profile != QLatin1String(".") && profile != QLatin1String("..") &&
           !profile.startsWith(QLatin1Char('~')) && !profile.contains(QLatin1Char('/')) &&
           !profile.contains(QLatin1Char('\\'));
}

// The fields that name the saved file and its moves: rewriting them would make the engine report,
// or move, another file.
bool allowed_metadata(const QString& value) {
    // Matches anywhere in the value and in either case, so it covers more than whole field names:
    // "title:%(filepath)s" is refused, and so is plain text with "path" inside a word.
    // "title:%(artist)s - %(title)s" passes.
    static const QRegularExpression fields(QStringLiteral("path|filename|__|requested_downloads"),
                                           QRegularExpression::CaseInsensitiveOption);
    return !fields.match(value).hasMatch();
}

// Extractor arguments are names and plain values; one that is a path would have a file read.
bool allowed_arguments(const QString& value) {
    // A path is looked for where a value can begin: at the start or after : ; = or a comma, with
    // blanks allowed between. A backslash is refused anywhere. "site:lang=en" passes and
    // "site:file=/tmp/x" does not, while "site:key=a/b" passes because its slash is inside the
    // value. A web address is refused too, since a slash follows its colon.
    static const QRegularExpression path(QStringLiteral(R"((^|[:;=,])\s*(~|\.{1,2}/|/|[A-Za-z]:[\\/])|\\)"));
    return !path.match(value).hasMatch();
}

QString refused_text(const QString& typed, const QString& canonical, Why why) {
    QString shown = QStringLiteral("\u201c%1\u201d").arg(typed);
    // A value after = is dropped for the comparison, so --exec=cmd is shown just as typed. A short
    // option or an abbreviation differs from the canonical name and is shown with it, such as -o
    // with (--output).
    if (typed.section(QLatin1Char('='), 0, 0) != canonical)
        //: %1 is what was typed, %2 the engine option it stands for.
        shown =
            QCoreApplication::translate("orvella::ExtraArgs", "\u201c%1\u201d (%2)").arg(typed, canonical);
    switch (why) {
    case Why::Secret:
        //: %1 names the option.
        return QCoreApplication::translate(
                   "orvella::ExtraArgs",
                   "The engine option %1 would keep a password in the settings as plain text. Use a "
                   "cookie file or browser cookies instead.")
            .arg(shown);
    case Why::Files:
        return QCoreApplication::translate(
                   "orvella::ExtraArgs",
                   "The engine option %1 is not allowed here: it reads or writes files outside the "
                   "download. The page's own options choose the folder, the names and the cookies.")
            .arg(shown);
    case Why::Reports:
        return QCoreApplication::translate(
                   "orvella::ExtraArgs",
                   "The engine option %1 is not allowed here: it changes what the engine reports to this "
                   "program, which reads the saved files and the progress from it.")
            .arg(shown);
    case Why::Runs:
        break;
    }
    return QCoreApplication::translate(
               "orvella::ExtraArgs",
               "The engine option %1 is not allowed here: it runs a program or loads code.")
        .arg(shown);
}

// The answer for a name found in neither table, even as a beginning, and for a short letter that
// short_names() does not list. Long names arrive here without their value.
QString unknown_text(const QString& name) {
    return QCoreApplication::translate(
               "orvella::ExtraArgs",
               "The engine option \u201c%1\u201d is not one known to be harmless, so it is not used. "
               "Options that choose formats, networks, retries, subtitles, metadata or post-processing "
               "can be given; the page's own options choose the folder, the names and the cookies.")
        .arg(name);
}

// The options meant are allowed ones, but the engine resolves a beginning against its own list,
// which may hold further names, so the full spelling is asked for. `full` holds several names
// joined by commas when more than one fits.
QString abbreviated_text(const QString& typed, const QString& full) {
    //: %1 is what was typed, %2 the engine option it begins.
    return QCoreApplication::translate("orvella::ExtraArgs",
                                       "\u201c%1\u201d is short for %2: write the engine option in full.")
        .arg(typed, full);
}

// Called after value_allowed() has said no, so None does not get here: it accepts any value.
QString value_text(const QString& option, const QString& value, Check check) {
    switch (check) {
    case Check::Downloader:
        return QCoreApplication::translate("orvella::ExtraArgs",
                                           "The external downloader \u201c%1\u201d is not allowed here: "
                                           "only aria2c and ffmpeg can be used.")
            .arg(value);
    case Check::Metadata:
        //: %1 names the option, %2 its value.
        return QCoreApplication::translate(
                   "orvella::ExtraArgs",
                   "The engine option %1 \u201c%2\u201d is not allowed here: it changes the saved file's "
                   "path or name fields. The page's name template chooses the names.")
            .arg(option, value);
    // A browser profile and an extractor argument are refused for the same reason, a path in the
    // value, so they share the text after the switch.
    case Check::Browser:
    case Check::Arguments:
    case Check::None:
        break;
    }
    return QCoreApplication::translate("orvella::ExtraArgs",
                                       "The engine option %1 \u201c%2\u201d is not allowed here: it names "
                                       "a file or folder, which the engine would read.")
        .arg(option, value);
}

// Runs the check that the option's table entry names. Whatever has no case here is accepted, so a
// new kind of check must get one, or its values would pass untested.
bool value_allowed(Check check, const QString& value) {
    switch (check) {
    case Check::Downloader:
        return allowed_downloader(value);
    case Check::Browser:
        return allowed_browser(value);
    case Check::Metadata:
        return allowed_metadata(value);
    case Check::Arguments:
        return allowed_arguments(value);
    case Check::None:
        break;
    }
    return true;
}

// For a word that stands where an option is expected. The usual causes are a value too many or an
// address, and the text speaks of both.
QString bare_word_text(const QString& word) {
    return QCoreApplication::translate(
               "orvella::ExtraArgs",
               "\u201c%1\u201d is not an engine option. Options begin with - or --; give a value with "
               "its option, such as --option=value. Addresses go into the queue.")
        .arg(word);
}

// Words as a POSIX shell splits them: blanks separate, '…' keeps everything, "…" keeps all but
// \" \\ \$ \` escapes, a backslash outside quotes keeps the next character. None on an open quote.
std::optional<QStringList> split_words(const QString& text) {
    QStringList words;
    QString word;
    // Tells an empty quoted word from no word at all: --proxy '' gives two words, the second one
    // empty, which a test for an empty `word` would lose.
    bool in_word = false;
    // The quote that is open at the moment, or the null character outside quotes.
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quote == QLatin1Char('\'')) {
            // A closing quote ends the quoting but not the word, so a'b c'd becomes the single
            // word "ab cd".
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (quote == QLatin1Char('"')) {
            // Before any other character the backslash is kept, so "C:\new" in double quotes comes
            // out unchanged.
            if (c == quote)
                quote = QChar();
            else if (c == QLatin1Char('\\') && i + 1 < text.size() &&
                     QStringLiteral("\"\\$`").contains(text.at(i + 1)))
                word += text.at(++i);
            else
                word += c;
        } else if (c.isSpace()) {
            // Several blanks in a row give no empty words, since a word is stored only if one was
            // begun.
            if (in_word)
                words << word;
            word.clear();
            in_word = false;
        } else {
            in_word = true;
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quote = c;
            else if (c == QLatin1Char('\\')) {
                if (i + 1 < text.size())
                    word += text.at(++i);
            } else
                word += c;
        }
    }
    if (!quote.isNull())
        return std::nullopt;
    // The last word has no blank behind it, so the loop has not stored it yet.
    if (in_word)
        words << word;
    return words;
}

} // namespace

// Text that is empty or blank has no words and passes. When something is refused, `args` still
// holds the split words, so a caller must look at `error` before using them.
ExtraArgs check_extra_args(const QString& text) {
    ExtraArgs result;
    const auto split = split_words(text);
    if (!split) {
        // An open quote leaves no single word to blame, so the whole text is named as the refused
        // part.
        result.refused = text.trimmed();
        result.error =
            QCoreApplication::translate("orvella::ExtraArgs", "A quote is not closed in the engine options.");
        return result;
    }
    // Filled before the checks because the loop below walks it. The words are tested but not
    // rewritten, so what passes is exactly what was split.
    result.args = *split;
    // Records the problem and returns a copy of the result, so that each check can end the whole
    // function with one return statement.
    const auto refuse = [&result](const QString& word, const QString& error) {
        result.refused = word;
        result.error = error;
        return result;
    };
    const auto& refused = refused_long();
    const auto& allowed = allowed_long();
    // The reason a long option name is refused, or none when it is allowed exactly.
    const auto long_problem = [&](const QString& word, const QString& name) -> std::optional<QString> {
        if (refused.contains(name))
            return refused_text(word, name, refused.value(name));
        // Exact names must be settled before beginnings are compared. Otherwise the allowed
        // --netrc would be refused as the beginning of --netrc-cmd, and --downloader as that of
        // --downloader-args.
        if (allowed.contains(name))
            return std::nullopt;
        // The engine takes any unambiguous beginning of a long option, also of ones not known here.
        QStringList starts;
        // Refused names are searched first, so a beginning that fits both tables is refused with
        // the stronger reason: --write- begins the refused --write-pages as well as the allowed
        // --write-subs.
        for (auto it = refused.cbegin(); it != refused.cend(); ++it)
            if (it.key().startsWith(name))
                starts << it.key();
        // A QHash has no fixed order; sorting makes the message name the same option each time.
        // For --exe that is --exec, not --exec-before-download.
        starts.sort();
        if (!starts.isEmpty())
            return refused_text(word, starts.first(), refused.value(starts.first()));
        // `starts` is still empty here, so it now collects allowed names alone. For --form the
        // message lists --format, --format-sort and --format-sort-force.
        for (auto it = allowed.cbegin(); it != allowed.cend(); ++it)
            if (it.key().startsWith(name))
                starts << it.key();
        starts.sort();
        if (!starts.isEmpty())
            return abbreviated_text(name, starts.join(QStringLiteral(", ")));
        return unknown_text(name);
    };
    int values_due = 0; // words still owed to the option before, which the engine takes whatever they are
    // Carried from word to word together with `option`; both have a meaning only while
    // `values_due` is above zero.
    Check check = Check::None;
    QString option; // the option those words belong to
    for (const QString& word : std::as_const(result.args)) {
        // Owed values are dealt with before the test for options, so a value that begins with one
        // dash, such as -1, is not read as a short option.
        if (values_due > 0) {
            --values_due;
            // A value that looks like a long option is refused as one: harmless values never do.
            if (word.startsWith(QLatin1String("--")) && word.size() > 2) {
                // The part before = is judged by the same rules as an option, so a refused,
                // shortened or unknown long name also ends the check when it stands in a value's
                // place.
                const QString name = word.section(QLatin1Char('='), 0, 0);
                if (const auto problem = long_problem(word, name))
                    return refuse(word, *problem);
            }
            // Tested for each owed word in turn, so the second and third words of
            // --replace-in-metadata get the same check as the first.
            if (!value_allowed(check, word))
                return refuse(word, value_text(option, word, check));
            continue;
        }
        // A lone -- would tell the engine that addresses follow, and a lone - names no option, so
        // both are answered like a plain word.
        if (word == QLatin1String("--") || word == QLatin1String("-") || !word.startsWith(QLatin1Char('-')))
            return refuse(word, bare_word_text(word));
        if (word.startsWith(QLatin1String("--"))) {
            // The name ends at the first =, and later ones belong to the value:
            // --extractor-args=site:a=b is tested as "site:a=b".
            const qsizetype eq = word.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? word : word.left(eq);
            if (const auto problem = long_problem(word, name))
                return refuse(word, *problem);
            // long_problem() has let the name through, so it stands in the table and this is its
            // real rule, not the default.
            const Allowed rule = allowed.value(name);
            if (eq >= 0) {
                const QString value = word.mid(eq + 1);
                if (!value_allowed(rule.check, value))
                    return refuse(word, value_text(name, value, rule.check));
                // The value behind = is the first of those due: --replace-in-metadata=title leaves
                // two to come. A flag has none, and max() turns its -1 into 0.
                values_due = std::max(0, rule.values - 1);
            } else {
                // Nothing can be tested yet; the next words are tested as the loop reaches them.
                values_due = rule.values;
            }
            // Needed after a value with = as well, since further words may still be due.
            check = rule.check;
            option = name;
            continue;
        }
        // Short options: several flags may share one dash; one taking a value ends the word.
        for (qsizetype i = 1; i < word.size(); ++i) {
            // In -xkf the letters x and k are flags and f takes the next word; in -xN4 the N takes
            // the "4".
            const QChar c = word.at(i);
            const QString shown = QStringLiteral("-") + c;
            if (!short_names().contains(c))
                return refuse(word, unknown_text(shown));
            const QString name = short_names().value(c);
            // A refused letter is found at any place among the flags: -xo is refused because of
            // the o. The message names that letter with its long option, while `refused` gets the
            // whole word.
            if (refused.contains(name))
                return refuse(word, refused_text(shown, name, refused.value(name)));
            // Relies on each long name in short_names() being in one of the tables. One that is in
            // neither would get the default rule here and pass as a flag.
            const Allowed rule = allowed.value(name);
            if (rule.values == 0)
                continue;
            check = rule.check;
            option = name;
            // The letter ends the word, so its value is the next one, as in "-f best".
            if (i == word.size() - 1) {
                values_due = rule.values;
            } else {
                // What follows the letter is the value, as in -fbest. It is taken as it stands, so
                // an = behind the letter would be part of it.
                const QString value = word.mid(i + 1);
                if (!value_allowed(rule.check, value))
                    return refuse(word, value_text(name, value, rule.check));
                // Gives 0 for the present letters, none of which takes more than one word.
                values_due = rule.values - 1;
            }
            // The value has used up the rest of the word or is still to come, so there are no
            // further letters to read.
            break;
        }
    }
    return result;
}

} // namespace orvella
