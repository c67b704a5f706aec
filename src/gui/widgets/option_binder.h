#pragma once
// Ties a page's widgets to options of the option table: sets them from the settings or a preset,
// remembers each change, and reads them back. The page keeps no key of its own.

#include <functional>

#include <QList>
#include <QObject>
#include <QSettings>
#include <QVariant>
#include <QVariantMap>

#include "core/options/option_table.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QTimeEdit;

namespace orvella {

class OptionBinder : public QObject {
    Q_OBJECT

public:
    /// How a widget shows an option: read it, set it, and be told when the user changes it.
    struct Binding {
        Opt id;
        std::function<QVariant()> get;
        std::function<void(const QVariant&)> set;
        std::function<void(QObject* context, std::function<void()> changed)> on_change;
    };

    /// `settings` outlives the binder (the page's own store).
    explicit OptionBinder(QSettings& settings, QObject* parent = nullptr);

    void bind(Opt id, QCheckBox* box);
    void bind(Opt id, QLineEdit* edit);
    void bind(Opt id, QSpinBox* spin);
    void bind(Opt id, QDoubleSpinBox* spin);
    void bind(Opt id, QTimeEdit* edit); // stored as "HH:mm"
    /// A list whose entries' texts are the stored values.
    void bind_text(Opt id, QComboBox* combo);
    /// A list stored by position.
    void bind_index(Opt id, QComboBox* combo);
    /// A list whose entries' data are the stored values.
    void bind_data(Opt id, QComboBox* combo);
    void bind(Binding binding);

    /// Sets the bound widgets from the settings; options never set keep the widgets' first values.
    void restore();
    /// From now on every change of a bound widget is stored.
    void remember();
    /// Sets the widgets of the options in `options` (names as keys), in the order of binding;
    /// values the table refuses leave their widget as it is.
    void apply(const QVariantMap& options);
    /// What the widget of a bound option shows now.
    QVariant value(Opt id) const;

private:
    const Binding* _find(Opt id) const;

    QSettings& _settings;
    QList<Binding> _bindings;
};

} // namespace orvella
