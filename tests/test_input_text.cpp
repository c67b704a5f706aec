/*
 * Checks the parsers for what a user types: a time range, a speed limit and subtitle languages.
 * Each table holds accepted and refused texts, and its test slot tells three outcomes apart where
 * they exist: a value, nothing entered, and a refusal. Several rows are texts that look like
 * command-line options, which must be refused.
 */
#include <QTest>

#include "core/text/input_text.h"

using namespace orvella;

class TestInputText : public QObject {
    Q_OBJECT

private slots:
    void time_ranges_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end"); // -1: to the end; -2: refused
        // Clock times become seconds: 1:30 is 60 + 30 = 90 and 2:45 is 120 + 45 = 165.
        QTest::addRow("clock to clock") << QStringLiteral("1:30-2:45") << 90.0 << 165.0;
        QTest::addRow("seconds") << QStringLiteral("90-165") << 90.0 << 165.0;
        QTest::addRow("open end") << QStringLiteral("1:30-") << 90.0 << -1.0;
        QTest::addRow("hours and spaces") << QStringLiteral(" 1:02:03 - 1:05:00 ") << 3723.0 << 3900.0;
        QTest::addRow("fractions") << QStringLiteral("0.5-2.25") << 0.5 << 2.25;
        // The two zeros only fill the columns; the test checks that there is neither a range nor
        // an error.
        QTest::addRow("empty is no range") << QString() << 0.0 << 0.0;
        QTest::addRow("reversed") << QStringLiteral("2:45-1:30") << 0.0 << -2.0;
        QTest::addRow("zero length") << QStringLiteral("90-90") << 0.0 << -2.0;
        QTest::addRow("no dash") << QStringLiteral("1:30") << 0.0 << -2.0;
        QTest::addRow("letters") << QStringLiteral("a-b") << 0.0 << -2.0;
        // Behind a colon the seconds stop at 59, though a plain number such as 90 is accepted.
        QTest::addRow("seconds over 59") << QStringLiteral("1:75-2:00") << 0.0 << -2.0;
        QTest::addRow("two dashes") << QStringLiteral("1-2-3") << 0.0 << -2.0;
        QTest::addRow("open start") << QStringLiteral("-2:00") << 0.0 << -2.0;
    }
    void time_ranges() {
        QFETCH(QString, text);
        QFETCH(double, start);
        QFETCH(double, end);
        const ParsedRange parsed = parse_time_range(text);
        if (end == -2.0) {
            QVERIFY(!parsed.range);
            // The message quotes the text without its outer spaces.
            QVERIFY(parsed.error.contains(text.trimmed()));
        } else if (text.isEmpty()) {
            QVERIFY(!parsed.range);
            QVERIFY(parsed.error.isEmpty());
        } else {
            QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
            QCOMPARE(parsed.range->first, start);
            QCOMPARE(parsed.range->second, end);
        }
    }

    void rate_limits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("bytes"); // 0: no limit
        QTest::addRow("megabytes") << QStringLiteral("2M") << true << qint64(2 * 1024 * 1024);
        QTest::addRow("kilobytes lower case") << QStringLiteral("500k") << true << qint64(500 * 1024);
        // 1.5 × 1048576 = 1572864, and "MB" means the same as "M".
        QTest::addRow("fraction with unit") << QStringLiteral("1.5MB") << true << qint64(1572864);
        QTest::addRow("plain bytes") << QStringLiteral("100000") << true << qint64(100000);
        // Blank text is valid and means no limit, unlike the refused rows below, which give 0
        // bytes as well.
        QTest::addRow("empty") << QStringLiteral("  ") << true << qint64(0);
        QTest::addRow("too small") << QStringLiteral("10") << false << qint64(0);
        QTest::addRow("unknown unit") << QStringLiteral("2X") << false << qint64(0);
        QTest::addRow("option-like") << QStringLiteral("--exec rm") << false << qint64(0);
        QTest::addRow("negative") << QStringLiteral("-2M") << false << qint64(0);
    }
    void rate_limits() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, bytes);
        // Starts as false, so an accepted row passes only if the parser sets it.
        bool parsed_ok = false;
        const auto limit = parse_rate_limit(text, &parsed_ok);
        QCOMPARE(parsed_ok, ok);
        QCOMPARE(limit.value_or(0), bytes);
    }

    void subtitle_languages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("langs"); // empty: refused
        QTest::addRow("one") << QStringLiteral("en") << QStringList{QStringLiteral("en")};
        // Order and letter case are kept; the second "en" and the empty part after the last comma
        // are dropped.
        QTest::addRow("several, spaces, repeats")
            << QStringLiteral(" en, de-DE ,pt-BR,en,")
            << QStringList{QStringLiteral("en"), QStringLiteral("de-DE"), QStringLiteral("pt-BR")};
        QTest::addRow("empty") << QStringLiteral(" , ") << QStringList();
        // One bad code refuses the whole list, even though "en" alone is valid.
        QTest::addRow("not a code") << QStringLiteral("en,english!") << QStringList();
        QTest::addRow("option-like") << QStringLiteral("--exec") << QStringList();
    }
    void subtitle_languages() {
        QFETCH(QString, text);
        QFETCH(QStringList, langs);
        const auto parsed = parse_subtitle_langs(text);
        // A refusal becomes an empty list here, which is how the table writes it.
        QCOMPARE(parsed.value_or(QStringList()), langs);
    }
};

QTEST_GUILESS_MAIN(TestInputText)
#include "test_input_text.moc"
