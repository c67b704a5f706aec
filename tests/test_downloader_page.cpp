/*
 * Drives the download page through its widgets and checks what a user would see: rows, status
 * lines, message boxes, history records and files on disk. Media is generated into one folder and
 * served by a loopback server that lives for the whole run, so real engine processes download
 * without leaving the machine. Each test builds its own page, sets the options, presses a button
 * and then polls with a timeout, because workers and engines report back through the event loop.
 * The media folder is shared, so a test that adds a file another one expects to be missing has to
 * remove it again. Answers to message boxes are armed before the click that brings the box up.
 */
#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "core/batch/download_job.h"
#include "core/engine/download_archive.h"
#include "core/engine/engine.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/download_queue.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "core/text/cleaner.h"
#include "core/text/history_text.h"
#include "fixtures/desktop.h"
#include "fixtures/dialogs.h"
#include "fixtures/downloader_page.h"
#include "fixtures/drops.h"
#include "fixtures/media.h"
#include "fixtures/processes.h"
#include "fixtures/server.h"
#include "fixtures/util.h"
#include "gui/main_window.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/queue_view.h"

using namespace orvella;
using fixtures::PageUnderTest;

namespace {

// The head has 20 characters, so length must not be below that: 8192 gives the head and 8172
// letters.
QString address_of_length(qsizetype length) {
    const QString head = QStringLiteral("https://example.org/");
    return head + QString(length - head.size(), QLatin1Char('a'));
}

} // namespace

