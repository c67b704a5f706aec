/*
 * Turns the error text of a failed download into a short kind, a translated hint and a list of
 * suggested actions. classify_error is the way in: it first looks for an aria2c exit status, which
 * aria2c_hint resolves by number, and otherwise tries the regular expressions of an ordered table
 * until one matches. The two tables are tied together by their kind strings, because some aria2c
 * rows borrow the hint and actions of a text rule. Tables and compiled expressions are built on
 * first use and then only read, while translation happens on each call. The last two functions
 * turn an action into its visible label and into a fixed name.
 */
#include "core/text/error_hints.h"

#include <algorithm>
#include <vector>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace orvella {

namespace {

using A = HintAction;

// One row of the text table. The pointers refer to string literals, which live as long as the
// program, so rows can be built and copied without anyone owning or freeing the text.
struct Rule {
    // Goes out to the caller in the ErrorHint and is also the key by which an aria2c row finds
    // this rule. Renaming one here means renaming it in aria2c_rules() too, or that lookup falls
    // back to the general aria2c hint.
    const char* kind;
    // Regular expression source, read as Latin-1 and compiled without options, so it is
    // case-sensitive. Where both spellings occur the pattern says so itself, as in "[Dd]isk". Keep
    // it to Latin-1 characters; a typographic apostrophe is covered by a wildcard, as in
    // "you.?re".
    const char* pattern;
    // The English source text, only marked for translation here. hint_of looks it up at call time,
    // so the wording and the context "orvella::EngineHealth" must match the translation files
    // exactly, or the English text is shown.
    const char* hint;
    // Handed to the caller in the order written here; an empty list means the hint has no action
    // to offer.
    QList<HintAction> actions;
};

// First match wins: what names the cause (disk, cookies, a login) before what only names the
// symptom (an HTTP status), and "update the engine" last.
const std::vector<Rule>& rules() {
    // Order decides between rules that match the same text. "Permission denied: '/x/archive.txt'"
    // fits both archive_unwritable and permission_denied, and gets the first because that row
    // stands higher. In "/archive/notes.txt" the slash after "archive" stops the narrower pattern,
    // so permission_denied applies. Likewise "Postprocessing: No space left on device" is reported
    // as disk_full, not postprocessing. Put a new narrow pattern above the broader ones it
    // overlaps.
    static const std::vector<Rule> table = {
        {"disk_full",
         "No space left on device|Errno 28|[Dd]isk (?:is )?full|not enough space|Disk quota exceeded",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The disk is full: free some space or choose another output folder."),
         {A::OpenFolder}},
        {"name_too_long",
         "File name too long|Errno 36|ENAMETOOLONG",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The file name is too long for this disk: turn on \"Clean title\" or choose a "
                           "shorter output folder."),
         {A::OpenFolder}},
        {"archive_unwritable",
         "(?:Permission denied|Read-only file system|Errno 13|Errno 30)[^\\n]*archive[^\\n/]*\\.txt|"
         "(?:unable to|cannot|could not) (?:write|open|read)[^\\n]*download archive",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The download archive (the list of earlier downloads) cannot be written: check "
                           "the settings folder's permissions, or untick \"Skip duplicates\"."),
         {}},
        {"cookie_db_locked",
         "Could not copy \\S+ cookie database|database is locked",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The browser holds its cookie database locked: close the browser and try "
                           "again, or choose a cookie file instead."),
         {A::ChooseCookieFile}},
        {"cookie_db_unreadable",
         "could not find \\S+ cookies database|[Ff]ailed to decrypt|cannot decrypt|unsupported browser "
         "specified for cookies|Failed to load cookies|could not read cookies",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The browser's cookies could not be read: sign in with that browser once, or "
                           "choose a cookie file exported from it."),
         {A::ChooseCookieFile}},
        {"cookie_file_invalid",
         "does not look like a Netscape format cookies file|invalid cookies? file",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The cookie file is not in the Netscape cookies.txt format: export it again with "
                           "a cookies.txt browser extension."),
         {A::ChooseCookieFile}},
        {"permission_denied",
         "Permission denied|Errno 13|Read-only file system|Errno 30|Operation not permitted",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The output folder cannot be written: choose a folder of your own or check its "
                           "permissions."),
         {A::OpenFolder}},
        {"ffmpeg_missing",
         "ffmpeg not found|ffprobe and ffmpeg not found|ffmpeg is not installed|ffprobe not found",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "FFmpeg is missing: install it (sudo apt install ffmpeg) or put ffmpeg into the "
                           "bin folder next to the application."),
         {}},
        {"bot_check",
         "Sign in to confirm you.?re not a bot|confirm you.?re not a robot|captcha|CAPTCHA",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The site wants proof that you are not a bot: tick \"Use browser cookies\" or "
                           "choose a cookie file."),
         {A::UseBrowserCookies, A::ChooseCookieFile}},
        {"age_check",
         "Sign in to confirm your age|age[- ]restricted|inappropriate for some users|age verification|"
         "confirm your age",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The video is age-restricted: use browser cookies or a cookie file of an adult "
                           "account that is signed in."),
         {A::UseBrowserCookies, A::ChooseCookieFile}},
        {"members_only",
         "members[- ]only|available to this channel.s members|Join this channel",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The video is for the channel's members only: use browser cookies of a member's "
                           "account."),
         {A::UseBrowserCookies, A::ChooseCookieFile}},
        {"po_token",
         "PO Token|po_token|Proof of Origin",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The site asks for a proof-of-origin token: update the engine, and use browser "
                           "cookies of a signed-in account."),
         {A::UpdateEngine, A::UseBrowserCookies}},
        {"js_runtime",
         "No supported JavaScript runtime|JavaScript runtime could not|requires a JavaScript|"
         "JS runtime",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The engine needs a JavaScript runtime to read this site's player: install one "
                           "(for example Node.js) and start again."),
         {A::InstallJsRuntime}},
        {"signature",
         "nsig extraction failed|Signature extraction failed|Unable to extract nsig|"
         "n challenge solving failed|signature function",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The download engine may be out of date: the site changed how it signs its "
                           "videos. Update the engine."),
         {A::UpdateEngine}},
        {"private",
         "Private video|This video is private|[Ll]ogin required|requires? (?:a )?login|Sign in to view|"
         "This video is only available for registered users|account cookies|authentication|"
         "[Yy]ou need to log in",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The video is private or needs a login: use browser cookies or a cookie file "
                           "of an account that can see it."),
         {A::UseBrowserCookies, A::ChooseCookieFile}},
        {"geo_blocked",
         "not (?:made this video )?available in your country|not available from your location|"
         "geo[- ]?restrict|blocked it in your country|GeoRestricted|in your region",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The video is not offered in your country. Nothing here can change that."),
         {}},
        {"not_started",
         "live event will begin|Premieres? in \\d|Premiere will begin|stream (?:has not|hasn.t) started|"
         "is upcoming|will begin in|not yet started",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The live stream or premiere has not started yet: try again once it runs."),
         {A::RetryLater}},
        {"drm",
         "DRM protected|known to use DRM|DRM protection|\\bDRM\\b",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The video is copy-protected (DRM): it cannot be downloaded."),
         {}},
        {"removed",
         "Video unavailable|has been removed|no longer available|account (?:has been|was) terminated|"
         "This video is unavailable",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The video is no longer there: the site says it was removed or is unavailable."),
         {}},
        {"unsupported_url",
         "Unsupported URL",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "This address is not supported by the download engine: check that it opens a "
                           "video or playlist page."),
         {A::UpdateEngine}},
        {"format_unavailable",
         "Requested format is not available|requested format not available",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The chosen format or resolution is not offered for this video: pick \"Best "
                           "(no limit)\" or another format."),
         {A::ChooseFormat}},
        {"no_formats",
         "No video formats found|No formats found|no suitable formats|did not find any formats",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The engine found nothing to download on this page: update the engine, or check "
                           "the address."),
         {A::UpdateEngine}},
        {"no_audio",
         "unable to obtain file audio codec|does not contain any stream|matches no streams|"
         "[Nn]o audio streams?\\b",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The stream has no sound, so there is nothing to save as audio: untick \"Audio "
                           "only\" to save the video."),
         {}},
        {"postprocessing",
         "Postprocessing:|Conversion failed|ffmpeg exited with code|[Mm]erging formats failed|"
         "Error (?:fixing|embedding|merging)|post-?process",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "FFmpeg could not finish the file (merging or converting): choose another format "
                           "or container."),
         {A::ChooseFormat}},
        {"redirect_refused",
         "Redirection to url '[^'\\n]*' is not allowed|[Uu]nsupported url scheme|"
         "file:// URLs are (?:explicitly )?disabled|No connection adapters were found",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The site sent the download on to an address that is not on the web (such as a "
                           "file on this computer), and it was refused for safety: nothing was downloaded."),
         {}},
        {"certificate",
         "CERTIFICATE_VERIFY_FAILED|certificate verify failed|SSL: |SSLError|certificate has expired",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The site's certificate could not be checked: check the computer's date and "
                           "time, or whether a network filter is in the way."),
         {}},
        {"proxy",
         "Unable to connect to proxy|ProxyError|Tunnel connection failed|[Pp]roxy "
         "(?:error|refused|Authentication)",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The proxy could not be reached or refused the connection: check the proxy "
                           "settings."),
         {}},
        {"name_resolution",
         "Temporary failure in name resolution|Name or service not known|getaddrinfo failed|"
         "nodename nor servname|Failed to resolve|No address associated with hostname",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The site's name could not be looked up: check the internet connection."),
         {A::RetryLater}},
        {"connection_reset",
         "Connection reset|Errno 104|Connection aborted|RemoteDisconnected|Connection refused|"
         "Remote end closed connection|Broken pipe",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The connection broke off: try again later, or with fewer parallel downloads."),
         {A::RetryLater, A::LowerParallel}},
        {"timed_out",
         "timed out|TimeoutError|Read timed out",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The site took too long to answer: try again later, or with fewer parallel "
                           "downloads."),
         {A::RetryLater, A::LowerParallel}},
        {"incomplete",
         "Did not get any data blocks|ContentTooShortError|bytes read, \\d+ more expected|IncompleteRead|"
         "fragment \\d+ not found|giving up after \\d+ fragment",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The download stopped part-way: try again; it resumes where it stopped."),
         {A::RetryLater}},
        {"empty_download",
         "downloaded file is empty|[Tt]he file is empty|empty file",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The site sent an empty file: try again later, or update the engine."),
         {A::RetryLater, A::UpdateEngine}},
        {"http_401",
         "HTTP Error 401|401 Unauthorized|401: Unauthorized",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The site wants a login (401): use browser cookies or a cookie file of an "
                           "account that can see it."),
         {A::UseBrowserCookies, A::ChooseCookieFile}},
        {"http_403",
         "HTTP Error 403|403 Forbidden",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The site refused the download (403). Updating the engine or using browser "
                           "cookies usually helps."),
         {A::UpdateEngine, A::UseBrowserCookies}},
        {"http_404",
         "HTTP Error 404|404: Not Found|404 Not Found",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The address was not found (404): check that it is right and still online."),
         {}},
        {"http_410",
         "HTTP Error 410|410 Gone|410: Gone",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The address is gone for good (410): the site has taken it down."),
         {}},
        {"http_429",
         "HTTP Error 429|Too Many Requests",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The site is limiting requests (429). Wait a while before trying again, or use "
                           "browser cookies."),
         {A::RetryLater, A::LowerParallel}},
        {"http_5xx",
         "HTTP Error 5\\d\\d|\\b5\\d\\d (?:Internal Server Error|Bad Gateway|Service Unavailable|"
         "Gateway Time-?out)",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The site's server has trouble (5xx): it is not your fault; try again later."),
         {A::RetryLater}},
        {"outdated_engine",
         "Confirm you are on the latest version|Unable to extract|Some formats may be missing|"
         "please report this issue|using the latest version",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The download engine may be out of date: update it from the About dialog."),
         {A::UpdateEngine}},
    };
    // The reference stays valid until the program ends, because the table is a function-local
    // static. It is built on the first call, which also frees patterns() from depending on the
    // order in which globals are initialised.
    return table;
}

