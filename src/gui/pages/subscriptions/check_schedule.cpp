/*
 * Triggers the checks of the subscriptions: a QTimer emits due() at each interval, and the check
 * box installs or removes a timer of the system. The owner calls restore() once and then
 * restart(), since neither the constructor nor restore() starts the interval. After that, a change
 * of the hours is saved and starts the interval anew.
 */
#include "gui/pages/subscriptions/check_schedule.h"

#include <algorithm>
#include <climits>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QSpinBox>

#include "core/batch/feed_check.h"
#include "core/constants.h"
#include "core/platform/environment.h"
#include "core/platform/user_timer.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

// The LL makes the product 64 bits wide, so restart() can multiply by the hours without
// overflowing an int.
constexpr qint64 MS_PER_HOUR = 60LL * 60 * 1000;

} // namespace

CheckSchedule::CheckSchedule(QWidget* parent)
    : QWidget(parent) {
    feed_interval_spin =
        named(new QSpinBox(), "feed_interval_spin", tr("Hours between checks while the program runs"));
    feed_interval_spin->setRange(TIMER_MIN_HOURS, TIMER_MAX_HOURS);
    feed_interval_spin->setValue(TIMER_DEFAULT_HOURS);
    feed_interval_spin->setSuffix(tr(" h"));
    auto* interval_label = new QLabel(tr("Check &every:"));
    interval_label->setBuddy(feed_interval_spin);
    feed_timer_chk =
        named(new QCheckBox(tr("Also check while the program is closed")), "feed_timer_chk",
              tr("A timer of the system checks the subscriptions every interval, with no window"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5); // as the page's own rows
    row->addWidget(interval_label);
    row->addWidget(feed_interval_spin);
    row->addSpacing(12);
    row->addWidget(feed_timer_chk);
    // Repeating, so due() keeps coming even when the receiver skips a check and doesn't call
    // restart().
    _interval.setSingleShot(false);
    connect(&_interval, &QTimer::timeout, this, &CheckSchedule::due);
}

// The signals are connected only after both widgets have their values, so loading neither writes
// the setting back nor installs a timer. A second call would connect them twice.
void CheckSchedule::restore() {
    bool ok = false;
    const int hours = QSettings(ORG_NAME, APP_NAME).value(FEED_INTERVAL_KEY, TIMER_DEFAULT_HOURS).toInt(&ok);
    feed_interval_spin->setValue(ok ? std::clamp(hours, TIMER_MIN_HOURS, TIMER_MAX_HOURS)
                                    : TIMER_DEFAULT_HOURS);
    feed_timer_chk->setChecked(timer_installed());
    connect(feed_interval_spin, &QSpinBox::valueChanged, this, [this](int value) {
        QSettings(ORG_NAME, APP_NAME).setValue(FEED_INTERVAL_KEY, value);
        restart();
    });
    connect(feed_timer_chk, &QCheckBox::toggled, this, &CheckSchedule::_timer_toggled);
}

void CheckSchedule::restart() {
    // QTimer takes an int of milliseconds. 24 hours are 86,400,000; 597 hours would be
    // 2,149,200,000, above INT_MAX, and are cut to it. Starting a running timer begins its
    // interval again.
    _interval.start(static_cast<int>(std::min<qint64>(feed_interval_spin->value() * MS_PER_HOUR, INT_MAX)));
}

void CheckSchedule::_timer_toggled(bool on) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TimerChange change =
        on ? install_timer(feed_interval_spin->value(), executable_path()) : remove_timer();
    QApplication::restoreOverrideCursor();
    emit status(change.message);
    if (!change.ok) {
        // The box shows what is true: the timer is there or not.
        const QSignalBlocker block(feed_timer_chk);
        feed_timer_chk->setChecked(timer_installed());
        QMessageBox box(QMessageBox::Warning, tr("Timer"), change.message, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

} // namespace orvella
