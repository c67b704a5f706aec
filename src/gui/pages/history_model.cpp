/*
 * Turns the history's JSON records into the rows of a list and paints a row as one line of text
 * and marks. The model keeps the records with their search text, kind and outcome worked out, and
 * a second list of indexes for the rows that pass the filter, so set_records has to be followed by
 * set_filter before rows appear. A row's line is built when the view asks for it and kept until
 * the next reset. The delegate cuts that line at its marks, shortens it to the width at hand and
 * keeps both the laid-out pieces and the drawn marks for later paints.
 */
#include "gui/pages/history_model.h"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>

#include "core/stores/history.h"
#include "core/text/error_hints.h"
#include "core/text/plain_text.h"

namespace orvella {

HistoryModel::HistoryModel(QObject* parent)
    : QAbstractListModel(parent) {}

// Leaves the model without rows: the caller runs set_filter afterwards to fill _shown again.
void HistoryModel::set_records(const QJsonArray& records) {
    beginResetModel();
    _entries.clear();
    _entries.reserve(records.size());
    _total = 0;
    for (const QJsonValue value : records) {
        Entry entry;
        // Elements of an edited file that are not records are drawn as empty ones.
        entry.record = value.toObject();
        // Lowered once here, so that a keystroke costs just a substring search per record. The
        // space keeps the end of the name and the start of the address from forming a match
        // together.
        entry.haystack = (entry.record.value(QStringLiteral("filename")).toString() + QLatin1Char(' ') +
                          entry.record.value(QStringLiteral("url")).toString())
                             .toLower();
        entry.type = entry.record.value(QStringLiteral("type")).toString().toLower();
        const QString status = entry.record.value(QStringLiteral("status")).toString();
        entry.skipped = status == HISTORY_STATUS_SKIPPED;
        entry.failed = status == QLatin1String("failed");
        entry.playlist = playlist_summary(entry.record);
        // A record without a numeric size adds 0.
        _total += entry.playlist ? static_cast<double>(entry.playlist->bytes)
                                 : entry.record.value(QStringLiteral("filesize_bytes")).toDouble(0);
        _entries << entry;
    }
    // The old indexes point into entries that are now replaced, so they go within the same reset.
    _shown.clear();
    _lines.clear();
    endResetModel();
}

void HistoryModel::set_filter(const QString& text, const QString& type) {
    beginResetModel();
    // " Song.MP3 " searches for "song.mp3"; a text of blanks alone becomes empty and lets every
    // record through.
    const QString query = text.toLower().trimmed();
    const QString wanted = type.toLower();
    const bool all = type == QLatin1String("All");
    // "Skipped" and "Failed" select by outcome; the other entries select by kind.
    const bool skipped_only = type == QLatin1String("Skipped");
    const bool failed_only = type == QLatin1String("Failed");
    // One moment for all lines of this filter, also for those built later while scrolling.
    _now = QDateTime::currentSecsSinceEpoch();
    _shown.clear();
    for (int i = 0; i < _entries.size(); ++i) {
        const Entry& entry = _entries.at(i);
        // The outcome choices ignore the kind, and the kinds ignore the outcome: a skipped audio
        // record is found under both "Skipped" and "Audio".
        if (skipped_only ? !entry.skipped : failed_only ? !entry.failed : !all && entry.type != wanted)
            continue;
        if (!query.isEmpty() && !entry.haystack.contains(query))
            continue;
        _shown << i;
    }
    // One null string per shown row; null is what data() takes as "not built yet".
    _lines = QList<QString>(_shown.size());
    endResetModel();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_shown.size());
}

// The row counts within the filtered list; one outside it gives an empty object.
QJsonObject HistoryModel::record(int row) const {
    return row >= 0 && row < _shown.size() ? _entries.at(_shown.at(row)).record : QJsonObject();
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _shown.size())
        return {};
    const Entry& entry = _entries.at(_shown.at(index.row()));
    switch (role) {
    case Qt::DisplayRole: {
        // A reference into the mutable cache, so the text built below stays there for the next
        // call.
        QString& line = _lines[index.row()];
        if (line.isNull())
            line = history_line_text(entry.record, _now, entry.playlist);
        return line;
    }
    case Qt::ToolTipRole: {
        const QString tip = _tooltip(entry);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::UserRole:
        return entry.record.toVariantMap();
    default:
        return {};
    }
}

// The first match wins: a playlist with an error shows the error, not its files.
QString HistoryModel::_tooltip(const Entry& entry) const {
    const QString error = entry.record.value(QStringLiteral("error")).toString();
    if (!error.isEmpty()) {
        const QString hint = error_hint(error);
        // The error is a server's or the engine's text: shown as it is, never as markup.
        return plain_tooltip(
            hint.isEmpty()
                ? error
                : QCoreApplication::translate("orvella::HistoryPage", "%1\n\nHint: %2").arg(error, hint));
    }
    if (entry.playlist)
        return plain_tooltip(playlist_tooltip(*entry.playlist));
    if (entry.skipped)
        return QCoreApplication::translate("orvella::HistoryPage",
                                           "Already downloaded earlier: the download archive skipped it.");
    return {};
}

void HistoryDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->features &= ~QStyleOptionViewItem::WrapText;
    option->textElideMode = Qt::ElideMiddle;
}

void HistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // The line is cut at exactly these strings; any other symbol in it is laid out as ordinary
    // text.
    static const QStringList marks = {QStringLiteral("\U0001F3B5"), QStringLiteral("\U0001F3AC"),
                                      QStringLiteral("\U0001F4CB"), QStringLiteral("\U0001F4C1"),
                                      QStringLiteral("\u2705"),     QStringLiteral("\u23ED"),
                                      QStringLiteral("\u274C")};
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Emptied so that the style does not draw the text as well; the copy above is what gets laid
    // out.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Background, selection and focus as the style draws them; the line on top.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
    const QFontMetrics fm(opt.font);
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    const QColor pen =
        opt.palette.color(opt.state.testFlag(QStyle::State_Enabled) ? QPalette::Active : QPalette::Disabled,
                          selected ? QPalette::HighlightedText : QPalette::Text);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Whatever the pixels of a mark depend on: font, colour and device ratio. A selected row may
    // therefore have its own set.
    const QString font_key = opt.font.key() + pen.name() + QString::number(dpr);

    // The line in pieces, marks apart: measuring a colour glyph decodes it, so marks are measured
    // and drawn once per font and kept.
    const QString layout_key =
        text + QLatin1Char('\n') + font_key + QLatin1Char('\n') + QString::number(area.width());
    auto laid = _layouts.constFind(layout_key);
    if (laid == _layouts.constEnd()) {
        QList<Piece> pieces;
        int total = 0;
        qsizetype start = 0;
        // Adds the text from start up to end. Nothing is added when two marks touch or the line
        // begins with one.
        const auto add_text = [&](qsizetype end) {
            if (end > start) {
                Piece piece;
                piece.text = text.mid(start, end - start);
                piece.width = fm.horizontalAdvance(piece.text);
                total += piece.width;
                pieces << piece;
            }
        };
        for (qsizetype i = 0; i < text.size();) {
            const QString* mark = nullptr;
            for (const QString& m : marks) {
                if (QStringView(text).mid(i).startsWith(m)) {
                    mark = &m;
                    break;
                }
            }
            if (mark == nullptr) {
                ++i;
                continue;
            }
            add_text(i);
            const QString key = *mark + font_key;
            auto cached = _marks.constFind(key);
            if (cached == _marks.constEnd()) {
                const int width = fm.horizontalAdvance(*mark);
                // Sized in device pixels: 20 by 16 at a ratio of 1.5 becomes 30 by 24. The minimum
                // width of 1 keeps the pixmap from being null, which would make the piece count as
                // text below.
                QPixmap pixmap(QSize(std::max(1, width), fm.height()) * dpr);
                pixmap.setDevicePixelRatio(dpr);
                pixmap.fill(Qt::transparent);
                QPainter p(&pixmap);
                p.setFont(opt.font);
                p.setPen(pen);
                p.drawText(QPoint(0, fm.ascent()), *mark);
                p.end();
                cached = _marks.insert(key, pixmap);
            }
            Piece piece;
            piece.mark = *cached;
            // Back to layout units: 30 device pixels at a ratio of 1.5 are 20.
            piece.width = int(cached->width() / dpr);
            total += piece.width;
            pieces << piece;
            // A mark may take two UTF-16 units, so the step is its size and not 1.
            i += mark->size();
            start = i;
        }
        add_text(text.size());
        // Too long: the longest text (the name) loses its middle; the outcome stays in view.
        if (total > area.width()) {
            Piece* longest = nullptr;
            for (Piece& piece : pieces) {
                if (piece.mark.isNull() && (longest == nullptr || piece.width > longest->width))
                    longest = &piece;
            }
            if (longest != nullptr) {
                // With a line of 500, an area of 420 and a longest text of 300, the 80 too many
                // come off that text and leave 220. If it is shorter than the excess, room is 0
                // and the clip below cuts what still sticks out.
                const int room = std::max(0, longest->width - (total - area.width()));
                longest->text = fm.elidedText(longest->text, Qt::ElideMiddle, room);
                // Measured again, since the shortened text may be narrower than the room it was
                // given.
                longest->width = fm.horizontalAdvance(longest->text);
            }
        }
        for (Piece& piece : pieces) {
            if (piece.mark.isNull()) {
                piece.shaped.setText(piece.text);
                piece.shaped.setTextFormat(Qt::PlainText);
                piece.shaped.prepare(QTransform(), opt.font);
            }
        }
        // Shaping text is the costly part of a row: a row seen again is drawn from what was kept.
        if (_layouts.size() > 4000)
            _layouts.clear();
        // Inserted after the cache may have been emptied, because clearing it would invalidate the
        // iterator kept in laid.
        laid = _layouts.insert(layout_key, pieces);
    }
    const QList<Piece>& pieces = *laid;
    painter->save();
    painter->setClipRect(area);
    painter->setFont(opt.font);
    painter->setPen(pen);
    int x = area.left();
    // Centres the line: 16 high in an area of 24 starts 4 down. Static text is placed by its top
    // edge, not its baseline, and the marks were drawn at the font's ascent, so both share this
    // top.
    const int top = area.top() + (area.height() - fm.height()) / 2;
    for (const Piece& piece : std::as_const(pieces)) {
        if (!piece.mark.isNull())
            painter->drawPixmap(QPoint(x, top), piece.mark);
        else
            painter->drawStaticText(QPoint(x, top), piece.shaped);
        x += piece.width;
    }
    painter->restore();
}

// A font 16 high gives a row of 24.
QSize HistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Q_UNUSED(index);
    // Every row has one line: equal heights, and no text is measured to lay out the list.
    return {option.rect.width(), QFontMetrics(option.font).height() + 8};
}

} // namespace orvella
