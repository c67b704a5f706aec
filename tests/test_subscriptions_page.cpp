// The Subscriptions tab in the real window: adding a loopback feed that the test grows, checks
// that queue exactly the new entries in the Downloader, and the answers to bad input.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "core/constants.h"
#include "core/stores/history.h"
#include "core/stores/subscriptions.h"
#include "fixtures/dialogs.h"
#include "fixtures/feeds.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/util.h"
#include "gui/main_window.h"
#include "gui/pages/subscription_dialog.h"

using namespace orvella;

namespace {

// Finds a child by object name and type. A missing name and a child of another type both end in
// qFatal, which aborts the program, so callers use the result without a null check.
template <typename T> T* find(QWidget& w, const char* name) {
    auto* widget = w.findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr)
        qFatal("widget %s not found", name);
    return widget;
}

// The names come back sorted, so a test can compare them with a fixed list whatever order the
// downloads finished in.
QStringList files_in(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// The Downloader's Start button: enabled again once a batch has ended.
bool downloader_idle(QWidget& w) {
    // The object name alone does not pick out the button, so its label has to match too. If no
    // button matches, the window counts as idle.
    for (auto* b : w.findChildren<QPushButton*>(QStringLiteral("primaryButton"))) {
        if (b->text().contains(QStringLiteral("Download")) || b->text().contains(QStringLiteral("Start")))
            return b->isEnabled();
    }
    return true;
}

// Works the next subscription dialog: `act` reads and sets its controls, then `button` is pressed.
std::shared_ptr<bool> answer_subscription_dialog(std::function<void(QDialog*)> act,
                                                 QDialogButtonBox::StandardButton button) {
    // The flag is shared between the timer's lambda and the caller. Call this before the click
    // that opens the dialog: the click blocks in the dialog's own event loop, and only a timer
    // that is already running can answer from inside it.
    auto seen = std::make_shared<bool>(false);
    auto* timer = new QTimer();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen, act, button] {
        // The cast gives null for no modal widget and for one of another type. In both cases the
        // timer keeps polling every 20 ms.
        auto* dialog = qobject_cast<SubscriptionDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        // The timer stops before `act` runs, so a nested event loop in there cannot answer a
        // second time. It is deleted later because its own signal is still being handled here.
        timer->stop();
        timer->deleteLater();
        *seen = true;
        act(dialog);
        dialog->findChild<QDialogButtonBox*>()->button(button)->click();
    });
    timer->start();
    return seen;
}

// Joins the first two columns of each top level row, giving text such as "feed-entry-4 |
// downloaded".
QStringList rows_of(QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + QStringLiteral(" | ") + list->topLevelItem(i)->text(1);
    return rows;
}

} // namespace

// Qt Test runs init before and cleanup after each test slot. The slots share the application's
// settings, the files in its configuration folder and the folder `_out`, so a test that leaves
// anything elsewhere must remove it itself.
class TestSubscriptionsPage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void growing_feed_downloads_only_new_entries();
    void bad_input_is_refused();
    void editing_a_subscription();
    void the_podcast_switch_is_kept_with_the_subscription();
    void timer_box_sets_up_the_timer();

private:
    // The folder for audio downloads. It lives as long as the test object, so its path is the same
    // in every test.
    QTemporaryDir _out;
};

// Puts the settings and stored files into a known state. Tests build their MainWindow afterwards,
// so the window starts with audio only, MP3 and the temporary folder.
void TestSubscriptionsPage::init() {
    QSettings settings(ORG_NAME, APP_NAME);
    settings.clear();
    settings.setValue(QStringLiteral("download/audio_only"), true);
    settings.setValue(QStringLiteral("download/container_audio"), QStringLiteral("mp3"));
    settings.setValue(QStringLiteral("dirs/download_audio"), _out.path());
    // Each run starts without the archives and history of an earlier one: the feed's ids repeat.
    QDir config(QFileInfo(subscriptions_default_path()).absolutePath());
    // The result of remove is ignored, so a file that does not exist yet is no error.
    for (const QString& name : {QStringLiteral("subscriptions.json"), QStringLiteral("archive_audio.txt"),
                                QStringLiteral("archive_video.txt"), QStringLiteral("download-history.json"),
                                QStringLiteral("queue.json")})
        config.remove(name);
}

