/*
 * Lets the user set options for one address and returns them as `ItemChoices`. The constructor
 * builds the controls from the earlier choices, then looks the address up in a cache shared by all
 * dialogs or starts a worker. The answer arrives in `_show_record` or `_show_error`, which fill in
 * the formats and entries or explain the failure. Edits to the name, format or ticks run
 * `_update_preview`, which also decides whether OK is enabled. `choices()` reads the controls
 * directly, so it can be called whether or not the engine has answered.
 */
#include "gui/widgets/item_dialog.h"

#include <algorithm>

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/engine/engine_opts.h"
#include "core/engine/item_info.h"
#include "core/engine/live_stream.h"
#include "core/engine/name_template.h"
#include "core/text/error_hints.h"
#include "core/text/error_text.h"
#include "gui/widgets/hint_actions.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

// Both lists keep the value to return under this role: a format's id in the combo box, an entry's
// index in the playlist.
constexpr int ID_ROLE = Qt::UserRole;
constexpr int NEEDS_AUDIO_ROLE = Qt::UserRole + 1;
constexpr int SHORT_ROLE = Qt::UserRole + 2;

// What the engine told about each address, kept while the program runs (GUI thread only).
QHash<QString, QJsonObject>& known_records() {
    // The key is the address alone: a record obtained with one set of cookies is reused with
    // another until `forget` or `forget_cache` drops it.
    static QHash<QString, QJsonObject> records;
    return records;
}

} // namespace

void ItemDialog::forget_cache() {
    known_records().clear();
}

void ItemDialog::forget(const QString& url) {
    known_records().remove(url);
}

