#pragma once

#include <QObject>

namespace orvella {

/// Keeps the mouse wheel from changing combo boxes and spin boxes that do not have the keyboard focus:
/// the wheel scrolls the page instead, so no option changes while the user only scrolls past it.
class WheelGuard : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace orvella
