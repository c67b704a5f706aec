#pragma once

#include <optional>

#include <QDate>
#include <QString>

#include "core/engine/engine_health.h"

namespace orvella {

/// Settings key: seconds since the epoch until which "Not now" keeps the engine notice hidden.
inline const QString NOTICE_SNOOZED_UNTIL_KEY = QStringLiteral("engine/notice_snoozed_until");
/// An engine older than this many days (by its version date) is offered a current one.
inline constexpr int ENGINE_STALE_DAYS = 90;
/// Days "Not now" hides the notice.
inline constexpr int ENGINE_NOTICE_SNOOZE_DAYS = 30;

/// The release date an engine version names ("2023.03.04", "2024.05.05.1"), if it names one.
std::optional<QDate> engine_version_date(const QString& version);
/// Whether the engine is too old for today's sites: older than the stale age, or a newer release
/// is known. A standalone copy of our own that is not that old counts as fresh, whatever the
/// release check says, since it updates itself in place.
bool engine_is_stale(const QString& version, const QString& latest, EngineOrigin origin, const QDate& today);
/// Whether the Downloader offers the current engine now: stale, installed, and not snoozed
/// (`snoozed_until` and `now` in seconds since the epoch).
bool engine_notice_due(const QString& version, const QString& latest, EngineOrigin origin, qint64 now,
                       qint64 snoozed_until);
/// "Download engine from March 2023", with " — update for today's sites" when stale; the version
/// itself when it names no date.
QString engine_plain_text(const QString& version, bool stale);

} // namespace orvella
