#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include "core/platform/json_file.h"

namespace orvella {

/// Where one queued address stands.
enum class ItemState {
    Waiting,
    Inspecting,
    Downloading,
    PostProcessing,
    Done,
    Skipped,
    Failed,
    Cancelled,
    Interrupted,
    Paused, // the site pushed back; tried again after a pause
    // Another window (same home, another runtime folder) downloads it; never saved as such: the
    // file keeps what that window wrote.
    Elsewhere,
};

/// The state's name in the queue file ("waiting", "post-processing", ...).
QString state_name(ItemState state);
/// The state of a name in the queue file; nothing for an unknown name.
std::optional<ItemState> state_from_name(const QString& name);

/// The rate of a running download as the engine last gave it.
struct TransferRate {
    double speed = 0;          // bytes per second; 0: none given yet
    std::optional<double> eta; // seconds left
};

/// One queued address and what became of it.
struct QueueItem {
    quint64 id = 0; // unique within the queue file, kept across restarts
    QString url;
    ItemState state = ItemState::Waiting;
    int percent = 0;
    QString detail; // what the row says after the state: speed, phase, file name
    QString error;  // the engine's whole error text of a failed item
    QStringList files;
    qint64 added = 0;    // milliseconds since the epoch
    bool again = false;  // asked for again on purpose: the download archive must not skip it
    QString staging;     // the folder the engine downloads it into, kept so that a restart resumes
    QVariantMap options; // Downloader options of its own (a subscription's); empty: the page's
    QString source;      // the subscription it came from, shown as "from <title>"
    // Choices of the item's options dialog; empty: the page's.
    QString format_id;               // the site's format
    bool format_needs_audio = false; // a picture-only format, merged with the best sound
    QString playlist_items;          // chosen entries, such as "1-3,7"
    QString name_template;           // file-name template of this item
    QString summary;                 // "720p · mp4 · 3 of 12 entries", shown below the address
    QString compat;                  // codec preference of its own (COMPAT_*); empty: the page's
    bool live_from_start = false;    // a live stream recorded from its start where the site keeps it
    TransferRate rate;               // of the running download; not saved
    // A playlist whose entries run in lanes: the entries finished (saved, so that a restart or a
    // retry runs only the rest) and one line per entry while it runs (not saved).
    QList<int> entries_done;
    QStringList entry_lines;
    bool live = false;      // the engine found a live stream; not saved
    bool scheduled = false; // the engine waits for a stream to begin; not saved
};

/// The choices of an item's options dialog, as the queue keeps them.
struct ItemChoices {
    QString format_id;
    bool format_needs_audio = false;
    QString playlist_items;
    QString name_template;
    QString summary;
    QString compat; // empty: the page's
    bool live_from_start = false;
};

/// "Merging…", "Extracting audio…", "Embedding…" for an engine post-processor's name.
QString postprocessor_phase(const QString& postprocessor);
/// "45% · 1.2 MB/s · ETA 0:12 · entry 3 of 50" for a download progress event of the engine, with
/// the event's "note" last.
QString download_detail(const QJsonObject& event);
/// The same, with the speed and time left of `last` standing in for those the event lacks (the
/// engine leaves them out now and then); `last` takes the event's own when it has them.
QString download_detail(const QJsonObject& event, TransferRate& last);
/// "entry 3 of 50" for an event of a playlist's entry; empty for a single address.
QString playlist_entry_text(const QJsonObject& event);
/// The state line of a row: "Waiting", "Downloading 45% · …", "Failed: … — hint".
QString state_line(const QueueItem& item);

/// Result of reading the queue file.
struct QueueLoad : StoreLoad {
    QList<QueueItem> items;
    quint64 next_id = 0; // the file's next free item id; 0: an older file without ids
    bool changed = false; // items that were running became interrupted
};

/// Reads a queue file. Items that were running become interrupted. A damaged file, another
/// version or text that is not UTF-8 is copied aside first.
QueueLoad queue_load(const QString& path);
/// Writes `items` atomically under the lock the history uses, merged with what another copy of the
/// program saved meanwhile: items on disk that are neither among `items` nor in `removed` are kept
/// after them. False when the lock or the write failed; nothing was changed then.
/// `next_id`: the next free item id, kept so that an id is never given twice (0: after the items').
bool queue_save_merged(const QString& path, const QList<QueueItem>& items, const QSet<QString>& removed,
                       quint64 next_id = 0);
/// Writes the items atomically; false when the file could not be written.
bool queue_save(const QString& path, const QList<QueueItem>& items, quint64 next_id = 0);

/// The download queue shown by the Downloader page: one row per address, in order, no address
/// twice. Saved to its file on every change of state, progress at most once a second.
/// GUI thread only.
class DownloadQueue : public QAbstractListModel {
    Q_OBJECT

public:
    enum Roles {
        AddressLineRole = Qt::UserRole + 1, // the short address line of the row
        UrlRole,
        StateRole, // ItemState as int
        IdRole,
        EntriesRole, // QStringList: the lines of a playlist's entries, empty for a single address

