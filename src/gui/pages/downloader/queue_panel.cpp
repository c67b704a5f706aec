/*
 * Shows the address field, the queue and its buttons and menu, and turns what the user does into
 * changes of the queue. Addresses arrive typed, pasted, dropped or from the clipboard watch, and
 * go through add_url(), add_text() or straight to the queue. Removing selected or all rows is only
 * requested by signal, so that the page can deal with running downloads; retrying and clearing
 * finished rows change the queue directly. The queue is also the list's model, and its signals
 * lead back to update_actions(), which sets what can be clicked.
 */
#include "gui/pages/downloader/queue_panel.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStringDecoder>
#include <QUrl>
#include <QVBoxLayout>

#include "core/engine/download_worker.h"
#include "core/options/option_table.h"
#include "core/stores/download_queue.h"
#include "core/text/address_text.h"
#include "gui/pages/downloader/clipboard_watch.h"
#include "gui/pages/downloader/spacing.h"
#include "gui/pages/page.h"
#include "gui/widgets/clipboard_mark.h"
#include "gui/widgets/hint_actions.h"
#include "gui/widgets/named.h"
#include "gui/widgets/queue_view.h"

namespace orvella {

namespace {

// Dropped files are read for addresses only up to this size.
constexpr qint64 MAX_DROPPED_TEXT_BYTES = 4 * 1024 * 1024;

// A row that has ended waits again when its address is added again, however it arrives.
bool waits_again(ItemState state) {
    // Waiting and interrupted rows are not among these: adding their address again changes
    // nothing.
    return state == ItemState::Failed || state == ItemState::Cancelled || state == ItemState::Done ||
           state == ItemState::Skipped;
}

} // namespace

QueuePanel::QueuePanel(QSettings& settings, DownloadQueue& queue, QWidget* parent)
    : QWidget(parent)
    , _settings(settings)
    , _queue(queue) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // As the page's own rows.
    layout->setSpacing(PAGE_SPACING);

    // Row 1: address entry.
    url_input = named(new QLineEdit(), "url_input",
                      tr("Web address of a video, a sound or a playlist; Enter adds it to the queue"));
    url_input->setPlaceholderText(QStringLiteral("https://www.youtube.com/watch?v=..."));
    //: A button that adds the typed address to the queue.
    add_queue_btn =
        named(new QPushButton(tr("Add")), "add_queue_btn", tr("Add the address to the download queue"));
    info_btn = named(new QPushButton(tr("Info")), "info_btn",
                     tr("Fetch video details: title, size, length before downloading"));
    connect(url_input, &QLineEdit::returnPressed, this, &QueuePanel::_add_url_from_input);
    connect(add_queue_btn, &QPushButton::clicked, this, &QueuePanel::_add_url_from_input);
    connect(info_btn, &QPushButton::clicked, this, &QueuePanel::info_clicked);
    auto* url_row = new QHBoxLayout();
    auto* url_label = new QLabel(tr("&URL:"));
    url_label->setBuddy(url_input);
    url_row->addWidget(url_label);
    url_row->addWidget(url_input, 1);
    url_row->addWidget(add_queue_btn);
    url_row->addWidget(info_btn);
    layout->addLayout(url_row);

