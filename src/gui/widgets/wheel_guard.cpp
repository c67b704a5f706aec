#include "gui/widgets/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>

namespace orvella {

namespace {

// The combo or spin box a widget belongs to (a spin box's line edit is a child of it).
QWidget* guarded(QObject* object) {
    for (auto* widget = qobject_cast<QWidget*>(object); widget != nullptr; widget = widget->parentWidget()) {
        if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
            return widget;
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish) {
        // The wheel must not give these the focus either.
        if (auto* widget = qobject_cast<QWidget*>(watched);
            widget != nullptr &&
            (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget)))
            widget->setFocusPolicy(Qt::StrongFocus);
    } else if (event->type() == QEvent::Wheel) {
        if (QWidget* box = guarded(watched); box != nullptr && !box->hasFocus()) {
            // Ignored and filtered: Qt hands the wheel on to the parent, which scrolls.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvella
