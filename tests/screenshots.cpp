// Not a test: runs a real batch against the loopback server and saves pictures of the pages,
// for looking at the window. Usage: screenshots [options] <output folder> [queue]
// With "queue", only the Downloader during a batch of three downloads at once (queue-parallel.png).
// With "item", the options dialog of a playlist and of a single item (item-dialog*.png).
// --dark draws under a dark palette, --size WxH sets the window size (else the window's own first
// size, clamped to the screen), --locale de loads that translation. Scaling comes from the usual
// QT_SCALE_FACTOR; scripts/screenshots takes the whole set under Xvfb.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include "core/constants.h"
#include "core/stores/download_queue.h"
#include "fixtures/feeds.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "gui/main_window.h"
#include "gui/pages/page.h"
#include "gui/theme.h"
#include "gui/translations.h"
#include "gui/widgets/item_dialog.h"

using namespace orvella;

namespace {

// The Downloader during a batch of three downloads at once, one address failed before it.
// The window's own first size unless a size was asked for.
void size_window(QWidget& w, const QSize& size) {
    // A default QSize is -1 by -1 and so invalid, which leaves the window at its own size. Zero
    // counts as valid: 0 by 0 would be passed to resize().
    if (size.isValid())
        w.resize(size);
}

// A dark palette like the ones desktop themes give, so the dark look can be taken on any desktop.
QPalette dark_palette() {
    // setColor() without a group sets the active, inactive and disabled colours together. The
    // Disabled text colours therefore come last; set earlier, they would be overwritten by the
    // general ones.
    QPalette p;
    const QColor window(0x2b, 0x2d, 0x31), base(0x1e, 0x1f, 0x22), text(0xe6, 0xe6, 0xe6);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3d, 0x42));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x8e, 0xe8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8d, 0x92));
    // The shades for frames and edges go from light to dark: Light 0x4a, Midlight 0x40, Mid 0x30,
    // Dark 0x1a, with Button at 0x3a in between. Keep that order when changing one, or raised
    // edges may look sunken.
    p.setColor(QPalette::Light, QColor(0x4a, 0x4d, 0x52));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x43, 0x48));
    p.setColor(QPalette::Mid, QColor(0x30, 0x32, 0x36));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1b, 0x1e));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Link, QColor(0x6c, 0xb2, 0xff));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x80, 0x83, 0x88));
    return p;
}

