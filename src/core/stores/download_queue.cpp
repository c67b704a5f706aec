/*
 * Holds the downloads as a Qt list model and mirrors them in a JSON file that another window may
 * write as well. Changes to a row are addressed by the item's id and usually end in _changed,
 * which tells the views and saves at once or after a short delay. The write itself is in flush,
 * which merges with the file under a lock. _urls mirrors the addresses in _items to refuse
 * duplicates, and _removed remembers what was taken out until a save succeeds. Loading replaces
 * the rows held so far, so it belongs before the first addition.
 */
#include "core/stores/download_queue.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>

#include "core/platform/json_file.h"
#include "core/stores/history.h"
#include "core/text/address_text.h"
#include "core/text/error_hints.h"
#include "core/text/error_text.h"
#include "core/text/live_text.h"
#include "core/text/numbers.h"
#include "core/text/plain_text.h"

namespace orvella {

namespace {

constexpr int QUEUE_FILE_VERSION = 1;
// The longest a progress change waits for its save while the event loop runs; changes that arrive
// meanwhile share that one write.
constexpr int PROGRESS_SAVE_MS = 1000;
constexpr qint64 MAX_QUEUE_FILE_BYTES = 64LL * 1024 * 1024;
// Saving runs in the caller's thread, so a lock held elsewhere can block it for up to five
// seconds.
constexpr int QUEUE_LOCK_WAIT_MS = 5000;

struct StateName {
    ItemState state;
    const char* name;
};

// Read in both directions, for saving and for loading. The names are part of the file format:
// after a rename, items saved under the old name would be dropped on loading. Elsewhere has no
// entry, as state_name turns it into Interrupted first.
constexpr StateName STATE_NAMES[] = {
    {ItemState::Waiting, "waiting"},
    {ItemState::Inspecting, "inspecting"},
    {ItemState::Downloading, "downloading"},
    {ItemState::PostProcessing, "post-processing"},
    {ItemState::Done, "done"},
    {ItemState::Skipped, "skipped"},
    {ItemState::Failed, "failed"},
    {ItemState::Cancelled, "cancelled"},
    {ItemState::Interrupted, "interrupted"},
    {ItemState::Paused, "paused"},
};

// A missing, null or non-numeric value becomes 0, which the callers take as "not known".
double number(const QJsonValue& value) {
    return value.isDouble() ? value.toDouble() : 0.0;
}

// The address line of a row, with the subscription it came from.
QString source_line(const QueueItem& item) {
    if (item.source.isEmpty())
        return queue_display_line(item.url);
    // A feed's entry carries the engine's own data after the address; the row shows the address.
    const QString shown = queue_display_line(item.url.section(QStringLiteral("#__youtubedl_smuggle="), 0, 0));
    //: After a queued address: the subscription it came from.
    return shown + QStringLiteral("  \u00b7  ") +
           QCoreApplication::translate("orvella::DownloadQueue", "from %1").arg(item.source);
}

} // namespace

QString state_name(ItemState state) {
    // What the file says of an item the other window runs, should that window not have said it.
    if (state == ItemState::Elsewhere)
        state = ItemState::Interrupted;
    for (const StateName& s : STATE_NAMES) {
        if (s.state == state)
            return QString::fromLatin1(s.name);
    }
    // Reached by a state the table lacks; such an item is saved as not yet started.
    return QStringLiteral("waiting");
}

// An unknown name gives no value rather than a default, which lets the reader reject the entry and
// mark the file as damaged.
std::optional<ItemState> state_from_name(const QString& name) {
    for (const StateName& s : STATE_NAMES) {
        if (name == QLatin1String(s.name))
            return s.state;
    }
    return std::nullopt;
}

// The prefix tests cover whole families of names: EmbedThumbnail and EmbedSubtitle both read
// "Embedding…". A name that matches nothing still gets the general text at the end, so the row is
// never left blank.
QString postprocessor_phase(const QString& pp) {
    if (pp == QLatin1String("Merger"))
        return QCoreApplication::translate("orvella::DownloadQueue", "Merging…");
    if (pp == QLatin1String("ExtractAudio"))
        return QCoreApplication::translate("orvella::DownloadQueue", "Extracting audio…");
    if (pp == QLatin1String("Metadata") || pp.startsWith(QLatin1String("Embed")))
        return QCoreApplication::translate("orvella::DownloadQueue", "Embedding…");
    if (pp.startsWith(QLatin1String("Fixup")))
        return QCoreApplication::translate("orvella::DownloadQueue", "Fixing up…");
    if (pp == QLatin1String("VideoConvertor") || pp == QLatin1String("VideoRemuxer"))
        return QCoreApplication::translate("orvella::DownloadQueue", "Converting…");
    if (pp == QLatin1String("Compatibility"))
        return QCoreApplication::translate("orvella::DownloadQueue", "Converting for compatibility");
    if (pp == QLatin1String("SquareCover"))
        return QCoreApplication::translate("orvella::DownloadQueue", "Making the cover square…");
    if (pp == QLatin1String("FinishRecording"))
        return QCoreApplication::translate("orvella::DownloadQueue", "Finishing the recording…");
    if (pp == QLatin1String("MoveFiles"))
        return QCoreApplication::translate("orvella::DownloadQueue", "Moving files…");
    return QCoreApplication::translate("orvella::DownloadQueue", "Post-processing…");
}

QString download_detail(const QJsonObject& event) {
    QStringList parts;
    double total = number(event.value(QStringLiteral("total_bytes")));
    if (total == 0)
        total = number(event.value(QStringLiteral("total_bytes_estimate")));
    if (total > 0) {
        const double done = number(event.value(QStringLiteral("downloaded_bytes")));
        // Sizes no download has give no percentage rather than an undefined one.
        const double percent = std::trunc(done / total * 100.0);
        // More bytes than estimated are possible, so 1100 of 1000 reads "110%". The limit is there
        // for the cast, since a double outside the range of int has no defined conversion.
        if (std::abs(percent) <= static_cast<double>(std::numeric_limits<int>::max()))
            parts << QStringLiteral("%1%").arg(static_cast<int>(percent));
    }
    const double speed = number(event.value(QStringLiteral("speed")));
    // The largest qint64 rounds up to 2^63 as a double, which no longer fits; hence "less than"
    // here, where the percentage may use "less or equal".
    if (speed > 0 && speed < static_cast<double>(std::numeric_limits<qint64>::max()))
        parts << size_text(static_cast<qint64>(speed)) + QStringLiteral("/s");
    const QJsonValue eta = event.value(QStringLiteral("eta"));
    // A waiting time beyond any download's is not shown (nor would it fit the clock's numbers).
    if (eta.isDouble() && eta.toDouble() >= 0 && eta.toDouble() < 1e9)
        parts << QCoreApplication::translate("orvella::DownloadQueue", "ETA %1")
                     .arg(clock_text(static_cast<qint64>(eta.toDouble())));
    if (const QString entry = playlist_entry_text(event); !entry.isEmpty())
        parts << entry;
    if (const QString note = event.value(QStringLiteral("note")).toString(); !note.isEmpty())
        parts << note;
    return parts.join(QStringLiteral(" \u00b7 "));
}

// Fills what this event leaves out from the last one that had it, so speed and time do not flicker
// in the row. After an event with speed 500000 and eta 20, one with neither shows both again. A
// speed of 0 counts as missing, but an eta of 0 is a real value and replaces the old one. The
// caller's event stays untouched, as the values go into a copy.
QString download_detail(const QJsonObject& event, TransferRate& last) {
    QJsonObject filled = event;
    const double speed = number(event.value(QStringLiteral("speed")));
    if (speed > 0)
        last.speed = speed;
    else if (last.speed > 0)
        filled.insert(QStringLiteral("speed"), last.speed);
    const QJsonValue eta = event.value(QStringLiteral("eta"));
    if (eta.isDouble())
        last.eta = eta.toDouble();
    else if (last.eta)
        filled.insert(QStringLiteral("eta"), *last.eta);
    return download_detail(filled);
}

// Both numbers are needed; a single download, or an event with just one of them, gives an empty
// text that the caller leaves out.
QString playlist_entry_text(const QJsonObject& event) {
    const QJsonValue index = event.value(QStringLiteral("playlist_index"));
    const QJsonValue entries = event.value(QStringLiteral("n_entries"));
    if (!index.isDouble() || !entries.isDouble())
        return QString();
    //: A playlist's row: %1 is the entry being downloaded, %2 how many the playlist has.
    return QCoreApplication::translate("orvella::DownloadQueue", "entry %1 of %2")
        .arg(index.toInt())
        .arg(entries.toInt());
}

QString state_line(const QueueItem& item) {
    switch (item.state) {
    case ItemState::Waiting:
        return QCoreApplication::translate("orvella::DownloadQueue", "Waiting");
    case ItemState::Inspecting:
        return QCoreApplication::translate("orvella::DownloadQueue", "Inspecting…");
    case ItemState::Downloading:
        // A playlist in lanes: "12 of 50 done · 3 downloading".
        if (!item.entry_lines.isEmpty())
            return item.detail;

        // A scheduled item's detail is a complete phrase and gets no verb in front. This comes
        // before the live test because an item can carry both flags: a wait that follows a
        // recording sets scheduled and leaves live on.
        if (item.scheduled && !item.detail.isEmpty())
            return item.detail;
        if (item.live)
            return item.detail.isEmpty()
                       ? QCoreApplication::translate("orvella::DownloadQueue", "Recording")
                       : QCoreApplication::translate("orvella::DownloadQueue", "Recording %1")
                             .arg(item.detail);
        return item.detail.isEmpty()
                   ? QCoreApplication::translate("orvella::DownloadQueue", "Downloading")
                   : QCoreApplication::translate("orvella::DownloadQueue", "Downloading %1").arg(item.detail);
    case ItemState::PostProcessing:
        return item.detail.isEmpty()
                   ? QCoreApplication::translate("orvella::DownloadQueue", "Post-processing…")
                   : item.detail;
    case ItemState::Done:
        return item.detail.isEmpty()
                   ? QCoreApplication::translate("orvella::DownloadQueue", "Done:")
                   : QCoreApplication::translate("orvella::DownloadQueue", "Done: %1").arg(item.detail);
    case ItemState::Skipped:
        return QCoreApplication::translate("orvella::DownloadQueue", "Skipped: already in the archive");
    case ItemState::Failed: {
        // The state takes one line of the row, so only the first line of the error is used; the
        // tooltip has the whole text.
        const QString first = shown_error_text(item.error).section(QLatin1Char('\n'), 0, 0).trimmed();
        const QString hint = error_hint(item.error);
        if (hint.isEmpty())
            return QCoreApplication::translate("orvella::DownloadQueue", "Failed: %1").arg(first);
        // The plain-language hint first: the row is cut at its right end, the engine's line is in the
        // tooltip.
        //: %1 is a plain-language hint, %2 the engine's own error line
        return QCoreApplication::translate("orvella::DownloadQueue", "Failed: %1 — %2").arg(hint, first);
    }
    case ItemState::Cancelled:
        return QCoreApplication::translate("orvella::DownloadQueue", "Cancelled");
    case ItemState::Interrupted:
        return QCoreApplication::translate("orvella::DownloadQueue", "Interrupted — Start resumes it");
    case ItemState::Paused:
        return item.detail.isEmpty()
                   ? QCoreApplication::translate("orvella::DownloadQueue", "Paused by the site")
                   : item.detail;
    case ItemState::Elsewhere:
        return QCoreApplication::translate("orvella::DownloadQueue", "Running in another window");
    }
    // The switch has no default, so a compiler can warn when a new state is not handled; a value
    // outside the cases ends here with an empty text.
    return QString();
}

namespace {

// `keep_damaged`: a damaged file is copied aside, as at start-up; a merge only reads.
QueueLoad read_queue(const QString& path, bool keep_damaged) {
    // Entries are checked one by one, and a bad one costs only itself: the rest are still
    // returned. The same reader serves start-up and merging, and keep_damaged tells the two apart
    // throughout.
    QueueLoad result;
    QJsonObject root;
    const QJsonArray items = read_store_items(path, MAX_QUEUE_FILE_BYTES, QUEUE_FILE_VERSION, keep_damaged,
                                              result, nullptr, &root);
    // Negative numbers are raised to 0 before the cast: -1 would become the largest unsigned
    // value, and the next id after it would wrap round to 0. The ids of the items are treated the
    // same way.
    result.next_id =
        static_cast<quint64>(std::max<qint64>(0, root.value(QStringLiteral("next_id")).toInteger()));
    bool bad_item = false;
    QSet<QString> seen;
    for (const QJsonValue value : items) {
        const QJsonObject o = value.toObject();
        const QString url = o.value(QStringLiteral("url")).toString();
        const auto state = state_from_name(o.value(QStringLiteral("state")).toString());
        // A value that is no object, an address that is no web address or an unknown state drops
        // the entry and marks the file as damaged.
        if (!value.isObject() || !is_web_address(url) || !state) {
            bad_item = true;
            continue;
        }
        // Of two entries with one address the first is kept. The second is passed over without
        // counting as damage, since an address stands in the queue only once.
        if (seen.contains(url))
            continue;
        seen.insert(url);
        QueueItem item;
        // An entry without an id gets 0, which load takes as "give it a new one".
        item.id = static_cast<quint64>(std::max<qint64>(0, o.value(QStringLiteral("id")).toInteger()));
        item.url = url;
        item.state = *state;
        // The program ended while these ran: the engine continues their partial files. A merge
        // keeps them as they are: another window may be running them.
        if (keep_damaged &&
            (item.state == ItemState::Downloading || item.state == ItemState::PostProcessing ||
             item.state == ItemState::Inspecting || item.state == ItemState::Paused)) {
            item.state = ItemState::Interrupted;
            // Tells load that the rows differ from the file, so that the new state is written
            // back.
            result.changed = true;
        }
        item.percent = std::clamp(o.value(QStringLiteral("percent")).toInt(), 0, 100);
        item.error = o.value(QStringLiteral("error")).toString();
        for (const QJsonValue f : o.value(QStringLiteral("files")).toArray())
            item.files << f.toString();
        item.added = o.value(QStringLiteral("added")).toInteger();
        item.staging = o.value(QStringLiteral("staging")).toString();
        item.options = o.value(QStringLiteral("options")).toObject().toVariantMap();
        item.source = o.value(QStringLiteral("source")).toString();
        item.format_id = o.value(QStringLiteral("format_id")).toString();
        item.format_needs_audio = o.value(QStringLiteral("format_needs_audio")).toBool();
        item.playlist_items = o.value(QStringLiteral("playlist_items")).toString();
        item.name_template = o.value(QStringLiteral("name_template")).toString();
        item.summary = o.value(QStringLiteral("summary")).toString();
        for (const QJsonValue n : o.value(QStringLiteral("entries_done")).toArray()) {
            // Entry numbers start at 1, and toInt gives 0 for a fraction, so of 3, 0, "4" and 2.5
            // only 3 is kept.
            if (n.isDouble() && n.toInt() > 0)
                item.entries_done << n.toInt();
        }
        item.compat = o.value(QStringLiteral("compat")).toString();
        item.live_from_start = o.value(QStringLiteral("live_from_start")).toBool();
        // The detail is not saved, so a finished row gets its text back from the first file:
        // /music/a.mp3 shows as "a.mp3".
        if (item.state == ItemState::Done && !item.files.isEmpty())
            item.detail = QFileInfo(item.files.first()).fileName();
        result.items << item;
    }
    // Done once after the loop, however many entries were bad.
    if (bad_item)
        mark_damaged(path, keep_damaged, result);
    return result;
}

} // namespace

QueueLoad queue_load(const QString& path) {
    return read_queue(path, true);
}

// Writes the whole queue anew each time. Optional fields are left out when empty or false, and the
// reader takes a missing field as just that, so nothing is lost by it.
bool queue_save(const QString& path, const QList<QueueItem>& items, quint64 next_id) {
    QJsonArray array;
    for (const QueueItem& item : items) {
        QJsonObject o;
        if (item.id > 0)
            o.insert(QStringLiteral("id"), static_cast<qint64>(item.id));
        // The counter ends above each id in the list, whatever the caller passed: ids 3 and 7 with
        // a next_id of 5 store 8.
        next_id = std::max(next_id, item.id + 1);
        o.insert(QStringLiteral("url"), item.url);
        // An item that runs in another window is stored as interrupted here, unless the merge has
        // already put that window's own entry in its place.
        o.insert(QStringLiteral("state"), state_name(item.state));
        o.insert(QStringLiteral("percent"), item.percent);
        o.insert(QStringLiteral("error"), item.error);
        o.insert(QStringLiteral("files"), QJsonArray::fromStringList(item.files));
        o.insert(QStringLiteral("added"), item.added);
        if (!item.staging.isEmpty())
            o.insert(QStringLiteral("staging"), item.staging);
        if (!item.options.isEmpty())
            o.insert(QStringLiteral("options"), QJsonObject::fromVariantMap(item.options));
        if (!item.source.isEmpty())
            o.insert(QStringLiteral("source"), item.source);
        // Left out when not chosen, so that files stay as they were.
        const auto put = [&o](const char* key, const QString& value) {
            if (!value.isEmpty())
                o.insert(QLatin1String(key), value);
        };
        put("format_id", item.format_id);
        if (item.format_needs_audio)
            o.insert(QStringLiteral("format_needs_audio"), true);
        put("playlist_items", item.playlist_items);
        put("name_template", item.name_template);
        put("summary", item.summary);
        if (!item.entries_done.isEmpty()) {
            QJsonArray done;
            for (int n : item.entries_done)
                done.append(n);
            o.insert(QStringLiteral("entries_done"), done);
        }

        put("compat", item.compat);
        if (item.live_from_start)
            o.insert(QStringLiteral("live_from_start"), true);
        array.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), QUEUE_FILE_VERSION);
    root.insert(QStringLiteral("items"), array);
    // Ids stay with their items across restarts, and one taken out is not given again.
    if (next_id > 1)
        root.insert(QStringLiteral("next_id"), static_cast<qint64>(next_id));
    // Buffered writes would fail only at the commit, after the rename was decided: a full disk
    // then left half a queue under the real name.
    return write_json_file(path, root, QJsonDocument::Compact);
}