    // Rows 2 to 4: the queue.
    auto* queue_label = new QLabel(tr("&Queue:"));
    layout->addWidget(queue_label);
    // A list view takes no name from its label.
    queue_list = named(new QueueView(), "queue_list",
                       tr("Addresses to download, in order. Delete removes the selected ones, Ctrl+V "
                          "pastes addresses, drag to reorder; right-click for more"),
                       tr("Download queue"));
    // Setting the model gives the view its selection model, which _build_menu() connects to; the
    // model therefore has to be set before that call.
    queue_list->setModel(&_queue);
    queue_label->setBuddy(queue_list);
    queue_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(queue_list, 1);
    remove_btn = named(new QPushButton(tr("Remove")), "remove_btn",
                       tr("Remove the selected addresses from the queue; a running download stops"));
    //: A button that empties the queue.
    clear_btn = named(new QPushButton(tr("Clear")), "clear_btn", tr("Remove every address from the queue"));
    retry_btn = named(new QPushButton(tr("Retry failed")), "retry_btn",
                      tr("Queue the failed and cancelled downloads again"));
    connect(remove_btn, &QPushButton::clicked, this, &QueuePanel::_remove_selected);
    connect(clear_btn, &QPushButton::clicked, this, &QueuePanel::_clear);
    connect(retry_btn, &QPushButton::clicked, this, &QueuePanel::_retry_failed);
    clear_done_btn = named(new QPushButton(tr("Clear finished")), "clear_done_btn",
                           tr("Remove the finished and skipped downloads from the queue"));
    connect(clear_done_btn, &QPushButton::clicked, this, &QueuePanel::_clear_finished);
    clipboard_watch_chk = new ClipboardWatch(_settings);
    connect(clipboard_watch_chk, &ClipboardWatch::copied, this, [this](const QString& text) {
        // Unlike add_url() and add_text(), this leaves an address alone when it has a row in any
        // state, so copying it again does not restart a finished download. The second test drops
        // repeats within the copied text.
        QStringList fresh;
        for (const QString& url : addresses_in_text(text))
            if (_queue.find_url(url) == nullptr && !fresh.contains(url))
                fresh << url;
        if (fresh.isEmpty())
            return;
        const int added = _queue.add(fresh);
        if (added > 0)
            emit status(tr("Added from the clipboard: %1").arg(added));
    });
    parallel_spin =
        named(new QSpinBox(), "parallel_spin", tr("How many addresses download at the same time"));
    parallel_spin->setRange(1, 4);
    // A stored value outside the range is clamped; set before the handler is connected.
    parallel_spin->setValue(read_option(_settings, Opt::Parallel).toInt());
    connect(parallel_spin, &QSpinBox::valueChanged, this,
            [this](int value) { write_option(_settings, Opt::Parallel, value); });
    auto* queue_row = new QHBoxLayout();
    for (QWidget* w : std::initializer_list<QWidget*>{remove_btn, clear_btn, retry_btn, clipboard_watch_chk,
                                                      clear_done_btn})
        queue_row->addWidget(w);
    queue_row->addStretch();
    auto* parallel_label = new QLabel(tr("&Parallel downloads:"));
    parallel_label->setBuddy(parallel_spin);
    queue_row->addWidget(parallel_label);
    queue_row->addWidget(parallel_spin);
    layout->addLayout(queue_row);
    _build_menu();
}

// The order of the calls below is the order in the menu. update_actions() uses the stored actions
// without a null check, so they are made before any signal is connected to it.
void QueuePanel::_build_menu() {
    const auto action = [this](const QString& text, const char* name, auto handler) {
        auto* a = named(new QAction(text, queue_list), name);
        connect(a, &QAction::triggered, this, handler);
        queue_list->addAction(a);
        return a;
    };
    _retry_action = action(tr("Retry"), "queue_retry_action", [this] { retry_rows(selected_rows()); });
    _remove_action = action(tr("Remove"), "queue_remove_action", [this] { _remove_selected(); });
    _copy_action = action(tr("Copy address"), "queue_copy_action", [this] { _copy_addresses(); });
    _open_file_action = action(tr("Open file"), "queue_open_file_action", [this] { _open_item_file(); });
    _open_folder_action =
        action(tr("Open folder"), "queue_open_folder_action", [this] { _open_item_folder(); });
    _options_action = action(tr("Options…"), "queue_options_action", [this] {
        // The selection is read when the action is triggered, and options are for one row at a
        // time.
        const QList<int> rows = selected_rows();
        if (rows.size() == 1)
            emit options_requested(rows.first());
    });
    // A waiting row opens its options; a finished one its file, as in a file manager.
    connect(queue_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Without a predicate set, or when it refuses the row, the double click tries to open the
        // file instead.
        if (_options_allowed && _options_allowed(index.row())) {
            emit options_requested(index.row());
            return;
        }
        // _open_item_file() works on the selection, so the clicked row has to be the only one
        // selected; otherwise an earlier selected row could be opened in its place.
        queue_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        _open_item_file();
    });
    // With this policy the view builds its context menu from the actions added to it, in their
    // order.
    queue_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(queue_list, &QueueView::delete_pressed, this, &QueuePanel::_remove_selected);
    connect(queue_list, &QueueView::paste_pressed, this, &QueuePanel::paste_addresses);
    connect(queue_list, &QueueView::rows_dropped, &_queue, &DownloadQueue::move_rows);
    // What is enabled depends on both the selection and the rows' states, so either kind of change
    // has to refresh it. The model's signals also cover the buttons, which look at the whole
    // queue.
    connect(queue_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QueuePanel::update_actions);
    connect(&_queue, &QAbstractItemModel::dataChanged, this, &QueuePanel::update_actions);
    connect(&_queue, &QAbstractItemModel::modelReset, this, &QueuePanel::update_actions);
    connect(&_queue, &QAbstractItemModel::rowsRemoved, this, &QueuePanel::update_actions);
    connect(&_queue, &QAbstractItemModel::rowsInserted, this, &QueuePanel::update_actions);
}

