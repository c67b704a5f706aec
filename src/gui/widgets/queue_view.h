#pragma once

#include <QListView>
#include <QSet>

namespace orvella {

/// The Downloader's queue list: Delete and Paste keys, and waiting rows dragged to a new place.
class QueueView : public QListView {
    Q_OBJECT

public:
    explicit QueueView(QWidget* parent = nullptr);
    /// Room for four rows, so that a batch of three downloads at once is seen whole.
    QSize minimumSizeHint() const override;
    /// Whether a playlist row shows its entries' states below it.
    bool entries_shown(const QModelIndex& index) const;
    /// Shows or hides a playlist row's entries (Right and Left keys, or a click on its arrow).
    void set_entries_shown(const QModelIndex& index, bool shown);

signals:
    void delete_pressed();
    void paste_pressed();
    /// Rows dragged within the list, to stand before row `before` (the row count for the end).
    void rows_dropped(const QList<int>& rows, int before);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QSet<quint64> _entries_shown; // by queue item id
};

} // namespace orvella
