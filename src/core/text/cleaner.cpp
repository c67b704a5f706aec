/*
 * Strips advertising tags from media titles and gives files their final names without replacing
 * existing ones. A TitleCleaner compiles its tags to patterns once; clean() blanks out the tags
 * and then runs fixed tidying steps over the brackets, separators and spaces left behind.
 * rename_with_cleanup() applies this to a file on disk. It and move_to_free_name() both look for
 * an unused name and leave the last word to rename_no_replace(), which fails if the target has
 * appeared meanwhile. Extensions are set aside before a name is changed and put back afterwards.
 */
#include "core/text/cleaner.h"

#include <algorithm>
#include <cerrno>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_MACOS)
#include <stdio.h>
#else
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvella {

// The order here matters only between tags of equal length, as TitleCleaner sorts the longer ones
// to the front.
const QStringList DEFAULT_CLEAN_TAGS = {
    QStringLiteral("Official Music Video"),
    QStringLiteral("Official Video"),
    QStringLiteral("Official Lyrics Video"),
    QStringLiteral("Official Lyric Video"),
    QStringLiteral("Official Live Video"),
    QStringLiteral("Official Visualizer"),
    QStringLiteral("Music Video"),
    QStringLiteral("Lyric Video"),
    QStringLiteral("Lyrics Video"),
    QStringLiteral("Official Audio"),
    QStringLiteral("Audio"),
    QStringLiteral("Topic"),
    QStringLiteral("Full Album"),
    QStringLiteral("Album Stream"),
    QStringLiteral("Live Performance"),
    QStringLiteral("Live Session"),
    QStringLiteral("Acoustic Version"),
    QStringLiteral("Official Acoustic"),
    QStringLiteral("Visualizer"),
    QStringLiteral("HD"),
    QStringLiteral("HQ"),
    QStringLiteral("4K"),
    QStringLiteral("MV"),
    QStringLiteral("Video Lirik"),
    QStringLiteral("Lirik Video"),
    QStringLiteral("Lirik Lagu"),
    QStringLiteral("Lirik"),
    QStringLiteral("Video Klip"),
    QStringLiteral("Musik Video"),
    QStringLiteral("Audio Visual"),
    QStringLiteral("Lagu Resmi"),
    QStringLiteral("Resmi"),
    QStringLiteral("Versi Akustik"),
    QStringLiteral("Live"),
};

namespace {

// \s must mean any Unicode white space, and $ the very end of the text (PCRE's $ would also
// match before a final line break), so every pattern is written with \z and compiled with UCP.
QRegularExpression compile(const QString& pattern, bool case_insensitive) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (case_insensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(pattern, options);
    // Compiles the pattern now rather than on first use, as it will be run on many titles.
    re.optimize();
    return re;
}

// One replacement made on the whole title. The steps build on each other, so their order is part
// of the result.
struct Tidy {
    QRegularExpression re;
    QString replacement;
    bool trim_after;
};

const std::vector<Tidy>& tidy_steps() {
    static const std::vector<Tidy> steps = [] {
        // Text for the inside of a character class: pipe, slash, comma, both long dashes and the
        // hyphen, which is escaped so that it cannot form a range.
        const QString seps = QStringLiteral("\\|\\/,\u2013\u2014\\-");
        std::vector<Tidy> s;
        const auto add = [&s](const QString& pattern, const QString& replacement, bool trim) {
            s.push_back({compile(pattern, false), replacement, trim});
        };
        // Cuts a bracket that is never closed, together with what follows: "Song (feat" becomes
        // "Song ". The next step does the same for a closing bracket without an opening one at the
        // front.
        add(QStringLiteral("[\\[\\(][^\\[\\]\\(\\)]*\\z"), QString(), false);
        add(QStringLiteral("^[^\\[\\]\\(\\)]*[\\]\\)]"), QString(), false);
        add(QStringLiteral("\\s+[\\[\\(]\\s*\\z"), QString(), false);
        add(QStringLiteral("^\\s*[\\]\\)]\\s+"), QString(), false);
        add(QStringLiteral("\\s+"), QStringLiteral(" "), true);
        // Needs at least two separators in a row, as left when a tag between them is gone: "Artist
        // - | Song" becomes "Artist - Song". A single one, as in "AC/DC", is not touched.
        add(QStringLiteral("(?:\\s*[") + seps + QStringLiteral("]\\s*){2,}"), QStringLiteral(" - "), false);
        // Removes separators, colons and spaces left hanging at the end, then those at the start:
        // "Song -" becomes "Song".
        add(QStringLiteral("[\\s") + seps + QStringLiteral(":]+\\z"), QString(), false);
        add(QStringLiteral("^[\\s") + seps + QStringLiteral(":]+"), QString(), true);
        // An empty pair can go from the middle of a title and leave two spaces side by side, which
        // is why the white space step is repeated after it.
        add(QStringLiteral("\\[\\s*\\]|\\(\\s*\\)"), QString(), true);
        add(QStringLiteral("\\s+"), QStringLiteral(" "), true);
        return s;
    }();
    return steps;
}

qsizetype code_points(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Counts each unit except the second half of a surrogate pair, so an emoji counts as one.
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++n;
    }
    return n;
}

} // namespace