QString QueuePanel::typed_address() const {
    return url_input->text().trimmed();
}

void QueuePanel::set_typed_address(const QString& url) {
    url_input->setText(url);
}

// An address that cannot be read stays in the field without a message, unlike in
// _add_url_from_input(). A readable one is cleared from the field even when the queue already had
// it.
void QueuePanel::take_typed_address() {
    const QString typed = typed_address();
    if (!typed.isEmpty() && is_readable_web_address(typed)) {
        add_url(typed);
        url_input->clear();
    }
}

// Only typing and adding are held back during a batch; the list, its menu and the other buttons
// are not touched here.
void QueuePanel::set_batch_running(bool running) {
    add_queue_btn->setEnabled(!running);
    url_input->setEnabled(!running);
}

void QueuePanel::set_info_busy(bool busy) {
    info_btn->setEnabled(!busy);
    info_btn->setText(busy ? QStringLiteral("...") : tr("Info"));
}

int QueuePanel::parallel() const {
    return parallel_spin->value();
}

void QueuePanel::lower_parallel() {
    // Stops at 1: 3 becomes 2, and 1 stays 1. The change goes through the spin box, so its handler
    // stores the lower number as well.
    parallel_spin->setValue(std::max(1, parallel_spin->value() - 1));
}

void QueuePanel::scroll_to(quint64 id) {
    // An id that is no longer in the queue gives a negative row, and the view stays where it is.
    if (const int row = _queue.row_of(id); row >= 0)
        queue_list->scrollTo(_queue.index(row, 0));
}

QWidget* QueuePanel::view() const {
    return queue_list;
}

// The predicate is asked on a double click and in update_actions(). When its answer changes for
// another reason than the selection or the queue, update_actions() has to be called for the menu
// to follow.
void QueuePanel::set_options_allowed(std::function<bool(int)> allowed) {
    _options_allowed = std::move(allowed);
}

// Returns whether the drop was used. A drag that carries addresses is decided by them alone, even
// if none fits; its text counts only when there are none.
bool QueuePanel::drop(const QMimeData& mime) {
    // The first address that can be handled wins; the drag's text is then not consulted.
    const QList<QUrl> urls = mime.hasUrls() ? mime.urls() : QList<QUrl>();
    if (!urls.isEmpty()) {
        for (const QUrl& url : urls) {
            const QString local = url.toLocalFile();
            if (!local.isEmpty()) {
                // This tests whether there is an answer, not whether the answer is true. No answer
                // moves on to the next address, while a false one, for a file that is not valid
                // UTF-8, ends the whole drop.
                if (const auto taken = _drop_file(local))
                    return *taken;
                continue;
            }
            const QString address = url.toString();
            if (is_readable_web_address(address)) {
                add_url(address);
                return true;
            }
        }
        return false;
    }
    if (mime.hasText()) {
        add_text(mime.text());
        return true;
    }
    return false;
}

