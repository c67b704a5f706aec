/*
 * Builds the strings of the History list from stored JSON records. `history_line_text` is where
 * the pieces meet: it reads a record's fields, replaces missing or impossible values, and joins
 * icon, name, size, age and status into one row. A playlist record takes another path:
 * `playlist_summary` parses its "filename" field and looks its files up on disk, and the title and
 * tooltip functions then format that result. The functions share no state, so a caller may keep a
 * summary and pass it back in to spare the disk a second look.
 */
#include "core/text/history_text.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/text/numbers.h"

namespace orvella {

// The comparisons are strict, so a round limit stays in the smaller unit: 1000 gives "1000 B",
// 1001 gives "1 KB" and 1500000 gives "1.5 MB".
QString history_size_text(double bytes) {
    if (bytes > 1e9)
        return fixed_text(bytes / 1e9, 1) + QStringLiteral(" GB");
    if (bytes > 1e6)
        return fixed_text(bytes / 1e6, 1) + QStringLiteral(" MB");
    if (bytes > 1000)
        return fixed_text(bytes / 1000, 0) + QStringLiteral(" KB");
    // A damaged file's sizes far below zero stay within what the text can show.
    return QString::number(static_cast<long long>(std::max(bytes, -1e15))) + QStringLiteral(" B");
}

// The flag must be the JSON value true; a number or the text "true" does not count. A "duration"
// that is missing or not a number reads as -1, which the range check below turns into the bare
// word. 3930 seconds give "Live 1:05:30".
QString history_live_text(const QJsonObject& record) {
    if (record.value(QStringLiteral("live")) != QJsonValue(true))
        return {};
    //: the mark of a record of a recorded live stream
    const QString live = QCoreApplication::translate("orvella::PageText", "Live");
    // A length edited into the file by hand that no recording can have is not shown.
    const double seconds = record.value(QStringLiteral("duration")).toDouble(-1);
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e9)
        return live;
    return live + QLatin1Char(' ') + clock_text(std::llround(seconds));
}

// Both times are in seconds. Division drops the remainder, so 7199 seconds read as "1h ago". A
// timestamp later than `now` gives a negative difference and reads as "just now".
QString history_age_text(qint64 now, qint64 timestamp) {
    const qint64 d = now - timestamp;
    if (d < 60)
        return QCoreApplication::translate("orvella::PageText", "just now");
    if (d < 3600)
        return QCoreApplication::translate("orvella::PageText", "%1m ago").arg(d / 60);
    if (d < 86400)
        return QCoreApplication::translate("orvella::PageText", "%1h ago").arg(d / 3600);
    return QCoreApplication::translate("orvella::PageText", "%1d ago").arg(d / 86400);
}

