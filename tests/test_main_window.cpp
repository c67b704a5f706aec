#include <atomic>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/base_worker.h"
#include "app/theme.h"
#include "app/window/main_window.h"
#include "fixtures/media.h"
#include "fixtures/util.h"
#include "fixtures/widgets.h"

using namespace orvella;

namespace {

class StubbornWorker : public CancellableWorker {
    Q_OBJECT
public:
    std::atomic_bool running{false};

protected:
    void run() override {
        running = true;
        while (!cancelled())
            QThread::msleep(5);
        // Some clean-up after the cancel, as a real worker has.
        QThread::msleep(50);
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
    }

    void frame() {
        MainWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Orvella Media Toolkit v0.2.0-beta.2"));
        QCOMPARE(w.minimumSize(), QSize(700, 480));
        QCOMPARE(w.size(), QSize(900, 620));
        QVERIFY(w.acceptDrops());
        QVERIFY(QFileInfo(QDir::homePath() + QStringLiteral("/.config/orvella-media-toolkit")).isDir());
        QCOMPARE(w._history_path,
                 QDir::homePath() + QStringLiteral("/.config/orvella-media-toolkit/download-history.json"));

        auto* name = w.findChild<QLabel*>(QStringLiteral("appNameLabel"));
        auto* version = w.findChild<QLabel*>(QStringLiteral("versionLabel"));
        auto* about = w.findChild<QPushButton*>(QStringLiteral("aboutButton"));
        QVERIFY(name && version && about);
        QCOMPARE(name->text(), QStringLiteral("Orvella Media Toolkit"));
        QCOMPARE(version->text(), QStringLiteral("v0.2.0-beta.2"));
        QCOMPARE(about->text(), QStringLiteral("About"));
        QCOMPARE(about->width(), 56);
        QCOMPARE(w.styleSheet(), widget_stylesheet());
    }