// Has three outcomes: true when the text was handed to add_text(), false when the file was read
// but is not UTF-8, and no value when it could not be used and the next address should be tried.
std::optional<bool> QueuePanel::_drop_file(const QString& path) {
    // Only a regular file is opened: a pipe would block here until someone writes to it, and a
    // device such as /dev/zero never ends.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MAX_DROPPED_TEXT_BYTES)
        return std::nullopt;
    QFile file(path);
    // Checked again on the opened file, since the path may lead to something else by now than when
    // its type was tested.
    if (!file.open(QIODevice::ReadOnly) || file.isSequential())
        return std::nullopt;
    // A file that grew after the size check is not read past the limit either.
    const QByteArray bytes = file.read(MAX_DROPPED_TEXT_BYTES + 1);
    // The read asks for one byte more than the limit to tell a full file from a longer one:
    // 4194304 bytes pass, and 4194305 mean that the file goes on past the limit.
    if (file.error() != QFileDevice::NoError || bytes.size() > MAX_DROPPED_TEXT_BYTES)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    add_text(text);
    return true;
}

// Returns true when the address got a new row or its ended row waits again, and false when its row
// is in another state, such as waiting.
bool QueuePanel::add_url(const QString& url) {
    // The display line is derived from the text alone, so the list and the queue stay in step
    // even for an address that no parser accepts.
    if (_queue.add({url}) == 0) {
        // A failed, cancelled or finished row of the same address waits again instead.
        const QueueItem* item = _queue.find_url(url);
        if (item == nullptr || !waits_again(item->state))
            return false;
        // Only the state changes, so the row keeps its id and its place in the queue.
        _queue.set_state(item->id, ItemState::Waiting);
        return true;
    }
    if (is_playlist_url(url))
        emit status(tr("Playlist detected. Will fetch all entries on Start (size confirmation if >50)."));
    return true;
}

void QueuePanel::add_text(const QString& text) {
    const QStringList found = addresses_in_text(text);
    const int count = static_cast<int>(found.size());
    // Collected before the add, because afterwards every address found may be in the queue and the
    // old rows could not be told apart.
    QSet<QString> queued_before;
    for (const QString& url : found) {
        if (_queue.contains(url))
            queued_before.insert(url);
    }
    // Added at once, so that a long list shows in one step.
    _queue.add(found);
    if (!queued_before.isEmpty()) {
        // The ids are gathered first and the states set after the loop: set_state() makes the
        // model report changes, which should not happen while references into the queue are in
        // use.
        QList<quint64> ended;
        for (int row = 0; row < _queue.size(); ++row) {
            const QueueItem& item = _queue.at(row);
            if (waits_again(item.state) && queued_before.contains(item.url))
                ended << item.id;
        }
        for (quint64 id : std::as_const(ended))
            _queue.set_state(id, ItemState::Waiting);
    }
    emit status(tr("Added %n URL(s) to queue.", nullptr, count));
}

void QueuePanel::_add_url_from_input() {
    const QString text = url_input->text().trimmed();
    if (text.isEmpty())
        return;
    // The two checks give two messages: a missing scheme is reported first, and only then an
    // address that cannot be parsed. The text stays in the field after either, so it can be
    // corrected.
    if (!is_web_address(text)) {
        QMessageBox::warning(this, tr("Bad URL"), tr("URL must start with http:// or https://"));
        return;
    }
    if (!is_readable_web_address(text)) {
        QMessageBox::warning(this, tr("Bad URL"),
                             tr("This address cannot be read: check it for a typing error."));
        return;
    }
    add_url(text);
    url_input->clear();
    emit status(tr("Queue: %n URL(s). Press Start to download all.", nullptr, _queue.size()));
}