// aria2c, which the engine runs for direct files, tells the engine only its exit status ("aria2c
// exited with code 9"); its manual says what each status means. No hint of its own: the table's rule
// of that kind.
struct Aria2cRule {
    // Exit statuses that share this row. No status stands in two rows; if one did, the search in
    // aria2c_hint would take the upper row.
    QList<int> codes;
    // With a hint of its own, this kind is reported as it stands. Without one, it must equal the
    // kind of a row in rules(), from which the rest is taken.
    const char* kind;
    // Null is a valid value and means "borrow": aria2c_hint then uses the hint of the text rule
    // with the same kind, so that a full disk reads the same whichever way it was detected.
    const char* hint;
    // Used only together with a hint of this row's own. When the hint is null this list is ignored
    // and the shared rule's actions apply, which is why those rows leave it empty.
    QList<HintAction> actions;
};

// The kind of the table's first row, which answers for status 1 and also for every status that has
// no row.
const char* const ARIA2C_UNKNOWN_KIND = "aria2c_failed";

const std::vector<Aria2cRule>& aria2c_rules() {
    // The first row must stay first, because aria2c_hint takes front() as its fallback. The order
    // of the other rows does not matter, as their statuses do not overlap. The rows with a null
    // hint (statuses 2, 6, 9, 19, 24 and 29) depend on rules() keeping the kinds they name.
    static const std::vector<Aria2cRule> table = {
        {{1},
         ARIA2C_UNKNOWN_KIND,
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "aria2c, which fetches direct files, stopped without saying why: try again, or "
                           "untick \"Use aria2c for direct files\"."),
         {A::RetryLater}},
        {{2}, "timed_out", nullptr, {}},
        {{3, 4},
         "aria2c_not_found",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The server no longer finds the file: check that the address still works."),
         {}},
        {{5},
         "aria2c_too_slow",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The download became too slow and was given up: try again later."),
         {A::RetryLater}},
        {{6}, "connection_reset", nullptr, {}},
        {{7},
         "aria2c_unfinished",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "aria2c was stopped before the file was complete: start the item again; it "
                           "resumes where it stopped."),
         {}},
        {{8, 10},
         "aria2c_no_resume",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The download cannot go on from where it stopped: start the item again, or "
                           "untick \"Use aria2c for direct files\"."),
         {}},
        {{9}, "disk_full", nullptr, {}},
        {{11, 12},
         "aria2c_busy",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The same file is being downloaded already: wait until that download ends."),
         {}},
        {{13},
         "aria2c_file_exists",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "A file of that name is in the way: remove it or choose another output folder."),
         {A::OpenFolder}},
        {{14, 15, 16, 17, 18},
         "aria2c_file_error",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The file could not be written: check that the output folder can be written "
                           "and has room."),
         {A::OpenFolder}},
        {{19}, "name_resolution", nullptr, {}},
        {{21, 22},
         "aria2c_bad_answer",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The server answered in a way aria2c cannot use: untick \"Use aria2c for "
                           "direct files\" and try again."),
         {}},
        {{23},
         "aria2c_redirects",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "The address sends the download on too many times: check it in a browser."),
         {}},
        {{24}, "http_401", nullptr, {}},
        {{28},
         "aria2c_options",
         QT_TRANSLATE_NOOP("orvella::EngineHealth",
                           "aria2c did not accept the options it was given: remove aria2c options from "
                           "\"Engine options\", or untick \"Use aria2c for direct files\"."),
         {}},
        {{29}, "http_5xx", nullptr, {}},
    };
    return table;
}