// Runs one failing address first, then hands over five slow downloads and grabs the window while
// three speeds show. Locals are destroyed in reverse order, so the window goes first, while the
// server and the folders still exist.
int queue_picture(const QString& out, const QSize& size) {
    QTemporaryDir root;
    fixtures::MediaServer server(root.path());
    QStringList names = {QStringLiteral("Harbour Lights.mp4"), QStringLiteral("Night Train.mp4"),
                         QStringLiteral("Paper Moons.mp4"), QStringLiteral("Golden Hour.mp4"),
                         QStringLiteral("Blue Hours.mp4")};
    // Only the first video is encoded; the other four are copies under their own names, so five
    // addresses cost one encoding.
    fixtures::make_video(root.filePath(names.first()), 20.0, QString(), QStringLiteral("320x240"), 25);
    for (const QString& name : names.mid(1))
        QFile::copy(root.filePath(names.first()), root.filePath(name));
    QTemporaryDir videos;
    MainWindow w;
    w.build_all_pages();
    size_window(w, size.isValid() ? size : QSize(900, 800));
    w.show();
    w.findChild<QLineEdit*>(QStringLiteral("dir_input"))->setText(videos.path());
    // This 3 belongs with the wait for three speeds further down: with fewer downloads at once,
    // that wait would run to its limit.
    w.findChild<QSpinBox*>(QStringLiteral("parallel_spin"))->setValue(3);
    auto* url_input = w.findChild<QLineEdit*>(QStringLiteral("url_input"));
    url_input->setText(server.url(QStringLiteral("gone/Missing Clip.mp4")));
    QTest::keyClick(url_input, Qt::Key_Return);
    // The run rows sit in the page's frame, below the scrolling page.
    auto* page = w.findChild<QWidget*>(QStringLiteral("downloader_page_frame"));
    auto* start = page->findChild<QPushButton*>(QStringLiteral("primaryButton"));
    // The spy connects before the click so that it hears the run end. wait() keeps the event loop
    // going for up to 60 seconds and its result is not read, so the steps go on after a timeout
    // too.
    QSignalSpy finished(w.findChild<Page*>(QStringLiteral("downloader_page")), &Page::run_finished);
    start->click();
    finished.wait(60000);
    QString text;
    // Each name is percent-encoded, as "Night Train.mp4" becomes "Night%20Train.mp4", so no space
    // breaks an address inside the text.
    for (const QString& name : std::as_const(names))
        text += server.url(QStringLiteral("slow/") + QString::fromLatin1(QUrl::toPercentEncoding(name))) +
                QLatin1Char('\n');
    QMimeData mime;
    mime.setText(text);
    w.findChild<Page*>(QStringLiteral("downloader_page"))->drop(mime);
    start->click();
    auto* model = w.findChild<QListView*>(QStringLiteral("queue_list"))->model();
    // Counts the rows that show a speed. section() drops the first line of the row's text, so a
    // "/s" there does not count: "a/s\nwaiting" gives 0 and "a\n2 MB/s" gives 1.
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
    // Looks every 100 ms, up to 600 times, so about 60 seconds at most. qWait() runs the event
    // loop; a plain sleep would keep the window from updating while it waits.
    for (int i = 0; i < 600 && speeds_shown() < 3; ++i)
        QTest::qWait(100);
    QTest::qWait(1500);
    w.findChild<QListView*>(QStringLiteral("queue_list"))->scrollToTop();
    w.grab().save(out + QStringLiteral("/queue-parallel.png"));
    page->findChild<QPushButton*>(QStringLiteral("dangerButton"))->click();
    return 0;
}

// The item dialog after the engine answered, with some choices made.
void grab_item_dialog(QWidget& parent, ItemDialogContext context,
                      const std::function<void(ItemDialog&)>& choose, const QString& path) {
    // The context is a copy made for this call, so moving it leaves the caller's own whole for the
    // next dialog.
    ItemDialog dialog(std::move(context), ItemChoices{}, &parent);
    // The spy must exist before show(), and choose() runs only after the wait, because it picks
    // rows and entries that come with the answer.
    QSignalSpy shown(&dialog, &ItemDialog::info_shown);
    dialog.show();
    shown.wait(60000);
    choose(dialog);
    QTest::qWait(300);
    dialog.grab().save(path);
}