// Reads the file again under the lock and adds what it has beyond the given items, so windows
// saving in turn keep each other's additions. An address on both sides is written as this window
// has it, except for items in state Elsewhere. With A and B here, C removed, and B, C and D in the
// file, the result is A, B, D.
bool queue_save_merged(const QString& path, const QList<QueueItem>& items, const QSet<QString>& removed,
                       quint64 next_id) {
    // Another window (a copy started with another temporary folder) may write the same file.
    QLockFile lock(store_lock_path(QFileInfo(path).absolutePath()));
    // Nothing has been touched at this point; the false result makes flush keep the changes due.
    if (!lock.tryLock(QUEUE_LOCK_WAIT_MS))
        return false;
    // The merge works on a copy. Items found only in the file are written back to it but do not
    // become rows of this window.
    QList<QueueItem> merged = items;
    QSet<QString> urls;
    for (const QueueItem& item : items)
        urls.insert(item.url);
    if (QFileInfo::exists(path)) {
        // A damaged file was kept aside when it was loaded; here it only gives nothing to keep.
        const QueueLoad theirs_load = read_queue(path, false);
        const QList<QueueItem>& on_disk = theirs_load.items;
        // Taking the larger counter means that a save never lowers the one in the file.
        next_id = std::max(next_id, theirs_load.next_id);
        // Positions by address, so that finding the counterpart of an item needs no search through
        // the whole list.
        QHash<QString, qsizetype> theirs_at;
        for (qsizetype i = 0; i < on_disk.size(); ++i)
            theirs_at.insert(on_disk.at(i).url, i);
        // An item the other window runs is as that window last wrote it.
        for (QueueItem& mine : merged) {
            if (mine.state == ItemState::Elsewhere && theirs_at.contains(mine.url)) {
                // The rows here are addressed by this window's id, so it survives when the rest of
                // the item is replaced.
                const quint64 own = mine.id;
                mine = on_disk.at(theirs_at.value(mine.url));
                mine.id = own;
            }
        }
        for (const QueueItem& theirs : on_disk) {
            // Without the test against removed, rows taken out here would come back from the file
            // at the next save.
            if (!urls.contains(theirs.url) && !removed.contains(theirs.url)) {
                urls.insert(theirs.url);
                // The id of such an item may equal one of ours; load gives the later of the two a
                // new number.
                merged << theirs;
            }
        }
    }
    return queue_save(path, merged, next_id);
}

