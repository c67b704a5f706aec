// The Downloader page with a live stream: the row's "Live" badge and recording line, and "Stop
// recording" in the queue's menu, which keeps what was recorded where Remove would stop it.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "core/stores/download_queue.h"
#include "fixtures/downloader_page.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/util.h"

using namespace orvella;
using fixtures::PageUnderTest;

// Works the page through its own widgets and actions, found by object name, while a local server
// plays the live stream.
class TestLivePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Qt builds the paths for settings and application data from these two names, so they are
        // set before a page is created.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
        // Sixteen segments leave ample time to stop the recording before the stream ends by
        // itself.
        QVERIFY(fixtures::make_live_segments(_root.filePath(QStringLiteral("show")), 16));
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
    }

    void stop_recording_from_the_row() {
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.type(_server->url(QStringLiteral("live/show/index.m3u8")));
        auto* stop = t.page.findChild<QAction*>(QStringLiteral("queue_stop_recording_action"));
        QVERIFY(stop != nullptr);
        t.select({0});
        QVERIFY(!stop->isEnabled()); // nothing records yet
        t.start()->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.model()->index(0, 0).data(DownloadQueue::LiveRole).toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(t.state(0).startsWith(QStringLiteral("Recording 0:")), 30000);
        QVERIFY(stop->isEnabled() && stop->isVisible());
        // A request for the third segment shows that the recording is well under way, which the
        // lower bounds on the duration rely on.
        QTRY_VERIFY_WITH_TIMEOUT(_server->requested_paths().contains(QStringLiteral("/live/show/seg2.ts")),
                                 30000);
        stop->trigger();
        // A stopped recording counts as completed, not as cancelled.
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 60000);
        QCOMPARE(t.state_of(0), ItemState::Done);
        QVERIFY(!stop->isEnabled());
        const QStringList files = fixtures::files_below(out.path());
        QCOMPARE(files.size(), 1);
        const double seconds = fixtures::duration_of(out.filePath(files.first()));
        // The bounds are wide because the stop falls at no exact moment. Above 2 seconds something
        // was kept; below 7 it cannot be the whole stream.
        QVERIFY2(seconds > 2.0 && seconds < 7.0, qPrintable(QString::number(seconds)));
        const QJsonArray records = t.history.records();
        QCOMPARE(records.size(), 1);
        QVERIFY(records.at(0).toObject().value(QStringLiteral("live")).toBool());
        QVERIFY(records.at(0).toObject().value(QStringLiteral("duration")).toDouble() > 2.0);
    }

private:
    // Declared before the server and so destroyed after it, as the server hands out files from
    // this folder.
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

// The page consists of widgets, which need a QApplication rather than the guiless main.
QTEST_MAIN(TestLivePage)
#include "test_live_page.moc"