// The "filename" field of a playlist record holds one of two forms, told apart by prefix: a JSON
// array of paths, or a count with a title. A playlist record with neither gives nothing, and
// `history_line_text` then draws it as an ordinary row.
std::optional<PlaylistSummary> playlist_summary(const QJsonObject& record) {
    if (record.value(QStringLiteral("type")).toString() != QLatin1String("playlist"))
        return std::nullopt;
    const QString result = record.value(QStringLiteral("filename")).toString();
    static const QString files_prefix = QStringLiteral("playlist_files:");
    static const QString count_prefix = QStringLiteral("playlist:");
    PlaylistSummary playlist;
    playlist.folder = record.value(QStringLiteral("filepath")).toString();
    if (result.startsWith(files_prefix)) {
        // Text that is not a JSON array gives an empty array here, so the result is still a
        // summary, with no files and a count of 0.
        const QJsonDocument doc = QJsonDocument::fromJson(result.mid(files_prefix.size()).toUtf8());
        for (const QJsonValue path : doc.array()) {
            if (path.isString() && !path.toString().isEmpty())
                playlist.files << path.toString();
        }
        // Counts the paths kept above, so empty or non-text entries of the array are left out.
        playlist.count = static_cast<int>(playlist.files.size());
        for (const QString& path : std::as_const(playlist.files)) {
            const QFileInfo info(path);
            // A path that now leads to a folder also counts as missing, since it is no regular
            // file.
            if (info.isFile())
                playlist.bytes += info.size();
            else
                ++playlist.missing;
        }
    } else if (result.startsWith(count_prefix)) {
        // "{count}:{title}"; the title may hold colons of its own.
        const QString rest = result.mid(count_prefix.size());
        // Splits at the first colon: "12:Mix: Part 2" gives 12 and "Mix: Part 2". Without a colon
        // the whole rest is read as the count, and a count that is no number becomes 0.
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        playlist.count = rest.left(colon < 0 ? rest.size() : colon).toInt();
        const QString title = colon < 0 ? QString() : rest.mid(colon + 1).trimmed();
        if (title != QLatin1String("?"))
            playlist.title = title;
    } else {
        return std::nullopt;
    }
    // The playlist's own title, as the engine named it at the download; a folder name is a guess.
    const QString named = record.value(QStringLiteral("title")).toString().trimmed();
    // Runs after both forms are parsed, so the record's own title replaces one taken from the
    // "filename" field.
    if (!named.isEmpty())
        playlist.title = named;
    // `cleanPath` resolves dot parts first, so "/music/old/../Road Mix/" gives "Road Mix".
    if (playlist.title.isEmpty())
        playlist.title = QDir(QDir::cleanPath(playlist.folder)).dirName();
    // An empty folder path comes out of `QDir` as ".", and the root folder has no name; neither
    // would mean anything as a title.
    if (playlist.title.isEmpty() || playlist.title == QLatin1String("."))
        playlist.title = QCoreApplication::translate("orvella::PageText", "Playlist");
    return playlist;
}

QString playlist_title_text(const PlaylistSummary& playlist) {
    QString text = playlist.title + QStringLiteral(" \u2014 ") +
                   (playlist.count == 1
                        ? QCoreApplication::translate("orvella::PageText", "1 file")
                        : QCoreApplication::translate("orvella::PageText", "%1 files").arg(playlist.count));
    // The count form lists no paths, so its size is unknown and left out. When paths are listed
    // but their files are gone, the text ends in "0 B".
    if (!playlist.files.isEmpty())
        text += QStringLiteral(", ") + history_size_text(static_cast<double>(playlist.bytes));
    return text;
}

// Looks at the disk again for the files it lists, so a line can differ from the `bytes` and
// `missing` counted when the summary was made.
QString playlist_tooltip(const PlaylistSummary& playlist) {
    // A tooltip taller than the screen helps nobody: the rest is counted instead.
    constexpr qsizetype MAX_LISTED = 30;
    QStringList lines{playlist.folder};
    for (qsizetype i = 0; i < playlist.files.size() && i < MAX_LISTED; ++i) {
        const QFileInfo info(playlist.files.at(i));
        const QString state = info.isFile()
                                  ? history_size_text(static_cast<double>(info.size()))
                                  : QCoreApplication::translate("orvella::PageText", "no longer there");
        lines << info.fileName() + QStringLiteral("  (") + state + QLatin1Char(')');
    }
    // With 35 files, 30 are listed and the last line counts the other 5.
    if (playlist.files.size() > MAX_LISTED)
        lines << QCoreApplication::translate("orvella::PageText", "… and %1 more")
                     .arg(playlist.files.size() - MAX_LISTED);
    // The count form has no paths to list, so the number of entries takes their place.
    if (playlist.files.isEmpty())
        lines << (playlist.count == 1
                      ? QCoreApplication::translate("orvella::PageText", "1 entry")
                      : QCoreApplication::translate("orvella::PageText", "%1 entries").arg(playlist.count));
    return lines.join(QLatin1Char('\n'));
}

// A failed record, an unknown word and the "?" of a record without a status share the cross.
QString history_status_mark(const QString& status) {
    if (status == QLatin1String("completed"))
        return QStringLiteral("\u2705");
    if (status == QLatin1String("skipped"))
        return QStringLiteral("\u23ED");
    return QStringLiteral("\u274C");
}

