/*
 * Shows the subscriptions as rows that are rebuilt whole at each show_items() call. Every row
 * carries its address as user data in the title column; selected_urls() reads it, and show_items()
 * uses it to find the selection again after the rebuild. Callers therefore work with addresses and
 * never hold on to rows.
 */
#include "gui/pages/subscriptions/feed_table.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>

#include "core/text/error_hints.h"
#include "core/text/error_text.h"
#include "core/text/plain_text.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

// The order is the order on screen and must match the header labels; ColumnCount stays last, so
// that it equals the number of columns, 5.
enum Column { TitleColumn, AddressColumn, CheckedColumn, NewColumn, StateColumn, ColumnCount };

} // namespace

FeedTable::FeedTable(QWidget* parent)
    : QTreeWidget(parent) {
    named(this, "feeds_list", tr("The followed channels and playlists, with their last check"),
          tr("Subscriptions"));
    setColumnCount(ColumnCount);
    setHeaderLabels({tr("Title"), tr("Address"), tr("Last check"), tr("New"), tr("State")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(TitleColumn, QHeaderView::Interactive);
    setColumnWidth(TitleColumn, 200);
    setColumnWidth(AddressColumn, 220);
    setColumnWidth(CheckedColumn, 130);
    setColumnWidth(NewColumn, 50);
}

QStringList FeedTable::selected_urls() const {
    QStringList urls;
    for (QTreeWidgetItem* row : selectedItems())
        urls << row->data(TitleColumn, Qt::UserRole).toString();
    return urls;
}

// The selection is saved as addresses because clear() deletes the row items. An address that is no
// longer among the items drops out of the selection.
void FeedTable::show_items(const QList<Subscription>& items, bool checking) {
    const QStringList selected = selected_urls();
    clear();
    for (const Subscription& s : items) {
        auto* row = new QTreeWidgetItem(this);
        _update_row(row, s, checking);
        // A row can be selected only once it belongs to the tree, which its constructor saw to.
        row->setSelected(selected.contains(s.url));
    }
}

// The state is chosen in this order: an error wins, then "Checking" for a subscription without any
// check yet, then the last result. One checked before thus keeps reading "OK" while a new check
// runs.
void FeedTable::_update_row(QTreeWidgetItem* row, const Subscription& s, bool checking) const {
    row->setData(TitleColumn, Qt::UserRole, s.url);
    // Titles and errors come from the sites: shown as plain text only.
    row->setText(TitleColumn, s.title.isEmpty() ? s.url : s.title);
    row->setText(AddressColumn, s.url);
    row->setToolTip(AddressColumn, plain_tooltip(s.url));
    // The time is in milliseconds since the epoch, and 0 stands for no check yet.
    row->setText(CheckedColumn, s.last_checked > 0
                                    ? QLocale().toString(QDateTime::fromMSecsSinceEpoch(s.last_checked),
                                                         QLocale::ShortFormat)
                                    : tr("never"));
    row->setText(NewColumn, QString::number(s.found));
    row->setTextAlignment(NewColumn, Qt::AlignRight | Qt::AlignVCenter);
    if (!s.last_error.isEmpty()) {
        const QString hint = error_hint(s.last_error);
        // The cell gets a shortened error on one line, the tooltip the whole text. Where there is
        // a hint, both strings go into one arg() call, so a "%2" inside the error itself isn't
        // taken for the hint's place.
        row->setText(StateColumn,
                     hint.isEmpty()
                         ? tr("Failed: %1").arg(shown_error_text(s.last_error).simplified())
                         : tr("Failed: %1 \u2014 %2").arg(shown_error_text(s.last_error).simplified(), hint));
        row->setToolTip(
            StateColumn,
            plain_tooltip(hint.isEmpty() ? s.last_error : tr("%1\n\nHint: %2").arg(s.last_error, hint)));
    } else if (checking && s.last_checked == 0) {
        row->setText(StateColumn, tr("Checking\u2026"));
    } else {
        row->setText(StateColumn, s.last_checked > 0 ? tr("OK") : tr("Not checked yet"));
    }
    row->setToolTip(TitleColumn, plain_tooltip(s.title));
}

} // namespace orvella
