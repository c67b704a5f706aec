#pragma once
// The download archive: the engine's list of what was downloaded ("extractor id", one a line),
// kept per mode beside the history and seeded once from the folder of earlier versions. While an
// item downloads, a lock in "<archive>.running/" claims it, so that every window and the command
// line download each item once.

#include <memory>

#include <QJsonObject>
#include <QLockFile>
#include <QSet>
#include <QString>

namespace orvella {

/// The archive of audio or video downloads in `folder`; empty: the per-user folder, beside the history.
QString archive_file(bool audio_only, const QString& folder = QString());

/// Folder of the download archives of earlier versions, read once to seed the new ones.
QString legacy_archive_dir();
/// Makes the archive's folder and seeds the archive once from the one of the same name an earlier
/// version kept in `legacy_archive_dir()`. False when the folder or the file cannot be written, or
/// the earlier file cannot be read.
bool prepare_archive(const QString& path);

/// The line a download archive holds for an information record: "<extractor key, lower case> <id>";
/// empty when the record has no id.
QString archive_line(const QJsonObject& info);
/// The lines of a download archive; empty when there is none.
QSet<QString> read_archive_keys(const QString& path);
/// Takes `line` out of the archive, under the archive's lock: a file that failed its check must
/// not count as downloaded.
void forget_archive_line(const QString& archive, const QString& line);

/// The claim on the item `line` of `archive` while one download fetches it; not yet locked.
std::unique_ptr<QLockFile> archive_item_lock(const QString& archive, const QString& line);

} // namespace orvella
