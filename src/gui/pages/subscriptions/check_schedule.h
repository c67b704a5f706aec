#pragma once
// When the subscriptions are checked by themselves: every interval while the program runs, and by
// a timer of the system while it is closed.

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QSpinBox;

namespace orvella {

class CheckSchedule : public QWidget {
    Q_OBJECT

public:
    explicit CheckSchedule(QWidget* parent = nullptr);

    /// Sets the interval from the settings and the box from the system; from now on changes count.
    void restore();
    /// Starts the interval anew, as after a check.
    void restart();

signals:
    /// The interval has passed: a check is due.
    void due();
    /// A line for the page's status.
    void status(const QString& text);

private:
    void _timer_toggled(bool on);

    QTimer _interval;
    QSpinBox* feed_interval_spin = nullptr;
    QCheckBox* feed_timer_chk = nullptr;
};

} // namespace orvella