// `context` is moved into the member first, so the body must read `_context`; the parameter may be
// empty by then.
ItemDialog::ItemDialog(ItemDialogContext context, const ItemChoices& current, QWidget* parent)
    : QDialog(parent)
    , _context(std::move(context))
    , _initial(current) {
    setObjectName(QStringLiteral("item_dialog"));
    setWindowTitle(tr("Item options"));
    auto* layout = new QVBoxLayout(this);

    item_title_label = named(new QLabel(_context.url), "item_title_label");
    // Titles come from the site: shown as text.
    item_title_label->setTextFormat(Qt::PlainText);
    item_title_label->setWordWrap(true);
    QFont bold = item_title_label->font();
    bold.setBold(true);
    item_title_label->setFont(bold);
    layout->addWidget(item_title_label);
    item_status_label = named(new QLabel(tr("Asking the site what it offers…")), "item_status_label");
    item_status_label->setTextFormat(Qt::PlainText);
    item_status_label->setWordWrap(true);
    layout->addWidget(item_status_label);

    auto* form = new QFormLayout();
    item_format_combo =
        named(new QComboBox(), "item_format_combo",
              tr("Format. Automatic follows the page's resolution and container; the others are "
                 "the formats the site offers, best first (~: estimated size)."),
              tr("Format"));
    // Row 0 carries no data and stays first; `choices()` takes a row above 0 as a format picked by
    // the user.
    item_format_combo->addItem(tr("Automatic (page settings)"));
    item_format_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* format_label = new QLabel(tr("&Format:"));
    format_label->setBuddy(item_format_combo);
    form->addRow(format_label, item_format_combo);
    item_compat_combo = named(new QComboBox(), "item_compat_combo",
                              tr("Which video codecs to prefer for this item; the page's choice unless "
                                 "another is chosen. Audio is not affected."),
                              tr("Compatibility"));
    item_compat_combo->addItem(tr("Page setting"), QString());
    item_compat_combo->addItem(tr("Best quality (any codec)"), COMPAT_BEST);
    item_compat_combo->addItem(tr("Plays everywhere (H.264 + AAC in MP4)"), COMPAT_EVERYWHERE);
    item_compat_combo->addItem(tr("Smallest (AV1 or VP9 + Opus)"), COMPAT_SMALL);
    // `findData` returns -1 for a value not in the list; the lower bound of 0 turns that into the
    // page's setting rather than a blank combo box.
    item_compat_combo->setCurrentIndex(std::max(0, item_compat_combo->findData(_initial.compat)));
    item_compat_combo->setEnabled(!_context.audio_only);
    auto* compat_label = new QLabel(tr("&Compatibility:"));
    compat_label->setBuddy(item_compat_combo);
    form->addRow(compat_label, item_compat_combo);
    item_live_start_chk = named(new QCheckBox(tr("From the start")), "item_live_start_chk",
                                tr("Record the live stream from its beginning, as far as the site keeps "
                                   "it, rather than from now"));
    item_live_start_chk->setChecked(_initial.live_from_start);
    form->addRow(QString(), item_live_start_chk);
    layout->addLayout(form);

    _entries_box = new QWidget();
    auto* entries_layout = new QVBoxLayout(_entries_box);
    entries_layout->setContentsMargins(0, 0, 0, 0);
    auto* entries_label = named(new QLabel(tr("&Entries:")), "item_entries_label");
    item_entries_list = named(new QListWidget(), "item_entries_list",
                              tr("The entries of the playlist to download; untick those you do not want."),
                              tr("Playlist entries"));
    entries_label->setBuddy(item_entries_list);
    item_select_all_btn = named(new QPushButton(tr("Select all")), "item_select_all_btn",
                                tr("Tick every entry of the playlist"));
    item_select_none_btn = named(new QPushButton(tr("Select none")), "item_select_none_btn",
                                 tr("Untick every entry of the playlist"));
    auto* entry_buttons = new QHBoxLayout();
    entry_buttons->addWidget(entries_label);
    entry_buttons->addStretch();
    entry_buttons->addWidget(item_select_all_btn);
    entry_buttons->addWidget(item_select_none_btn);
    entries_layout->addLayout(entry_buttons);
    entries_layout->addWidget(item_entries_list);
    // Stays hidden until a record turns out to be a playlist.
    _entries_box->hide();
    layout->addWidget(_entries_box, 1);

    auto* name_form = new QFormLayout();
    item_name_input = named(new QLineEdit(_initial.name_template), "item_name_input",
                            tr("File name of this item, such as %(uploader)s/%(title)s; empty: the page's. A "
                               "\u201c/\u201d makes a folder inside the output folder."),
                            tr("File name"));
    item_name_input->setPlaceholderText(_context.page_template.isEmpty() ? tr("the page's names")
                                                                         : _context.page_template);
    item_name_input->setClearButtonEnabled(true);
    auto* name_label = new QLabel(tr("File &name:"));
    name_label->setBuddy(item_name_input);
    name_form->addRow(name_label, item_name_input);
    item_name_preview = named(new QLabel(), "item_name_preview", tr("The name this item gets"));
    item_name_preview->setTextFormat(Qt::PlainText);
    item_name_preview->setWordWrap(true);
    name_form->addRow(QString(), item_name_preview);
    layout->addLayout(name_form);

    _buttons =
        named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel), "item_dialog_buttons");
    layout->addWidget(_buttons);
    connect(_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(item_select_all_btn, &QPushButton::clicked, this, [this] { _set_all_entries(true); });
    connect(item_select_none_btn, &QPushButton::clicked, this, [this] { _set_all_entries(false); });
    // Connected after the initial values are set, so filling the controls above does not run the
    // preview. It runs once explicitly below.
    connect(item_entries_list, &QListWidget::itemChanged, this, &ItemDialog::_update_preview);
    connect(item_name_input, &QLineEdit::textChanged, this, &ItemDialog::_update_preview);
    connect(item_format_combo, &QComboBox::currentIndexChanged, this, &ItemDialog::_update_preview);
    setMinimumWidth(520);
    resize(560, sizeHint().height());
    _offer_live_start({});
    _update_preview();
    // Must come last: with a cached record the controls are filled at once, inside the
    // constructor, and that needs every widget and connection in place.
    _ask_engine();
}

