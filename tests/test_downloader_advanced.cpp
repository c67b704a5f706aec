/*
 * Drives a downloader page through its widgets and checks what it shows, stores and downloads,
 * with the folded advanced section at the centre. A typical test puts values in QSettings, builds
 * a PageUnderTest, changes widgets by object name, presses Start and waits on the status line. The
 * media come from a local server over one temporary folder, filled once before the tests.
 * QSettings is wiped before each test function and data row, so what a second page shows was
 * stored by the first. Message boxes hold up the click that raises them, so the helper that
 * answers is armed before that click.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include "core/engine/engine.h"
#include "core/engine/engine_health.h"
#include "core/engine/js_runtime.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/download_queue.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "fixtures/dialogs.h"
#include "fixtures/downloader_page.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/util.h"
#include "fixtures/widgets.h"
#include "gui/pages/downloader_page.h"

using namespace orvella;
using fixtures::PageUnderTest;

namespace {

// Clicks the button labelled `text` (or Cancel when `text` is empty) on the next message box, and
// tells what the box said.
std::shared_ptr<QString> answer_next_box_with(const QString& text) {
    // The text is shared between the caller and the timer's lambda, so it outlives the timer. It
    // stays empty until a box has been met, which lets a caller wait for it with
    // QTRY_VERIFY(!said->isEmpty()).
    auto said = std::make_shared<QString>();
    auto* timer = new QTimer();
    timer->setInterval(20);
    // A modal box runs its own event loop inside the click that opened it, so the test cannot go
    // on to answer it. The timer still fires in that inner loop and does the answering, which is
    // why this helper has to be called before the click.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, said, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box is up yet, or another kind of dialog is on top: look again in 20 ms.
        if (box == nullptr)
            return;
        // Stopped before the button is clicked, as the click can open a further box and this
        // helper answers only one. deleteLater leaves the timer alive until its own slot has
        // returned.
        timer->stop();
        timer->deleteLater();
        *said = box->text();
        // The text is stored before any click, since the click may let the test run on. An empty
        // `text` is matched by the standard Cancel button, whatever its label says; otherwise the
        // label must match exactly.
        for (QAbstractButton* b : box->buttons()) {
            if (text.isEmpty() ? box->standardButton(b) == QMessageBox::Cancel : b->text() == text) {
                b->click();
                return;
            }
        }
        *said += QStringLiteral(" [no such button]");
        // Without the wanted button the box is closed anyway, so the test does not hang in it. The
        // marker added to the text shows in the failure message of a caller that prints it.
        box->reject();
    });
    timer->start();
    return said;
}

// A change of every format, audio and advanced option, in an order the page takes them in.
QStringList audio_choices() {
    // Each entry is an object name and a value, parted at the first "=". Audio mode comes first
    // because the loudness choice is disabled in video mode, and the levelling mode comes before
    // loudness_spin and album_gain_chk because those two are disabled while the mode is Off.
    return {QStringLiteral("audio_only_chk=true"),
            QStringLiteral("container_combo=m4a"),
            QStringLiteral("bitrate_combo=256"),
            QStringLiteral("embed_meta_chk=false"),
            QStringLiteral("embed_thumb_chk=true"),
            QStringLiteral("skip_dup_chk=false"),
            QStringLiteral("clean_chk=false"),
            QStringLiteral("cookies_browser_chk=true"),
            QStringLiteral("subs_chk=true"),
            QStringLiteral("subs_langs_input=en, de"),
            QStringLiteral("chapters_chk=true"),
            QStringLiteral("split_chapters_chk=true"),
            QStringLiteral("sponsorblock_combo=Remove segments"),
            QStringLiteral("range_input=1:30-2:45"),
            QStringLiteral("rate_limit_input=2M"),
            QStringLiteral("loudness_mode_combo=Level the audio (re-encode)"),
            QStringLiteral("loudness_spin=-16.5"),
            QStringLiteral("album_gain_chk=true")};
}

} // namespace

// Qt Test calls the private slots by name: initTestCase once, init before each test function and
// data row, and a slot ending in _data to fill the table of the test it is named after. A new test
// is simply another private slot here.
class TestDownloaderAdvanced : public QObject {
    Q_OBJECT

private slots:
    // The organisation and application names must be set before the first QSettings(), as its
    // default constructor picks the store by them. The server is started before the chapter page
    // is written, because the page carries the server's addresses.
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
        // long.mp4 has to reach well past ten seconds, as one test cuts 0:04-0:10 out of it and
        // tells the part from the whole by its length. song.mp3 is four seconds long to agree with
        // the PT4S and the two chapters, 0 to 2 and 2 to 4, that the page below declares.
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("long.mp4")), 20.0, QString(),
                                     QStringLiteral("160x120"), 10));
        QVERIFY(fixtures::make_tone(_root.filePath(QStringLiteral("song.mp3")), 4.0));
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        // A page whose structured data names two chapters of its media.
        const QByteArray page =
            "<html><head><title>x</title><script "
            "type=\"application/ld+json\">{\"@context\":\"https://schema.org\","
            "\"@type\":\"VideoObject\",\"name\":\"Song Page\",\"description\":\"d\",\"uploadDate\":"
            "\"2024-01-01\",\"duration\":\"PT4S\",\"contentUrl\":\"" +
            _server->url(QStringLiteral("song.mp3")).toUtf8() +
            "\",\"hasPart\":[{\"@type\":\"Clip\",\"name\":\"One\",\"startOffset\":0,\"endOffset\":2,"
            "\"url\":\"" +
            _server->url(QStringLiteral("chapters.html?t=0")).toUtf8() +
            "\"},{\"@type\":\"Clip\",\"name\":\"Two\",\"startOffset\":2,\"endOffset\":4,\"url\":\"" +
            _server->url(QStringLiteral("chapters.html?t=2")).toUtf8() +
            "\"}]}</script></head><body></body></html>";
        // The file is closed, and its buffer written out, when this local goes out of scope at the
        // end of the method, before a test asks the server for the page.
        QFile file(_root.filePath(QStringLiteral("chapters.html")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(page), page.size());
    }

    // A test that needs stored settings writes them in its own body, after this has run and before
    // it builds its page.
    void init() { QSettings().clear(); }

    // Three pages are built in turn. The first is destroyed at the end of its block, so the second
    // can know only from the settings that the section was left open.
    void advanced_section_folded_and_remembered() {
        {
            PageUnderTest t;
            // isHidden() tells whether the widget itself was hidden. isVisible() would also be
            // false for an open section in a page that is not on screen.
            QVERIFY(t.find<QWidget>("advanced_box")->isHidden());
            for (const char* name : {"subs_chk", "chapters_chk", "split_chapters_chk", "album_gain_chk"})
                QVERIFY(!t.find<QCheckBox>(name)->isChecked());
            QCOMPARE(t.find<QComboBox>("loudness_mode_combo")->currentText(), QStringLiteral("Off"));
            QCOMPARE(t.find<QLineEdit>("subs_langs_input")->text(), QStringLiteral("en"));
            QCOMPARE(t.find<QComboBox>("sponsorblock_combo")->currentText(), QStringLiteral("Off"));
            QCOMPARE(t.find<QDoubleSpinBox>("loudness_spin")->value(), -14.0);
            // Levelling is for audio only.
            QVERIFY(!t.find<QComboBox>("loudness_mode_combo")->isEnabled());
            t.find<QCheckBox>("audio_only_chk")->setChecked(true);
            QVERIFY(t.find<QComboBox>("loudness_mode_combo")->isEnabled());
            t.find<QToolButton>("advanced_btn")->click();
            QVERIFY(!t.find<QWidget>("advanced_box")->isHidden());
        }
        // This page is still alive when `closed` is built below, so the folded state has to be
        // saved at the click itself and not when the page goes away.
        PageUnderTest again;
        QVERIFY(!again.find<QWidget>("advanced_box")->isHidden());
        again.find<QToolButton>("advanced_btn")->click();
        PageUnderTest closed;
        QVERIFY(closed.find<QWidget>("advanced_box")->isHidden());
    }

    // The folded section's fields are made when it is first opened; until then its title counts the
    // stored options, and a preset reaches them all the same.
    void advanced_fields_made_on_first_open() {
        // The count on the button, traced: range and loudness tags give 2, leaving audio mode
        // drops the loudness to give 1, the preset clears the range but levels the audio and so
        // gives 1 again, and typing a range at the end gives 2. Audio mode itself is never
        // counted.
        QSettings().setValue(QStringLiteral("download/range"), QStringLiteral("1:30-2:45"));
        QSettings().setValue(QStringLiteral("download/audio_only"), true);
        QSettings().setValue(QStringLiteral("download/loudness_mode"), QStringLiteral("tags"));
        PageUnderTest t;
        auto* button = t.find<QToolButton>("advanced_btn");
        // findChild on the page only looks a widget up, so a null result proves that the field has
        // not been made.
        QCOMPARE(t.page.findChild<QLineEdit*>(QStringLiteral("range_input")), nullptr);
        QCOMPARE(button->text(), QStringLiteral("Advanced (2 on)"));
        // Video mode: levelling does not count.
        t.find<QCheckBox>("audio_only_chk")->setChecked(false);
        QCOMPARE(button->text(), QStringLiteral("Advanced (1 on)"));
        auto* presets = t.find<QComboBox>("preset_combo");
        const int music = presets->findText(QStringLiteral("Music: MP3 320, levelled"));
        QVERIFY(music >= 0);
        // setCurrentIndex does not emit activated(), which QComboBox keeps for a choice made by
        // the user. The test emits it by hand so that the preset is applied as if it had been
        // picked.
        presets->setCurrentIndex(music);
        emit presets->activated(music);
        // The preset clears the range and levels the audio, with no field made for either.
        QCOMPARE(button->text(), QStringLiteral("Advanced (1 on)"));
        QCOMPARE(t.page.findChild<QLineEdit*>(QStringLiteral("range_input")), nullptr);
        // The click makes the fields, which must take the values the preset left in the settings:
        // an empty range and the "level" mode, not the range and "tags" stored at the top.
        button->click();
        auto* range = t.page.findChild<QLineEdit*>(QStringLiteral("range_input"));
        QVERIFY(range);
        // A child of a page that is not shown is never visible, so visibility is asked for only
        // when the page itself is on screen.
        QVERIFY(range->isVisible() || !t.page.isVisible());
        QCOMPARE(range->text(), QString());
        // Made at first open, the template's example says what an empty one gives.
        QCOMPARE(t.page.findChild<QLabel*>(QStringLiteral("name_template_preview"))->text(),
                 QStringLiteral("Names as usual: the title, then the extension."));
        QCOMPARE(t.page.findChild<QComboBox*>(QStringLiteral("loudness_mode_combo"))->currentData(),
                 QVariant(QStringLiteral("level")));
        QCOMPARE(button->text(), QStringLiteral("Advanced (1 on)"));
        // An open end is a valid range and counts as one. The count and the stored value are both
        // checked straight after setText, so the page has to react to the text change itself, not
        // to the field losing focus.
        range->setText(QStringLiteral("0:10-"));
        QCOMPARE(button->text(), QStringLiteral("Advanced (2 on)"));
        QCOMPARE(QSettings().value(QStringLiteral("download/range")).toString(), QStringLiteral("0:10-"));
    }

    // Every option of the page comes back on a new page; the folded section counts those that work.
    void options_persist_data() {
        QTest::addColumn<QStringList>("choices"); // object name = value, set in this order
        QTest::addColumn<QString>("summary");
        // Of these 18 choices 7 are counted, so many of them, such as the container or the
        // bitrate, do not show in the title. The video mode test uses the same list and gets 6, as
        // the loudness choice drops out there.
        QTest::newRow("format, audio and advanced") << audio_choices() << QStringLiteral("Advanced (7 on)");
        // The proxy and the time window work unseen otherwise.
        QTest::newRow("speed and network")
            << QStringList{QStringLiteral("fragments_spin=9"),
                           QStringLiteral("aria2c_chk=false"),
                           QStringLiteral("proxy_input=socks5h://me:pw@127.0.0.1:1080"),
                           QStringLiteral("schedule_chk=true"),
                           QStringLiteral("schedule_from=22:30"),
                           QStringLiteral("schedule_to=05:15")}
            << QStringLiteral("Advanced (2 on)");
    }
    void options_persist() {
        // The first page is given the choices and destroyed; the second is only read. Nothing but
        // the settings links the two, so a value that comes back must have been saved and loaded.
        QFETCH(QStringList, choices);
        QFETCH(QString, summary);
        {
            PageUnderTest t;
            for (const QString& choice : choices) {
                // section(0, 0) is the part before the first "=" and section(1) is all that
                // follows it, so a value may hold "=" itself. "subs_langs_input=en, de" gives the
                // name subs_langs_input and the value "en, de".
                auto* w = t.find<QWidget>(qPrintable(choice.section(QLatin1Char('='), 0, 0)));
                QVERIFY2(w, qPrintable(choice));
                const QString value = choice.section(QLatin1Char('='), 1);
                // A real change, unless the option cannot be had here (aria2c not installed).
                if (w->isEnabled())
                    QVERIFY2(fixtures::widget_value(w) != value, qPrintable(choice));
                fixtures::set_widget_value(w, value);
                // Reading the value back at once catches one that the widget altered or refused,
                // such as a number out of range or a combo entry that does not exist. That would
                // otherwise look like a fault in saving.
                QCOMPARE(fixtures::widget_value(w), value);
            }
        }
        PageUnderTest t;
        for (const QString& choice : choices) {
            auto* w = t.find<QWidget>(qPrintable(choice.section(QLatin1Char('='), 0, 0)));
            QCOMPARE(fixtures::widget_value(w), choice.section(QLatin1Char('='), 1));
        }
        QCOMPARE(t.find<QToolButton>("advanced_btn")->text(), summary);
    }

    // Audio and video keep their own format; levelling does not count in video mode.
    void video_mode_keeps_its_own_format() {
        {
            // Leaves audio mode stored with m4a as its container, so the next page starts in audio
            // mode and has something that must not leak into video mode.
            PageUnderTest t;
            for (const QString& choice : audio_choices())
                fixtures::set_widget_value(
                    t.find<QWidget>(qPrintable(choice.section(QLatin1Char('='), 0, 0))),
                    choice.section(QLatin1Char('='), 1));
        }
        {
            PageUnderTest t;
            // The container must turn to the video default mp4, not stay at the audio choice m4a.
            // The mkv chosen next is what the third page has to show.
            t.find<QCheckBox>("audio_only_chk")->setChecked(false);
            QCOMPARE(t.find<QComboBox>("container_combo")->currentText(), QStringLiteral("mp4"));
            t.find<QComboBox>("container_combo")->setCurrentText(QStringLiteral("mkv"));
            t.find<QComboBox>("res_combo")->setCurrentIndex(0);
        }
        PageUnderTest t;
        QVERIFY(!t.find<QCheckBox>("audio_only_chk")->isChecked());
        QCOMPARE(t.find<QComboBox>("container_combo")->currentText(), QStringLiteral("mkv"));
        QCOMPARE(t.find<QComboBox>("res_combo")->currentIndex(), 0);
        // Seven options were counted in audio mode with the same choices. Without the loudness
        // that makes 6, and clearing the range takes it to 5.
        QCOMPARE(t.find<QToolButton>("advanced_btn")->text(), QStringLiteral("Advanced (6 on)"));
        t.find<QLineEdit>("range_input")->clear();
        QCOMPARE(t.find<QToolButton>("advanced_btn")->text(), QStringLiteral("Advanced (5 on)"));
    }

    void loudness_mode_data() {
        // old_box and stored are the values put under download/loudness and
        // download/loudness_mode. An invalid QVariant means that the key is not written at all,
        // which differs from a stored false. target and album say whether the loudness target and
        // the album gain box are to be enabled.
        QTest::addColumn<QVariant>("old_box");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("target");
        QTest::addColumn<bool>("album");
        QTest::newRow("nothing stored")
            << QVariant() << QVariant() << QStringLiteral("Off") << false << false;
        QTest::newRow("the old box ticked")
            << QVariant(true) << QVariant() << QStringLiteral("Level the audio (re-encode)") << true << true;
        QTest::newRow("the old box clear")
            << QVariant(false) << QVariant() << QStringLiteral("Off") << false << false;
        QTest::newRow("tags") << QVariant() << QVariant(QStringLiteral("tags"))
                              << QStringLiteral("Tags only (ReplayGain)") << false << true;
        // The new key wins as soon as it exists: "off" beats a ticked old box. The old box is read
        // only when there is no new key, as in the second and third rows.
        QTest::newRow("the new choice over the old box")
            << QVariant(true) << QVariant(QStringLiteral("off")) << QStringLiteral("Off") << false << false;
        QTest::newRow("unknown value")
            << QVariant() << QVariant(QStringLiteral("loud")) << QStringLiteral("Off") << false << false;
    }

    // The loudness choice reads the box it replaced, and only levelling the audio has a target.
    void loudness_mode() {
        QFETCH(QVariant, old_box);
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        QFETCH(bool, target);
        QFETCH(bool, album);
        {
            // The settings are written before the page is built, as the page reads them while it
            // is made. Audio mode is needed in each row, because in video mode the loudness choice
            // is disabled and not counted.
            QSettings s;
            if (old_box.isValid())
                s.setValue(QStringLiteral("download/loudness"), old_box);
            if (stored.isValid())
                s.setValue(QStringLiteral("download/loudness_mode"), stored);
            s.setValue(QStringLiteral("download/audio_only"), true);
        }
        PageUnderTest t;
        auto* combo = t.find<QComboBox>("loudness_mode_combo");
        QCOMPARE(combo->currentText(), shown);
        QCOMPARE(t.find<QDoubleSpinBox>("loudness_spin")->isEnabled(), target);
        QCOMPARE(t.find<QCheckBox>("album_gain_chk")->isEnabled(), album);
        // The title follows the mode that is really in force: an unknown stored value that falls
        // back to Off is not counted either.
        QCOMPARE(t.find<QToolButton>("advanced_btn")->text(), shown == QLatin1String("Off")
                                                                  ? QStringLiteral("Advanced")
                                                                  : QStringLiteral("Advanced (1 on)"));
        // The store gets the short key "tags" and not the label, so the label can be reworded
        // without losing the choice of a user.
        combo->setCurrentText(QStringLiteral("Tags only (ReplayGain)"));
        QCOMPARE(QSettings().value(QStringLiteral("download/loudness_mode")).toString(),
                 QStringLiteral("tags"));
    }

    // A new user gets four fragments at once, aria2c when it is there, and no time window.
    void speed_defaults() {
        {
            PageUnderTest t;
            QCOMPARE(t.find<QSpinBox>("fragments_spin")->value(), 4);
            QCOMPARE(t.find<QSpinBox>("fragments_spin")->maximum(), 16);
            auto* aria2c = t.find<QCheckBox>("aria2c_chk");
            // Comparing the two states lets the test hold with and without aria2c: ticked and
            // enabled when it is there, clear and disabled when it is not.
            QCOMPARE(aria2c->isChecked(), aria2c->isEnabled());
            QVERIFY(!t.find<QCheckBox>("schedule_chk")->isChecked());
            QVERIFY(!t.find<QTimeEdit>("schedule_from")->isEnabled());
            // Ticked just before the page goes away; the second page must then have the time
            // fields enabled from the stored tick alone.
            t.find<QCheckBox>("schedule_chk")->setChecked(true);
        }
        PageUnderTest t;
        QVERIFY(t.find<QTimeEdit>("schedule_from")->isEnabled());
    }

    // The search path is spoilt only while the page is built, so the page has to look for aria2c
    // in that time. The path is put back before the first check, because a failing QVERIFY returns
    // at once and would leave the broken path to the tests that follow.
    void aria2c_missing_says_how_to_get_it() {
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray("/nonexistent"));
        PageUnderTest t;
        qputenv("PATH", path);
        auto* aria2c = t.find<QCheckBox>("aria2c_chk");
        QVERIFY(!aria2c->isEnabled());
        QVERIFY(!aria2c->isChecked());
        QVERIFY2(aria2c->toolTip().contains(QStringLiteral("sudo apt install aria2")),
                 qPrintable(aria2c->toolTip()));
    }

    // Start outside the time window waits for it, saying when; Cancel ends the wait.
    void start_outside_the_window_is_scheduled() {
        // Declared before the page so that it is destroyed after it: the folder stays in place for
        // as long as the page may use it.
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        // The batch's clock stands at noon, whatever the time of day the test runs at.
        auto* runner = t.page.findChild<BatchRunner*>();
        QVERIFY(runner);
        // The clock returns the same moment at each call, so the window from 14:00 to 15:00 cannot
        // open while the test runs. The status must then read "Scheduled for 14:00".
        const QDateTime noon(QDate::currentDate(), QTime(12, 0));
        runner->set_clock([noon] { return noon; });
        const QTime opens(14, 0);
        t.find<QCheckBox>("schedule_chk")->setChecked(true);
        t.find<QTimeEdit>("schedule_from")->setTime(opens);
        t.find<QTimeEdit>("schedule_to")->setTime(opens.addSecs(3600));
        t.type(_server->url(QStringLiteral("long.mp4")));
        t.start()->click();
        QTRY_COMPARE(t.status(),
                     QStringLiteral("Scheduled for %1").arg(opens.toString(QStringLiteral("HH:mm"))));
        QVERIFY(t.page.busy());
        // Looked at again while still outside the window: nothing starts.
        runner->check_window();
        QCoreApplication::processEvents();
        QCOMPARE(t.state_of(0), ItemState::Waiting);
        QVERIFY(QDir(out.path()).isEmpty());
        t.cancel()->click();
        QTRY_VERIFY(!t.page.busy());
        QVERIFY(t.start()->isEnabled());
    }

    // A cookie file that is gone can be forgotten: with its own button, or from the warning that
    // Start and Info give, which then go on without it.
    void forgotten_cookie_file_data() {
        // Two actions by two answers. A false `forget` is passed to the box helper as an empty
        // label, which makes it press Cancel.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("forget");
        QTest::addRow("Info, forget it") << QStringLiteral("info") << true;
        QTest::addRow("Info, cancel") << QStringLiteral("info") << false;
        QTest::addRow("Start, forget it") << QStringLiteral("start") << true;
        QTest::addRow("Start, cancel") << QStringLiteral("start") << false;
    }

    void forgotten_cookie_file() {
        QFETCH(QString, action);
        QFETCH(bool, forget);
        QTemporaryDir out;
        // The temporary folder is new and empty, so this path names a file that does not exist. It
        // is stored before the page is built, which has to show it and enable the button that
        // forgets it.
        const QString gone = out.filePath(QStringLiteral("cookies.txt"));
        QSettings().setValue(QStringLiteral("cookie_path"), gone);
        PageUnderTest t;
        auto* clear = t.find<QPushButton>("cookie_clear_btn");
        auto* label = t.find<QLabel>("cookie_path_label");
        QVERIFY(clear->isEnabled());
        QCOMPARE(clear->toolTip(), QStringLiteral("Forget the cookie file"));
        QVERIFY(!label->text().isEmpty());

        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        const QString url = _server->url(QStringLiteral("song.mp3"));
        if (action == QLatin1String("start"))
            t.type(url);
        else
            t.find<QLineEdit>("url_input")->setText(url);
        // Armed before the click for either action, as the warning comes up while the click is
        // being handled.
        const auto said = answer_next_box_with(forget ? QStringLiteral("Forget it and go on") : QString());
        t.find<QPushButton>(action == QLatin1String("start") ? "primaryButton" : "info_btn")->click();
        QTRY_VERIFY(!said->isEmpty());
        QVERIFY2(said->contains(QStringLiteral("does not exist")), qPrintable(*said));
        if (!forget) {
            // Nothing ran and the choice stands.
            QVERIFY(!t.page.busy());
            // Cancel must leave the stored path alone. The page's own button then forgets it, so
            // the checks after the branches hold for all four rows.
            QCOMPARE(QSettings().value(QStringLiteral("cookie_path")).toString(), gone);
            QVERIFY(!label->text().isEmpty());
            clear->click();
        } else if (action == QLatin1String("start")) {
            // Going on without the cookies has to end in a real download, not just in a closed
            // box.
            QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 90000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(t.find<QPushButton>("info_btn")->isEnabled(), 60000);
            // Leaving out the first letter matches both "Cookie" and "cookie".
            QVERIFY2(!t.status().contains(QStringLiteral("ookie")), qPrintable(t.status()));
        }
        // Forgotten either way now: the setting, the label and the button say so.
        QVERIFY(!QSettings().contains(QStringLiteral("cookie_path")));
        QVERIFY(label->text().isEmpty());
        QVERIFY(!clear->isEnabled());
    }

    // Each row puts one bad value in one field. `title` is the title of the box that has to name
    // the problem, and the text of the box must quote the bad value.
    void refused_at_start_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addRow("reversed range")
            << QStringLiteral("range_input") << QStringLiteral("2:45-1:30") << QStringLiteral("Time range");
        QTest::addRow("malformed range") << QStringLiteral("range_input") << QStringLiteral("1:30 to 2:45")
                                         << QStringLiteral("Time range");
        QTest::addRow("speed limit") << QStringLiteral("rate_limit_input") << QStringLiteral("fast")
                                     << QStringLiteral("Speed limit");
        QTest::addRow("subtitle languages") << QStringLiteral("subs_langs_input") << QStringLiteral("en;de")
                                            << QStringLiteral("Subtitle languages");
        QTest::addRow("proxy") << QStringLiteral("proxy_input") << QStringLiteral("ftp://proxy:21")
                               << QStringLiteral("Proxy");
    }
    void refused_at_start() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        // Ticked in each row for simplicity, though only the subtitle languages row has to do with
        // subtitles.
        t.find<QCheckBox>("subs_chk")->setChecked(true);
        t.page.findChild<QLineEdit*>(field)->setText(text);
        t.type(_server->url(QStringLiteral("long.mp4")));
        // Kept to show that the refusal leaves the status line as it was and does not put an error
        // there.
        const QString before = t.status();
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        t.start()->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, title);
        QVERIFY2(box->text.contains(text), qPrintable(box->text));
        // Nothing ran: the queue is kept, the page is idle and the section is open at the field.
        QCOMPARE(t.queued(), QStringList{_server->url(QStringLiteral("long.mp4"))});
        QVERIFY(!t.page.busy());
        QVERIFY(t.start()->isEnabled());
        QCOMPARE(t.status(), before);
        QVERIFY(!t.find<QWidget>("advanced_box")->isHidden());
        QVERIFY(QDir(out.path()).isEmpty());
    }

    // A missing default folder is made at Start; the range comes from the section; the bar ends full.
    void default_folder_made_and_range_downloaded() {
        const QString videos = QDir::homePath() + QStringLiteral("/Videos");
        QDir(videos).removeRecursively();
        PageUnderTest t;
        QCOMPARE(QDir::cleanPath(t.find<QLineEdit>("dir_input")->text()), QDir::cleanPath(videos));
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.find<QLineEdit>("range_input")->setText(QStringLiteral("0:04-0:10"));
        t.type(_server->url(QStringLiteral("long.mp4")));
        t.start()->click();
        // Checked without waiting, so Start has to make the folder before the click returns.
        QVERIFY(QFileInfo(videos).isDir());
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 90000);
        QCOMPARE(t.find<QProgressBar>("dl_progress")->value(), 100);
        const QString file = videos + QStringLiteral("/long.mp4");
        QVERIFY(QFileInfo(file).isFile());
        // From 0:04 to 0:10 is 6 seconds, and anything from 5 to 7 passes, as a cut need not fall
        // on the exact second. The whole file lasts 20 seconds, so a range that was ignored would
        // be found out.
        QVERIFY(qAbs(fixtures::duration_of(file) - 6.0) <= 1.0);
        QDir(videos).removeRecursively();
    }

    // Two levels of the typed path are missing, so a Yes has to create the parent as well. The
    // test answers No first and then Yes on the same page, which also shows that a refusal leaves
    // the queue ready for another Start.
    void typed_folder_offered() {
        QTemporaryDir base;
        const QString typed = base.filePath(QStringLiteral("new/inner"));
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(typed);
        t.type(_server->url(QStringLiteral("missing.mp4")));
        auto box = fixtures::answer_next_box(QMessageBox::No);
        t.start()->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Create folder?"));
        // Enter creates it, as the question suggests; No says that nothing was started.
        QCOMPARE(box->default_button, QMessageBox::Yes);
        QCOMPARE(t.status(),
                 QStringLiteral("Nothing was started: the folder %1 was not created.").arg(typed));
        QVERIFY(!QFileInfo::exists(typed));
        QVERIFY(!t.page.busy());
        QCOMPARE(t.queued(), QStringList{_server->url(QStringLiteral("missing.mp4"))});

        box = fixtures::answer_next_box(QMessageBox::Yes);
        t.start()->click();
        QTRY_VERIFY(box->seen);
        QVERIFY(QFileInfo(typed).isDir());
        // missing.mp4 is not among the files the tests make, so only the end of the batch is
        // awaited and not the number of completed items.
        QTRY_VERIFY_WITH_TIMEOUT(t.status().startsWith(QStringLiteral("Queue finished")), 60000);
    }

    void cancel_resets_progress() {
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.type(_server->url(QStringLiteral("slow/long.mp4")));
        t.start()->click();
        // The bar has to be above zero first, or the reset would prove nothing. After the click it
        // is compared without waiting, so it must be back at 0 when the click returns.
        QTRY_VERIFY_WITH_TIMEOUT(t.find<QProgressBar>("dl_progress")->value() > 0, 60000);
        t.find<QPushButton>("dangerButton")->click();
        QCOMPARE(t.find<QProgressBar>("dl_progress")->value(), 0);
    }

    void no_subtitles_in_status() {
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.find<QCheckBox>("subs_chk")->setChecked(true);
        t.type(_server->url(QStringLiteral("long.mp4")));
        t.start()->click();
        // Subtitles were asked for and the media have none. The item still counts as completed,
        // and the status adds a note with its place in the queue, [1/1].
        QTRY_COMPARE_WITH_TIMEOUT(
            t.status(), QStringLiteral("Queue finished: 1/1 completed. \u2014 [1/1] no subtitles"), 90000);
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("long.mp4"))).isFile());
    }

    // The chapter files of a split download are recorded as a playlist's files are.
    void chapter_files_in_history() {
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QCheckBox>("audio_only_chk")->setChecked(true);
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.find<QCheckBox>("split_chapters_chk")->setChecked(true);
        t.type(_server->url(QStringLiteral("chapters.html")));
        t.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 90000);
        // The list must match exactly, so it also shows that the undivided song and temporary
        // files are not left in the folder. entryList sorts by name, which puts "01" before "02".
        QCOMPARE(QDir(out.path()).entryList(QDir::Files),
                 QStringList(
                     {QStringLiteral("Song Page - 01 One.mp3"), QStringLiteral("Song Page - 02 Two.mp3")}));
        t.history.flush(); // saved on the store's own thread
        const QJsonArray records = history_load(t.history.path()).items;
        // Two files but one record: its type is "playlist" and its file name field holds both
        // names.
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records.at(0).toObject();
        QCOMPARE(record.value(QStringLiteral("type")).toString(), QStringLiteral("playlist"));
        const QString files = record.value(QStringLiteral("filename")).toString();
        QVERIFY2(files.contains(QStringLiteral("Song Page - 01 One.mp3")) &&
                     files.contains(QStringLiteral("Song Page - 02 Two.mp3")),
                 qPrintable(files));
    }

    // Tags only, with the chapter files as one album: each file carries its own track values and the
    // album's, written after the engine saved them.
    void chapter_files_tagged_as_album() {
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QCheckBox>("audio_only_chk")->setChecked(true);
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.find<QCheckBox>("split_chapters_chk")->setChecked(true);
        // The mode is chosen first, because album_gain_chk is disabled while it is Off.
        t.find<QComboBox>("loudness_mode_combo")->setCurrentText(QStringLiteral("Tags only (ReplayGain)"));
        t.find<QCheckBox>("album_gain_chk")->setChecked(true);
        t.type(_server->url(QStringLiteral("chapters.html")));
        t.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.status(), QStringLiteral("Queue finished: 1/1 completed."), 90000);
        QList<QJsonObject> tags;
        for (const QString& name :
             {QStringLiteral("Song Page - 01 One.mp3"), QStringLiteral("Song Page - 02 Two.mp3")}) {
            const QString path = out.filePath(name);
            tags << fixtures::probe(path)
                        .value(QStringLiteral("format"))
                        .toObject()
                        .value(QStringLiteral("tags"))
                        .toObject();
            // The tag is text such as "2.00 dB"; chopped(3) takes off the blank and the unit and
            // leaves the number.
            const QString gain = tags.last().value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")).toString();
            // The track gain is what lifts or lowers the file to the ReplayGain reference of -18
            // LUFS. A file measured at -20 gets -18 - (-20) = 2 dB, and the tag may differ from
            // that by 0.1 at most.
            const double expected = -18.0 - fixtures::integrated_loudness(path);
            QVERIFY2(gain.endsWith(QLatin1String(" dB")) &&
                         qAbs(gain.chopped(3).toDouble() - expected) <= 0.1,
                     qPrintable(QStringLiteral("%1: %2, measured %3 dB").arg(name, gain).arg(expected)));
        }
        // The album values describe both files together, so they must be the same text in each,
        // while the track gain was checked against each file on its own.
        const QString album = tags[0].value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")).toString();
        QVERIFY2(!album.isEmpty(), QJsonDocument(tags[0]).toJson().constData());
        QCOMPARE(tags[1].value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")).toString(), album);
        QCOMPARE(tags[1].value(QStringLiteral("REPLAYGAIN_ALBUM_PEAK")).toString(),
                 tags[0].value(QStringLiteral("REPLAYGAIN_ALBUM_PEAK")).toString());
    }

    void tag_field_label_and_info_box() {
        PageUnderTest t;
        auto* label = t.find<QLabel>("clean_tags_label");
        QCOMPARE(label->text(), QStringLiteral("Tags removed from titles:"));
        // The buddy is the field that gets the focus when the label's shortcut is used.
        QCOMPARE(label->buddy(), t.find<QLineEdit>("clean_tags_input"));
        QVERIFY(!t.find<QLineEdit>("clean_tags_input")->toolTip().isEmpty());
        // The info box draws its own background.
        auto* info = t.find<QLabel>("info_box");
        info->setText(QStringLiteral("x"));
        info->resize(200, 40);
        info->show();
        // Drawn into an image and read at its middle, (100, 20) of 200 by 40. This checks the
        // colour that is really painted, which the style sheet text alone could not show.
        const QImage image = info->grab().toImage();
        const QColor expected = info->palette().color(QPalette::AlternateBase);
        QCOMPARE(image.pixelColor(100, 20).rgb(), expected.rgb());
        QVERIFY(!info->styleSheet().contains(QStringLiteral("palette(light")));
    }

    // The engine line names the runtime; an engine that can be told which one gets it.
    void javascript_runtime_passed_when_supported() {
        const auto runtime = find_js_runtime();
        if (!runtime)
            QSKIP("no JavaScript runtime on this machine");
        QTemporaryDir bin;
        const QString args_file = bin.filePath(QStringLiteral("args.txt"));
        // A stub stands in for the engine. Asked for its version it gives one and succeeds;
        // otherwise it writes its arguments to args.txt, one to a line, and fails. Each such run
        // overwrites the file, so the arguments of the last one are read below.
        QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("yt-dlp")),
                                       "if [ \"$1\" = --version ]; then echo 2025.11.20; exit 0; fi\n"
                                       "for a in \"$@\"; do echo \"$a\"; done > '" +
                                           args_file.toUtf8() +
                                           "'\n"
                                           "echo 'ERROR: stub engine' >&2\nexit 1\n"));
        // The stub's folder goes first, so it is found before an installed engine. The rest of the
        // path is kept so that the runtime found above can still be found.
        fixtures::ScopedPath path(bin.path().toUtf8() + ":" + qgetenv("PATH"));
        QSettings().setValue(LAST_CHECK_KEY, QDateTime::currentSecsSinceEpoch()); // no release check
        PageUnderTest t;
        auto* line = t.find<QLabel>("engine_label");
        t.page.start_engine_check();
        QTRY_VERIFY_WITH_TIMEOUT(!line->text().isEmpty(), 30000);
        QVERIFY2(line->text().contains(QStringLiteral("JavaScript: ") + js_runtime_label(*runtime)),
                 qPrintable(line->text()));
        QVERIFY(line->toolTip().contains(runtime->path));

        QTemporaryDir out;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.type(_server->url(QStringLiteral("long.mp4")));
        t.start()->click();
        // The stub always fails the download, so the test waits for the end of the queue whatever
        // the count says.
        QTRY_VERIFY_WITH_TIMEOUT(t.status().startsWith(QStringLiteral("Queue finished")), 60000);
        QFile recorded(args_file);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'));
        // With one argument to a line, the value of an option is the line after it. value() gives
        // an empty string past the end of the list, so a missing value fails the comparison
        // instead of stopping the program.
        const qsizetype at = args.indexOf(QStringLiteral("--js-runtimes"));
        QVERIFY(at >= 0);
        QCOMPARE(args.value(at + 1), js_runtime_argument(*runtime));
    }

    // Playlists of the confirmation size or more get a pause between their entries.
    void polite_pause_for_large_playlists_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("pause");
        // The two counts lie on either side of the confirmation size: 50 must bring up the box and
        // the pause, 5 neither of them.
        QTest::addRow("large") << 50 << true;
        QTest::addRow("small") << 5 << false;
    }
    void polite_pause_for_large_playlists() {
        QFETCH(int, count);
        QFETCH(bool, pause);
        QTemporaryDir bin;
        const QString args_file = bin.filePath(QStringLiteral("args.txt"));
        // A second stub engine. "$*" joins all arguments, so --flat-playlist is found in any
        // position and answered with a playlist of `count` entries. The entries list stays empty,
        // so the size can be learned only from playlist_count. Other calls are recorded and fail.
        QVERIFY(fixtures::write_script(
            bin.filePath(QStringLiteral("yt-dlp")),
            "case \"$*\" in *--flat-playlist*) echo '{\"_type\": \"playlist\", \"title\": \"P\", "
            "\"playlist_count\": " +
                QByteArray::number(count) +
                ", \"entries\": []}'; exit 0;; esac\n"
                "for a in \"$@\"; do echo \"$a\"; done > '" +
                args_file.toUtf8() + "'\necho 'ERROR: stub engine' >&2\nexit 1\n"));
        fixtures::ScopedPath path(bin.path().toUtf8() + ":" + qgetenv("PATH"));
        // The length of the pause in seconds, which must reach the engine as the value after
        // --sleep-interval.
        QSettings().setValue(QStringLiteral("download/polite_sleep"), 3);
        QTemporaryDir out;
        PageUnderTest t;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        t.type(QStringLiteral("https://www.youtube.com/playlist?list=PLpolite"));
        auto box = fixtures::answer_next_box(QMessageBox::Yes);
        t.start()->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.status().startsWith(QStringLiteral("Queue finished")), 60000);
        // seen is true only if the confirmation came up, so one comparison covers both rows. In
        // the small one the prepared Yes was never used, and the helper is retired just below.
        QCOMPARE(box->seen, pause);
        box->retired = true;
        QFile recorded(args_file);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'));
        const qsizetype at = args.indexOf(QStringLiteral("--sleep-interval"));
        QCOMPARE(at >= 0, pause);
        if (pause)
            QCOMPARE(args.value(at + 1), QStringLiteral("3"));
    }

    void engine_line_without_runtime() {
        // Only the engine on the search path: no runtime anywhere.
        QTemporaryDir bin;
        // The link is made before the path is narrowed, because find_engine() must still find the
        // real engine. Afterwards the path holds nothing but this link.
        QVERIFY(QFile::link(find_engine(), bin.filePath(QStringLiteral("yt-dlp"))));
        fixtures::ScopedPath path(bin.path().toUtf8());
        // Asked again with the narrowed path: a runtime that still turns up was found outside it,
        // and the message this test is after could not appear.
        if (find_js_runtime())
            QSKIP("a runtime sits in one of the application's folders");
        QSettings().setValue(LAST_CHECK_KEY, QDateTime::currentSecsSinceEpoch());
        PageUnderTest t;
        auto* line = t.find<QLabel>("engine_label");
        t.page.start_engine_check();
        // The check ends at some later time, and its text in the label is the sign that it is
        // done.
        QTRY_VERIFY_WITH_TIMEOUT(!line->text().isEmpty(), 30000);
        QVERIFY2(line->text().contains(QStringLiteral("no JavaScript runtime found")),
                 qPrintable(line->text()));
        QVERIFY(line->toolTip().contains(QStringLiteral("sudo apt install nodejs")));
    }

private:
    // Declared before the server, so it is destroyed after it: the server is gone before the
    // folder it serves is removed.
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

// Supplies main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDownloaderAdvanced)
#include "test_downloader_advanced.moc"