QString history_status_text(const QString& status) {
    // The record keeps the English word; only what is shown is translated.
    if (status == QLatin1String("completed"))
        return QCoreApplication::translate("orvella::PageText", "completed");
    if (status == QLatin1String("failed"))
        return QCoreApplication::translate("orvella::PageText", "failed");
    if (status == QLatin1String("skipped"))
        return QCoreApplication::translate("orvella::PageText", "skipped");
    return status;
}

QString history_line_text(const QJsonObject& record, qint64 now,
                          const std::optional<PlaylistSummary>& playlist) {
    // Going through `QVariant` lets a name stored as a number still show as text; "?" stands in
    // when the key is absent.
    const QString filename = record.contains(QStringLiteral("filename"))
                                 ? record.value(QStringLiteral("filename")).toVariant().toString()
                                 : QStringLiteral("?");
    // A missing size counts as 0, which a skipped record shows as a dash and other records as "0
    // B".
    const double size = record.value(QStringLiteral("filesize_bytes")).toDouble(0);
    const QString status = record.contains(QStringLiteral("status"))
                               ? record.value(QStringLiteral("status")).toString()
                               : QStringLiteral("?");
    // A time no record can have (a damaged file) reads as the epoch.
    const double stamp = record.value(QStringLiteral("timestamp")).toDouble(0);
    // The limit keeps the conversion to a 64-bit integer within range, as converting a larger
    // double would be undefined.
    const auto timestamp = std::abs(stamp) < 1e15 ? static_cast<qint64>(std::trunc(stamp)) : 0;
    const QString type = record.value(QStringLiteral("type")).toString();
    QString icon = QStringLiteral("\U0001F4C1");
    if (type == QLatin1String("audio"))
        icon = QStringLiteral("\U0001F3B5");
    else if (type == QLatin1String("video"))
        icon = QStringLiteral("\U0001F3AC");
    else if (type == QLatin1String("playlist"))
        icon = QStringLiteral("\U0001F4CB");
    // The age is padded on the left to 10 characters, so "5m ago" gets four spaces and the status
    // marks line up in a fixed-width font. Longer text is not cut.
    const QString tail = QStringLiteral("  |  ") + history_age_text(now, timestamp).rightJustified(10) +
                         QStringLiteral("  |  ") + history_status_mark(status) + QLatin1Char(' ') +
                         history_status_text(status);
    // A playlist's name already carries its size.
    const std::optional<PlaylistSummary> list = playlist ? playlist : playlist_summary(record);
    // Playlist rows return here, without the separate size and live columns.
    if (list)
        return icon + QStringLiteral("  ") + playlist_title_text(*list) + tail;
    // A skipped download saved nothing, so it has no size to show.
    const QString size_text =
        status == QLatin1String("skipped") && size == 0 ? QStringLiteral("\u2014") : history_size_text(size);
    // A recorded live stream tells so, with the length recorded, beside its size.
    const QString live = history_live_text(record);
    return icon + QStringLiteral("  ") + filename + QStringLiteral("  |  ") + size_text.rightJustified(8) +
           (live.isEmpty() ? QString() : QStringLiteral("  |  ") + live) + tail;
}

// A total of 1 MB or less is left out: 900000 bytes over 3 items give "(3 items)".
QString history_summary_text(qsizetype count, double total_bytes) {
    QString total;
    if (total_bytes > 1e9)
        total = fixed_text(total_bytes / 1e9, 1) + QStringLiteral(" GB");
    else if (total_bytes > 1e6)
        total = fixed_text(total_bytes / 1e6, 1) + QStringLiteral(" MB");
    if (total.isEmpty())
        return QCoreApplication::translate("orvella::PageText", "(%1 items)").arg(count);
    return QCoreApplication::translate("orvella::PageText", "(%1 items, %2 total)").arg(count).arg(total);
}

} // namespace orvella
