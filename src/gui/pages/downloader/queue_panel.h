#pragma once
// The Downloader's queue: the address row, the list of queued addresses with its buttons and its
// menu (with a failed row's fixes), the clipboard watch and the number of parallel downloads.
// What the queue holds lives in its model; the page runs the batch and removes rows that run.

#include <functional>
#include <optional>

#include <QList>
#include <QSettings>
#include <QString>
#include <QWidget>

class QAction;
class QLineEdit;
class QMimeData;
class QPushButton;
class QSpinBox;

namespace orvella {

class ClipboardWatch;
class DownloadQueue;
class QueueView;

class QueuePanel : public QWidget {
    Q_OBJECT

public:
    /// `settings` and `queue` outlive the panel (the page's own).
    QueuePanel(QSettings& settings, DownloadQueue& queue, QWidget* parent = nullptr);

    /// Queues an address, or sets its failed, cancelled or finished row waiting again; false when
    /// it was queued already.
    bool add_url(const QString& url);
    /// Queues the web addresses found in `text`.
    void add_text(const QString& text);
    /// Dropped addresses, text, or a text file of addresses are queued; true when something was taken.
    bool drop(const QMimeData& mime);
    void paste_addresses();
    /// Sets failed, cancelled or interrupted rows waiting again.
    void retry_rows(const QList<int>& rows);
    QList<int> selected_rows() const;

    /// The address typed in the URL field, trimmed.
    QString typed_address() const;
    void set_typed_address(const QString& url);
    /// Queues a readable typed address and clears the field.
    void take_typed_address();
    /// While a batch runs, no address is typed in.
    void set_batch_running(bool running);
    /// The Info button while details are fetched.
    void set_info_busy(bool busy);
    int parallel() const;
    /// One download fewer at the same time, down to one.
    void lower_parallel();
    /// Shows a queue row, such as a new failure.
    void scroll_to(quint64 id);
    QWidget* view() const;
    /// Which rows may open their options dialog (none that the running batch holds).
    void set_options_allowed(std::function<bool(int row)> allowed);
    void update_actions();

signals:
    void status(const QString& text);
    void info_clicked();
    /// The rows to remove; running ones are stopped instead.
    void remove_requested(const QList<int>& rows);
    void options_requested(int row);
    /// A fix of a failed row's menu was chosen; `action` is a HintAction.
    void hint_chosen(int action, quint64 id);

private:
    void _build_menu();
    void _add_url_from_input();
    void _remove_selected();
    void _clear();
    void _retry_failed();
    void _copy_addresses();
    void _open_item_folder();
    void _open_item_file();
    void _clear_finished();
    /// The rows of finished (done or skipped) items.
    QList<int> _finished_rows() const;
    /// Offers the selected failed row's fixes in the menu.
    void _refresh_hint_actions();
    /// A dropped local file, read for addresses when it is a small regular file. Nothing when it
    /// cannot be read (the next dropped address is tried); otherwise whether it was taken.
    std::optional<bool> _drop_file(const QString& path);

    QSettings& _settings;
    DownloadQueue& _queue;
    std::function<bool(int)> _options_allowed;

    QLineEdit* url_input = nullptr;
    QPushButton* add_queue_btn = nullptr;
    QPushButton* info_btn = nullptr;
    QueueView* queue_list = nullptr;
    QPushButton* remove_btn = nullptr;
    QPushButton* clear_btn = nullptr;
    QPushButton* retry_btn = nullptr;
    QPushButton* clear_done_btn = nullptr;
    ClipboardWatch* clipboard_watch_chk = nullptr;
    QSpinBox* parallel_spin = nullptr;
    QAction* _retry_action = nullptr;
    QAction* _remove_action = nullptr;
    QAction* _copy_action = nullptr;
    QAction* _open_file_action = nullptr;
    QAction* _open_folder_action = nullptr;
    QAction* _options_action = nullptr;
    QList<QAction*> _hint_actions; // of the selected failed row
    QAction* _hint_separator = nullptr;
    quint64 _hint_item = 0; // the row they were made for, and its error then
    QString _hint_error;
};

} // namespace orvella