// Two single-shot timers lead to the same flush. The first gathers progress for a while; the
// second, with an interval of 0, fires as soon as the event loop is reached again.
DownloadQueue::DownloadQueue(QString path, QObject* parent)
    : QAbstractListModel(parent)
    , _path(std::move(path)) {
    _save_timer.setSingleShot(true);
    _save_timer.setInterval(PROGRESS_SAVE_MS);
    connect(&_save_timer, &QTimer::timeout, this, &DownloadQueue::flush);
    _flush_timer.setSingleShot(true);
    _flush_timer.setInterval(0);
    connect(&_flush_timer, &QTimer::timeout, this, &DownloadQueue::flush);
}

DownloadQueue::~DownloadQueue() {
    // The timers end with the object, so a change still waiting for one of them has to be written
    // now.
    flush();
}

int DownloadQueue::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : size();
}

QVariant DownloadQueue::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= size())
        return {};
    const QueueItem& item = _items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The summary of the choices is shown while the item is not running; in other states the
        // second line is left to progress or result.
        if (!item.summary.isEmpty() &&
            (item.state == ItemState::Waiting || item.state == ItemState::Interrupted ||
             item.state == ItemState::Cancelled))
            return QString(source_line(item) + QLatin1Char('\n') + state_line(item) +
                           QStringLiteral(" \u00b7 ") + item.summary);
        return QString(source_line(item) + QLatin1Char('\n') + state_line(item));
    case AddressLineRole:
        return source_line(item);
    case UrlRole:
        return item.url;
    case StateRole:
        return static_cast<int>(item.state);
    case IdRole:
        return item.id;
    case EntriesRole:
        return item.entry_lines;

    case LiveRole:
        return item.live;
    // A failed item shows its full error and a hint, if there is one; other items list their files
    // once they have some.
    case Qt::ToolTipRole: {
        QString tip = item.url;
        if (item.state == ItemState::Failed) {
            tip += QStringLiteral("\n\n") + item.error;
            const QString hint = error_hint(item.error);
            if (!hint.isEmpty())
                tip += QStringLiteral("\n\n") + tr("Hint: %1").arg(hint);
        } else if (!item.files.isEmpty()) {
            tip += QStringLiteral("\n\n") + item.files.join(QLatin1Char('\n'));
        }
        // The engine's error and the file names are outside text: shown as they are.
        return plain_tooltip(tip);
    }
    default:
        return {};
    }
}

