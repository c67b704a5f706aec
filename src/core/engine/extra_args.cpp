/*
 * Checks the raw engine options a user typed and either accepts them as a word list or names the
 * first word that is refused, with a translated reason. The text is first split the way a shell
 * would do it, then walked once from left to right. Each word is taken as a value owed to an
 * earlier option, a long option, or a group of short options. Constant tables say which options
 * are refused and which take values; the only state carried between words is how many values are
 * still owed and whether the next one names a downloader.
 */
#include "core/engine/extra_args.h"

#include <optional>

#include <QCoreApplication>
#include <QHash>
#include <QSet>

namespace orvella {

namespace {

// Why an option is refused; it selects the message in refused_text. Runs comes first and so has
// the value 0, which is what a QHash lookup yields for a missing key.
enum class Why { Runs, Files, Secret };

// Long options that run a program, load code, or read or write files outside the download.
const QHash<QString, Why>& refused_long() {
    // An entry also refuses the abbreviations of its name, because check_extra_args searches these
    // keys by prefix: "--pass" is refused on account of "--password". A full name listed in
    // long_with_values or exact_flags is exempt from that search.
    static const QHash<QString, Why> table = {
        {QStringLiteral("--exec"), Why::Runs},
        {QStringLiteral("--exec-before-download"), Why::Runs},
        {QStringLiteral("--netrc-cmd"), Why::Runs},
        {QStringLiteral("--ffmpeg-location"), Why::Runs},
        {QStringLiteral("--plugin-dirs"), Why::Runs},
        {QStringLiteral("--use-postprocessor"), Why::Runs},
        {QStringLiteral("--alias"), Why::Runs},
        {QStringLiteral("--downloader-args"), Why::Runs},
        {QStringLiteral("--external-downloader-args"), Why::Runs},
        {QStringLiteral("--postprocessor-args"), Why::Runs},
        {QStringLiteral("--ppa"), Why::Runs},
        {QStringLiteral("--js-runtimes"), Why::Runs},
        {QStringLiteral("--remote-components"), Why::Runs},
        {QStringLiteral("--update"), Why::Runs},
        {QStringLiteral("--update-to"), Why::Runs},
        {QStringLiteral("--batch-file"), Why::Files},
        {QStringLiteral("--config-location"), Why::Files},
        {QStringLiteral("--config-locations"), Why::Files},
        {QStringLiteral("--load-info-json"), Why::Files},
        {QStringLiteral("--output"), Why::Files},
        {QStringLiteral("--paths"), Why::Files},
        {QStringLiteral("--print-to-file"), Why::Files},
        {QStringLiteral("--cookies"), Why::Files},
        {QStringLiteral("--cache-dir"), Why::Files},
        {QStringLiteral("--download-archive"), Why::Files},
        // Kept in the settings, these would store a password in plain text.
        {QStringLiteral("--password"), Why::Secret},
        {QStringLiteral("--video-password"), Why::Secret},
        {QStringLiteral("--ap-password"), Why::Secret},
        {QStringLiteral("--client-certificate-password"), Why::Secret},
    };
    return table;
}

// Maps each refused letter to its long form, so that the reason is kept in one place. Every long
// name used here must also be a key of refused_long, or the message would fall back to the one for
// Runs.
const QHash<QChar, QString>& refused_short() {
    static const QHash<QChar, QString> table = {
        {QLatin1Char('a'), QStringLiteral("--batch-file")}, {QLatin1Char('o'), QStringLiteral("--output")},
        {QLatin1Char('P'), QStringLiteral("--paths")},      {QLatin1Char('U'), QStringLiteral("--update")},
        {QLatin1Char('p'), QStringLiteral("--password")},
    };
    return table;
}

// Short options that take a value: the rest of the word, or the next word.
const QSet<QChar>& short_with_value() {
    // Refused letters such as o and P are listed too, but check_extra_args tests for refusal
    // first. If f were missing here, "-f best" would fail, with "best" reported as a stray word.
    static const QSet<QChar> set = {QLatin1Char('f'), QLatin1Char('S'), QLatin1Char('o'), QLatin1Char('P'),
                                    QLatin1Char('a'), QLatin1Char('r'), QLatin1Char('R'), QLatin1Char('N'),
                                    QLatin1Char('I'), QLatin1Char('u'), QLatin1Char('p'), QLatin1Char('2'),
                                    QLatin1Char('O'), QLatin1Char('t')};
    return set;
}

// The engine's long options that take values (how many words), so a word after one is its value
// and not a stray word; options missing here still work in the --option=value form.
const QHash<QString, int>& long_with_values() {
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        for (const char* name : {"--use-extractors",
                                 "--ies",
                                 "--default-search",
                                 "--wait-for-video",
                                 "--preset-alias",
                                 "--proxy",
                                 "--socket-timeout",
                                 "--source-address",
                                 "--impersonate",
                                 "--xff",
                                 "--geo-verification-proxy",
                                 "--playlist-items",
                                 "--min-filesize",
                                 "--max-filesize",
                                 "--date",
                                 "--datebefore",
                                 "--dateafter",
                                 "--match-filters",
                                 "--match-filter",
                                 "--break-match-filters",
                                 "--max-downloads",
                                 "--age-limit",
                                 "--playlist-start",
                                 "--playlist-end",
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
                                 "--downloader",
                                 "--external-downloader",
                                 "--output-na-placeholder",
                                 "--trim-filenames",
                                 "--cookies-from-browser",
                                 "--convert-thumbnails",
                                 "--print",
                                 "--progress-template",
                                 "--progress-delta",
                                 "--encoding",
                                 "--add-headers",
                                 "--add-header",
                                 "--sleep-requests",
                                 "--sleep-interval",
                                 "--min-sleep-interval",
                                 "--max-sleep-interval",
                                 "--sleep-subtitles",
                                 "--referer",
                                 "--user-agent",
                                 "--format",
                                 "--format-sort",
                                 "--merge-output-format",
                                 "--sub-format",
                                 "--sub-langs",
                                 "--srt-lang",
                                 "--username",
                                 "--twofactor",
                                 "--netrc-location",
                                 "--ap-mso",
                                 "--ap-username",
                                 "--client-certificate",
                                 "--client-certificate-key",
                                 "--audio-format",
                                 "--audio-quality",
                                 "--remux-video",
                                 "--recode-video",
                                 "--parse-metadata",
                                 "--convert-subs",
                                 "--convert-sub",
                                 "--remove-chapters",
                                 "--sponsorblock-mark",
                                 "--sponsorblock-remove",
                                 "--sponsorblock-chapter-title",
                                 "--sponsorblock-api",
                                 "--extractor-retries",
                                 "--extractor-args",
                                 "--concat-playlist",
                                 "--fixup",
                                 "--metadata-from-title",
                                 "--compat-options",
                                 "--color",
                                 "--load-pages"})
            t.insert(QString::fromLatin1(name), 1);
        // Takes three separate words, a field, a pattern and a replacement, so the three words
        // after it are accepted as values.
        t.insert(QStringLiteral("--replace-in-metadata"), 3);
        return t;
    }();
    return table;
}

// Flags whose names begin other options' names: typed in full they are these, not abbreviations.
const QSet<QString>& exact_flags() {
    // Without its entry, "--netrc" would match the beginning of "--netrc-cmd" in the refused table
    // and be turned down as an abbreviation of it.
    static const QSet<QString> set = {QStringLiteral("--netrc"), QStringLiteral("--no-exec")};
    return set;
}

bool allowed_downloader(const QString& value) {
    // "NAME" or "PROTOCOLS:NAME"; a path would run any program.
    const QString name = value.section(QLatin1Char(':'), -1);
    // The whole name must match, including case. "m3u8:native" passes because only the part after
    // the last colon counts; "/opt/aria2c" and an empty value do not.
    return name == QLatin1String("aria2c") || name == QLatin1String("ffmpeg") ||
           name == QLatin1String("native");
}

QString refused_text(const QString& typed, const QString& canonical, Why why) {
    QString shown = QStringLiteral("\u201c%1\u201d").arg(typed);
    // The full name is added when the user typed something else: "--out=x" is shown with
    // (--output), while "--output=x" stands alone. Passing both texts to one arg() call fills them
    // in a single pass, so a "%2" inside the typed text is left as it is.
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
    // Leaves the switch for the return below, which gives the function a result on every path.
    case Why::Runs:
        break;
    }
    return QCoreApplication::translate(
               "orvella::ExtraArgs",
               "The engine option %1 is not allowed here: it runs a program or loads code.")
        .arg(shown);
}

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
    // Kept apart from word.isEmpty() so that an empty quoted value survives: "--referer ''" gives
    // two words, the second one empty.
    bool in_word = false;
    // A null QChar means outside quotes; otherwise it holds the quote character that must close
    // the current section.
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quote == QLatin1Char('\'')) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (quote == QLatin1Char('"')) {
            // Closing a quote does not end the word, so text that touches it is joined: a"b c"d
            // becomes the single word "ab cd". A backslash before any character other than the
            // four escapable ones is kept, so "\n" in double quotes stays two characters.
            if (c == quote)
                quote = QChar();
            else if (c == QLatin1Char('\\') && i + 1 < text.size() &&
                     QStringLiteral("\"\\$`").contains(text.at(i + 1)))
                word += text.at(++i);
            else
                word += c;
        } else if (c.isSpace()) {
            // Runs of blanks add nothing, since the first blank has already ended the word.
            if (in_word)
                words << word;
            word.clear();
            in_word = false;
        } else {
            // Set before the character is examined, so an opening quote counts as the start of a
            // word even if nothing follows inside it.
            in_word = true;
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quote = c;
            else if (c == QLatin1Char('\\')) {
                // A backslash at the very end of the text has nothing to keep and is dropped.
                if (i + 1 < text.size())
                    word += text.at(++i);
            } else
                word += c;
        }
    }
    // The words found so far are discarded as well, because it is unclear where the open quote was
    // meant to end.
    if (!quote.isNull())
        return std::nullopt;
    if (in_word)
        words << word;
    return words;
}

} // namespace

