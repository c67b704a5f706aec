/*
 * Checks when the user is told that the download engine is out of date, and how the engine's
 * version is put into words. The decision takes the current time as an argument, so one table can
 * fix the day at 19 December 2026 and vary the version, the latest known release, the engine's
 * origin and the rest period. The wording is tested separately, from version text and a flag
 * alone.
 */
#include <QDateTime>
#include <QTest>

#include "core/engine/engine_notice.h"

using namespace orvella;

class TestEngineNotice : public QObject {
    Q_OBJECT

private slots:
    void when_the_notice_shows_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<int>("origin");
        QTest::addColumn<int>("snoozed_days"); // days from today the notice rests; <= 0: not resting
        QTest::addColumn<bool>("shown");
        const int system = int(EngineOrigin::SearchPath);
        const int own = int(EngineOrigin::UserBin);
        // Must be the same day as now in when_the_notice_shows, or the recent rows would no longer
        // be recent.
        const QString today = QDate(2026, 12, 19).toString(QStringLiteral("yyyy.MM.dd"));
        QTest::addRow("Debian's engine of 2023") << "2023.03.04"
                                                 << "" << system << 0 << true;
        // This row and the next sit on either side of the age limit: 19 September is 91 days
        // before 19 December and counts as old, 20 September is 90 days before it and does not.
        QTest::addRow("91 days old") << "2026.09.19"
                                     << "" << system << 0 << true;
        QTest::addRow("90 days old") << "2026.09.20"
                                     << "" << system << 0 << false;
        QTest::addRow("recent, newer release known") << today << "2099.01.01" << system << 0 << true;
        QTest::addRow("recent, nothing newer") << today << today << system << 0 << false;
        // Same versions as the system row above, but the origin changes the answer: a newer
        // release alone does not bring up the notice for a recent UserBin copy.
        QTest::addRow("a fresh standalone copy, newer release known")
            << today << "2099.01.01" << own << 0 << false;
        QTest::addRow("an old standalone copy") << "2023.03.04"
                                                << "" << own << 0 << true;
        QTest::addRow("old, but Not now a day ago") << "2023.03.04"
                                                    << "" << system << 29 << false;
        QTest::addRow("old, Not now ran out") << "2023.03.04"
                                              << "" << system << -1 << true;
        QTest::addRow("no engine") << "n/a"
                                   << "2099.01.01" << int(EngineOrigin::Missing) << 0 << false;
        // A version that holds no date has no age, so the newer release decides.
        QTest::addRow("undated version, newer release") << "1.2.3"
                                                        << "1.3.0" << system << 0 << true;
    }

    void when_the_notice_shows() {
        QFETCH(QString, version);
        QFETCH(QString, latest);
        QFETCH(int, origin);
        QFETCH(int, snoozed_days);
        QFETCH(bool, shown);
        const qint64 now = QDateTime(QDate(2026, 12, 19), QTime(12, 0)).toSecsSinceEpoch();
        // Zero stays zero, for no rest at all; 29 ends 29 days after now, and -1 ended a day
        // before it.
        const qint64 until = snoozed_days == 0 ? 0 : now + qint64(snoozed_days) * 86400;
        QCOMPARE(engine_notice_due(version, latest, static_cast<EngineOrigin>(origin), now, until), shown);
    }

    void plain_words() {
        QCOMPARE(engine_plain_text(QStringLiteral("2023.03.04"), true),
                 QStringLiteral("Download engine from March 2023 \u2014 update for today's sites"));
        QCOMPARE(engine_plain_text(QStringLiteral("2025.11.20.1"), false),
                 QStringLiteral("Download engine from November 2025"));
        QCOMPARE(engine_plain_text(QStringLiteral("1.2.3"), false), QStringLiteral("Download engine 1.2.3"));
        // The text has the shape of a date, but February has no 30th day, so no date comes back.
        QCOMPARE(engine_version_date(QStringLiteral("2023.02.30")), std::nullopt);
    }
};

QTEST_APPLESS_MAIN(TestEngineNotice)
#include "test_engine_notice.moc"