Qt::ItemFlags DownloadQueue::flags(const QModelIndex& index) const {
    // The invalid index stands for the space between and below the rows. As no row accepts drops
    // itself, a dragged row lands between others and not on one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only rows that have not started may change their place.
    if (_items.at(index.row()).state == ItemState::Waiting)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

Qt::DropActions DownloadQueue::supportedDropActions() const {
    return Qt::MoveAction;
}

// Ids are settled in two passes. The first puts _next_id above each saved id, so that the second
// can hand out new ones without meeting an id further down. With ids 0, 4 and 4 and a counter not
// above 5, the rows get 5, 4 and 6.
QueueLoad DownloadQueue::load() {
    QueueLoad loaded = _path.isEmpty() ? QueueLoad() : queue_load(_path);
    beginResetModel();
    _items.clear();
    _urls.clear();
    // Saved ids are kept; items of older files, or an id seen twice, get new ones after them.
    QSet<quint64> taken;
    for (const QueueItem& item : std::as_const(loaded.items)) {
        if (item.id > 0 && !taken.contains(item.id)) {
            taken.insert(item.id);
            _next_id = std::max(_next_id, item.id + 1);
        }
    }
    _next_id = std::max(_next_id, loaded.next_id);
    QSet<quint64> used;
    bool renumbered = false;
    for (QueueItem item : std::as_const(loaded.items)) {
        if (item.id == 0 || used.contains(item.id)) {
            item.id = _next_id++;
            renumbered = true;
        }
        used.insert(item.id);
        _urls.insert(item.url);
        _items << item;
    }
    endResetModel();
    // States changed on the way in (running to interrupted), new ids and a damaged file's good
    // items reach the file at once; a queue read as it was is not written again.
    _dirty = loaded.changed || renumbered || loaded.damaged;
    flush();
    return loaded;
}

// Both timers are stopped first, since one write covers whatever either was waiting for. With an
// empty path the queue lives in memory only and is never written.
void DownloadQueue::flush() {
    _save_timer.stop();
    _flush_timer.stop();
    if (!_dirty || _path.isEmpty())
        return;
    // A failed save stays due: the next change or flush tries again.
    if (queue_save_merged(_path, _items, _removed, _next_id)) {
        _dirty = false;
        // Cleared only after a successful save: until then the file still has these addresses, and
        // the next merge must know to leave them out.
        _removed.clear();
    }
}

void DownloadQueue::_save_soon() {
    _dirty = true;
    // A running timer is not started again. Progress that arrives more often than the interval
    // would otherwise put off the save for as long as it keeps coming.
    if (!_save_timer.isActive())
        _save_timer.start();
}

// A row of -1 means that the caller has already told the views, through a reset or removed rows,
// and only the save is left to do.
void DownloadQueue::_changed(int row, bool save_now) {
    if (row >= 0) {
        const QModelIndex i = index(row);
        emit dataChanged(i, i);
    }
    _dirty = true;
    if (save_now)
        flush();
    else
        _save_soon();
}

// Rows shift when others are moved or removed while ids stay, so each change looks its row up
// afresh. An id no longer in the queue gives -1, which the setters take as nothing to do.
int DownloadQueue::row_of(quint64 id) const {
    for (int row = 0; row < size(); ++row) {
        if (_items.at(row).id == id)
            return row;
    }
    return -1;
}

// The pointer leads into the list itself, so it must not be kept across a change to the queue.
const QueueItem* DownloadQueue::find(quint64 id) const {
    const int row = row_of(id);
    return row < 0 ? nullptr : &_items.at(row);
}

const QueueItem* DownloadQueue::find_url(const QString& url) const {
    // The set answers the common "not queued" case without walking the list.
    if (!_urls.contains(url))
        return nullptr;
    for (const QueueItem& item : _items) {
        if (item.url == url)
            return &item;
    }
    return nullptr;
}

void DownloadQueue::set_staging(quint64 id, const QString& folder) {
    const int row = row_of(id);
    // An unchanged folder returns early, which spares a write of the whole file.
    if (row < 0 || _items[row].staging == folder)
        return;
    _items[row].staging = folder;
    _changed(row, true);
}

// This flag is not part of the saved file, so neither a save nor a signal follows.
void DownloadQueue::set_again(quint64 id, bool again) {
    const int row = row_of(id);
    if (row >= 0)
        _items[row].again = again;
}

// New rows are appended at the end, so those from first on are exactly the ones just added;
// addresses queued earlier keep their own options. With 5 rows and 3 addresses, one of them known,
// rows 5 and 6 are filled in and 2 is returned. The save started by add waits for the event loop,
// so it already includes the options and the source.
int DownloadQueue::add_from(const QStringList& urls, const QVariantMap& options, const QString& source) {
    const int first = size();
    const int added = add(urls);
    for (int row = first; row < size(); ++row) {
        _items[row].options = options;
        _items[row].source = source;
    }
    return added;
}

// The choices are replaced as a set: an empty value clears what was chosen before.
void DownloadQueue::set_choices(quint64 id, const ItemChoices& choices) {
    const int row = row_of(id);
    if (row < 0)
        return;
    QueueItem& item = _items[row];
    item.format_id = choices.format_id;
    item.format_needs_audio = choices.format_needs_audio;
    item.playlist_items = choices.playlist_items;
    item.name_template = choices.name_template;
    item.summary = choices.summary;
    item.compat = choices.compat;
    item.live_from_start = choices.live_from_start;
    _changed(row, true);
}

int DownloadQueue::add(const QStringList& urls) {
    QList<QueueItem> fresh;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const QString& url : urls) {
        if (_urls.contains(url))
            continue;
        // Entered inside the loop, so an address given twice in one call is also added only once.
        _urls.insert(url);
        QueueItem item;
        item.id = _next_id++;
        item.url = url;
        item.added = now;
        fresh << item;
    }
    if (fresh.isEmpty())
        return 0;
    // Qt expects the last row inclusive, hence the -1: 2 new items after 5 rows are announced as
    // rows 5 to 6.
    beginInsertRows(QModelIndex(), size(), size() + static_cast<int>(fresh.size()) - 1);
    _items << fresh;
    endInsertRows();
    // Written as soon as control returns to the event loop: the rows show first, and several
    // additions in a row are written once.
    _dirty = true;
    _flush_timer.start();
    return static_cast<int>(fresh.size());
}

