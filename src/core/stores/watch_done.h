#pragma once
// The files a watch folder has converted, kept beside the history so that a restart never converts
// one of them again.

#include <QString>

namespace orvella {

/// `watch-done.json`: for each converter ("audio", "video") the files converted from its watch
/// folder, with the size and modification time they had. A file replaced by another of the same
/// name counts as new. Every change is read, merged and written at once, so two pages share it.
class WatchDoneStore {
public:
    /// watch-done.json in the per-user folder, beside the history.
    static QString default_path();

    explicit WatchDoneStore(QString path = default_path());

    /// Whether converter `kind` has converted `file` as it is now.
    bool contains(const QString& kind, const QString& file) const;
    /// Remembers that converter `kind` converted `file`; false when the file could not be written.
    bool add(const QString& kind, const QString& file);

    const QString& path() const { return _path; }

private:
    QString _path;
};

} // namespace orvella
