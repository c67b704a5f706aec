/*
 * Builds the history tab and connects its search field, kind filter, list and row menu to the
 * store and the model. A change in the store reloads the model and then filters it again, while
 * typing or choosing a kind runs the filter alone. Double-clicks and menu actions work on values
 * copied out of the row: they open a folder or file, copy the address, emit a signal to have the
 * address queued again, or ask the store to remove the record. The list is not edited directly; it
 * follows the store's signals.
 */
#include "gui/pages/history_page.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/convert/converter_worker.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "core/text/error_hints.h"
#include "core/text/history_text.h"
#include "core/text/plain_text.h"
#include "gui/pages/history_model.h"
#include "gui/widgets/hint_actions.h"
#include "gui/widgets/named.h"

namespace orvella {

HistoryPage::HistoryPage(HistoryStore& store, QWidget* parent)
    : Page(parent)
    , _store(store) {
    // Comes first: the slots connected below use the widgets and the model that it creates.
    _build_ui();
    // Any change of the records (an append by the Downloader, a clear) redraws with the current filter.
    connect(&_store, &HistoryStore::changed, this, &HistoryPage::_on_store_changed);
    // The notice is read here because it is known once the store has finished loading; an empty
    // one keeps the label hidden.
    connect(&_store, &HistoryStore::loaded, this, [this] {
        _on_store_changed();
        _history_notice->setText(_store.load_notice());
        _history_notice->setVisible(!_store.load_notice().isEmpty());
    });
    // Shows what the store holds at this moment; if its file is still being read, the loaded
    // signal fills in the rest. The default arguments of _history_render match the untouched
    // search field and the "All" entry.
    _model->set_records(_store.records());
    _history_render();
}

void HistoryPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // A visit to the History is mostly a search: the field takes the keys at once.
    _history_search->setFocus(Qt::OtherFocusReason);
}

