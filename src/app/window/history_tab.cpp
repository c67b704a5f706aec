/*
 * Builds the history page and keeps the JSON array of download records behind it in step with a
 * file on disk. Changes go to the array first and are saved at once; the visible list is rebuilt
 * separately by _history_render, so a change shows only after that call. Typing in the search box
 * or picking a type runs the same redraw. Every row carries a copy of its record, and a double
 * click works from that copy.
 */
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/engine_health.h"
#include "app/history.h"
#include "app/page_text.h"
#include "app/window/downloader_page.h"
#include "app/window/main_window.h"

namespace orvella {

QWidget* MainWindow::_build_history_tab() {
    // The page and its widgets are created without a parent. The layouts installed on the page
    // reparent what is added to them, and the page itself has to be given a parent by the caller.
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("history_page"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);

    auto* title = new QLabel(QStringLiteral("Download History"));
    title->setStyleSheet(QStringLiteral("font-weight:600; font-size:10pt;"));
    _history_summary = new QLabel();
    _history_summary->setObjectName(QStringLiteral("_history_summary"));
    _history_summary->setStyleSheet(
        QStringLiteral("color: palette(text); font-size: 8pt; padding-left: 4px;"));
    _history_clear_btn = new QPushButton(QStringLiteral("Clear All"));
    _history_clear_btn->setObjectName(QStringLiteral("_history_clear_btn"));
    connect(_history_clear_btn, &QPushButton::clicked, this, &MainWindow::_on_history_clear);
    auto* top = new QHBoxLayout();
    top->addWidget(title);
    top->addWidget(_history_summary);
    top->addStretch();
    top->addWidget(_history_clear_btn);
    layout->addLayout(top);

    _history_search = new QLineEdit();
    _history_search->setObjectName(QStringLiteral("_history_search"));
    _history_search->setPlaceholderText(QStringLiteral("Search by filename or URL..."));
    _history_filter = new QComboBox();
    _history_filter->setObjectName(QStringLiteral("_history_filter"));
    // The box is filled before its signal is connected. Adding the first entry changes the current
    // text, and a redraw at that moment would use _history_list, which is created only further
    // down.
    _history_filter->addItems({QStringLiteral("All"), QStringLiteral("Audio"), QStringLiteral("Video"),
                               QStringLiteral("Playlist")});
    connect(_history_search, &QLineEdit::textChanged, this, &MainWindow::_on_history_search_changed);
    connect(_history_filter, &QComboBox::currentTextChanged, this, &MainWindow::_on_history_search_changed);
    auto* search = new QHBoxLayout();
    search->addWidget(_history_search, 1);
    search->addWidget(_history_filter);
    layout->addLayout(search);

    _history_list = new QListWidget();
    _history_list->setObjectName(QStringLiteral("_history_list"));
    _history_list->setMinimumHeight(150);
    _history_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _history_list->setWordWrap(true);
    // Wrapped lines are measured one by one; laying them out in batches between events keeps a
    // redraw of 1000 records on every keystroke from stalling the window.
    _history_list->setLayoutMode(QListView::Batched);
    _history_list->setBatchSize(20);
    connect(_history_list, &QListWidget::itemDoubleClicked, this, &MainWindow::_on_history_item_action);
    layout->addWidget(_history_list, 1);

    auto* legend = new QLabel(QStringLiteral("\U0001F4C2 = Open folder   \U0001F501 = Download again"));
    legend->setAlignment(Qt::AlignCenter);
    legend->setStyleSheet(QStringLiteral("color: palette(text); font-size: 7pt;"));
    layout->addWidget(legend);

    _history_empty = new QLabel(QStringLiteral("No downloads yet.\nPress Start to begin downloading."));
    _history_empty->setObjectName(QStringLiteral("_history_empty"));
    _history_empty->setAlignment(Qt::AlignCenter);
    _history_empty->setStyleSheet(QStringLiteral("color: palette(text); font-size: 9pt; padding: 40px;"));
    layout->addWidget(_history_empty);
    return page;
}

// Replaces the records in memory without redrawing. A file reported as rejected is remembered in
// _history_backup_pending, so the next _history_save tries to keep a copy before writing to the
// same path.
void MainWindow::_history_load() {
    HistoryLoad loaded = history_load(_history_path);
    _history = loaded.items;
    _history_backup_pending = loaded.rejected_file;
}

void MainWindow::_history_save() {
    // The flag drops only when history_keep_backup returns true. In ordinary saves it is already
    // false, and no backup is attempted.
    if (_history_backup_pending && history_keep_backup(_history_path))
        _history_backup_pending = false;
    // A failed save is silent: the list in memory still shows every record until the program ends.
    history_save(_history_path, _history);
}

// Stamps the record with the current time in whole seconds, puts it at the front of the array and
// saves. An empty error is passed on as no value rather than as an empty string. The list widget
// is not redrawn here.
void MainWindow::_history_append(const QString& url, const QString& filepath, const QString& filename,
                                 qint64 filesize, const QString& type_, const QString& container,
                                 bool audio_only, const QString& status, const QString& error) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    history_prepend(_history,
                    history_record(url, filepath, filename, filesize, type_, container, audio_only, now,
                                   status, error.isEmpty() ? std::nullopt : std::optional<QString>(error)));
    _history_save();
}

