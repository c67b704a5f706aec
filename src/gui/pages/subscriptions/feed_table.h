#pragma once
// The Subscriptions page's list: a row for each followed channel or playlist, with its last check.

#include <QList>
#include <QStringList>
#include <QTreeWidget>

#include "core/stores/subscriptions.h"

namespace orvella {

class FeedTable : public QTreeWidget {
    Q_OBJECT

public:
    explicit FeedTable(QWidget* parent = nullptr);

    /// Shows `items`, the selection kept; `checking`: a check is running.
    void show_items(const QList<Subscription>& items, bool checking);
    /// The addresses of the selected rows.
    QStringList selected_urls() const;

private:
    void _update_row(QTreeWidgetItem* row, const Subscription& s, bool checking) const;
};

} // namespace orvella
