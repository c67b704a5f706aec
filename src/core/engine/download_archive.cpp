/*
 * Keeps text files of downloaded items, one key a line, and the locks around them. The string from
 * archive_line is the key throughout: read_archive_keys returns such lines, forget_archive_line
 * removes one, and archive_item_lock hashes one into a lock file name. Two kinds of lock are used:
 * a short one for rewriting an archive, and one for each item. prepare_archive has to run before
 * anything creates the archive, because an existing file is never seeded.
 */
#include "core/engine/download_archive.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QList>
#include <QSaveFile>
#include <QStringDecoder>

#include "core/platform/atomic_file.h"
#include "core/platform/environment.h"

namespace orvella {

namespace {

constexpr qint64 MAX_ARCHIVE_BYTES = 64 * 1024 * 1024;
constexpr int ARCHIVE_LOCK_WAIT_MS = 5000;

} // namespace

QString archive_file(bool audio_only, const QString& folder) {
    return (folder.isEmpty() ? user_config_dir() : folder) +
           (audio_only ? QStringLiteral("/archive_audio.txt") : QStringLiteral("/archive_video.txt"));
}

QString legacy_archive_dir() {
    return QDir::homePath() + QStringLiteral("/.config/orvella-yt-downloader");
}

bool prepare_archive(const QString& path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QString legacy = legacy_archive_dir() + QLatin1Char('/') + info.fileName();
    // An existing archive is left alone, so lines taken out of it later do not come back from the
    // old file. Having no old file is a success too.
    if (QFileInfo::exists(path) || !QFileInfo(legacy).isFile())
        return true;
    QFile source(legacy);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(source.readAll());
    if (utf8.hasError())
        return false;
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // half-seeded archive that would block the next attempt.
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (target.write(bytes) != bytes.size()) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

QString archive_line(const QJsonObject& info) {
    QString extractor = info.value(QStringLiteral("extractor_key")).toString();
    if (extractor.isEmpty())
        extractor = info.value(QStringLiteral("ie_key")).toString();
    const QJsonValue id = info.value(QStringLiteral("id"));
    // A numeric id is turned into an integer first: as a double, 1234567890 would print as
    // "1.23457e+09" and match no line.
    const QString id_text = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
    if (extractor.isEmpty() || id_text.isEmpty())
        return {};
    return extractor.toLower() + QLatin1Char(' ') + id_text;
}

QSet<QString> read_archive_keys(const QString& path) {
    QSet<QString> keys;
    QFile file(path);
    // An archive above 64 MiB reads as empty, just like a missing one.
    if (file.size() > MAX_ARCHIVE_BYTES || !file.open(QIODevice::ReadOnly))
        return keys;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty())
            keys.insert(line);
    }
    return keys;
}

void forget_archive_line(const QString& archive, const QString& line) {
    if (archive.isEmpty() || line.isEmpty())
        return;
    const QByteArray wanted = line.toUtf8();
    // Other downloads of the program may be taking lines out at the same time.
    QLockFile lock(archive + QStringLiteral(".lock"));
    if (!lock.tryLock(ARCHIVE_LOCK_WAIT_MS))
        return;
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    QByteArray kept;
    bool found = false;
    for (const QByteArray& l : lines) {
        // Comparing trimmed lines lets one that ends in a carriage return match as well, and every
        // duplicate of the key goes.
        if (l.trimmed() == wanted) {
            found = true;
            continue;
        }
        // Splitting "a\nb\n" gives a last empty piece; skipping it keeps the file from gaining a
        // blank line at each rewrite.
        if (!l.isEmpty())
            kept += l + '\n';
    }
    if (found)
        save_atomically(archive, kept);
}

std::unique_ptr<QLockFile> archive_item_lock(const QString& archive, const QString& line) {
    // Beside the archive, so that every window and the command line see it.
    const QString folder = archive + QStringLiteral(".running");
    QDir().mkpath(folder);
    // The hash gives a fixed-length name of hex digits, whatever characters the id holds, such as
    // a slash.
    const QByteArray hash = QCryptographicHash::hash(line.toUtf8(), QCryptographicHash::Sha1).toHex();
    auto lock = std::make_unique<QLockFile>(folder + QLatin1Char('/') + QString::fromLatin1(hash) +
                                            QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // held for as long as the download takes
    return lock;
}

} // namespace orvella
