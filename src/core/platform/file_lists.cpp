/*
 * Orders, lists and rewrites file paths, mostly as plain text; only the folder listing walks the
 * disk. A listing is sorted by natural_less, which splits each path into components and hands them
 * pair by pair to natural_compare. The other helpers stand alone, and no state is kept between
 * calls.
 */
#include "core/platform/file_lists.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "core/text/cleaner.h"

namespace orvella {

QString path_compare_key(const QString& path) {
#if defined(Q_OS_WIN)
    // The folded form is for comparing only: "C:/Music/A.wav" becomes "c:\music\a.wav", which is
    // no longer the spelling on disk.
    return QDir::toNativeSeparators(path).toLower();
#else
    return path;
#endif
}

namespace {

// Compares two names in chunks: runs of digits by value, the rest without regard to case.
int natural_compare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Leading zeros do not count; then the longer number is the larger.
            qsizetype si = i;
            qsizetype sj = j;
            // Stopping before the last digit leaves "000" as "0", so a run of zeros still has a
            // digit to compare.
            while (si + 1 < ei && a[si] == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && b[sj] == QLatin1Char('0'))
                ++sj;
            // Lengths stand in for size, so no run is converted to an integer and long ones cannot
            // overflow: "2" against "10" is 1 digit against 2, hence smaller.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            // With equal lengths, text order of the digits is their numeric order.
            const int c = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const int c = QString::compare(QString(a[i]), QString(b[j]), Qt::CaseInsensitive);
        if (c != 0)
            return c;
        ++i;
        ++j;
    }
    // All shared characters matched, so the name that ends first sorts first: "Track" before
    // "Track 2".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return 0;
}

} // namespace

bool natural_less(const QString& a, const QString& b) {
    const QStringList pa = QDir::fromNativeSeparators(a).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList pb = QDir::fromNativeSeparators(b).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::min(pa.size(), pb.size()); ++i) {
        // "Track 01" and "Track 1" tie here; the exact comparison then puts "Track 01" first, as
        // '0' sorts before '1'.
        int c = natural_compare(pa[i], pb[i]);
        if (c == 0)
            c = pa[i].compare(pb[i]); // a stable order for names that differ only in case or zeros
        if (c != 0)
            return c < 0;
    }
    // Equal up to the shorter path: a folder comes before what lies in it, and identical paths
    // give false, as std::sort requires.
    return pa.size() < pb.size();
}

QStringList list_folder(const QString& folder, bool recursive) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    const QString root = QDir(folder).absolutePath();
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The iterator also yields folders, which are dropped here.
        if (!info.isFile())
            continue;
        // Hidden entries are not listed, and neither is anything inside a hidden folder.
        const QString relative = QDir(root).relativeFilePath(info.absoluteFilePath());
        // Only the parts below the root are tested, so a root that itself lies in a hidden folder
        // can still be listed.
        const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (std::any_of(parts.begin(), parts.end(),
                        [](const QString& p) { return p.startsWith(QLatin1Char('.')); }))
            continue;
        files << it.filePath();
    }
    std::sort(files.begin(), files.end(), natural_less);
    return files;
}

QString mirrored_output_dir(const QString& src, const QString& source_root, const QString& output_root) {
    const QString from = QDir(source_root).absolutePath();
    const QString folder = QFileInfo(src).absolutePath();
    const QString relative = QDir(from).relativeFilePath(folder);
    // Climbing out of the root, or an absolute result (another drive on Windows), means the source
    // is outside it. Testing for "../" with its slash keeps a folder named "..extras" inside. For
    // root "/in", source "/in/a/b/x.wav" gives "a/b", and output root "/out" becomes "/out/a/b".
    if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..") ||
        relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return output_root;
    return QDir::cleanPath(QDir(output_root).filePath(relative));
}

QString path_extension(const QString& path) {
    return extension_with_dot(QFileInfo(path).fileName()).mid(1).toLower();
}

QString normal_path_form(const QString& path) {
    if (path.isEmpty())
        return {};
    const QString slashed = QDir::fromNativeSeparators(path);
    const bool absolute = slashed.startsWith(QLatin1Char('/'));
    QStringList parts;
    for (const QString& part : slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // ".." is kept, since dropping it with its parent could name another place when that
        // parent is a link.
        if (part != QLatin1String("."))
            parts << part;
    }
    QString result = (absolute ? QStringLiteral("/") : QString()) + parts.join(QLatin1Char('/'));
    // Nothing is left of input such as "./", which still means the current folder.
    if (result.isEmpty())
        result = QStringLiteral(".");
    return QDir::toNativeSeparators(result);
}

QString extension_patterns(const QSet<QString>& extensions) {
    // A QSet has no fixed order; sorting gives the same text each time, "*.mp3 *.wav" for wav and
    // mp3.
    QStringList sorted(extensions.begin(), extensions.end());
    sorted.sort();
    for (QString& ext : sorted)
        ext.prepend(QStringLiteral("*."));
    return sorted.join(QLatin1Char(' '));
}

} // namespace orvella
