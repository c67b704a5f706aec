/*
 * Exercises the history page against a real history store: a test writes records to the JSON file
 * or appends them to the store, builds a page on that store and compares what its widgets show.
 * Controls are found by object name and records by row number, so rows are expected in the order
 * they were saved. Tests that read saved records wait for finished_loading before looking at rows,
 * and those that re-read the file after a change flush the store first. Opened addresses are
 * collected in a member shared by all tests, which is emptied before each one along with the
 * config directory.
 */
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "core/text/error_hints.h"
#include "fixtures/desktop.h"
#include "fixtures/dialogs.h"
#include "fixtures/history.h"
#include "fixtures/tooltips.h"
#include "fixtures/util.h"
#include "gui/pages/history_page.h"

using namespace orvella;
using fixtures::finished_loading;

using fixtures::config_dir;
using fixtures::shown_text;

namespace {

// Builds a record whose time is age seconds before now, so the row's relative age can be
// predicted: 30 reads "just now", 90000 (25 hours) reads "1d ago". Only a failed status carries an
// error text; tests that depend on the wording of the error call history_record themselves.
QJsonObject record(const QString& url, const QString& filepath, const QString& filename, qint64 size,
                   const QString& type, const QString& status, qint64 age) {
    return history_record(url, filepath, filename, size, type, QStringLiteral("mp3"),
                          type == QLatin1String("audio"), QDateTime::currentSecsSinceEpoch() - age, status,
                          status == QLatin1String("failed") ? std::optional(QStringLiteral("ERROR: x"))
                                                            : std::nullopt);
}

// Creates a file of exactly size bytes, so that sizes read from disk are known, and returns its
// path for use in a record.
QString make_file(const QString& path, qint64 size) {
    // Opening a file for writing does not create missing folders, and playlist files go into a
    // subfolder that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(size, 'x'));
    // The path comes back even if the file could not be opened; the caller then notices through
    // the sizes or actions it expects.
    return path;
}

// The list's rows as the view shows them.
QModelIndex at(QListView* list, int row) {
    // A row outside the model gives an invalid index, whose data is empty and whose visual
    // rectangle is empty too.
    return list->model()->index(row, 0);
}
int rows(QListView* list) {
    return list->model()->rowCount();
}
// The display text is the whole row, with mark, name, size, age and outcome joined in one string.
QString text(QListView* list, int row) {
    return at(list, row).data().toString();
}
QString tip_of(QListView* list, int row) {
    return at(list, row).data(Qt::ToolTipRole).toString();
}

// Opens a row's context menu as a right click would, and returns it.
QMenu* open_menu(QWidget& page, QListView* list, int row) {
    // visualRect uses viewport coordinates, the same ones a scroll area's context menu signal
    // carries, so the centre can be passed on as it is.
    const QRect rect = list->visualRect(at(list, row));
    // A row that has not been laid out yet has no place to click. Returning null makes the
    // caller's QVERIFY(menu) fail instead of opening the menu for some other position.
    if (rect.isEmpty())
        return nullptr;
    // The signal is emitted directly, without a mouse event. The menu has to exist when this
    // returns, so a handler that waited for the menu to close would hold the test here.
    emit list->customContextMenuRequested(rect.center());
    // The lookup goes by object name among the page's descendants, so it counts on a menu from an
    // earlier call not being found in place of the new one.
    return page.findChild<QMenu*>(QStringLiteral("history_menu"));
}

// Passes a missing menu on as a missing action, so a caller can check just the result.
QAction* menu_action(QMenu* menu, const QString& name) {
    return menu == nullptr ? nullptr : menu->findChild<QAction*>(name);
}

} // namespace

