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
        QTest::newRow("0.6 LU off") << "-14.6"
                                    << "-3.0"
                                    << "5.0" << -14.0 << "linear";
        QTest::newRow("on target, peak over the limit") << "-14.0"
                                                        << "-0.5"
                                                        << "5.0" << -14.0 << "dynamic";
        QTest::newRow("raising would clip") << "-30.0"
                                            << "-10.0"
                                            << "5.0" << -14.0 << "dynamic";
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
        const QMap<QString, QString> measured = {{QStringLiteral("input_i"), i},
                                                 {QStringLiteral("input_tp"), tp},
                                                 {QStringLiteral("input_lra"), lra},
                                                 {QStringLiteral("input_thresh"), QStringLiteral("-30.0")}};
        QCOMPARE(levelling_name(levelling_for(measured, target)), mode);
    }
};

QTEST_GUILESS_MAIN(TestLoudness)
#include "test_loudness.moc"