// Called first with an empty record, when the address can already give the answer by its ending,
// and again once the engine's record is there.
void ItemDialog::_offer_live_start(const QJsonObject& record) {
    // The engine records a live stream from its start where the site keeps it; an HLS playlist's
    // oldest segments are read by ffmpeg.
    const bool live =
        engine_reports_live(record) ||
        record.value(QStringLiteral("live_status")).toString() == QLatin1String("is_upcoming") ||
        QUrl(_context.url).path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
    // A choice made earlier keeps the box visible even if the stream no longer counts as live, so
    // that it can still be unticked.
    item_live_start_chk->setVisible(live || _initial.live_from_start);
}

// The worker may outlive the dialog. Its signals are cut first, so no handler runs on a dialog
// being destroyed, and then it is handed to `release_worker`.
ItemDialog::~ItemDialog() {
    if (_worker) {
        disconnect(_worker, nullptr, this, nullptr);
        release_worker(_worker);
    }
}

// Asks once per address: a cached record is shown without a worker. Failures are not stored, so
// the next dialog for the same address asks again.
void ItemDialog::_ask_engine() {
    if (const auto known = known_records().constFind(_context.url); known != known_records().cend()) {
        _show_record(*known);
        return;
    }
    auto* worker = new ItemInfoWorker(_context.url, _context.cookies.path, _context.cookies.from_browser,
                                      _context.impersonation);
    worker->cookie_browser = _context.cookies.browser;
    // Each handler compares its own worker with `_worker`, so a late signal from one that is no
    // longer current changes nothing.
    connect(worker, &ItemInfoWorker::record, this, [this, worker](const QJsonObject& record) {
        if (_worker != worker)
            return;
        known_records().insert(_context.url, record);
        _show_record(record);
    });
    connect(worker, &ItemInfoWorker::error, this, [this, worker](const QString& error) {
        if (_worker == worker)
            _show_error(error);
    });
    // Clears `_worker` after the release, so the destructor does not release the same worker a
    // second time.
    connect(worker, &QThread::finished, this, [this, worker] {
        if (_worker == worker) {
            release_worker(worker);
            _worker = nullptr;
        }
    });
    // Set before the start, because the handlers ignore signals of a worker that is not `_worker`.
    _worker = worker;
    // A `start_worker` given in the context takes over the starting entirely; the thread is
    // started here only without one.
    if (_context.start_worker)
        _context.start_worker(worker);
    else
        worker->start();
}

// Runs once per dialog, from the cache or from the worker, since rows are appended to the lists
// without clearing them.
void ItemDialog::_show_record(const QJsonObject& record) {
    const ItemInfo info = item_info_from_record(record);
    _record = info.record;
    _offer_live_start(record);
    if (!info.title.isEmpty())
        item_title_label->setText(info.title);
    if (info.playlist) {
        item_status_label->setText(tr("A playlist of %n entries.", nullptr, int(info.entries.size())));
        // From here on a count above 0 marks the item as a playlist for `_update_preview` and
        // `choices()`; it stays 0 for a single video and while no answer has come.
        _entry_count = int(info.entries.size());
        const QList<int> chosen = playlist_items_indices(_initial.playlist_items);
        // Building the rows would emit `itemChanged` for them and recount the list each time. The
        // one `_update_preview` below covers them all.
        item_entries_list->blockSignals(true);
        for (const ItemEntry& entry : info.entries) {
            auto* row = new QListWidgetItem(entry.label, item_entries_list);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setData(ID_ROLE, entry.index);
            // No earlier selection means the whole playlist, so all entries start ticked. With
            // entries 2 and 5 chosen before, just those two do.
            row->setCheckState(chosen.isEmpty() || chosen.contains(entry.index) ? Qt::Checked
                                                                                : Qt::Unchecked);
        }
        item_entries_list->blockSignals(false);
        _entries_box->show();
        resize(width(), std::max(height(), 460));
    } else {
        item_status_label->setText(info.formats.isEmpty()
                                       ? tr("The site names no formats; Automatic is used.")
                                       : tr("%n format(s) offered.", nullptr, int(info.formats.size())));
    }
    // The roles are set before the row is selected, because selecting it runs the preview, which
    // reads the short label. If the earlier format is no longer offered, no row matches and
    // Automatic stays selected.
    for (const ItemFormat& format : info.formats) {
        item_format_combo->addItem(format.label, format.id);
        const int row = item_format_combo->count() - 1;
        item_format_combo->setItemData(row, format.needs_audio, NEEDS_AUDIO_ROLE);
        item_format_combo->setItemData(row, format.short_label, SHORT_ROLE);
        if (format.id == _initial.format_id)
            item_format_combo->setCurrentIndex(row);
    }
    // The entries of a playlist come in the page's format: there is nothing to choose per entry.
    item_format_combo->setEnabled(item_format_combo->count() > 1);
    _update_preview();
    if (!info.playlist)
        adjustSize();
    emit info_shown();
}

