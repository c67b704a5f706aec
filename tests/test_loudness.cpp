/*
 * Feeds hand-written measurements, keyed as ffmpeg's loudnorm filter prints them, to levelling_for
 * and peak_gain, so no audio is decoded. Each table row carries the measured text and the expected
 * outcome, and the slot of the same name compares it with the result. Errors are expected as
 * ToolError.
 */
#include <QTest>

#include "core/convert/loudness.h"
#include "core/platform/process.h"

using namespace orvella;

class TestLoudness : public QObject {
    Q_OBJECT

private slots:
    void levelling_rule_data() {
        QTest::addColumn<QString>("i");
        QTest::addColumn<QString>("tp");
        QTest::addColumn<QString>("lra");
        QTest::addColumn<double>("target");
        QTest::addColumn<QString>("mode");
        // 0.4 LU from the target, so the file is left alone.
        QTest::newRow("within 0.5 LU") << "-14.4"
                                       << "-3.0"
                                       << "5.0" << -14.0 << "skipped";
        // Raising by 0.6 dB moves the peak only from -3.0 to -2.4, so one fixed gain will do.
        QTest::newRow("0.6 LU off") << "-14.6"
                                    << "-3.0"
                                    << "5.0" << -14.0 << "linear";
        QTest::newRow("on target, peak over the limit") << "-14.0"
                                                        << "-0.5"
                                                        << "5.0" << -14.0 << "dynamic";
        // The 16 dB raise would put the peak at +6.0.
        QTest::newRow("raising would clip") << "-30.0"
                                            << "-10.0"
                                            << "5.0" << -14.0 << "dynamic";
        // The 6 dB raise leaves the peak at -4.0, so it is the range of 15 that decides here.
        QTest::newRow("wide range") << "-20.0"
                                    << "-10.0"
                                    << "15.0" << -14.0 << "dynamic";
        // Six dB down takes the peak to -6.1, however high it was.
        QTest::newRow("lowering") << "-8.0"
                                  << "-0.1"
                                  << "5.0" << -14.0 << "linear";
        QTest::newRow("silence") << "-inf"
                                 << "-inf"
                                 << "0.0" << -14.0 << "dynamic";
    }

    void levelling_rule() {
        QFETCH(QString, i);
        QFETCH(QString, tp);
        QFETCH(QString, lra);
        QFETCH(double, target);
        QFETCH(QString, mode);
        const QMap<QString, QString> measured = {{QStringLiteral("input_i"), i},
                                                 {QStringLiteral("input_tp"), tp},
                                                 {QStringLiteral("input_lra"), lra},
                                                 {QStringLiteral("input_thresh"), QStringLiteral("-30.0")}};
        QCOMPARE(levelling_name(levelling_for(measured, target)), mode);
    }

    void peak_gain_data() {
        QTest::addColumn<QString>("tp"); // empty: not measured
        QTest::addColumn<double>("target");
        QTest::addColumn<QVariant>("gain"); // invalid: none
        // Target minus peak: -1.0 - (-44.10) = 43.1.
        QTest::newRow("quiet, raised") << "-44.10" << -1.0 << QVariant(43.1);
        QTest::newRow("loud, lowered") << "-0.20" << -1.0 << QVariant(-0.8);
        QTest::newRow("over full scale, lowered") << "2.35" << -3.5 << QVariant(-5.85);
        QTest::newRow("on target") << "-1.00" << -1.0 << QVariant();
        // This row and the next pin the tolerance: 0.04 dB off gives no gain, 0.05 dB does.
        QTest::newRow("within the tolerance") << "-1.04" << -1.0 << QVariant();
        QTest::newRow("just outside it") << "-1.05" << -1.0 << QVariant(0.05);
        QTest::newRow("silence") << "-inf" << -1.0 << QVariant();
    }

    void peak_gain() {
        QFETCH(QString, tp);
        QFETCH(double, target);
        QFETCH(QVariant, gain);
        const std::optional<double> got = orvella::peak_gain({{QStringLiteral("input_tp"), tp}}, target);
        QCOMPARE(got.has_value(), gain.isValid());
        // Compared in whole hundredths of a dB, so -5.85 becomes -585 and floating-point residue
        // does not matter.
        if (got)
            QCOMPARE(qRound(*got * 100), qRound(gain.toDouble() * 100));
    }

    // A missing input_tp is an error, unlike -inf, which gives no gain.
    void peak_gain_needs_the_peak() {
        QVERIFY_THROWS_EXCEPTION(
            ToolError, orvella::peak_gain({{QStringLiteral("input_i"), QStringLiteral("-20.0")}}, -1.0));
    }
};

QTEST_GUILESS_MAIN(TestLoudness)
#include "test_loudness.moc"