// The compiled form of rules(), index for index: entry i belongs to row i. classify_error relies
// on this when it matches with one list and reads the answer from the other.
const std::vector<QRegularExpression>& patterns() {
    // The lambda runs once, on the first call, so the cost of building the expressions is not paid
    // again for each error text.
    static const std::vector<QRegularExpression> compiled = [] {
        std::vector<QRegularExpression> list;
        // One entry is added per rule, with none skipped, since a gap would pair every later
        // pattern with the wrong hint. A malformed pattern throws nothing here: its expression is
        // invalid and never matches, so its rule would drop out while the others keep working.
        for (const Rule& rule : rules())
            list.emplace_back(QString::fromLatin1(rule.pattern));
        return list;
    }();
    return compiled;
}

// Builds the result for both tables. The text is translated here rather than when the tables are
// built, so a translator installed later still takes effect. The hint must not be null, which is
// why aria2c_hint checks for that before passing a row's own text.
ErrorHint hint_of(const char* kind, const char* hint, const QList<HintAction>& actions) {
    return ErrorHint{QString::fromLatin1(kind), QCoreApplication::translate("orvella::EngineHealth", hint),
                     actions};
}

// Resolves a status in two steps: find its row, then use that row's hint or borrow one from
// rules(). Status 22 finds the row {21, 22} and returns aria2c_bad_answer with that row's text.
// Status 9 finds a row without a hint, so the disk_full rule supplies its text and the OpenFolder
// action. There is an answer for every number, so the caller needs no check.
ErrorHint aria2c_hint(int code) {
    const auto& own = aria2c_rules();
    // A plain search through the rows is enough for so short a table, and it lets one row hold
    // several statuses.
    const auto it = std::find_if(own.cbegin(), own.cend(),
                                 [code](const Aria2cRule& rule) { return rule.codes.contains(code); });
    // Codes of torrents, metalinks and its remote control: not met with the engine.
    const Aria2cRule& rule = it != own.cend() ? *it : own.front();
    // Tests the hint, not the actions: a row may have its own text and still offer no action, as
    // the one for statuses 3 and 4 does.
    if (rule.hint)
        return hint_of(rule.kind, rule.hint, rule.actions);
    // Borrows from the text table by kind and not by position, so rows in rules() can be moved
    // without touching the aria2c table.
    for (const Rule& shared : rules()) {
        // Compares the characters, not the pointers: equal literals in two tables need not share
        // one address.
        if (qstrcmp(shared.kind, rule.kind) == 0)
            return hint_of(shared.kind, shared.hint, shared.actions);
    }
    // Reached only when a row without a hint names a kind that rules() does not have. The general
    // aria2c hint is then returned instead of a null text.
    return hint_of(own.front().kind, own.front().hint, own.front().actions);
}

} // namespace

