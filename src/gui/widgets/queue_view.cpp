#include "gui/widgets/queue_view.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "core/stores/download_queue.h"
#include "gui/theme.h"

namespace orvella {

namespace {

// Paints a row as its address line and, below it, its state in a quieter colour (failures in red).
class QueueDelegate : public QStyledItemDelegate {
public:
    explicit QueueDelegate(QueueView* view)
        : QStyledItemDelegate(view)
        , _view(view) {}

    // A playlist's entries below its row, one line each, when the row is opened.
    QStringList shown_entries(const QModelIndex& index) const {
        return _view->entries_shown(index) ? index.data(DownloadQueue::EntriesRole).toStringList()
                                           : QStringList();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The model's own text: the style option's has its line break turned into a line separator.
        const QString text = index.data(Qt::DisplayRole).toString();
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        painter->save();
        painter->setFont(opt.font);
        const QFontMetrics fm(opt.font);
        const QRect area = opt.rect.adjusted(6, 2, -6, -2);
        const int line = fm.height();
        const bool selected = opt.state.testFlag(QStyle::State_Selected);
        const QPalette::ColorRole role = selected ? QPalette::HighlightedText : QPalette::Text;
        const auto state = static_cast<ItemState>(index.data(DownloadQueue::StateRole).toInt());
        // Finished rows stay in the list until cleared, dimmed so that the open work stands out.
        const bool finished = state == ItemState::Done || state == ItemState::Skipped;
        QColor first_colour = opt.palette.color(QPalette::Active, role);
        if (finished && !selected)
            first_colour.setAlphaF(0.55f);
        painter->setPen(first_colour);
        QRect first(area.left(), area.top(), area.width(), line);
        if (index.data(DownloadQueue::LiveRole).toBool())
            first.setRight(paint_live_badge(painter, first, fm) - 6);
        painter->drawText(
            first, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
            fm.elidedText(text.section(QLatin1Char('\n'), 0, 0), Qt::ElideMiddle, first.width()));
        const QStringList entries = index.data(DownloadQueue::EntriesRole).toStringList();
        QColor second = opt.palette.color(QPalette::Active, role);
        if (state == ItemState::Failed && !selected)
            second = is_dark_palette(opt.palette) ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc6, 0x28, 0x28);
        else
            second.setAlphaF(finished && !selected ? 0.45f : 0.7f);
        painter->setPen(second);
        const QRect below(area.left() + 12, first.bottom() + 1, area.width() - 12, line);
        // A playlist in lanes gets an arrow that opens its entries.
        const QString arrow = entries.isEmpty()             ? QString()
                              : _view->entries_shown(index) ? QStringLiteral("\u25be ")
                                                            : QStringLiteral("\u25b8 ");
        painter->drawText(
            below, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
            fm.elidedText(arrow + text.section(QLatin1Char('\n'), 1), Qt::ElideRight, below.width()));
        int top = below.bottom() + 1;
        for (const QString& entry : shown_entries(index)) {
            const QRect entry_line(area.left() + 24, top, area.width() - 24, line);
            painter->drawText(entry_line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                              fm.elidedText(entry, Qt::ElideRight, entry_line.width()));
            top += line;
        }
        painter->restore();
    }

    // A red "Live" label at the right end of the address line; returns where it begins.
    static int paint_live_badge(QPainter* painter, const QRect& line, const QFontMetrics& fm) {
        const QString text = QueueView::tr("Live");
        const int width = fm.horizontalAdvance(text) + 10;
        const QRect badge(line.right() - width + 1, line.top(), width, line.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xc6, 0x28, 0x28));
        painter->drawRoundedRect(badge, 4, 4);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, text);
        painter->restore();
        return badge.left();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const int lines = 2 + static_cast<int>(shown_entries(index).size());
        return {opt.rect.width(), lines * QFontMetrics(opt.font).height() + 8};
    }

private:
    QueueView* _view;
};

} // namespace

QueueView::QueueView(QWidget* parent)
    : QListView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    // Every row has two lines; equal heights keep a long queue fast to lay out.
    setUniformItemSizes(true);
    setItemDelegate(new QueueDelegate(this));
}

QSize QueueView::minimumSizeHint() const {
    // The delegate's row height: two lines of text and their padding.
    const int row = 2 * fontMetrics().height() + 8;
    return {QListView::minimumSizeHint().width(), 4 * row + 2 * frameWidth() + 2};
}

bool QueueView::entries_shown(const QModelIndex& index) const {
    return index.isValid() && _entries_shown.contains(index.data(DownloadQueue::IdRole).toULongLong());
}

void QueueView::set_entries_shown(const QModelIndex& index, bool shown) {
    if (!index.isValid() || entries_shown(index) == shown)
        return;
    const quint64 id = index.data(DownloadQueue::IdRole).toULongLong();
    if (shown)
        _entries_shown.insert(id);
    else
        _entries_shown.remove(id);
    // Rows of one height lay out fastest; an opened playlist is taller.
    setUniformItemSizes(_entries_shown.isEmpty());
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void QueueView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && !index.data(DownloadQueue::EntriesRole).toStringList().isEmpty()) {
        // The arrow at the start of the row's second line.
        const QRect row = visualRect(index);
        const int line = fontMetrics().height();
        const QRect arrow(row.left() + 6 + 12, row.top() + 2 + line + 1,
                          fontMetrics().horizontalAdvance(QStringLiteral("\u25be ")), line);
        if (arrow.contains(event->position().toPoint())) {
            set_entries_shown(index, !entries_shown(index));
            event->accept();
            return;
        }
    }
    QListView::mousePressEvent(event);
}

void QueueView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) && currentIndex().isValid() &&
        !currentIndex().data(DownloadQueue::EntriesRole).toStringList().isEmpty()) {
        set_entries_shown(currentIndex(), event->key() == Qt::Key_Right);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        emit delete_pressed();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        emit paste_pressed();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void QueueView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this)
        QListView::dragEnterEvent(event);
    else
        event->ignore(); // outside drops go to the window, which queues their addresses
}

void QueueView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this)
        QListView::dragMoveEvent(event);
    else
        event->ignore();
}

void QueueView::dropEvent(QDropEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (index.flags().testFlag(Qt::ItemIsDragEnabled))
            rows << index.row();
    }
    const QModelIndex target = indexAt(event->position().toPoint());
    int before = model()->rowCount();
    if (target.isValid()) {
        before = target.row();
        // The lower half of a row drops after it.
        if (event->position().y() > visualRect(target).center().y())
            ++before;
    }
    // The model moves the rows itself; a copy action keeps the view from removing the originals.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!rows.isEmpty())
        emit rows_dropped(rows, before);
}

} // namespace orvella
