#include "app/window/queue_view.h"

#include <QDropEvent>
#include <QKeyEvent>

namespace orvella {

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
}

void QueueView::keyPressEvent(QKeyEvent* event) {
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