QString extension_with_dot(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers no dot at all (-1), a leading dot as in ".hidden", and a final dot. "a.tar.gz" gives
    // ".gz".
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot);
}

QStringList parse_tag_list(const QString& raw) {
    QStringList tags;
    for (const QString& piece : raw.split(QLatin1Char(','))) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            tags << tag;
    }
    return tags;
}

// `_tags` keeps the list as given, because clean_title() compares it with the next caller's list;
// `ordered` is only the working copy without empty or repeated tags. Longer tags must run first:
// if "Music Video" went before "Official Music Video", a stray "Official" would stay in the title.
TitleCleaner::TitleCleaner(const QStringList& tags)
    : _tags(tags) {
    QStringList ordered;
    for (const QString& tag : tags) {
        if (!tag.isEmpty() && !ordered.contains(tag))
            ordered << tag;
    }
    // Longest first; tags of equal length keep the order of the list.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const QString& a, const QString& b) { return code_points(a) > code_points(b); });

    // Neither piece can cross a bracket, so a match stays within one bracketed group.
    const QString open = QStringLiteral("[\\[\\(][^\\[\\]\\(\\)]*?");
    const QString inner = QStringLiteral("[^\\[\\]\\(\\)]*?");
    // Each tag adds exactly five tag patterns and one presence pattern. clean() finds them by that
    // stride, so the number must change in both places together.
    _tag_patterns.reserve(static_cast<size_t>(ordered.size()) * 5);
    _presence.reserve(static_cast<size_t>(ordered.size()));
    for (const QString& tag : std::as_const(ordered)) {
        const QString t = QRegularExpression::escape(tag);
        // Takes out the whole group around the tag, extra words included: "(Official Video 2020)"
        // disappears.
        _tag_patterns.push_back(compile(open + t + inner + QStringLiteral("[\\]\\)]"), true));
        // For a group cut off by the end of the title, such as "[Official Video" without its
        // closing bracket.
        _tag_patterns.push_back(compile(open + t + inner + QStringLiteral("\\s*\\z"), true));
        _tag_patterns.push_back(compile(open + t + inner, true));
        // Matches a tag set apart by a space, hyphen, pipe or an end of the title, and takes those
        // neighbours along. The space that clean() puts in keeps the words on both sides apart.
        _tag_patterns.push_back(
            compile(QStringLiteral("(?:^|[\\s\\-|])(?:") + t + QStringLiteral(")(?:[\\s\\-|]|\\z)"), true));
        // Anywhere else, but never out of a longer word: "Live" stays in "Oliver" and "Alive".
        _tag_patterns.push_back(compile(QStringLiteral("(?<![\\p{L}\\p{M}\\p{N}])(?:") + t +
                                            QStringLiteral(")(?![\\p{L}\\p{M}\\p{N}])"),
                                        true));
        _presence.push_back(compile(t, true));
    }
}