// Empties the download folder by deleting and recreating it. The path has to exist again because
// `_out` stays in use, and a leftover file would upset the exact file lists of the next test.
void TestSubscriptionsPage::cleanup() {
    QDir(_out.path()).removeRecursively();
    QDir().mkpath(_out.path());
}

// Follows one feed through adding, a check with two new entries and a check with none. The files
// in the download folder are the main evidence; the stored subscription and the history are
// compared at the end.
void TestSubscriptionsPage::growing_feed_downloads_only_new_entries() {
    QTemporaryDir site;
    // Declared after `site`, so the server is destroyed before the folder it serves from.
    fixtures::MediaServer server(site.path());
    QVERIFY(server.ok());
    fixtures::GrowingFeed feed(site.path(), QStringLiteral("Window feed"), server.url(QString()));
    // Entries are numbered from 1 and the highest number is the newest, so entry 3 is the latest
    // here.
    QVERIFY(feed.grow(3));

    MainWindow w;
    w.build_all_pages();
    w.show();
    // The key press below is a shortcut, and shortcuts need an active window.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* tabs = find<QTabWidget>(w, "_tabs");
    QTest::keyClick(&w, Qt::Key_5, Qt::ControlModifier);
    // Tab indexes start at 0, so Ctrl+5 leads to index 4.
    QCOMPARE(tabs->currentIndex(), 4);
    auto* list = find<QTreeWidget>(w, "feeds_list");
    auto* status = find<QLabel>(w, "feed_status_label");
    // The number has to be set before Add is clicked, since it decides how many of the listed
    // entries are downloaded.
    find<QSpinBox>(w, "feed_latest_spin")->setValue(1);
    find<QLineEdit>(w, "feed_url_input")->setText(feed.url());
    QTest::mouseClick(find<QPushButton>(w, "feed_add_btn"), Qt::LeftButton);

    // Only the newest entry is downloaded; the two older ones are only remembered.
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 1, 60000);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Window feed"));
    QTRY_COMPARE_WITH_TIMEOUT(files_in(_out.path()), QStringList{feed.file(3)}, 60000);
    // The file can be there before the batch has ended, so the test waits for the Start button
    // before it lets the feed grow.
    QTRY_VERIFY_WITH_TIMEOUT(downloader_idle(w), 30000);

    // Adds entries 4 and 5. The next check must fetch these two, which makes three files with
    // entry 3, and column 3 of the row must show 2.
    QVERIFY(feed.grow(2));
    QTest::mouseClick(find<QPushButton>(w, "feed_check_btn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(files_in(_out.path()), QStringList({feed.file(3), feed.file(4), feed.file(5)}),
                              90000);
    QTRY_VERIFY_WITH_TIMEOUT(downloader_idle(w), 30000);
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("2"));

    auto* check = find<QPushButton>(w, "feed_check_btn");
    // A click on a disabled button does nothing, so the test waits until the button can be pressed
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(check->isEnabled(), 30000);
    QTest::mouseClick(check, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Checked: 0 new")), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItem(0)->text(3), QStringLiteral("0"), 5000);
    // Still three files: the check without new entries downloaded nothing again.
    QCOMPARE(files_in(_out.path()).size(), 3);

    // What the window did is in the file, so that the command line and the next start agree.
    SubscriptionStore store;
    // A fresh store reads the file, so the checks below see what was saved and not what the window
    // holds in memory.
    store.load();
    QCOMPARE(store.items().size(), 1);
    // Entries 1 and 2 were never downloaded but must be known as well, otherwise a later check
    // would take them for new.
    for (int n = 1; n <= 5; ++n)
        QVERIFY2(store.items().first().known.contains(feed.id(n)), qPrintable(feed.id(n)));
    QCOMPARE(store.items().first().options.value(QStringLiteral("audio_only")).toBool(), true);

    // History (and its "Copy address") has the entries' own addresses, not the engine's data.
    const QString history =
        QFileInfo(subscriptions_default_path()).absolutePath() + QStringLiteral("/download-history.json");
    // Reads the history file anew on each call, which lets the retrying comparison below see a
    // late write. Sorting makes the order of the records irrelevant.
    const auto addresses = [&history] {
        QStringList urls;
        for (const QJsonValue record : history_load(history).items)
            urls << record.toObject().value(QStringLiteral("url")).toString();
        urls.sort();
        return urls;
    };
    QStringList expected;
    for (int n = 3; n <= 5; ++n)
        expected << server.url(feed.file(n));
    QTRY_COMPARE_WITH_TIMEOUT(addresses(), expected, 10000);
}

