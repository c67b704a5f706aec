/*
 * Turns the engine's JSON record of an address into the formats or playlist entries that can be
 * offered, and converts a choice of entries to and from range text. The worker runs a flat
 * extraction and emits the raw record, which item_info_from_record then reshapes without touching
 * the engine. A playlist record fills the entries, while a single item fills the formats, sorted
 * best first. Missing or unusable values count as unknown throughout, so they shorten a label and
 * do not fail the item.
 */
#include "core/engine/item_info.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QJsonArray>
#include <QRegularExpression>

#include "core/text/error_text.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {

const QString DOT = QStringLiteral(" \u00b7 ");

// A missing, null or text value gives 0, which the callers read as unknown.
double number(const QJsonValue& value) {
    return value.isDouble() ? value.toDouble() : 0.0;
}

// False both for the text "none" and for a missing codec; callers that must tell these apart also
// check isString().
bool names_codec(const QJsonValue& codec) {
    return codec.isString() && !codec.toString().isEmpty() && codec.toString() != QLatin1String("none");
}

// A size in bytes that a file can have; sizes beyond count as unknown.
bool file_size(double bytes) {
    // The largest qint64 rounds up to 2^63 as a double, so the comparison must be strict for the
    // later cast back to qint64 to stay in range.
    return bytes > 0 && bytes < static_cast<double>(std::numeric_limits<qint64>::max());
}

// "45.2 MB" as the site gave it, "~45.2 MB" when estimated, empty when unknown.
QString format_size(const QJsonObject& f, double duration) {
    // The sources are tried from exact to rough, and a zero or oversized value falls through to
    // the next. Without any size, a tbr of 1000 over 60 seconds gives 1000 * 1000 / 8 * 60 =
    // 7500000 bytes, marked as an estimate.
    if (const double size = number(f.value(QStringLiteral("filesize"))); file_size(size))
        return size_text(static_cast<qint64>(size));
    if (const double approx = number(f.value(QStringLiteral("filesize_approx"))); file_size(approx))
        return QStringLiteral("~") + size_text(static_cast<qint64>(approx));
    // kbit/s over the length
    if (const double bytes = number(f.value(QStringLiteral("tbr"))) * 1000.0 / 8.0 * duration;
        duration > 0 && file_size(bytes))
        return QStringLiteral("~") + size_text(static_cast<qint64>(bytes));
    return {};
}

// Rounds to whole seconds first, so 224.6 is shown as 225 seconds.
QString length_text(double seconds) {
    return clock_text(std::llround(seconds));
}

// A format with its sort keys, which are dropped once the list is in order. Height is 0 for a
// picture of unknown height and -1 for sound alone.
struct Ranked {
    ItemFormat format;
    int height = 0;
    double rate = 0;
};

} // namespace

// At least one character is needed, so a format without an ID fails as well; "137+140" fails on
// its plus sign.
bool plain_format_id(const QString& id) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.=-]+$"));
    return re.match(id).hasMatch();
}