// Each private slot is one test. A slot whose name ends in _data supplies the rows for the slot of
// the same name without that ending, which then runs once per row.
class TestHistoryPage : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. Qt builds its per-application standard paths from these two
    // names, so they are set before any test asks for a directory.
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
    }

    // Runs before each test and before each data row, so no test sees records or opened addresses
    // left by the one before it.
    void init() {
        _opened.urls.clear();
        // Takes the history file with it, so a test that saves nothing starts with an empty
        // history.
        QDir(config_dir()).removeRecursively();
    }

    void empty_history() {
        HistoryStore store(config_dir());
        HistoryPage w(store);
        // The rows and the summary are meaningful only once the store has loaded, even when there
        // is no file to load.
        QVERIFY(finished_loading(store));
        QCOMPARE(rows(w.findChild<QListView*>(QStringLiteral("_history_list"))), 0);
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("_history_summary"))->text(),
                 QStringLiteral("(0 items)"));
        // isHidden tells whether the label itself was hidden, so it works here although the page
        // is never shown; isVisible would be false in any case.
        QVERIFY(!w.findChild<QLabel*>(QStringLiteral("_history_empty"))->isHidden());
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("_history_empty"))->text(),
                 QStringLiteral("No downloads yet.\nPress Start to begin downloading."));
        // Clear All on an empty history asks nothing.
        // A question would block the click until answered; the answerer is only a safety net.
        auto box = fixtures::answer_next_box(QMessageBox::No, 2000);
        w.findChild<QPushButton*>(QStringLiteral("_history_clear_btn"))->click();
        QVERIFY(!box->seen);
        box->retired = true;
        // Neither showing an empty history nor clearing it may create the file, which init removed
        // beforehand.
        QVERIFY(!QFile::exists(store.path()));
    }

    void search_filter_clear_and_actions() {
        // The folder and what is in it are deleted when this goes out of scope, so the song exists
        // for the length of this test only.
        QTemporaryDir media;
        const QString song = media.filePath(QStringLiteral("Song.mp3"));
        QFile f(song);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        QJsonArray items;
        // One record for each way a double click can go: a file that exists, a failure without a
        // path, and a playlist whose path is a folder. Their ages of 30, 7200 and 90000 seconds
        // also cover different age texts.
        items << record(QStringLiteral("https://example.org/watch?v=abc"), song, QStringLiteral("Song.mp3"),
                        1500000, QStringLiteral("audio"), QStringLiteral("completed"), 30);
        items << record(QStringLiteral("https://example.org/clips/other"), QString(), QStringLiteral("other"),
                        0, QStringLiteral("video"), QStringLiteral("failed"), 7200);
        items << record(QStringLiteral("https://example.org/feed.xml"), media.path(),
                        QStringLiteral("playlist:2:Road Mix"), 0, QStringLiteral("playlist"),
                        QStringLiteral("completed"), 90000);
        // Saved before the store is built, so that the records arrive through the store's own
        // loading.
        QVERIFY(history_save(config_dir() + QStringLiteral("/download-history.json"), items));

        HistoryStore store(config_dir());
        HistoryPage w(store);
        QVERIFY(finished_loading(store));
        // Connected before any double click, so the counts below include every request the page
        // makes.
        QSignalSpy requeued(&w, &HistoryPage::requeue_requested);
        auto* list = w.findChild<QListView*>(QStringLiteral("_history_list"));
        auto* search = w.findChild<QLineEdit*>(QStringLiteral("_history_search"));
        auto* filter = w.findChild<QComboBox*>(QStringLiteral("_history_filter"));
        auto* summary = w.findChild<QLabel*>(QStringLiteral("_history_summary"));
        QCOMPARE(rows(list), 3);
        // Sizes use decimal units: 1,500,000 bytes read 1.5 MB. The other two records have size 0
        // and add nothing.
        QCOMPARE(summary->text(), QStringLiteral("(3 items, 1.5 MB total)"));
        // The padding is part of the check. The size is right-aligned to 8 characters and the age
        // to 10, so "1.5 MB" gets two leading spaces and "just now" two as well, on top of the two
        // after each bar.
        QCOMPARE(text(list, 0),
                 QStringLiteral("\U0001F3B5  Song.mp3  |    1.5 MB  |    just now  |  \u2705 completed"));
        // 90000 seconds are one day and one hour, and the age shows only the whole day.
        QVERIFY(text(list, 2).contains(QStringLiteral("1d ago")));

        // Every keystroke filters; case is ignored; the address is searched too.
        QTest::keyClicks(search, QStringLiteral("CLIPS"));
        QCOMPARE(rows(list), 1);
        QVERIFY(text(list, 0).contains(QStringLiteral("other")));
        // Blanks alone count as no search; taken literally, three spaces would have to occur in a
        // name or address.
        search->setText(QStringLiteral("   "));
        QCOMPARE(rows(list), 3);
        filter->setCurrentText(QStringLiteral("Playlist"));
        QCOMPARE(rows(list), 1);
        // The filter is still on Playlist here, so search and filter apply together.
        search->setText(QStringLiteral("nothing"));
        QCOMPARE(rows(list), 0);
        QVERIFY(!w.findChild<QLabel*>(QStringLiteral("_history_empty"))->isHidden());
        // There are records, only none that matches.
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("_history_empty"))->text(),
                 QStringLiteral("No record matches"));
        // The summary describes the whole history and does not follow the filter.
        QCOMPARE(summary->text(), QStringLiteral("(3 items, 1.5 MB total)"));
        // Both limits have to be lifted before the double clicks below, which address records by
        // their row in the full list.
        search->clear();
        filter->setCurrentText(QStringLiteral("All"));

        // Completed with its file there: open the file's folder.
        emit list->doubleClicked(at(list, 0));
        // What is opened is the folder that holds the song, not the song itself.
        QCOMPARE(_opened.urls, QList<QUrl>{QUrl::fromLocalFile(media.path())});
        QCOMPARE(requeued.size(), 0);
        // Failed: asked to be queued again, with the record's name.
        emit list->doubleClicked(at(list, 1));
        QCOMPARE(requeued.size(), 1);
        // The signal carries the address first and the record's name second.
        QCOMPARE(requeued.at(0),
                 (QVariantList{QStringLiteral("https://example.org/clips/other"), QStringLiteral("other")}));
        // The file is gone: the completed record is downloaded again.
        QVERIFY(QFile::remove(song));
        // Same row and same stored status as the first double click; only the missing file changes
        // the result, so the page must look at the disk when it is clicked.
        emit list->doubleClicked(at(list, 0));
        QCOMPARE(requeued.size(), 2);
        QCOMPARE(requeued.at(1), (QVariantList{QStringLiteral("https://example.org/watch?v=abc"),
                                               QStringLiteral("Song.mp3")}));
        // Still the one address from the first double click, so a request to download again opens
        // nothing.
        QCOMPARE(_opened.urls.size(), 1);

        // Clear All: No keeps everything, Yes empties the list and the file.
        auto box = fixtures::answer_next_box(QMessageBox::No);
        // The answer is set up before the click, because a modal question keeps click() from
        // returning until something answers it.
        w.findChild<QPushButton*>(QStringLiteral("_history_clear_btn"))->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Clear history"));
        QCOMPARE(box->text, QStringLiteral("Delete all 3 history entries?"));
        // With No as the default, pressing Enter by reflex keeps the history.
        QCOMPARE(box->default_button, QMessageBox::No);
        QCOMPARE(rows(list), 3);
        // The earlier answerer was for the next box only, so the second question needs one of its
        // own.
        box = fixtures::answer_next_box(QMessageBox::Yes);
        w.findChild<QPushButton*>(QStringLiteral("_history_clear_btn"))->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(rows(list), 0);
        // The list empties at once, but the file is read back only after flush reports that the
        // pending write succeeded.
        QVERIFY(store.flush());
        QVERIFY(history_load(store.path()).items.isEmpty());
    }

    void playlist_and_skipped_rows() {
        QTemporaryDir media;
        const QString folder = media.filePath(QStringLiteral("Road Mix"));
        // Only the first two files are created. Gone.mp3 is listed but absent, to show how a
        // deleted file is counted.
        const QJsonArray files{make_file(folder + QStringLiteral("/One.mp3"), 1'200'000),
                               make_file(folder + QStringLiteral("/Two.mp3"), 800'000),
                               QString(folder + QStringLiteral("/Gone.mp3"))};
        // A playlist record can keep its files in the filename field, as this prefix followed by a
        // compact JSON array of full paths. The other form, playlist:7:Night Drive, holds just a
        // count and a name.
        const QString listed = QStringLiteral("playlist_files:") +
                               QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact));
        QJsonArray items;
        items << record(QStringLiteral("https://example.org/old"), QString(), QStringLiteral("Old Song"), 0,
                        QStringLiteral("audio"), QStringLiteral("skipped"), 30);
        // This form stores no title, so the "Road Mix" expected in the row has to come from the
        // folder path. The stored size is 0, so the size shown has to come from the files.
        items << record(QStringLiteral("https://example.org/feed.xml"), folder, listed, 0,
                        QStringLiteral("playlist"), QStringLiteral("completed"), 60);
        items << record(QStringLiteral("https://example.org/feed2.xml"), media.path(),
                        QStringLiteral("playlist:7:Night Drive"), 0, QStringLiteral("playlist"),
                        QStringLiteral("completed"), 90);
        items << record(QStringLiteral("https://example.org/a"), QString(), QStringLiteral("a.mp4"), 500'000,
                        QStringLiteral("video"), QStringLiteral("completed"), 120);
        const QString path = config_dir() + QStringLiteral("/download-history.json");
        QVERIFY(history_save(path, items));

        HistoryStore store(config_dir());
        HistoryPage w(store);
        QVERIFY(finished_loading(store));
        auto* list = w.findChild<QListView*>(QStringLiteral("_history_list"));
        auto* filter = w.findChild<QComboBox*>(QStringLiteral("_history_filter"));
        auto* summary = w.findChild<QLabel*>(QStringLiteral("_history_summary"));
        QCOMPARE(rows(list), 4);
        // A size of 0 is shown as a dash, padded to the same 8 characters as a real size.
        QCOMPARE(text(list, 0),
                 QStringLiteral("\U0001F3B5  Old Song  |         \u2014  |    just now  |  \u23ED skipped"));
        QVERIFY(!tip_of(list, 0).isEmpty());
        // A playlist is one row; its listed files that still exist make up its size.
        QCOMPARE(text(list, 1),
                 QStringLiteral(
                     "\U0001F4CB  Road Mix \u2014 3 files, 2.0 MB  |      1m ago  |  \u2705 completed"));
        // The first line is the folder, then one line per listed file in stored order, with its
        // size or a note that it is gone.
        const QStringList tip = shown_text(tip_of(list, 1)).split(QLatin1Char('\n'));
        QCOMPARE(tip, (QStringList{folder, QStringLiteral("One.mp3  (1.2 MB)"),
                                   QStringLiteral("Two.mp3  (800 KB)"),
                                   QStringLiteral("Gone.mp3  (no longer there)")}));
        QCOMPARE(
            text(list, 2),
            QStringLiteral("\U0001F4CB  Night Drive \u2014 7 files  |      1m ago  |  \u2705 completed"));
        // The summary counts what the playlist rows show.
        QCOMPARE(summary->text(), QStringLiteral("(4 items, 2.5 MB total)"));

        // The outcome has a filter entry of its own, after the kinds.
        QStringList entries;
        // The order of the entries is checked as well as their texts.
        for (int i = 0; i < filter->count(); ++i)
            entries << filter->itemText(i);
        QCOMPARE(entries, (QStringList{QStringLiteral("All"), QStringLiteral("Audio"),
                                       QStringLiteral("Video"), QStringLiteral("Playlist"),
                                       QStringLiteral("Skipped"), QStringLiteral("Failed")}));
        filter->setCurrentText(QStringLiteral("Skipped"));
        QCOMPARE(rows(list), 1);
        QVERIFY(text(list, 0).contains(QStringLiteral("Old Song")));
        filter->setCurrentText(QStringLiteral("Playlist"));
        QCOMPARE(rows(list), 2);
        // The kind entries ignore the outcome: the one audio record is the skipped Old Song, which
        // the Skipped entry selected too.
        filter->setCurrentText(QStringLiteral("Audio"));
        QCOMPARE(rows(list), 1);

        // The stored records keep their form.
        QCOMPARE(history_load(path).items, items);
    }

    // The outcome entries select by status, whatever the kind; the search narrows them further.
    void filter_by_outcome_data() {
        // The column names must match the QFETCH names in the test below. The shown names are
        // listed in row order.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        // The three failures are one audio, one playlist and one video record, so the kind cannot
        // be what selects them.
        QTest::addRow("failed") << QStringLiteral("Failed") << QString()
                                << QStringList{QStringLiteral("Broken Song"), QStringLiteral("lost-list"),
                                               QStringLiteral("Bad Clip")};
        // "clip" also occurs in Good Clip, which completed, so the result is right only if both
        // conditions hold.
        QTest::addRow("failed, searched")
            << QStringLiteral("Failed") << QStringLiteral("clip") << QStringList{QStringLiteral("Bad Clip")};
        QTest::addRow("skipped") << QStringLiteral("Skipped") << QString()
                                 << QStringList{QStringLiteral("Old Song")};
        // The reverse case: a kind entry keeps the completed and the failed video alike.
        QTest::addRow("video kind") << QStringLiteral("Video") << QString()
                                    << QStringList{QStringLiteral("Good Clip"), QStringLiteral("Bad Clip")};
    }
    void filter_by_outcome() {
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        QJsonArray items;
        items << record(QStringLiteral("https://example.org/1"), QString(), QStringLiteral("Broken Song"), 0,
                        QStringLiteral("audio"), QStringLiteral("failed"), 10);
        items << record(QStringLiteral("https://example.org/2"), QString(), QStringLiteral("Old Song"), 0,
                        QStringLiteral("audio"), QStringLiteral("skipped"), 20);
        items << record(QStringLiteral("https://example.org/lost-list"), QString(),
                        QStringLiteral("lost-list"), 0, QStringLiteral("playlist"), QStringLiteral("failed"),
                        30);
        items << record(QStringLiteral("https://example.org/4"), QString(), QStringLiteral("Good Clip"), 10,
                        QStringLiteral("video"), QStringLiteral("completed"), 40);
        items << record(QStringLiteral("https://example.org/5"), QString(), QStringLiteral("Bad Clip"), 0,
                        QStringLiteral("video"), QStringLiteral("failed"), 50);
        QVERIFY(history_save(config_dir() + QStringLiteral("/download-history.json"), items));
        HistoryStore store(config_dir());
        HistoryPage w(store);
        QVERIFY(finished_loading(store));
        auto* list = w.findChild<QListView*>(QStringLiteral("_history_list"));
        auto* filter_box = w.findChild<QComboBox*>(QStringLiteral("_history_filter"));
        // On a combo box that is not editable, setCurrentText silently ignores a text that is not
        // among the entries. Without this check a renamed entry would leave the old filter active.
        QVERIFY(filter_box->findText(filter) >= 0);
        filter_box->setCurrentText(filter);
        w.findChild<QLineEdit*>(QStringLiteral("_history_search"))->setText(search);
        QStringList names;
        // The user role holds the record itself as a map, so names can be compared exactly instead
        // of being cut out of the row text.
        for (int i = 0; i < rows(list); ++i)
            names << at(list, i).data(Qt::UserRole).toMap().value(QStringLiteral("filename")).toString();
        QCOMPARE(names, shown);
        // The summary still counts every record.
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("_history_summary"))->text(),
                 QStringLiteral("(5 items)"));
    }

    // A recorded live stream's row tells so, with the length recorded, between size and age; the
    // length comes from the record as stored, and one that no recording has is left out.
    void live_recordings_show_their_length_data() {
        // The columns hold raw JSON values, so a row can supply a wrong type, or null for a field
        // that is left out of the record.
        QTest::addColumn<QJsonValue>("live");
        QTest::addColumn<QJsonValue>("duration");
        QTest::addColumn<QString>("shown"); // empty: no live part in the row
        // 65.4 seconds round to 65, which is one minute and five seconds.
        QTest::addRow("minutes") << QJsonValue(true) << QJsonValue(65.4) << QStringLiteral("Live 1:05");
        // 3725.6 seconds round up to 3726: one hour, two minutes and six seconds. Cutting off the
        // fraction would give 1:02:05.
        QTest::addRow("hours") << QJsonValue(true) << QJsonValue(3725.6) << QStringLiteral("Live 1:02:06");
        QTest::addRow("no length") << QJsonValue(true) << QJsonValue() << QStringLiteral("Live");
        // A length that is not a number is dropped, but the row is still marked as live.
        QTest::addRow("edited length")
            << QJsonValue(true) << QJsonValue(QStringLiteral("long")) << QStringLiteral("Live");
        QTest::addRow("negative length") << QJsonValue(true) << QJsonValue(-5) << QStringLiteral("Live");
        QTest::addRow("not live") << QJsonValue(false) << QJsonValue(12.0) << QString();
        // Only a JSON true counts as live; the text "true" does not, and the length is then not
        // shown either.
        QTest::addRow("live as text") << QJsonValue(QStringLiteral("true")) << QJsonValue(12.0) << QString();
    }
    void live_recordings_show_their_length() {
        QFETCH(QJsonValue, live);
        QFETCH(QJsonValue, duration);
        QFETCH(QString, shown);
        QJsonObject recorded =
            record(QStringLiteral("https://example.org/live.m3u8"), QString(), QStringLiteral("Stream.mp4"),
                   2'500'000, QStringLiteral("video"), QStringLiteral("completed"), 30);
        recorded.insert(QStringLiteral("live"), live);
        // A null length leaves the key out entirely, as opposed to storing a null.
        if (!duration.isNull())
            recorded.insert(QStringLiteral("duration"), duration);
        // The second record has neither field and serves as the ordinary row to compare with.
        const QJsonArray items{recorded, record(QStringLiteral("https://example.org/a"), QString(),
                                                QStringLiteral("a.mp4"), 500'000, QStringLiteral("video"),
                                                QStringLiteral("completed"), 120)};
        const QString path = config_dir() + QStringLiteral("/download-history.json");
        QVERIFY(history_save(path, items));
        HistoryStore store(config_dir());
        HistoryPage w(store);
        QVERIFY(finished_loading(store));
        auto* list = w.findChild<QListView*>(QStringLiteral("_history_list"));
        QCOMPARE(rows(list), 2);
        // The live part brings its own separator, so when it is empty the expected row has no
        // doubled bar or gap.
        const QString middle = shown.isEmpty() ? QString() : QStringLiteral("  |  ") + shown;
        QCOMPARE(text(list, 0), QStringLiteral("\U0001F3AC  Stream.mp4  |    2.5 MB") + middle +
                                    QStringLiteral("  |    just now  |  \u2705 completed"));
        // Other rows keep their columns.
        QCOMPARE(text(list, 1),
                 QStringLiteral("\U0001F3AC  a.mp4  |    500 KB  |      2m ago  |  \u2705 completed"));
        // The search finds the recording by its name, as any other.
        w.findChild<QLineEdit*>(QStringLiteral("_history_search"))->setText(QStringLiteral("stream"));
        QCOMPARE(rows(list), 1);
        // Odd values such as a textual or negative length stay in the file as they were; only the
        // display leaves them out.
        QCOMPARE(history_load(path).items, items);
    }

    void context_menu_actions() {
        QTemporaryDir media;
        const QString song = make_file(media.filePath(QStringLiteral("Song.mp3")), 10);
        // The file exists and its record is completed, so the .desktop ending is the only thing
        // that can rule out opening it.
        const QString tool = make_file(media.filePath(QStringLiteral("setup.desktop")), 10);
        const QString folder = media.filePath(QStringLiteral("Mix"));
        QVERIFY(QDir().mkpath(folder));
        QJsonArray items;
        items << record(QStringLiteral("https://example.org/watch?v=abc"), song, QStringLiteral("Song.mp3"),
                        10, QStringLiteral("audio"), QStringLiteral("completed"), 30);
        items << record(QStringLiteral("https://example.org/feed.xml"), folder,
                        QStringLiteral("playlist:2:Mix"), 0, QStringLiteral("playlist"),
                        QStringLiteral("completed"), 60);
        items << record(QStringLiteral("https://example.org/clips/other"), QString(), QStringLiteral("other"),
                        0, QStringLiteral("video"), QStringLiteral("failed"), 90);
        items << record(QStringLiteral("https://example.org/tool"), tool, QStringLiteral("setup.desktop"), 10,
                        QStringLiteral("video"), QStringLiteral("completed"), 120);
        QVERIFY(history_save(config_dir() + QStringLiteral("/download-history.json"), items));

        HistoryStore store(config_dir());
        HistoryPage w(store);
        QVERIFY(finished_loading(store));
        // The menu is opened at a row's position on screen, so the page needs a size and has to be
        // shown.
        w.resize(800, 500);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy requeued(&w, &HistoryPage::requeue_requested);
        auto* list = w.findChild<QListView*>(QStringLiteral("_history_list"));
        // Waits for the last of the four rows, since layout can finish after the window appears.
        QTRY_VERIFY(!list->visualRect(at(list, 3)).isEmpty());

        // Collects the object names of the usable actions in menu order, so one comparison covers
        // which actions are enabled and how they are arranged.
        const auto enabled = [](QMenu* menu) {
            QStringList names;
            for (QAction* action : menu->actions()) {
                if (action->isEnabled() && !action->isSeparator())
                    names << action->objectName();
            }
            return names;
        };

        // A downloaded file: every action.
        QMenu* menu = open_menu(w, list, 0);
        QVERIFY(menu);
        // The menu object exists straight away, but the popup may become visible a little later.
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(enabled(menu),
                 (QStringList{QStringLiteral("open_folder_action"), QStringLiteral("open_file_action"),
                              QStringLiteral("download_again_action"), QStringLiteral("copy_address_action"),
                              QStringLiteral("remove_action")}));
        menu_action(menu, QStringLiteral("open_folder_action"))->trigger();
        menu_action(menu, QStringLiteral("open_file_action"))->trigger();
        // Folder first, then file, in the order the two actions were triggered.
        QCOMPARE(_opened.urls, (QList<QUrl>{QUrl::fromLocalFile(media.path()), QUrl::fromLocalFile(song)}));
        menu_action(menu, QStringLiteral("download_again_action"))->trigger();
        QCOMPARE(requeued.size(), 1);
        QCOMPARE(requeued.at(0), (QVariantList{QStringLiteral("https://example.org/watch?v=abc"),
                                               QStringLiteral("Song.mp3")}));
        // Empties whatever an earlier test copied, so the address found afterwards comes from this
        // action.
        QGuiApplication::clipboard()->clear();
        menu_action(menu, QStringLiteral("copy_address_action"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.org/watch?v=abc"));

        // A playlist opens its own folder; it has no single file to open.
        _opened.urls.clear();
        menu = open_menu(w, list, 1);
        QVERIFY(menu);
        QVERIFY(!menu_action(menu, QStringLiteral("open_file_action"))->isEnabled());
        menu_action(menu, QStringLiteral("open_folder_action"))->trigger();
        // For a single file the folder opened is the one around it; for a playlist the stored path
        // is itself the folder.
        QCOMPARE(_opened.urls, (QList<QUrl>{QUrl::fromLocalFile(folder)}));

        // A failure has nothing on disk; its address can still be downloaded again or copied.
        menu = open_menu(w, list, 2);
        QVERIFY(menu);
        QCOMPARE(enabled(menu),
                 (QStringList{QStringLiteral("download_again_action"), QStringLiteral("copy_address_action"),
                              QStringLiteral("remove_action")}));

        // A downloaded file that is not media is never handed to the desktop to open.
        menu = open_menu(w, list, 3);
        QVERIFY(menu);
        QVERIFY(menu_action(menu, QStringLiteral("open_folder_action"))->isEnabled());
        QVERIFY(!menu_action(menu, QStringLiteral("open_file_action"))->isEnabled());

        // Remove takes out that one record, on screen and in the file.
        menu = open_menu(w, list, 2);
        QVERIFY(menu);
        menu_action(menu, QStringLiteral("remove_action"))->trigger();
        // Later rows move up by one after the removal, so the remaining records are checked by
        // name and not by their old row numbers.
        QCOMPARE(rows(list), 3);
        for (int i = 0; i < rows(list); ++i)
            QVERIFY(!text(list, i).contains(QStringLiteral("other")));
        // The row disappears at once; the flush makes sure the file has caught up before it is
        // read.
        QVERIFY(store.flush());
        const QJsonArray saved = history_load(store.path()).items;
        QCOMPARE(saved.size(), 3);
        for (const QJsonValue value : saved)
            QVERIFY(value.toObject().value(QStringLiteral("filename")).toString() != QLatin1String("other"));
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("_history_summary"))->text(),
                 QStringLiteral("(3 items)"));
        // The song's file is still there: removing a record never touches the download.
        QVERIFY(QFile::exists(song));
    }

    void every_record_is_drawn_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("in_view");
        // 25 is also the smallest count that has a row 24, which the end of the test clicks in
        // every case.
        QTest::addRow("just past one batch, in view") << 25 << true;
        QTest::addRow("just past one batch, another tab in front") << 25 << false;
        QTest::addRow("the most the history keeps") << 1000 << false;
    }

    // Every row gets a place on screen, whatever the count, and a right click there finds its record.
    // The page sits in a scroll area inside tabs, as in the window.
    void every_record_is_drawn() {
        QFETCH(int, count);
        QFETCH(bool, in_view);
        QJsonArray items;
        // The address, the name and the age all come from i, so the address that is copied later
        // tells exactly which record was hit.
        for (int i = 0; i < count; ++i) {
            items << record(QStringLiteral("https://example.org/v/%1").arg(i), QString(),
                            QStringLiteral("Artist %1 - A title.mp3").arg(i), 0, QStringLiteral("audio"),
                            QStringLiteral("completed"), 60 + i);
        }
        QVERIFY(history_save(config_dir() + QStringLiteral("/download-history.json"), items));
        HistoryStore store(config_dir());
        // The tabs are declared after the store and own the page, so the page is destroyed while
        // the store it refers to still exists.
        QTabWidget tabs;
        // An ordinary first tab keeps the history page in the background unless the data row
        // brings it to the front.
        tabs.addTab(new QWidget(), QStringLiteral("Downloader"));
        auto* scroll = new QScrollArea();
        // Lets the scroll area stretch the page to its own width instead of leaving it at its
        // preferred size.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* w = new HistoryPage(store);
        scroll->setWidget(w);
        tabs.addTab(scroll, QStringLiteral("History"));
        if (in_view)
            tabs.setCurrentIndex(1);
        tabs.resize(700, 500);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        QVERIFY(finished_loading(store));
        // When the page was in the background, its records arrived while it was hidden. Bringing
        // it forward only now checks that they are laid out all the same.
        tabs.setCurrentIndex(1);
        auto* list = w->findChild<QListView*>(QStringLiteral("_history_list"));
        QCOMPARE(rows(list), count);
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("_history_summary"))->text(),
                 QStringLiteral("(%1 items)").arg(count));
        // Returns the first row without a place, or -1 when all have one, so that a failure names
        // the row.
        const auto unplaced = [list] {
            for (int row = 0; row < rows(list); ++row) {
                if (list->visualRect(at(list, row)).isEmpty())
                    return row;
            }
            return -1;
        };
        // Tried repeatedly because rows may be laid out in portions as events are processed, so a
        // single look could come too early.
        QTRY_COMPARE(unplaced(), -1);
        // Rows stand one below the other, none on top of another.
        for (int row = 1; row < rows(list); ++row)
            QVERIFY(list->visualRect(at(list, row)).top() >= list->visualRect(at(list, row - 1)).bottom());

        // Brings the row into the viewport, since the click position is taken from where it
        // currently stands there.
        list->scrollTo(at(list, 24));
        QMenu* menu = open_menu(*w, list, 24);
        QVERIFY(menu);
        QAction* copy = menu_action(menu, QStringLiteral("copy_address_action"));
        QVERIFY(copy);
        copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.org/v/24"));
        // Closes the popup before the tabs and the page that owns it are destroyed.
        menu->close();
    }

    // A server's reason phrase holding markup is shown as the text it is, never drawn.
    void error_tooltip_shows_markup_as_text() {
        // Each part would change if it were read as markup: the heading tags would vanish, the
        // image would be loaded or dropped, the line break would collapse into a space and the
        // ampersand could start an entity.
        const QString error = QStringLiteral("ERROR: HTTP Error 500: <h1>Big</h1><img "
                                             "src=\"file:///usr/share/pixmaps/debian-logo.png\">\n"
                                             "second line & more");
        QJsonArray items;
        // Calls history_record directly because record() gives a failure a fixed error text.
        items << history_record(QStringLiteral("https://example.org/x"), QString(), QStringLiteral("x"), 0,
                                QStringLiteral("video"), QStringLiteral("mp4"), false,
                                QDateTime::currentSecsSinceEpoch(), QStringLiteral("failed"), error);
        QVERIFY(history_save(config_dir() + QStringLiteral("/download-history.json"), items));
        HistoryStore store(config_dir());
        HistoryPage w(store);
        QVERIFY(finished_loading(store));
        auto* list = w.findChild<QListView*>(QStringLiteral("_history_list"));
        QCOMPARE(rows(list), 1);
        const QString tip = tip_of(list, 0);
        // The error has to come first and unchanged; more text, such as a hint, may follow it. On
        // failure the raw tooltip is printed, which shows how it was escaped.
        QVERIFY2(shown_text(tip).startsWith(error), qPrintable(tip));
    }

    // What the page says matches what its rows show; rows stand at one height; keys go to the search.
    void plain_view() {
        QJsonArray items;
        items << record(
            QStringLiteral("https://example.org/a"), QString(),
            QStringLiteral("A very long name that goes on and on and on and on and on and on and on "
                           "and on and on and on and on and on and on and on.mp3"),
            10, QStringLiteral("audio"), QStringLiteral("completed"), 30);
        items << record(QStringLiteral("https://example.org/b"), QString(), QStringLiteral("b.mp4"), 10,
                        QStringLiteral("video"), QStringLiteral("skipped"), 60);
        QVERIFY(history_save(config_dir() + QStringLiteral("/download-history.json"), items));
        HistoryStore store(config_dir());
        HistoryPage w(store);
        QVERIFY(finished_loading(store));
        w.resize(600, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Nothing is clicked, so the page itself has to give the search field the focus. The wait
        // allows for the window becoming active first.
        QTRY_VERIFY(w.findChild<QLineEdit*>(QStringLiteral("_history_search"))->hasFocus());
        auto* list = w.findChild<QListView*>(QStringLiteral("_history_list"));
        QCOMPARE(rows(list), 2);
        // Two empty rectangles would have equal heights, so the comparison waits until the second
        // row has been laid out.
        QTRY_VERIFY(!list->visualRect(at(list, 1)).isEmpty());
        // The long name does not make its row taller than the short one.
        QCOMPARE(list->visualRect(at(list, 0)).height(), list->visualRect(at(list, 1)).height());
        // Every mark a row can carry is explained, and nothing the rows never show.
        const QString legend = w.findChild<QLabel*>(QStringLiteral("_history_legend"))->text();
        // The first three are the marks of audio, video and playlist rows, and the next two those
        // of completed and skipped ones.
        for (const QString& mark :
             {QStringLiteral("\U0001F3B5"), QStringLiteral("\U0001F3AC"), QStringLiteral("\U0001F4CB"),
              QStringLiteral("\u2705"), QStringLiteral("\u23ED"), QStringLiteral("\u274C")})
            QVERIFY2(legend.contains(mark), qPrintable(legend));
        QVERIFY(!legend.contains(QStringLiteral("\U0001F4C2")));
        QVERIFY(!legend.contains(QStringLiteral("\U0001F501")));
    }

    // A failed record's menu offers what fixes its error; choosing one asks the Downloader for it.
    void failed_record_offers_its_fixes() {
        QJsonArray items;
        // The menu's offers follow from the error text, so the record carries a complete message
        // instead of the short one that record() gives.
        items << history_record(
            QStringLiteral("https://example.org/watch?v=bot"), QString(), QStringLiteral("bot clip"), 0,
            QStringLiteral("video"), QStringLiteral("mp4"), false, QDateTime::currentSecsSinceEpoch(),
            QStringLiteral("failed"),
            QStringLiteral("ERROR: [youtube] bot: Sign in to confirm you\u2019re not a bot. "
                           "Use --cookies-from-browser or --cookies for the authentication."));
        QVERIFY(history_save(config_dir() + QStringLiteral("/download-history.json"), items));
        HistoryStore store(config_dir());
        HistoryPage w(store);
        QVERIFY(finished_loading(store));
        w.resize(600, 400);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* list = w.findChild<QListView*>(QStringLiteral("_history_list"));
        QTRY_VERIFY(!list->visualRect(at(list, 0)).isEmpty());
        // The tooltip explains the same problem in plain words that the menu entries solve.
        QVERIFY(tip_of(list, 0).contains(QStringLiteral("Hint: The site wants proof")));
        QSignalSpy asked(&w, &HistoryPage::hint_requested);
        QMenu* menu = open_menu(w, list, 0);
        QVERIFY(menu);
        QAction* cookies = menu_action(menu, QStringLiteral("hint_browser_cookies_action"));
        QVERIFY(cookies);
        QCOMPARE(cookies->text(), QStringLiteral("Use browser cookies"));
        // One error can have several fixes; the cookie file is offered beside the browser's
        // cookies.
        QVERIFY(menu_action(menu, QStringLiteral("hint_cookie_file_action")));
        cookies->trigger();
        QCOMPARE(asked.size(), 1);
        // The signal carries the fix as an int, then the address and the name, so a receiver knows
        // what to change and which download to retry.
        QCOMPARE(asked.at(0), (QVariantList{int(HintAction::UseBrowserCookies),
                                            QStringLiteral("https://example.org/watch?v=bot"),
                                            QStringLiteral("bot clip")}));
        menu->close();
    }

    void store_changes_redraw_with_the_current_filter() {
        HistoryStore store(config_dir());
        HistoryPage w(store);
        QVERIFY(finished_loading(store));
        auto* list = w.findChild<QListView*>(QStringLiteral("_history_list"));
        auto* summary = w.findChild<QLabel*>(QStringLiteral("_history_summary"));
        // Set while the history is still empty, so the filter has to be applied to records that
        // arrive later.
        w.findChild<QLineEdit*>(QStringLiteral("_history_search"))->setText(QStringLiteral("alpha"));
        // Appended elsewhere (the Downloader page): the page shows it at once, filtered as set.
        store._history_append(QStringLiteral("u1"), QString(), QStringLiteral("alpha.mp3"), 0,
                              QStringLiteral("audio"), QStringLiteral("mp3"), true,
                              QStringLiteral("completed"));
        store._history_append(QStringLiteral("u2"), QString(), QStringLiteral("beta.mp4"), 0,
                              QStringLiteral("video"), QStringLiteral("mp4"), false,
                              QStringLiteral("completed"));
        // No events are processed between the appends and this check, so the page must update
        // within the append call itself.
        QCOMPARE(rows(list), 1);
        QVERIFY(text(list, 0).contains(QStringLiteral("alpha.mp3")));
        // Both records count, although the search hides beta.mp4.
        QCOMPARE(summary->text(), QStringLiteral("(2 items)"));
        QVERIFY(w.findChild<QLabel*>(QStringLiteral("_history_empty"))->isHidden());
        store._history_clear();
        QCOMPARE(rows(list), 0);
        QCOMPARE(summary->text(), QStringLiteral("(0 items)"));
    }

private:
    // Collects the addresses that the page asks the desktop to open. It lives as long as the test
    // object, which is why init has to empty it.
    fixtures::OpenedUrls _opened;
};

// Creates the application object that the widgets need and runs the slots. The class is declared
// in a source file, so its generated meta-object code is included right after.
QTEST_MAIN(TestHistoryPage)
#include "test_history_page.moc"
