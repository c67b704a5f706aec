#pragma once
// A watch folder: media files that arrive in it are handed out for conversion once they have
// stopped growing. GUI (or main) thread only.

#include <functional>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include "core/stores/watch_done.h"

class QTimer;

namespace orvella {

/// Looks at a folder (and its subfolders when asked) every second. A file with one of the accepted
/// extensions that has not changed size or time for the settle time, and that this converter has not
/// converted before, is handed out once through `file_ready`. Hidden files are never taken.
class FolderWatcher : public QObject {
    Q_OBJECT

public:
    /// `kind` names the converter in the store of converted files ("audio", "video").
    FolderWatcher(QString kind, QSet<QString> extensions, WatchDoneStore store, QObject* parent = nullptr);
    ~FolderWatcher() override;

    /// Why converted files of watched folder `watched` may not be written to `output`, or empty when
    /// they may: the watched folder must exist, and the output may be neither it nor inside it.
    static QString folder_problem(const QString& watched, const QString& output);

    /// How long a file must stay unchanged before it is taken (5 s unless set).
    void set_settle_ms(int ms) { _settle_ms = ms; }
    /// How often the folder is looked at (1 s unless set).
    void set_poll_ms(int ms);
    /// The monotonic clock (milliseconds) that the settle time is measured on; a steady clock unless set.
    void set_clock(std::function<qint64()> now_ms);

    /// Watches `folder` from now on (looked at once at once); the count starts again.
    void start(const QString& folder, bool subfolders);
    void stop();
    bool watching() const;
    QString folder() const { return _folder; }
    bool subfolders() const { return _subfolders; }

    /// A handed-out file was converted: remembered for good and counted.
    void mark_converted(const QString& file);
    /// Files converted since `start`.
    int converted() const { return _converted; }

signals:
    /// A file that has stopped growing and was not converted before.
    void file_ready(const QString& path);
    /// The count of converted files changed.
    void converted_changed(int count);
    /// One look at the folder has ended (after any `file_ready` it gave).
    void scanned();

private:
    struct Seen {
        qint64 size = -1;
        qint64 modified = 0;
        qint64 changed_at = 0; // on the clock, when the last change was seen
    };

    void _scan();

    const QString _kind;
    const QSet<QString> _extensions;
    WatchDoneStore _store;
    QTimer* _timer = nullptr;
    QString _folder;
    bool _subfolders = false;
    int _settle_ms = 5000;
    std::function<qint64()> _now_ms;
    int _converted = 0;
    QHash<QString, Seen> _pending;                     // compare key -> what was seen last
    QHash<QString, std::pair<qint64, qint64>> _handed; // compare key -> size and time when handed out
};

} // namespace orvella