// Leaves the formats and entries as they were, so the dialog can still be accepted with Automatic,
// a name and a codec preference.
void ItemDialog::_show_error(const QString& error) {
    // Automatic still works: the page's options are used as they are.
    // The engine's request to report a bug is no help here; the whole text is in the tooltip.
    const QString first = shown_error_text(error).section(QLatin1Char('\n'), 0, 0);
    QString text = tr("The site could not be asked: %1").arg(first);
    const QString hint = error_hint(error);
    if (!hint.isEmpty())
        text += QLatin1Char('\n') + tr("Hint: %1").arg(hint);
    item_status_label->setText(text);
    item_status_label->setToolTip(error.toHtmlEscaped());
    // The fixes the error names, as on the failed row: choosing one closes the dialog.
    const QList<QAction*> fixes = hint_actions(error, this, [this](HintAction action) {
        // Stored before `reject()`, so the fix is already known when the caller learns that the
        // dialog was closed.
        _chosen_fix = static_cast<int>(action);
        reject();
    });
    if (!fixes.isEmpty()) {
        auto* row = new QHBoxLayout();
        for (QAction* fix : fixes) {
            auto* button = new QPushButton(fix->text());
            button->setObjectName(fix->objectName() + QStringLiteral("_btn"));
            // The button triggers the action instead of repeating its work, so a fix has one path
            // however it is chosen.
            connect(button, &QPushButton::clicked, fix, &QAction::trigger);
            row->addWidget(button);
        }
        row->addStretch();
        auto* box = qobject_cast<QBoxLayout*>(layout());
        if (box != nullptr)
            box->insertLayout(box->indexOf(item_status_label) + 1, row);
    }
    // Emitted after a failure as well as after a record, so a listener learns in both cases that
    // the answer has been shown.
    emit info_shown();
}

void ItemDialog::_set_all_entries(bool checked) {
    // Without the block each changed row would run `_update_preview`, which walks the whole list:
    // 200 entries would cost 200 walks of 200 rows.
    item_entries_list->blockSignals(true);
    for (int row = 0; row < item_entries_list->count(); ++row)
        item_entries_list->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    item_entries_list->blockSignals(false);
    _update_preview();
}

// Picks the template in order: the typed one, the page's, and with neither the usual name. A
// template with a problem shows that problem instead of a name and disables OK.
void ItemDialog::_update_preview() {
    QString tmpl = item_name_input->text().trimmed();
    if (tmpl.isEmpty())
        tmpl = _context.page_template;
    bool ok = true;
    if (const auto problem = name_template_problem(tmpl)) {
        item_name_preview->setText(*problem);
        ok = false;
    } else {
        // Until the engine has answered, a sample record stands in, so a template can be judged
        // right away.
        const QJsonObject record = _record.isEmpty() ? sample_name_record() : _record;
        QString name;
        if (tmpl.isEmpty()) {
            // The usual name of a video carries the height it was saved in: the chosen format's,
            // else the one the engine picks.
            const QString chosen =
                item_format_combo->currentData(SHORT_ROLE).toString().section(QLatin1Char(' '), 0, 0);
            int height = 0;
            if (!_context.audio_only) {
                height = chosen.endsWith(QLatin1Char('p')) ? chosen.chopped(1).toInt()
                                                           : record.value(QStringLiteral("height")).toInt();
            }
            const QString url = record.value(QStringLiteral("webpage_url")).toString();
            name =
                usual_saved_name(record.value(QStringLiteral("title")).toString(), height, _context.container,
                                 url.isEmpty() ? _context.url : url, _context.clean_tags);
        } else {
            name = fill_name_template(tmpl, record, _context.container, _context.clean_tags);
        }
        item_name_preview->setText(tr("Saved as: %1").arg(name));
    }
    int checked = 0;
    for (int row = 0; row < item_entries_list->count(); ++row)
        checked += item_entries_list->item(row)->checkState() == Qt::Checked ? 1 : 0;
    // A playlist needs at least one tick before OK is enabled. A count of 0 means there is no list
    // to tick, so it must not block OK.
    const bool any_entry = _entry_count == 0 || checked > 0;
    if (_entry_count > 0)
        //: Above the list of a playlist's entries: %1 ticked of %n.
        findChild<QLabel*>(QStringLiteral("item_entries_label"))
            ->setText(tr("&Entries (%1 of %n):", nullptr, _entry_count).arg(checked));
    _buttons->button(QDialogButtonBox::Ok)->setEnabled(ok && any_entry);
}

