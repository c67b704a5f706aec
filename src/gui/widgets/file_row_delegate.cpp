/*
 * Splits a row between the style and the painter: the style draws the background and the row's own
 * content in a narrowed left part, then the facts text is written at the right edge. Rows without
 * facts are drawn by the base class.
 */
#include "gui/widgets/file_row_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace orvella {

void FileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const QString facts = index.data(FACTS_ROLE).toString();
    if (facts.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    constexpr int gap = 12;
    const int width = opt.fontMetrics.horizontalAdvance(facts);
    // The background over the whole row, then the usual drawing in the part the facts leave.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    QStyleOptionViewItem left(opt);
    // For a row from x 0 to 199 with facts 60 wide, the left part ends at 127 and the facts fill
    // 134 to 193: half of the gap is the right margin, half keeps the two texts apart.
    left.rect.setRight(opt.rect.right() - width - gap);
    style->drawControl(QStyle::CE_ItemViewItem, &left, painter, widget);

    painter->save();
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group =
        (opt.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    painter->setPen(
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    painter->setFont(opt.font);
    const QRect room = opt.rect.adjusted(0, 0, -6, 0);
    painter->drawText(room, Qt::AlignRight | Qt::AlignVCenter, facts);
    painter->restore();
}

} // namespace orvella
