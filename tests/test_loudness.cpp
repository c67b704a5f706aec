/*
 * Checks two loudness rules: which levelling mode follows from measured values and a target, and
 * how track loudnesses combine into one for an album. The mode cases come from a table; the album
 * case compares results of direct calls.
 */
#include <QTest>

#include "core/convert/loudness.h"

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
        QTest::newRow("within 0.5 LU") << "-14.4"
                                       << "-3.0"
                                       << "5.0" << -14.0 << "skipped";
        // The gain of 0.6 lifts the peak from -3.0 to -2.4, which still fits under the limit, so a
        // plain gain will do.
        QTest::newRow("0.6 LU off") << "-14.6"
                                    << "-3.0"
                                    << "5.0" << -14.0 << "linear";
        QTest::newRow("on target, peak over the limit") << "-14.0"
                                                        << "-0.5"
                                                        << "5.0" << -14.0 << "dynamic";
        // Reaching -14 takes a gain of 16, and -10 + 16 puts the peak at +6.
        QTest::newRow("raising would clip") << "-30.0"
                                            << "-10.0"
                                            << "5.0" << -14.0 << "dynamic";
        // A gain of 6 leaves the peak at -4, so here the range of 15 alone rules out linear.
        QTest::newRow("wide range") << "-20.0"
                                    << "-10.0"
                                    << "15.0" << -14.0 << "dynamic";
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
        // Numbers travel as text under the names ffmpeg's loudnorm filter prints.
        const QMap<QString, QString> measured = {{QStringLiteral("input_i"), i},
                                                 {QStringLiteral("input_tp"), tp},
                                                 {QStringLiteral("input_lra"), lra},
                                                 {QStringLiteral("input_thresh"), QStringLiteral("-30.0")}};
        QCOMPARE(levelling_name(levelling_for(measured, target)), mode);
    }

    void album_loudness_weights_by_length() {
        QCOMPARE(qRound(album_loudness({-20.0, -20.0}, {10.0, 30.0}) * 100), -2000);
        // Equal lengths, 10 LU apart: the energy mean lies near the louder track.
        QVERIFY(qAbs(album_loudness({-10.0, -20.0}, {5.0, 5.0}) - (-12.596)) < 0.01);
        // A long quiet track pulls the album down more than a short one.
        QVERIFY(album_loudness({-10.0, -20.0}, {1.0, 9.0}) < album_loudness({-10.0, -20.0}, {9.0, 1.0}));
    }
};

QTEST_GUILESS_MAIN(TestLoudness)
#include "test_loudness.moc"