// Builds the result from the controls alone and changes nothing, so it can be read after the
// dialog has closed.
ItemChoices ItemDialog::choices() const {
    ItemChoices result;
    const int row = item_format_combo->currentIndex();
    QString format_label;
    if (row > 0) {
        result.format_id = item_format_combo->itemData(row, ID_ROLE).toString();
        result.format_needs_audio = item_format_combo->itemData(row, NEEDS_AUDIO_ROLE).toBool();
        // With the container "mp4", a label "1080p · webm" that needs audio becomes "1080p · mp4":
        // the part before the first separator is kept and the container replaces the rest.
        format_label = item_format_combo->itemData(row, SHORT_ROLE).toString();
        // A merged picture, or sound converted by the page, ends in the page's container.
        if (_context.audio_only || result.format_needs_audio)
            format_label = format_label.section(QStringLiteral(" \u00b7 "), 0, 0) +
                           QStringLiteral(" \u00b7 ") + _context.container;
    }
    QList<int> checked;
    for (int i = 0; i < item_entries_list->count(); ++i) {
        if (item_entries_list->item(i)->checkState() == Qt::Checked)
            checked << item_entries_list->item(i)->data(ID_ROLE).toInt();
    }
    // The selection is stored only when it is partial: 3 of 12 gives a text for those 3, while all
    // 12 leave it empty, which stands for the whole playlist the next time the dialog opens.
    if (_entry_count > 0 && checked.size() < _entry_count)
        result.playlist_items = playlist_items_text(checked);
    else if (_entry_count == 0)
        result.playlist_items = _initial.playlist_items; // the engine was not asked: kept as it was
    result.name_template = item_name_input->text().trimmed();
    result.compat = item_compat_combo->currentData().toString();
    // `isVisibleTo` tells whether the box was offered within the dialog. `isVisible` would be
    // false once the dialog is closed, and the choice would be lost.
    result.live_from_start = item_live_start_chk->isVisibleTo(this) && item_live_start_chk->isChecked();
    result.summary =
        item_choice_summary(format_label, int(checked.size()), _entry_count, !result.name_template.isEmpty());
    // An earlier playlist selection that was kept unseen also keeps its summary, since there is no
    // count here to describe it anew.
    if (_entry_count == 0 && !result.playlist_items.isEmpty() && result.summary.isEmpty())
        result.summary = _initial.summary;
    // The row says what differs from the page.
    QStringList more;
    // Cuts the explanation in brackets: "Plays everywhere (H.264 + AAC in MP4)" becomes "plays
    // everywhere". The page's setting has empty data and adds nothing.
    if (!result.compat.isEmpty())
        more << item_compat_combo->currentText().section(QStringLiteral(" ("), 0, 0).toLower();
    if (result.live_from_start)
        more << tr("from the start");
    if (!more.isEmpty()) {
        // The summary goes in front of the additions, giving for example "1080p · mp4 · plays
        // everywhere"; when it is empty it is left out, so the text does not begin with a
        // separator.
        if (!result.summary.isEmpty())
            more.prepend(result.summary);
        result.summary = more.join(QStringLiteral(" \u00b7 "));
    }
    return result;
}

} // namespace orvella
