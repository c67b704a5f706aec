/*
 * Offers one page's stored presets in a drop-down and lets the user save, delete, import and
 * export them. Choosing a preset sends a full set of options out through a signal; saving works
 * the other way and asks a callback for the page's present options. Changes go to the store first
 * and the list is then rebuilt from it, so it shows what the store holds. Reasons for a failure
 * come back as text and end up in a warning box.
 */
#include "gui/widgets/preset_bar.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include "gui/widgets/named.h"

namespace orvella {

PresetBar::PresetBar(const QString& page, const QString& prefix, const QString& store_path, QWidget* parent)
    : QWidget(parent)
    , _page(page)
    , _store(store_path) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _combo = named(new QComboBox(), prefix + QStringLiteral("preset_combo"),
                   tr("Presets: choosing one sets every option of this page"), tr("Preset"));
    _combo->setPlaceholderText(tr("Choose a preset"));
    _combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* label = new QLabel(tr("Pr&eset:"));
    label->setBuddy(_combo);
    //: Saves the page's options as a named preset.
    _save_btn = named(new QPushButton(tr("Save\u2026")), prefix + QStringLiteral("preset_save_btn"),
                      tr("Save the options of this page as a preset"));
    _delete_btn = named(new QPushButton(tr("Delete")), prefix + QStringLiteral("preset_delete_btn"),
                        tr("Delete the chosen preset; built-in presets stay"));
    _menu_btn = named(new QToolButton(), prefix + QStringLiteral("preset_menu_btn"),
                      tr("Import presets from a file or export the chosen one"), tr("More preset actions"));
    _menu_btn->setText(QStringLiteral("\u2026"));
    _menu_btn->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(_menu_btn);
    menu->setObjectName(prefix + QStringLiteral("preset_menu"));
    QAction* import_action = menu->addAction(tr("Import presets\u2026"));
    import_action->setObjectName(prefix + QStringLiteral("preset_import_action"));
    QAction* export_action = menu->addAction(tr("Export the chosen preset\u2026"));
    export_action->setObjectName(prefix + QStringLiteral("preset_export_action"));
    _menu_btn->setMenu(menu);
    row->addWidget(label);
    row->addWidget(_combo);
    row->addWidget(_save_btn);
    row->addWidget(_delete_btn);
    row->addWidget(_menu_btn);
    row->addStretch();

    // `activated` fires only when the user picks an item. With `currentIndexChanged`, each rebuild
    // of the list would apply a preset to the page as well.
    connect(_combo, &QComboBox::activated, this, &PresetBar::_on_activated);
    connect(_save_btn, &QPushButton::clicked, this, &PresetBar::_save);
    connect(_delete_btn, &QPushButton::clicked, this, &PresetBar::_delete);
    connect(import_action, &QAction::triggered, this, &PresetBar::_import);
    connect(export_action, &QAction::triggered, this, &PresetBar::_export);
    // Worked out as the menu opens, so `_update_buttons` need not keep the export action up to
    // date.
    connect(menu, &QMenu::aboutToShow, this,
            [this, export_action] { export_action->setEnabled(_combo->currentIndex() >= 0); });
    _fill(QString());
    if (!_store.load_notice().isEmpty())
        // After the page has connected to it.
        QTimer::singleShot(0, this, [this] { emit notice(_store.load_notice()); });
}

// Rebuilds the list from the store. The built-in flag travels as the item's data, where
// `_update_buttons` and `_save` read it back.
void PresetBar::_fill(const QString& select) {
    _combo->clear();
    for (const Preset& preset : _store.list(_page)) {
        _combo->addItem(preset.name, preset.builtin);
        if (preset.builtin)
            _combo->setItemData(_combo->count() - 1, tr("Built-in preset"), Qt::ToolTipRole);
    }
    // An empty name, or one not in the list, gives -1: nothing is chosen and the placeholder
    // shows. Setting the index in code emits no `activated`, hence the explicit button update that
    // follows.
    _combo->setCurrentIndex(select.isEmpty() ? -1 : _combo->findText(select));
    _update_buttons();
}

void PresetBar::_update_buttons() {
    const int index = _combo->currentIndex();
    _delete_btn->setEnabled(index >= 0 && !_combo->itemData(index).toBool());
}

void PresetBar::_refuse(const QString& title, const QString& text) {
    QMessageBox::warning(this, title, text);
}