    void tabs() {
        MainWindow w;
        auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("_tabs"));
        QVERIFY(tabs);
        QCOMPARE(tabs, w._tabs);
        const QStringList labels = {
            QStringLiteral("\u2B07  Downloader"), QStringLiteral("\u266B  Audio Converter"),
            QStringLiteral("\u25A3  Video Converter"), QStringLiteral("\U0001F4CB  History")};
        QCOMPARE(tabs->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tabs->tabText(i), labels[i]);
            auto* scroll = qobject_cast<QScrollArea*>(tabs->widget(i));
            QVERIFY(scroll);
            QVERIFY(scroll->widgetResizable());
            QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
            QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
            QVERIFY(scroll->widget());
        }
    }

    void saved_dir_data() {
        QTest::addColumn<QString>("stored"); // "<dir>" stands for an existing folder
        QTest::addColumn<bool>("expect_stored");
        QTest::newRow("nothing stored") << QString() << false;
        QTest::newRow("existing folder") << QStringLiteral("<dir>") << true;
        QTest::newRow("deleted folder") << QStringLiteral("<dir>/gone") << false;
        QTest::newRow("a file") << QStringLiteral("<dir>/file.txt") << false;
    }

    void saved_dir() {
        QFETCH(QString, stored);
        QFETCH(bool, expect_stored);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        stored.replace(QStringLiteral("<dir>"), dir.path());

        MainWindow w;
        w._settings.remove(QStringLiteral("dirs/download_audio"));
        if (!stored.isEmpty())
            w._settings.setValue(QStringLiteral("dirs/download_audio"), stored);
        const QString fallback = QDir::homePath() + QStringLiteral("/Music-does-not-exist");
        QCOMPARE(w._saved_dir(QStringLiteral("download_audio"), fallback), expect_stored ? stored : fallback);
        // The stored value is never removed by reading it.
        QCOMPARE(w._settings.value(QStringLiteral("dirs/download_audio")).toString(), stored);
        w._settings.remove(QStringLiteral("dirs/download_audio"));
    }

    void save_dir_only_existing_folders() {
        QTemporaryDir dir;
        MainWindow w;
        const QString key = QStringLiteral("dirs/convert_video");
        w._settings.setValue(key, dir.path());
        w._save_dir(QStringLiteral("convert_video"), QString());
        w._save_dir(QStringLiteral("convert_video"), dir.filePath(QStringLiteral("missing")));
        QCOMPARE(w._settings.value(key).toString(), dir.path());
        const QString unnormalised = dir.path() + QStringLiteral("/./");
        w._save_dir(QStringLiteral("convert_video"), unnormalised);
        QCOMPARE(w._settings.value(key).toString(), unnormalised);
        w._settings.remove(key);
    }

    void theme_refresh_and_its_guard() {
        MainWindow w;
        QPalette changed;
        changed.setColor(QPalette::Active, QPalette::Highlight, QColor(0x12, 0x34, 0x56));
        QApplication::setPalette(changed);
        w.setStyleSheet(QString());

        w._theme_refreshing = true;
        QEvent during(QEvent::PaletteChange);
        QApplication::sendEvent(&w, &during);
        QCOMPARE(w.styleSheet(), QString());

        w._theme_refreshing = false;
        QEvent after(QEvent::PaletteChange);
        QApplication::sendEvent(&w, &after);
        QVERIFY(w.styleSheet().contains(QStringLiteral("#123456")));
        QVERIFY(!w._theme_refreshing);
        QApplication::setPalette(QPalette());
    }

    void drag_enter_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("text") << QStringLiteral("text") << true;
        QTest::newRow("urls") << QStringLiteral("urls") << true;
        QTest::newRow("image only") << QStringLiteral("image") << false;
    }

    void drag_enter() {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        MainWindow w;
        for (int page = 0; page < 4; ++page) {
            w._tabs->setCurrentIndex(page);
            QMimeData data;
            if (kind == QLatin1String("text"))
                data.setText(QStringLiteral("https://example.org/v"));
            else if (kind == QLatin1String("urls"))
                data.setUrls({QUrl(QStringLiteral("https://example.org/v"))});
            else
                data.setData(QStringLiteral("image/png"), QByteArray("x"));
            QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            event.setAccepted(false);
            QApplication::sendEvent(&w, &event);
            QCOMPARE(event.isAccepted(), accepted);
        }
    }

    void closing_stops_running_workers() {
        auto* w = new MainWindow();
        w->show();
        auto* worker = new StubbornWorker();
        QPointer<StubbornWorker> guard(worker);
        release_worker(nullptr);
        w->_track_worker(worker);
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->running.load(), 5000);

        QVERIFY(w->close());
        QVERIFY(worker->isFinished());
        QVERIFY(worker->cancelled());
        delete w;
        // The window let go of the worker: it is deleted once its thread has ended.
        release_worker(worker);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 5000);
    }

    void drops_reach_the_converter_page_in_front() {
        QTemporaryDir dir;
        fixtures::write_file(dir.filePath(QStringLiteral("x.mp3")), "x");
        fixtures::write_file(dir.filePath(QStringLiteral("sub/v.mkv")), "x");
        MainWindow w;
        auto* audio_list = w.findChild<QListWidget*>(QStringLiteral("conv_file_list"));
        auto* video_list = w.findChild<QListWidget*>(QStringLiteral("video_conv_file_list"));
        auto* queue = w.findChild<QListWidget*>(QStringLiteral("queue_list"));
        QVERIFY(audio_list && video_list && queue);
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.mp3"))),
                       QUrl::fromLocalFile(dir.filePath(QStringLiteral("sub")))});
        QMimeData text;
        text.setText(QStringLiteral("https://example.org/text"));

        w._tabs->setCurrentIndex(1);
        QVERIFY(fixtures::drop_on(w, &files));
        QCOMPARE(fixtures::row_texts(audio_list),
                 QStringList({QStringLiteral("x.mp3"), QStringLiteral("v.mkv")}));
        QVERIFY(!fixtures::drop_on(w, &files));
        QVERIFY(!fixtures::drop_on(w, &text));
        w._tabs->setCurrentIndex(2);
        QVERIFY(fixtures::drop_on(w, &files));
        QCOMPARE(fixtures::row_texts(video_list), QStringList{QStringLiteral("v.mkv")});
        QVERIFY(!fixtures::drop_on(w, &text));
        // Nothing dropped on a converter reached the download queue.
        QCOMPARE(queue->count(), 0);
        QCOMPARE(w._tabs->currentIndex(), 2);
    }

    void converters_clean_with_the_downloader_tags() {
        QTemporaryDir in;
        QTemporaryDir out;
        const QString src = in.filePath(QStringLiteral("Tune [Junk].wav"));
        QVERIFY(fixtures::make_tone(src, 1.0));
        MainWindow w;
        // The tag list is typed once, on the Downloader page.
        w.findChild<QLineEdit*>(QStringLiteral("clean_tags_input"))->setText(QStringLiteral("Junk, Other"));
        w.findChild<QComboBox*>(QStringLiteral("conv_fmt_combo"))->setCurrentText(QStringLiteral("flac"));
        w.findChild<QLineEdit*>(QStringLiteral("conv_dir_input"))->setText(out.path());
        w._tabs->setCurrentIndex(1);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(src)});
        QVERIFY(fixtures::drop_on(w, &mime));
        auto* page = w.findChild<QWidget*>(QStringLiteral("audio_converter_page"));
        QVERIFY(page);
        page->findChild<QPushButton*>(QStringLiteral("primaryButton"))->click();
        auto* status = w.findChild<QLabel*>(QStringLiteral("conv_status_label"));
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Done: 1/1 converted."), 60000);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("Tune.flac")});
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