// Stops at the first word it refuses, putting that word in refused and the reason in error. The
// args list is filled before the words are checked, so it still holds every word after a refusal;
// a caller must look at error before using it. With an unclosed quote args is not filled at all.
// Blank text gives no words and passes.
ExtraArgs check_extra_args(const QString& text) {
    ExtraArgs result;
    const auto split = split_words(text);
    if (!split) {
        result.refused = text.trimmed();
        result.error =
            QCoreApplication::translate("orvella::ExtraArgs", "A quote is not closed in the engine options.");
        return result;
    }
    result.args = *split;
    // Returns a copy of the filled result, so a check can refuse and leave the function in one
    // statement. It leaves args alone, which the loop below is iterating over.
    const auto refuse = [&result](const QString& word, const QString& error) {
        result.refused = word;
        result.error = error;
        return result;
    };
    int values_due = 0;     // words still owed to the option before
    QString downloader_due; // the option whose next word names a downloader
    for (const QString& word : std::as_const(result.args)) {
        // Read before the count goes down, since the checks further on still need to know whether
        // this word was owed.
        const bool is_value = values_due > 0;
        if (is_value)
            --values_due;
        // Comes before the general value handling, which would let a word without a dash through
        // unchecked: "--downloader ./run" has to be refused here. The marker is cleared first, so
        // it applies to one word only.
        if (is_value && !downloader_due.isEmpty()) {
            downloader_due.clear();
            if (!allowed_downloader(word))
                return refuse(word, QCoreApplication::translate(
                                        "orvella::ExtraArgs",
                                        "The external downloader \u201c%1\u201d is not allowed here: "
                                        "only aria2c and ffmpeg can be used.")
                                        .arg(word));
            continue;
        }
        // A value that looks like an option is checked as one too: harmless values never do.
        if (word == QLatin1String("--") || word == QLatin1String("-") || !word.startsWith(QLatin1Char('-'))) {
            // Words without a leading dash are fine only as values. "-" and "--" are treated the
            // same way; to the engine, a "--" standing alone ends the options and makes the rest
            // addresses.
            if (is_value)
                continue;
            return refuse(word, bare_word_text(word));
        }
        if (word.startsWith(QLatin1String("--"))) {
            // Only the part before the first "=" is looked up, so further equals signs belong to
            // the value.
            const qsizetype eq = word.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? word : word.left(eq);
            QString canonical = name;
            const auto& refused = refused_long();
            const auto& valued = long_with_values();
            // A name typed in full skips the prefix search. This keeps "--print" usable although
            // the refused "--print-to-file" begins with it, and likewise "--client-certificate"
            // beside "--client-certificate-password".
            if (!refused.contains(name) && !valued.contains(name) && !exact_flags().contains(name)) {
                // The engine takes any unambiguous beginning of a long option.
                QStringList starts;
                // Refused options are searched first, and one match is enough even if the
                // abbreviation is ambiguous: "--co" fits "--config-location", "--config-locations"
                // and "--cookies".
                for (auto it = refused.cbegin(); it != refused.cend(); ++it)
                    if (it.key().startsWith(name))
                        starts << it.key();
                // QHash has no fixed order; sorting makes the message name the same option each
                // time, "--config-location" for "--co".
                starts.sort();
                if (!starts.isEmpty())
                    return refuse(word, refused_text(word, starts.first(), refused.value(starts.first())));
                QString only;
                int count = 0;
                for (auto it = valued.cbegin(); it != valued.cend(); ++it)
                    if (it.key().startsWith(name)) {
                        only = it.key();
                        ++count;
                    }
                // An abbreviation is expanded only when it fits a single option: "--sock 10"
                // becomes "--socket-timeout" and owes one value. "--sleep" fits several, so it
                // stays as typed and a separate word after it is refused as stray. A name found in
                // no table also stays as typed and is passed on.
                if (count == 1)
                    canonical = only;
            }
            // Catches refused options typed in full; abbreviated ones have already returned above.
            if (refused.contains(canonical))
                return refuse(word, refused_text(word, canonical, refused.value(canonical)));
            const bool downloader = canonical == QLatin1String("--downloader") ||
                                    canonical == QLatin1String("--external-downloader");
            // The value is part of this word, so no later word is awaited. The downloader check
            // therefore has to happen here: "--downloader=m3u8:ffmpeg" passes, a path does not.
            if (eq >= 0) {
                if (downloader && !allowed_downloader(word.mid(eq + 1)))
                    return refuse(word, QCoreApplication::translate(
                                            "orvella::ExtraArgs",
                                            "The external downloader \u201c%1\u201d is not allowed here: "
                                            "only aria2c and ffmpeg can be used.")
                                            .arg(word.mid(eq + 1)));
                continue;
            }
            // An option missing from the table owes 0 words, so whatever follows it must itself
            // begin with a dash.
            values_due = valued.value(canonical, 0);
            if (downloader)
                downloader_due = canonical;
            continue;
        }
        // Short options: several flags may share one dash; one taking a value ends the word.
        for (qsizetype i = 1; i < word.size(); ++i) {
            const QChar c = word.at(i);
            // Tested before short_with_value because letters such as o are in both tables. "-xo"
            // is refused at the o, and the message names "-o" while refused holds the whole word.
            if (refused_short().contains(c)) {
                const QString canonical = refused_short().value(c);
                return refuse(
                    word, refused_text(QStringLiteral("-") + c, canonical, refused_long().value(canonical)));
            }
            if (short_with_value().contains(c)) {
                // As the last letter, the option takes its value from the next word: "-xf best"
                // owes one word, and "best" is accepted.
                if (i == word.size() - 1)
                    values_due = 1;
                // The rest of the word is the value, so its letters must not be read as options:
                // in "-fbest" the loop stops at f.
                break;
            }
        }
    }
    return result;
}

} // namespace orvella