// The media folder and the server are shared by the tests; settings and the .config folder start
// empty for each one. A queue, history or output folder belongs to the test that made it, unless
// two pages are given the same config folder on purpose to stand for a restart.
class TestDownloaderPage : public QObject {
    Q_OBJECT

private slots:
    // The order matters: media first, then the server on that folder, then the feeds, because the
    // feeds contain addresses with the server's port, which is known only once it runs.
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
        QVERIFY(fixtures::make_download_media(QDir(_root.path())));
        QVERIFY(fixtures::make_hls(_root.filePath(QStringLiteral("hls"))));
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        QVERIFY(fixtures::write_junk_feed(QDir(_root.path()), _server->url(QStringLiteral("a.mp3")),
                                          _server->url(QStringLiteral("b.mp3"))));
        // Fifty entries, "Entry 00" to "Entry 49", that all point to the same small file: enough
        // for the large playlist question without fifty pieces of media.
        QList<QPair<QString, QString>> many;
        for (int i = 0; i < 50; ++i)
            many.append({QStringLiteral("Entry %1").arg(i, 2, 10, QLatin1Char('0')),
                         _server->url(QStringLiteral("a.mp3"))});
        QVERIFY(fixtures::write_feed(_root.filePath(QStringLiteral("big.xml")), QStringLiteral("Big Feed"),
                                     many));
    }

    // Ends the server while the folder it serves still exists; that folder is removed only with
    // the test object.
    void cleanupTestCase() { _server.reset(); }

    // Runs before each test and data row. It deletes the whole .config folder of the home that
    // HOME names, so the tests have to run with a home of their own. A browser profile made by one
    // test disappears here too.
    void init() {
        QDir(QDir::homePath() + QStringLiteral("/.config")).removeRecursively();
        // Emptied through QSettings as well, since the values may still be held in memory after
        // the file is gone.
        QSettings(QStringLiteral("Orvella IT Solutions"), QStringLiteral("Orvella Media Toolkit")).clear();
    }

    // Pins the defaults other tests build on: video mode, 720p, mp4, and both "skip duplicates"
    // and "clean title" on. That is why the download tests that want no archive in play switch
    // skip_dup_chk off first.
    void layout_and_initial_state() {
        PageUnderTest t;
        QCOMPARE(t.find<QPushButton>("add_queue_btn")->text(), QStringLiteral("Add"));
        QCOMPARE(t.find<QPushButton>("info_btn")->toolTip(),
                 QStringLiteral("Fetch video details: title, size, length before downloading"));
        QVERIFY(t.find<QLineEdit>("url_input")
                    ->placeholderText()
                    .startsWith(QStringLiteral("https://www.youtube.com/watch?v=")));
        QVERIFY(!t.find<QCheckBox>("audio_only_chk")->isChecked());
        QVERIFY(t.find<QCheckBox>("skip_dup_chk")->isChecked());
        QVERIFY(t.find<QCheckBox>("clean_chk")->isChecked());
        QCOMPARE(t.find<QLineEdit>("clean_tags_input")->text(),
                 DEFAULT_CLEAN_TAGS.join(QStringLiteral(", ")));
        QCOMPARE(t.find<QComboBox>("res_combo")->currentText(), QStringLiteral("720p"));
        QCOMPARE(t.find<QComboBox>("res_combo")->count(), 5);
        QCOMPARE(t.find<QComboBox>("container_combo")->currentText(), QStringLiteral("mp4"));
        QCOMPARE(t.find<QComboBox>("bitrate_combo")->currentText(), QStringLiteral("192"));
        // The bitrate belongs to audio mode, so in the initial video mode both the box and its
        // label are disabled.
        QVERIFY(!t.find<QComboBox>("bitrate_combo")->isEnabled());
        QVERIFY(!t.find<QLabel>("bitrate_label")->isEnabled());
        QCOMPARE(t.find<QLineEdit>("dir_input")->text(), QDir::homePath() + QStringLiteral("/Videos"));
        QCOMPARE(t.start()->text(), QStringLiteral("Start"));
        QVERIFY(!t.cancel()->isEnabled());
        QCOMPARE(t.status(), QStringLiteral("Ready."));
        QVERIFY(t.find<QLabel>("info_box")->isHidden());
        // With no cookie file set the label carries a colour of its own; cookie_label() checks
        // that a stored path takes this style away.
        QCOMPARE(t.find<QLabel>("cookie_path_label")->styleSheet(), QStringLiteral("color: palette(text);"));
        QVERIFY(!t.page.busy());
    }

    // The one folder field serves two modes. Switching stores the folder of the mode being left
    // and shows that of the mode being entered, along with its container, its metadata switch and
    // the boxes that apply to it.
    void audio_switch_keeps_each_modes_folder() {
        QTemporaryDir video;
        QTemporaryDir music;
        PageUnderTest t;
        auto* dir = t.find<QLineEdit>("dir_input");
        auto* audio = t.find<QCheckBox>("audio_only_chk");
        dir->setText(video.path());
        audio->setChecked(true);
        QCOMPARE(t.find<QComboBox>("container_combo")->currentText(), QStringLiteral("mp3"));
        QVERIFY(t.find<QCheckBox>("embed_meta_chk")->isChecked());
        QVERIFY(t.find<QComboBox>("bitrate_combo")->isEnabled());
        QVERIFY(!t.find<QComboBox>("res_combo")->isEnabled());
        // Nothing has been stored for audio yet, so the default folder appears instead of the
        // video folder just typed.
        QCOMPARE(dir->text(), QDir::homePath() + QStringLiteral("/Music"));
        dir->setText(music.path());
        audio->setChecked(false);
        QCOMPARE(dir->text(), video.path());
        QCOMPARE(t.find<QComboBox>("container_combo")->currentText(), QStringLiteral("mp4"));
        QVERIFY(!t.find<QCheckBox>("embed_meta_chk")->isChecked());
        // A folder that does not exist is not kept when the mode changes: coming back to video
        // shows the last usable folder, not this text.
        dir->setText(QStringLiteral("/no/such/folder"));
        audio->setChecked(true);
        QCOMPARE(dir->text(), music.path());
        audio->setChecked(false);
        QCOMPARE(dir->text(), video.path());
    }

    // Browse asks at the typed folder; Cancel changes nothing; a chosen folder replaces the text and
    // is remembered for the mode in use, not for the other one.
    void browse_remembers_the_folder_per_mode_data() {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("other_key");
        QTest::addRow("video") << false << QStringLiteral("dirs/download_video")
                               << QStringLiteral("dirs/download_audio");
        QTest::addRow("audio") << true << QStringLiteral("dirs/download_audio")
                               << QStringLiteral("dirs/download_video");
    }
    void browse_remembers_the_folder_per_mode() {
        QFETCH(bool, audio);
        QFETCH(QString, key);
        QFETCH(QString, other_key);
        QTemporaryDir typed;
        QTemporaryDir chosen;
        PageUnderTest t;
        // The mode is set before the folder is typed, because switching it replaces the text in
        // the folder field.
        t.find<QCheckBox>("audio_only_chk")->setChecked(audio);
        auto* dir = t.find<QLineEdit>("dir_input");
        dir->setText(typed.path());
        QSettings settings;

        // The empty answer stands for Cancel. The typed folder must survive it, and nothing may be
        // stored under the mode's key.
        auto seen = fixtures::answer_next_folder_dialog(QString());
        t.find<QPushButton>("browse_btn")->click();
        QVERIFY(seen->seen);
        QCOMPARE(seen->title, QStringLiteral("Select output folder"));
        QCOMPARE(seen->start, typed.path());
        QCOMPARE(dir->text(), typed.path());
        QVERIFY(!settings.contains(key));

        seen = fixtures::answer_next_folder_dialog(chosen.path());
        t.find<QPushButton>("browse_btn")->click();
        QVERIFY(seen->seen);
        QCOMPARE(dir->text(), chosen.path());
        QCOMPARE(settings.value(key).toString(), chosen.path());
        // The other mode may have any value of its own here, even none; it just must not have
        // received the folder chosen for this one.
        QVERIFY(settings.value(other_key).toString() != chosen.path());
    }

    // The limit is on the path, not on the label: 40 characters are shown whole, while 41 become
    // the first 40 plus three dots, which makes the label 43 long.
    void cookie_label_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("40 characters whole")
            << QString(40, QLatin1Char('c')) << QString(40, QLatin1Char('c'));
        QTest::newRow("41 characters cut")
            << QString(41, QLatin1Char('c')) << QString(40, QLatin1Char('c')) + QStringLiteral("...");
    }

    void cookie_label() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QSettings settings;
        // Stored before the page is built, because the label is checked right after construction.
        settings.setValue(QStringLiteral("cookie_path"), stored);
        PageUnderTest t;
        QCOMPARE(t.find<QLabel>("cookie_path_label")->text(), shown);
        QCOMPARE(t.find<QLabel>("cookie_path_label")->styleSheet(), QString());
    }

    void cookie_switch_and_clean_switch() {
        QSettings settings;
        {
            // Setting up the widgets must not look like a choice by the user. Otherwise opening
            // the page would freeze today's defaults into the settings.
            PageUnderTest t;
            // Building the page writes no setting.
            QVERIFY(!settings.contains(QStringLiteral("cookies_from_browser")));
            t.find<QCheckBox>("cookies_browser_chk")->setChecked(true);
            QCOMPARE(settings.value(QStringLiteral("cookies_from_browser")).toBool(), true);
            // Switching the cleanup off disables the tag list but leaves its text, so switching it
            // back on does not lose the tags.
            t.find<QCheckBox>("clean_chk")->setChecked(false);
            QVERIFY(!t.find<QLineEdit>("clean_tags_input")->isEnabled());
            QCOMPARE(t.find<QLineEdit>("clean_tags_input")->text(),
                     DEFAULT_CLEAN_TAGS.join(QStringLiteral(", ")));
        }
        PageUnderTest again;
        QVERIFY(again.find<QCheckBox>("cookies_browser_chk")->isChecked());
    }

    // The browser list of a home with one fake profile: that browser first, the choice kept, and
    // a browser without a profile stopped with a hint before the engine runs.
    void cookie_browser_choice() {
        // The profile has to exist before the page is built, since the list order checked below
        // depends on the browser profiles found in the home.
        fixtures::write_file(QDir::homePath() + QStringLiteral("/.config/vivaldi/Default/Cookies"), "x");
        QSettings settings;
        {
            PageUnderTest t;
            auto* combo = t.find<QComboBox>("cookie_browser_combo");
            QCOMPARE(combo->count(), 7);
            QCOMPARE(combo->itemData(0).toString(), QStringLiteral("vivaldi"));
            QCOMPARE(combo->itemText(0), QStringLiteral("Vivaldi"));
            QCOMPARE(combo->itemData(1).toString(), QStringLiteral("firefox"));
            // The browser choice means something only with cookies from the browser switched on,
            // so the list stays disabled until the box is ticked.
            QVERIFY(!combo->isEnabled());
            t.find<QCheckBox>("cookies_browser_chk")->setChecked(true);
            QVERIFY(combo->isEnabled());
            // Firefox has no profile in this home. It can still be chosen and is remembered, and
            // it is Start that refuses it.
            combo->setCurrentIndex(combo->findData(QStringLiteral("firefox")));
            QCOMPARE(settings.value(QStringLiteral("download/cookie_browser")).toString(),
                     QStringLiteral("firefox"));
            t.type(QStringLiteral("https://example.org/a"));
            auto box = fixtures::answer_next_box(QMessageBox::Ok);
            t.start()->click();
            QTRY_VERIFY(box->seen);
            QCOMPARE(box->title, QStringLiteral("Browser cookies"));
            QVERIFY2(box->text.startsWith(QLatin1String("No Firefox profile was found")),
                     qPrintable(box->text));
            QCOMPARE(t.status(), box->text);
            QVERIFY(!t.page.busy());
            // The address was queued before the refusal and stays Waiting, so the user can choose
            // another browser and press Start again.
            QCOMPARE(t.state_of(0), ItemState::Waiting);
        }
        {
            PageUnderTest again;
            QCOMPARE(again.find<QComboBox>("cookie_browser_combo")->currentData().toString(),
                     QStringLiteral("firefox"));
        }
        // A stored name the list does not know gives way to the first browser.
        settings.setValue(QStringLiteral("download/cookie_browser"), QStringLiteral("chrome --exec x"));
        // The stored text carries an extra engine option. It is matched against the known browsers
        // as a whole, so it never becomes the current choice; the first entry, here the one with a
        // profile, is used.
        PageUnderTest tampered;
        QCOMPARE(tampered.find<QComboBox>("cookie_browser_combo")->currentData().toString(),
                 QStringLiteral("vivaldi"));
    }

    // One long run through the ways into and out of the queue. Later checks count on the rows left
    // by earlier ones, so a step added in the middle shifts the expected numbers below it.
    void queue_intake() {
        PageUnderTest t;
        auto* input = t.find<QLineEdit>("url_input");
        // The spaces around the address are cut off. The same address added again leaves one row
        // but still clears the field.
        t.type(QStringLiteral("  https://example.org/a  "));
        input->setText(QStringLiteral("https://example.org/a"));
        t.find<QPushButton>("add_queue_btn")->click();
        QCOMPARE(t.queued(), QStringList{QStringLiteral("https://example.org/a")});
        QVERIFY(input->text().isEmpty());
        QCOMPARE(t.status(), QStringLiteral("Queue: 1 URL(s). Press Start to download all."));

        // The scheme is compared as written, so capital letters are refused. The text stays in the
        // field to be corrected.
        const auto box = fixtures::answer_next_box(QMessageBox::Ok);
        input->setText(QStringLiteral("HTTPS://example.org/b"));
        t.find<QPushButton>("add_queue_btn")->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Bad URL"));
        QCOMPARE(box->text, QStringLiteral("URL must start with http:// or https://"));
        QCOMPARE(input->text(), QStringLiteral("HTTPS://example.org/b"));

        QVERIFY(
            t.page.drop(*fixtures::text_mime(QStringLiteral("# https://example.org/comment\n"
                                                            "https://example.org/a https://example.org/c\r\n"
                                                            "word https://example.org/d # "
                                                            "https://example.org/e\u2028"
                                                            "HTTPS://example.org/f"))));
        // The first line starts with # and is skipped. From the rest come a, c, d and e: a #
        // further along a line does not hide what follows it, and the U+2028 separator ends e. The
        // HTTPS address is passed over. The count is 4 although a was queued already, so it tells
        // the addresses found, not the new rows.
        QCOMPARE(t.status(), QStringLiteral("Added 4 URL(s) to queue."));
        QCOMPARE(
            t.queued(),
            QStringList({QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/c"),
                         QStringLiteral("https://example.org/d"), QStringLiteral("https://example.org/e")}));
        // An address no parser reads is no address: skipped in text, refused when typed.
        QVERIFY(t.page.drop(*fixtures::text_mime(QStringLiteral("https://[broken/playlist?list=x"))));
        QCOMPARE(t.status(), QStringLiteral("Added 0 URL(s) to queue."));
        {
            const auto unreadable = fixtures::answer_next_box(QMessageBox::Ok);
            t.type(QStringLiteral("http://[::1"));
            QTRY_VERIFY(unreadable->seen);
            QCOMPARE(unreadable->title, QStringLiteral("Bad URL"));
            QCOMPARE(unreadable->text,
                     QStringLiteral("This address cannot be read: check it for a typing error."));
            QCOMPARE(input->text(), QStringLiteral("http://[::1"));
            input->clear();
        }
        // A playlist address gets one row, shown by its list id instead of the full address. Its
        // entries are not looked up until Start.
        QVERIFY(t.page.drop(
            *fixtures::urls_mime({QUrl(QStringLiteral("https://www.youtube.com/playlist?list=PLabc"))})));
        QCOMPARE(
            t.status(),
            QStringLiteral("Playlist detected. Will fetch all entries on Start (size confirmation if >50)."));
        QCOMPARE(t.model()->rowCount(), 5);
        QCOMPARE(t.line(4), QStringLiteral("\U0001F4CB PLabc"));
        QCOMPARE(t.state(4), QStringLiteral("Waiting"));

        QCOMPARE(t.view()->selectionMode(), QAbstractItemView::ExtendedSelection);
        // The rows are a, c, d, e and the playlist. Taking out 1 and 3 leaves a, d and the
        // playlist, so d moves up to row 1.
        t.select({1, 3});
        t.find<QPushButton>("remove_btn")->click();
        QCOMPARE(t.model()->rowCount(), 3);
        QCOMPARE(t.line(1), QStringLiteral("https://example.org/d"));
        QCOMPARE(t.status(), QStringLiteral("Queue: 3 URL(s)."));
        t.find<QPushButton>("clear_btn")->click();
        QCOMPARE(t.model()->rowCount(), 0);
        QCOMPARE(t.status(), QStringLiteral("Queue cleared."));

        // From the history: the address is queued and named in the status line.
        t.page.requeue(QStringLiteral("https://example.org/again"), QStringLiteral("again.mp4"));
        QCOMPARE(t.queued(), QStringList{QStringLiteral("https://example.org/again")});
        QCOMPARE(input->text(), QStringLiteral("https://example.org/again"));
        QCOMPARE(t.status(), QStringLiteral("Re-queued: again.mp4"));
    }

    // 8192 characters is the longest address taken. The two rows sit on either side of that limit.
    void long_addresses_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("taken");
        QTest::newRow("8192 characters") << 8192 << true;
        QTest::newRow("8193 characters") << 8193 << false;
    }

    // The same address is tried by typing, in dropped text, as a dropped address and through
    // Start, since each way has to apply the same limit.
    void long_addresses() {
        QFETCH(int, length);
        QFETCH(bool, taken);
        const QString address = address_of_length(length);
        PageUnderTest t;
        // Typed: refused like any bad address.
        if (taken) {
            t.type(address);
            QCOMPARE(t.queued().size(), 1);
        } else {
            const auto box = fixtures::answer_next_box(QMessageBox::Ok);
            t.type(address);
            QTRY_VERIFY(box->seen);
            QCOMPARE(box->title, QStringLiteral("Bad URL"));
            QVERIFY(t.queued().isEmpty());
        }
        t.find<QPushButton>("clear_btn")->click();
        // In dropped text, and as a dropped address: skipped like any token that is no address.
        t.page.drop(*fixtures::text_mime(QStringLiteral("https://example.org/short ") + address));
        // The short address counts either way, so the status line says 2 when the long one is
        // taken and 1 when it is not.
        QCOMPARE(t.status(), QStringLiteral("Added %1 URL(s) to queue.").arg(taken ? 2 : 1));
        t.find<QPushButton>("clear_btn")->click();
        // drop() returns whether anything was accepted, which for a single address is the same as
        // the address being within the limit.
        QCOMPARE(t.page.drop(*fixtures::urls_mime({QUrl(address)})), taken);
        QCOMPARE(t.queued().size(), taken ? 1 : 0);
        // Started with it typed: not queued, so nothing to download.
        t.find<QPushButton>("clear_btn")->click();
        t.find<QLineEdit>("url_input")->setText(address);
        // Start is pressed only for the address that is too long. With the valid one it would
        // begin a real download.
        if (!taken) {
            const auto box = fixtures::answer_next_box(QMessageBox::Ok);
            t.start()->click();
            QTRY_VERIFY(box->seen);
            QCOMPARE(box->title, QStringLiteral("No URLs"));
        }
    }

    void drops() {
        QTemporaryDir dir;
        const QString list_file = fixtures::write_file(
            dir.filePath(QStringLiteral("urls.txt")),
            "# saved list\nhttps://example.org/1 https://example.org/2\nnote https://example.org/3\n");
        PageUnderTest t;
        const QString ignored = QStringLiteral("https://example.org/text-ignored");
        // Of several web addresses in one drop the first is queued and the others are left out.
        // The text that comes with them is ignored as soon as the drop carries an address list.
        QVERIFY(t.page.drop(*fixtures::urls_mime({QUrl(QStringLiteral("https://example.org/x")),
                                                  QUrl(QStringLiteral("https://example.org/y")),
                                                  QUrl(QStringLiteral("https://example.org/z"))},
                                                 ignored)));
        QCOMPARE(t.queued(), QStringList{QStringLiteral("https://example.org/x")});
        t.find<QPushButton>("clear_btn")->click();

        // A folder is skipped, the file is read, the address after it is not looked at.
        QVERIFY(
            t.page.drop(*fixtures::urls_mime({QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(list_file),
                                              QUrl(QStringLiteral("https://example.org/after"))},
                                             ignored)));
        // The list file gives 3: a comment line, two addresses on one line and one after a word.
        // The web address behind the file is not reached, because the first usable entry ends the
        // search.
        QCOMPARE(t.queued().size(), 3);
        QCOMPARE(t.status(), QStringLiteral("Added 3 URL(s) to queue."));
        t.find<QPushButton>("clear_btn")->click();

        // Other schemes are skipped; an address list without a usable entry ignores the text.
        QVERIFY(!t.page.drop(*fixtures::urls_mime({QUrl(QStringLiteral("ftp://example.org/f"))}, ignored)));
        QVERIFY(t.queued().isEmpty());

        // Text alone, and a file that is not UTF-8.
        QVERIFY(t.page.drop(
            *fixtures::text_mime(QStringLiteral("https://example.org/t1\nhttps://example.org/t2"))));
        QCOMPARE(t.queued().size(), 2);
        // The bytes 0xFF and 0xFE never occur in UTF-8. Such a file ends the drop with a refusal:
        // the address after it is not tried, unlike after a folder, which is skipped.
        const QString bad =
            fixtures::write_file(dir.filePath(QStringLiteral("bad.txt")), "https://example.org/\xff\xfe\n");
        QVERIFY(!t.page.drop(*fixtures::urls_mime(
            {QUrl::fromLocalFile(bad), QUrl(QStringLiteral("https://example.org/never"))}, ignored)));
        QCOMPARE(t.queued().size(), 2);
    }

    // The kind is either a word the test turns into a file or, for the device, the path itself.
    // Three of the rows expect the file to be passed over and the next address taken; the file at
    // the limit is read, so the address after it is not.
    void unreadable_dropped_files_are_skipped_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("queued");
        const QString after = QStringLiteral("https://example.org/after");
        QTest::newRow("named pipe") << QStringLiteral("fifo") << QStringList{after};
        QTest::newRow("endless device") << QStringLiteral("/dev/zero") << QStringList{after};
        QTest::newRow("one byte over the limit") << QStringLiteral("large") << QStringList{after};
        QTest::newRow("at the limit")
            << QStringLiteral("limit") << QStringList{QStringLiteral("https://example.org/in-file")};
    }

    void unreadable_dropped_files_are_skipped() {
        QFETCH(QString, kind);
        QFETCH(QStringList, queued);
        QTemporaryDir dir;
        QString path = kind;
        const QByteArray line = "https://example.org/in-file\n";
        constexpr qint64 limit = 4 * 1024 * 1024;
        if (kind == QLatin1String("fifo")) {
            path = dir.filePath(QStringLiteral("pipe"));
            // Nobody writes to this pipe, so opening it for reading in the usual way would block
            // the page. The test finishes only if the page recognises it without waiting for data.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("large") || kind == QLatin1String("limit")) {
            // The limit is 4 MiB, or 4194304 bytes. The file is one 28-byte line with an address,
            // filled up with spaces, so size is the one difference between the accepted file and
            // the refused one.
            const qint64 size = kind == QLatin1String("large") ? limit + 1 : limit;
            path = fixtures::write_file(dir.filePath(QStringLiteral("list.txt")),
                                        line + QByteArray(size - line.size(), ' '));
            QCOMPARE(QFileInfo(path).size(), size);
        }
        PageUnderTest t;
        QVERIFY(t.page.drop(*fixtures::urls_mime(
            {QUrl::fromLocalFile(path), QUrl(QStringLiteral("https://example.org/after"))})));
        // The exact list is compared, which catches both a file wrongly read and a following
        // address wrongly added.
        QCOMPARE(t.queued(), queued);
    }

    void window_hands_drops_to_the_downloader_page() {
        MainWindow w;
        // The queue list is looked up just below and the converter and History tabs are switched
        // to, so the pages have to exist before that.
        w.build_all_pages();
        auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("_tabs"));
        auto* queue = w.findChild<QListView*>(QStringLiteral("queue_list"))->model();
        // Dropped on History: queued on the Downloader page, History stays in front.
        tabs->setCurrentIndex(3);
        QVERIFY(
            fixtures::drop_on(w, *fixtures::urls_mime({QUrl(QStringLiteral("https://example.org/web"))})));
        QCOMPARE(queue->rowCount(), 1);
        QCOMPARE(queue->index(0, 0).data(DownloadQueue::AddressLineRole).toString(),
                 QStringLiteral("https://example.org/web"));
        QCOMPARE(tabs->currentIndex(), 3);
        tabs->setCurrentIndex(0);
        // The front tab is now the Downloader page itself; plain text is accepted here, while the
        // same kind of drop is refused below with a converter in front.
        QVERIFY(fixtures::drop_on(w, *fixtures::text_mime(QStringLiteral("https://example.org/t"))));
        QCOMPARE(queue->rowCount(), 2);
        // A converter page takes no plain text.
        tabs->setCurrentIndex(1);
        QVERIFY(!fixtures::drop_on(w, *fixtures::text_mime(QStringLiteral("https://example.org/u"))));
        QCOMPARE(queue->rowCount(), 2);
    }

    // Start checks in a fixed order: something to download, then the folder, then the cleanup
    // tags. Each step here repairs the previous fault and meets the next one, and none of them
    // starts an engine.
    void start_refusals() {
        PageUnderTest t;
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        t.find<QLineEdit>("url_input")->setText(QStringLiteral("not an address"));
        t.start()->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("No URLs"));
        QCOMPARE(t.find<QLineEdit>("url_input")->text(), QStringLiteral("not an address"));

        box = fixtures::answer_next_box(QMessageBox::Ok);
        t.find<QLineEdit>("url_input")->setText(QStringLiteral("https://example.org/v"));
        // The address is valid this time, so it is queued before the folder is looked at, and it
        // remains queued after the refusal.
        t.find<QLineEdit>("dir_input")->setText(QString());
        t.start()->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Bad folder"));
        QCOMPARE(box->text, QStringLiteral("Folder does not exist: "));
        QCOMPARE(t.queued(), QStringList{QStringLiteral("https://example.org/v")});

        // No tags with Clean title on: the folder is stored and the archive seeded first.
        QTemporaryDir out;
        // The archive in the old place is put there before Start, so that the first run finds
        // something to copy into the page's own config folder.
        QVERIFY(QDir().mkpath(legacy_archive_dir()));
        fixtures::write_file(legacy_archive_dir() + QStringLiteral("/archive_video.txt"),
                             "generic old-item\n");
        t.find<QLineEdit>("dir_input")->setText(out.path());
        // Commas and spaces alone give no tag at all, which is treated like an empty list.
        t.find<QLineEdit>("clean_tags_input")->setText(QStringLiteral(" , ,"));
        box = fixtures::answer_next_box(QMessageBox::Ok);
        t.start()->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("No cleanup tags"));
        QCOMPARE(box->text, QStringLiteral("Clean title is on but no tags are listed. Returning."));
        QCOMPARE(Page::_saved_dir(Opt::DirDownloadVideo, QString()), out.path());
        QFile archive(t.config.filePath(QStringLiteral("archive_video.txt")));
        QVERIFY(archive.open(QIODevice::ReadOnly));
        QCOMPARE(archive.readAll(), QByteArray("generic old-item\n"));
        archive.close();
        // Seeded once only.
        fixtures::write_file(legacy_archive_dir() + QStringLiteral("/archive_video.txt"),
                             "generic changed\n");
        // The old file now differs. The archive in the config folder must keep its first content,
        // since by now it may hold entries of its own that a second copy would wipe out.
        box = fixtures::answer_next_box(QMessageBox::Ok);
        t.start()->click();
        QTRY_VERIFY(box->seen);
        QVERIFY(archive.open(QIODevice::ReadOnly));
        QCOMPARE(archive.readAll(), QByteArray("generic old-item\n"));
        // After a refusal the page is as it was before: Start enabled, Cancel disabled, and the
        // status line not left on a message about work in progress.
        QVERIFY(t.start()->isEnabled());
        QVERIFY(!t.cancel()->isEnabled());
        QVERIFY(!t.page.busy());
        QCOMPARE(t.status(), QStringLiteral("Ready."));
    }

    // Two good addresses around one that the server answers with 404. The batch has to go on past
    // the failure, and afterwards the rows, the queue file, the history and the status line must
    // agree on the outcome.
    void batch_with_a_failure_in_the_middle() {
        QTemporaryDir out;
        PageUnderTest t;
        QSignalSpy appended(&t.history, &HistoryStore::record_appended);
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.type(_server->url(QStringLiteral("clip.mp4")));
        t.type(_server->url(QStringLiteral("missing.mp4")));
        // Left in the field without being added: Start queues it as the third address, which is
        // why the tally says 3.
        t.find<QLineEdit>("url_input")->setText(_server->url(QStringLiteral("hls/master.m3u8")));
        t.start()->click();
        // Checked right after the click, before any event has run: the page locks its inputs
        // within the click itself.
        QVERIFY(t.page.busy());
        QVERIFY(!t.start()->isEnabled());
        QVERIFY(t.cancel()->isEnabled());
        QVERIFY(!t.find<QLineEdit>("url_input")->isEnabled());
        QVERIFY(!t.find<QPushButton>("add_queue_btn")->isEnabled());
        // Made after Start but before events are processed again, so the signal at the end of the
        // batch cannot be missed.
        QSignalSpy finished(&t.page, &Page::run_finished);
        // Not all completed: the counts and the folder they went to.
        const QString tally =
            QStringLiteral("Queue finished: 2/3 completed. 1 failed \u00b7 saved in ") + out.path();
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), tally, 60000);
        QVERIFY(!t.page.busy());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), tally);
        // The completed addresses stay until cleared; the failed one with the engine's text and a hint.
        QCOMPARE(t.queued(), QStringList({_server->url(QStringLiteral("clip.mp4")),
                                          _server->url(QStringLiteral("missing.mp4")),
                                          _server->url(QStringLiteral("hls/master.m3u8"))}));
        QCOMPARE(t.state_of(0), ItemState::Done);
        QCOMPARE(t.state_of(2), ItemState::Done);
        QCOMPARE(t.state_of(1), ItemState::Failed);
        QVERIFY2(t.state(1).startsWith(QStringLiteral("Failed: The address was not found (404)")),
                 qPrintable(t.state(1)));
        QVERIFY(t.state(1).contains(QStringLiteral(" \u2014 ERROR: ")));
        QVERIFY(t.model()->index(1, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("Hint: ")));
        // A kept row opens its file on a double click and from its menu, its folder from the menu.
        {
            fixtures::OpenedUrls opened;
            // The finished row offers its file. On the failed row the action is disabled, since
            // there is no file to open.
            t.select({0});
            auto* open_file = t.page.findChild<QAction*>(QStringLiteral("queue_open_file_action"));
            auto* open_folder = t.page.findChild<QAction*>(QStringLiteral("queue_open_folder_action"));
            QVERIFY(open_file && open_folder);
            QVERIFY(open_file->isEnabled());
            open_file->trigger();
            open_folder->trigger();
            t.select({1});
            QVERIFY(!open_file->isEnabled());
            // As the view reports a double click on the third row.
            emit t.view()->doubleClicked(t.model()->index(2, 0));
            // The order follows the steps above: the file of row 0 and its folder from the menu,
            // then the file of row 2 from the double click.
            QCOMPARE(opened.urls,
                     QList<QUrl>({QUrl::fromLocalFile(out.filePath(QStringLiteral("clip.mp4"))),
                                  QUrl::fromLocalFile(out.path()),
                                  QUrl::fromLocalFile(out.filePath(QStringLiteral("master [480p].mp4")))}));
        }
        // They are kept in the queue file too.
        {
            // A second page on the same config folder reads the queue file back while the first
            // page still exists, which shows that the finished rows are already on disk.
            PageUnderTest reloaded(QFileInfo(t.history.path()).absolutePath());
            QCOMPARE(reloaded.queued().size(), 3);
            QCOMPARE(reloaded.state_of(0), ItemState::Done);
        }
        QVERIFY(t.find<QPushButton>("clear_done_btn")->isEnabled());
        QVERIFY(t.start()->isEnabled());
        QVERIFY(!t.cancel()->isEnabled());
        QCOMPARE(appended.count(), 3);

        const QJsonArray items = t.records();
        QCOMPARE(items.size(), 3);
        QCOMPARE(t.history.records(), items);
        // The history has the newest record first, so the third address is at index 0 and the
        // first at index 2.
        const QJsonObject third = items.at(0).toObject();
        const QJsonObject failed = items.at(1).toObject();
        const QJsonObject first = items.at(2).toObject();
        QCOMPARE(third.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QCOMPARE(third.value(QStringLiteral("filename")).toString(), QStringLiteral("master [480p].mp4"));
        QVERIFY(QFileInfo(third.value(QStringLiteral("filepath")).toString()).isFile());
        QVERIFY(third.value(QStringLiteral("filesize_bytes")).toInteger() > 0);
        QCOMPARE(failed.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
        // No file was made for the failed address, so the record takes its name from the address.
        QCOMPARE(failed.value(QStringLiteral("filename")).toString(), QStringLiteral("missing.mp4"));
        QVERIFY(failed.value(QStringLiteral("error")).toString().contains(QStringLiteral("404")));
        QCOMPARE(failed.value(QStringLiteral("type")).toString(), QStringLiteral("video"));
        QCOMPARE(first.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QCOMPARE(first.value(QStringLiteral("url")).toString(), _server->url(QStringLiteral("clip.mp4")));

        // Once the address works, Start runs the failed row again when nothing else waits.
        QVERIFY(QFile::copy(_root.filePath(QStringLiteral("clip.mp4")),
                            _root.filePath(QStringLiteral("missing.mp4"))));
        QVERIFY(t.find<QPushButton>("retry_btn")->isEnabled());
        // Start asks nothing about the finished rows: they stay until Clear finished.
        const QStringList before = t.queued();
        auto box = fixtures::answer_next_box(QMessageBox::No);
        t.start()->click();
        // The tally counts the rows of this run, not the whole queue: one failed row is run again,
        // so it reads 1/1 although three rows are shown.
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 60000);
        QVERIFY2(!box->seen, qPrintable(box->title));
        box->retired = true;
        QCOMPARE(t.queued(), before);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(t.state_of(row), ItemState::Done);
        t.find<QPushButton>("clear_done_btn")->click();
        QVERIFY(t.queued().isEmpty());
        QVERIFY(!t.find<QPushButton>("clear_done_btn")->isEnabled());
        // Other tests need missing.mp4 to give 404, and the folder is shared, so the copy must not
        // outlive this test.
        QFile::remove(_root.filePath(QStringLiteral("missing.mp4")));
    }

    void open_file_without_a_program_data() {
        QTest::addColumn<bool>("double_click");
        QTest::newRow("menu") << false;
        QTest::newRow("double click") << true;
    }

    // The offscreen platform has no program to open files with, as a desktop without one for the
    // type: the status line says so.
    void open_file_without_a_program() {
        QFETCH(bool, double_click);
        // The message depends on there being no program for the file, which only the offscreen
        // platform guarantees here; elsewhere the file might really open.
        if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
            QSKIP("Other platforms may have a program for the file.");
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.type(_server->url(QStringLiteral("clip.mp4")));
        t.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 60000);
        t.select({0});
        if (double_click)
            emit t.view()->doubleClicked(t.model()->index(0, 0));
        else
            t.page.findChild<QAction*>(QStringLiteral("queue_open_file_action"))->trigger();
        QCOMPARE(t.status(), QStringLiteral("No program is set up to open clip.mp4."));
    }

    void large_playlist_question_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }

    // Pressing Start on a playlist first counts its entries, which takes an engine run of its own.
    // Only then can the question come, so the page passes through an inspecting state before the
    // box appears.
    void large_playlist_question() {
        QFETCH(bool, yes);
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.find<QLineEdit>("dir_input")->setText(out.path());
        // Playlist addresses are recognised by the services' host names: the feed is asked for
        // under such a name through the loopback server acting as the engine's proxy, so nothing
        // leaves the machine. Its entries are loopback addresses, fetched directly.
        const QString port =
            _server->url(QString()).section(QLatin1Char(':'), -1).section(QLatin1Char('/'), 0, 0);
        fixtures::ScopedEnv proxy("http_proxy", "http://127.0.0.1:" + port.toLatin1());
        // Loopback addresses bypass the proxy, so the feed goes through it while the entries are
        // fetched straight from the server.
        fixtures::ScopedEnv direct("no_proxy", "127.0.0.1,localhost");
        t.type(QStringLiteral("http://www.youtube.com:%1/big.xml?list=PLbig").arg(port));
        QCOMPARE(t.queued(), QStringList{QStringLiteral("\U0001F4CB PLbig")});
        auto box = fixtures::answer_next_box(yes ? QMessageBox::Yes : QMessageBox::No);
        t.start()->click();
        // Set within the click, before the inspection has returned anything, so the user sees at
        // once why no download has begun.
        QCOMPARE(t.status(), QStringLiteral("Inspecting 1 playlist URL(s)..."));
        QTRY_VERIFY_WITH_TIMEOUT(box->seen, 60000);
        QCOMPARE(box->title, QStringLiteral("Confirm large playlist download"));
        QCOMPARE(
            box->text,
            QStringLiteral(
                "Large playlists detected:\n\n\u2022 Big Feed \u2014 50 entries (~0.8 GB)\n\nContinue?"));
        // No is the default button, so pressing Enter by habit does not start a large download.
        QCOMPARE(box->default_button, QMessageBox::No);
        if (!yes) {
            QTRY_COMPARE(t.status(), QStringLiteral("Download cancelled."));
            // The declined address stays queued, waiting, for the user to drop or start later.
            QCOMPARE(t.queued().size(), 1);
            QCOMPARE(t.state_of(0), ItemState::Waiting);
            QVERIFY(!t.page.busy());
            QVERIFY(t.records().isEmpty());
            QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
        } else {
            // Yes goes on: the playlist's entries are being downloaded (all 50 need not be waited for).
            QTRY_COMPARE_WITH_TIMEOUT(t.state_of(0), ItemState::Downloading, 60000);
            t.cancel()->click();
            QTRY_VERIFY_WITH_TIMEOUT(!t.page.busy(), 30000);
            QCOMPARE(t.status(), QStringLiteral("Cancelled."));
        }
    }

    // A counted playlist runs its entries as jobs of their own: one row, which ends with every
    // entry saved and opens to its entries' states, and one History record.
    void playlist_entries_run_in_lanes() {
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.find<QLineEdit>("dir_input")->setText(out.path());
        // Two at a time, so the two entries of this playlist can run side by side.
        t.find<QSpinBox>("parallel_spin")->setValue(2);
        // Asked for under a service's host name through the loopback server acting as a proxy.
        const QString port =
            _server->url(QString()).section(QLatin1Char(':'), -1).section(QLatin1Char('/'), 0, 0);
        fixtures::ScopedEnv proxy("http_proxy", "http://127.0.0.1:" + port.toLatin1());
        fixtures::ScopedEnv direct("no_proxy", "127.0.0.1,localhost");
        t.type(QStringLiteral("http://www.youtube.com:%1/junk.xml?list=PLjunk").arg(port));
        t.start()->click();
        // The tally counts the playlist as one item, however many entries it has.
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 90000);
        QCOMPARE(t.queued().size(), 1);
        QCOMPARE(t.state_of(0), ItemState::Done);
        QVERIFY2(t.state(0).startsWith(QStringLiteral("Done: 2 files, ")), qPrintable(t.state(0)));
        const QJsonArray records = t.records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).toObject().value(QStringLiteral("type")).toString(),
                 QStringLiteral("playlist"));
        // The folder is checked as well as the row: two files on disk stand behind the "2 files"
        // in the row's text.
        QCOMPARE(QDir(out.path()).entryList({QStringLiteral("*.mp3")}, QDir::Files).size(), 2);
        const QModelIndex row = t.model()->index(0, 0);
        // The entries are not rows of the model. They come as a list of texts from the playlist's
        // own row, numbered from 1, each with its state.
        const QStringList entries = row.data(DownloadQueue::EntriesRole).toStringList();
        QCOMPARE(entries.size(), 2);
        QVERIFY2(entries.first().startsWith(QStringLiteral("1. ")) &&
                     entries.first().contains(QStringLiteral("Done")),
                 qPrintable(entries.join(QLatin1Char('|'))));
        // Right opens the row to its entries, Left closes it again.
        const int closed = t.view()->sizeHintForIndex(row).height();
        t.view()->setCurrentIndex(row);
        QTest::keyClick(t.view(), Qt::Key_Right);
        QVERIFY(t.view()->sizeHintForIndex(row).height() > closed);
        QTest::keyClick(t.view(), Qt::Key_Left);
        QCOMPARE(t.view()->sizeHintForIndex(row).height(), closed);
    }

    // An address the archive has is skipped, and said so; typed again after a failure it waits
    // again; asked for again from the History it is downloaded despite the archive.
    void skipped_failed_and_asked_again() {
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(true);
        const QString clip = _server->url(QStringLiteral("clip.mp4"));
        t.type(clip);
        t.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 60000);
        // The file is deleted but the archive entry stays. If a file turned up again, the engine
        // would have downloaded it despite the archive.
        QVERIFY(QFile::remove(out.filePath(QStringLiteral("clip.mp4"))));

        // The finished row for this address goes back to waiting instead of getting a second row,
        // and this time the archive has it.
        t.type(clip);
        t.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            t.status(),
            QStringLiteral("Queue finished: 0/1 completed. 1 skipped \u00b7 saved in ") + out.path(), 60000);
        // An empty folder confirms that the skip left nothing behind, not even a partial file.
        QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
        QCOMPARE(t.records().at(0).toObject().value(QStringLiteral("status")).toString(),
                 HISTORY_STATUS_SKIPPED);

        const QString missing = _server->url(QStringLiteral("missing.mp4"));
        t.type(missing);
        // The finished row stays while the new one runs.
        t.start()->click();
        QVERIFY(t.page.busy());
        // Row 0 is the skipped clip and row 1 the address now running.
        QCOMPARE(t.state_of(0), ItemState::Skipped);
        t.select({0});
        // Removing a finished row while another runs moves the running one up, so its result has
        // to land on row 0. A page that kept row numbers for its workers would lose it here.
        t.find<QPushButton>("remove_btn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.state_of(0), ItemState::Failed, 60000);
        QTRY_VERIFY(!t.page.busy());
        // The failed address typed again does not add a row: the old one is set back to waiting.
        t.type(missing);
        QCOMPARE(t.queued().size(), 1);
        QCOMPARE(t.state_of(0), ItemState::Waiting);
        t.select({0});
        t.find<QPushButton>("remove_btn")->click();

        // "Download again" from the History: queued, and the archive does not skip it.
        t.page.requeue(clip, QStringLiteral("clip.mp4"));
        QCOMPARE(t.status(), QStringLiteral("Re-queued: clip.mp4"));
        // The second request finds the address waiting in the queue, so it adds nothing and the
        // status line says that.
        t.page.requeue(clip, QStringLiteral("clip.mp4"));
        QCOMPARE(t.status(), QStringLiteral("Already in the queue: clip.mp4"));
        t.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 60000);
        // Proof that the archive was passed over: the file deleted further up is there again.
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("clip.mp4"))).isFile());
    }

    // Cancel has to stop the engine at once, tidy up what this batch made, leave the user's files
    // alone and keep the partial download for a retry. The files written before and during the run
    // tell these cases apart.
    void cancel_during_download() {
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        // The engine's own download keeps its partial file for Retry; aria2c's is dropped on Cancel.
        t.find<QCheckBox>("aria2c_chk")->setChecked(false);
        // The user's own files, there before the batch: never renamed, even when changed meanwhile.
        fixtures::write_file(out.filePath(QStringLiteral("Earlier (Official Video).mp4")), "x");
        fixtures::write_file(out.filePath(QStringLiteral("My Live Set.mp4")), "x");
        t.type(_server->url(QStringLiteral("slow/long.mp4")));
        t.start()->click();
        // Progress above zero means that the engine is really transferring, so the cancel meets a
        // download in flight and not one still starting.
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QProgressBar>("dl_progress")->value() > 0, 60000);
        // The engine gets the output folder among its arguments, so counting processes with that
        // path finds the ones of this test and no others.
        QVERIFY(fixtures::processes_with_arg(out.path()) > 0);
        fixtures::write_file(out.filePath(QStringLiteral("My Live Set.mp4")), "changed");
        // A file completed in this batch: the cancel cleans it.
        fixtures::write_file(out.filePath(QStringLiteral("Later (Official Video).mp4")), "x");
        // The running worker, to see below that nothing late from it changes the page.
        QList<QPointer<CancellableWorker>> workers;
        for (CancellableWorker* worker : t.tracker.workers())
            workers << worker;
        QVERIFY(!workers.isEmpty());
        t.cancel()->click();
        const QString cancelled = QStringLiteral("Cancelled. Cleaned 1 completed file(s), e.g. 'Later.mp4'");
        // Compared straight after the click, so cleaning and status are done within it. One file
        // is counted: Later loses its tag, while Earlier is left alone because of its age.
        QCOMPARE(t.status(), cancelled);
        QCOMPARE(t.queued().size(), 1);
        QCOMPARE(t.state(0), QStringLiteral("Cancelled"));
        QVERIFY(!t.page.busy());
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::processes_with_arg(out.path()), 0, 2000);
        // A cancelled item is not written to the history.
        QVERIFY(t.records().isEmpty());
        // The killed download left no file under any name; only the item's staging folder stays,
        // so that Retry continues its partial file, and it goes with the row.
        const QStringList files = {QStringLiteral("Earlier (Official Video).mp4"),
                                   QStringLiteral("Later.mp4"), QStringLiteral("My Live Set.mp4")};
        QTRY_COMPARE_WITH_TIMEOUT(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), files, 5000);
        const QList<QueueItem> saved = queue_load(t.config.filePath(QStringLiteral("queue.json"))).items;
        // The queue file tells which staging folder belongs to the item. It has to be the one
        // folder left in the output folder, hidden ones included.
        QCOMPARE(saved.size(), 1);
        QCOMPARE(QDir(out.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(saved.first().staging).fileName()});
        // Nothing late from the cancelled worker changes the page.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(workers.cbegin(), workers.cend(), [](const auto& w) { return w.isNull(); }), 10000);
        // The workers are gone by now, but calls they queued may still be pending. Running them
        // shows that they no longer touch the status line.
        QCoreApplication::processEvents();
        QCOMPARE(t.status(), cancelled);
        t.select({0});
        t.find<QPushButton>("remove_btn")->click();
        // With the row goes its staging folder, and just the three user-visible files remain.
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
    }

    // Each row gives a way for the stored path to be unusable and the words the message has to
    // contain, so the user learns what is wrong and not merely that something is.
    void unusable_cookie_file_is_named_before_the_engine_runs_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("garbage") << QStringLiteral("garbage")
                                 << QStringLiteral("not in the Netscape cookie format");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("is a folder");
        QTest::newRow("pipe") << QStringLiteral("pipe") << QStringLiteral("not a regular file");
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("does not exist");
    }

    void unusable_cookie_file_is_named_before_the_engine_runs() {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QTemporaryDir out;
        const QString cookies = dir.filePath(QStringLiteral("cookies.txt"));
        // The "missing" row matches none of these branches: nothing is created, and the path
        // points nowhere.
        if (kind == QLatin1String("garbage"))
            fixtures::write_file(cookies, "\x01\x02 this is no cookie file\n");
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(cookies));
        else if (kind == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(cookies).constData(), 0600), 0);
        QSettings settings(QStringLiteral("Orvella IT Solutions"), QStringLiteral("Orvella Media Toolkit"));
        settings.setValue(QStringLiteral("cookie_path"), cookies);
        settings.sync();
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        const QString url = _server->url(QStringLiteral("clip.mp4"));

        // Info is tried first. It uses the cookie file too, so it must refuse with the same box as
        // Start and must not leave the page busy.
        t.find<QLineEdit>("url_input")->setText(url);
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        t.find<QPushButton>("info_btn")->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Cookie file"));
        QVERIFY2(box->text.contains(problem) && box->text.contains(cookies), qPrintable(box->text));
        QCOMPARE(t.status(), box->text);
        QVERIFY(!t.page.busy());

        box = fixtures::answer_next_box(QMessageBox::Ok);
        t.start()->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Cookie file"));
        QCOMPARE(t.status(), box->text);
        QVERIFY(!t.page.busy());
        QVERIFY(t.start()->isEnabled());
        // Info queued nothing; this one row comes from Start, which had taken the address in
        // before it refused.
        QCOMPARE(t.queued().size(), 1);
        QVERIFY(t.records().isEmpty());
        QVERIFY(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    // A regular file where the per-user folder should be: Start says so and what it means.
    void unusable_settings_folder_is_named_at_start() {
        QTemporaryDir dir;
        QTemporaryDir out;
        const QString blocked =
            fixtures::write_file(dir.filePath(QStringLiteral("orvella-media-toolkit")), "x");
        HistoryStore history{blocked};
        // History and tracker are declared before the page that refers to them, so they are
        // destroyed after it.
        WorkerTracker tracker;
        DownloaderPage page{history, tracker};
        page.findChild<QLineEdit*>(QStringLiteral("dir_input"))->setText(out.path());
        page.findChild<QCheckBox*>(QStringLiteral("skip_dup_chk"))->setChecked(true);
        page.findChild<QLineEdit*>(QStringLiteral("url_input"))
            ->setText(_server->url(QStringLiteral("clip.mp4")));
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        page.findChild<QPushButton*>(QStringLiteral("primaryButton"))->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Settings folder"));
        QVERIFY2(box->text.contains(blocked) && box->text.contains(QStringLiteral("file of that name")),
                 qPrintable(box->text));
        QVERIFY(!page.busy());
        QVERIFY(page.findChild<QPushButton*>(QStringLiteral("primaryButton"))->isEnabled());
        QVERIFY(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        // Any worker still running is given up to 5 seconds to end before the page and the tracker
        // are destroyed.
        tracker.stop_all(5000);
    }

    // Covers the scheduler with three places for five addresses: filling the places, taking one
    // item out while waiting and one while running, refilling the free place, and ending
    // everything together.
    void parallel_batch_runs_three_engines_and_goes_on_after_a_removal() {
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.find<QSpinBox>("parallel_spin")->setValue(3);
        QStringList addresses;
        for (int i = 1; i <= 5; ++i) {
            const QString name = QStringLiteral("par%1.mp4").arg(i);
            // An address can be in the queue once, so five copies with different names are needed.
            // They are served under slow/ so that they are still running when the rows are
            // removed.
            QFile::copy(_root.filePath(QStringLiteral("long.mp4")), _root.filePath(name));
            addresses << _server->url(QStringLiteral("slow/") + name);
        }
        t.page.drop(*fixtures::text_mime(addresses.join(QLatin1Char('\n'))));
        t.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::engine_children().size(), 3, 30000);
        // The first number counts ended items, the second those in the batch. With five addresses
        // and three places, rows 3 and 4 are still waiting.
        QCOMPARE(t.status(), QStringLiteral("[0/5] 3 running\u2026"));
        // A speed in the row's text shows that the engine has sent real progress and not only been
        // started.
        QTRY_VERIFY_WITH_TIMEOUT(t.state(0).contains(QStringLiteral("/s")), 60000);
        QVERIFY2(t.state(0).startsWith(QStringLiteral("Downloading ")), qPrintable(t.state(0)));
        QVERIFY(t.state(0).contains(QLatin1Char('%')));
        QCOMPARE(t.state(3), QStringLiteral("Waiting"));

        // A waiting address removed leaves the batch; a running one is stopped and kept, cancelled,
        // and the next waiting address takes its place.
        t.select({4});
        QTest::keyClick(t.view(), Qt::Key_Delete);
        QCOMPARE(t.queued().size(), 4);
        t.select({1});
        t.find<QPushButton>("remove_btn")->click();
        QCOMPARE(t.state_of(1), ItemState::Cancelled);
        QTRY_COMPARE_WITH_TIMEOUT(t.state_of(3), ItemState::Downloading, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::engine_children().size(), 3, 10000);
        // The batch shrinks to 4 because the waiting address left it. The stopped one still
        // belongs to it and counts as ended, which gives 1/4, and the free place has been filled,
        // so 3 run again.
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("[1/4] 3 running\u2026"), 10000);
        QVERIFY(t.page.busy());

        // Cancel ends every engine at once.
        QSignalSpy finished(&t.page, &Page::run_finished);
        t.cancel()->click();
        QCOMPARE(t.status(), QStringLiteral("Cancelled."));
        // The signal comes within the click and once, not once for each of the three engines.
        QCOMPARE(finished.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::engine_children().size(), 0, 3000);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(t.state_of(row), ItemState::Cancelled);
        QVERIFY(t.records().isEmpty());
        for (int i = 1; i <= 5; ++i)
            QFile::remove(_root.filePath(QStringLiteral("par%1.mp4").arg(i)));
    }

    // Two pages on one config folder stand for two starts of the program. The first is destroyed
    // in the middle of a transfer, and the second has to find the item, mark it as interrupted and
    // continue its partial file.
    void restart_restores_an_interrupted_item_and_resumes_it() {
        QTemporaryDir out;
        QTemporaryDir config;
        // Throttled from the first byte only, so the resumed rest comes at once.
        const QString address = _server->url(QStringLiteral("lag/clip.mp4"));
        // The server keeps its list of range requests for the whole run, so the number already
        // there is noted and skipped when the second run is checked.
        const qsizetype ranges_before = _server->range_starts(QStringLiteral("/lag/clip.mp4")).size();
        {
            PageUnderTest first(config.path());
            first.find<QLineEdit>("dir_input")->setText(out.path());
            first.find<QCheckBox>("skip_dup_chk")->setChecked(false);
            // The engine's own transfer continues a partial file byte for byte (aria2c only by its pieces).
            first.find<QCheckBox>("aria2c_chk")->setChecked(false);
            // The failing address comes first, so by the time the second one downloads, the queue
            // holds a failed and a running item to save.
            first.type(_server->url(QStringLiteral("missing.mp4")));
            first.type(address);
            first.start()->click();
            QTRY_COMPARE_WITH_TIMEOUT(first.state_of(1), ItemState::Downloading, 60000);
            QCOMPARE(first.state_of(0), ItemState::Failed);
            // Part of the file is in its staging folder when the program ends, the engine still at work.
            QTRY_VERIFY_WITH_TIMEOUT(fixtures::bytes_under(out.path()) > 8192, 60000);
        }
        // Read as plain JSON instead of through the page, to pin the format on disk: the item
        // still says "downloading", because the program ended before it could write anything else.
        QFile file(config.filePath(QStringLiteral("queue.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(saved.value(QStringLiteral("version")).toInt(), 1);
        const QJsonArray items = saved.value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(1).toObject().value(QStringLiteral("url")).toString(), address);
        QCOMPARE(items.at(1).toObject().value(QStringLiteral("state")).toString(),
                 QStringLiteral("downloading"));
        QVERIFY(
            items.at(0).toObject().value(QStringLiteral("error")).toString().contains(QStringLiteral("404")));

        PageUnderTest again(config.path());
        QCOMPARE(again.queued(), QStringList({_server->url(QStringLiteral("missing.mp4")), address}));
        QCOMPARE(again.state_of(0), ItemState::Failed);
        QVERIFY(again.state(0).contains(QStringLiteral("404")));
        // "downloading" in the file cannot be true for a program that has just started, so the row
        // is shown as interrupted instead.
        QCOMPARE(again.state_of(1), ItemState::Interrupted);
        QCOMPARE(again.status(), QStringLiteral("Ready."));
        again.find<QLineEdit>("dir_input")->setText(out.path());
        again.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        again.start()->click();
        // 1/1 and not 1/2: while an interrupted item is there to run, Start leaves the failed one
        // alone.
        QTRY_COMPARE_WITH_TIMEOUT(again.status(), QStringLiteral("Queue finished: 1/1 completed."), 60000);
        const QStringList files = QDir(out.path()).entryList({QStringLiteral("clip*.mp4")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        // Equal sizes show that the rest was joined to the partial file without a gap or an
        // overlap.
        QCOMPARE(QFileInfo(out.filePath(files.first())).size(),
                 QFileInfo(_root.filePath(QStringLiteral("clip.mp4"))).size());
        // The second run asked only for the rest of the file, not for it again from its first byte.
        const QList<qint64> starts =
            _server->range_starts(QStringLiteral("/lag/clip.mp4")).mid(ranges_before);
        // The last request of this run must begin beyond byte 0. An empty list would mean that the
        // server was never asked for a range at all.
        QVERIFY2(!starts.isEmpty() && starts.last() > 0, "the second run started from the first byte");
        // The resumed item stays, finished, below the failed one.
        QCOMPARE(again.queued(), QStringList({_server->url(QStringLiteral("missing.mp4")), address}));
        QCOMPARE(again.state_of(1), ItemState::Done);
    }

    // One user logged in twice: two windows with one home. An item the other window downloads
    // (it holds the item's staging folder) is shown as such and left alone; once that window
    // has let go, Start runs it.
    void an_item_running_in_another_window_is_left_alone() {
        QTemporaryDir out;
        QTemporaryDir config;
        const QString address = _server->url(QStringLiteral("slow/clip.mp4"));
        const QString staging = out.filePath(QStringLiteral(".orvella-download-other1"));
        QueueItem running;
        running.url = address;
        running.state = ItemState::Downloading;
        running.percent = 40;
        running.staging = staging;
        // The queue file is written as the other window would have left it: an item at 40 percent
        // with its staging folder.
        QVERIFY(queue_save(config.filePath(QStringLiteral("queue.json")), {running}));
        QProcess other;
        // A separate process is needed to hold the staging folder as another window would. The
        // test waits for its READY line, because before that the folder may not be held yet.
        other.start(QStringLiteral(ORVELLA_TEST_CHILD), {QStringLiteral("stage"), staging});
        QVERIFY(other.waitForStarted(10000));
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("READY"));
        fixtures::write_file(staging + QStringLiteral("/NA/clip.mp4.part"), "the other window's bytes");

        PageUnderTest t(config.path());
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.start()->click();
        // Start notices that the folder is held and gives the item up. The batch then ends without
        // having run anything.
        QTRY_COMPARE_WITH_TIMEOUT(t.state_of(0), ItemState::Elsewhere, 30000);
        QCOMPARE(t.state(0), QStringLiteral("Running in another window"));
        QTRY_VERIFY_WITH_TIMEOUT(!t.page.busy(), 30000);
        QCOMPARE(fixtures::processes_with_arg(address), 0); // no engine was started for it
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
        QFile partial(staging + QStringLiteral("/NA/clip.mp4.part"));
        QVERIFY(partial.open(QIODevice::ReadOnly));
        // The partial file must be untouched to the last byte, since the other window would still
        // be writing to it.
        QCOMPARE(partial.readAll(), QByteArray("the other window's bytes"));
        partial.close();
        QVERIFY(t.records().isEmpty());

        // The other window ends (its download gone with it): Start runs the item here.
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(10000));
        // The made-up bytes are no real part of the clip. Left in place, a resumed download could
        // take them for its beginning.
        QVERIFY(QFile::remove(staging + QStringLiteral("/NA/clip.mp4.part")));
        t.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 120000);
        QCOMPARE(QFileInfo(out.filePath(QStringLiteral("clip.mp4"))).size(),
                 QFileInfo(_root.filePath(QStringLiteral("clip.mp4"))).size());
        // Once the item is finished, its staging folder is removed, even though another window had
        // made it.
        QVERIFY(!QFileInfo::exists(staging));
    }

    // The rows range from text that does not parse to a valid list with one bad item. The last is
    // the case where part of the queue can still be saved.
    void damaged_queue_file_is_kept_aside_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("{\"version\": 1, \"items\": [");
        QTest::newRow("another version") << QByteArray("{\"version\": 2, \"items\": []}");
        QTest::newRow("not UTF-8") << QByteArray(
            "{\"version\": 1, \"items\": [{\"url\": \"https://a.example/\xff\"}]}");
        QTest::newRow("items not a list") << QByteArray("{\"version\": 1, \"items\": {}}");
        QTest::newRow("an item without address")
            << QByteArray("{\"version\": 1, \"items\": [{\"state\": \"waiting\"}, "
                          "{\"url\": \"https://a.example/kept\", \"state\": \"waiting\"}]}");
    }

    void damaged_queue_file_is_kept_aside() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir config;
        fixtures::write_file(config.filePath(QStringLiteral("queue.json")), bytes);
        PageUnderTest t(config.path());
        QCOMPARE(t.status(),
                 QStringLiteral("The saved queue could not be read; it was kept as queue.json.bak."));
        QFile aside(config.filePath(QStringLiteral("queue.json.bak")));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // The copy must be byte for byte the damaged file, so that whatever is in it can still be
        // recovered by hand.
        QCOMPARE(aside.readAll(), bytes);
        // The usable part is shown and the file is whole again.
        QCOMPARE(t.queued(), QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("an item"))
                                 ? QStringList{QStringLiteral("https://a.example/kept")}
                                 : QStringList());
        // The page has already written the repaired queue back; otherwise the next start would
        // meet the same damage.
        QCOMPARE(queue_load(config.filePath(QStringLiteral("queue.json"))).damaged, false);
        // Told once: the next start finds a sound file.
        PageUnderTest again(config.path());
        QCOMPARE(again.status(), QStringLiteral("Ready."));
        // A second copy would be named with .1 at the end. Its absence shows that the next start
        // did not put the file aside again.
        QVERIFY(!QFileInfo::exists(config.filePath(QStringLiteral("queue.json.bak.1"))));
    }

    // The range is 1 to 4. Values outside go to the nearer end, so -3 and 0 give 1 and 9 gives 4;
    // text that is no number also gives 1.
    void parallel_setting_is_clamped_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("absent") << QVariant() << 1;
        QTest::newRow("below") << QVariant(0) << 1;
        QTest::newRow("negative") << QVariant(-3) << 1;
        QTest::newRow("in range") << QVariant(3) << 3;
        QTest::newRow("above") << QVariant(9) << 4;
        QTest::newRow("not a number") << QVariant(QStringLiteral("many")) << 1;
    }

    void parallel_setting_is_clamped() {
        QFETCH(QVariant, stored);
        QFETCH(int, shown);
        QSettings settings;
        // The invalid QVariant stands for a setting that was never stored, so nothing is written
        // for it.
        if (stored.isValid())
            settings.setValue(QStringLiteral("download/parallel"), stored);
        PageUnderTest t;
        auto* spin = t.find<QSpinBox>("parallel_spin");
        QCOMPARE(spin->value(), shown);
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), 4);
        // The new value has to differ from the one shown, because a spin box sends no change
        // signal when its value stays the same, and nothing would be stored.
        spin->setValue(shown == 2 ? 3 : 2);
        QCOMPARE(settings.value(QStringLiteral("download/parallel")).toInt(), spin->value());
    }

    // Ctrl+V with focus on any control of the page but a text field adds the clipboard's addresses.
    void ended_rows_wait_again_however_the_address_comes_data() {
        QTest::addColumn<QString>("way");
        // One row for each way an address can come in; the test picks its steps by these words,
        // and the last one falls to its final else branch.
        for (const char* way : {"typed", "pasted", "dropped text", "dropped file", "dropped address"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }

    // An address added again sets its failed or finished row back to waiting, whichever way it
    // comes in.
    void ended_rows_wait_again_however_the_address_comes() {
        QFETCH(QString, way);
        QTemporaryDir config;
        const QStringList states = {QStringLiteral("failed"), QStringLiteral("done"),
                                    QStringLiteral("skipped"), QStringLiteral("cancelled")};
        QJsonArray items;
        QStringList urls;
        // One address for each state in which a row has ended, named after that state. The file is
        // written by hand, so no download is needed to get there.
        for (const QString& state : states) {
            urls << QStringLiteral("https://example.org/") + state;
            items.append(QJsonObject{{QStringLiteral("url"), urls.last()}, {QStringLiteral("state"), state}});
        }
        fixtures::write_file(
            config.filePath(QStringLiteral("queue.json")),
            QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("items"), items}})
                .toJson());
        PageUnderTest t(config.path());
        // First the starting point is confirmed: four rows, loaded with their ended states and in
        // the order of the file.
        QCOMPARE(t.queued(), urls);
        QCOMPARE(t.state_of(0), ItemState::Failed);
        QCOMPARE(t.state_of(1), ItemState::Done);
        const QString text = urls.join(QLatin1Char('\n'));
        QTemporaryDir dir;
        if (way == QLatin1String("typed")) {
            for (const QString& url : std::as_const(urls))
                t.type(url);
        } else if (way == QLatin1String("pasted")) {
            QGuiApplication::clipboard()->setText(text);
            QTest::keySequence(t.view(), QKeySequence::Paste);
        } else if (way == QLatin1String("dropped text")) {
            QVERIFY(t.page.drop(*fixtures::text_mime(text)));
        } else if (way == QLatin1String("dropped file")) {
            const QString list =
                fixtures::write_file(dir.filePath(QStringLiteral("urls.txt")), text.toUtf8());
            QVERIFY(t.page.drop(*fixtures::urls_mime({QUrl::fromLocalFile(list)})));
        } else {
            // Dropped one at a time, because of several addresses in one drop only the first is
            // taken.
            for (const QString& url : std::as_const(urls))
                QVERIFY(t.page.drop(*fixtures::urls_mime({QUrl(url)})));
        }
        // Same addresses in the same order: the rows were reused in place, with none added and
        // none moved to the end.
        QCOMPARE(t.queued(), urls);
        for (int row = 0; row < urls.size(); ++row)
            QCOMPARE(t.state_of(row), ItemState::Waiting);
    }

    void paste_anywhere_on_the_page() {
        PageUnderTest t;
        t.page.show();
        // Shortcuts and focus work only in an active window, so the page is shown and activated
        // before any key is sent.
        QApplication::setActiveWindow(&t.page);
        QVERIFY(QTest::qWaitForWindowActive(&t.page));
        QGuiApplication::clipboard()->setText(
            QStringLiteral("https://example.org/p1\nhttps://example.org/p2"));
        auto* check = t.find<QCheckBox>("audio_only_chk");
        // The focus is on a check box, which has no paste of its own, so the key press has to be
        // handled by the page.
        check->setFocus();
        QTest::keySequence(check, QKeySequence::Paste);
        QCOMPARE(t.queued(), QStringList({QStringLiteral("https://example.org/p1"),
                                          QStringLiteral("https://example.org/p2")}));
        QCOMPARE(t.status(), QStringLiteral("Added 2 URL(s) to queue."));
        // In the address field, paste is the field's own.
        QGuiApplication::clipboard()->setText(QStringLiteral("https://example.org/typed"));
        auto* input = t.find<QLineEdit>("url_input");
        input->setFocus();
        QTest::keySequence(input, QKeySequence::Paste);
        QCOMPARE(input->text(), QStringLiteral("https://example.org/typed"));
        // Still the two rows from before: the text went into the field and was not queued as well.
        QCOMPARE(t.queued().size(), 2);
    }

    void queue_keys_menu_and_moves() {
        PageUnderTest t;
        QGuiApplication::clipboard()->setText(QStringLiteral(
            "# saved\nhttps://example.org/1 https://example.org/2\nword https://example.org/3\n"));
        // The paste skips the # line and the loose word and takes three addresses, the same
        // reading as for dropped text.
        t.view()->setFocus();
        QTest::keySequence(t.view(), QKeySequence::Paste);
        QCOMPARE(t.queued(), QStringList({QStringLiteral("https://example.org/1"),
                                          QStringLiteral("https://example.org/2"),
                                          QStringLiteral("https://example.org/3")}));
        QCOMPARE(t.status(), QStringLiteral("Added 3 URL(s) to queue."));

        // Waiting rows can be dragged to a new place.
        auto* view = t.view();
        QVERIFY(t.model()->flags(t.model()->index(2, 0)).testFlag(Qt::ItemIsDragEnabled));
        // Moving row 2 to position 0 turns 1, 2, 3 into 3, 1, 2.
        emit qobject_cast<QueueView*>(view)->rows_dropped({2}, 0);
        QCOMPARE(t.line(0), QStringLiteral("https://example.org/3"));
        // The target is counted in the order before the move, so 3 means after the last row. Rows
        // 0 and 1 keep their order as they go there: 3, 1, 2 becomes 2, 3, 1.
        emit qobject_cast<QueueView*>(view)->rows_dropped({0, 1}, 3);
        QCOMPARE(t.queued(), QStringList({QStringLiteral("https://example.org/2"),
                                          QStringLiteral("https://example.org/3"),
                                          QStringLiteral("https://example.org/1")}));

        // The context menu: Copy address of the selection; Retry only for rows that can be retried.
        auto* copy = view->findChild<QAction*>(QStringLiteral("queue_copy_action"));
        auto* retry = view->findChild<QAction*>(QStringLiteral("queue_retry_action"));
        auto* open = view->findChild<QAction*>(QStringLiteral("queue_open_folder_action"));
        auto* remove = view->findChild<QAction*>(QStringLiteral("queue_remove_action"));
        QVERIFY(copy && retry && open && remove);
        QVERIFY(view->actions().contains(copy));
        QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
        // Rows 0 and 2 are both waiting, so there is nothing to retry and no folder to open, and
        // those two actions are disabled.
        t.select({0, 2});
        QVERIFY(copy->isEnabled());
        QVERIFY(!retry->isEnabled());
        QVERIFY(!open->isEnabled());
        copy->trigger();
        // The addresses are copied in row order, one per line, which the page can read back when
        // they are pasted.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("https://example.org/2\nhttps://example.org/1"));
        remove->trigger();
        QCOMPARE(t.queued(), QStringList{QStringLiteral("https://example.org/3")});
        QCOMPARE(QFileInfo(t.config.filePath(QStringLiteral("queue.json"))).exists(), true);
        // The queue is saved on each removal and not only at the end of the program: one item is
        // left on disk while the page is still open.
        QCOMPARE(queue_load(t.config.filePath(QStringLiteral("queue.json"))).items.size(), 1);
    }

    // Covers the three outcomes of Info: no address, a result and an engine error. Meanwhile the
    // page counts as busy and Start is locked.
    void info_preview() {
        PageUnderTest t;
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        t.find<QPushButton>("info_btn")->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("No URL"));

        t.find<QLineEdit>("url_input")->setText(_server->url(QStringLiteral("hls/master.m3u8")));
        t.find<QPushButton>("info_btn")->click();
        // The button shows dots while the details are fetched. Its return to "Info" is what the
        // tests wait for as the sign that the answer has arrived.
        QCOMPARE(t.find<QPushButton>("info_btn")->text(), QStringLiteral("..."));
        QVERIFY(!t.start()->isEnabled());
        QVERIFY(t.page.busy());
        QCOMPARE(t.status(), QStringLiteral("Fetching info..."));
        QTRY_COMPARE_WITH_TIMEOUT(t.find<QPushButton>("info_btn")->text(), QStringLiteral("Info"), 60000);
        auto* info = t.find<QLabel>("info_box");
        QVERIFY(!info->isHidden());
        QVERIFY2(info->text().startsWith(QStringLiteral("<b>master</b><br>")), qPrintable(info->text()));
        QVERIFY(info->text().contains(QStringLiteral("Video mode. Resolution: up to 720p")));
        // The result is below the options: the status line says where to look.
        QCOMPARE(t.status(), QStringLiteral("Ready. Info below."));
        QVERIFY(t.start()->isEnabled());
        // Info only looks: the address stays in the field, ready for Start.
        QCOMPARE(t.find<QLineEdit>("url_input")->text(), _server->url(QStringLiteral("hls/master.m3u8")));

        // A failure shows the engine's text, escaped, in red.
        t.find<QLineEdit>("url_input")->setText(_server->url(QStringLiteral("nothing.mp4")));
        t.find<QPushButton>("info_btn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.find<QPushButton>("info_btn")->text(), QStringLiteral("Info"), 60000);
        QVERIFY(info->text().startsWith(QStringLiteral("<span style='color:#a62929;'>Error: ERROR:")));
        // The hint follows the engine's own text and is the same explanation that a failed row in
        // the queue gives.
        QVERIFY(info->text().contains(QStringLiteral("<i>Hint: The address was not found (404)")));
        QCOMPARE(t.status(), QStringLiteral("Ready. Info below."));
    }

    // What the box says comes from the address itself: the heights of a stream's variants (not
    // the name of its audio rendition), and for a file served as it is, its length from the
    // server and its duration and height from the head of the file where ffprobe can read it.
    void info_box_says_what_it_knows_data() {
        // Each path is fetched with the audio switch as given; the box must contain each text of
        // one list and none of the other. %size is filled in by the test, because the size of the
        // generated media is not known here.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addRow("stream, video") << QStringLiteral("hls/english.m3u8") << false
                                       << QStringList{QStringLiteral("Format: 480p &nbsp;|&nbsp; "),
                                                      QStringLiteral("<br>Resolutions: 480p, 240p")}
                                       << QStringList{QStringLiteral("English")};
        QTest::addRow("stream, audio")
            << QStringLiteral("hls/english.m3u8") << true << QStringList{QStringLiteral("Audio-only mode")}
            << QStringList{QStringLiteral("English"), QStringLiteral("Resolutions")};
        QTest::addRow("file") << QStringLiteral("long.mp4") << false
                              << QStringList{QStringLiteral("Length: 0m30s &nbsp;|&nbsp; "),
                                             QStringLiteral("Format: 240p &nbsp;|&nbsp; "),
                                             QStringLiteral("Est. size: <b>%size</b>")}
                              << QStringList{QStringLiteral("Resolutions"), QStringLiteral("unknown")};
        QTest::addRow("file, audio") << QStringLiteral("long.mp4") << true
                                     << QStringList{QStringLiteral("Length: 0m30s &nbsp;|&nbsp; "),
                                                    QStringLiteral("Est. size: <b>%size</b>")}
                                     << QStringList{QStringLiteral("Resolutions"), QStringLiteral("unknown")};
        QTest::addRow("file ffprobe cannot read")
            << QStringLiteral("notes.mp4") << false
            << QStringList{QStringLiteral("Format: mp4 &nbsp;|&nbsp; "),
                           QStringLiteral("Est. size: <b>%size</b>")}
            << QStringList{QStringLiteral("Length:"), QStringLiteral("unknown")};
    }
    // The stream case needs a playlist with a named audio rendition, so one is made from the
    // generated master. The file cases use the media as it is, plus one file with content that is
    // no media.
    void info_box_says_what_it_knows() {
        QFETCH(QString, path);
        QFETCH(bool, audio);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // A master whose audio rendition has a name, as sites give them.
        QFile master(_root.filePath(QStringLiteral("hls/master.m3u8")));
        QVERIFY(master.open(QIODevice::ReadOnly));
        QByteArray named = master.readAll();
        named.replace(QByteArray(",NAME=\"audio_2\","), QByteArray(",NAME=\"English\",LANGUAGE=\"en\","));
        // The last variant is the audio-only one, and the playlist is cut just before it. The
        // check after this confirms that it has no RESOLUTION, so a video variant is not cut off
        // by mistake.
        const qsizetype only_audio = named.lastIndexOf("#EXT-X-STREAM-INF");
        QVERIFY(only_audio > 0 && named.indexOf("RESOLUTION", only_audio) < 0);
        fixtures::write_file(_root.filePath(QStringLiteral("hls/english.m3u8")), named.left(only_audio));
        // 200000 bytes of the letter x carry a video's name but nothing ffprobe can read, so the
        // length and the height have to be left out and only the size is known.
        fixtures::write_file(_root.filePath(QStringLiteral("notes.mp4")), QByteArray(200'000, 'x'));
        const double bytes = static_cast<double>(QFileInfo(_root.filePath(path)).size());
        // The size is in units of 1048576 bytes with one decimal: 200000 bytes are 0.19 of that
        // and appear as "0.2 MB".
        for (QString& text : present)
            text.replace(QStringLiteral("%size"),
                         QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB"));

        PageUnderTest t;
        t.find<QCheckBox>("audio_only_chk")->setChecked(audio);
        // No limit on the resolution, so the box describes the source itself and not what a 720p
        // limit would leave of it.
        t.find<QComboBox>("res_combo")->setCurrentText(QStringLiteral("Best (no limit)"));
        t.find<QLineEdit>("url_input")->setText(_server->url(path));
        t.find<QPushButton>("info_btn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.find<QPushButton>("info_btn")->text(), QStringLiteral("Info"), 60000);
        const QString text = t.find<QLabel>("info_box")->text();
        for (const QString& part : std::as_const(present))
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in ") + text));
        for (const QString& part : std::as_const(absent))
            QVERIFY2(!text.contains(part), qPrintable(part + QStringLiteral(" in ") + text));
    }

    // The estimate is of the options set when Info was pressed: changing them says so, and
    // setting them back takes the note away.
    void info_estimate_marked_out_of_date() {
        PageUnderTest t;
        auto* audio = t.find<QCheckBox>("audio_only_chk");
        auto* res = t.find<QComboBox>("res_combo");
        auto* info = t.find<QLabel>("info_box");
        const QString note = QStringLiteral("Estimated for other options than those set now");
        t.find<QLineEdit>("url_input")->setText(_server->url(QStringLiteral("clip.mp4")));
        t.find<QPushButton>("info_btn")->click();
        // Changed while the details are fetched: the result is already out of date when it comes.
        res->setCurrentText(QStringLiteral("480p"));
        QTRY_COMPARE_WITH_TIMEOUT(t.find<QPushButton>("info_btn")->text(), QStringLiteral("Info"), 60000);
        QVERIFY2(info->text().contains(note), qPrintable(info->text()));
        res->setCurrentText(QStringLiteral("720p"));
        QVERIFY2(!info->text().contains(note), qPrintable(info->text()));
        QVERIFY(info->text().contains(QStringLiteral("Video mode. Resolution: up to 720p")));
        // Mode, resolution and container each count as a change. The steps here go through them
        // one by one, returning to the estimated state between them.
        audio->setChecked(true);
        QVERIFY(info->text().contains(note));
        audio->setChecked(false);
        QVERIFY(!info->text().contains(note));
        t.find<QComboBox>("container_combo")->setCurrentText(QStringLiteral("mkv"));
        QVERIFY(info->text().contains(note));
        // A failure estimates nothing: no note follows it.
        t.find<QLineEdit>("url_input")->setText(_server->url(QStringLiteral("nothing.mp4")));
        t.find<QPushButton>("info_btn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.find<QPushButton>("info_btn")->text(), QStringLiteral("Info"), 60000);
        audio->setChecked(true);
        QVERIFY(info->text().startsWith(QStringLiteral("<span style='color:#a62929;'>Error: ")));
        QVERIFY(!info->text().contains(note));
    }

private:
    // Declared before the server that reads from it, and so destroyed after it.
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

// The page needs widgets, so this main() makes a QApplication. The moc output follows because the
// test class is declared in this .cpp file.
QTEST_MAIN(TestDownloaderPage)
#include "test_downloader_page.moc"