// "Artist - Song (Official Video) [HD]" loses the first group, then the second, and the tidying
// steps trim the spaces left, giving "Artist - Song". The result can be empty when the title was
// nothing but tags.
QString TitleCleaner::clean(const QString& title) const {
    QString text = title;
    const QString space = QStringLiteral(" ");
    // Every pattern of a tag contains the tag itself, so a tag absent from the text so far
    // is skipped without running its five patterns.
    for (size_t i = 0; i + 4 < _tag_patterns.size(); i += 5) {
        if (!_presence[i / 5].match(text).hasMatch())
            continue;
        for (size_t k = i; k < i + 5; ++k)
            text.replace(_tag_patterns[k], space);
    }
    for (const Tidy& step : tidy_steps()) {
        text.replace(step.re, step.replacement);
        if (step.trim_after)
            text = text.trimmed();
    }
    return text;
}

QString clean_title(const QString& title, const QStringList& tags) {
    // Callers clean many titles with one tag list: keep the last compiled list per thread.
    thread_local std::optional<TitleCleaner> cached;
    // The lists must match in content and order. Callers that switch between two lists on one
    // thread compile anew at each switch.
    if (!cached || cached->tags() != tags)
        cached.emplace(tags);
    return cached->clean(title);
}

// Refusing an existing target is left to the system call, so no other program can create the file
// between a check and the move. No branch copies data: both paths must lie on the same file
// system.
bool rename_no_replace(const QString& from, const QString& to) {
#if defined(Q_OS_WIN)
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()), 0) != 0;
#elif defined(Q_OS_MACOS)
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    return renamex_np(a.constData(), b.constData(), RENAME_EXCL) == 0;
#else
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
#if defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These codes mean that the kernel or file system does not support the call or its flag. Other
    // errors, such as an existing target, are final and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
#endif
    // File systems without renameat2: a hard link also refuses an existing target.
    if (::link(a.constData(), b.constData()) != 0)
        return false;
    // At this point the file has both names. If the old one cannot be removed, the new one is
    // taken away again, so a failure leaves the file as it was.
    if (::unlink(a.constData()) != 0) {
        ::unlink(b.constData());
        return false;
    }
    return true;
#endif
}

