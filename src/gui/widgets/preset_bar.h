#pragma once

#include <functional>

#include <QVariantMap>
#include <QWidget>

#include "core/options/presets.h"

class QComboBox;
class QPushButton;
class QToolButton;

namespace orvella {

/// The preset row of a page: a list of presets, Save, Delete, and a menu to import and export.
/// Choosing a preset hands the page every option to set; the page says what it has now for Save.
/// GUI thread only.
class PresetBar : public QWidget {
    Q_OBJECT

public:
    /// `page` names the page's presets ("downloader", "audio", "video"); `prefix` starts the
    /// object names ("conv_" gives conv_preset_combo, ...).
    PresetBar(const QString& page, const QString& prefix, const QString& store_path,
              QWidget* parent = nullptr);

    /// What Save stores: the page's options now.
    void set_options_source(std::function<QVariantMap()> source) { _source = std::move(source); }
    /// Exports the chosen preset to `file`; false after saying why.
    bool export_to(const QString& file);
    /// Imports the presets of `file`; false after saying why. The first imported one is chosen.
    bool import_from(const QString& file);

signals:
    /// A preset was chosen: every option of the page, its values where it has them, else the
    /// page's first values.
    void chosen(const QVariantMap& options);
    /// Something the user should hear about the presets file (damaged, kept aside), once.
    void notice(const QString& text);

private:
    void _fill(const QString& select);
    void _on_activated(int index);
    void _save();
    void _delete();
    void _import();
    void _export();
    void _update_buttons();
    void _refuse(const QString& title, const QString& text);

    QString _page;
    PresetStore _store;
    std::function<QVariantMap()> _source;
    QComboBox* _combo = nullptr;
    QPushButton* _save_btn = nullptr;
    QPushButton* _delete_btn = nullptr;
    QToolButton* _menu_btn = nullptr;
};

} // namespace orvella
