#pragma once

#include <QListView>

namespace orvella {

/// The Downloader's queue list: Delete and Paste keys, and waiting rows dragged to a new place.
class QueueView : public QListView {
    Q_OBJECT

public:
    explicit QueueView(QWidget* parent = nullptr);
    /// Room for four rows, so that a batch of three downloads at once is seen whole.
    QSize minimumSizeHint() const override;

signals:
    void delete_pressed();
    void paste_pressed();
    /// Rows dragged within the list, to stand before row `before` (the row count for the end).
    void rows_dropped(const QList<int>& rows, int before);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace orvella