void PresetBar::_on_activated(int index) {
    _update_buttons();
    const auto preset = _store.find(_page, _combo->itemText(index));
    if (!preset)
        return;
    // The preset is laid over the page's defaults, so an option it does not name is reset instead
    // of keeping its present value. Defaults of a=1, b=2 and a preset with b=5 give a=1, b=5.
    QVariantMap options = preset_defaults(_page);
    for (auto it = preset->options.cbegin(); it != preset->options.cend(); ++it)
        options.insert(it.key(), it.value());
    emit chosen(options);
}

void PresetBar::_save() {
    const int index = _combo->currentIndex();
    const bool builtin = index >= 0 && _combo->itemData(index).toBool();
    bool ok = false;
    // The present name is suggested only for a preset of the user's own, which makes updating it
    // quick; for a built-in one, or none, the field starts empty.
    const QString name =
        QInputDialog::getText(this, tr("Save preset"), tr("Name of the preset:"), QLineEdit::Normal,
                              builtin || index < 0 ? QString() : _combo->currentText(), &ok)
            .trimmed();
    // A name of blanks alone is trimmed to nothing and ends here like a cancel.
    if (!ok || name.isEmpty())
        return;
    const auto existing = _store.find(_page, name);
    // Only replacing a user's preset is asked about. A built-in name goes on to `_store.save`, and
    // any error from there is shown.
    if (existing && !existing->builtin &&
        QMessageBox::question(this, tr("Save preset"),
                              tr("A preset named \u201c%1\u201d exists. Replace it?").arg(name),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QString error;
    if (!_store.save(_page, name, _source ? _source() : QVariantMap(), &error)) {
        _refuse(tr("Save preset"), error);
        return;
    }
    // Selects the saved preset without applying it, as the page already has these options.
    _fill(name);
}

void PresetBar::_delete() {
    const int index = _combo->currentIndex();
    if (index < 0)
        return;
    const QString name = _combo->itemText(index);
    if (QMessageBox::question(this, tr("Delete preset"), tr("Delete the preset \u201c%1\u201d?").arg(name),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QString error;
    if (!_store.remove(_page, name, &error))
        _refuse(tr("Delete preset"), error);
    // Runs after a failure too, so the list again matches the store, with nothing chosen.
    _fill(QString());
}

void PresetBar::_import() {
    const QString file = QFileDialog::getOpenFileName(this, tr("Import presets"), QDir::homePath(),
                                                      tr("Presets (*.json);;All files (*)"));
    if (!file.isEmpty())
        import_from(file);
}

void PresetBar::_export() {
    if (_combo->currentIndex() < 0)
        return;
    // A name may hold characters a file name cannot.
    QString base = _combo->currentText();
    // A run of such characters becomes a single dash: "A/B: best?" turns into "A-B- best-". Only
    // the suggested file name changes, not the preset's name.
    base.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]+")), QStringLiteral("-"));
    QString file = QFileDialog::getSaveFileName(
        this, tr("Export preset"), QDir::homePath() + QLatin1Char('/') + base + QStringLiteral(".json"),
        tr("Presets (*.json)"));
    if (file.isEmpty())
        return;
    // A typed "mine" becomes "mine.json"; "mine.JSON" is left alone, since case is ignored.
    if (!file.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        file += QStringLiteral(".json");
    export_to(file);
}

// Exports the preset selected in the list, so one must be chosen beforehand; `_export` checks that
// before asking for a file.
bool PresetBar::export_to(const QString& file) {
    QString error;
    if (_store.export_presets(file, _page, {_combo->currentText()}, &error))
        return true;
    _refuse(tr("Export preset"), error);
    return false;
}

bool PresetBar::import_from(const QString& file) {
    QString error;
    const auto added = _store.import_presets(file, _page, &error);
    if (!added) {
        //: %1 is the reason, naming the option or value that is wrong.
        _refuse(tr("Import presets"), tr("Nothing was imported. %1").arg(error));
        return false;
    }
    // Selects the first imported preset. Should the list of added names be empty, `value(0)` gives
    // an empty string and nothing is selected.
    _fill(added->value(0));
    // Selecting in code does not emit `activated`, so the handler is called directly to apply the
    // imported preset to the page.
    _on_activated(_combo->currentIndex());
    return true;
}

} // namespace orvella