// Empties the array and saves without asking; the question belongs to _on_history_clear. Rows
// already drawn stay until the next _history_render.
void MainWindow::_history_clear() {
    _history = QJsonArray();
    _history_save();
}

// Rebuilds all rows from _history, keeping those that pass both the type and the text filter. The
// summary ignores the filters: with records of 10, 20 and 30 bytes and one match, one row is drawn
// but the summary gets 3 records and 60 bytes.
void MainWindow::_history_render(const QString& filter_text, const QString& filter_type) {
    // Painting is off while rows are replaced, to avoid flicker and repeated repaints. It must be
    // switched on again at the end, so an early return added in between would leave the list
    // frozen.
    _history_list->setUpdatesEnabled(false);
    _history_list->clear();
    const QString query = filter_text.toLower().trimmed();
    const QString type_filter = filter_type.toLower();
    // Just the exact text "All" turns the type filter off. Other choices are compared in lower
    // case, so "Audio" matches a record whose type is "audio".
    const bool all_types = filter_type == QLatin1String("All");
    // Read once, so that all rows are worded against the same moment.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    double total = 0;
    int shown = 0;
    for (const QJsonValue value : std::as_const(_history)) {
        // Elements of an edited file that are not records are drawn as empty ones.
        const QJsonObject record = value.toObject();
        // Added before the filters can skip the record. A size that is missing or not a number
        // counts as 0.
        total += record.value(QStringLiteral("filesize_bytes")).toDouble(0);
        if (!all_types && record.value(QStringLiteral("type")).toString().toLower() != type_filter)
            continue;
        if (!query.isEmpty()) {
            // The query is one substring, not a set of words. Name and address are joined by a
            // space, so a query may also match across the end of one and the start of the other.
            const QString haystack = (record.value(QStringLiteral("filename")).toString() + QLatin1Char(' ') +
                                      record.value(QStringLiteral("url")).toString())
                                         .toLower();
            if (!haystack.contains(query))
                continue;
        }
        // Created only after both filters have passed, since the item has no owner until addItem
        // hands it to the list.
        auto* item = new QListWidgetItem(history_line_text(record, now));
        const QString error = record.value(QStringLiteral("error")).toString();
        if (!error.isEmpty()) {
            const QString hint = error_hint(error);
            item->setToolTip(hint.isEmpty() ? error : error + QStringLiteral("\n\nHint: ") + hint);
        }
        // Row numbers don't match array positions once a filter hides records, so the row keeps
        // the record itself for _on_history_item_action.
        item->setData(Qt::UserRole, record.toVariantMap());
        _history_list->addItem(item);
        ++shown;
    }
    _history_summary->setText(history_summary_text(_history.size(), total));
    // The label also appears when records exist but none passes the filters.
    _history_empty->setVisible(shown == 0);
    _history_list->setUpdatesEnabled(true);
}

// Serves both the search box and the type box. It ignores the signal's text and rereads both
// widgets, so the two filters always apply together.
void MainWindow::_on_history_search_changed() {
    _history_render(_history_search->text(), _history_filter->currentText());
}

void MainWindow::_on_history_clear() {
    if (_history.isEmpty())
        return;
    // No is the default button, so pressing Enter by reflex deletes nothing.
    const auto answer =
        QMessageBox::question(this, QStringLiteral("Clear history"),
                              QStringLiteral("Delete all %1 history entries?").arg(_history.size()),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    _history_clear();
    _history_render();
}

// Opens the folder of a finished download, or queues the address again when the file can't be
// shown. A record marked "completed" whose file has since been moved or deleted is therefore
// queued again.
void MainWindow::_on_history_item_action(QListWidgetItem* item) {
    if (item == nullptr)
        return;
    const QVariant stored = item->data(Qt::UserRole);
    // An item without stored data returns an invalid QVariant, which fails this test.
    if (stored.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariantMap record = stored.toMap();
    const QString filepath = record.value(QStringLiteral("filepath")).toString();
    const QString url = record.value(QStringLiteral("url")).toString();
    const QString status = record.value(QStringLiteral("status")).toString();
    if (!filepath.isEmpty() && QFileInfo::exists(filepath) && status == QLatin1String("completed")) {
        _open_in_explorer(QFileInfo(filepath).absolutePath());
        return;
    }
    if (url.isEmpty())
        return;
    _tabs->setCurrentIndex(0);
    // The test is for the key, not for its content: a record with an empty filename passes the
    // empty name on, and only one without the key falls back to the address.
    _downloader->requeue(url, record.contains(QStringLiteral("filename"))
                                  ? record.value(QStringLiteral("filename")).toString()
                                  : url);
}

} // namespace orvella