// Returns nothing both for an empty text and for one that no rule knows, so a caller cannot tell
// these two apart from the result. The aria2c check comes before the table, so a text with an exit
// status is judged by that number alone, even if it also contains words that a pattern would
// match.
std::optional<ErrorHint> classify_error(const QString& error) {
    if (error.isEmpty())
        return std::nullopt;
    // Captures the digits of the status, which may stand anywhere in the text; if there are
    // several such messages, the first one counts.
    static const QRegularExpression aria2c(QStringLiteral("\\baria2c exited with code (\\d+)"));
    // The pattern lets only digits through, so the conversion can fail only on a number too large
    // for an int. toInt() then gives 0, which has no row, and the general aria2c hint is used.
    if (const QRegularExpressionMatch m = aria2c.match(error); m.hasMatch())
        return aria2c_hint(m.captured(1).toInt());
    const auto& table = rules();
    const auto& res = patterns();
    // The order of the table decides, not the order of the lines in the text. If "HTTP Error 403"
    // comes first and "Sign in to confirm you're not a bot" follows further down, bot_check still
    // wins, because its row is tried long before http_403.
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Searches the whole text, not just its start, so the engine's full output can be passed
        // in without being split into lines.
        if (res[i].match(error).hasMatch())
            return hint_of(table[i].kind, table[i].hint, table[i].actions);
    }
    return std::nullopt;
}

