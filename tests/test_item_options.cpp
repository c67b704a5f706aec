// The Downloader's per-item options dialog and its file-name template, driven through the page
// against the real engine and the loopback server.

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/engine/engine_opts.h"
#include "core/stores/download_queue.h"
#include "fixtures/dialogs.h"
#include "fixtures/downloader_page.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/util.h"
#include "gui/widgets/item_dialog.h"

using namespace orvella;
using fixtures::files_below;
using fixtures::PageUnderTest;

namespace {

// Filled in by the timer callback of answer_item_dialog and read by the test, which waits for
// `seen` before it looks at the other fields.
struct DialogSeen {
    bool seen = false;
    QString status;
    bool ok_enabled = false;
    QStringList formats;
};

// Works the next item dialog once its answer from the engine is shown: `act` sets the choices,
// then OK is pressed.
std::shared_ptr<DialogSeen> answer_item_dialog(std::function<void(ItemDialog*)> act) {
    // Shared by the callback and the caller, so the record stays alive for the callback even when
    // a failed check makes the test return early.
    auto seen = std::make_shared<DialogSeen>();
    auto* timer = new QTimer();
    timer->setInterval(20);
    // Polls every 20 ms from the event loop, so it also fires while a modal dialog runs a loop of
    // its own. The tests call this helper before they open the dialog; the timer is then already
    // waiting for it.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen, act] {
        auto* dialog = qobject_cast<ItemDialog*>(QApplication::activeModalWidget());
        // No modal window yet, or one of another kind such as a message box: keep polling.
        if (dialog == nullptr)
            return;
        auto* status = dialog->findChild<QLabel*>(QStringLiteral("item_status_label"));
        if (status->text().endsWith(QStringLiteral("…")))
            return; // still asking
        // Stopped before `act` and the click, because either may run the event loop again and a
        // second tick would answer the same dialog twice.
        timer->stop();
        timer->deleteLater();
        seen->seen = true;
        seen->status = status->text();
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("item_format_combo"));
        // Read before `act`, so the list is what the dialog offered and not what the choices made
        // of it.
        for (int i = 0; i < combo->count(); ++i)
            seen->formats << combo->itemText(i);
        act(dialog);
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // Taken after `act`, as the choices may change whether OK can be pressed. A click on a
        // disabled button does nothing and would leave the modal dialog open, so it is rejected in
        // that case.
        seen->ok_enabled = ok->isEnabled();
        if (ok->isEnabled())
            ok->click();
        else
            dialog->reject();
    });
    timer->start();
    return seen;
}

// A double click on the row as the window system delivers it: press, release, press, double click.
void open_options(PageUnderTest& t, int row) {
    QWidget* viewport = t.view()->viewport();
    const QPoint at = t.view()->visualRect(t.model()->index(row, 0)).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns and does not take ownership, which is why the
    // event can live on the stack.
    QCoreApplication::sendEvent(viewport, &dbl);
}

} // namespace

