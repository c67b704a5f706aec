#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/cleaner.h"
#include "app/engine_opts.h"
#include "app/history.h"
#include "app/window/main_window.h"
#include "fixtures/dialogs.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

template <typename T> T* find(MainWindow& w, const char* name) {
    auto* widget = w.findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr)
        qFatal("widget %s not found", name);
    return widget;
}

// A drag enters the window, then drops, as the platform delivers them.
void drop(MainWindow& w, QMimeData* mime, bool* accepted = nullptr) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    event.setAccepted(false);
    QApplication::sendEvent(&w, &event);
    if (accepted)
        *accepted = event.isAccepted();
}

QString write_text(const QString& path, const QByteArray& bytes) {
    return fixtures::write_file(path, bytes);
}

} // namespace

class TestDownloaderPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
        set_impersonation_available_for_tests(false);
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("clip.mp4")), 2.0));
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("long.mp4")), 30.0, QString(),
                                     QStringLiteral("320x240"), 25));
        QVERIFY(fixtures::make_hls(_root.filePath(QStringLiteral("hls"))));
        QVERIFY(fixtures::make_tone(_root.filePath(QStringLiteral("a.mp3")), 1.0));
        QVERIFY(fixtures::make_tone(_root.filePath(QStringLiteral("b.mp3")), 1.0));
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        QVERIFY(fixtures::write_feed(
            _root.filePath(QStringLiteral("junk.xml")), QStringLiteral("Junk Mix"),
            {{QStringLiteral("Artist - First (Official Audio)"), _server->url(QStringLiteral("a.mp3"))},
             {QStringLiteral("Artist - Second [HD]"), _server->url(QStringLiteral("b.mp3"))}}));
        QList<QPair<QString, QString>> many;
        for (int i = 0; i < 50; ++i)
            many.append({QStringLiteral("Entry %1").arg(i, 2, 10, QLatin1Char('0')),
                         _server->url(QStringLiteral("a.mp3"))});
        QVERIFY(fixtures::write_feed(_root.filePath(QStringLiteral("big.xml")), QStringLiteral("Big Feed"),
                                     many));
    }

    void cleanupTestCase() { _server.reset(); }

    void init() {
        QDir(QDir::homePath() + QStringLiteral("/.config")).removeRecursively();
        QSettings(QStringLiteral("Orvella IT Solutions"), QStringLiteral("Orvella Media Toolkit")).clear();
    }

    void layout_and_initial_state() {
        MainWindow w;
        QCOMPARE(find<QPushButton>(w, "add_queue_btn")->text(), QStringLiteral("Add"));
        QCOMPARE(find<QPushButton>(w, "info_btn")->toolTip(),
                 QStringLiteral("Fetch video details: title, size, length before downloading"));
        QVERIFY(find<QLineEdit>(w, "url_input")
                    ->placeholderText()
                    .startsWith(QStringLiteral("https://www.youtube.com/watch?v=")));
        QVERIFY(!find<QCheckBox>(w, "audio_only_chk")->isChecked());
        QVERIFY(find<QCheckBox>(w, "skip_dup_chk")->isChecked());
        QVERIFY(find<QCheckBox>(w, "clean_chk")->isChecked());
        QCOMPARE(find<QLineEdit>(w, "clean_tags_input")->text(),
                 DEFAULT_CLEAN_TAGS.join(QStringLiteral(", ")));
        QCOMPARE(find<QComboBox>(w, "res_combo")->currentText(), QStringLiteral("720p"));
        QCOMPARE(find<QComboBox>(w, "res_combo")->count(), 5);
        QCOMPARE(find<QComboBox>(w, "container_combo")->currentText(), QStringLiteral("mp4"));
        QCOMPARE(find<QComboBox>(w, "bitrate_combo")->currentText(), QStringLiteral("192"));
        QVERIFY(!find<QComboBox>(w, "bitrate_combo")->isEnabled());
        QVERIFY(!find<QLabel>(w, "bitrate_label")->isEnabled());
        QCOMPARE(find<QLineEdit>(w, "dir_input")->text(), QDir::homePath() + QStringLiteral("/Videos"));
        QCOMPARE(w.download_btn->text(), QStringLiteral("Start"));
        QVERIFY(!w.cancel_btn->isEnabled());
        QCOMPARE(find<QLabel>(w, "status_label")->text(), QStringLiteral("Ready."));
        QVERIFY(find<QLabel>(w, "info_box")->isHidden());
        QCOMPARE(find<QLabel>(w, "cookie_path_label")->styleSheet(), QStringLiteral("color: palette(text);"));
    }

    void audio_switch_keeps_each_modes_folder() {
        QTemporaryDir video;
        QTemporaryDir music;
        MainWindow w;
        auto* dir = find<QLineEdit>(w, "dir_input");
        auto* audio = find<QCheckBox>(w, "audio_only_chk");
        dir->setText(video.path());
        audio->setChecked(true);
        QCOMPARE(find<QComboBox>(w, "container_combo")->currentText(), QStringLiteral("mp3"));
        QVERIFY(find<QCheckBox>(w, "embed_meta_chk")->isChecked());
        QVERIFY(find<QComboBox>(w, "bitrate_combo")->isEnabled());
        QVERIFY(!find<QComboBox>(w, "res_combo")->isEnabled());
        QCOMPARE(dir->text(), QDir::homePath() + QStringLiteral("/Music"));
        dir->setText(music.path());
        audio->setChecked(false);
        QCOMPARE(dir->text(), video.path());
        QCOMPARE(find<QComboBox>(w, "container_combo")->currentText(), QStringLiteral("mp4"));
        QVERIFY(!find<QCheckBox>(w, "embed_meta_chk")->isChecked());
        dir->setText(QStringLiteral("/no/such/folder"));
        audio->setChecked(true);
        QCOMPARE(dir->text(), music.path());
        audio->setChecked(false);
        QCOMPARE(dir->text(), video.path());
    }

    void cookie_label_and_switch() {
        MainWindow w;
        w.cookie_path = QString(40, QLatin1Char('c'));
        w._show_cookie_path();
        QCOMPARE(find<QLabel>(w, "cookie_path_label")->text(), QString(40, QLatin1Char('c')));
        w.cookie_path = QString(41, QLatin1Char('c'));
        w._show_cookie_path();
        QCOMPARE(find<QLabel>(w, "cookie_path_label")->text(),
                 QString(40, QLatin1Char('c')) + QStringLiteral("..."));
        QCOMPARE(find<QLabel>(w, "cookie_path_label")->styleSheet(), QString());

        find<QCheckBox>(w, "cookies_browser_chk")->setChecked(true);
        QVERIFY(w.cookies_from_browser);
        MainWindow again;
        QVERIFY(find<QCheckBox>(again, "cookies_browser_chk")->isChecked());

        find<QCheckBox>(w, "clean_chk")->setChecked(false);
        QVERIFY(!find<QLineEdit>(w, "clean_tags_input")->isEnabled());
    }

    void queue_intake() {
        MainWindow w;
        auto* input = find<QLineEdit>(w, "url_input");
        auto* list = find<QListWidget>(w, "queue_list");
        auto* status = find<QLabel>(w, "status_label");
        input->setText(QStringLiteral("  https://example.org/a  "));
        QTest::keyClick(input, Qt::Key_Return);
        input->setText(QStringLiteral("https://example.org/a"));
        find<QPushButton>(w, "add_queue_btn")->click();
        QCOMPARE(w.current_batch, QStringList{QStringLiteral("https://example.org/a")});
        QVERIFY(input->text().isEmpty());
        QCOMPARE(status->text(), QStringLiteral("Queue: 1 URL(s). Press Start to download all."));

        const auto box = fixtures::answer_next_box(QMessageBox::Ok);
        input->setText(QStringLiteral("HTTPS://example.org/b"));
        find<QPushButton>(w, "add_queue_btn")->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Bad URL"));
        QCOMPARE(box->text, QStringLiteral("URL must start with http:// or https://"));
        QCOMPARE(input->text(), QStringLiteral("HTTPS://example.org/b"));

        w._add_urls_from_text(QStringLiteral("# https://example.org/comment\n"
                                             "https://example.org/a https://example.org/c\r\n"
                                             "word https://example.org/d # https://example.org/e\u2028"
                                             "HTTPS://example.org/f"));
        QCOMPARE(status->text(), QStringLiteral("Added 4 URL(s) to queue."));
        QCOMPARE(
            w.current_batch,
            QStringList({QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/c"),
                         QStringLiteral("https://example.org/d"), QStringLiteral("https://example.org/e")}));
        w._add_url(QStringLiteral("https://[broken/playlist?list=x"));
        w._add_url(QStringLiteral("https://www.youtube.com/playlist?list=PLabc"));
        QCOMPARE(
            status->text(),
            QStringLiteral("Playlist detected. Will fetch all entries on Start (size confirmation if >50)."));
        QCOMPARE(list->count(), w.current_batch.size());
        QCOMPARE(list->item(5)->text(), QStringLiteral("\U0001F4CB PLabc"));

        list->setSelectionMode(QAbstractItemView::MultiSelection);
        list->item(1)->setSelected(true);
        list->item(3)->setSelected(true);
        find<QPushButton>(w, "remove_btn")->click();
        QCOMPARE(w.current_batch.size(), 4);
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->item(1)->text(), QStringLiteral("https://example.org/d"));
        QCOMPARE(status->text(), QStringLiteral("Queue: 4 URL(s)."));
        find<QPushButton>(w, "clear_btn")->click();
        QVERIFY(w.current_batch.isEmpty());
        QCOMPARE(list->count(), 0);
        QCOMPARE(status->text(), QStringLiteral("Queue cleared."));
    }

    void drops_on_downloader_and_history() {
        QTemporaryDir dir;
        const QString list_file = write_text(
            dir.filePath(QStringLiteral("urls.txt")),
            "# saved list\nhttps://example.org/1 https://example.org/2\nnote https://example.org/3\n");
        MainWindow w;
        auto drop_urls = [&w](const QList<QUrl>& urls) {
            auto* mime = new QMimeData();
            mime->setUrls(urls);
            mime->setText(QStringLiteral("https://example.org/text-ignored"));
            bool accepted = false;
            drop(w, mime, &accepted);
            delete mime;
            return accepted;
        };
        QVERIFY(drop_urls({QUrl(QStringLiteral("https://example.org/x")),
                           QUrl(QStringLiteral("https://example.org/y")),
                           QUrl(QStringLiteral("https://example.org/z"))}));
        QCOMPARE(w.current_batch, QStringList{QStringLiteral("https://example.org/x")});
        w._clear_queue();

        // A folder is skipped, the file is read, the address after it is not looked at.
        QVERIFY(drop_urls({QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(list_file),
                           QUrl(QStringLiteral("https://example.org/after"))}));
        QCOMPARE(w.current_batch.size(), 3);
        QCOMPARE(find<QLabel>(w, "status_label")->text(), QStringLiteral("Added 3 URL(s) to queue."));
        w._clear_queue();

        // Dropped on History: queued on the Downloader page, History stays in front.
        w._tabs->setCurrentIndex(3);
        QVERIFY(drop_urls({QUrl(QStringLiteral("https://example.org/web")), QUrl::fromLocalFile(list_file)}));
        QCOMPARE(w.current_batch, QStringList{QStringLiteral("https://example.org/web")});
        QCOMPARE(w._tabs->currentIndex(), 3);
        w._clear_queue();

        // Text alone, and a file that is not UTF-8.
        auto* text = new QMimeData();
        text->setText(QStringLiteral("https://example.org/t1\nhttps://example.org/t2"));
        drop(w, text);
        delete text;
        QCOMPARE(w.current_batch.size(), 2);
        const QString bad =
            write_text(dir.filePath(QStringLiteral("bad.txt")), "https://example.org/\xff\xfe\n");
        QVERIFY(!drop_urls({QUrl::fromLocalFile(bad), QUrl(QStringLiteral("https://example.org/never"))}));
        QCOMPARE(w.current_batch.size(), 2);
    }

    void start_refusals() {
        MainWindow w;
        auto* status = find<QLabel>(w, "status_label");
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        find<QLineEdit>(w, "url_input")->setText(QStringLiteral("not an address"));
        w.download_btn->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("No URLs"));
        QCOMPARE(find<QLineEdit>(w, "url_input")->text(), QStringLiteral("not an address"));

        box = fixtures::answer_next_box(QMessageBox::Ok);
        find<QLineEdit>(w, "url_input")->setText(QStringLiteral("https://example.org/v"));
        find<QLineEdit>(w, "dir_input")->setText(QString());
        w.download_btn->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Bad folder"));
        QCOMPARE(box->text, QStringLiteral("Folder does not exist: "));
        QCOMPARE(w.current_batch, QStringList{QStringLiteral("https://example.org/v")});

        // No tags with Clean title on: the folder is stored and the archive seeded first.
        QTemporaryDir out;
        const QString legacy = MainWindow::_legacy_archive_dir();
        QVERIFY(QDir().mkpath(legacy));
        write_text(legacy + QStringLiteral("/archive_video.txt"), "generic old-item\n");
        find<QLineEdit>(w, "dir_input")->setText(out.path());
        find<QLineEdit>(w, "clean_tags_input")->setText(QStringLiteral(" , ,"));
        box = fixtures::answer_next_box(QMessageBox::Ok);
        w.download_btn->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("No cleanup tags"));
        QCOMPARE(box->text, QStringLiteral("Clean title is on but no tags are listed. Returning."));
        QCOMPARE(w._saved_dir(QStringLiteral("download_video"), QString()), out.path());
        QFile archive(w._history_dir + QStringLiteral("/archive_video.txt"));
        QVERIFY(archive.open(QIODevice::ReadOnly));
        QCOMPARE(archive.readAll(), QByteArray("generic old-item\n"));
        archive.close();
        // Seeded once only.
        write_text(legacy + QStringLiteral("/archive_video.txt"), "generic changed\n");
        box = fixtures::answer_next_box(QMessageBox::Ok);
        w.download_btn->click();
        QTRY_VERIFY(box->seen);
        QVERIFY(archive.open(QIODevice::ReadOnly));
        QCOMPARE(archive.readAll(), QByteArray("generic old-item\n"));
        QVERIFY(!w._dl_active);
        QCOMPARE(status->text(), QStringLiteral("Ready."));
    }

    void batch_with_a_failure_in_the_middle() {
        QTemporaryDir out;
        MainWindow w;
        find<QLineEdit>(w, "dir_input")->setText(out.path());
        find<QCheckBox>(w, "skip_dup_chk")->setChecked(false);
        w._add_url(_server->url(QStringLiteral("clip.mp4")));
        w._add_url(_server->url(QStringLiteral("missing.mp4")));
        find<QLineEdit>(w, "url_input")->setText(_server->url(QStringLiteral("hls/master.m3u8")));
        w.download_btn->click();
        QVERIFY(w._dl_active);
        QVERIFY(!w.download_btn->isEnabled());
        QVERIFY(w.cancel_btn->isEnabled());
        QVERIFY(!find<QLineEdit>(w, "url_input")->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(w, "status_label")->text(),
                                  QStringLiteral("Queue finished: 2/3 completed."), 120000);
        QVERIFY(!w._dl_active);
        QVERIFY(w.current_batch.isEmpty());
        QCOMPARE(find<QListWidget>(w, "queue_list")->count(), 0);
        QVERIFY(w.download_btn->isEnabled());

        const QJsonArray items = history_load(w._history_path).items;
        QCOMPARE(items.size(), 3);
        const QJsonObject third = items.at(0).toObject();
        const QJsonObject failed = items.at(1).toObject();
        const QJsonObject first = items.at(2).toObject();
        QCOMPARE(third.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QCOMPARE(third.value(QStringLiteral("filename")).toString(),
                 QStringLiteral("master [720p].mp4").replace(QStringLiteral("720p"), QStringLiteral("480p")));
        QVERIFY(QFileInfo(third.value(QStringLiteral("filepath")).toString()).isFile());
        QVERIFY(third.value(QStringLiteral("filesize_bytes")).toInteger() > 0);
        QCOMPARE(failed.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
        QCOMPARE(failed.value(QStringLiteral("filename")).toString(), QStringLiteral("missing.mp4"));
        QVERIFY(failed.value(QStringLiteral("error")).toString().contains(QStringLiteral("404")));
        QCOMPARE(failed.value(QStringLiteral("type")).toString(), QStringLiteral("video"));
        QCOMPARE(first.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QCOMPARE(first.value(QStringLiteral("url")).toString(), _server->url(QStringLiteral("clip.mp4")));
        QCOMPARE(find<QListWidget>(w, "_history_list")->count(), 3);
    }

    void audio_playlist_is_cleaned_and_skipped_the_second_time() {
        QTemporaryDir out;
        MainWindow w;
        find<QCheckBox>(w, "audio_only_chk")->setChecked(true);
        find<QComboBox>(w, "container_combo")->setCurrentText(QStringLiteral("m4a"));
        find<QLineEdit>(w, "dir_input")->setText(out.path());
        const QString feed = _server->url(QStringLiteral("junk.xml"));
        w._add_url(feed);
        w.download_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(w, "status_label")->text(),
                                  QStringLiteral("Queue finished: 1/1 completed."), 120000);
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("Artist - First.m4a"))).isFile());
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("Artist - Second.m4a"))).isFile());
        QJsonArray items = history_load(w._history_path).items;
        QCOMPARE(items.size(), 1);
        QJsonObject record = items.at(0).toObject();
        QCOMPARE(record.value(QStringLiteral("type")).toString(), QStringLiteral("playlist"));
        QCOMPARE(record.value(QStringLiteral("filepath")).toString(), out.path());
        QVERIFY(record.value(QStringLiteral("filename"))
                    .toString()
                    .startsWith(QStringLiteral("playlist_files:")));
        QVERIFY(QFileInfo(w._history_dir + QStringLiteral("/archive_audio.txt")).isFile());

        // The same feed again: the archive skips both, nothing new appears.
        const QStringList before = QDir(out.path()).entryList(QDir::Files);
        w._add_url(feed);
        w.download_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(w, "status_label")->text(),
                                  QStringLiteral("Queue finished: 1/1 completed."), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(history_load(w._history_path).items.size(), 2, 5000);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), before);
    }

    void large_playlist_question_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }

    void large_playlist_question() {
        QFETCH(bool, yes);
        QTemporaryDir out;
        MainWindow w;
        find<QCheckBox>(w, "skip_dup_chk")->setChecked(false);
        find<QLineEdit>(w, "dir_input")->setText(out.path());
        // Playlist addresses are recognised by the services' host names, which a loopback feed
        // cannot have: the batch is set up as Start does for one, then inspected for real.
        const QString feed = _server->url(QStringLiteral("big.xml"));
        w._add_url(feed);
        w._batch_state = DownloadBatch{};
        w._batch_state.batch = w.current_batch;
        w._batch_state.batch_total = 1;
        w._batch_state.outdir = out.path();
        w._batch_state.container = QStringLiteral("mp4");
        w._batch_state.batch_start_ts = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        w._dl_active = true;
        auto box = fixtures::answer_next_box(yes ? QMessageBox::Yes : QMessageBox::No);
        w._start_inspection({feed});
        QCOMPARE(find<QLabel>(w, "status_label")->text(), QStringLiteral("Inspecting 1 playlist URL(s)..."));
        QTRY_VERIFY_WITH_TIMEOUT(box->seen, 60000);
        QCOMPARE(box->title, QStringLiteral("Confirm large playlist download"));
        QCOMPARE(
            box->text,
            QStringLiteral(
                "Large playlists detected:\n\n\u2022 Big Feed \u2014 50 entries (~0.8 GB)\n\nContinue?"));
        QCOMPARE(box->default_button, QMessageBox::No);
        if (!yes) {
            QTRY_COMPARE(find<QLabel>(w, "status_label")->text(), QStringLiteral("Download cancelled."));
            QVERIFY(w.current_batch.isEmpty());
            QVERIFY(!w._dl_active);
            QVERIFY(history_load(w._history_path).items.isEmpty());
            QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(find<QLabel>(w, "status_label")->text(),
                                      QStringLiteral("Queue finished: 1/1 completed."), 300000);
            QCOMPARE(history_load(w._history_path).items.size(), 1);
            QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 50);
        }
    }

    void cancel_during_download() {
        QTemporaryDir out;
        MainWindow w;
        find<QLineEdit>(w, "dir_input")->setText(out.path());
        find<QCheckBox>(w, "skip_dup_chk")->setChecked(false);
        // A finished file with junk in its name: the cancel cleans it.
        write_text(out.filePath(QStringLiteral("Earlier (Official Video).mp4")), "x");
        w._add_url(_server->url(QStringLiteral("slow/long.mp4")));
        w.download_btn->click();
        QTRY_VERIFY_WITH_TIMEOUT(find<QProgressBar>(w, "dl_progress")->value() > 0, 60000);
        QVERIFY(fixtures::processes_with_arg(out.path()) > 0);
        w.cancel_btn->click();
        QCOMPARE(find<QLabel>(w, "status_label")->text(),
                 QStringLiteral("Cancelled. Cleaned 1 completed file(s), e.g. 'Earlier.mp4'"));
        QVERIFY(w.current_batch.isEmpty());
        QVERIFY(!w._dl_active);
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::processes_with_arg(out.path()), 0, 2000);
        QVERIFY(history_load(w._history_path).items.isEmpty());
        // Nothing late from the cancelled worker changes the page.
        QTest::qWait(200);
        QCOMPARE(find<QLabel>(w, "status_label")->text(),
                 QStringLiteral("Cancelled. Cleaned 1 completed file(s), e.g. 'Earlier.mp4'"));
    }

    void info_preview() {
        MainWindow w;
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        find<QPushButton>(w, "info_btn")->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("No URL"));

        find<QLineEdit>(w, "url_input")->setText(_server->url(QStringLiteral("hls/master.m3u8")));
        find<QPushButton>(w, "info_btn")->click();
        QCOMPARE(find<QPushButton>(w, "info_btn")->text(), QStringLiteral("..."));
        QVERIFY(!w.download_btn->isEnabled());
        QCOMPARE(find<QLabel>(w, "status_label")->text(), QStringLiteral("Fetching info..."));
        QTRY_COMPARE_WITH_TIMEOUT(find<QPushButton>(w, "info_btn")->text(), QStringLiteral("Info"), 60000);
        auto* info = find<QLabel>(w, "info_box");
        QVERIFY(info->isVisible() || !info->isHidden());
        QVERIFY2(info->text().startsWith(QStringLiteral("<b>master</b><br>")), qPrintable(info->text()));
        QVERIFY(info->text().contains(QStringLiteral("Video mode. Resolution: up to 720p")));
        QCOMPARE(find<QLabel>(w, "status_label")->text(), QStringLiteral("Ready."));
        QVERIFY(w.download_btn->isEnabled());
        QCOMPARE(find<QLineEdit>(w, "url_input")->text(), _server->url(QStringLiteral("hls/master.m3u8")));

        // A failure shows the engine's text, escaped, in red.
        find<QLineEdit>(w, "url_input")->setText(_server->url(QStringLiteral("nothing.mp4")));
        find<QPushButton>(w, "info_btn")->click();
        QTRY_COMPARE_WITH_TIMEOUT(find<QPushButton>(w, "info_btn")->text(), QStringLiteral("Info"), 60000);
        QVERIFY(info->text().startsWith(QStringLiteral("<span style='color:#a62929;'>Error: ERROR:")));
        QVERIFY(info->text().contains(QStringLiteral("<i>Hint: The address was not found (404)")));
    }

private:
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

QTEST_MAIN(TestDownloaderPage)
#include "test_downloader_page.moc"