        LiveRole, // bool: the address is a live stream
    };

    /// `path` empty: nothing is saved.
    explicit DownloadQueue(QString path = QString(), QObject* parent = nullptr);
    ~DownloadQueue() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;

    /// Loads the file given at construction, replacing the rows.
    QueueLoad load();
    /// Writes the file now if anything changed since the last write.
    void flush();

    int size() const { return static_cast<int>(_items.size()); }
    bool contains(const QString& url) const { return _urls.contains(url); }
    const QueueItem& at(int row) const { return _items.at(row); }
    /// Row of an item, or -1 when it left the queue.
    int row_of(quint64 id) const;
    const QueueItem* find(quint64 id) const;
    /// The item of an address, or nothing when it is not queued.
    const QueueItem* find_url(const QString& url) const;

    /// Appends the addresses not queued yet, in order; returns how many were added.
    int add(const QStringList& urls);
    /// Appends addresses with options of their own and the name of where they came from.
    int add_from(const QStringList& urls, const QVariantMap& options, const QString& source);
    /// Removes rows (any order, repeats allowed).
    void remove_rows(QList<int> rows);
    void clear();
    /// Moves rows to stand before `before` (a row number; size() for the end), keeping their order.
    void move_rows(QList<int> rows, int before);

    void set_state(quint64 id, ItemState state, const QString& detail = QString());
    void set_failed(quint64 id, const QString& error);
    void set_done(quint64 id, ItemState state, const QStringList& files, const QString& detail);
    /// A running item's progress; the file is written at most once a second for it.
    void set_progress(quint64 id, int percent, const QString& detail);
    /// The same for an engine progress event: the row keeps the last speed until a new one comes.
    void set_download_progress(quint64 id, int percent, const QJsonObject& event);
    /// A live stream's event of the download worker: "live" marks the row, "recording" shows its
    /// length and size so far, "live_wait" the time before the engine looks again for a scheduled
    /// stream. False for any other event.
    bool apply_live_event(quint64 id, const QJsonObject& event);
    /// The folder an item downloads into; saved, so that the next start continues its partial file.
    void set_staging(quint64 id, const QString& folder);
    /// Marks an item as asked for again, so that the download archive does not skip it.
    void set_again(quint64 id, bool again);
    /// The choices of the item's options dialog; saved with the item.
    void set_choices(quint64 id, const ItemChoices& choices);
    /// A playlist running in lanes: its entries finished so far, what it saved and its entries'
    /// lines. Files and finished entries are saved with the item.
    void set_entries(quint64 id, const QList<int>& done, const QStringList& files, const QStringList& lines);

private:
    void _changed(int row, bool save_now);
    void _save_soon();

    QString _path;
    QList<QueueItem> _items;
    QSet<QString> _urls;
    QSet<QString> _removed; // addresses taken out since the last save, so a merge drops them
    quint64 _next_id = 1;
    bool _dirty = false;
    QTimer _save_timer;  // progress writes, at most once a second
    QTimer _flush_timer; // additions, written once the event loop runs again
};

} // namespace orvella
