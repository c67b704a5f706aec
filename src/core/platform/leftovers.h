#pragma once
// What runs that ended without tidying up (a crash, a kill, a power cut) left on disk.

#include <QSet>
#include <QString>
#include <QStringList>

namespace orvella {

/// The pid-marked prefix of a temporary file or folder of this process: "orvella-<kind>-<pid>-".
/// A later start removes those whose process is gone.
QString temp_prefix(const QString& kind);

/// Removes, from `folders`, the staging folders of downloads (".orvella-download-*") that are not in
/// `kept` and the partial outputs of conversions (".name.part-XXXXXX.ext") untouched for
/// `idle_secs`; and from the temporary folder, the pid-marked files and folders of processes that
/// are gone. Returns how many entries were removed.
int remove_leftovers(const QStringList& folders, const QSet<QString>& kept, qint64 idle_secs = 600);

} // namespace orvella