ItemInfo item_info_from_record(const QJsonObject& info) {
    ItemInfo result;
    result.title = info.value(QStringLiteral("title")).toString();
    const QJsonValue entries = info.value(QStringLiteral("entries"));
    // Either sign is enough. A record typed as a playlist but without an entries array gives a
    // playlist with no entries.
    if (info.value(QStringLiteral("_type")).toString() == QLatin1String("playlist") || entries.isArray()) {
        result.playlist = true;
        const QJsonArray list = entries.toArray();
        // Numbers are padded to the width of the largest, but at least to two digits: "03" among
        // 12 entries, "003" among 150.
        const int digits = std::max(2, static_cast<int>(QString::number(list.size()).size()));
        int index = 0;
        for (const QJsonValue value : list) {
            // Counted for each element, even one without a title or address, so the index stays
            // the entry's real place in the playlist.
            ++index;
            const QJsonObject entry = value.toObject();
            QStringList parts{QStringLiteral("%1").arg(index, digits, 10, QLatin1Char('0'))};
            QString title = entry.value(QStringLiteral("title")).toString().simplified();
            if (title.isEmpty())
                title = entry.value(QStringLiteral("url")).toString();
            parts << title;
            if (const double d = number(entry.value(QStringLiteral("duration"))); d > 0)
                parts << length_text(d);
            result.entries << ItemEntry{index, parts.join(DOT)};
        }
        // A copy of the first entry gets the playlist fields that the entry itself may lack, for
        // name previews. An empty playlist leaves a record with just these two fields.
        QJsonObject first = list.isEmpty() ? QJsonObject() : list.first().toObject();
        first.insert(QStringLiteral("playlist_title"), result.title);
        first.insert(QStringLiteral("playlist_index"), 1);
        result.record = first;
        return result;
    }
    result.record = info;
    const double duration = number(info.value(QStringLiteral("duration")));
    QList<Ranked> ranked;
    for (const QJsonValue value : info.value(QStringLiteral("formats")).toArray()) {
        const QJsonObject f = value.toObject();
        const QString id = f.value(QStringLiteral("format_id")).toString();
        const QString ext = f.value(QStringLiteral("ext")).toString();
        if (!plain_format_id(id) || ext == QLatin1String("mhtml"))
            continue; // picture boards, and IDs the engine would read as an expression
        const QJsonValue vcodec = f.value(QStringLiteral("vcodec"));
        const QJsonValue acodec = f.value(QStringLiteral("acodec"));
        // A named codec decides. When the codec is not given as text, a positive height marks a
        // picture; the text "none" rules one out whatever the height.
        const bool video =
            names_codec(vcodec) || (!vcodec.isString() && number(f.value(QStringLiteral("height"))) > 0);
        // An unstated sound codec counts as sound only if there is no picture. A format with
        // neither codecs nor a height is therefore listed as sound, while one with "none" for both
        // is skipped below.
        const bool audio = names_codec(acodec) || (!acodec.isString() && !video) ||
                           (acodec.isNull() && vcodec.toString() == QLatin1String("none"));
        if (!video && !audio)
            continue;
        Ranked r;
        r.format.id = id;
        const QString size = format_size(f, duration);
        QStringList parts;
        if (video) {
            // Clamped before the cast, since converting a double outside the range of int is
            // undefined. A negative height becomes 0, which means unknown.
            r.height = static_cast<int>(std::clamp(number(f.value(QStringLiteral("height"))), 0.0, 1e6));
            const QString resolution = r.height > 0 ? QStringLiteral("%1p").arg(r.height)
                                                    : f.value(QStringLiteral("resolution")).toString();
            parts << (resolution.isEmpty() ? QCoreApplication::translate("orvella::ItemInfo", "video")
                                           : resolution)
                  << ext;
            // Taken before the codec and size are added, so the short label stops at the
            // container.
            r.format.short_label = parts.join(DOT);
            // Keeps the codec family alone: "avc1.640028" becomes "avc1".
            if (names_codec(vcodec))
                parts << vcodec.toString().section(QLatin1Char('.'), 0, 0);
            // Set only when the engine says outright that there is no sound; a missing codec
            // leaves it false.
            r.format.needs_audio = acodec.toString() == QLatin1String("none");
            r.rate = number(f.value(QStringLiteral("tbr")));
        } else {
            r.format.audio_only = true;
            //: The first part of an audio-only format in the item's format list.
            parts << QCoreApplication::translate("orvella::ItemInfo", "audio") << ext;
            r.format.short_label = parts.join(DOT);
            // The sound bitrate is preferred, with the total bitrate standing in when it is
            // unknown.
            double abr = number(f.value(QStringLiteral("abr")));
            if (abr <= 0)
                abr = number(f.value(QStringLiteral("tbr")));
            if (abr > 0)
                parts << QCoreApplication::translate("orvella::ItemInfo", "%1 kbit/s").arg(std::lround(abr));
            r.rate = abr;
            // Below the 0 of a picture with unknown height, so sound sorts after every picture.
            r.height = -1;
        }
        if (!size.isEmpty())
            parts << size;
        r.format.label = parts.join(DOT);
        ranked << r;
    }
    // Pictures before sound, the tallest first, then the richest.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        // Formats equal in both height and rate keep the engine's order, because the sort is
        // stable.
        if (a.height != b.height)
            return a.height > b.height;
        return a.rate > b.rate;
    });
    for (const Ranked& r : std::as_const(ranked))
        result.formats << r.format;
    return result;
}

