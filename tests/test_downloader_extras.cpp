// Presets on the pages, raw engine options at Start, the action after a batch and the clipboard watch.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/engine/engine_health.h"
#include "core/options/presets.h"
#include "core/platform/power.h"
#include "fixtures/dialogs.h"
#include "fixtures/downloader_page.h"
#include "fixtures/logind.h"
#include "fixtures/media.h"
#include "fixtures/util.h"
#include "gui/pages/converter_page.h"

using namespace orvella;
using fixtures::PageUnderTest;

namespace {

// Answers the next modal dialog of type `Dialog` with `answer`.
template <typename Dialog> void answer_next(std::function<void(Dialog*)> answer) {
    // The timer polls every 20 ms for at most 3000 ticks, about 60 seconds, because the dialog
    // opens only after the caller has armed this helper. The count is held in a shared_ptr so that
    // the copied lambda can change it from tick to tick.
    auto* timer = new QTimer();
    auto left = std::make_shared<int>(3000);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, left] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        // A modal widget of another type makes the cast give null, so polling goes on past it.
        // When the ticks run out the code falls through with a null dialog, and the timer is put
        // away without an answer.
        if (dialog == nullptr && --*left > 0)
            return;
        // Stopped before the answer is given, so that no further tick can answer again if closing
        // the dialog runs an event loop. The timer is deleted later because this lambda is running
        // from its own signal.
        timer->stop();
        timer->deleteLater();
        if (dialog)
            answer(dialog);
    });
    timer->start();
}

void answer_file_dialog(const QString& path) {
    answer_next<QFileDialog>([path](QFileDialog* d) {
        d->selectFile(path);
        // The whole path in the name field, and done() rather than accept(): accept() checks the
        // file against the dialog's view of the folder, which a busy machine fills late.
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(path);
        // QFileDialog makes done() protected, so it is reached by name through the meta-object
        // system.
        QMetaObject::invokeMethod(d, "done", Q_ARG(int, QDialog::Accepted));
    });
}

void answer_name(const QString& name) {
    answer_next<QInputDialog>([name](QInputDialog* d) {
        d->setTextValue(name);
        d->accept();
    });
}

// A missing action marks the running test as failed and returns from this helper before the null
// pointer is used; the caller itself carries on with its next line.
void trigger(QWidget* page, const QString& action) {
    auto* a = page->findChild<QAction*>(action);
    QVERIFY2(a, qPrintable(action));
    a->trigger();
}

void choose(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
    // QComboBox emits activated() for a choice by the user, not for setCurrentIndex(). It is sent
    // by hand, so a slot that listens for the user's choice runs as it would after a click.
    emit combo->activated(index);
}

} // namespace