void HistoryPage::_build_ui() {
    setObjectName(QStringLiteral("history_page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);

    auto* title = new QLabel(tr("Download History"));
    title->setStyleSheet(QStringLiteral("font-weight:600; font-size:10pt;"));
    _history_summary = named(new QLabel(), "_history_summary");
    _history_summary->setStyleSheet(
        QStringLiteral("color: palette(text); font-size: 8pt; padding-left: 4px;"));
    _history_clear_btn = named(new QPushButton(tr("Clear All")), "_history_clear_btn",
                               tr("Delete every record of the download history"));
    connect(_history_clear_btn, &QPushButton::clicked, this, &HistoryPage::_on_history_clear);
    auto* top = new QHBoxLayout();
    top->addWidget(title);
    top->addWidget(_history_summary);
    top->addStretch();
    top->addWidget(_history_clear_btn);
    layout->addLayout(top);

    _history_search = named(new QLineEdit(), "_history_search",
                            tr("Show only the records whose file name or address contains this text"),
                            tr("Search the history"));
    _history_search->setPlaceholderText(tr("Search by filename or URL..."));
    _history_filter =
        named(new QComboBox(), "_history_filter",
              tr("Show only one kind of record: audio, video, playlists, skipped or failed ones"),
              tr("Kind of record"));
    // Each entry carries the English name that the filter compares with; the text is translated.
    const std::pair<QString, QString> kinds[] = {
        {QStringLiteral("All"), tr("All")},         {QStringLiteral("Audio"), tr("Audio")},
        {QStringLiteral("Video"), tr("Video")},     {QStringLiteral("Playlist"), tr("Playlist")},
        {QStringLiteral("Skipped"), tr("Skipped")}, {QStringLiteral("Failed"), tr("Failed")},
    };
    // The English name goes in as the item's data, where currentData() finds it again, so a
    // translation cannot change what is filtered.
    for (const auto& [kind, text] : kinds)
        _history_filter->addItem(text, kind);
    connect(_history_search, &QLineEdit::textChanged, this, &HistoryPage::_on_history_search_changed);
    // Connected after the entries are added: the first one added becomes the current index, and
    // that signal would reach the slot while _model is still null.
    connect(_history_filter, &QComboBox::currentIndexChanged, this, &HistoryPage::_on_history_search_changed);
    auto* search = new QHBoxLayout();
    search->addWidget(_history_search, 1);
    search->addWidget(_history_filter);
    layout->addLayout(search);

    _history_list = named(new QListView(), "_history_list",
                          tr("Double-click a record to open its folder, or to download it again when "
                             "the file is gone; right-click for more"),
                          tr("Download history"));
    _history_list->setMinimumHeight(150);
    _history_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // One line per record at one height: the view lays out 1000 rows without measuring them, and
    // asks the model only for the rows in sight.
    _history_list->setUniformItemSizes(true);
    _history_list->setWordWrap(false);
    _history_list->setTextElideMode(Qt::ElideMiddle);
    // Leaves the double-click free for the row's own action.
    _history_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view does not take ownership of its model or delegate, so each gets a parent that deletes
    // it: the page for the model, the list for the delegate.
    _model = new HistoryModel(this);
    _history_list->setModel(_model);
    _history_list->setItemDelegate(new HistoryDelegate(_history_list));
    connect(_history_list, &QListView::doubleClicked, this, &HistoryPage::_on_history_item_action);
    // The signal connected below is sent under this policy alone.
    _history_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_history_list, &QListView::customContextMenuRequested, this, &HistoryPage::_show_history_menu);
    layout->addWidget(_history_list, 1);

    // The marks the rows carry, and what they mean.
    _history_legend =
        named(new QLabel(tr("%1 audio   %2 video   %3 playlist   \u00b7   %4 done   %5 skipped   "
                            "%6 failed")
                             .arg(QStringLiteral("\U0001F3B5"), QStringLiteral("\U0001F3AC"),
                                  QStringLiteral("\U0001F4CB"), QStringLiteral("\u2705"),
                                  QStringLiteral("\u23ED"), QStringLiteral("\u274C"))),
              "_history_legend");
    _history_legend->setAlignment(Qt::AlignCenter);
    _history_legend->setStyleSheet(QStringLiteral("color: palette(text); font-size: 7pt;"));
    layout->addWidget(_history_legend);

    // Trouble with the history file as it was read (too large, damaged), told once it is known.
    _history_notice = named(new QLabel(), "_history_notice");
    // Keeps any text in the notice that looks like markup from being read as such.
    _history_notice->setTextFormat(Qt::PlainText);
    _history_notice->setWordWrap(true);
    _history_notice->hide();
    layout->addWidget(_history_notice);

    // The text here is a first value; _history_render sets the fitting one and decides whether the
    // label shows.
    _history_empty =
        named(new QLabel(tr("No downloads yet.\nPress Start to begin downloading.")), "_history_empty");
    _history_empty->setAlignment(Qt::AlignCenter);
    _history_empty->setStyleSheet(QStringLiteral("color: palette(text); font-size: 9pt; padding: 40px;"));
    layout->addWidget(_history_empty);
}

// The filter runs first, because the row count that decides on the empty label is its result.
void HistoryPage::_history_render(const QString& filter_text, const QString& filter_type) {
    _model->set_filter(filter_text, filter_type);
    // Counts and sizes cover the whole history, not the matches: with 200 records and 3 of them
    // shown, the summary is still made from 200.
    _history_summary->setText(history_summary_text(_model->total_count(), _model->total_bytes()));
    // While the file is still being read, "no downloads yet" would not be true.
    const bool none = _model->rowCount() == 0 && _store.is_loaded();
    // No rows can mean an empty history or a filter that fits nothing, and the total tells the two
    // apart.
    _history_empty->setText(_model->total_count() == 0
                                ? tr("No downloads yet.\nPress Start to begin downloading.")
                                : tr("No record matches"));
    _history_empty->setVisible(none);
}

void HistoryPage::_on_store_changed() {
    // File sizes of playlists are read again after every change, not on every keystroke.
    _model->set_records(_store.records());
    // Needed after set_records, which leaves the model without rows until a filter is applied.
    _on_history_search_changed();
}

void HistoryPage::_show_history_menu(const QPoint& pos) {
    // The position is relative to the list's viewport; a click below the last row hits no record
    // and opens no menu.
    const QModelIndex index = _history_list->indexAt(pos);
    if (!index.isValid())
        return;
    // The record is copied out as a map here, so the actions do not depend on the index, which a
    // redraw makes invalid.
    const QVariant stored = index.data(Qt::UserRole);
    if (stored.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariantMap values = stored.toMap();
    const QJsonObject record = QJsonObject::fromVariantMap(values);
    const QString filepath = values.value(QStringLiteral("filepath")).toString();
    const QString url = values.value(QStringLiteral("url")).toString();
    // Decides how the path is read below, as a folder or as a file.
    const bool playlist = playlist_summary(record).has_value();
    const QFileInfo target(filepath);

    // A playlist's path is its folder; a single download's folder is the one that holds the file.
    QString folder;
    // A file "/media/a.mp3" gives "/media", a playlist folder "/media/list" gives itself. If the
    // target is gone, folder stays empty and the action is greyed out.
    if (!filepath.isEmpty() && playlist && target.isDir())
        folder = target.absoluteFilePath();
    else if (!filepath.isEmpty() && !playlist && target.exists())
        folder = target.absolutePath();
    // Only media files are handed to the desktop to open: a downloaded program is never started.
    const bool openable = !playlist && !filepath.isEmpty() && target.isFile() && !target.isExecutable() &&
                          SUPPORTED_INPUT_EXTENSIONS.contains(target.suffix().toLower());

    // The previous menu may have deleted itself on closing; the QPointer is then null and deleting
    // it does nothing.
    delete _history_menu;
    _history_menu = named(new QMenu(this), "history_menu");
    _history_menu->setAttribute(Qt::WA_DeleteOnClose);
    // Adds one action and ties its handler to the page's lifetime. An action that does not apply
    // stays in the menu but disabled, so the fixed entries keep their places.
    const auto add = [this](const QString& name, const QString& text, bool enabled, auto&& handler) {
        QAction* action = named(_history_menu->addAction(text), name);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, handler);
    };
    // The handlers capture by value, since they run after this method has returned and its locals
    // are gone.
    add(QStringLiteral("open_folder_action"), tr("Open folder"), !folder.isEmpty(),
        [folder] { _open_in_explorer(folder); });
    add(QStringLiteral("open_file_action"), tr("Open file"), openable,
        [filepath] { QDesktopServices::openUrl(QUrl::fromLocalFile(filepath)); });
    _history_menu->addSeparator();
    // The address stands in when the record has no "filename" key; a name that is present but
    // empty is passed on as it is.
    const QString name = values.contains(QStringLiteral("filename"))
                             ? values.value(QStringLiteral("filename")).toString()
                             : url;
    add(QStringLiteral("download_again_action"), tr("Download again"), !url.isEmpty(),
        [this, url, name] { emit requeue_requested(url, name); });
    add(QStringLiteral("copy_address_action"), tr("Copy address"), !url.isEmpty(),
        [url] { QGuiApplication::clipboard()->setText(url); });
    // A failure's fixes: each queues the address again and does what it says on the Downloader.
    const QString error = values.value(QStringLiteral("error")).toString();
    // A fix queues the address again, so an error without an address gets none.
    if (!url.isEmpty() && !error.isEmpty()) {
        // The chosen fix leaves the page as an int in the signal, along with the address and name.
        const QList<QAction*> fixes =
            hint_actions(error, _history_menu, [this, url, name](HintAction action) {
                emit hint_requested(static_cast<int>(action), url, name);
            });
        // Without fixes for this error there is no extra separator either.
        if (!fixes.isEmpty()) {
            _history_menu->addSeparator();
            _history_menu->addActions(fixes);
        }
    }
    _history_menu->addSeparator();
    // The store's change redraws the list, which deletes this row; only values are captured.
    add(QStringLiteral("remove_action"), tr("Remove from history"), true,
        [this, record] { _store._history_remove(record); });
    // Returns at once instead of waiting for a choice. The position is mapped from the viewport,
    // the widget it was measured in; mapping from the list could shift the menu by the list's
    // frame.
    _history_menu->popup(_history_list->viewport()->mapToGlobal(pos));
}

// Serves the search field and the kind box alike: both values are read afresh, so it does not
// matter which of them changed.
void HistoryPage::_on_history_search_changed() {
    _history_render(_history_search->text(), _history_filter->currentData().toString());
}

void HistoryPage::_on_history_clear() {
    // With nothing to delete, no question is asked.
    if (_store.records().isEmpty())
        return;
    // "No" is the default button, so pressing Enter by habit keeps the history. Closing the dialog
    // also counts as not agreeing, as anything but Yes returns below.
    const auto answer =
        QMessageBox::question(this, tr("Clear history"),
                              tr("Delete all %n history entries?", nullptr, int(_store.records().size())),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The page does not empty its list here; the store's changed signal does that through
    // _on_store_changed.
    _store._history_clear();
}

// Opens the folder of a finished download that is still on disk, and otherwise asks for the
// address to be downloaded again.
void HistoryPage::_on_history_item_action(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const QVariant stored = index.data(Qt::UserRole);
    if (stored.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariantMap record = stored.toMap();
    const QString filepath = record.value(QStringLiteral("filepath")).toString();
    const QString url = record.value(QStringLiteral("url")).toString();
    const QString status = record.value(QStringLiteral("status")).toString();
    // Both are needed, the path on disk and the status "completed"; a record that lacks either
    // goes on to the address below.
    if (!filepath.isEmpty() && QFileInfo::exists(filepath) && status == QLatin1String("completed")) {
        _open_in_explorer(QFileInfo(filepath).absolutePath());
        return;
    }
    // Without an address there is nothing to queue, and the double-click has no effect.
    if (url.isEmpty())
        return;
    const QString name = record.contains(QStringLiteral("filename"))
                             ? record.value(QStringLiteral("filename")).toString()
                             : url;
    // The page itself downloads nothing: whoever is connected to the signal does the queueing.
    emit requeue_requested(url, name);
}

} // namespace orvella