void DownloadQueue::remove_rows(QList<int> rows) {
    // From the highest row down, so that removing one does not shift those still to go.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // A row listed twice would otherwise take its neighbour with it the second time.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.isEmpty())
        return;
    for (int row : std::as_const(rows)) {
        if (row < 0 || row >= size())
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        _urls.remove(_items.at(row).url);
        // An address that is added again later may stay in this set: the merge writes this
        // window's own items regardless of it.
        _removed.insert(_items.at(row).url);
        _items.removeAt(row);
        endRemoveRows();
    }
    _changed(-1, true);
}

void DownloadQueue::clear() {
    // Noted before the list is emptied; otherwise the next merge would bring the items back from
    // the file.
    for (const QueueItem& item : std::as_const(_items))
        _removed.insert(item.url);
    beginResetModel();
    _items.clear();
    _urls.clear();
    endResetModel();
    _changed(-1, true);
}

// The rows keep their order among themselves and end up in front of the row that was at `before`
// when the call came. Moving rows 0 and 2 of A B C D E before 4 takes out C, then A, lowers the
// target from 4 to 2 and gives B D A C E.
void DownloadQueue::move_rows(QList<int> rows, int before) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int r) { return r < 0 || r >= size(); });
    if (rows.isEmpty())
        return;
    before = std::clamp(before, 0, size());
    beginResetModel();
    QList<QueueItem> moved;
    int target = before;
    // Taken from the highest row down so that the lower numbers stay right; prepend restores the
    // original order.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        moved.prepend(_items.takeAt(*it));
        // Each row taken from above the target moves the target up by one.
        if (*it < before)
            --target;
    }
    for (qsizetype i = 0; i < moved.size(); ++i)
        _items.insert(target + i, moved.at(i));
    endResetModel();
    _changed(-1, true);
}