// Added with the latest entry of four; then its format, folder and latest N changed from its row:
// the entries show what became of them, the next one is downloaded with the new options, and
// the file keeps them.
void TestSubscriptionsPage::editing_a_subscription() {
    QTemporaryDir site;
    // A second folder beside `_out`, so that a download after the edit can be told from one before
    // it.
    QTemporaryDir other;
    fixtures::MediaServer server(site.path());
    QVERIFY(server.ok());
    fixtures::GrowingFeed feed(site.path(), QStringLiteral("Edited feed"), server.url(QString()));
    QVERIFY(feed.grow(4));

    MainWindow w;
    w.build_all_pages();
    w.show();
    auto* list = find<QTreeWidget>(w, "feeds_list");
    auto* edit = find<QPushButton>(w, "feed_edit_btn");
    find<QSpinBox>(w, "feed_latest_spin")->setValue(1);
    find<QLineEdit>(w, "feed_url_input")->setText(feed.url());
    QTest::mouseClick(find<QPushButton>(w, "feed_add_btn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(files_in(_out.path()), QStringList{feed.file(4)}, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(downloader_idle(w), 30000);
    // Edit is disabled until a row is selected.
    QVERIFY(!edit->isEnabled());
    list->topLevelItem(0)->setSelected(true);
    QVERIFY(edit->isEnabled());

    // Cancel changes nothing.
    const auto cancelled = answer_subscription_dialog(
        [](QDialog* dialog) {
            dialog->findChild<QComboBox*>(QStringLiteral("feed_edit_format_combo"))
                ->setCurrentText(QStringLiteral("opus"));
        },
        QDialogButtonBox::Cancel);
    // The click returns only once the dialog has closed, so the flag can be tested right away
    // without waiting.
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(*cancelled);
    {
        SubscriptionStore store;
        store.load();
        QCOMPARE(store.items().first().options.value(QStringLiteral("container_audio")).toString(),
                 QStringLiteral("mp3"));
    }

    // The start values differ from what is expected below, so a dialog that was never read fails
    // the comparisons. Capturing by reference is fine because the lambda runs while the click
    // below is still blocking.
    QStringList entries;
    bool audio_checked = false;
    QString format;
    int latest = -1;
    const auto answered = answer_subscription_dialog(
        [&](QDialog* dialog) {
            // Everything is read before the first change, so these are the values the dialog
            // opened with.
            entries = rows_of(dialog->findChild<QTreeWidget*>(QStringLiteral("feed_entries_list")));
            audio_checked = dialog->findChild<QCheckBox*>(QStringLiteral("feed_edit_audio_chk"))->isChecked();
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("feed_edit_format_combo"));
            format = combo->currentText();
            auto* spin = dialog->findChild<QSpinBox*>(QStringLiteral("feed_edit_latest_spin"));
            latest = spin->value();
            combo->setCurrentText(QStringLiteral("m4a"));
            dialog->findChild<QLineEdit*>(QStringLiteral("feed_edit_dir_input"))->setText(other.path());
            spin->setValue(2);
        },
        QDialogButtonBox::Ok);
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(*answered);
    QVERIFY(audio_checked);
    QCOMPARE(format, QStringLiteral("mp3"));
    QCOMPARE(latest, 1);
    const QString remembered = QStringLiteral(" | not downloaded (listed on adding)");
    QCOMPARE(entries,
             QStringList(
                 {QStringLiteral("feed-entry-4 | downloaded"), QStringLiteral("feed-entry-1") + remembered,
                  QStringLiteral("feed-entry-2") + remembered, QStringLiteral("feed-entry-3") + remembered}));

    // Latest 2: the second newest entry is downloaded now, as M4A into the new folder.
    QTRY_COMPARE_WITH_TIMEOUT(files_in(other.path()), QStringList{QStringLiteral("feed-entry-3.m4a")}, 90000);
    QTRY_VERIFY_WITH_TIMEOUT(downloader_idle(w), 30000);
    // The file from before the edit stays where it was and is not converted.
    QCOMPARE(files_in(_out.path()), QStringList{feed.file(4)});
    SubscriptionStore store;
    store.load();
    const Subscription& s = store.items().first();
    QCOMPARE(s.options.value(QStringLiteral("container_audio")).toString(), QStringLiteral("m4a"));
    QCOMPARE(s.options.value(QStringLiteral("dir")).toString(), other.path());
    QCOMPARE(s.options.value(QStringLiteral("audio_only")).toBool(), true);
    QCOMPARE(s.latest, 2);
    // The lambda is called inside the macro, so every retry loads the file again. Once downloaded,
    // entry 3 has to stay in `known` and be gone from `passed`.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            SubscriptionStore again;
            again.load();
            return again.items().first().known.contains(feed.id(3)) &&
                   !again.items().first().passed.contains(feed.id(3));
        }(),
        10000);
}

