#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "core/platform/single_instance.h"

using namespace orvella;

namespace {

// Run as a child process: a later start that hands over its arguments, exiting 0 when it did.
int run_second_start(const QString& name, const QStringList& addresses) {
    SingleInstance instance(name);
    return instance.hand_over(addresses) ? 0 : 3;
}

QProcess* start_second(const QString& name, const QStringList& addresses) {
    auto* child = new QProcess();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVELLA_SECOND_START"), name);
    child->setProcessEnvironment(env);
    child->start(QCoreApplication::applicationFilePath(), addresses);
    return child;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void second_start_hands_over_its_addresses_data() {
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("none: just show the window") << QStringList();
        QTest::newRow("two addresses") << QStringList{QStringLiteral("https://example.org/a"),
                                                      QStringLiteral("https://example.org/b?x=1&y=2")};
        QTest::newRow("not ASCII") << QStringList{QStringLiteral("https://example.org/Песня 🎵")};
    }

    void second_start_hands_over_its_addresses() {
        QFETCH(QStringList, addresses);
        const QString name = QStringLiteral("orvella-test-") + QUuid::createUuid().toString(QUuid::Id128);
        SingleInstance first(name);
        QSignalSpy received(&first, &SingleInstance::addresses_received);
        QVERIFY(!first.hand_over({}));

        std::unique_ptr<QProcess> second(start_second(name, addresses));
        QVERIFY(received.wait(10000));
        QCOMPARE(received.first().first().toStringList(), addresses);
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
    }

    void without_a_running_copy_the_start_runs_itself() {
        const QString name = QStringLiteral("orvella-test-") + QUuid::createUuid().toString(QUuid::Id128);
        std::unique_ptr<QProcess> alone(start_second(name, {QStringLiteral("https://example.org/a")}));
        QVERIFY(alone->waitForFinished(10000));
        // 3: it found nobody to hand over to and would have become the running copy.
        QCOMPARE(alone->exitCode(), 3);
    }

    void a_copy_that_ended_leaves_the_name_free() {
        const QString name = QStringLiteral("orvella-test-") + QUuid::createUuid().toString(QUuid::Id128);
        {
            SingleInstance first(name);
            QVERIFY(!first.hand_over({}));
        }
        SingleInstance next(name);
        QVERIFY(!next.hand_over({}));
    }
};

int main(int argc, char** argv) {
    const QString second = qEnvironmentVariable("ORVELLA_SECOND_START");
    QCoreApplication app(argc, argv);
    if (!second.isEmpty())
        return run_second_start(second, app.arguments().mid(1));
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_single_instance.moc"