// Going back to Waiting also clears the percentage and the error of the earlier try. Other states
// leave both as they are.
void DownloadQueue::set_state(quint64 id, ItemState state, const QString& detail) {
    const int row = row_of(id);
    if (row < 0)
        return;
    QueueItem& item = _items[row];
    item.state = state;
    item.detail = detail;
    // A rate belongs to the download it was measured on.
    item.rate = TransferRate();
    if (state == ItemState::Waiting) {
        item.percent = 0;
        item.error.clear();
        // The files of a playlist's entries done before stay with the entries.
        if (item.entries_done.isEmpty())
            item.files.clear();
    }
    _changed(row, true);
}

// The error is stored whole, as the row and the tooltip each cut or extend it for themselves. The
// percentage and the files stay as they were.
void DownloadQueue::set_failed(quint64 id, const QString& error) {
    const int row = row_of(id);
    if (row < 0)
        return;
    QueueItem& item = _items[row];
    item.state = ItemState::Failed;
    item.error = error;
    item.detail.clear();
    _changed(row, true);
}

void DownloadQueue::set_done(quint64 id, ItemState state, const QStringList& files, const QString& detail) {
    const int row = row_of(id);
    if (row < 0)
        return;
    QueueItem& item = _items[row];
    item.state = state;
    item.files = files;
    item.detail = detail;
    item.percent = 100;
    _changed(row, true);
}