// Takes the list by value, so sorting leaves the caller's list alone. An empty list gives an empty
// text.
QString playlist_items_text(QList<int> indices) {
    std::sort(indices.begin(), indices.end());
    // Removes neighbouring repeats, which is why the sort comes first; a repeat left in would
    // break a run.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    QStringList ranges;
    for (qsizetype i = 0; i < indices.size();) {
        qsizetype j = i;
        // Extends j to the end of the run of consecutive numbers. From 7, 3, 1, 2, 2 the sorted
        // list is 1, 2, 3, 7, which gives "1-3" and then "7".
        while (j + 1 < indices.size() && indices.at(j + 1) == indices.at(j) + 1)
            ++j;
        ranges << (j == i ? QString::number(indices.at(i))
                          : QStringLiteral("%1-%2").arg(indices.at(i)).arg(indices.at(j)));
        i = j + 1;
    }
    return ranges.join(QLatin1Char(','));
}

// Keeps the order and repeats of the text: "3,1-2" gives 3, 1, 2. One bad part voids the whole
// text, so no partial choice is returned.
QList<int> playlist_items_indices(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$"));
    if (!re.match(text).hasMatch())
        return {};
    // Bounded in all, not only per range: the text may come from a damaged queue file.
    constexpr qsizetype most = 100001;
    QList<int> result;
    for (const QString& part : text.split(QLatin1Char(','))) {
        // A number too large for int converts to 0, which the check below refuses.
        const int from = part.section(QLatin1Char('-'), 0, 0).toInt();
        const int to = part.contains(QLatin1Char('-')) ? part.section(QLatin1Char('-'), 1, 1).toInt() : from;
        // The range holds to - from + 1 entries, so this allows up to 100001 in total: "1-100001"
        // passes and "1-100002" does not. Checking before the loop keeps a huge range from being
        // built.
        if (from < 1 || to < from || qint64(to) - from >= most - result.size())
            return {};
        // Counted in 64 bits, so that a range ending at the largest int ends.
        for (qint64 i = from; i <= to; ++i)
            result << static_cast<int>(i);
    }
    return result;
}

QString item_choice_summary(const QString& format_label, int checked, int total, bool own_name) {
    QStringList parts;
    if (!format_label.isEmpty())
        parts << format_label;
    // Nothing is noted when all entries are checked or when there are none. The total fills %n and
    // picks the plural form, and the checked count fills %1.
    if (total > 0 && checked < total)
        parts << QCoreApplication::translate("orvella::ItemInfo", "%1 of %n entries", nullptr, total)
                     .arg(checked);
    if (own_name)
        //: The queue row's note that the item has a file-name template of its own.
        parts << QCoreApplication::translate("orvella::ItemInfo", "own name");
    return parts.join(DOT);
}

ItemInfoWorker::ItemInfoWorker(QString address, std::optional<QString> cookies, bool from_browser,
                               bool can_impersonate)
    : url(std::move(address))
    , cookie_path(std::move(cookies))
    , cookies_from_browser(from_browser)
    , impersonation(can_impersonate) {}

// Ends in `record` or `error`, or in neither when the worker is found cancelled.
void ItemInfoWorker::run() {
    try {
        // Flat: a playlist lists its entries without a visit to each; a single item gives its formats.
        OptionRecord opts{{QStringLiteral("noplaylist"), false},
                          {QStringLiteral("quiet"), true},
                          {QStringLiteral("no_warnings"), true},
                          {QStringLiteral("skip_download"), true},
                          {QStringLiteral("extract_flat"), true}};
        opts.merge(build_cookie_opts(cookie_path, cookies_from_browser, impersonation, cookie_browser));
        Engine engine(opts);
        const QJsonValue extracted = _extract(engine, url, false);
        // Thrown, not emitted here, so an empty answer takes the same path as an engine failure,
        // including its cancel check.
        if (!extracted.isObject())
            throw ToolError(tr("The download engine returned no information for %1").arg(url));
        if (!cancelled())
            emit record(extracted.toObject());
    } catch (const std::exception& e) {
        if (!cancelled())
            emit error(error_text(e));
    }
}

} // namespace orvella
