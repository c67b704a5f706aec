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
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/convert/converter_worker.h"
#include "core/engine/engine_health.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "core/text/history_text.h"
#include "core/text/plain_text.h"

namespace orvella {

HistoryPage::HistoryPage(HistoryStore& store, QWidget* parent)
    : Page(parent)
    , _store(store) {
    _build_ui();
    // Any change of the records (an append by the Downloader, a clear) redraws with the current filter.
    connect(&_store, &HistoryStore::changed, this, &HistoryPage::_on_store_changed);
    connect(&_store, &HistoryStore::loaded, this, [this] {
        _history_notice->setText(_store.load_notice());
        _history_notice->setVisible(!_store.load_notice().isEmpty());
    });
    _history_render();
}

void HistoryPage::_build_ui() {
    setObjectName(QStringLiteral("history_page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);

    auto* title = new QLabel(tr("Download History"));
    title->setStyleSheet(QStringLiteral("font-weight:600; font-size:10pt;"));
    _history_summary = new QLabel();
    _history_summary->setObjectName(QStringLiteral("_history_summary"));
    _history_summary->setStyleSheet(
        QStringLiteral("color: palette(text); font-size: 8pt; padding-left: 4px;"));
    _history_clear_btn = new QPushButton(tr("Clear All"));
    _history_clear_btn->setObjectName(QStringLiteral("_history_clear_btn"));
    _history_clear_btn->setToolTip(tr("Delete every record of the download history"));
    connect(_history_clear_btn, &QPushButton::clicked, this, &HistoryPage::_on_history_clear);
    auto* top = new QHBoxLayout();
    top->addWidget(title);
    top->addWidget(_history_summary);
    top->addStretch();
    top->addWidget(_history_clear_btn);
    layout->addLayout(top);

    _history_search = new QLineEdit();
    _history_search->setObjectName(QStringLiteral("_history_search"));
    _history_search->setPlaceholderText(tr("Search by filename or URL..."));
    _history_search->setToolTip(tr("Show only the records whose file name or address contains this text"));
    _history_search->setAccessibleName(tr("Search the history"));
    _history_filter = new QComboBox();
    _history_filter->setObjectName(QStringLiteral("_history_filter"));
    // Each entry carries the English name that the filter compares with; the text is translated.
    const std::pair<QString, QString> kinds[] = {
        {QStringLiteral("All"), tr("All")},         {QStringLiteral("Audio"), tr("Audio")},
        {QStringLiteral("Video"), tr("Video")},     {QStringLiteral("Playlist"), tr("Playlist")},
        {QStringLiteral("Skipped"), tr("Skipped")},
    };
    for (const auto& [kind, text] : kinds)
        _history_filter->addItem(text, kind);
    _history_filter->setToolTip(tr("Show only one kind of record: audio, video, playlists or skipped ones"));
    _history_filter->setAccessibleName(tr("Kind of record"));
    connect(_history_search, &QLineEdit::textChanged, this, &HistoryPage::_on_history_search_changed);
    connect(_history_filter, &QComboBox::currentIndexChanged, this, &HistoryPage::_on_history_search_changed);
    auto* search = new QHBoxLayout();
    search->addWidget(_history_search, 1);
    search->addWidget(_history_filter);
    layout->addLayout(search);

    _history_list = new QListWidget();
    _history_list->setObjectName(QStringLiteral("_history_list"));
    _history_list->setAccessibleName(tr("Download history"));
    _history_list->setToolTip(tr("Double-click a record to open its folder, or to download it again when "
                                 "the file is gone; right-click for more"));
    _history_list->setMinimumHeight(150);
    _history_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _history_list->setWordWrap(true);
    // Wrapped lines are measured one by one; laying them out in batches between events keeps a
    // redraw of 1000 records on every keystroke from stalling the window.
    _history_list->setLayoutMode(QListView::Batched);
    _history_list->setBatchSize(20);
    // A scroll bar that came and went as batches grew the list changed the width, and each change
    // started the layout over at the first batch: rows past it never got a place. A fixed bar keeps
    // the width still while the batches run.
    _history_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(_history_list, &QListWidget::itemDoubleClicked, this, &HistoryPage::_on_history_item_action);
    _history_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_history_list, &QListWidget::customContextMenuRequested, this, &HistoryPage::_show_history_menu);
    layout->addWidget(_history_list, 1);

    auto* legend = new QLabel(tr("%1 = Open folder   %2 = Download again")
                                  .arg(QStringLiteral("\U0001F4C2"), QStringLiteral("\U0001F501")));
    legend->setAlignment(Qt::AlignCenter);
    legend->setStyleSheet(QStringLiteral("color: palette(text); font-size: 7pt;"));
    layout->addWidget(legend);

    // Trouble with the history file as it was read (too large, damaged), told once it is known.
    _history_notice = new QLabel();
    _history_notice->setObjectName(QStringLiteral("_history_notice"));
    _history_notice->setTextFormat(Qt::PlainText);
    _history_notice->setWordWrap(true);
    _history_notice->hide();
    layout->addWidget(_history_notice);

    _history_empty = new QLabel(tr("No downloads yet.\nPress Start to begin downloading."));
    _history_empty->setObjectName(QStringLiteral("_history_empty"));
    _history_empty->setAlignment(Qt::AlignCenter);
    _history_empty->setStyleSheet(QStringLiteral("color: palette(text); font-size: 9pt; padding: 40px;"));
    layout->addWidget(_history_empty);
}

void HistoryPage::_history_render(const QString& filter_text, const QString& filter_type) {
    _history_list->setUpdatesEnabled(false);
    _history_list->clear();
    const QString query = filter_text.toLower().trimmed();
    const QString type_filter = filter_type.toLower();
    const bool all_types = filter_type == QLatin1String("All");
    // "Skipped" selects by outcome; the other entries select by kind.
    const bool skipped_only = filter_type == QLatin1String("Skipped");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    double total = 0;
    int shown = 0;
    for (const QJsonValue value : std::as_const(_store.records())) {
        // Elements of an edited file that are not records are drawn as empty ones.
        const QJsonObject record = value.toObject();
        const std::optional<PlaylistSummary> playlist = _playlist_of(record);
        total += playlist ? static_cast<double>(playlist->bytes)
                          : record.value(QStringLiteral("filesize_bytes")).toDouble(0);
        if (skipped_only) {
            if (record.value(QStringLiteral("status")).toString() != HISTORY_STATUS_SKIPPED)
                continue;
        } else if (!all_types && record.value(QStringLiteral("type")).toString().toLower() != type_filter) {
            continue;
        }
        if (!query.isEmpty()) {
            const QString haystack = (record.value(QStringLiteral("filename")).toString() + QLatin1Char(' ') +
                                      record.value(QStringLiteral("url")).toString())
                                         .toLower();
            if (!haystack.contains(query))
                continue;
        }
        auto* item = new QListWidgetItem(history_line_text(record, now, playlist));
        const QString error = record.value(QStringLiteral("error")).toString();
        if (!error.isEmpty()) {
            const QString hint = error_hint(error);
            // The error is a server's or the engine's text: shown as it is, never as markup.
            item->setToolTip(plain_tooltip(hint.isEmpty() ? error : tr("%1\n\nHint: %2").arg(error, hint)));
        } else if (playlist) {
            item->setToolTip(plain_tooltip(playlist_tooltip(*playlist)));
        } else if (record.value(QStringLiteral("status")).toString() == HISTORY_STATUS_SKIPPED) {
            item->setToolTip(tr("Already downloaded earlier: the download archive skipped it."));
        }
        item->setData(Qt::UserRole, record.toVariantMap());
        _history_list->addItem(item);
        ++shown;
    }
    _history_summary->setText(history_summary_text(_store.records().size(), total));
    // While the file is still being read, "no downloads yet" would not be true.
    _history_empty->setVisible(shown == 0 && _store.is_loaded());
    _history_list->setUpdatesEnabled(true);
}

std::optional<PlaylistSummary> HistoryPage::_playlist_of(const QJsonObject& record) {
    if (record.value(QStringLiteral("type")).toString() != QLatin1String("playlist"))
        return std::nullopt;
    const QString key = record.value(QStringLiteral("filepath")).toString() + QLatin1Char('\n') +
                        record.value(QStringLiteral("filename")).toString();
    const auto cached = _playlists.constFind(key);
    if (cached != _playlists.constEnd())
        return *cached;
    std::optional<PlaylistSummary> playlist = playlist_summary(record);
    if (playlist)
        _playlists.insert(key, *playlist);
    return playlist;
}

void HistoryPage::_on_store_changed() {
    // File sizes are read again after every change, not on every keystroke.
    _playlists.clear();
    _on_history_search_changed();
}

void HistoryPage::_show_history_menu(const QPoint& pos) {
    QListWidgetItem* item = _history_list->itemAt(pos);
    if (item == nullptr)
        return;
    const QVariant stored = item->data(Qt::UserRole);
    if (stored.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariantMap values = stored.toMap();
    const QJsonObject record = QJsonObject::fromVariantMap(values);
    const QString filepath = values.value(QStringLiteral("filepath")).toString();
    const QString url = values.value(QStringLiteral("url")).toString();
    const bool playlist = playlist_summary(record).has_value();
    const QFileInfo target(filepath);

    // A playlist's path is its folder; a single download's folder is the one that holds the file.
    QString folder;
    if (!filepath.isEmpty() && playlist && target.isDir())
        folder = target.absoluteFilePath();
    else if (!filepath.isEmpty() && !playlist && target.exists())
        folder = target.absolutePath();
    // Only media files are handed to the desktop to open: a downloaded program is never started.
    const bool openable = !playlist && !filepath.isEmpty() && target.isFile() && !target.isExecutable() &&
                          SUPPORTED_INPUT_EXTENSIONS.contains(target.suffix().toLower());

    delete _history_menu;
    _history_menu = new QMenu(this);
    _history_menu->setObjectName(QStringLiteral("history_menu"));
    _history_menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this](const QString& name, const QString& text, bool enabled, auto&& handler) {
        QAction* action = _history_menu->addAction(text);
        action->setObjectName(name);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, handler);
    };
    add(QStringLiteral("open_folder_action"), tr("Open folder"), !folder.isEmpty(),
        [folder] { _open_in_explorer(folder); });
    add(QStringLiteral("open_file_action"), tr("Open file"), openable,
        [filepath] { QDesktopServices::openUrl(QUrl::fromLocalFile(filepath)); });
    _history_menu->addSeparator();
    const QString name = values.contains(QStringLiteral("filename"))
                             ? values.value(QStringLiteral("filename")).toString()
                             : url;
    add(QStringLiteral("download_again_action"), tr("Download again"), !url.isEmpty(),
        [this, url, name] { emit requeue_requested(url, name); });
    add(QStringLiteral("copy_address_action"), tr("Copy address"), !url.isEmpty(),
        [url] { QGuiApplication::clipboard()->setText(url); });
    _history_menu->addSeparator();
    // The store's change redraws the list, which deletes this row; only values are captured.
    add(QStringLiteral("remove_action"), tr("Remove from history"), true,
        [this, record] { _store._history_remove(record); });
    _history_menu->popup(_history_list->viewport()->mapToGlobal(pos));
}

void HistoryPage::_on_history_search_changed() {
    _history_render(_history_search->text(), _history_filter->currentData().toString());
}

void HistoryPage::_on_history_clear() {
    if (_store.records().isEmpty())
        return;
    const auto answer =
        QMessageBox::question(this, tr("Clear history"),
                              tr("Delete all %n history entries?", nullptr, int(_store.records().size())),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    _store._history_clear();
}

void HistoryPage::_on_history_item_action(QListWidgetItem* item) {
    if (item == nullptr)
        return;
    const QVariant stored = item->data(Qt::UserRole);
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
    const QString name = record.contains(QStringLiteral("filename"))
                             ? record.value(QStringLiteral("filename")).toString()
                             : url;
    emit requeue_requested(url, name);
}

} // namespace orvella
