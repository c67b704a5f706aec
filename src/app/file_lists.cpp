/*
 * Helpers that list, compare and format file paths as text, without resolving links or ".."
 * components.
 */
#include "app/file_lists.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "app/cleaner.h"

namespace orvella {

QString path_compare_key(const QString& path) {
#if defined(Q_OS_WIN)
    return QDir::toNativeSeparators(path).toLower();
#else
    return path;
#endif
}

QStringList files_below(const QString& folder) {
    QStringList files;
    // Subfolders are entered, but links to folders are not followed, which also rules out endless
    // loops.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The System filter lets in broken links and special files such as sockets; this test
        // drops them.
        if (it.fileInfo().isFile())
            files << it.filePath();
    }
    const Qt::CaseSensitivity cs =
#if defined(Q_OS_WIN)
        Qt::CaseInsensitive;
#else
        Qt::CaseSensitive;
#endif
    // Comparing whole strings would put "a-b/c" before "a/b", because "-" sorts before "/". By
    // component "a" comes before "a-b", so a folder's contents stay together.
    std::sort(files.begin(), files.end(), [cs](const QString& a, const QString& b) {
        const QStringList pa = QDir::fromNativeSeparators(a).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QStringList pb = QDir::fromNativeSeparators(b).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < std::min(pa.size(), pb.size()); ++i) {
            const int c = QString::compare(pa[i], pb[i], cs);
            if (c != 0)
                return c < 0;
        }
        return pa.size() < pb.size();
    });
    return files;
}

QString path_extension(const QString& path) {
    return extension_with_dot(QFileInfo(path).fileName()).mid(1).toLower();
}

// "/a//./b/" becomes "/a/b", and ".." is kept. A relative path with nothing left, such as "./",
// becomes ".", while an empty path stays empty.
QString normal_path_form(const QString& path) {
    if (path.isEmpty())
        return {};
    const QString slashed = QDir::fromNativeSeparators(path);
    const bool absolute = slashed.startsWith(QLatin1Char('/'));
    QStringList parts;
    for (const QString& part : slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String("."))
            parts << part;
    }
    QString result = (absolute ? QStringLiteral("/") : QString()) + parts.join(QLatin1Char('/'));
    if (result.isEmpty())
        result = QStringLiteral(".");
    return QDir::toNativeSeparators(result);
}

QString extension_patterns(const QSet<QString>& extensions) {
    QStringList sorted(extensions.begin(), extensions.end());
    // A set has no stable order, so sorting keeps the pattern text the same from run to run.
    sorted.sort();
    for (QString& ext : sorted)
        ext.prepend(QStringLiteral("*."));
    return sorted.join(QLatin1Char(' '));
}

} // namespace orvella
