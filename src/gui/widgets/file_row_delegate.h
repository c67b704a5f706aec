#pragma once

#include <QStyledItemDelegate>

namespace orvella {

/// Draws a list row as usual, with the text of `FACTS_ROLE` (a file's length and size) at its
/// right edge in a quieter colour; the row's own text is elided to leave it room.
class FileRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int FACTS_ROLE = Qt::UserRole + 20;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace orvella
