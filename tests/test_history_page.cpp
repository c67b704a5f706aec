#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/history.h"
#include "app/window/main_window.h"
#include "fixtures/dialogs.h"

using namespace orvella;

namespace {

// Catches the folders the window asks the desktop to open, instead of starting a file manager.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

QJsonObject record(const QString& url, const QString& filepath, const QString& filename, qint64 size,
                   const QString& type, const QString& status, qint64 age) {
    return history_record(url, filepath, filename, size, type, QStringLiteral("mp3"),
                          type == QLatin1String("audio"), QDateTime::currentSecsSinceEpoch() - age, status,
                          status == QLatin1String("failed") ? std::optional(QStringLiteral("ERROR: x"))
                                                            : std::nullopt);
}

} // namespace

class TestHistoryPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &_opened, "open");
    }

    void init() {
        _opened.urls.clear();
        QFile::remove(QDir::homePath() +
                      QStringLiteral("/.config/orvella-media-toolkit/download-history.json"));
    }

    void empty_history() {
        MainWindow w;
        QCOMPARE(w.findChild<QListWidget*>(QStringLiteral("_history_list"))->count(), 0);
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("_history_summary"))->text(),
                 QStringLiteral("(0 items)"));
        QVERIFY(!w.findChild<QLabel*>(QStringLiteral("_history_empty"))->isHidden());
        // Clear All on an empty history asks nothing.
        auto box = fixtures::answer_next_box(QMessageBox::Yes, 300);
        w.findChild<QPushButton*>(QStringLiteral("_history_clear_btn"))->click();
        QTest::qWait(400);
        QVERIFY(!box->seen);
    }

    void search_filter_clear_and_actions() {
        QTemporaryDir media;
        const QString song = media.filePath(QStringLiteral("Song.mp3"));
        QFile f(song);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        QJsonArray items;
        items << record(QStringLiteral("https://example.org/watch?v=abc"), song, QStringLiteral("Song.mp3"),
                        1500000, QStringLiteral("audio"), QStringLiteral("completed"), 30);
        items << record(QStringLiteral("https://example.org/clips/other"), QString(), QStringLiteral("other"),
                        0, QStringLiteral("video"), QStringLiteral("failed"), 7200);
        items << record(QStringLiteral("https://example.org/feed.xml"), media.path(),
                        QStringLiteral("playlist:2:Road Mix"), 0, QStringLiteral("playlist"),
                        QStringLiteral("completed"), 90000);
        QVERIFY(history_save(QDir::homePath() +
                                 QStringLiteral("/.config/orvella-media-toolkit/download-history.json"),
                             items));

        MainWindow w;
        auto* list = w.findChild<QListWidget*>(QStringLiteral("_history_list"));
        auto* search = w.findChild<QLineEdit*>(QStringLiteral("_history_search"));
        auto* filter = w.findChild<QComboBox*>(QStringLiteral("_history_filter"));
        auto* summary = w.findChild<QLabel*>(QStringLiteral("_history_summary"));
        QCOMPARE(list->count(), 3);
        QCOMPARE(summary->text(), QStringLiteral("(3 items, 1.5 MB total)"));
        QCOMPARE(list->item(0)->text(),
                 QStringLiteral("\U0001F3B5  Song.mp3  |    1.5 MB  |    just now  |  \u2705 completed"));
        QVERIFY(list->item(2)->text().contains(QStringLiteral("1d ago")));

        // Every keystroke filters; case is ignored; the address is searched too.
        QTest::keyClicks(search, QStringLiteral("CLIPS"));
        QCOMPARE(list->count(), 1);
        QVERIFY(list->item(0)->text().contains(QStringLiteral("other")));
        search->setText(QStringLiteral("   "));
        QCOMPARE(list->count(), 3);
        filter->setCurrentText(QStringLiteral("Playlist"));
        QCOMPARE(list->count(), 1);
        search->setText(QStringLiteral("nothing"));
        QCOMPARE(list->count(), 0);
        QVERIFY(!w.findChild<QLabel*>(QStringLiteral("_history_empty"))->isHidden());
        QCOMPARE(summary->text(), QStringLiteral("(3 items, 1.5 MB total)"));
        search->clear();
        filter->setCurrentText(QStringLiteral("All"));

        // Completed with its file there: open the file's folder.
        emit list->itemDoubleClicked(list->item(0));
        QCOMPARE(_opened.urls, QList<QUrl>{QUrl::fromLocalFile(media.path())});
        // Failed: queued again on the Downloader page.
        w._tabs->setCurrentIndex(3);
        emit list->itemDoubleClicked(list->item(1));
        QCOMPARE(w._tabs->currentIndex(), 0);
        auto* queue = w.findChild<QListWidget*>(QStringLiteral("queue_list"));
        QCOMPARE(queue->count(), 1);
        QCOMPARE(queue->item(0)->text(), QStringLiteral("https://example.org/clips/other"));
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("url_input"))->text(),
                 QStringLiteral("https://example.org/clips/other"));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("status_label"))->text(),
                 QStringLiteral("Re-queued: other"));
        // The file is gone: the completed record is downloaded again.
        QVERIFY(QFile::remove(song));
        emit list->itemDoubleClicked(list->item(0));
        QCOMPARE(queue->count(), 2);
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("status_label"))->text(),
                 QStringLiteral("Re-queued: Song.mp3"));

        // Clear All: No keeps everything, Yes empties the list and the file.
        auto box = fixtures::answer_next_box(QMessageBox::No);
        w.findChild<QPushButton*>(QStringLiteral("_history_clear_btn"))->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Clear history"));
        QCOMPARE(box->text, QStringLiteral("Delete all 3 history entries?"));
        QCOMPARE(box->default_button, QMessageBox::No);
        QCOMPARE(list->count(), 3);
        box = fixtures::answer_next_box(QMessageBox::Yes);
        w.findChild<QPushButton*>(QStringLiteral("_history_clear_btn"))->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(list->count(), 0);
        QVERIFY(history_load(w._history_path).items.isEmpty());
    }

    void render_without_arguments_shows_everything() {
        QJsonArray items;
        items << record(QStringLiteral("u1"), QString(), QStringLiteral("a"), 0, QStringLiteral("audio"),
                        QStringLiteral("completed"), 0);
        items << record(QStringLiteral("u2"), QString(), QStringLiteral("b"), 0, QStringLiteral("video"),
                        QStringLiteral("completed"), 0);
        QVERIFY(history_save(QDir::homePath() +
                                 QStringLiteral("/.config/orvella-media-toolkit/download-history.json"),
                             items));
        MainWindow w;
        w.findChild<QLineEdit*>(QStringLiteral("_history_search"))->setText(QStringLiteral("a"));
        QCOMPARE(w.findChild<QListWidget*>(QStringLiteral("_history_list"))->count(), 1);
        w._history_render();
        QCOMPARE(w.findChild<QListWidget*>(QStringLiteral("_history_list"))->count(), 2);
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("_history_search"))->text(), QStringLiteral("a"));
    }

private:
    OpenedUrls _opened;
};

QTEST_MAIN(TestHistoryPage)
#include "test_history_page.moc"