// A subscription of a file written before feeds existed: its dialog turns the feed on with a
// secret of its own, shows its address, and off again forgets the secret.
void TestSubscriptionsPage::the_podcast_switch_is_kept_with_the_subscription() {
    const QString path = subscriptions_default_path();
    // The folder may not exist yet, and the file has to be in place before the window is built and
    // reads it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray old = "{\"version\":1,\"items\":[{\"url\":\"http://127.0.0.1:9/talk.xml\",\"title\":"
                           "\"Talk\",\"options\":{},\"added\":5,\"last_checked\":0,\"last_error\":\"\","
                           "\"known\":[\"a\"],\"passed\":[]}]}";
    QVERIFY(!fixtures::write_file(path, old).isEmpty());
    MainWindow w;
    w.build_all_pages();
    w.show();
    auto* list = find<QTreeWidget>(w, "feeds_list");
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 1, 10000);
    list->topLevelItem(0)->setSelected(true);
    auto* edit = find<QPushButton>(w, "feed_edit_btn");

    // Starts as true so that the check below fails if the box was never read.
    bool was_on = true;
    QString before;
    QString shown;
    const auto on = answer_subscription_dialog(
        [&](QDialog* dialog) {
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("feed_edit_podcast_chk"));
            auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("feed_edit_podcast_address"));
            was_on = box->isChecked();
            before = address->text();
            box->setChecked(true);
            // Read right after the box is checked and before OK, so the address has to appear at
            // once.
            shown = address->text();
        },
        QDialogButtonBox::Ok);
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(*on);
    QVERIFY(!was_on);
    QVERIFY(before.isEmpty());
    QVERIFY2(shown.startsWith(QLatin1String("http://127.0.0.1:8790/feeds/")) &&
                 shown.contains(QLatin1String(".xml?key=")),
             qPrintable(shown));
    QString key;
    {
        SubscriptionStore store;
        store.load();
        const Subscription& sub = store.items().first();
        QVERIFY(sub.podcast);
        key = sub.feed_key;
        // The saved key must be the one the dialog showed. A key made anew on OK would leave the
        // user with an address that does not work.
        QVERIFY(key.size() >= 40);
        QVERIFY(shown.endsWith(key));
        QCOMPARE(sub.known, QStringList{QStringLiteral("a")});
    }

    QString again;
    const auto off = answer_subscription_dialog(
        [&](QDialog* dialog) {
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("feed_edit_podcast_chk"));
            // A failure here returns from the lambda only. The helper still presses OK, so the
            // dialog closes and the test does not hang.
            QVERIFY(box->isChecked());
            again = dialog->findChild<QLineEdit*>(QStringLiteral("feed_edit_podcast_address"))->text();
            box->setChecked(false);
        },
        QDialogButtonBox::Ok);
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(*off);
    QCOMPARE(again, shown);
    SubscriptionStore store;
    store.load();
    QVERIFY(!store.items().first().podcast);
    QVERIFY(store.items().first().feed_key.isEmpty());
    // Looks at the raw bytes: with the feed off, the fields are left out of the file altogether,
    // not written as false or empty.
    const QByteArray saved = fixtures::read_bytes(path);
    QVERIFY(!saved.contains("podcast") && !saved.contains("feed_key") && !saved.contains(key.toUtf8()));
}

