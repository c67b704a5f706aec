#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>

#include "core/text/history_text.h"
#include "gui/pages/page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QMenu;
class QPushButton;

namespace orvella {

class HistoryModel;
class HistoryStore;

/// The History tab: a searchable, filterable view of the history store.
class HistoryPage : public Page {
    Q_OBJECT

public:
    explicit HistoryPage(HistoryStore& store, QWidget* parent = nullptr);

signals:
    /// The user asked to download an address of the history again; `name` is its record's file name.
    void requeue_requested(const QString& url, const QString& name);
    /// The user chose a failed record's fix (a HintAction): queue the address again and do it.
    void hint_requested(int action, const QString& url, const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _build_ui();
    void _history_render(const QString& filter_text = QString(),
                         const QString& filter_type = QStringLiteral("All"));
    void _on_history_search_changed();
    void _on_history_clear();
    void _on_history_item_action(const QModelIndex& index);
    void _on_store_changed();
    /// The row's menu: open folder or file, download again, copy the address, remove the record.
    void _show_history_menu(const QPoint& pos);

    HistoryStore& _store;
    QLabel* _history_summary = nullptr;
    QPushButton* _history_clear_btn = nullptr;
    QLineEdit* _history_search = nullptr;
    QComboBox* _history_filter = nullptr;
    QListView* _history_list = nullptr;
    HistoryModel* _model = nullptr;
    QLabel* _history_legend = nullptr;
    QLabel* _history_empty = nullptr;
    QLabel* _history_notice = nullptr;
    QPointer<QMenu> _history_menu;
};

} // namespace orvella
