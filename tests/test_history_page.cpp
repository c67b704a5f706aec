#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/history.h"
#include "app/history_store.h"
#include "app/window/history_page.h"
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

QString config_dir() {
    return QDir::homePath() + QStringLiteral("/.config/orvella-media-toolkit");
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
        QDir(config_dir()).removeRecursively();
    }

    void empty_history() {
        HistoryStore store(config_dir());
        HistoryPage w(store);
        QCOMPARE(w.findChild<QListWidget*>(QStringLiteral("_history_list"))->count(), 0);
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("_history_summary"))->text(),
                 QStringLiteral("(0 items)"));
        QVERIFY(!w.findChild<QLabel*>(QStringLiteral("_history_empty"))->isHidden());
        // Clear All on an empty history asks nothing.
        // A question would block the click until answered; the answerer is only a safety net.
        auto box = fixtures::answer_next_box(QMessageBox::No, 2000);
        w.findChild<QPushButton*>(QStringLiteral("_history_clear_btn"))->click();
        QVERIFY(!box->seen);
        box->retired = true;
        QVERIFY(!QFile::exists(store.path()));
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
        QVERIFY(history_save(config_dir() + QStringLiteral("/download-history.json"), items));

        HistoryStore store(config_dir());
        HistoryPage w(store);
        QSignalSpy requeued(&w, &HistoryPage::requeue_requested);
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
        QCOMPARE(requeued.size(), 0);
        // Failed: asked to be queued again, with the record's name.
        emit list->itemDoubleClicked(list->item(1));
        QCOMPARE(requeued.size(), 1);
        QCOMPARE(requeued.at(0),
                 (QVariantList{QStringLiteral("https://example.org/clips/other"), QStringLiteral("other")}));
        // The file is gone: the completed record is downloaded again.
        QVERIFY(QFile::remove(song));
        emit list->itemDoubleClicked(list->item(0));
        QCOMPARE(requeued.size(), 2);
        QCOMPARE(requeued.at(1), (QVariantList{QStringLiteral("https://example.org/watch?v=abc"),
                                               QStringLiteral("Song.mp3")}));
        QCOMPARE(_opened.urls.size(), 1);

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
        QVERIFY(history_load(store.path()).items.isEmpty());
    }

    void store_changes_redraw_with_the_current_filter() {
        HistoryStore store(config_dir());
        HistoryPage w(store);
        auto* list = w.findChild<QListWidget*>(QStringLiteral("_history_list"));
        auto* summary = w.findChild<QLabel*>(QStringLiteral("_history_summary"));
        w.findChild<QLineEdit*>(QStringLiteral("_history_search"))->setText(QStringLiteral("alpha"));
        // Appended elsewhere (the Downloader page): the page shows it at once, filtered as set.
        store._history_append(QStringLiteral("u1"), QString(), QStringLiteral("alpha.mp3"), 0,
                              QStringLiteral("audio"), QStringLiteral("mp3"), true,
                              QStringLiteral("completed"));
        store._history_append(QStringLiteral("u2"), QString(), QStringLiteral("beta.mp4"), 0,
                              QStringLiteral("video"), QStringLiteral("mp4"), false,
                              QStringLiteral("completed"));
        QCOMPARE(list->count(), 1);
        QVERIFY(list->item(0)->text().contains(QStringLiteral("alpha.mp3")));
        QCOMPARE(summary->text(), QStringLiteral("(2 items)"));
        QVERIFY(w.findChild<QLabel*>(QStringLiteral("_history_empty"))->isHidden());
        store._history_clear();
        QCOMPARE(list->count(), 0);
        QCOMPARE(summary->text(), QStringLiteral("(0 items)"));
    }

private:
    OpenedUrls _opened;
};

QTEST_MAIN(TestHistoryPage)
#include "test_history_page.moc"