class TestDownloaderExtras : public QObject {
    Q_OBJECT

private slots:
    // The two names decide which settings a plain QSettings() opens, so they are set before the
    // first one is made.
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
        _logind = std::make_unique<fixtures::PrivateLogind>();
        // A stand-in engine that writes down its arguments and fails at once: each batch ends quickly.
        _args_file = _bin.filePath(QStringLiteral("args.txt"));
        // A version query is answered and ends before the argument file is touched, so that file
        // exists only after a download run. Otherwise the arguments are written one per line,
        // replacing those of the run before. An address with slow.example in it sleeps 30 seconds
        // first, which leaves time to cancel.
        QVERIFY(fixtures::write_script(_bin.filePath(QStringLiteral("yt-dlp")),
                                       "if [ \"$1\" = --version ]; then echo 2025.11.20; exit 0; fi\n"
                                       "case \"$*\" in *slow.example*) sleep 30;; esac\n"
                                       "for a in \"$@\"; do echo \"$a\"; done > '" +
                                           _args_file.toUtf8() +
                                           "'\necho 'ERROR: stub engine' >&2\nexit 1\n"));
        // The script's folder goes in front, so its yt-dlp is found before an installed one. The
        // old PATH stays behind it because the script itself calls sleep.
        _path = std::make_unique<fixtures::ScopedPath>(_bin.path().toUtf8() + ":" + qgetenv("PATH"));
    }
    void init() {
        // QtTest runs this before each test and each data row, so a row cannot see options or
        // presets left by the one before.
        QSettings().clear();
        QSettings().setValue(LAST_CHECK_KEY, QDateTime::currentSecsSinceEpoch()); // no release check
        QFile::remove(_args_file);
        QFile::remove(PresetStore::default_path());
    }

    // A built-in preset sets the page; a saved one brings back what was set when it was saved,
    // also after export and import on a fresh page.
    void downloader_presets_set_every_option() {
        QTemporaryDir files;
        QString exported = files.filePath(QStringLiteral("mine.json"));
        {
            // The first page lives in its own block: it is destroyed before the settings are
            // cleared, and the second page is then built from defaults.
            PageUnderTest t;
            auto* combo = t.find<QComboBox>("preset_combo");
            QVERIFY(!t.find<QPushButton>("preset_delete_btn")->isEnabled());
            choose(combo, QStringLiteral("Music: MP3 320, levelled"));
            QVERIFY(t.find<QCheckBox>("audio_only_chk")->isChecked());
            QCOMPARE(t.find<QComboBox>("container_combo")->currentText(), QStringLiteral("mp3"));
            QCOMPARE(t.find<QComboBox>("bitrate_combo")->currentText(), QStringLiteral("320"));
            QCOMPARE(t.find<QComboBox>("loudness_mode_combo")->currentData().toString(),
                     QStringLiteral("level"));
            QVERIFY(!t.find<QPushButton>("preset_delete_btn")->isEnabled()); // built-ins stay

            // Three options are changed on top of the built-in preset, so "Night" has to hold the
            // page as it stands (mp3 at 320, subtitles, engine options, -20), not just the name of
            // the preset it began from.
            t.find<QCheckBox>("subs_chk")->setChecked(true);
            t.find<QLineEdit>("extra_args_input")->setText(QStringLiteral("--concurrent-fragments 2"));
            t.find<QDoubleSpinBox>("loudness_spin")->setValue(-20.0);
            answer_name(QStringLiteral("Night"));
            t.find<QPushButton>("preset_save_btn")->click();
            QCOMPARE(combo->currentText(), QStringLiteral("Night"));
            QVERIFY(t.find<QPushButton>("preset_delete_btn")->isEnabled());

            // Another preset changes it all; choosing "Night" again brings it back.
            choose(combo, QStringLiteral("Video: 1080p MP4"));
            QVERIFY(!t.find<QCheckBox>("audio_only_chk")->isChecked());
            QVERIFY(!t.find<QCheckBox>("subs_chk")->isChecked());
            QVERIFY(t.find<QLineEdit>("extra_args_input")->text().isEmpty());
            choose(combo, QStringLiteral("Night"));
            QVERIFY(t.find<QCheckBox>("audio_only_chk")->isChecked());
            QVERIFY(t.find<QCheckBox>("subs_chk")->isChecked());
            QCOMPARE(t.find<QLineEdit>("extra_args_input")->text(),
                     QStringLiteral("--concurrent-fragments 2"));
            QCOMPARE(t.find<QDoubleSpinBox>("loudness_spin")->value(), -20.0);

            answer_file_dialog(exported);
            trigger(&t.page, QStringLiteral("preset_export_action"));
            QVERIFY(QFile::exists(exported));
            // Deleted here, so the import below has to bring it back.
            auto box = fixtures::answer_next_box(QMessageBox::Yes);
            t.find<QPushButton>("preset_delete_btn")->click();
            QVERIFY(box->seen);
            QCOMPARE(combo->findText(QStringLiteral("Night")), -1);
        }
        // Without this the new page would start with the options the first one stored, and the
        // checks after the import would pass even if the import did nothing. The unchecked
        // subtitles box below confirms the clean start.
        QSettings().clear();
        PageUnderTest fresh;
        QVERIFY(!fresh.find<QCheckBox>("subs_chk")->isChecked());
        answer_file_dialog(exported);
        trigger(&fresh.page, QStringLiteral("preset_import_action"));
        QCOMPARE(fresh.find<QComboBox>("preset_combo")->currentText(), QStringLiteral("Night"));
        QVERIFY(fresh.find<QCheckBox>("audio_only_chk")->isChecked());
        QVERIFY(fresh.find<QCheckBox>("subs_chk")->isChecked());
        QCOMPARE(fresh.find<QComboBox>("bitrate_combo")->currentText(), QStringLiteral("320"));
        QCOMPARE(fresh.find<QLineEdit>("extra_args_input")->text(),
                 QStringLiteral("--concurrent-fragments 2"));
        // Remembered as the page's own settings too.
        QCOMPARE(QSettings().value(QStringLiteral("download/subtitles")).toBool(), true);
    }

    void refused_import_changes_nothing() {
        QTemporaryDir files;
        const QString bad = files.filePath(QStringLiteral("bad.json"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The entry joins a harmless option with a refused one. The unchanged preset count and the
        // unticked audio box below show that no part of it is taken over.
        f.write(
            R"({"version":1,"downloader":[{"name":"Evil","options":{"audio_only":true,"extra_args":"--exec x"}}]})");
        f.close();
        PageUnderTest t;
        const int before = t.find<QComboBox>("preset_combo")->count();
        answer_file_dialog(bad);
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        trigger(&t.page, QStringLiteral("preset_import_action"));
        QTRY_VERIFY(box->seen);
        QVERIFY2(box->text.contains(QStringLiteral("--exec")), qPrintable(box->text));
        QCOMPARE(t.find<QComboBox>("preset_combo")->count(), before);
        QVERIFY(!t.find<QCheckBox>("audio_only_chk")->isChecked());
    }

    void converter_presets_data() {
        QTest::addColumn<QString>("kind");
        QTest::addRow("audio") << QStringLiteral("audio");
        QTest::addRow("video") << QStringLiteral("video");
    }
    void converter_presets() {
        QFETCH(QString, kind);
        const bool audio = kind == QLatin1String("audio");
        const QString prefix = audio ? QStringLiteral("conv_") : QStringLiteral("video_conv_");
        // Declared before the pages, so it is destroyed after them; both hold on to it while they
        // live.
        WorkerTracker tracker;
        // Run on two pages: the one where the preset was chosen and one built afterwards. A failed
        // comparison returns from the lambda, not from the test function, though the test still
        // counts as failed.
        const auto check = [&](ConverterPage& page) {
            if (audio) {
                QCOMPARE(page.findChild<QComboBox*>(QStringLiteral("conv_fmt_combo"))->currentText(),
                         QStringLiteral("opus"));
                QCOMPARE(page.findChild<QComboBox*>(QStringLiteral("conv_bitrate_combo"))->currentText(),
                         QStringLiteral("64"));
                QVERIFY(page.findChild<QRadioButton*>(QStringLiteral("conv_norm_ebu"))->isChecked());
                QCOMPARE(page.findChild<QDoubleSpinBox*>(QStringLiteral("conv_lufs_spin"))->value(), -16.0);
            } else {
                QCOMPARE(page.findChild<QComboBox*>(QStringLiteral("video_conv_fmt_combo"))->currentText(),
                         QStringLiteral("mkv"));
                QCOMPARE(page.findChild<QComboBox*>(QStringLiteral("video_conv_quality_combo"))
                             ->currentData()
                             .toString(),
                         QStringLiteral("keep"));
            }
        };
        {
            // The page is gone at the end of this block, so the second one can know the chosen
            // options only from what was stored.
            ConverterPage page(audio ? audio_profile() : video_profile(), tracker);
            auto* combo = page.findChild<QComboBox*>(prefix + QStringLiteral("preset_combo"));
            QVERIFY(combo);
            QVERIFY(page.findChild<QPushButton*>(prefix + QStringLiteral("preset_save_btn")));
            QVERIFY(page.findChild<QPushButton*>(prefix + QStringLiteral("preset_delete_btn")));
            choose(combo, audio ? QStringLiteral("Podcast: Opus 64") : QStringLiteral("Keep quality, MKV"));
            check(page);
        }
        // The next start shows the options the preset set.
        ConverterPage again(audio ? audio_profile() : video_profile(), tracker);
        check(again);
    }

    // The user's engine options reach the engine after the page's own and before the address;
    // a refused one stops Start with a message naming it.
    void raw_engine_options_at_start() {
        PageUnderTest t;
        QTemporaryDir out;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        // The option is typed in a shortened form, while the message is expected to name --exec in
        // full. A check that compared just the literal text would let the short form through.
        t.find<QLineEdit>("extra_args_input")->setText(QStringLiteral("--exe 'touch /tmp/x'"));
        t.type(QStringLiteral("https://example.org/a"));
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        t.start()->click();
        QTRY_VERIFY(box->seen);
        QVERIFY2(box->text.contains(QStringLiteral("--exec")), qPrintable(box->text));
        // The script writes this file on any run but a version query, so its absence shows that no
        // download was begun.
        QVERIFY(!QFile::exists(_args_file));

        t.find<QLineEdit>("extra_args_input")
            ->setText(QStringLiteral("--concurrent-fragments 3 --referer 'a b'"));
        t.start()->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.status().startsWith(QStringLiteral("Queue finished")), 30000);
        QFile recorded(_args_file);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        // One line per argument, as the script wrote them. The quoted 'a b' must therefore arrive
        // as a single entry, which the four-element comparison below relies on.
        const QStringList args = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'));
        // The page's own fragments come first; the raw ones after them, so they win.
        const qsizetype at = args.lastIndexOf(QStringLiteral("--concurrent-fragments"));
        // The last occurrence is taken because the page may pass the same option itself. If the
        // option were missing, the position would be -1 and the comparison would fail.
        QVERIFY2(at > args.indexOf(QStringLiteral("-f")), qPrintable(args.join(QLatin1Char(' '))));
        QCOMPARE(args.mid(at, 4), (QStringList{QStringLiteral("--concurrent-fragments"), QStringLiteral("3"),
                                               QStringLiteral("--referer"), QStringLiteral("a b")}));
        // "--" ends the options, and what follows it is read as an address. A missing "--" gives
        // -1 and fails here as well.
        QVERIFY(at < args.indexOf(QStringLiteral("--")));
    }

    // The last column is the entry expected in the logind record. It is empty for the cancelled
    // row, where the record must not grow.
    void after_batch_power_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("call");
        QTest::addRow("suspend after the notice")
            << QStringLiteral("Suspend") << false << QStringLiteral("Suspend True");
        QTest::addRow("shut down after the notice")
            << QStringLiteral("Shut down") << false << QStringLiteral("PowerOff True");
        QTest::addRow("suspend cancelled") << QStringLiteral("Suspend") << true << QString();
    }
    // logind is asked only once the notice has run out, and never after Cancel.
    void after_batch_power() {
        QFETCH(QString, choice);
        QFETCH(bool, cancel);
        QFETCH(QString, call);
        QVERIFY2(_logind->ready(), "the stand-in logind did not start (dbus-daemon, python3-dbusmock)");
        // The private logind serves the whole run and its record grows from row to row, so each
        // row looks at what was added after this count.
        const qsizetype calls_before = _logind->calls().size();
        QSettings().setValue(QStringLiteral("download/after_batch_notice_seconds"), 2);
        PageUnderTest t;
        QTemporaryDir out;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        auto* combo = t.find<QComboBox>("after_batch_combo");
        QCOMPARE(combo->currentText(), QStringLiteral("Do nothing"));
        combo->setCurrentIndex(combo->findText(choice));
        // The length of the row's tag gives each row an address of its own: 24 for "suspend after
        // the notice", 26 for "shut down after the notice" and 17 for "suspend cancelled".
        t.type(QStringLiteral("https://example.org/%1")
                   .arg(QString::fromLatin1(QTest::currentDataTag()).length()));
        t.start()->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.status().startsWith(QStringLiteral("Queue finished")), 30000);
        QDialog* notice = nullptr;
        // The assignment inside the macro is repeated on each try, so the pointer is looked up
        // anew until the notice exists and is visible.
        QTRY_VERIFY((notice = t.page.findChild<QDialog*>(QStringLiteral("after_batch_notice"))) &&
                    notice->isVisible());
        // QPointer turns null when the object is deleted, which is how the cancel branch sees that
        // the countdown has gone.
        QPointer<PowerCountdown> countdown = t.page.findChild<PowerCountdown*>();
        QVERIFY(countdown);
        // Nothing is asked of logind while the notice counts down, however slow the machine is.
        QList<qsizetype> calls_while_counting;
        // Declared after the list the lambda writes to, so it is destroyed first and takes the
        // connection with it. A late tick cannot reach a list that no longer exists.
        QObject guard;
        connect(countdown, &PowerCountdown::tick, &guard,
                [&] { calls_while_counting << _logind->calls().size(); });
        // One sample is taken at once in case no tick follows. On a slow machine the countdown may
        // have run out already, and a sample taken then would rightly include the call, so it is
        // skipped.
        if (countdown->running())
            calls_while_counting << _logind->calls().size();
        QVERIFY(notice->findChild<QLabel*>(QStringLiteral("after_batch_notice_label"))
                    ->text()
                    .contains(QStringLiteral("second")));
        QCOMPARE(combo->currentText(), QStringLiteral("Do nothing")); // one batch only
        if (cancel) {
            notice->findChild<QPushButton*>(QStringLiteral("after_batch_cancel_btn"))->click();
            // The countdown is gone, so nothing can be asked later.
            QTRY_VERIFY(countdown.isNull());
            QCOMPARE(_logind->calls().size(), calls_before);
            QVERIFY(t.status().contains(QStringLiteral("cancelled")));
        } else {
            // The first new entry sits at index calls_before. value() gives an empty string while
            // the list is still too short, so polling cannot read past its end.
            QTRY_COMPARE_WITH_TIMEOUT(_logind->calls().value(calls_before), call, 10000);
            QTRY_VERIFY(!t.page.findChild<QDialog*>(QStringLiteral("after_batch_notice")));
        }
        for (const qsizetype calls : std::as_const(calls_while_counting))
            QCOMPARE(calls, calls_before);
    }

    void no_action_after_a_cancelled_batch() {
        PageUnderTest t;
        QTemporaryDir out;
        t.find<QLineEdit>("dir_input")->setText(out.path());
        t.find<QCheckBox>("skip_dup_chk")->setChecked(false);
        auto* combo = t.find<QComboBox>("after_batch_combo");
        combo->setCurrentIndex(combo->findText(QStringLiteral("Suspend")));
        t.type(QStringLiteral("https://slow.example/x"));
        t.start()->click();
        QTRY_VERIFY(t.cancel()->isEnabled());
        t.cancel()->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.status().startsWith(QStringLiteral("Cancelled")), 30000);
        QCoreApplication::processEvents(); // anything the batch's end left queued
        QVERIFY(!t.page.findChild<QDialog*>(QStringLiteral("after_batch_notice")));
        QCOMPARE(combo->currentText(), QStringLiteral("Suspend")); // kept for the next try
    }

    // Copied addresses join the queue once; never one queued already, never the program's own copy.
    void clipboard_adds_once() {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QString a = QStringLiteral("https://example.org/a");
        const QString b = QStringLiteral("https://example.org/b");
        const QString c = QStringLiteral("https://example.org/c");
        // Each change is looked at once the clipboard has been still for a moment: the look is awaited.
        const auto looked_at = [](PageUnderTest& t) {
            return std::make_unique<QSignalSpy>(t.page.findChild<QTimer*>(QStringLiteral("clipboard_timer")),
                                                &QTimer::timeout);
        };
        {
            PageUnderTest t;
            auto looked = looked_at(t);
            auto* watch = t.find<QCheckBox>("clipboard_watch_chk");
            QVERIFY(!watch->isChecked()); // off until asked for
            clipboard->setText(a);
            QVERIFY(fixtures::next_signals(*looked));
            QCOMPARE(t.model()->rowCount(), 0);
            watch->setChecked(true);
        }
        PageUnderTest t;
        auto looked = looked_at(t);
        QVERIFY(t.find<QCheckBox>("clipboard_watch_chk")->isChecked()); // remembered
        clipboard->setText(QStringLiteral("two: %1 and\n%2").arg(a, b));
        QTRY_COMPARE(t.model()->rowCount(), 2);
        QCOMPARE(t.status(), QStringLiteral("Added from the clipboard: 2"));
        // b is queued already, so of the two addresses just c is new: the rows go from 2 to 3 and
        // the status line counts 1.
        clipboard->setText(QStringLiteral("%1 %2").arg(b, c));
        QTRY_COMPARE(t.model()->rowCount(), 3);
        QCOMPARE(t.status(), QStringLiteral("Added from the clipboard: 1"));
        clipboard->setText(QStringLiteral("%1 %2").arg(b, c)); // the same again
        QVERIFY(fixtures::next_signals(*looked));
        QCOMPARE(t.model()->rowCount(), 3);

        // "Copy address", then the row goes: the copy is the program's own and is not taken back.
        t.view()->setCurrentIndex(t.model()->index(0, 0));
        trigger(&t.page, QStringLiteral("queue_copy_action"));
        QCOMPARE(clipboard->text(), a);
        trigger(&t.page, QStringLiteral("queue_remove_action"));
        QCOMPARE(t.model()->rowCount(), 2);
        QVERIFY(fixtures::next_signals(*looked));
        QCOMPARE(t.model()->rowCount(), 2);
    }

private:
    std::unique_ptr<fixtures::PrivateLogind> _logind;
    QTemporaryDir _bin;
    QString _args_file;
    // Declared after _bin and so destroyed before it: the folder is still there for as long as
    // this object holds its path.
    std::unique_ptr<fixtures::ScopedPath> _path;
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDownloaderExtras)
#include "test_downloader_extras.moc"