// Most tests follow one path: an address is typed into the page's queue, an answer is prepared for
// the dialog, the row's options are opened, and the row's text or the downloaded files are
// checked. Media and server are shared by all tests, while settings and the dialog's cache are
// reset by init().
class TestItemOptions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A QSettings made without arguments finds its store by these two names, so they are set
        // before init() clears it for the first time and before a page is built.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("clip.mp4")), 2.0));
        for (int i = 1; i <= 5; ++i)
            QVERIFY(fixtures::make_tone(_root.filePath(QStringLiteral("e%1.mp3").arg(i)), 1.0));
        // Started before the feed is written, because the feed's entries hold this server's
        // addresses.
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        QList<QPair<QString, QString>> items;
        for (int i = 1; i <= 5; ++i)
            items.append({QStringLiteral("Entry %1").arg(i), _server->url(QStringLiteral("e%1.mp3").arg(i))});
        QVERIFY(
            fixtures::write_feed(_root.filePath(QStringLiteral("five.xml")), QStringLiteral("Five"), items));
    }

    // Runs before each test function and each data row. A template or check box left in the
    // settings would otherwise reach the next page, and an answer cached for an address would be
    // reused by the next row that opens the same one.
    void init() {
        QSettings().clear();
        ItemDialog::forget_cache();
    }

    // `named` is the text that both the preview and the message box must contain. It is the
    // offending part in curly quotes, the field itself, or for a path from the root the word
    // "absolute".
    void template_refused_at_start_data() {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QString>("named");
        QTest::addRow("parent folder") << QStringLiteral("../x") << QStringLiteral("\u201c..\u201d");
        QTest::addRow("absolute path") << QStringLiteral("/tmp/%(title)s") << QStringLiteral("absolute");
        QTest::addRow("home") << QStringLiteral("~/%(title)s") << QStringLiteral("\u201c~\u201d");
        QTest::addRow("unknown field") << QStringLiteral("%(views)s") << QStringLiteral("%(views)s");
    }

    void template_refused_at_start() {
        QFETCH(QString, tmpl);
        QFETCH(QString, named);
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QLineEdit>("name_template_input")->setText(tmpl);
        // The example says what is wrong before Start.
        QVERIFY(t.find<QLabel>("name_template_preview")->text().contains(named));
        t.type(_server->url(QStringLiteral("clip.mp4")));
        // Prepared before the click, since the box is modal and the click may not return until it
        // is answered.
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        t.start()->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("File-name template"));
        QVERIFY2(box->text.contains(named) && box->text.contains(tmpl), qPrintable(box->text));
        // A refused template must stop the start altogether: nothing is running and not even an
        // empty sub-folder has been made.
        QVERIFY(!t.page.busy());
        QVERIFY(QDir(out.path()).isEmpty());
    }

    void template_with_a_sub_folder_through_the_page() {
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.find<QLineEdit>("name_template_input")->setText(QStringLiteral("Clips/%(title)s"));
        // Remembered and at work behind the folded section: its title counts it.
        QCOMPARE(t.find<QToolButton>("advanced_btn")->text(), QStringLiteral("Advanced (1 on)"));
        // Before any address has been looked up the title is a sample: "Clips/%(title)s" shows as
        // "Clips/Sample Title.mp4". Once Info has answered, the same template shows
        // "Clips/clip.mp4".
        QCOMPARE(t.find<QLabel>("name_template_preview")->text(),
                 QStringLiteral("Example: Clips/Sample Title.mp4"));
        QCOMPARE(QSettings().value(QStringLiteral("download/name_template")).toString(),
                 QStringLiteral("Clips/%(title)s"));
        // After Info the example is that address's.
        t.find<QLineEdit>("url_input")->setText(_server->url(QStringLiteral("clip.mp4")));
        // Info works on the address field alone; the queue gets its row from type() further down.
        t.find<QPushButton>("info_btn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.find<QLabel>("name_template_preview")->text(),
                                  QStringLiteral("Example: Clips/clip.mp4"), 60000);
        t.type(_server->url(QStringLiteral("clip.mp4")));
        t.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 60000);
        // The file has to be in the sub-folder, under the very name the example showed after Info.
        QCOMPARE(files_below(out.path()), QStringList{QStringLiteral("Clips/clip.mp4")});
    }

    void preview_names_the_saved_file_data() {
        QTest::addColumn<QString>("path"); // served; made from clip.mp4 when it is not there
        QTest::addColumn<bool>("audio_only");
        QTest::addColumn<QString>("saved");
        // Holds both kinds of colon: the one before a space becomes the full-width U+FF1A, the one
        // between digits an underscore, so "10:30" is saved as "10_30".
        const QString road = QStringLiteral("Road: Trip at 10:30.mp4");
        QTest::addRow("colons, audio") << road << true << QStringLiteral("Road\uFF1A Trip at 10_30.mp3");
        QTest::addRow("colons, video") << road << false << QStringLiteral("Road\uFF1A Trip at 10_30.mp4");
        // The title starts with a dot, which would make a hidden file on Unix; the expected name
        // has lost it.
        QTest::addRow("hidden title, audio")
            << QStringLiteral(".hidden.mp4") << true << QStringLiteral("hidden.mp3");
        QTest::addRow("hidden title, video")
            << QStringLiteral(".hidden.mp4") << false << QStringLiteral("hidden.mp4");
        QTest::addRow("height the engine picks")
            << QStringLiteral("hls/master.m3u8") << false << QStringLiteral("master [480p].mp4");
    }

    // The item dialog's "Saved as" is the name the file gets, and no title makes a hidden file.
    void preview_names_the_saved_file() {
        QFETCH(QString, path);
        QFETCH(bool, audio_only);
        QFETCH(QString, saved);
        // Files are made on first use and stay in `_root` for later rows. The check is needed
        // because the audio and video rows share a file and QFile::copy refuses to overwrite.
        if (path.startsWith(QLatin1String("hls/")) && !QFileInfo::exists(_root.filePath(path)))
            QVERIFY(fixtures::make_hls(_root.filePath(QStringLiteral("hls")), 2.0));
        else if (!QFileInfo::exists(_root.filePath(path)))
            QVERIFY(QFile::copy(_root.filePath(QStringLiteral("clip.mp4")), _root.filePath(path)));
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("audio_only_chk")->setChecked(audio_only);
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        // The slash is left as it is, so "hls/master.m3u8" is still a folder and a file, while
        // colon and space are encoded: "Road: Trip" becomes "Road%3A%20Trip".
        t.type(_server->url(QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))));
        QString preview;
        // The label is read inside the callback, while the dialog is still open.
        auto seen = answer_item_dialog([&preview](ItemDialog* dialog) {
            preview = dialog->findChild<QLabel*>(QStringLiteral("item_name_preview"))->text();
        });
        open_options(t, 0);
        QTRY_VERIFY(seen->seen);
        // The same `saved` is compared with the dialog's promise here and with the disk after the
        // download, so the two cannot drift apart unnoticed.
        QCOMPARE(preview, QStringLiteral("Saved as: ") + saved);
        t.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 120000);
        // QDir::Hidden is needed to see a file that did keep its leading dot; without it the
        // folder would just look empty.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{saved});
    }

    void two_of_five_feed_entries() {
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("audio_only_chk")->setChecked(true);
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.type(_server->url(QStringLiteral("five.xml")));
        auto seen = answer_item_dialog([](ItemDialog* dialog) {
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("item_entries_list"));
            // Inside a lambda a failed QCOMPARE returns from the lambda only: the failure is
            // recorded, but the dialog is still answered and the test goes on.
            QCOMPARE(list->count(), 5);
            QCOMPARE(list->item(1)->text(), QStringLiteral("02 \u00b7 Entry 2"));
            // All entries are unticked first, so the two ticks below are the whole choice. List
            // positions count from 0: item(1) is entry 2 and item(3) is entry 4.
            dialog->findChild<QPushButton*>(QStringLiteral("item_select_none_btn"))->click();
            list->item(1)->setCheckState(Qt::Checked);
            list->item(3)->setCheckState(Qt::Checked);
        });
        open_options(t, 0);
        QTRY_VERIFY(seen->seen);
        QVERIFY(seen->ok_enabled);
        // The row itself tells how much of the feed was chosen, before anything is downloaded.
        QCOMPARE(t.state(0), QStringLiteral("Waiting \u00b7 2 of 5 entries"));
        t.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 60000);
        QCOMPARE(files_below(out.path()),
                 QStringList({QStringLiteral("Entry 2.mp3"), QStringLiteral("Entry 4.mp3")}));
    }

    // The item's own codec preference and, for a live stream, recording from its start: kept with
    // the item, said on its row; the page's choice stays as it was.
    void compat_and_from_the_start_are_the_items_own() {
        PageUnderTest t;
        t.type(_server->url(QStringLiteral("clip.mp4")));
        t.type(_server->url(QStringLiteral("stream.m3u8")));
        // Starts as true, so the check below can pass only if the callback ran and found the box
        // hidden.
        bool offered_for_a_file = true;
        auto seen = answer_item_dialog([&offered_for_a_file](ItemDialog* dialog) {
            auto* compat = dialog->findChild<QComboBox*>(QStringLiteral("item_compat_combo"));
            QCOMPARE(compat->currentIndex(), 0); // the page's
            // Looked up by its data and not by position, so the order of the list may change. A
            // missing value would give -1 and leave nothing selected.
            compat->setCurrentIndex(compat->findData(COMPAT_EVERYWHERE));
            // isVisibleTo asks whether the box would show if the dialog did, so the answer does
            // not depend on the dialog being on screen at that moment.
            offered_for_a_file =
                dialog->findChild<QCheckBox*>(QStringLiteral("item_live_start_chk"))->isVisibleTo(dialog);
        });
        open_options(t, 0);
        QTRY_VERIFY(seen->seen);
        QVERIFY(!offered_for_a_file);
        // Section -1 is the last part of the row's text: "Waiting · plays everywhere" gives "plays
        // everywhere", whatever stands before it.
        QCOMPARE(t.state(0).section(QStringLiteral(" \u00b7 "), -1), QStringLiteral("plays everywhere"));
        auto seen_live = answer_item_dialog([](ItemDialog* dialog) {
            auto* start = dialog->findChild<QCheckBox*>(QStringLiteral("item_live_start_chk"));
            QVERIFY(start->isVisibleTo(dialog));
            start->setChecked(true);
        });
        open_options(t, 1);
        QTRY_VERIFY(seen_live->seen);
        QVERIFY2(t.state(1).endsWith(QStringLiteral("from the start")), qPrintable(t.state(1)));
        // The first item was set to another value, so this shows that its choice did not leak into
        // the page's own combo box.
        QCOMPARE(t.find<QComboBox>("compat_combo")->currentData().toString(), COMPAT_BEST);
        // Kept in the queue file with the item.
        t.page.findChild<DownloadQueue*>()->flush();
        QFile queue_file(t.config.filePath(QStringLiteral("queue.json")));
        QVERIFY(queue_file.open(QIODevice::ReadOnly));
        const QByteArray saved = queue_file.readAll();
        // The raw bytes are searched with no space after the colon, so this also depends on the
        // queue being written as compact JSON.
        QVERIFY2(saved.contains("\"compat\":\"everywhere\"") && saved.contains("\"live_from_start\":true"),
                 saved.constData());
    }

    void failed_item_asks_the_site_again() {
        // Entries 4 and 5 were chosen; then the feed shrank to two, so the item fails.
        const QString path = _root.filePath(QStringLiteral("shrinking.xml"));
        // Rewrites the same file each time, so one address answers with five entries at first and
        // with two later on.
        const auto feed = [&](int n) {
            QList<QPair<QString, QString>> items;
            for (int i = 1; i <= n; ++i)
                items.append(
                    {QStringLiteral("Entry %1").arg(i), _server->url(QStringLiteral("e%1.mp3").arg(i))});
            return fixtures::write_feed(path, QStringLiteral("Shrinking"), items);
        };
        QVERIFY(feed(5));
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("audio_only_chk")->setChecked(true);
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.type(_server->url(QStringLiteral("shrinking.xml")));
        auto first = answer_item_dialog([](ItemDialog* dialog) {
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("item_entries_list"));
            dialog->findChild<QPushButton*>(QStringLiteral("item_select_none_btn"))->click();
            list->item(3)->setCheckState(Qt::Checked);
            list->item(4)->setCheckState(Qt::Checked);
        });
        open_options(t, 0);
        QTRY_VERIFY(first->seen);
        // The feed shrinks only after the dialog has stored the choice. Entries 4 and 5 are then
        // asked for in a feed that ends at 2.
        QVERIFY(feed(2));
        t.start()->click();
        // Waits for the page to become idle and not for a status text, as this run ends with a
        // failed item.
        QTRY_VERIFY_WITH_TIMEOUT(!t.page.busy(), 60000);
        QCOMPARE(t.model()->rowCount(), 1);
        QCOMPARE(t.state_of(0), ItemState::Failed);
        // Nothing is changed this time; the helper just presses OK, and only the status it read
        // matters.
        auto again = answer_item_dialog([](ItemDialog*) {});
        open_options(t, 0);
        QTRY_VERIFY(again->seen);
        // An answer kept from the first dialog would still say 5 entries. The 2 shows that a
        // failed item makes the dialog ask the engine anew.
        QCOMPARE(again->status, QStringLiteral("A playlist of 2 entries."));
    }

    void dialog_on_a_failing_address() {
        PageUnderTest t;
        t.type(_server->url(QStringLiteral("nothing-here.mp4")));
        auto seen = answer_item_dialog([](ItemDialog*) {});
        // Opened through the queue's action and not by a double click, so the row is selected
        // first.
        t.select({0});
        t.page.findChild<QAction*>(QStringLiteral("queue_options_action"))->trigger();
        QTRY_VERIFY(seen->seen);
        // The engine's error and the hint, and OK with Automatic.
        QVERIFY2(seen->status.contains(QStringLiteral("404")), qPrintable(seen->status));
        QVERIFY2(seen->status.contains(QStringLiteral("Hint:")), qPrintable(seen->status));
        // With no answer there are no formats to offer, yet the automatic entry stays and OK can
        // be pressed. The row keeps its plain "Waiting", with no choice added to it.
        QCOMPARE(seen->formats, QStringList{QStringLiteral("Automatic (page settings)")});
        QVERIFY(seen->ok_enabled);
        QCOMPARE(t.state(0), QStringLiteral("Waiting"));
    }

    // A fix the error names is offered in the dialog too, and does what it says.
    void dialog_offers_the_fix_of_its_error() {
        PageUnderTest t;
        auto* cookies = t.find<QCheckBox>("cookies_browser_chk");
        // Switched off first, so that finding it checked at the end can only be the work of the
        // button in the dialog.
        cookies->setChecked(false);
        t.type(_server->url(QStringLiteral("cookie/five.xml")));
        QStringList fixes;
        auto seen = answer_item_dialog([&fixes](ItemDialog* dialog) {
            // The names are collected before anything is pressed, so the list is what the dialog
            // offered. If the expected button is missing, nothing is clicked and the test fails
            // below with the names that were there.
            for (auto* button : dialog->findChildren<QPushButton*>()) {
                if (button->objectName().startsWith(QLatin1String("hint_")))
                    fixes << button->objectName();
            }
            if (auto* fix =
                    dialog->findChild<QPushButton*>(QStringLiteral("hint_browser_cookies_action_btn")))
                fix->click();
        });
        t.select({0});
        t.page.findChild<QAction*>(QStringLiteral("queue_options_action"))->trigger();
        QTRY_VERIFY(seen->seen);
        QVERIFY2(seen->status.contains(QStringLiteral("403")), qPrintable(seen->status));
        QVERIFY2(fixes.contains(QStringLiteral("hint_browser_cookies_action_btn")),
                 qPrintable(fixes.join(u' ')));
        // The box belongs to the page, not to the dialog: the fix has to reach the page's own
        // setting.
        QTRY_VERIFY(cookies->isChecked());
        QCOMPARE(t.state(0), QStringLiteral("Waiting"));
    }

    void engine_asked_once_per_address() {
        ItemDialogContext context;
        context.url = _server->url(QStringLiteral("five.xml"));
        context.container = QStringLiteral("mp3");
        {
            // The first dialog is gone at the end of this block, so the answer has to be kept
            // outside it. init() has emptied the cache, which means this dialog really asks and
            // its signal comes later, from the event loop.
            ItemDialog first(context, ItemChoices{});
            QSignalSpy shown(&first, &ItemDialog::info_shown);
            QVERIFY(shown.wait(60000));
        }
        // The second dialog has the answer at once, with the earlier choices ticked.
        ItemDialog again(context, ItemChoices{QString(), false, QStringLiteral("2-3"), QString(), QString(),
                                              QString(), false});
        // Read right after construction with no wait and no event loop in between, so the text can
        // only come from the kept answer.
        QCOMPARE(again.findChild<QLabel*>(QStringLiteral("item_status_label"))->text(),
                 QStringLiteral("A playlist of 5 entries."));
        const ItemChoices kept = again.choices();
        QCOMPARE(kept.playlist_items, QStringLiteral("2-3"));
        // "2-3" covers entries 2 and 3, so the summary counts two of the five.
        QCOMPARE(kept.summary, QStringLiteral("2 of 5 entries"));
    }

private:
    QTemporaryDir _root;
    // Declared after `_root`, so it is destroyed first and the folder is still there while the
    // server shuts down.
    std::unique_ptr<fixtures::MediaServer> _server;
};

// The page and its dialogs are widgets, so these tests need the full QApplication that this macro
// creates.
QTEST_MAIN(TestItemOptions)
#include "test_item_options.moc"
