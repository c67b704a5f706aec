#pragma once
// The pages build their controls as `x = named(new QWidget(...), "x", tip, accessible)`: the object name
// the tests and the style sheet find, the tooltip, and a name for screen readers where no label gives one.

#include <type_traits>

#include <QAnyStringView>
#include <QString>
#include <QWidget>

namespace orvella {

/// Gives `object` its object name; returns it.
template <typename T> T* named(T* object, QAnyStringView name) {
    object->setObjectName(name);
    return object;
}

/// Gives `widget` its object name and tooltip, and `accessible` as its screen-reader name when not empty.
template <typename W>
W* named(W* widget, QAnyStringView name, const QString& tip, const QString& accessible = QString()) {
    static_assert(std::is_base_of_v<QWidget, W>, "tooltips and accessible names are for widgets");
    widget->setObjectName(name);
    widget->setToolTip(tip);
    if (!accessible.isEmpty())
        widget->setAccessibleName(accessible);
    return widget;
}

} // namespace orvella