// Takes two pictures from loopback sources: a feed of twelve entries as a playlist, then an HLS
// ladder as a single item. Gives 1 when the feed cannot be written in full, otherwise 0.
int item_picture(const QString& out) {
    QTemporaryDir root;
    fixtures::make_tone(root.filePath(QStringLiteral("a.mp3")), 1.0);
    fixtures::make_hls_ladder(root.filePath(QStringLiteral("ladder")));
    fixtures::MediaServer server(root.path());
    const QStringList titles = {
        QStringLiteral("Harbour Lights"), QStringLiteral("Night Train"),  QStringLiteral("Paper Moons"),
        QStringLiteral("Golden Hour"),    QStringLiteral("Blue Hours"),   QStringLiteral("Saltwater"),
        QStringLiteral("Quiet Streets"),  QStringLiteral("Lantern Song"), QStringLiteral("Northbound"),
        QStringLiteral("Small Rooms"),    QStringLiteral("Last Ferry"),   QStringLiteral("Morning Again")};
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\" "
                     "xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel><title>Evening "
                     "Mix</title><link>http://127.0.0.1/</link><description>d</description>\n";
    // All twelve entries point to the same one-second tone but carry their own guid and stated
    // length: e0 has 180 seconds, e1 has 197 and e11 has 180 + 17 * 11 = 367.
    for (int i = 0; i < titles.size(); ++i)
        xml += "<item><title>" + titles.at(i).toUtf8() + "</title><guid>e" + QByteArray::number(i) +
               "</guid><itunes:duration>" + QByteArray::number(180 + 17 * i) +
               "</itunes:duration><enclosure url=\"" + server.url(QStringLiteral("a.mp3")).toUtf8() +
               "\" type=\"audio/mpeg\" length=\"1\"/></item>\n";
    xml += "</channel></rss>\n";
    QFile feed(root.filePath(QStringLiteral("evening.xml")));
    if (!feed.open(QIODevice::WriteOnly) || feed.write(xml) != xml.size())
        return 1;
    feed.close();
    MainWindow w;
    size_window(w, QSize(900, 620));
    w.show();
    ItemDialogContext context;
    context.url = server.url(QStringLiteral("evening.xml"));
    context.audio_only = true;
    context.container = QStringLiteral("mp3");
    grab_item_dialog(
        w, context,
        [](ItemDialog& dialog) {
            auto* list = dialog.findChild<QListWidget*>(QStringLiteral("item_entries_list"));
            // Seven rows are unticked; with one row per feed entry, five of twelve stay chosen.
            // Row 11 has to exist, so the list must be complete by now.
            for (int row : {1, 4, 5, 8, 9, 10, 11})
                list->item(row)->setCheckState(Qt::Unchecked);
            dialog.findChild<QLineEdit*>(QStringLiteral("item_name_input"))
                ->setText(QStringLiteral("%(playlist)s/%(playlist_index)02d %(title)s"));
        },
        out + QStringLiteral("/item-dialog.png"));
    context.url = server.url(QStringLiteral("ladder/master.m3u8"));
    context.audio_only = false;
    context.container = QStringLiteral("mp4");
    grab_item_dialog(
        w, context,
        [](ItemDialog& dialog) {
            dialog.findChild<QComboBox*>(QStringLiteral("item_format_combo"))->setCurrentIndex(2);
        },
        out + QStringLiteral("/item-dialog-formats.png"));
    return 0;
}

} // namespace

// The Subscriptions tab after two loopback feeds were added and checked (subscriptions.png).
int subscriptions_picture(const QString& out, const QSize& size) {
    QTemporaryDir root;
    QTemporaryDir music;
    fixtures::MediaServer server(root.path());
    fixtures::GrowingFeed talk(root.path(), QStringLiteral("Morning Talks"), server.url(QString()),
                               QStringLiteral("talks.xml"));
    fixtures::GrowingFeed mix(root.path(), QStringLiteral("Evening Mix"), server.url(QString()),
                              QStringLiteral("mix.xml"));
    talk.grow(4);
    mix.grow(2);
    // The settings are stored before the window is built, so they are in place for whatever it
    // reads while being set up.
    QSettings settings(ORG_NAME, APP_NAME);
    settings.setValue(QStringLiteral("download/audio_only"), true);
    settings.setValue(QStringLiteral("dirs/download_audio"), music.path());
    MainWindow w;
    size_window(w, size);
    w.show();
    auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("_tabs"));
    tabs->setCurrentIndex(4);
    auto* list = w.findChild<QTreeWidget*>(QStringLiteral("feeds_list"));
    w.findChild<QSpinBox*>(QStringLiteral("feed_latest_spin"))->setValue(1);
    // The feeds are added one at a time: the loop waits for the list to hold 1 item, then 2, for
    // about 60 seconds each at most, before it goes on.
    int expected = 0;
    for (const auto* feed : {&talk, &mix}) {
        w.findChild<QLineEdit*>(QStringLiteral("feed_url_input"))->setText(feed->url());
        w.findChild<QPushButton*>(QStringLiteral("feed_add_btn"))->click();
        ++expected;
        for (int i = 0; i < 600 && list->topLevelItemCount() < expected; ++i)
            QTest::qWait(100);
    }
    // A check after the first feed grew by two entries.
    talk.grow(2);
    auto* check = w.findChild<QPushButton*>(QStringLiteral("feed_check_btn"));
    for (int i = 0; i < 600 && !check->isEnabled(); ++i)
        QTest::qWait(100);
    check->click();
    auto* status = w.findChild<QLabel*>(QStringLiteral("feed_status_label"));
    // The status is matched by the English word it begins with; after about 60 seconds the picture
    // is taken regardless.
    for (int i = 0; i < 600 && !status->text().startsWith(QStringLiteral("Checked")); ++i)
        QTest::qWait(100);
    QTest::qWait(300);
    w.grab().save(out + QStringLiteral("/subscriptions.png"));
    // The options dialog of the first subscription, with its entries.
    QTimer poll;
    // The click on the edit button does not return while a modal dialog runs its own event loop,
    // so this timer, started before the click, takes the picture from inside that loop.
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&out, &poll] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Stop before waiting: qWait() runs the event loop, and a timer still active would
            // enter this function again for the same dialog.
            poll.stop();
            QTest::qWait(200);
            dialog->grab().save(out + QStringLiteral("/subscription-edit.png"));
            dialog->reject();
        }
    });
    poll.start();
    list->topLevelItem(0)->setSelected(true);
    w.findChild<QPushButton*>(QStringLiteral("feed_edit_btn"))->click();
    tabs->setCurrentIndex(0);
    QTest::qWait(300);
    w.grab().save(out + QStringLiteral("/subscriptions-queue.png"));
    return 0;
}