// Puts the item into Downloading whatever it was before, so a late progress report also overrides
// a state set in between.
void DownloadQueue::set_progress(quint64 id, int percent, const QString& detail) {
    const int row = row_of(id);
    if (row < 0)
        return;
    QueueItem& item = _items[row];
    // Read before the state is overwritten. The change into Downloading is saved at once, while
    // the progress after it goes through the timer.
    const bool new_state = item.state != ItemState::Downloading;
    item.state = ItemState::Downloading;
    item.percent = std::clamp(percent, 0, 100);
    item.detail = detail;
    _changed(row, new_state);
}

// Tells whether the event was one of the live kinds, so that the caller knows if it still has to
// be handled. The percentage stays at 0, as the texts carry the elapsed time or the wait instead.
bool DownloadQueue::apply_live_event(quint64 id, const QJsonObject& event) {
    const QString status = event.value(QStringLiteral("status")).toString();
    const int row = row_of(id);
    // For an item no longer queued the answer is the same as it would be for a row that exists.
    if (row < 0)
        return status == QLatin1String("live") || status == QLatin1String("recording") ||
               status == QLatin1String("live_wait");
    QueueItem& item = _items[row];
    // Set for a waiting event and cleared by any other, including one that this method then leaves
    // to the caller.
    item.scheduled = status == QLatin1String("live_wait");
    if (status == QLatin1String("live")) {
        item.live = true;
        set_progress(id, 0, QString());
    } else if (status == QLatin1String("recording")) {
        item.live = true;
        set_progress(id, 0,
                     recording_detail(event.value(QStringLiteral("elapsed_ms")).toInteger(),
                                      event.value(QStringLiteral("downloaded_bytes")).toInteger()));
    } else if (status == QLatin1String("live_wait")) {
        set_progress(id, 0, live_wait_detail(event.value(QStringLiteral("seconds")).toInt()));
    } else {
        return false;
    }
    return true;
}

void DownloadQueue::set_download_progress(quint64 id, int percent, const QJsonObject& event) {
    const int row = row_of(id);
    if (row < 0)
        return;
    // Ordinary progress means that the wait is over; with the flag left on, the row would show the
    // bare detail without its verb.
    _items[row].scheduled = false;
    set_progress(id, percent, download_detail(event, _items[row].rate));
}

void DownloadQueue::set_entries(quint64 id, const QList<int>& done, const QStringList& files,
                                const QStringList& lines) {
    const int row = row_of(id);
    if (row < 0)
        return;
    QueueItem& item = _items[row];
    // Compared before the values are replaced. The lines are not in the file, so a change to them
    // alone can wait for the timer, whereas finished entries and their files are saved at once.
    const bool saved_part = item.entries_done != done || item.files != files;
    item.entries_done = done;
    item.files = files;
    item.entry_lines = lines;
    _changed(row, saved_part);
}

} // namespace orvella
