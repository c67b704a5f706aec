/*
 * Decides whether the installed engine is old enough to offer a newer one, and words its age for
 * the user. Everything rests on the date read from the version text; the current time is passed
 * in, so the answers depend only on the arguments.
 */
#include "core/engine/engine_notice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace orvella {

std::optional<QDate> engine_version_date(const QString& version) {
    static const QRegularExpression dated(QStringLiteral("^(\\d{4})\\.(\\d{1,2})\\.(\\d{1,2})(?:\\.\\d+)?$"));
    const auto m = dated.match(version.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only digit counts, so 2024.13.40 gets this far and is refused as no real
    // date.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool engine_is_stale(const QString& version, const QString& latest, EngineOrigin origin, const QDate& today) {
    if (origin == EngineOrigin::Missing)
        return false;
    const std::optional<QDate> date = engine_version_date(version);
    // Exactly 90 days is still fresh: 2024.01.01 turns old on 1 April 2024. A version without a
    // date is not old.
    const bool old = date && date->daysTo(today) > ENGINE_STALE_DAYS;
    if (origin == EngineOrigin::AppBin || origin == EngineOrigin::UserBin)
        return old;
    return old || is_newer_version(latest, version);
}

bool engine_notice_due(const QString& version, const QString& latest, EngineOrigin origin, qint64 now,
                       qint64 snoozed_until) {
    // The snooze ends at the very second it names, and 0 means none.
    if (now < snoozed_until)
        return false;
    return engine_is_stale(version, latest, origin, QDateTime::fromSecsSinceEpoch(now).date());
}

QString engine_plain_text(const QString& version, bool stale) {
    const std::optional<QDate> date = engine_version_date(version);
    QString text;
    if (date) {
        //: %1 is a month and year, such as "March 2023".
        text = QCoreApplication::translate("orvella::EngineHealth", "Download engine from %1")
                   .arg(QLocale().monthName(date->month(), QLocale::LongFormat) + QLatin1Char(' ') +
                        QString::number(date->year()));
    } else {
        text = QCoreApplication::translate("orvella::EngineHealth", "Download engine %1").arg(version);
    }
    if (stale)
        text += QStringLiteral(" \u2014 ") +
                QCoreApplication::translate("orvella::EngineHealth", "update for today's sites");
    return text;
}

} // namespace orvella
