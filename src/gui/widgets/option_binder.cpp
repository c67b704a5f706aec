/*
 * Keeps a list of bindings, each a widget's getter, setter and change hook wrapped in lambdas, so
 * that the rest of the code handles a check box and a combo box alike. Stored settings flow
 * through restore() into apply(), which has the option table check each value before a setter sees
 * it. After remember(), a widget's change signal reads the widget again and writes the result to
 * the settings. The page binds first, then restores, then remembers: remember() connects just the
 * bindings present when it runs, and restoring earlier keeps the restored values from being
 * written straight back.
 */
#include "gui/widgets/option_binder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>

namespace orvella {

namespace {

const QString TIME_FORMAT = QStringLiteral("HH:mm");

} // namespace

OptionBinder::OptionBinder(QSettings& settings, QObject* parent)
    : QObject(parent)
    , _settings(settings) {}

void OptionBinder::bind(Opt id, QCheckBox* box) {
    bind({id, [box] { return QVariant(box->isChecked()); },
          [box](const QVariant& v) { box->setChecked(v.toBool()); },
          [box](QObject* context, std::function<void()> changed) {
              connect(box, &QCheckBox::toggled, context, std::move(changed));
          }});
}

// textChanged also fires for setText(), so once remember() has run, a preset applied to the field
// is stored just like typing.
void OptionBinder::bind(Opt id, QLineEdit* edit) {
    bind({id, [edit] { return QVariant(edit->text()); },
          [edit](const QVariant& v) { edit->setText(v.toString()); },
          [edit](QObject* context, std::function<void()> changed) {
              connect(edit, &QLineEdit::textChanged, context, std::move(changed));
          }});
}

// setValue() clamps to the spin box's range, so the range must be set before a value is restored.
void OptionBinder::bind(Opt id, QSpinBox* spin) {
    bind({id, [spin] { return QVariant(spin->value()); },
          [spin](const QVariant& v) { spin->setValue(v.toInt()); },
          [spin](QObject* context, std::function<void()> changed) {
              connect(spin, &QSpinBox::valueChanged, context, std::move(changed));
          }});
}

void OptionBinder::bind(Opt id, QDoubleSpinBox* spin) {
    bind({id, [spin] { return QVariant(spin->value()); },
          [spin](const QVariant& v) { spin->setValue(v.toDouble()); },
          [spin](QObject* context, std::function<void()> changed) {
              connect(spin, &QDoubleSpinBox::valueChanged, context, std::move(changed));
          }});
}

void OptionBinder::bind(Opt id, QTimeEdit* edit) {
    bind({id, [edit] { return QVariant(edit->time().toString(TIME_FORMAT)); },
          [edit](const QVariant& v) {
              // Text that does not parse, such as "25:00", gives an invalid time, and the widget
              // keeps the one it has.
              const QTime t = QTime::fromString(v.toString(), TIME_FORMAT);
              if (t.isValid())
                  edit->setTime(t);
          },
          [edit](QObject* context, std::function<void()> changed) {
              connect(edit, &QTimeEdit::timeChanged, context, std::move(changed));
          }});
}

void OptionBinder::bind_text(Opt id, QComboBox* combo) {
    bind({id, [combo] { return QVariant(combo->currentText()); },
          [combo](const QVariant& v) {
              // A text the list lacks is skipped; an editable combo box would otherwise take it as
              // typed text.
              if (combo->findText(v.toString()) >= 0)
                  combo->setCurrentText(v.toString());
          },
          [combo](QObject* context, std::function<void()> changed) {
              connect(combo, &QComboBox::currentTextChanged, context, std::move(changed));
          }});
}

void OptionBinder::bind_index(Opt id, QComboBox* combo) {
    bind({id, [combo] { return QVariant(combo->currentIndex()); },
          [combo](const QVariant& v) {
              const int i = v.toInt();
              // With three entries, 2 is selected but 3 or -1 is ignored; setCurrentIndex() would
              // clear the selection for those.
              if (i >= 0 && i < combo->count())
                  combo->setCurrentIndex(i);
          },
          [combo](QObject* context, std::function<void()> changed) {
              connect(combo, &QComboBox::currentIndexChanged, context, std::move(changed));
          }});
}

void OptionBinder::bind_data(Opt id, QComboBox* combo) {
    bind({id, [combo] { return combo->currentData(); },
          [combo](const QVariant& v) {
              // The lookup is by string, so entries should carry their data as strings. findData()
              // gives -1 when none matches.
              const int i = combo->findData(v.toString());
              if (i >= 0)
                  combo->setCurrentIndex(i);
          },
          [combo](QObject* context, std::function<void()> changed) {
              connect(combo, &QComboBox::currentIndexChanged, context, std::move(changed));
          }});
}

void OptionBinder::bind(Binding binding) {
    _bindings << std::move(binding);
}

void OptionBinder::restore() {
    QVariantMap stored;
    for (const Binding& b : std::as_const(_bindings)) {
        const OptionSpec& spec = option(b.id);
        // Leaving unset options out of the map, rather than adding their fallback, is what lets
        // their widgets keep the values they were built with.
        if (_settings.contains(spec.key))
            stored.insert(spec.name(), read_option(_settings, b.id));
    }
    apply(stored);
}

// Call it once: a second call would connect every widget again and write each change twice.
void OptionBinder::remember() {
    for (const Binding& b : std::as_const(_bindings)) {
        const Opt id = b.id;
        // The lambda takes copies of the id and getter, since a reference into the list could
        // dangle once another binding is added.
        const auto get = b.get;
        b.on_change(this, [this, id, get] {
            const QVariant v = get();
            // A list being refilled shows nothing for a moment: that is no choice.
            if (v.typeId() == QMetaType::QString && v.toString().isEmpty() &&
                option(id).type == OptionType::Choice && !option(id).choices.contains(QString()))
                return;
            write_option(_settings, id, v);
        });
    }
}

void OptionBinder::apply(const QVariantMap& options) {
    // Walks the bindings, not the map, whose order is by name; a widget that others depend on can
    // thus be bound, and set, first.
    for (const Binding& b : std::as_const(_bindings)) {
        const OptionSpec& spec = option(b.id);
        const auto it = options.constFind(spec.name());
        if (it == options.cend())
            continue;
        if (const auto typed = typed_option_value(spec, *it))
            b.set(*typed);
    }
}

// An option without a binding gives the table's fallback, not what the settings hold.
QVariant OptionBinder::value(Opt id) const {
    const Binding* b = _find(id);
    return b ? b->get() : option(id).fallback;
}

// The pointer leads into the list and holds only until the next bind(). If an id is bound twice,
// the first binding is found.
const OptionBinder::Binding* OptionBinder::_find(Opt id) const {
    for (const Binding& b : _bindings)
        if (b.id == id)
            return &b;
    return nullptr;
}

} // namespace orvella