// Returns the new path only when the file was renamed; nullopt stands both for nothing to do and
// for a failed rename.
std::optional<QString> rename_with_cleanup(const QString& path, const std::optional<QStringList>& tags) {
    if (!tags || tags->isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;

    const QString name = info.fileName();
    const QString ext = extension_with_dot(name);
    const QString stem = name.left(name.size() - ext.size());
    QString cleaned = clean_title(stem, *tags);
    // Dots the cleaning leaves at the front would hide the file.
    while (cleaned.startsWith(QLatin1Char('.')))
        cleaned = cleaned.mid(1).trimmed();
    // A title made only of tags keeps its name rather than becoming the hidden ".mp4".
    if (cleaned == stem || cleaned.isEmpty())
        return std::nullopt;

    const QDir folder = info.absoluteDir();
    const QString own = info.absoluteFilePath();
    // The file's own path must not count as taken by another file. On Windows the comparison
    // ignores case, since there a name differing only in case finds the same file.
    const auto same_file = [&own](const QString& candidate) {
#if defined(Q_OS_WIN)
        return QString::compare(QDir::cleanPath(candidate), QDir::cleanPath(own), Qt::CaseInsensitive) == 0;
#else
        return QDir::cleanPath(candidate) == QDir::cleanPath(own);
#endif
    };
    QString target = folder.filePath(cleaned + ext);
    // Tries "Song.mp4", "Song (1).mp4", "Song (2).mp4" and so on. It also stops at the file's own
    // name, in which case there is nothing to rename.
    for (int counter = 1; QFileInfo::exists(target) && !same_file(target); ++counter)
        target = folder.filePath(QStringLiteral("%1 (%2)%3").arg(cleaned).arg(counter).arg(ext));
    if (same_file(target))
        return std::nullopt;
    // A name taken since the loop above makes this fail; no further number is tried here, unlike
    // in move_to_free_name().
    if (!rename_no_replace(own, target))
        return std::nullopt;
    return target;
}

QString name_or_address_part(const QString& name, const QString& url) {
    // Splits at the last dot even when it comes first: ".mp4" must count here as an extension
    // without a stem, while extension_with_dot() would return nothing for it.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    if (!name.left(name.size() - ext.size()).trimmed().isEmpty())
        return name;
    const QUrl address(url);
    // The last part of the address's path supplies the stem only: the name ".mp4" with an address
    // ending in "/clip.webm" gives "clip.mp4". The host, then "download", step in when that part
    // is blank.
    QString part = address.fileName(QUrl::FullyDecoded);
    part = part.left(part.size() - extension_with_dot(part).size()).trimmed();
    if (part.isEmpty())
        part = address.host().isEmpty() ? QStringLiteral("download") : address.host();
    return part + ext;
}

QStringList discover_new_files(const QString& outdir, double start_ts, const QSet<QString>& extensions) {
    QStringList found;
    if (!QFileInfo(outdir).isDir())
        return found;
    // `start_ts` is in seconds since the epoch. The second of slack admits files whose stored time
    // is rounded down: with a start of 100.0, a file stamped 99.5 is still found.
    const double cutoff = start_ts - 1.0;
    // Lists this folder only, without its subfolders and in no set order.
    QDirIterator it(outdir, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile())
            continue;
        const QString name = info.fileName();
        // `extensions` must hold lower-case names without the dot: "Clip.MP4" is looked up as
        // "mp4".
        const QString ext = extension_with_dot(name).mid(1).toLower();
        if (ext.isEmpty() || !extensions.contains(ext))
            continue;
        const QDateTime mtime = info.lastModified();
        if (!mtime.isValid())
            continue;
        if (static_cast<double>(mtime.toMSecsSinceEpoch()) / 1000.0 >= cutoff)
            found << info.filePath();
    }
    return found;
}

namespace {

// The stem cut back, whole characters only, until stem and tail fit the name limit.
QString fitted_name(QString stem, const QString& tail) {
    // The limit is in UTF-8 bytes, not characters, so a stem in a non-Latin script is cut sooner.
    // If the tail alone fills the limit, the stem is dropped entirely.
    const qsizetype room = MAX_FILE_NAME_BYTES - tail.toUtf8().size();
    while (!stem.isEmpty() && stem.toUtf8().size() > room) {
        // Removes one UTF-16 unit. If that was the second half of a pair, the first half is now at
        // the end and has to go as well.
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + tail;
}

} // namespace

std::optional<QString> move_to_free_name(const QString& from, const QString& folder, const QString& name) {
    const QDir dir(folder);
    const QString ext = extension_with_dot(name);
    const QString stem = name.left(name.size() - ext.size());
    // A name taken at the moment of the move is skipped too: the move itself never replaces.
    for (int counter = 0; counter < 10000; ++counter) {
        // The number belongs to the tail, so shortening a long stem never cuts it off: the first
        // try ends in ".mp4", the next in " (1).mp4".
        const QString tail = counter == 0 ? ext : QStringLiteral(" (%1)%2").arg(counter).arg(ext);
        const QString target = dir.filePath(fitted_name(stem, tail));
        if (QFileInfo::exists(target))
            continue;
        if (rename_no_replace(from, target))
            return target;
        // Tells the two kinds of failure apart. If the target exists now, another program took the
        // name and the next number is tried; if not, further names would not help.
        if (!QFileInfo::exists(target))
            return std::nullopt; // not a taken name: the move itself failed
    }
    return std::nullopt;
}

} // namespace orvella