// Walks through the answers to a plain media file, a repeated address and a listing that fails.
// The steps build on each other, as the later ones need the subscription made by the "Yes" answer.
void TestSubscriptionsPage::bad_input_is_refused() {
    QTemporaryDir site;
    fixtures::MediaServer server(site.path());
    QVERIFY(server.ok());
    QVERIFY(fixtures::make_tone(site.filePath(QStringLiteral("single.mp3")), 0.5));
    const QString single = server.url(QStringLiteral("single.mp3"));

    MainWindow w;
    w.build_all_pages();
    w.show();
    auto* list = find<QTreeWidget>(w, "feeds_list");
    auto* input = find<QLineEdit>(w, "feed_url_input");
    auto* add = find<QPushButton>(w, "feed_add_btn");
    auto* status = find<QLabel>(w, "feed_status_label");
    // With 0, adding only remembers the entry, so no download gets in the way of these checks.
    find<QSpinBox>(w, "feed_latest_spin")->setValue(0);

    // A single video is followed only when the user agrees.
    auto declined = fixtures::answer_next_box(QMessageBox::No);
    // The answer is prepared before the click, so it is ready when the question appears.
    input->setText(single);
    QTest::mouseClick(add, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(declined->seen, 60000);
    QTRY_COMPARE(status->text(), QStringLiteral("Not added."));
    QCOMPARE(list->topLevelItemCount(), 0);

    auto agreed = fixtures::answer_next_box(QMessageBox::Yes);
    // The address is not typed again: after "No" it is still in the input.
    QTest::mouseClick(add, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(agreed->seen, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 1, 10000);
    QVERIFY(files_in(_out.path()).isEmpty()); // latest 0: remembered only

    // The same address twice is refused.
    auto twice = fixtures::answer_next_box(QMessageBox::Ok);
    input->setText(single);
    QTest::mouseClick(add, Qt::LeftButton);
    QTRY_VERIFY(twice->seen);
    QVERIFY(twice->text.contains(single));
    QCOMPARE(list->topLevelItemCount(), 1);

    // A failed listing shows in the row and keeps the subscription.
    QFile::remove(site.filePath(QStringLiteral("single.mp3")));
    QTest::mouseClick(find<QPushButton>(w, "feed_check_btn"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(list->topLevelItem(0)->text(4).startsWith(QStringLiteral("Failed")), 60000);
    QCOMPARE(list->topLevelItemCount(), 1);
}

void TestSubscriptionsPage::timer_box_sets_up_the_timer() {
    QTemporaryDir bin;
    QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("systemctl")), "exit 0\n"));
    fixtures::ScopedPath path(bin.path().toUtf8() + ':' + qgetenv("PATH"));
    const QString timer =
        QDir::homePath() + QStringLiteral("/.config/systemd/user/orvella-media-toolkit-subscriptions.timer");
    // A timer file left from an earlier run would make the check for its existence below
    // meaningless.
    QFile::remove(timer);
    {
        MainWindow w;
        w.build_all_pages();
        auto* interval = find<QSpinBox>(w, "feed_interval_spin");
        // The interval is saved as soon as it changes, without a separate save step.
        interval->setValue(8);
        QCOMPARE(QSettings(ORG_NAME, APP_NAME).value(QStringLiteral("feeds/interval_hours")).toInt(), 8);
        auto* box = find<QCheckBox>(w, "feed_timer_chk");
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        QVERIFY(QFile::exists(timer));
        // In systemd's calendar form this means every 8 hours counted from midnight: 00:00, 08:00
        // and 16:00.
        QVERIFY(QString::fromUtf8(fixtures::read_bytes(timer)).contains(QStringLiteral("00/8:00:00")));
    }
    // The first window is gone by now, so the checked box and the 8 hours must come from what was
    // stored outside it.
    MainWindow again;
    again.build_all_pages();
    QVERIFY(find<QCheckBox>(again, "feed_timer_chk")->isChecked());
    QCOMPARE(find<QSpinBox>(again, "feed_interval_spin")->value(), 8);
    // Switching off deletes the timer file, which also leaves the home folder without it after the
    // test.
    find<QCheckBox>(again, "feed_timer_chk")->setChecked(false);
    QVERIFY(!QFile::exists(timer));
}

QTEST_MAIN(TestSubscriptionsPage)
#include "test_subscriptions_page.moc"