// For callers that want the sentence alone. An empty string stands for "no hint", whether the
// error was empty or unknown.
QString error_hint(const QString& error) {
    const std::optional<ErrorHint> hint = classify_error(error);
    return hint ? hint->hint : QString();
}

// The label for an action in the current language, looked up on every call. It uses the same
// translation context as the hints.
QString hint_action_text(HintAction action) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when an action is added. hint_action_name needs the same new case.
    switch (action) {
    case HintAction::UpdateEngine:
        return QCoreApplication::translate("orvella::EngineHealth", "Update engine");
    case HintAction::UseBrowserCookies:
        return QCoreApplication::translate("orvella::EngineHealth", "Use browser cookies");
    case HintAction::ChooseCookieFile:
        // The ellipsis is written as an escape in a narrow string, which translate() reads as
        // UTF-8, so the literal has to be compiled with a UTF-8 execution character set.
        return QCoreApplication::translate("orvella::EngineHealth", "Choose cookie file\u2026");
    case HintAction::InstallJsRuntime:
        return QCoreApplication::translate("orvella::EngineHealth", "How to install a JavaScript runtime");
    case HintAction::RetryLater:
        // The number is passed as the count argument: translate() puts it in place of %n and lets
        // a translation choose the matching plural form. The null pointer before it means that no
        // disambiguation text is given.
        return QCoreApplication::translate("orvella::EngineHealth", "Retry in %n minutes", nullptr,
                                           RETRY_LATER_MINUTES);
    case HintAction::LowerParallel:
        return QCoreApplication::translate("orvella::EngineHealth", "Lower parallel downloads");
    case HintAction::OpenFolder:
        return QCoreApplication::translate("orvella::EngineHealth", "Open the folder");
    case HintAction::ChooseFormat:
        return QCoreApplication::translate("orvella::EngineHealth", "Choose another format");
    }
    // Reached only for a value that none of the cases handles; the label is then empty.
    return {};
}

// Fixed names that are not translated, so they stay the same in every language, unlike the labels
// from hint_action_text. Code that looks an action up by its name depends on the exact spelling.
QString hint_action_name(HintAction action) {
    switch (action) {
    case HintAction::UpdateEngine:
        return QStringLiteral("hint_update_engine_action");
    case HintAction::UseBrowserCookies:
        return QStringLiteral("hint_browser_cookies_action");
    case HintAction::ChooseCookieFile:
        return QStringLiteral("hint_cookie_file_action");
    case HintAction::InstallJsRuntime:
        return QStringLiteral("hint_js_runtime_action");
    case HintAction::RetryLater:
        return QStringLiteral("hint_retry_later_action");
    case HintAction::LowerParallel:
        return QStringLiteral("hint_lower_parallel_action");
    case HintAction::OpenFolder:
        return QStringLiteral("hint_open_folder_action");
    case HintAction::ChooseFormat:
        return QStringLiteral("hint_choose_format_action");
    }
    // An unhandled value gives an empty name, just as it gives an empty label in hint_action_text.
    return {};
}

} // namespace orvella