// Gives each selected row once, in ascending order. The selection model lists indexes in no such
// order, so picking row 4 and then row 1 still gives 1, 4. Callers that take the first match rely
// on this.
QList<int> QueuePanel::selected_rows() const {
    QList<int> rows;
    for (const QModelIndex& index : queue_list->selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void QueuePanel::_remove_selected() {
    // Nothing is removed here; whoever listens does it. The size in the message is read after the
    // signal, so it is the new one when the listener is called directly and has removed the rows.
    emit remove_requested(selected_rows());
    emit status(tr("Queue: %n URL(s).", nullptr, _queue.size()));
}

void QueuePanel::_clear() {
    // Clearing takes the same path as removing: the signal lists every row, and running downloads
    // are left to the listener.
    QList<int> rows;
    for (int row = 0; row < _queue.size(); ++row)
        rows << row;
    emit remove_requested(rows);
    emit status(tr("Queue cleared."));
}

// Takes rows in any order and skips those outside the queue or in a state that cannot be retried.
// Interrupted rows are accepted here, though the Retry failed button does not collect them.
void QueuePanel::retry_rows(const QList<int>& rows) {
    // Rows become ids before any state changes, so the right items are reached even if a listener
    // alters the order meanwhile.
    QList<quint64> ids;
    for (int row : rows) {
        if (row < 0 || row >= _queue.size())
            continue;
        const ItemState state = _queue.at(row).state;
        if (state == ItemState::Failed || state == ItemState::Cancelled || state == ItemState::Interrupted)
            ids << _queue.at(row).id;
    }
    for (quint64 id : std::as_const(ids))
        _queue.set_state(id, ItemState::Waiting);
    if (!ids.isEmpty())
        emit status(tr("Queue: %n URL(s). Press Start to download all.", nullptr, _queue.size()));
}

void QueuePanel::_retry_failed() {
    QList<int> rows;
    for (int row = 0; row < _queue.size(); ++row) {
        const ItemState state = _queue.at(row).state;
        if (state == ItemState::Failed || state == ItemState::Cancelled)
            rows << row;
    }
    retry_rows(rows);
}

void QueuePanel::paste_addresses() {
    // The same rules as dropped text: web addresses only, comment lines skipped.
    add_text(QGuiApplication::clipboard()->text());
}

void QueuePanel::_copy_addresses() {
    QStringList urls;
    for (int row : selected_rows())
        urls << _queue.at(row).url;
    // With nothing selected the clipboard keeps what it holds.
    if (!urls.isEmpty())
        QGuiApplication::clipboard()->setMimeData(own_clipboard_data(urls.join(QLatin1Char('\n'))));
}

void QueuePanel::_open_item_folder() {
    for (int row : selected_rows()) {
        const QueueItem& item = _queue.at(row);
        // The first finished row with files decides, so a selection of many rows opens one folder
        // only.
        if (item.state == ItemState::Done && !item.files.isEmpty()) {
            Page::_open_in_explorer(QFileInfo(item.files.first()).absolutePath());
            return;
        }
    }
}

void QueuePanel::_open_item_file() {
    for (int row : selected_rows()) {
        const QueueItem& item = _queue.at(row);
        if (item.state != ItemState::Done)
            continue;
        for (const QString& file : item.files) {
            // A file moved or deleted since the download is passed over, and the search goes on
            // with the row's other files and then the next finished row.
            if (QFileInfo(file).isFile()) {
                // Without a program for the type the desktop only complains on standard error.
                if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
                    emit status(tr("No program is set up to open %1.").arg(QFileInfo(file).fileName()));
                // Ends after the first existing file, whether or not it could be opened; a large
                // selection never opens many programs.
                return;
            }
        }
    }
}

// Decides both what Clear finished removes and whether its button is enabled, so the two cannot
// disagree. Failed and cancelled rows stay for a retry.
QList<int> QueuePanel::_finished_rows() const {
    QList<int> rows;
    for (int row = 0; row < _queue.size(); ++row) {
        const ItemState state = _queue.at(row).state;
        if (state == ItemState::Done || state == ItemState::Skipped)
            rows << row;
    }
    return rows;
}

void QueuePanel::_clear_finished() {
    const QList<int> rows = _finished_rows();
    // Removed directly, without remove_requested: these rows have ended, so there is no download
    // to stop.
    _queue.remove_rows(rows);
    emit status(tr("Cleared %n finished download(s).", nullptr, int(rows.size())));
}

void QueuePanel::update_actions() {
    bool retry = false;
    bool done = false;
    const QList<int> rows = selected_rows();
    for (int row : rows) {
        // This also runs on the model's signals, when the selection may not match the queue yet;
        // the test keeps at() within the queue.
        if (row >= _queue.size())
            continue;
        const ItemState state = _queue.at(row).state;
        // One suitable row is enough: with a failed and a finished row selected, Retry is enabled
        // and, if the finished one has files, so are the open actions. Each handler then skips the
        // rows it cannot use.
        retry |=
            state == ItemState::Failed || state == ItemState::Cancelled || state == ItemState::Interrupted;
        done |= state == ItemState::Done && !_queue.at(row).files.isEmpty();
    }
    _retry_action->setEnabled(retry);
    _remove_action->setEnabled(!rows.isEmpty());
    _copy_action->setEnabled(!rows.isEmpty());
    _open_folder_action->setEnabled(done);
    _open_file_action->setEnabled(done);
    clear_done_btn->setEnabled(!_finished_rows().isEmpty());
    // Needs exactly one row; without a predicate set, the action stays disabled.
    _options_action->setEnabled(rows.size() == 1 && _options_allowed && _options_allowed(rows.first()));
    bool any_failed = false;
    // Looks at the whole queue, not the selection, for the same states that _retry_failed()
    // collects, and stops at the first match.
    for (int row = 0; row < _queue.size() && !any_failed; ++row) {
        const ItemState state = _queue.at(row).state;
        any_failed = state == ItemState::Failed || state == ItemState::Cancelled;
    }
    retry_btn->setEnabled(any_failed);
    _refresh_hint_actions();
}

// Puts the suggested fixes for one failed row at the top of the menu. An id of 0 stands for no
// such row: nothing selected, several rows, or one that has not failed.
void QueuePanel::_refresh_hint_actions() {
    quint64 id = 0;
    QString error;
    const QList<int> rows = selected_rows();
    if (rows.size() == 1 && rows.first() < _queue.size()) {
        const QueueItem& item = _queue.at(rows.first());
        if (item.state == ItemState::Failed) {
            id = item.id;
            error = item.error;
        }
    }
    // Progress of other rows changes the model many times a second: rebuild only on a real change.
    if (id == _hint_item && error == _hint_error)
        return;
    // Choosing a fix can change the row's state and lead back here while that very action is still
    // being triggered, so the actions leave the menu now but are deleted later.
    for (QAction* action : std::as_const(_hint_actions)) {
        queue_list->removeAction(action);
        action->deleteLater();
    }
    _hint_actions.clear();
    _hint_item = id;
    _hint_error = error;
    // The separator is only taken out of the menu, not deleted, and is used again for the next
    // failed row.
    if (_hint_separator)
        queue_list->removeAction(_hint_separator);
    if (id == 0)
        return;
    // The handler keeps the id, so a chosen fix applies to the row it was offered for even if the
    // selection has moved.
    _hint_actions = hint_actions(
        error, queue_list, [this, id](HintAction action) { emit hint_chosen(static_cast<int>(action), id); });
    if (_hint_actions.isEmpty())
        return;
    if (!_hint_separator) {
        _hint_separator = new QAction(queue_list);
        _hint_separator->setSeparator(true);
    }
    // The fixes come first: they are what a failed row's menu is opened for.
    queue_list->insertActions(_retry_action, _hint_actions);
    // Inserted before Retry after the fixes are in place, which puts it between them: fixes,
    // separator, Retry.
    queue_list->insertAction(_retry_action, _hint_separator);
}

} // namespace orvella
