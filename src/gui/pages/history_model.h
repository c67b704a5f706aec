#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPixmap>
#include <QStaticText>
#include <QString>
#include <QStyledItemDelegate>

#include "core/text/history_text.h"

namespace orvella {

/// The History list's rows: the store's records, newest first, filtered by a search text and a
/// kind. A row's line and tooltip are made when a view first asks for them, so a redraw costs
/// what is on screen, not the whole history. GUI thread only.
class HistoryModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit HistoryModel(QObject* parent = nullptr);

    /// Takes the records anew (after every change of the store); playlist sizes are read here.
    void set_records(const QJsonArray& records);
    /// Shows the records whose file name or address holds `text` (case ignored, trimmed) and whose
    /// kind is `type` ("All", "Audio", "Video", "Playlist", or "Skipped" for the outcome).
    void set_filter(const QString& text, const QString& type);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    /// DisplayRole: the line; ToolTipRole: error and hint, a playlist's files, or why it was
    /// skipped; Qt::UserRole: the record as a QVariantMap.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /// Every record, shown or not.
    int total_count() const { return static_cast<int>(_entries.size()); }
    /// Bytes of every record (a playlist by the files it still has).
    double total_bytes() const { return _total; }
    QJsonObject record(int row) const;

private:
    struct Entry {
        QJsonObject record;
        QString haystack; // file name and address, lower case
        QString type;     // lower case
        bool skipped = false;
        bool failed = false;
        std::optional<PlaylistSummary> playlist;
    };
    QString _tooltip(const Entry& entry) const;

    QList<Entry> _entries;
    QList<int> _shown;             // indexes into _entries
    mutable QList<QString> _lines; // per shown row, made on first use
    qint64 _now = 0;               // seconds since the epoch at the last filter
    double _total = 0;
};

/// Paints a History row on one line of even height; a long line loses its middle, not its outcome.
class HistoryDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Piece {
        QString text;
        QPixmap mark; // null for text
        int width = 0;
        QStaticText shaped;
    };
    // Each line as laid out, by text, font, colour and width.
    mutable QHash<QString, QList<Piece>> _layouts;
    // The kind icons and outcome marks drawn once per font and colour: a colour emoji glyph is
    // decoded anew each time it is drawn as text.
    mutable QHash<QString, QPixmap> _marks;
};

} // namespace orvella
