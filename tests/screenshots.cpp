// Not a test: runs a real batch against the loopback server and saves pictures of the pages,
// for looking at the window. Usage: screenshots <output folder> [queue]
// With "queue", only the Downloader during a batch of three downloads at once (queue-parallel.png).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/constants.h"
#include "app/download_queue.h"
#include "app/theme.h"
#include "app/window/main_window.h"
#include "app/window/page.h"
#include "fixtures/media.h"
#include "fixtures/server.h"

using namespace orvella;

namespace {

// The Downloader during a batch of three downloads at once, one address failed before it.
int queue_picture(const QString& out) {
    QTemporaryDir root;
    fixtures::MediaServer server(root.path());
    QStringList names = {QStringLiteral("Harbour Lights.mp4"), QStringLiteral("Night Train.mp4"),
                         QStringLiteral("Paper Moons.mp4"), QStringLiteral("Golden Hour.mp4"),
                         QStringLiteral("Blue Hours.mp4")};
    fixtures::make_video(root.filePath(names.first()), 20.0, QString(), QStringLiteral("320x240"), 25);
    for (const QString& name : names.mid(1))
        QFile::copy(root.filePath(names.first()), root.filePath(name));
    QTemporaryDir videos;
    MainWindow w;
    w.resize(900, 800);
    w.show();
    w.findChild<QLineEdit*>(QStringLiteral("dir_input"))->setText(videos.path());
    w.findChild<QSpinBox*>(QStringLiteral("parallel_spin"))->setValue(3);
    auto* url_input = w.findChild<QLineEdit*>(QStringLiteral("url_input"));
    url_input->setText(server.url(QStringLiteral("gone/Missing Clip.mp4")));
    QTest::keyClick(url_input, Qt::Key_Return);
    // The run rows sit in the page's frame, below the scrolling page.
    auto* page = w.findChild<QWidget*>(QStringLiteral("downloader_page_frame"));
    auto* start = page->findChild<QPushButton*>(QStringLiteral("primaryButton"));
    auto* status = w.findChild<QLabel*>(QStringLiteral("status_label"));
    start->click();
    for (int i = 0; i < 600 && !status->text().startsWith(QStringLiteral("Queue finished")); ++i)
        QTest::qWait(100);
    QString text;
    for (const QString& name : std::as_const(names))
        text += server.url(QStringLiteral("slow/") + QString::fromLatin1(QUrl::toPercentEncoding(name))) +
                QLatin1Char('\n');
    QMimeData mime;
    mime.setText(text);
    w.findChild<Page*>(QStringLiteral("downloader_page"))->drop(mime);
    start->click();
    auto* model = w.findChild<QListView*>(QStringLiteral("queue_list"))->model();
    const auto speeds_shown = [model] {
        int shown = 0;
        for (int row = 0; row < model->rowCount(); ++row)
            shown += model->index(row, 0)
                             .data()
                             .toString()
                             .section(QLatin1Char('\n'), 1)
                             .contains(QStringLiteral("/s"))
                         ? 1
                         : 0;
        return shown;
    };
    for (int i = 0; i < 600 && speeds_shown() < 3; ++i)
        QTest::qWait(100);
    QTest::qWait(1500);
    w.findChild<QListView*>(QStringLiteral("queue_list"))->scrollToTop();
    w.grab().save(out + QStringLiteral("/queue-parallel.png"));
    page->findChild<QPushButton*>(QStringLiteral("dangerButton"))->click();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
    QApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
    app.setStyleSheet(global_stylesheet());
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    if (argc > 2 && QByteArray(argv[2]) == "queue")
        return queue_picture(out);

    QTemporaryDir root;
    fixtures::make_video(root.filePath(QStringLiteral("clip.mp4")), 2.0);
    fixtures::make_tone(root.filePath(QStringLiteral("a.mp3")), 1.0);
    fixtures::make_tone(root.filePath(QStringLiteral("b.mp3")), 1.0);
    fixtures::MediaServer server(root.path());
    fixtures::write_feed(
        root.filePath(QStringLiteral("feed.xml")), QStringLiteral("Evening Mix"),
        {{QStringLiteral("Nova Lane - Paper Moons (Official Audio)"), server.url(QStringLiteral("a.mp3"))},
         {QStringLiteral("Ari Sato - Golden Hour [HD]"), server.url(QStringLiteral("b.mp3"))}});
    QTemporaryDir music;

    MainWindow w;
    w.resize(900, 800);
    w.show();
    // The release information comes from the loopback server, never from outside.
    QFile release(root.filePath(QStringLiteral("release.json")));
    release.open(QIODevice::WriteOnly);
    release.write("{\"info\": {\"version\": \"2099.01.01\"}}");
    release.close();
    QSettings(ORG_NAME, APP_NAME)
        .setValue(QStringLiteral("update/release_info_url"), server.url(QStringLiteral("release.json")));
    w.start_engine_check();
    w.findChild<QCheckBox*>(QStringLiteral("audio_only_chk"))->setChecked(true);
    w.findChild<QLineEdit*>(QStringLiteral("dir_input"))->setText(music.path());
    auto* url_input = w.findChild<QLineEdit*>(QStringLiteral("url_input"));
    for (const char* name : {"feed.xml", "clip.mp4", "missing.mp4"}) {
        url_input->setText(server.url(QString::fromLatin1(name)));
        QTest::keyClick(url_input, Qt::Key_Return);
    }
    w.findChild<QWidget*>(QStringLiteral("downloader_page"))
        ->findChild<QPushButton*>(QStringLiteral("primaryButton"))
        ->click();
    auto* status = w.findChild<QLabel*>(QStringLiteral("status_label"));
    for (int i = 0; i < 1200 && !status->text().startsWith(QStringLiteral("Queue finished")); ++i)
        QTest::qWait(100);
    w.findChild<QLineEdit*>(QStringLiteral("url_input"))->setText(server.url(QStringLiteral("clip.mp4")));
    w.findChild<QPushButton*>(QStringLiteral("info_btn"))->click();
    for (int i = 0;
         i < 300 && w.findChild<QPushButton*>(QStringLiteral("info_btn"))->text() != QLatin1String("Info");
         ++i)
        QTest::qWait(100);
    for (const char* address :
         {"https://www.youtube.com/playlist?list=PLx1y2z3Example", "https://vimeo.com/123456789"}) {
        url_input->setText(QString::fromLatin1(address));
        QTest::keyClick(url_input, Qt::Key_Return);
    }
    QTest::qWait(300);
    w.grab().save(out + QStringLiteral("/downloader.png"));
    auto drop_on_page = [&w](const char* page, const QString& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        w.findChild<Page*>(QLatin1String(page))->drop(mime);
    };
    drop_on_page("audio_converter_page", music.path());
    w.findChild<QRadioButton*>(QStringLiteral("conv_norm_ebu"))->setChecked(true);
    drop_on_page("video_converter_page", root.filePath(QStringLiteral("clip.mp4")));
    for (int page = 1; page < 4; ++page) {
        w.findChild<QTabWidget*>(QStringLiteral("_tabs"))->setCurrentIndex(page);
        QTest::qWait(300);
        const char* names[] = {"", "audio-converter", "video-converter", "history"};
        w.grab().save(out + QLatin1Char('/') + QLatin1String(names[page]) + QStringLiteral(".png"));
    }
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&out, &poll] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            poll.stop();
            dialog->grab().save(out + QStringLiteral("/about.png"));
            dialog->accept();
        }
    });
    poll.start();
    w.findChild<QPushButton*>(QStringLiteral("aboutButton"))->click();
    return 0;
}