int main(int argc, char** argv) {
    // HOME is replaced before QApplication exists, so paths that Qt derives from it lead to a
    // temporary folder. The folder is declared first and so removed last, after the window is
    // gone.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setOrganizationName(ORG_NAME);
    QCommandLineParser parser;
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Draw under a dark palette."));
    const QCommandLineOption size_opt(QStringLiteral("size"), QStringLiteral("Window size."),
                                      QStringLiteral("WxH"));
    const QCommandLineOption locale_opt(QStringLiteral("locale"), QStringLiteral("Translation to load."),
                                        QStringLiteral("name"));
    parser.addOptions({dark, size_opt, locale_opt});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Where the pictures go."));
    parser.addHelpOption();
    parser.process(app);
    QSize size;
    if (parser.isSet(size_opt)) {
        // "1200x800" splits into 1200 and 800. "1200" alone gives one part and leaves the size
        // invalid, while a part that is no number turns into 0.
        const QStringList wh = parser.value(size_opt).split(QLatin1Char('x'));
        if (wh.size() == 2)
            size = QSize(wh[0].toInt(), wh[1].toInt());
    }
    if (parser.isSet(locale_opt))
        install_translations(app, QLocale(parser.value(locale_opt)),
                             QStringLiteral(ORVELLA_TRANSLATIONS_DIR));
    if (parser.isSet(dark)) {
        // Fusion paints from the palette, whereas a native style may keep the desktop's own
        // colours.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(dark_palette());
    }
    app.setStyleSheet(global_stylesheet());
    const QStringList args = parser.positionalArguments();
    const QString out = args.isEmpty() ? QDir::currentPath() : args.first();
    QDir().mkpath(out);
    // Only these three words choose a single set of pictures; any other second argument is ignored
    // and the full run follows.
    if (args.size() > 1 && args[1] == QLatin1String("queue"))
        return queue_picture(out, size);
    if (args.size() > 1 && args[1] == QLatin1String("item"))
        return item_picture(out);
    if (args.size() > 1 && args[1] == QLatin1String("subscriptions"))
        return subscriptions_picture(out, size);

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
    w.build_all_pages();
    size_window(w, size);
    w.show();
    // The release information comes from the loopback server, never from outside.
    QFile release(root.filePath(QStringLiteral("release.json")));
    release.open(QIODevice::WriteOnly);
    release.write("{\"info\": {\"version\": \"2099.01.01\"}}");
    release.close();
    // Stored before the check starts. The object lasts only for this statement, but QSettings
    // objects for the same application in one process share their values, so a later one sees the
    // address at once.
    QSettings(ORG_NAME, APP_NAME)
        .setValue(QStringLiteral("update/release_info_url"), server.url(QStringLiteral("release.json")));
    w.start_engine_check();
    w.findChild<QCheckBox*>(QStringLiteral("audio_only_chk"))->setChecked(true);
    w.findChild<QLineEdit*>(QStringLiteral("dir_input"))->setText(music.path());
    auto* url_input = w.findChild<QLineEdit*>(QStringLiteral("url_input"));
    // The first two addresses lead to files made above; missing.mp4 is never created, so the batch
    // also has an address with nothing behind it.
    for (const char* name : {"feed.xml", "clip.mp4", "missing.mp4"}) {
        url_input->setText(server.url(QString::fromLatin1(name)));
        QTest::keyClick(url_input, Qt::Key_Return);
    }
    QSignalSpy finished(w.findChild<Page*>(QStringLiteral("downloader_page")), &Page::run_finished);
    w.findChild<QWidget*>(QStringLiteral("downloader_page_frame"))
        ->findChild<QPushButton*>(QStringLiteral("primaryButton"))
        ->click();
    finished.wait(120000);
    w.findChild<QLineEdit*>(QStringLiteral("url_input"))->setText(server.url(QStringLiteral("clip.mp4")));
    // The button reads otherwise while the details are fetched, in any language.
    auto* info = w.findChild<QPushButton*>(QStringLiteral("info_btn"));
    // The idle text is kept before the click. The first 200 ms give the button time to change;
    // then the loop waits up to about 30 seconds for the old text to return.
    const QString info_text = info->text();
    info->click();
    QTest::qWait(200);
    for (int i = 0; i < 300 && info->text() != info_text; ++i)
        QTest::qWait(100);
    for (const char* address :
         {"https://www.youtube.com/playlist?list=PLx1y2z3Example", "https://vimeo.com/123456789"}) {
        url_input->setText(QString::fromLatin1(address));
        QTest::keyClick(url_input, Qt::Key_Return);
    }
    QTest::qWait(300);
    w.grab().save(out + QStringLiteral("/downloader.png"));
    // The presets' "…" menu, with the frame it is drawn in.
    if (auto* presets = w.findChild<QToolButton*>(QStringLiteral("preset_menu_btn"));
        presets && presets->menu()) {
        // popup() returns at once, unlike exec(), so the lines below can grab the open menu. The
        // point is the button's lower left corner in screen coordinates.
        presets->menu()->popup(presets->mapToGlobal(QPoint(0, presets->height())));
        QTest::qWait(300);
        presets->menu()->grab().save(out + QStringLiteral("/preset-menu.png"));
        presets->menu()->close();
    }
    auto drop_on_page = [&w](const char* page, const QString& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        w.findChild<Page*>(QLatin1String(page))->drop(mime);
    };
    // This is the folder the batch above was told to save into, so the drop has to come after the
    // run.
    drop_on_page("audio_converter_page", music.path());
    w.findChild<QRadioButton*>(QStringLiteral("conv_norm_ebu"))->setChecked(true);
    drop_on_page("video_converter_page", root.filePath(QStringLiteral("clip.mp4")));
    // Tab 0 was taken above. The empty first name keeps the array in step with the tab index, so
    // page 2 gives video-converter.png.
    for (int page = 1; page < 4; ++page) {
        w.findChild<QTabWidget*>(QStringLiteral("_tabs"))->setCurrentIndex(page);
        QTest::qWait(300);
        const char* names[] = {"", "audio-converter", "video-converter", "history"};
        w.grab().save(out + QLatin1Char('/') + QLatin1String(names[page]) + QStringLiteral(".png"));
    }
    // The timer has to run before the click, which stays inside a modal dialog's event loop until
    // accept() closes it.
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
