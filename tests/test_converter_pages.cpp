#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/converter_worker.h"
#include "app/window/main_window.h"
#include "fixtures/dialogs.h"
#include "fixtures/media.h"

using namespace orvella;

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
}

bool drop(MainWindow& w, QMimeData* mime) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    QApplication::sendEvent(&w, &event);
    return event.isAccepted();
}

QStringList rows(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

class TestConverterPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
        QVERIFY(fixtures::make_tone(_media.filePath(QStringLiteral("one.wav")), 1.0));
        QVERIFY(fixtures::make_tone(_media.filePath(QStringLiteral("three.wav")), 1.0));
        touch(_media.filePath(QStringLiteral("two.mp3"))); // not audio at all: fails
        QVERIFY(fixtures::make_video(_media.filePath(QStringLiteral("clip.mp4")), 1.0));
    }

    void initial_state() {
        MainWindow w;
        QCOMPARE(w.conv_fmt_combo->currentText(), QStringLiteral("m4a"));
        QCOMPARE(w.conv_bitrate_combo->currentText(), QStringLiteral("128"));
        QCOMPARE(w.conv_sr_combo->currentText(), QStringLiteral("As-is (no change)"));
        QVERIFY(w.conv_cbr_radio->isChecked());
        QVERIFY(w.conv_norm_none->isChecked());
        QVERIFY(w.conv_lufs_spin->isHidden());
        QVERIFY(w.conv_peak_spin->isHidden());
        QCOMPARE(w.conv_lufs_spin->value(), -14.0);
        QCOMPARE(w.conv_lufs_spin->minimum(), -30.0);
        QCOMPARE(w.conv_peak_spin->value(), -1.0);
        QCOMPARE(w.conv_peak_spin->suffix(), QStringLiteral(" dBTP"));
        QVERIFY(!w.conv_trim_chk->isChecked());
        QVERIFY(w.conv_clean_chk->isChecked());
        QCOMPARE(w.conv_dir_input->text(), QDir::homePath() + QStringLiteral("/Music"));
        QVERIFY(!w.conv_cancel_btn->isEnabled());
        QCOMPARE(w.conv_status_label->text(), QStringLiteral("Ready."));
        QCOMPARE(w.video_conv_fmt_combo->currentText(), QStringLiteral("mp4"));
        QCOMPARE(w.video_conv_quality_combo->currentData().toString(), QStringLiteral("balanced"));
        QVERIFY(w.video_conv_audio_copy_chk->isChecked());
        QCOMPARE(w.video_conv_dir_input->text(), QDir::homePath() + QStringLiteral("/Videos"));

        w.conv_norm_ebu->setChecked(true);
        QVERIFY(!w.conv_lufs_spin->isHidden());
        QVERIFY(w.conv_peak_spin->isHidden());
        w.conv_norm_peak->setChecked(true);
        QVERIFY(w.conv_lufs_spin->isHidden());
        QVERIFY(!w.conv_peak_label->isHidden());
    }

    void format_visibility_data() {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<bool>("bitrate");
        QTest::addColumn<bool>("modes");
        QTest::newRow("mp3") << QStringLiteral("mp3") << true << true;
        QTest::newRow("m4a") << QStringLiteral("m4a") << true << true;
        QTest::newRow("opus") << QStringLiteral("opus") << true << false;
        QTest::newRow("flac") << QStringLiteral("flac") << false << false;
        QTest::newRow("wav") << QStringLiteral("wav") << false << false;
    }

    void format_visibility() {
        QFETCH(QString, fmt);
        QFETCH(bool, bitrate);
        QFETCH(bool, modes);
        MainWindow w;
        w.conv_fmt_combo->setCurrentText(QStringLiteral("wav"));
        w.conv_fmt_combo->setCurrentText(fmt);
        QCOMPARE(!w.conv_bitrate_combo->isHidden(), bitrate);
        QCOMPARE(!w.conv_bitrate_label->isHidden(), bitrate);
        QCOMPARE(!w.conv_mode_label->isHidden(), modes);
        QCOMPARE(!w.conv_cbr_radio->isHidden(), modes);
        QCOMPARE(!w.conv_vbr_radio->isHidden(), modes);
    }

    void folder_intake() {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("b/z.mp3")));
        touch(dir.filePath(QStringLiteral("a.flac")));
        touch(dir.filePath(QStringLiteral("b/A.WAV")));
        touch(dir.filePath(QStringLiteral(".hidden.ogg")));
        touch(dir.filePath(QStringLiteral("notes.txt")));
        touch(dir.filePath(QStringLiteral("cover.jpg")));
        touch(dir.filePath(QStringLiteral("c/clip.mkv")));
        MainWindow w;
        QCOMPARE(w._conv_add_folder(dir.path()), 5);
        QCOMPARE(w.conv_status_label->text(), QStringLiteral("Added 5 file(s) from folder."));
        QCOMPARE(rows(w.conv_file_list),
                 QStringList({QStringLiteral(".hidden.ogg"), QStringLiteral("a.flac"),
                              QStringLiteral("A.WAV"), QStringLiteral("z.mp3"), QStringLiteral("clip.mkv")}));
        QCOMPARE(w._conv_files.first(), dir.filePath(QStringLiteral(".hidden.ogg")));
        // Again: everything is listed already.
        QCOMPARE(w._conv_add_folder(dir.path()), 0);
        QCOMPARE(w.conv_status_label->text(), QStringLiteral("Added 0 file(s) from folder."));
        // A duplicate changes nothing, not even the status line; an unsupported file says so.
        w.conv_status_label->setText(QStringLiteral("marker"));
        w._conv_add_file(dir.filePath(QStringLiteral("a.flac")));
        QCOMPARE(w.conv_status_label->text(), QStringLiteral("marker"));
        w._conv_add_file(dir.filePath(QStringLiteral("notes.txt")));
        QCOMPARE(w.conv_status_label->text(), QStringLiteral("Skipped (unsupported): notes.txt"));

        // Video page: only video extensions.
        QCOMPARE(w._video_conv_add_folder(dir.path()), 1);
        QCOMPARE(w.video_conv_status_label->text(), QStringLiteral("Added 1 video file(s) from folder."));

        // Remove rows 1 and 3 of five.
        w.conv_file_list->item(1)->setSelected(true);
        w.conv_file_list->item(3)->setSelected(true);
        w._conv_remove_selected();
        QCOMPARE(rows(w.conv_file_list), QStringList({QStringLiteral(".hidden.ogg"), QStringLiteral("A.WAV"),
                                                      QStringLiteral("clip.mkv")}));
        QCOMPARE(w._conv_files.size(), 3);
        w._conv_clear_files();
        QCOMPARE(w.conv_status_label->text(), QStringLiteral("File list cleared."));
        QVERIFY(w._conv_files.isEmpty());
    }

    void drops() {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("x.mp3")));
        touch(dir.filePath(QStringLiteral("y.wav")));
        touch(dir.filePath(QStringLiteral("sub/z.flac")));
        touch(dir.filePath(QStringLiteral("sub/v.mkv")));
        MainWindow w;
        w._tabs->setCurrentIndex(1);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.mp3"))),
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("y.wav"))),
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("sub"))),
                      QUrl(QStringLiteral("https://example.org/web"))});
        QVERIFY(drop(w, &mime));
        QCOMPARE(w._conv_files.size(), 4);
        // The same drop again adds nothing and is refused.
        QVERIFY(!drop(w, &mime));
        QMimeData text;
        text.setText(QStringLiteral("https://example.org/text"));
        QVERIFY(!drop(w, &text));
        QCOMPARE(w.findChild<QListWidget*>(QStringLiteral("queue_list"))->count(), 0);

        w._tabs->setCurrentIndex(2);
        QVERIFY(drop(w, &mime));
        QCOMPARE(w._video_conv_files, QStringList{dir.filePath(QStringLiteral("sub/v.mkv"))});
        QMimeData audio_only;
        audio_only.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.mp3")))});
        QVERIFY(!drop(w, &audio_only));
        QCOMPARE(w.video_conv_status_label->text(), QStringLiteral("Skipped (unsupported): x.mp3"));
    }

    void refusals() {
        MainWindow w;
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        w.conv_start_btn->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("No files"));
        QCOMPARE(box->text, QStringLiteral("Add at least one file to convert."));

        w._conv_add_file(_media.filePath(QStringLiteral("one.wav")));
        w.conv_dir_input->setText(QStringLiteral("   "));
        box = fixtures::answer_next_box(QMessageBox::Ok);
        w.conv_start_btn->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Bad folder"));
        QCOMPARE(box->text, QStringLiteral("Folder does not exist: "));
        w.conv_dir_input->setText(QStringLiteral("/no/such//folder/"));
        box = fixtures::answer_next_box(QMessageBox::Ok);
        w.conv_start_btn->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->text, QStringLiteral("Folder does not exist: /no/such/folder"));
        QVERIFY(w.conv_start_btn->isEnabled());
        QVERIFY(!w._conv_worker);

        box = fixtures::answer_next_box(QMessageBox::Ok);
        w.video_conv_start_btn->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->text, QStringLiteral("Add at least one video to convert."));
    }

    void audio_batch_with_a_failure() {
        QTemporaryDir out;
        MainWindow w;
        w.conv_fmt_combo->setCurrentText(QStringLiteral("flac"));
        w.conv_bitrate_combo->setCurrentText(QStringLiteral("320"));
        w.conv_dir_input->setText(out.path() + QStringLiteral("/"));
        for (const char* name : {"one.wav", "two.mp3", "three.wav"})
            w._conv_add_file(_media.filePath(QString::fromLatin1(name)));
        w.conv_start_btn->click();
        QVERIFY(!w.conv_start_btn->isEnabled());
        QVERIFY(w.conv_cancel_btn->isEnabled());
        // Hidden bit-rate controls do not reach the worker for a lossless format.
        QCOMPARE(w._conv_worker->bitrate, 192);
        QCOMPARE(w._conv_worker->fmt, QStringLiteral("flac"));
        QCOMPARE(w._saved_dir(QStringLiteral("convert_audio"), QString()), out.path());
        QTRY_COMPARE_WITH_TIMEOUT(w.conv_status_label->text(), QStringLiteral("Done: 2/3 converted."),
                                  120000);
        QCOMPARE(w.conv_progress->value(), 0);
        QVERIFY(w._conv_files.isEmpty());
        QCOMPARE(w.conv_file_list->count(), 0);
        QVERIFY(w.conv_start_btn->isEnabled());
        QVERIFY(!w.conv_cancel_btn->isEnabled());
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("one.flac"))).isFile());
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("three.flac"))).isFile());
    }

    void video_batch_passes_the_controls() {
        QTemporaryDir out;
        MainWindow w;
        w.video_conv_dir_input->setText(out.path());
        w.video_conv_quality_combo->setCurrentIndex(2);
        w.video_conv_audio_copy_chk->setChecked(false);
        w.video_conv_fmt_combo->setCurrentText(QStringLiteral("mkv"));
        w._video_conv_add_file(_media.filePath(QStringLiteral("clip.mp4")));
        w.video_conv_start_btn->click();
        QCOMPARE(w._video_conv_worker->quality, QStringLiteral("small"));
        QVERIFY(!w._video_conv_worker->copy_audio);
        QCOMPARE(w._video_conv_worker->fmt, QStringLiteral("mkv"));
        QTRY_COMPARE_WITH_TIMEOUT(w.video_conv_status_label->text(), QStringLiteral("Done: 1/1 converted."),
                                  120000);
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("clip.mkv"))).isFile());

        w.video_conv_quality_combo->setCurrentIndex(0);
        w._video_conv_add_file(_media.filePath(QStringLiteral("clip.mp4")));
        w.video_conv_start_btn->click();
        QCOMPARE(w._video_conv_worker->quality, QStringLiteral("keep"));
        QTRY_COMPARE_WITH_TIMEOUT(w.video_conv_status_label->text(), QStringLiteral("Done: 1/1 converted."),
                                  120000);
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("clip (1).mkv"))).isFile());
    }

    void cancel_stops_ffmpeg_data() {
        QTest::addColumn<bool>("video");
        QTest::newRow("audio page") << false;
        QTest::newRow("video page") << true;
    }

    void cancel_stops_ffmpeg() {
        QFETCH(bool, video);
        QTemporaryDir out;
        const QString src = out.filePath(QStringLiteral("long.mkv"));
        QVERIFY(fixtures::make_video(src, 600.0, QStringLiteral("pcm_s16le"), QStringLiteral("64x48"), 1));
        MainWindow w;
        if (video) {
            w.video_conv_dir_input->setText(out.path());
            w.video_conv_fmt_combo->setCurrentText(QStringLiteral("webm"));
            w._video_conv_add_file(src);
            w.video_conv_start_btn->click();
        } else {
            w.conv_dir_input->setText(out.path());
            w.conv_trim_chk->setChecked(true);
            w._conv_add_file(src);
            w.conv_start_btn->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(fixtures::children_named(QStringLiteral("ffmpeg")) == 1, 30000);
        (video ? w.video_conv_cancel_btn : w.conv_cancel_btn)->click();
        QLabel* status = video ? w.video_conv_status_label : w.conv_status_label;
        QCOMPARE(status->text(), QStringLiteral("Cancelled."));
        QCOMPARE(fixtures::children_named(QStringLiteral("ffmpeg")), 0);
        QVERIFY((video ? w._video_conv_files : w._conv_files).isEmpty());
        QVERIFY((video ? w.video_conv_start_btn : w.conv_start_btn)->isEnabled());
        QTest::qWait(200);
        QCOMPARE(status->text(), QStringLiteral("Cancelled."));
    }

private:
    QTemporaryDir _media;
};

QTEST_MAIN(TestConverterPages)
#include "test_converter_pages.moc"
