/*
 * Drives the audio and video converter pages through their real widgets: files are dropped,
 * options set and Convert clicked, then the rows, the status line, the output folder and the
 * running ffmpeg processes are checked. PageRig builds a whole page with its tracker, while
 * OptionsRig builds an options block alone, to look at the worker it would make. Most cases are
 * table-driven, a slot ending in _data feeding the slot of the same name. The media made in
 * initTestCase is shared and must stay unchanged. Stored settings are shared too: init clears the
 * convert group, while the dirs keys are left to the cases that depend on them. Conversions run in
 * the background, so their results are awaited while the event loop turns.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "core/batch/batch_runner.h"
#include "core/batch/folder_watcher.h"
#include "core/convert/converter_worker.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/options/convert_request.h"
#include "core/options/option_table.h"
#include "core/options/presets.h"
#include "core/platform/worker_tracker.h"
#include "core/text/convert_hints.h"
#include "core/text/history_text.h"
#include "fixtures/dialogs.h"
#include "fixtures/media.h"
#include "fixtures/tooltips.h"
#include "fixtures/util.h"
#include "fixtures/widgets.h"
#include "gui/pages/converter/audio_options.h"
#include "gui/pages/converter/converter_options.h"
#include "gui/pages/converter/video_options.h"
#include "gui/pages/converter_page.h"
#include "gui/widgets/file_row_delegate.h"
#include "gui/widgets/preset_bar.h"
#include "gui/widgets/wheel_guard.h"

using namespace orvella;

namespace {

/// One converter page built alone, with the tracker a window would own; `kind` is "audio" or "video".
struct PageRig {
    // Only "audio" is compared for, so any other text builds the video page. The prefix is chosen
    // by the same test as the profile, because the lookups below need the object names of the page
    // that was really built.
    explicit PageRig(const QString& kind)
        : prefix(kind == QLatin1String("audio") ? QStringLiteral("conv_") : QStringLiteral("video_conv_"))
        , page(std::make_unique<ConverterPage>(
              kind == QLatin1String("audio") ? audio_profile() : video_profile(), tracker)) {}

    // Finds a control by its role, the object name without the page's prefix: "fmt_combo" becomes
    // "conv_fmt_combo" on the audio page and "video_conv_fmt_combo" on the video page, so one case
    // can serve both. The result is null when no child has that name and type, and most callers
    // use it unchecked, so a control renamed in the page has to be renamed here as well.
    template <typename T> T* get(const char* role) const {
        return page->findChild<T*>(prefix + QLatin1String(role));
    }
    // The two run buttons carry the same names on both pages, without the prefix, so they are not
    // looked up through get().
    QPushButton* start() const { return page->findChild<QPushButton*>(QStringLiteral("primaryButton")); }
    QPushButton* cancel() const { return page->findChild<QPushButton*>(QStringLiteral("dangerButton")); }
    QLabel* status() const { return get<QLabel>("status_label"); }
    QListWidget* list() const { return get<QListWidget>("file_list"); }
    // A row that waits shows the bare file name. Once its file has an outcome the text goes on
    // after a dash, as in "two.mp3 — failed: ...", so comparisons after a run must allow for that
    // ending.
    QStringList rows() const { return fixtures::row_texts(list()); }
    /// The state a row shows: "waiting", "converting", "done", "skipped" or "failed".
    QString state(int row) const { return list()->item(row)->data(Qt::UserRole).toString(); }
    // Goes through the spin box, as the user would, so it also works in the middle of a run;
    // parallel_run relies on that to start more files.
    void set_parallel(int jobs) const { get<QSpinBox>("parallel_spin")->setValue(jobs); }
    /// The length and size a row shows at its edge, once read.
    QString facts(int row) const { return list()->item(row)->data(FileRowDelegate::FACTS_ROLE).toString(); }
    /// Where a widget of the page is, in the page.
    QRect place(const QWidget* w) const { return QRect(w->mapTo(page.get(), QPoint(0, 0)), w->size()); }
    // Hands the paths to the page as local file URLs, the form a file manager uses, without any
    // drag events. The result is the page's own answer: true when at least one new file was
    // listed, false when nothing was added. Repeated calls append to the list.
    bool drop(const QStringList& paths) const {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
        return page->drop(mime);
    }

    // The order of these three members matters. The page is built with the tracker, so the tracker
    // has to exist first, and as members are destroyed in reverse, it also outlives the page. The
    // case that deletes the page early still asks the tracker afterwards whether workers are
    // running.
    const QString prefix;
    WorkerTracker tracker;
    std::unique_ptr<ConverterPage> page;
};

// Last part of the settings key under which a page remembers its output folder; the cases put
// "dirs/" before it, giving "dirs/convert_audio" or "dirs/convert_video".
QString settings_key(const QString& kind) {
    return kind == QLatin1String("audio") ? QStringLiteral("convert_audio") : QStringLiteral("convert_video");
}

/// An options block built on a bare widget, as a page builds it.
template <typename Options> struct OptionsRig {
    // Gives the block the same four places a page offers: a parent, a grid for its fields, the
    // column below the grid and a row for check boxes. The row joins the column only after
    // build(), so whatever the block adds to the column itself stands above the check boxes.
    OptionsRig()
        : options(&host) {
        auto* layout = new QVBoxLayout(&host);
        auto* grid = new QGridLayout();
        layout->addLayout(grid);
        auto* checks = new QHBoxLayout();
        options.build(&host, grid, layout, checks);
        layout->addLayout(checks);
    }
    // Takes the full object name, "conv_trim_chk" for example, since there is no page here to
    // supply a prefix.
    template <typename T> T* get(const char* name) const { return host.findChild<T*>(QLatin1String(name)); }
    /// The worker the block makes for one job; it is never started.
    template <typename Worker> std::unique_ptr<Worker> worker(const ConversionJob& job) const {
        // The returned pointer owns the worker, which is destroyed with it. The cast gives null
        // when the block made a worker of another type, so callers check the pointer before
        // reading its options.
        return std::unique_ptr<Worker>(qobject_cast<Worker*>(options.make_worker(job)));
    }

    // Must stay before the options: their constructor is given the host's address, and the block's
    // widgets are placed on it.
    QWidget host;
    Options options;
};

} // namespace

// Qt Test runs each private slot as a case. A slot ending in _data is not a case itself; it fills
// the table from which the slot of the same name is run once per row. init() runs before every one
// of these rows, so rows do not inherit each other's converter options.
class TestConverterPages : public QObject {
    Q_OBJECT

private slots:
    // Makes the media once, since encoding it for each row would be slow. Qt Test runs none of the
    // cases when a check in here fails, so the cases may take these files for granted. They copy,
    // link or convert them but must not change them, as later rows read the same files.
    void initTestCase() {
        // A default-constructed QSettings finds its store by these two names, so they have to be
        // set before the first one is made, whether by a case or by a page.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
        QVERIFY(fixtures::make_tone(_media.filePath(QStringLiteral("one.wav")), 1.0));
        QVERIFY(fixtures::make_tone(_media.filePath(QStringLiteral("three.wav")), 1.0));
        QVERIFY(fixtures::make_video(_media.filePath(QStringLiteral("clip.mp4")), 1.0));
        QVERIFY(fixtures::make_video(_media.filePath(QStringLiteral("clip2.mp4")), 1.0));
        // Named as media, but not media at all: their conversions fail.
        fixtures::write_file(_media.filePath(QStringLiteral("two.mp3")), "x");
        fixtures::write_file(_media.filePath(QStringLiteral("broken.mkv")), "x");
        // Long enough that a conversion is still running when it is cancelled.
        QVERIFY(fixtures::make_video(_media.filePath(QStringLiteral("long.mkv")), 600.0,
                                     QStringLiteral("pcm_s16le"), QStringLiteral("64x48"), 1));
    }

    // Removing a group name removes every key below it, such as "convert/parallel_audio". The
    // remembered output folders lie under "dirs/" and are not touched. A case that needs a stored
    // option has to write it in its own body, after this has run.
    void init() {
        // Options remembered by one case must not change the next one's defaults.
        QSettings().remove(QStringLiteral("convert"));
    }

    // The last column is the folder under the user's home directory that the page offers while no
    // output folder is remembered.
    void layout_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QString>("home_folder");
        QTest::newRow("audio") << QStringLiteral("audio") << QStringLiteral("Files:") << QStringLiteral("m4a")
                               << QStringLiteral("Music");
        QTest::newRow("video") << QStringLiteral("video") << QStringLiteral("Videos:")
                               << QStringLiteral("mp4") << QStringLiteral("Videos");
    }

    // Looks at a page as a first start shows it, then at how the remembered output folder is used
    // and when it is passed over.
    void layout() {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, fmt);
        QFETCH(QString, home_folder);
        QSettings settings;
        const QString key = QStringLiteral("dirs/") + settings_key(kind);
        // Removed before the page is built: an output folder remembered by an earlier case would
        // otherwise show up in place of the default one.
        settings.remove(key);
        PageRig rig(kind);
        QCOMPARE(rig.page->objectName(), kind + QStringLiteral("_converter_page"));
        QVERIFY(!rig.page->busy());
        // The caption is looked for by its text among all labels of the page, so the check does
        // not depend on an object name for it.
        bool caption_found = false;
        for (const QLabel* label : rig.page->findChildren<QLabel*>())
            caption_found = caption_found || label->text() == caption;
        QVERIFY(caption_found);
        QVERIFY(rig.list());
        QCOMPARE(rig.list()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(rig.get<QPushButton>("remove_btn")->text(), QStringLiteral("Remove"));
        QCOMPARE(rig.get<QPushButton>("clear_btn")->text(), QStringLiteral("Clear"));
        QCOMPARE(rig.get<QComboBox>("fmt_combo")->currentText(), fmt);
        QVERIFY(rig.get<QCheckBox>("clean_chk")->isChecked());
        QCOMPARE(rig.get<QCheckBox>("clean_chk")->text(), QStringLiteral("Clean title"));
        QCOMPARE(rig.get<QLineEdit>("dir_input")->text(), QDir::homePath() + QLatin1Char('/') + home_folder);
        QCOMPARE(rig.start()->text(), QStringLiteral("Convert"));
        QVERIFY(rig.start()->isEnabled());
        QCOMPARE(rig.cancel()->text(), QStringLiteral("Cancel"));
        QVERIFY(!rig.cancel()->isEnabled());
        auto* progress = rig.get<QProgressBar>("progress");
        QCOMPARE(progress->maximum(), 100);
        // QProgressBar stands one below its minimum while it has no value, here 0 - 1 = -1. A bar
        // at 0 would mean that a run has begun.
        QCOMPARE(progress->value(), -1); // no value yet
        QCOMPARE(rig.status()->text(), QStringLiteral("Ready."));

        // A remembered folder is shown while it exists.
        QTemporaryDir dir;
        // The folder is written to the settings before each of the next two pages is built, and
        // each page is a temporary that lives until its comparison is done. The second path,
        // "gone", was never created inside the temporary folder, so the page must fall back to the
        // default under the home directory.
        settings.setValue(key, dir.path());
        QCOMPARE(PageRig(kind).get<QLineEdit>("dir_input")->text(), dir.path());
        settings.setValue(key, dir.filePath(QStringLiteral("gone")));
        QCOMPARE(PageRig(kind).get<QLineEdit>("dir_input")->text(),
                 QDir::homePath() + QLatin1Char('/') + home_folder);
        // The key lies outside the group that init() clears and names a temporary folder about to
        // disappear, so it is taken out here.
        settings.remove(key);
    }

    // Browse asks at the typed folder; Cancel changes nothing; a chosen folder replaces the text and
    // is remembered for this page.
    void browse_remembers_the_output_folder_data() {
        QTest::addColumn<QString>("kind");
        QTest::addRow("audio") << QStringLiteral("audio");
        QTest::addRow("video") << QStringLiteral("video");
    }
    // Runs the Browse button twice, once cancelled and once answered. Two different folders are
    // used so that the typed text and the chosen one cannot be mistaken for each other.
    void browse_remembers_the_output_folder() {
        QFETCH(QString, kind);
        QTemporaryDir typed;
        QTemporaryDir chosen;
        QSettings settings;
        const QString key = QStringLiteral("dirs/") + settings_key(kind);
        settings.remove(key);
        PageRig rig(kind);
        auto* dir = rig.get<QLineEdit>("dir_input");
        dir->setText(typed.path());

        // The answer has to be armed before the click, because the dialog is opened and closed
        // within it; that is why the result can be checked on the next line without waiting. An
        // empty answer stands for Cancel.
        auto seen = fixtures::answer_next_folder_dialog(QString());
        rig.get<QPushButton>("browse_btn")->click();
        QVERIFY(seen->seen);
        QCOMPARE(seen->title, QStringLiteral("Select output folder"));
        QCOMPARE(seen->start, typed.path());
        QCOMPARE(dir->text(), typed.path());
        // Typing a folder stores nothing by itself, and neither does a cancelled dialog. Only the
        // second round, with a folder chosen, may create the key.
        QVERIFY(!settings.contains(key));

        seen = fixtures::answer_next_folder_dialog(chosen.path());
        rig.get<QPushButton>("browse_btn")->click();
        QVERIFY(seen->seen);
        QCOMPARE(dir->text(), chosen.path());
        QCOMPARE(settings.value(key).toString(), chosen.path());
        settings.remove(key);
    }

    // Checks the audio page's defaults, then that each levelling choice brings out only the number
    // box it uses, and that going back to none hides both again.
    void audio_controls() {
        PageRig rig(QStringLiteral("audio"));
        QCOMPARE(rig.get<QComboBox>("bitrate_combo")->currentText(), QStringLiteral("128"));
        QCOMPARE(rig.get<QComboBox>("sr_combo")->currentText(), QStringLiteral("As-is (no change)"));
        QVERIFY(rig.get<QRadioButton>("cbr_radio")->isChecked());
        QVERIFY(rig.get<QRadioButton>("norm_none")->isChecked());
        auto* lufs = rig.get<QDoubleSpinBox>("lufs_spin");
        auto* peak = rig.get<QDoubleSpinBox>("peak_spin");
        QCOMPARE(lufs->value(), -14.0);
        QCOMPARE(lufs->minimum(), -30.0);
        QCOMPARE(peak->value(), -1.0);
        QCOMPARE(peak->suffix(), QStringLiteral(" dBTP"));
        QVERIFY(!rig.get<QCheckBox>("trim_chk")->isChecked());
        // The page is never shown in this case, so isVisible() would be false for every control on
        // it. isHidden() tells whether a control itself was hidden, whatever the state of its
        // window.
        QVERIFY(lufs->isHidden());
        QVERIFY(peak->isHidden());

        // The radio buttons exclude one another, so checking one unchecks the last. The boxes must
        // follow both changes: the one for the new mode appears and the one for the old mode goes.
        rig.get<QRadioButton>("norm_ebu")->setChecked(true);
        QVERIFY(!lufs->isHidden());
        QVERIFY(!rig.get<QLabel>("lufs_label")->isHidden());
        QVERIFY(peak->isHidden());
        rig.get<QRadioButton>("norm_peak")->setChecked(true);
        QVERIFY(lufs->isHidden());
        QVERIFY(!peak->isHidden());
        QVERIFY(!rig.get<QLabel>("peak_label")->isHidden());
        rig.get<QRadioButton>("norm_none")->setChecked(true);
        QVERIFY(lufs->isHidden());
        QVERIFY(peak->isHidden());

        PageRig video(QStringLiteral("video"));
        QCOMPARE(video.get<QComboBox>("quality_combo")->currentText(), QStringLiteral("Balanced"));
        QVERIFY(video.get<QCheckBox>("audio_copy_chk")->isChecked());
    }

    // Says which of the two control groups a format leaves visible. The lossless formats, flac and
    // wav, need no bit rate and no CBR or VBR mode; opus shows a bit rate but no mode; mp3 and m4a
    // show both.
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
        PageRig rig(QStringLiteral("audio"));
        auto* combo = rig.get<QComboBox>("fmt_combo");
        // Starting from wav makes the next line a real change even for m4a, the format the page
        // opens with. Without it that row would look at the page's first state and not at what a
        // switch of format does. For the wav row this line is itself the change.
        combo->setCurrentText(QStringLiteral("wav"));
        combo->setCurrentText(fmt);
        QCOMPARE(!rig.get<QComboBox>("bitrate_combo")->isHidden(), bitrate);
        QCOMPARE(!rig.get<QLabel>("bitrate_label")->isHidden(), bitrate);
        QCOMPARE(!rig.get<QLabel>("mode_label")->isHidden(), modes);
        QCOMPARE(!rig.get<QRadioButton>("cbr_radio")->isHidden(), modes);
        QCOMPARE(!rig.get<QRadioButton>("vbr_radio")->isHidden(), modes);
    }

    // The expected rows belong to the files written in folder_intake. With subfolders, folders
    // take their place among the files by name: a.flac, then b with A.WAV and z.mp3, then c with
    // clip.mkv, then Track 2 before Track 10, as 2 is less than 10. Hidden names, text and
    // pictures are left out. The audio page takes clip.mkv too, since a video can be a source of
    // sound.
    void folder_intake_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("added_line");
        const QString audio_line = QStringLiteral("Added %1 file(s) from folder.");
        const QString video_line = QStringLiteral("Added %1 video file(s) from folder.");
        // Natural order, folder by folder: numbers by value, letters without regard to case.
        QTest::newRow("audio, subfolders")
            << QStringLiteral("audio") << true
            << QStringList{QStringLiteral("a.flac"),      QStringLiteral("A.WAV"),
                           QStringLiteral("z.mp3"),       QStringLiteral("clip.mkv"),
                           QStringLiteral("Track 2.mp3"), QStringLiteral("Track 10.mp3")}
            << audio_line;
        QTest::newRow("audio, this folder only")
            << QStringLiteral("audio") << false
            << QStringList{QStringLiteral("a.flac"), QStringLiteral("Track 2.mp3"),
                           QStringLiteral("Track 10.mp3")}
            << audio_line;
        QTest::newRow("video, subfolders")
            << QStringLiteral("video") << true << QStringList{QStringLiteral("clip.mkv")} << video_line;
        // The one video lies in a subfolder, so with subfolders off nothing is found. The drop is
        // then refused, yet the status line still reports 0 files.
        QTest::newRow("video, this folder only")
            << QStringLiteral("video") << false << QStringList{} << video_line;
    }

    // Drops one folder and compares the rows, then drops what is already listed, or not supported,
    // and checks that the list stays as it was.
    void folder_intake() {
        QFETCH(QString, kind);
        QFETCH(bool, recursive);
        QFETCH(QStringList, rows);
        QFETCH(QString, added_line);
        QTemporaryDir dir;
        // Written in an order that differs from the expected one, with capitals, numbers, hidden
        // names and subfolders mixed, so that a list in order of creation would be noticed.
        for (const char* name : {"Track 10.mp3", "b/z.mp3", "a.flac", "b/A.WAV", ".hidden.ogg", "notes.txt",
                                 "cover.jpg", "c/clip.mkv", "Track 2.mp3", ".partial/x.mp3"})
            fixtures::write_file(dir.filePath(QString::fromLatin1(name)), "x");
        PageRig rig(kind);
        auto* subfolders = rig.get<QCheckBox>("recursive_chk");
        QCOMPARE(subfolders->text(), QStringLiteral("Include subfolders"));
        QVERIFY(subfolders->isChecked());
        // The box is read when the folder is dropped, so it has to be set first.
        subfolders->setChecked(recursive);
        // No question is asked: a message box would stay open and be seen here.
        QCOMPARE(rig.drop({dir.path()}), !rows.isEmpty());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(rig.rows(), rows);
        QCOMPARE(rig.status()->text(), added_line.arg(rows.size()));
        // The remaining checks drop again what is listed, which needs at least one row.
        if (rows.isEmpty())
            return;
        // Everything is listed already: nothing added, the drop is refused.
        QVERIFY(!rig.drop({dir.path()}));
        QCOMPARE(rig.status()->text(), added_line.arg(0));
        // A duplicate changes nothing, not even the status line.
        QVERIFY(
            !rig.drop({dir.filePath(rows.contains(QStringLiteral("clip.mkv")) ? QStringLiteral("c/clip.mkv")
                                                                              : QStringLiteral("a.flac"))}));
        // Still the line of the folder drop before. A file dropped by itself that is listed
        // already leaves no message, while a folder with nothing new reports 0.
        QCOMPARE(rig.status()->text(), added_line.arg(0));
        // A file dropped by itself is named when the page cannot take it. The same notes.txt
        // inside the folder was passed over without a word.
        QVERIFY(!rig.drop({dir.filePath(QStringLiteral("notes.txt"))}));
        QCOMPARE(rig.status()->text(), QStringLiteral("Skipped (unsupported): notes.txt"));
        QCOMPARE(rig.rows(), rows);
    }

    void remove_and_clear_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("added_line");
        QTest::newRow("audio") << QStringLiteral("audio") << QStringLiteral("mp3")
                               << QStringLiteral("Added %1 file(s) from folder.");
        QTest::newRow("video") << QStringLiteral("video") << QStringLiteral("mkv")
                               << QStringLiteral("Added %1 video file(s) from folder.");
    }

    // Checks that the list and the queue behind it change together. Dropping the folder again
    // shows what the queue still knows, because files that are still in it are not added a second
    // time.
    void remove_and_clear() {
        QFETCH(QString, kind);
        QFETCH(QString, ext);
        QFETCH(QString, added_line);
        QTemporaryDir dir;
        QStringList names;
        for (const char* stem : {"a", "b", "c", "d", "e"}) {
            names << QString::fromLatin1(stem) + QLatin1Char('.') + ext;
            fixtures::write_file(dir.filePath(names.last()), "x");
        }
        PageRig rig(kind);
        QVERIFY(rig.drop({dir.path()}));
        // Two rows with one between them: once row 1 is gone, the old row 3 is row 2. A removal
        // that kept using the old numbers would take e and leave d, which the expected a, c, e
        // would show.
        rig.list()->item(1)->setSelected(true);
        rig.list()->item(3)->setSelected(true);
        rig.get<QPushButton>("remove_btn")->click();
        QCOMPARE(rig.rows(), QStringList({names[0], names[2], names[4]}));
        // The removed files left the queue too: the folder adds exactly them again, at the end.
        QVERIFY(rig.drop({dir.path()}));
        QCOMPARE(rig.status()->text(), added_line.arg(2));
        // Files added again go to the end. The whole list is not sorted anew, so b and d now
        // follow e.
        QCOMPARE(rig.rows(), QStringList({names[0], names[2], names[4], names[1], names[3]}));

        rig.get<QPushButton>("clear_btn")->click();
        QCOMPARE(rig.status()->text(), QStringLiteral("File list cleared."));
        QCOMPARE(rig.list()->count(), 0);
        QVERIFY(rig.drop({dir.path()}));
        // All five are new again after Clear, which shows that the queue was emptied along with
        // the visible rows.
        QCOMPARE(rig.status()->text(), added_line.arg(5));
    }

    // Rows follow the order of the dropped URLs, and a folder is replaced by its files in natural
    // order, so v.mkv comes before z.flac. The video page takes only v.mkv here.
    void drops_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("audio") << QStringLiteral("audio")
                               << QStringList{QStringLiteral("x.mp3"), QStringLiteral("y.wav"),
                                              QStringLiteral("v.mkv"), QStringLiteral("z.flac")};
        QTest::newRow("video") << QStringLiteral("video") << QStringList{QStringLiteral("v.mkv")};
    }

    // Mixes files, a folder and a web address in one drop. It is accepted as soon as something in
    // it could be added, even when other parts were not usable.
    void drops() {
        QFETCH(QString, kind);
        QFETCH(QStringList, rows);
        QTemporaryDir dir;
        for (const char* name : {"x.mp3", "y.wav", "sub/z.flac", "sub/v.mkv"})
            fixtures::write_file(dir.filePath(QString::fromLatin1(name)), "x");
        PageRig rig(kind);
        QMimeData mime;
        // The last URL is not a local file and must be left out without spoiling the rest. For
        // video the two loose audio files are left out as well, so the only row comes from the
        // folder.
        mime.setUrls({QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.mp3"))),
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("y.wav"))),
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("sub"))),
                      QUrl(QStringLiteral("https://example.org/web"))});
        QVERIFY(rig.page->drop(mime));
        QCOMPARE(rig.rows(), rows);
        // The same drop again adds nothing and is refused.
        QVERIFY(!rig.page->drop(mime));
        // Plain text is no file.
        QMimeData text;
        // The text is the path of a real audio file, so the refusal comes from its being text
        // rather than a URL, not from the file.
        text.setText(dir.filePath(QStringLiteral("x.mp3")));
        QVERIFY(!rig.page->drop(text));
        QCOMPARE(rig.rows(), rows);

        // A file this page does not take is reported, and the drop refused.
        PageRig fresh(kind);
        // The refused file differs by page: the audio page cannot take a text file, while an audio
        // file is enough for the video page to refuse. A new page is used so that its list starts
        // empty.
        const QString other =
            kind == QLatin1String("audio") ? QStringLiteral("notes.txt") : QStringLiteral("x.mp3");
        fixtures::write_file(dir.filePath(other), "x");
        QVERIFY(!fresh.drop({dir.filePath(other)}));
        QCOMPARE(fresh.status()->text(), QStringLiteral("Skipped (unsupported): ") + other);
        QCOMPARE(fresh.list()->count(), 0);
    }

    void refusals_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("no_files");
        QTest::newRow("audio") << QStringLiteral("audio") << QStringLiteral("one.wav")
                               << QStringLiteral("Add at least one file to convert.");
        QTest::newRow("video") << QStringLiteral("video") << QStringLiteral("clip.mp4")
                               << QStringLiteral("Add at least one video to convert.");
    }

    // Presses Convert in four states that must not start a run: no files, a blank folder, a
    // missing folder whose creation is declined, and a path that is a file. The page checks the
    // list before the folder, so the first message appears whatever the folder field holds.
    void refusals() {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(QString, no_files);
        QSettings settings;
        const QString key = QStringLiteral("dirs/") + settings_key(kind);
        // Cleared first so that the check at the end can tell that none of the refused runs stored
        // a folder.
        settings.remove(key);
        PageRig rig(kind);
        // The answer is armed before the click, so that the box finds it waiting. Whether the box
        // was seen is awaited, not checked at once.
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        rig.start()->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("No files"));
        QCOMPARE(box->text, no_files);
        QCOMPARE(box->icon, QMessageBox::Warning);

        QVERIFY(rig.drop({_media.filePath(file)}));
        // The row's length and size are read in the background; that is no conversion.
        QTRY_VERIFY(!rig.facts(0).isEmpty());
        // The tracker counts the reading of length and size as work too. Waiting for it to end
        // here means that the check for running work at the end can only be about a conversion.
        QTRY_VERIFY(!rig.tracker.any_running());
        auto* dir = rig.get<QLineEdit>("dir_input");
        // Spaces alone count as no folder: they are trimmed away, which is why nothing follows the
        // colon in the message. No creation is offered for it.
        dir->setText(QStringLiteral("   "));
        box = fixtures::answer_next_box(QMessageBox::Ok);
        rig.start()->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Bad folder"));
        QCOMPARE(box->text, QStringLiteral("Folder does not exist: "));

        // A typed folder that is not there is offered for creation; No leaves it so.
        dir->setText(QStringLiteral("/no/such//folder/"));
        box = fixtures::answer_next_box(QMessageBox::No);
        rig.start()->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Create folder?"));
        QCOMPARE(box->text, QStringLiteral("The folder does not exist:\n/no/such/folder\n\nCreate it?"));
        // The default button is No, so pressing Enter without reading creates nothing. The path is
        // shown tidied, the doubled and the trailing slash of the typed text gone.
        QCOMPARE(box->default_button, QMessageBox::No);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/no/such/folder")));

        QTemporaryDir parent;
        const QString plain_file = parent.filePath(QStringLiteral("file"));
        fixtures::write_file(plain_file, "x");
        // The path exists but is no folder, so creating it makes no sense and the page must say
        // so, without the question used for a missing folder.
        dir->setText(plain_file);
        box = fixtures::answer_next_box(QMessageBox::Ok);
        rig.start()->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->text, QStringLiteral("This is a file, not a folder: ") + plain_file);

        // Nothing started, nothing stored, the list kept.
        QVERIFY(rig.start()->isEnabled());
        QVERIFY(!rig.cancel()->isEnabled());
        QVERIFY(!rig.page->busy());
        QVERIFY(!rig.tracker.any_running());
        // The folder is remembered only when a run starts. Four refused attempts must leave no
        // trace in the settings.
        QVERIFY(!settings.contains(key));
        QCOMPARE(rig.list()->count(), 1);
    }

    // Yes makes the typed folder, and the run writes into it.
    void typed_folder_is_created_on_yes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("output");
        QTest::newRow("audio") << QStringLiteral("audio") << QStringLiteral("one.wav")
                               << QStringLiteral("one.mp3");
        QTest::newRow("video") << QStringLiteral("video") << QStringLiteral("clip.mp4")
                               << QStringLiteral("clip.mkv");
    }

    // Takes the same question as in refusals, answered with Yes this time, on to a finished
    // conversion.
    void typed_folder_is_created_on_yes() {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(QString, output);
        QTemporaryDir parent;
        // Neither level exists, so the whole path has to be made and not just its last folder.
        const QString folder = parent.filePath(QStringLiteral("new/deeper"));
        PageRig rig(kind);
        // The format comes from the expected output's extension, so the table cannot name a file
        // that does not fit the format.
        rig.get<QComboBox>("fmt_combo")->setCurrentText(QFileInfo(output).suffix());
        rig.get<QLineEdit>("dir_input")->setText(folder);
        QVERIFY(rig.drop({_media.filePath(file)}));
        auto box = fixtures::answer_next_box(QMessageBox::Yes);
        rig.start()->click();
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Create folder?"));
        // A run is over when the page is no longer busy and Convert can be pressed again. The long
        // limit leaves room for an encode on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.page->busy() && rig.start()->isEnabled(), 60000);
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY2(QFileInfo(QDir(folder).filePath(output)).isFile(),
                 qPrintable(QDir(folder).entryList().join(QLatin1Char(','))));
    }

    // Each row has at least one file that is no media, so that both a run that goes on past a
    // failure and one where nothing succeeds are covered. Outputs are listed by name, which is how
    // the folder is read afterwards.
    void batch_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QString>("tally");
        QTest::addColumn<QStringList>("outputs");
        QTest::addColumn<QStringList>("failed"); // the rows left after the run
        QTest::newRow("audio, second file fails")
            << QStringLiteral("audio")
            << QStringList{QStringLiteral("one.wav"), QStringLiteral("two.mp3"), QStringLiteral("three.wav")}
            << QStringLiteral("flac") << QStringLiteral("Done: 2/3 converted.")
            << QStringList{QStringLiteral("one.flac"), QStringLiteral("three.flac")}
            << QStringList{QStringLiteral("two.mp3")};
        QTest::newRow("video, second file fails")
            << QStringLiteral("video")
            << QStringList{QStringLiteral("clip.mp4"), QStringLiteral("broken.mkv")} << QStringLiteral("mkv")
            << QStringLiteral("Done: 1/2 converted.") << QStringList{QStringLiteral("clip.mkv")}
            << QStringList{QStringLiteral("broken.mkv")};
        QTest::newRow("video, all fail")
            << QStringLiteral("video") << QStringList{QStringLiteral("broken.mkv")} << QStringLiteral("mp4")
            << QStringLiteral("Done: 0/1 converted.") << QStringList{}
            << QStringList{QStringLiteral("broken.mkv")};
    }

    // Follows one run from the click to its tally and then a second with what is left. The checks
    // right after the click come before the event loop turns again, so they see exactly the state
    // that Convert left behind.
    void batch() {
        QFETCH(QString, kind);
        QFETCH(QStringList, files);
        QFETCH(QString, fmt);
        QFETCH(QString, tally);
        QFETCH(QStringList, outputs);
        QFETCH(QStringList, failed);
        QTemporaryDir out;
        PageRig rig(kind);
        rig.get<QComboBox>("fmt_combo")->setCurrentText(fmt);
        rig.set_parallel(2);
        // Trimmed and normalised before it is remembered.
        rig.get<QLineEdit>("dir_input")->setText(QStringLiteral(" ") + out.path() + QStringLiteral("/ "));
        for (const QString& file : files)
            QVERIFY(rig.drop({_media.filePath(file)}));
        rig.start()->click();
        // The status line sums the run up; the first files are under way, the others wait.
        const QRegularExpression summary(QStringLiteral("^\\[0/%1\\] %2 running\u2026( ETA \\d+:\\d\\d)?$")
                                             .arg(files.size())
                                             .arg(std::min<qsizetype>(2, files.size())));
        // With three files and two lanes the line starts with "[0/3] 2 running", with a single
        // file "[0/1] 1 running". The remaining time is optional in the pattern, as it may not be
        // known yet at the start.
        QVERIFY2(summary.match(rig.status()->text()).hasMatch(), qPrintable(rig.status()->text()));
        QCOMPARE(rig.state(0), QStringLiteral("converting"));
        // Two lanes take rows 0 and 1, so a waiting row exists only when there is a third file.
        if (files.size() > 2)
            QCOMPARE(rig.state(2), QStringLiteral("waiting"));
        QVERIFY(!rig.start()->isEnabled());
        QVERIFY(rig.cancel()->isEnabled());
        QVERIFY(rig.page->busy());
        QVERIFY(rig.tracker.any_running());
        // The folder is remembered when the run starts, not when it ends, so it is there already
        // while the files are still converting.
        QCOMPARE(Page::_saved_dir(
                     kind == QLatin1String("audio") ? Opt::DirConvertAudio : Opt::DirConvertVideo, QString()),
                 out.path());

        // The spy is set up before anything lets the event loop run, so the end of the run cannot
        // slip by unseen.
        QSignalSpy ran(rig.page.get(), &Page::run_finished);
        QTRY_COMPARE_WITH_TIMEOUT(rig.status()->text(), tally, 60000);
        // The end of a run is told like a download batch's, for the desktop notification.
        QCOMPARE(ran.count(), 1);
        QCOMPARE(ran.first().first().toString(), tally);
        // The full bar stays beside the tally until the next run.
        QCOMPARE(rig.get<QProgressBar>("progress")->value(), 100);
        QVERIFY(rig.start()->isEnabled());
        QVERIFY(!rig.cancel()->isEnabled());
        QVERIFY(!rig.page->busy());
        // Hidden files are listed too, so a partial file left behind by a failed conversion would
        // break the comparison.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), outputs);
        // Converted files left the list; each failed one stays with its reason, the whole text
        // in its tooltip.
        QCOMPARE(rig.list()->count(), failed.size());
        for (int row = 0; row < failed.size(); ++row) {
            const QListWidgetItem* item = rig.list()->item(row);
            QCOMPARE(rig.state(row), QStringLiteral("failed"));
            // The failed rows keep the order in which the files were added, so the row number is
            // also the index into the expected names.
            const QString prefix = failed[row] + QStringLiteral(" \u2014 failed: ");
            QVERIFY2(item->text().startsWith(prefix), qPrintable(item->text()));
            const QString reason = item->text().mid(prefix.size());
            // The row says in plain words what FFmpeg's error text means; its lines are in the tooltip.
            const QString tip = fixtures::shown_text(item->toolTip());
            QVERIFY2(tip.startsWith(QLatin1String("ffmpeg error (exit ")), qPrintable(tip));
            // The hint is worked out again from the tooltip, which holds the whole error text. The
            // row must show the hint's plain wording and the tooltip must contain the raw lines it
            // was drawn from, so the two cannot drift apart.
            const auto hint = convert_error_hint(tip);
            QVERIFY2(hint.has_value(), qPrintable(tip));
            QCOMPARE(reason, hint->hint);
            QVERIFY(tip.contains(hint->raw));
            QVERIFY(!reason.isEmpty());
            // A row is one line high; an error text of several lines belongs in the tooltip.
            QVERIFY(!reason.contains(QLatin1Char('\n')));
        }
        // Convert again tries exactly the failed files.
        rig.start()->click();
        // Convert replaces the status line at once, as checked above, so the wait cannot be
        // satisfied by the old tally, not even in the row where every file fails and both runs end
        // with "Done: 0/1 converted.".
        QTRY_COMPARE_WITH_TIMEOUT(rig.status()->text(),
                                  QStringLiteral("Done: 0/%1 converted.").arg(failed.size()), 60000);
        QCOMPARE(rig.list()->count(), failed.size());
        QCOMPARE(rig.state(0), QStringLiteral("failed"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), outputs);
    }

    // One file at a time, the status line speaks for the file: its own lines while it runs, then
    // its outcome, before the next file's line or the tally replaces it.
    void one_lane_shows_each_files_lines_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("outcomes");
        QTest::newRow("audio") << QStringLiteral("audio")
                               << QStringList{QStringLiteral("one.wav"), QStringLiteral("two.mp3")}
                               << QStringList{QStringLiteral("[1/2] Done \u2192 one.mp3"),
                                              QStringLiteral("[2/2] Error: ")};
        // The outcome lines differ in their arrow: the audio page writes an arrow character, the
        // video page "->". The comparison is by the exact start of the line.
        QTest::newRow("video") << QStringLiteral("video") << QStringList{QStringLiteral("clip.mp4")}
                               << QStringList{QStringLiteral("[1/1] Done -> clip.mkv")};
    }
    // Records the status line at each report of the runner, because these lines replace one
    // another too quickly to be seen by waiting for them.
    void one_lane_shows_each_files_lines() {
        QFETCH(QString, kind);
        QFETCH(QStringList, files);
        QFETCH(QStringList, outcomes);
        QTemporaryDir out;
        PageRig rig(kind);
        rig.get<QComboBox>("fmt_combo")
            ->setCurrentText(kind == QLatin1String("audio") ? QStringLiteral("mp3") : QStringLiteral("mkv"));
        // With a single lane the status line shows the running file's own messages. With more
        // lanes it shows a summary of the run, as in batch.
        rig.set_parallel(1);
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        for (const QString& file : files)
            QVERIFY(rig.drop({_media.filePath(file)}));
        // What the status line says as each of the runner's reports has been shown.
        auto* runner = rig.page->findChild<BatchRunner*>();
        QVERIFY(runner);
        QStringList lines;
        QStringList ended;
        // Qt calls slots in the order they were connected. These come after the page was built, so
        // a slot the page connected while it was being built has already changed the label when
        // its text is taken.
        connect(runner, &BatchRunner::job_status, rig.page.get(), [&] { lines << rig.status()->text(); });
        connect(runner, &BatchRunner::job_finished, rig.page.get(), [&] { ended << rig.status()->text(); });
        rig.start()->click();
        // The page is busy as soon as the click returns, so this cannot pass before the run has
        // begun.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.page->busy(), 60000);
        QVERIFY2(!lines.isEmpty(), "no line of the running file was shown");
        QCOMPARE(lines.first(),
                 QStringLiteral("[1/%1] Preparing %2...").arg(files.size()).arg(files.first()));
        QVERIFY2(
            lines.contains(QStringLiteral("[1/%1] Converting %2...").arg(files.size()).arg(files.first())),
            qPrintable(lines.join(QLatin1Char('|'))));
        // One outcome per file, in the order of the files as there is a single lane. Only the
        // start is compared, because what follows "Error: " depends on ffmpeg.
        QCOMPARE(ended.size(), outcomes.size());
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            const QString& expected = outcomes[i];
            QVERIFY2(ended[i].startsWith(expected), qPrintable(ended[i]));
        }
    }

    void bad_input_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("fmt");
        QTest::newRow("audio") << QStringLiteral("audio") << QStringLiteral("one.wav")
                               << QStringLiteral("flac");
        QTest::newRow("video") << QStringLiteral("video") << QStringLiteral("clip.mp4")
                               << QStringLiteral("mkv");
    }

    // Makes the second and third of three files fail for reasons outside ffmpeg, an output folder
    // that cannot be made and a source that is gone. Each must fail alone, with its own reason in
    // its row, while the first is converted.
    void bad_input() {
        QFETCH(QString, kind);
        QFETCH(QString, source);
        QFETCH(QString, fmt);
        const QString ext = QFileInfo(source).suffix();
        QTemporaryDir in;
        QTemporaryDir out;
        // The names end with a dot so that either extension can be put behind them: "a/1." becomes
        // "a/1.wav" as a source and "a/1.flac" as an output. The three subfolders matter, since a
        // dropped folder's tree is repeated below the output folder.
        for (const QString& name : {QStringLiteral("a/1."), QStringLiteral("b/2."), QStringLiteral("c/3.")}) {
            QVERIFY(QDir().mkpath(QFileInfo(in.filePath(name)).path()));
            QVERIFY(QFile::copy(_media.filePath(source), in.filePath(name + ext)));
        }
        // "b" cannot become a folder below the output folder: a file already has its name.
        fixtures::write_file(out.filePath(QStringLiteral("b")), "x");
        PageRig rig(kind);
        rig.get<QComboBox>("fmt_combo")->setCurrentText(fmt);
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        rig.set_parallel(1);
        // The files are listed first and the third is removed after that. Removed before the drop,
        // it would not be in the list and could not fail.
        QVERIFY(rig.drop({in.path()}));
        // The last file vanishes before its turn.
        QVERIFY(QFile::remove(in.filePath(QStringLiteral("c/3.") + ext)));
        rig.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.status()->text(), QStringLiteral("Done: 1/3 converted."), 60000);
        // Only the failed files are left, so file 2 is now row 0 and file 3 is row 1.
        QCOMPARE(rig.list()->count(), 2);
        QCOMPARE(rig.state(0), QStringLiteral("failed"));
        QVERIFY2(rig.rows()[0].startsWith(QStringLiteral("2.") + ext +
                                          QStringLiteral(" \u2014 failed: Cannot write into ")),
                 qPrintable(rig.rows()[0]));
        QCOMPARE(rig.state(1), QStringLiteral("failed"));
        QCOMPARE(rig.rows()[1], QStringLiteral("3.") + ext +
                                    QStringLiteral(" \u2014 failed: File not found: ") +
                                    in.filePath(QStringLiteral("c/3.")) + ext);
        // The run went on past both; nothing else was written.
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("a/1.")) + fmt).isFile());
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("b"))).isFile());
        // The missing source is noticed before its output folder is made, so no empty "c" is left
        // behind.
        QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("c"))));
        QCOMPARE(QDir(out.filePath(QStringLiteral("a"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("1.") + fmt});
    }

    void controls_read_per_file_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("first_fmt");
        QTest::addColumn<QString>("later_fmt");
        QTest::addColumn<QStringList>("outputs");
        QTest::newRow("audio") << QStringLiteral("audio")
                               << QStringList{QStringLiteral("one.wav"), QStringLiteral("three.wav")}
                               << QStringLiteral("flac") << QStringLiteral("wav")
                               << QStringList{QStringLiteral("one.flac"), QStringLiteral("three.wav")};
        QTest::newRow("video") << QStringLiteral("video")
                               << QStringList{QStringLiteral("clip.mp4"), QStringLiteral("clip2.mp4")}
                               << QStringLiteral("mkv") << QStringLiteral("mp4")
                               << QStringList{QStringLiteral("clip.mkv"), QStringLiteral("clip2.mp4")};
    }

    // Shows that the options are read anew for every file: a format changed during a run applies
    // to the files that have not started yet, and not to the one under way.
    void controls_read_per_file() {
        QFETCH(QString, kind);
        QFETCH(QStringList, files);
        QFETCH(QString, first_fmt);
        QFETCH(QString, later_fmt);
        QFETCH(QStringList, outputs);
        QTemporaryDir out;
        PageRig rig(kind);
        auto* fmt = rig.get<QComboBox>("fmt_combo");
        fmt->setCurrentText(first_fmt);
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        // With two lanes both files would start at once with the first format, and the later
        // change would reach neither of them.
        rig.set_parallel(1);
        for (const QString& file : files)
            QVERIFY(rig.drop({_media.filePath(file)}));
        rig.start()->click();
        // The first file has started; the second reads the format as it is when it starts.
        fmt->setCurrentText(later_fmt);
        QTRY_COMPARE_WITH_TIMEOUT(rig.status()->text(), QStringLiteral("Done: 2/2 converted."), 60000);
        // In the audio row the first file becomes one.flac. The second starts after the switch and
        // becomes three.wav.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files, QDir::Name), outputs);
    }

    // In the first row "[Junk]" goes because the tag source names it; in the second it stays,
    // although the tag source is set, because cleaning is off. The third row has no tag source,
    // and "(Official Video)" is still removed, so cleaning does not depend on one.
    void clean_title_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("source"); // a media file of the fixtures
        QTest::addColumn<QString>("name");   // the name it is converted under
        QTest::addColumn<bool>("tag_source");
        QTest::addColumn<bool>("clean");
        QTest::addColumn<QString>("output");
        QTest::newRow("audio, typed tags")
            << QStringLiteral("audio") << QStringLiteral("one.wav") << QStringLiteral("Tune [Junk].wav")
            << true << true << QStringLiteral("Tune.flac");
        QTest::newRow("audio, clean title off")
            << QStringLiteral("audio") << QStringLiteral("one.wav") << QStringLiteral("Tune [Junk].wav")
            << true << false << QStringLiteral("Tune [Junk].flac");
        QTest::newRow("audio, no tag source")
            << QStringLiteral("audio") << QStringLiteral("one.wav")
            << QStringLiteral("Tune (Official Video).wav") << false << true << QStringLiteral("Tune.flac");
        QTest::newRow("video, typed tags")
            << QStringLiteral("video") << QStringLiteral("clip.mp4") << QStringLiteral("Clip [Junk].mp4")
            << true << true << QStringLiteral("Clip.mkv");
    }

    // Checks the cleaning by the name of the output file, which is made from the cleaned title.
    void clean_title() {
        QFETCH(QString, kind);
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(bool, tag_source);
        QFETCH(bool, clean);
        QFETCH(QString, output);
        QTemporaryDir in;
        QTemporaryDir out;
        // The shared media has plain names, so a copy is given the name to be cleaned.
        QVERIFY(QFile::copy(_media.filePath(source), in.filePath(name)));
        PageRig rig(kind);
        // Stands for the list of tags the user typed elsewhere in the program. The function
        // returns the tags when it is asked, so it has to be set before Convert.
        if (tag_source)
            rig.page->set_tag_source([] { return QStringList{QStringLiteral("Junk")}; });
        rig.get<QComboBox>("fmt_combo")
            ->setCurrentText(kind == QLatin1String("audio") ? QStringLiteral("flac") : QStringLiteral("mkv"));
        rig.get<QCheckBox>("clean_chk")->setChecked(clean);
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        QVERIFY(rig.drop({in.filePath(name)}));
        rig.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.status()->text(), QStringLiteral("Done: 1/1 converted."), 60000);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{output});
    }

    // The sample rate column follows the choices of the box: index 0 keeps the source's rate and
    // gives none, 1 gives 44100 and 2 gives 48000. For flac and wav the bit rate expected is 192
    // whatever the box says, as the box is hidden and its text must not count. Opus hides the CBR
    // and VBR choice, but the mode is passed on all the same.
    void audio_options_reach_the_worker_data() {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<QString>("bitrate_text");
        QTest::addColumn<bool>("vbr");
        QTest::addColumn<int>("sr_index");
        QTest::addColumn<QString>("norm");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<int>("sample_rate"); // 0: none
        QTest::newRow("flac ignores the hidden bit rate")
            << QStringLiteral("flac") << QStringLiteral("320") << false << 0 << QStringLiteral("none")
            << false << 192 << 0;
        QTest::newRow("wav ignores the hidden bit rate")
            << QStringLiteral("wav") << QStringLiteral("96") << false << 2 << QStringLiteral("peak") << true
            << 192 << 48000;
        QTest::newRow("mp3 VBR with a rate") << QStringLiteral("mp3") << QStringLiteral("320") << true << 1
                                             << QStringLiteral("ebu") << true << 320 << 44100;
        QTest::newRow("opus passes the hidden mode") << QStringLiteral("opus") << QStringLiteral("96") << true
                                                     << 0 << QStringLiteral("peak") << false << 96 << 0;
    }

    // Sets every control of the audio block, has it make a worker for one job and compares what
    // arrived. Nothing is converted, so the paths need not exist.
    void audio_options_reach_the_worker() {
        QFETCH(QString, fmt);
        QFETCH(QString, bitrate_text);
        QFETCH(bool, vbr);
        QFETCH(int, sr_index);
        QFETCH(QString, norm);
        QFETCH(bool, trim);
        QFETCH(int, bitrate);
        QFETCH(int, sample_rate);
        OptionsRig<AudioOptions> rig;
        // Tells the block about the format as a page would. It has to know it before the worker is
        // made, since the format decides whether the bit rate box counts.
        rig.options.format_changed(fmt);
        rig.get<QComboBox>("conv_bitrate_combo")->setCurrentText(bitrate_text);
        rig.get<QRadioButton>(vbr ? "conv_vbr_radio" : "conv_cbr_radio")->setChecked(true);
        rig.get<QComboBox>("conv_sr_combo")->setCurrentIndex(sr_index);
        rig.get<QRadioButton>(("conv_norm_" + norm.toStdString()).c_str())->setChecked(true);
        // Both numbers are set in every row, also where the levelling mode hides their boxes, and
        // both must arrive. The worker is told the mode and decides by it which number it needs.
        rig.get<QDoubleSpinBox>("conv_lufs_spin")->setValue(-20.5);
        rig.get<QDoubleSpinBox>("conv_peak_spin")->setValue(-3.0);
        rig.get<QCheckBox>("conv_trim_chk")->setChecked(trim);

        // The fields are the source, the output folder, the format, the tags to clean and the
        // label put before the file's messages, in that order.
        const ConversionJob job{QStringLiteral("/in/a.wav"), QStringLiteral("/out"), fmt,
                                QStringList{QStringLiteral("Junk")}, QStringLiteral("[2/5]")};
        const auto worker = rig.worker<ConvertWorker>(job);
        QVERIFY(worker);
        QCOMPARE(worker->src, job.src);
        QCOMPARE(worker->outdir, job.outdir);
        QCOMPARE(worker->fmt, fmt);
        QCOMPARE(worker->options().cbr, !vbr);
        QCOMPARE(worker->options().bitrate, bitrate);
        // An absent sample rate is turned into 0 here, so that the table can hold a plain number.
        QCOMPARE(worker->options().sample_rate.value_or(0), sample_rate);
        QCOMPARE(worker->options().norm_mode, norm);
        QCOMPARE(worker->options().lufs_target, -20.5);
        QCOMPARE(worker->options().peak_target, -3.0);
        QCOMPARE(worker->options().trim_silence, trim);
        QCOMPARE(worker->options().clean_tags, job.clean_tags);
        QCOMPARE(worker->options().idx_label, QStringLiteral("[2/5]"));
    }

    void video_options_reach_the_worker_data() {
        QTest::addColumn<int>("quality_index");
        QTest::addColumn<bool>("copy_audio");
        QTest::addColumn<QString>("quality");
        QTest::newRow("keep, copying") << 0 << true << QStringLiteral("keep");
        QTest::newRow("balanced, re-encoding") << 1 << false << QStringLiteral("balanced");
        QTest::newRow("smaller file") << 2 << true << QStringLiteral("small");
    }

    // The video counterpart: the three quality choices must arrive as their names, in the order of
    // the box, and the audio copy switch as it was set.
    void video_options_reach_the_worker() {
        QFETCH(int, quality_index);
        QFETCH(bool, copy_audio);
        QFETCH(QString, quality);
        OptionsRig<VideoOptions> rig;
        rig.get<QComboBox>("video_conv_quality_combo")->setCurrentIndex(quality_index);
        rig.get<QCheckBox>("video_conv_audio_copy_chk")->setChecked(copy_audio);
        // The job carries no clean tags at all, which is not the same as an empty list. The worker
        // must keep that difference, so the check below is that the value is still absent.
        const ConversionJob job{QStringLiteral("/in/a.mp4"), QStringLiteral("/out"), QStringLiteral("webm"),
                                std::nullopt, QStringLiteral("[1/1]")};
        const auto worker = rig.worker<VideoConvertWorker>(job);
        QVERIFY(worker);
        QCOMPARE(worker->options().quality, quality);
        QCOMPARE(worker->options().copy_audio, copy_audio);
        QCOMPARE(worker->fmt, QStringLiteral("webm"));
        QVERIFY(!worker->options().clean_tags.has_value());
        QCOMPARE(worker->options().idx_label, QStringLiteral("[1/1]"));
    }

    void parallel_run_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QString>("fmt");
        // Audio with the loudness measuring pass, which is part of each file's job.
        QTest::newRow("audio, EBU R128") << QStringLiteral("audio") << 3 << QStringLiteral("mp3");
        QTest::newRow("video") << QStringLiteral("video") << 2 << QStringLiteral("webm");
    }

    // Follows a run of long files from one lane to several and then through Cancel. One file more
    // than there are lanes is queued, so that one is still waiting when all lanes are taken.
    void parallel_run() {
        QFETCH(QString, kind);
        QFETCH(int, jobs);
        QFETCH(QString, fmt);
        QTemporaryDir in;
        QTemporaryDir out;
        QStringList names;
        for (int i = 1; i <= jobs + 1; ++i) {
            names << QStringLiteral("long %1.mkv").arg(i);
            // Links spare copying the long file several times. The numbers in the names fix the
            // order of the rows.
            QVERIFY(QFile::link(_media.filePath(QStringLiteral("long.mkv")), in.filePath(names.last())));
        }
        PageRig rig(kind);
        rig.get<QComboBox>("fmt_combo")->setCurrentText(fmt);
        if (kind == QLatin1String("audio"))
            rig.get<QRadioButton>("norm_ebu")->setChecked(true);
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        rig.set_parallel(1);
        QVERIFY(rig.drop({in.path()}));
        QCOMPARE(rig.rows(), names);
        rig.start()->click();
        // Counts the ffmpeg processes started from here, which proves that work is really going on
        // and that the single lane is kept to. Row states alone would not show either.
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::children_named(QStringLiteral("ffmpeg")), 1, 30000);
        QCOMPARE(rig.state(1), QStringLiteral("waiting"));

        // More jobs allowed during the run start at once: as many ffmpeg processes run together;
        // the file beyond them waits.
        rig.set_parallel(jobs);
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::children_named(QStringLiteral("ffmpeg")), jobs, 30000);
        // With 3 jobs and 4 files, rows 0 to 2 convert and row 3 waits.
        for (int row = 0; row < jobs; ++row)
            QCOMPARE(rig.state(row), QStringLiteral("converting"));
        QCOMPARE(rig.state(jobs), QStringLiteral("waiting"));
        QCOMPARE(rig.rows()[jobs], names[jobs]);
        // The files are ten minutes long, so the estimate may pass an hour; the pattern accepts
        // hours here, unlike the one for the short files in batch.
        const QRegularExpression summary(
            QStringLiteral("^\\[0/%1\\] %2 running\u2026( ETA \\d+:\\d\\d(:\\d\\d)?)?$")
                .arg(jobs + 1)
                .arg(jobs));
        QVERIFY2(summary.match(rig.status()->text()).hasMatch(), qPrintable(rig.status()->text()));

        // Cancel ends every one of them at once.
        rig.cancel()->click();
        // Checked without waiting, right after the click: the page shows the end of the run at
        // once, even if the processes need a moment longer.
        QCOMPARE(rig.status()->text(), QStringLiteral("Cancelled."));
        // Cancel waits for none of them: each ffmpeg is told at once and ends by itself.
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::children_named(QStringLiteral("ffmpeg")), 0, 5000);
        QVERIFY(rig.start()->isEnabled());
        QVERIFY(!rig.cancel()->isEnabled());
        QVERIFY(!rig.page->busy());
        // Nothing was converted: every file stays, marked, for another try.
        QCOMPARE(rig.list()->count(), jobs + 1);
        // This includes the last file, which never started: a cancelled run marks it in the same
        // way as the ones that were interrupted.
        for (int row = 0; row <= jobs; ++row) {
            QCOMPARE(rig.state(row), QStringLiteral("skipped"));
            QCOMPARE(rig.rows()[row], names[row] + QStringLiteral(" \u2014 skipped (cancelled)"));
        }
        // Whatever the cancelled workers still send changes nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.tracker.any_running(), 10000);
        // Messages the workers sent before they stopped may still be queued. Delivering them now
        // gives them the chance to spoil the status line or a row before both are checked again.
        QCoreApplication::processEvents();
        QCOMPARE(rig.status()->text(), QStringLiteral("Cancelled."));
        QCOMPARE(rig.state(0), QStringLiteral("skipped"));
        // Interrupted conversions must remove what they had written, hidden partial files
        // included.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    void mirrored_tree_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("fmt");
        QTest::newRow("audio") << QStringLiteral("audio") << QStringLiteral("one.wav")
                               << QStringLiteral("flac");
        QTest::newRow("video") << QStringLiteral("video") << QStringLiteral("clip.mp4")
                               << QStringLiteral("mkv");
    }

    // Checks that the folder tree below a dropped folder is repeated in the output folder, also
    // with two lanes, where files of different subfolders may be written at the same time.
    void mirrored_tree() {
        QFETCH(QString, kind);
        QFETCH(QString, source);
        QFETCH(QString, fmt);
        const QString ext = QLatin1Char('.') + QFileInfo(source).suffix();
        QTemporaryDir in;
        QTemporaryDir out;
        // Two files lie at the top and two in nested folders, so both the flat and the deeper case
        // are covered. The list shows bare names in natural order: a and b from "Disc 1" come
        // before Track 2 and Track 10.
        for (const QString& stem : {QStringLiteral("Track 10"), QStringLiteral("Track 2"),
                                    QStringLiteral("Disc 1/a"), QStringLiteral("Disc 1/Live/b")}) {
            QVERIFY(QDir().mkpath(QFileInfo(in.filePath(stem)).path()));
            QVERIFY(QFile::copy(_media.filePath(source), in.filePath(stem + ext)));
        }
        PageRig rig(kind);
        rig.get<QComboBox>("fmt_combo")->setCurrentText(fmt);
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        rig.set_parallel(2);
        QVERIFY(rig.drop({in.path()}));
        QCOMPARE(rig.rows(),
                 QStringList({QStringLiteral("a") + ext, QStringLiteral("b") + ext,
                              QStringLiteral("Track 2") + ext, QStringLiteral("Track 10") + ext}));
        rig.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.status()->text(), QStringLiteral("Done: 4/4 converted."), 60000);
        QCOMPARE(rig.list()->count(), 0);
        QStringList made;
        QDirIterator it(out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // Walks the whole output tree and keeps paths relative to it, so the comparison covers the
        // folders as well as the names. Anything written in the wrong place would appear here too.
        while (it.hasNext())
            made << QDir(out.path()).relativeFilePath(it.next());
        // This sort goes by character code and so differs from the order of the rows: "Disc
        // 1/Live" stands before "Disc 1/a", as capitals come first, and "Track 10" before "Track
        // 2", as 1 comes before 2.
        made.sort();
        QCOMPARE(made, QStringList({QStringLiteral("Disc 1/Live/b.") + fmt, QStringLiteral("Disc 1/a.") + fmt,
                                    QStringLiteral("Track 10.") + fmt, QStringLiteral("Track 2.") + fmt}));
    }

    void keep_dates_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<bool>("keep");
        QTest::newRow("audio, kept") << QStringLiteral("audio") << QStringLiteral("one.wav")
                                     << QStringLiteral("mp3") << true;
        QTest::newRow("audio, not kept")
            << QStringLiteral("audio") << QStringLiteral("one.wav") << QStringLiteral("mp3") << false;
        QTest::newRow("video, kept") << QStringLiteral("video") << QStringLiteral("clip.mp4")
                                     << QStringLiteral("mkv") << true;
        QTest::newRow("video, not kept")
            << QStringLiteral("video") << QStringLiteral("clip.mp4") << QStringLiteral("mkv") << false;
    }

    // Checks the modification time of the output with the option on and off. The source is given a
    // time far in the past, so a kept date cannot be confused with the time of the conversion.
    void keep_dates() {
        QFETCH(QString, kind);
        QFETCH(QString, source);
        QFETCH(QString, fmt);
        QFETCH(bool, keep);
        QTemporaryDir in;
        QTemporaryDir out;
        const QString src = in.filePath(source);
        QVERIFY(QFile::copy(_media.filePath(source), src));
        const QDateTime then(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
        {
            // The block closes the file before the conversion reads it. The time can only be set
            // on an open file, and the copy is changed, not the shared original.
            QFile f(src);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(then, QFileDevice::FileModificationTime));
        }
        PageRig rig(kind);
        auto* box = rig.get<QCheckBox>("keep_dates_chk");
        QVERIFY(box->isChecked());
        box->setChecked(keep);
        rig.get<QComboBox>("fmt_combo")->setCurrentText(fmt);
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        QVERIFY(rig.drop({src}));
        // Two seconds of slack, since a file system may store times more coarsely than the clock
        // gives them; a file made at once could otherwise seem older than the start.
        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-2);
        rig.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.status()->text(), QStringLiteral("Done: 1/1 converted."), 60000);
        const QDateTime made =
            QFileInfo(out.filePath(QFileInfo(source).completeBaseName() + QLatin1Char('.') + fmt))
                .lastModified()
                .toUTC();
        // Compared in whole seconds, because fractions may be lost on the way. Without the option
        // the output must simply be as new as the run.
        if (keep)
            QCOMPARE(made.toSecsSinceEpoch(), then.toSecsSinceEpoch());
        else
            QVERIFY2(made >= started, qPrintable(made.toString(Qt::ISODate)));
    }

    void loudness_note_data() {
        QTest::addColumn<bool>("at_target");
        QTest::addColumn<QString>("note");
        // A steady tone has no loudness range, so loudnorm would level it dynamically.
        QTest::newRow("dynamic levelling") << false << QStringLiteral("(dynamic levelling used)");
        QTest::newRow("already at the target") << true << QStringLiteral("(already at the target loudness)");
    }

    // Checks the note that a finished row adds when levelling did not go the usual way. The row
    // can only be seen while the run goes on, as finished files leave the list at its end.
    void loudness_note() {
        QFETCH(bool, at_target);
        QFETCH(QString, note);
        QTemporaryDir in;
        QTemporaryDir out;
        // Loud enough for the target range of the page (about -17 LUFS), peaks well under the limit.
        const QString tone = in.filePath(QStringLiteral("one.wav"));
        QVERIFY(fixtures::make_tone(tone, 3.0, 0.0, 44100, QStringLiteral("5")));
        PageRig rig(QStringLiteral("audio"));
        rig.get<QComboBox>("fmt_combo")->setCurrentText(QStringLiteral("mp3"));
        rig.get<QRadioButton>("norm_ebu")->setChecked(true);
        // Setting the target to the loudness just measured leaves nothing to level, which is what
        // the second note is about. The measurement has to be a finite number before it can serve
        // as a target.
        if (at_target) {
            const double measured = fixtures::integrated_loudness(tone);
            QVERIFY(std::isfinite(measured));
            rig.get<QDoubleSpinBox>("lufs_spin")->setValue(measured);
        }
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        // One lane makes the tone finish first, with the long file still to come.
        rig.set_parallel(1);
        // The long file keeps the run going while the first file's row is looked at.
        QVERIFY(rig.drop({tone, _media.filePath(QStringLiteral("long.mkv"))}));
        rig.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.state(0), QStringLiteral("done"), 60000);
        QCOMPARE(rig.rows()[0], QStringLiteral("one.wav \u2014 done \u2192 one.mp3 ") + note);
        QCOMPARE(fixtures::shown_text(rig.list()->item(0)->toolTip()),
                 QDir::toNativeSeparators(out.filePath(QStringLiteral("one.mp3"))));
        // Confirms that the row was read during the run, so the long file is still there to be
        // cancelled.
        QVERIFY(rig.page->busy());
        rig.cancel()->click();
        // The converted file leaves the list, the cancelled one stays.
        QCOMPARE(rig.rows(), QStringList{QStringLiteral("long.mkv \u2014 skipped (cancelled)")});
    }

    // Tags only: the converted file is the same as without levelling, with the tags players level
    // by; a format without a place for them cannot be chosen with it.
    void tags_only_radio() {
        // Converts one tone twice, without levelling and with tags only, then compares both the
        // tags and the audio itself. The two outputs have the same name, so each goes into its own
        // folder.
        QTemporaryDir in;
        QTemporaryDir plain;
        QTemporaryDir tagged;
        const QString tone = in.filePath(QStringLiteral("one.wav"));
        QVERIFY(fixtures::make_tone(tone, 3.0, 0.0, 44100, QStringLiteral("-4")));
        // Builds a new page for each conversion and sets all it needs itself, so options
        // remembered from the first one do not matter to the second.
        const auto convert = [&tone](const QString& folder, bool tags) {
            PageRig rig(QStringLiteral("audio"));
            rig.get<QComboBox>("fmt_combo")->setCurrentText(QStringLiteral("mp3"));
            rig.get<QRadioButton>(tags ? "norm_tags_radio" : "norm_none")->setChecked(true);
            rig.get<QLineEdit>("dir_input")->setText(folder);
            QVERIFY(rig.drop({tone}));
            rig.start()->click();
            QTRY_COMPARE_WITH_TIMEOUT(rig.status()->text(), QStringLiteral("Done: 1/1 converted."), 60000);
        };
        convert(plain.path(), false);
        convert(tagged.path(), true);
        const QString out = tagged.filePath(QStringLiteral("one.mp3"));
        const QJsonObject tags = fixtures::probe(out)
                                     .value(QStringLiteral("format"))
                                     .toObject()
                                     .value(QStringLiteral("tags"))
                                     .toObject();
        const QString gain = tags.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")).toString();
        // The gain is what would bring the file to the ReplayGain reference of -18 LUFS. A file
        // measured at -10 LUFS needs -18 - (-10) = -8 dB.
        const double expected = -18.0 - fixtures::integrated_loudness(out);
        // The tag is text such as "-8.00 dB", so its last three characters are cut off before it
        // is read as a number. The tolerance allows for rounding and for small differences between
        // two measurements.
        QVERIFY2(gain.endsWith(QLatin1String(" dB")) &&
                     std::abs(gain.chopped(3).toDouble() - expected) <= 0.1,
                 qPrintable(QStringLiteral("%1, measured %2 dB").arg(gain).arg(expected)));
        QVERIFY(!tags.value(QStringLiteral("REPLAYGAIN_TRACK_PEAK")).toString().isEmpty());
        // The files were not declared an album, so album values would be wrong here.
        QVERIFY(!tags.contains(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")));
        // Hashes the audio packets as they are stored, copied and not decoded. The tags lie
        // outside these packets, so equal hashes mean that only the tags differ between the two
        // files.
        const auto audio_md5 = [](const QString& path) {
            QProcess p;
            p.start(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                     QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c"),
                     QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("md5"),
                     QStringLiteral("-")});
            return p.waitForFinished(60000) ? p.readAllStandardOutput().trimmed() : QByteArray();
        };
        QCOMPARE(audio_md5(out), audio_md5(plain.filePath(QStringLiteral("one.mp3"))));
        // The helper returns an empty value when ffmpeg does not finish in time, and two empty
        // values would compare as equal above. This rules that out.
        QVERIFY(!audio_md5(out).isEmpty());

        // The format is switched on a new page: wav must grey the choice out and flac must make it
        // available again.
        PageRig rig(QStringLiteral("audio"));
        auto* radio = rig.get<QRadioButton>("norm_tags_radio");
        rig.get<QComboBox>("fmt_combo")->setCurrentText(QStringLiteral("wav"));
        QVERIFY(!radio->isEnabled());
        rig.get<QComboBox>("fmt_combo")->setCurrentText(QStringLiteral("flac"));
        QVERIFY(radio->isEnabled());
    }

    // A choice that is greyed out is never the one in force: the page shows the choice that
    // stands in, the batch converts with it, and the user's own choice returns with a format
    // that takes it. Reached by a switch of the format, by remembered options and by a preset.
    void disabled_choice_falls_back_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("how"); // "switch", "remembered" or "preset"
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("taking"); // a format that takes the user's choice
        QTest::addColumn<QString>("chosen"); // object name without the prefix, or codec id
        QTest::addColumn<QString>("stand_in");
        QTest::newRow("audio, WAV after tags")
            << QStringLiteral("audio") << QStringLiteral("switch") << QStringLiteral("one.wav")
            << QStringLiteral("flac") << QStringLiteral("norm_tags_radio") << QStringLiteral("norm_none");
        QTest::newRow("audio, WAV and tags remembered")
            << QStringLiteral("audio") << QStringLiteral("remembered") << QStringLiteral("one.wav")
            << QStringLiteral("m4a") << QStringLiteral("norm_tags_radio") << QStringLiteral("norm_none");
        QTest::newRow("audio, preset of WAV with tags")
            << QStringLiteral("audio") << QStringLiteral("preset") << QStringLiteral("one.wav")
            << QStringLiteral("mp3") << QStringLiteral("norm_tags_radio") << QStringLiteral("norm_none");
        QTest::newRow("video, preset of WebM with H.265")
            << QStringLiteral("video") << QStringLiteral("preset") << QStringLiteral("clip.mp4")
            << QStringLiteral("mkv") << QStringLiteral("hevc") << QStringLiteral("vp9");
    }

    // Brings a page into a state where the chosen option does not fit the format, in one of three
    // ways, and then checks the same things for each: what is in force, what the batch uses, and
    // what comes back once a fitting format is set.
    void disabled_choice_falls_back() {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        QFETCH(QString, file);
        QFETCH(QString, taking);
        QFETCH(QString, chosen);
        QFETCH(QString, stand_in);
        const bool audio = kind == QLatin1String("audio");
        // The format that does not take the choice: wav has no place for the loudness tags and
        // WebM does not take H.265.
        const QString refusing = audio ? QStringLiteral("wav") : QStringLiteral("webm");
        // The same pair of options serves two of the ways. It is written to the settings under
        // "convert/" for a remembered state, or handed over as the contents of a preset.
        const QVariantMap options =
            audio ? QVariantMap{{QStringLiteral("format_audio"), refusing},
                                {QStringLiteral("normalization_audio"), QStringLiteral("tags")}}
                  : QVariantMap{{QStringLiteral("format_video"), refusing},
                                {QStringLiteral("codec_video"), chosen}};
        // Stored before the page is built, because remembered options are applied while it is
        // being built. The other two ways change a page that already exists.
        if (how == QLatin1String("remembered")) {
            QSettings settings;
            for (auto it = options.cbegin(); it != options.cend(); ++it)
                settings.setValue(QStringLiteral("convert/") + it.key(), it.value());
        }
        PageRig rig(kind);
        auto* fmt = rig.get<QComboBox>("fmt_combo");
        // Only the video rows read this box; for audio the choice is a radio button.
        auto* codec = rig.get<QComboBox>("codec_combo");
        // The choice is made while the format still allows it, and the format is changed
        // afterwards, as a user would do it.
        if (how == QLatin1String("switch")) {
            fmt->setCurrentText(taking);
            rig.get<QRadioButton>(qPrintable(chosen))->setChecked(true);
            fmt->setCurrentText(refusing);
        } else if (how == QLatin1String("preset")) {
            fmt->setCurrentText(taking);
            // Sends the preset bar's own signal with the options, as if a preset had been picked,
            // so no preset has to be stored for the case.
            emit rig.page->findChild<PresetBar*>()->chosen(options);
        }
        QCOMPARE(fmt->currentText(), refusing);
        const auto in_force = [&] {
            if (audio)
                return rig.get<QRadioButton>(qPrintable(chosen))->isChecked() ? chosen : stand_in;
            return codec->currentData().toString();
        };
        // Nothing greyed out is in force anywhere on the page.
        for (const QRadioButton* radio : rig.page->findChildren<QRadioButton*>())
            QVERIFY2(!radio->isChecked() || radio->isEnabled(), qPrintable(radio->objectName()));
        for (const QComboBox* box : rig.page->findChildren<QComboBox*>()) {
            const auto* model = qobject_cast<const QStandardItemModel*>(box->model());
            // A box whose entries are kept in some other model, or which has no current entry,
            // gives no item and is passed over. An entry that does exist must not be a greyed-out
            // one.
            const QStandardItem* item = model ? model->item(box->currentIndex()) : nullptr;
            QVERIFY2(!item || item->isEnabled(),
                     qPrintable(box->objectName() + QLatin1Char(' ') + box->currentText()));
        }
        if (audio) {
            auto* radio = rig.get<QRadioButton>(qPrintable(chosen));
            QVERIFY(!radio->isEnabled());
            QVERIFY(rig.get<QRadioButton>(qPrintable(stand_in))->isChecked());
            QVERIFY(radio->toolTip().contains(QLatin1String("WAV")));
            // Asks whether the box would be seen if the page were shown, which it is not here. The
            // album option belongs to tags only, so it goes along with it.
            QVERIFY(!rig.get<QCheckBox>("album_gain_chk")->isVisibleTo(rig.page.get()));
        }
        QCOMPARE(in_force(), stand_in);

        // The batch converts with the stand-in.
        QTemporaryDir out;
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        QVERIFY(rig.drop({_media.filePath(file)}));
        rig.start()->click();
        // Waits longer than the other cases, since the video row encodes with VP9.
        QTRY_COMPARE_WITH_TIMEOUT(rig.status()->text(), QStringLiteral("Done: 1/1 converted."), 120000);

        // The user's own choice returns with a format that takes it, and stays remembered.
        fmt->setCurrentText(taking);
        QCOMPARE(in_force(), chosen);
        PageRig again(kind);
        if (audio) {
            again.get<QComboBox>("fmt_combo")->setCurrentText(taking);
            QVERIFY(again.get<QRadioButton>(qPrintable(chosen))->isChecked());
        }

        // A choice the user makes meanwhile is not undone by the return to such a format.
        if (audio) {
            fmt->setCurrentText(refusing);
            QCOMPARE(in_force(), stand_in);
            rig.get<QRadioButton>("norm_peak")->setChecked(true);
            fmt->setCurrentText(taking);
            QVERIFY(rig.get<QRadioButton>("norm_peak")->isChecked());
        }
    }

    // With the list as one album, every file gets the album's values, written once the last file
    // is converted, whichever lane ends last; a file that fails leaves the album without them.
    void tags_only_album() {
        // Converts two files as one album and checks the shared values against a measurement of
        // both joined together, then repeats it with one broken file.
        QTemporaryDir in;
        QTemporaryDir out;
        const QStringList sources = {in.filePath(QStringLiteral("loud.wav")),
                                     in.filePath(QStringLiteral("soft.wav"))};
        // The tones differ in loudness and in length, 4 and 8 seconds, so the album's loudness is
        // neither file's own, and a plain average of the two would not match it.
        QVERIFY(fixtures::make_tone(sources[0], 4.0, 0.0, 44100, QStringLiteral("-2")));
        QVERIFY(fixtures::make_tone(sources[1], 8.0, 0.0, 44100, QStringLiteral("-8")));
        // Both files run at the same time, so either may be the last to end. The album values can
        // only be worked out when both are done.
        const auto run = [](const QStringList& files, const QString& folder, const QString& expected) {
            PageRig rig(QStringLiteral("audio"));
            rig.get<QComboBox>("fmt_combo")->setCurrentText(QStringLiteral("flac"));
            rig.get<QRadioButton>("norm_tags_radio")->setChecked(true);
            QVERIFY(rig.get<QCheckBox>("album_gain_chk")->isVisibleTo(rig.page.get()));
            rig.get<QCheckBox>("album_gain_chk")->setChecked(true);
            rig.get<QLineEdit>("dir_input")->setText(folder);
            rig.set_parallel(2);
            QVERIFY(rig.drop(files));
            rig.start()->click();
            QTRY_COMPARE_WITH_TIMEOUT(rig.status()->text(), expected, 60000);
        };
        run(sources, out.path(), QStringLiteral("Done: 2/2 converted."));
        // Returns the tags of the audio stream if it has any, else those of the container, as
        // formats differ in where they keep them.
        const auto tags_of = [](const QString& path) {
            return fixtures::stream(path, QStringLiteral("audio"))
                           .value(QStringLiteral("tags"))
                           .toObject()
                           .isEmpty()
                       ? fixtures::probe(path)
                             .value(QStringLiteral("format"))
                             .toObject()
                             .value(QStringLiteral("tags"))
                             .toObject()
                       : fixtures::stream(path, QStringLiteral("audio"))
                             .value(QStringLiteral("tags"))
                             .toObject();
        };
        const QStringList outputs = {out.filePath(QStringLiteral("loud.flac")),
                                     out.filePath(QStringLiteral("soft.flac"))};
        const QJsonObject one = tags_of(outputs[0]);
        const QJsonObject two = tags_of(outputs[1]);
        const QString album = one.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")).toString();
        QVERIFY2(!album.isEmpty(), QJsonDocument(one).toJson().constData());
        QCOMPARE(two.value(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")).toString(), album);
        QCOMPARE(two.value(QStringLiteral("REPLAYGAIN_ALBUM_PEAK")).toString(),
                 one.value(QStringLiteral("REPLAYGAIN_ALBUM_PEAK")).toString());
        // The track values must stay each file's own. Equal ones would mean that the album's value
        // had been written into both places.
        QVERIFY(one.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")) !=
                two.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")));
        // The album's loudness is that of its files played one after the other. They are joined
        // into one file and measured as a whole, and the gain is worked out from it as for a
        // single track.
        const QString joined = out.filePath(QStringLiteral("joined.wav"));
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-i"), outputs[0], QStringLiteral("-i"), outputs[1],
                                  QStringLiteral("-filter_complex"),
                                  QStringLiteral("[0:a][1:a]concat=n=2:v=0:a=1"), joined}));
        const double expected = -18.0 - fixtures::integrated_loudness(joined);
        QVERIFY2(std::abs(album.chopped(3).toDouble() - expected) <= 0.1,
                 qPrintable(QStringLiteral("%1, measured %2 dB").arg(album).arg(expected)));

        // A file that cannot be converted: the other keeps its own values only.
        QTemporaryDir partial;
        // Begins like a WAV file but holds no audio, so the page lists it by its name and the
        // conversion fails.
        const QString broken = in.filePath(QStringLiteral("broken.wav"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("RIFF and nothing more");
        file.close();
        run({sources[0], broken}, partial.path(), QStringLiteral("Done: 1/2 converted."));
        const QJsonObject alone = tags_of(partial.filePath(QStringLiteral("loud.flac")));
        QVERIFY(alone.contains(QStringLiteral("REPLAYGAIN_TRACK_GAIN")));
        // Album values from an incomplete set would be misleading, so the file that was converted
        // has only its track values.
        QVERIFY(!alone.contains(QStringLiteral("REPLAYGAIN_ALBUM_GAIN")));
    }

    // Choices are applied in the order they are written, so the format comes first: it decides
    // which other options can be chosen. The tags choice, for instance, needs a format that has
    // room for them, and the album box belongs to that choice.
    void options_remembered_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("choices"); // object name without the prefix = value
        QTest::newRow("audio") << QStringLiteral("audio")
                               << QStringList{QStringLiteral("fmt_combo=mp3"),
                                              QStringLiteral("bitrate_combo=256"),
                                              QStringLiteral("vbr_radio=true"),
                                              QStringLiteral("sr_combo=48000 Hz (video / broadcast)"),
                                              QStringLiteral("norm_peak=true"),
                                              QStringLiteral("lufs_spin=-20.5"),
                                              QStringLiteral("peak_spin=-3"),
                                              QStringLiteral("trim_chk=true"),
                                              QStringLiteral("clean_chk=false"),
                                              QStringLiteral("keep_dates_chk=false"),
                                              QStringLiteral("recursive_chk=false"),
                                              QStringLiteral("parallel_spin=7")};
        QTest::newRow("audio, EBU") << QStringLiteral("audio")
                                    << QStringList{QStringLiteral("fmt_combo=flac"),
                                                   QStringLiteral("norm_ebu=true"),
                                                   QStringLiteral("sr_combo=96000 Hz (hi-res)"),
                                                   QStringLiteral("lufs_spin=-16")};
        QTest::newRow("audio, tags") << QStringLiteral("audio")
                                     << QStringList{QStringLiteral("fmt_combo=opus"),
                                                    QStringLiteral("norm_tags_radio=true"),
                                                    QStringLiteral("album_gain_chk=true")};
        QTest::newRow("video") << QStringLiteral("video")
                               << QStringList{QStringLiteral("fmt_combo=webm"),
                                              QStringLiteral("quality_combo=Smaller file"),
                                              QStringLiteral("audio_copy_chk=false"),
                                              QStringLiteral("clean_chk=false"),
                                              QStringLiteral("keep_dates_chk=false"),
                                              QStringLiteral("recursive_chk=false"),
                                              QStringLiteral("parallel_spin=3")};
    }

    // Changes many options on one page, lets that page go and builds another of the same kind,
    // which must show them all. The values are handled as text, so one loop serves boxes, buttons
    // and numbers alike.
    void options_remembered() {
        QFETCH(QString, kind);
        QFETCH(QStringList, choices);
        const auto value_of = [](QWidget* w) { return fixtures::widget_value(w); };
        QStringList defaults;
        {
            PageRig rig(kind);
            for (const QString& choice : choices) {
                // "fmt_combo=mp3" is split at the equals sign: the first part, behind the page's
                // prefix, is the object name and the rest is the value.
                auto* w = rig.page->findChild<QWidget*>(rig.prefix + choice.section(QLatin1Char('='), 0, 0));
                QVERIFY2(w, qPrintable(choice));
                const QString value = choice.section(QLatin1Char('='), 1);
                defaults << value_of(w);
                // A value equal to the default would be shown by the second page even if nothing
                // had been remembered, so such an entry in the table is refused.
                QVERIFY2(defaults.last() != value, qPrintable(choice)); // a real change
                fixtures::set_widget_value(w, value);
                QCOMPARE(value_of(w), value);
            }
        }
        // A page built again shows every choice.
        PageRig again(kind);
        for (const QString& choice : choices) {
            auto* w = again.page->findChild<QWidget*>(again.prefix + choice.section(QLatin1Char('='), 0, 0));
            QCOMPARE(value_of(w), choice.section(QLatin1Char('='), 1));
        }
        // The other page keeps its own options.
        PageRig other(kind == QLatin1String("audio") ? QStringLiteral("video") : QStringLiteral("audio"));
        // The page of the other kind must still show its defaults, which proves that the two keep
        // their options apart even where the controls have the same role.
        QVERIFY(other.get<QCheckBox>("clean_chk")->isChecked());
        QCOMPARE(other.get<QComboBox>("fmt_combo")->currentText(),
                 kind == QLatin1String("audio") ? QStringLiteral("mp4") : QStringLiteral("m4a"));
    }

    // Covers the default and stored values that are too large, too small or no number at all. The
    // expected numbers depend on the machine, so they are worked out from its core count.
    void parallel_setting_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
        QTest::addColumn<int>("shown");
        // Audio: a lane a core (fewer only on a machine short of memory); video: one for each eight
        // cores; at most every core, never fewer than eight.
        const int cores = std::max(1, QThread::idealThreadCount());
        const int audio_default = option(Opt::ParallelAudio).fallback.toInt();
        // The audio default also depends on memory, so it is taken from the option itself and only
        // its range is checked here: at least 1 and no more than the cores.
        QVERIFY(audio_default >= 1 && audio_default <= cores);
        QTest::newRow("audio, default") << QStringLiteral("audio") << QVariant() << audio_default;
        // With 16 cores the default is 2 videos at a time; with 4 cores the division gives 0,
        // which is raised to 1.
        QTest::newRow("video, default") << QStringLiteral("video") << QVariant() << std::max(1, cores / 8);
        // 999 is cut to the upper end of the box: 8 on a machine with 4 cores, 16 on one with 16.
        QTest::newRow("audio, too many") << QStringLiteral("audio") << QVariant(999) << std::max(8, cores);
        QTest::newRow("video, none") << QStringLiteral("video") << QVariant(0) << 1;
        QTest::newRow("video, negative") << QStringLiteral("video") << QVariant(-3) << 1;
        // Text that is no number leads to the default. Read as 0 it would have ended up as 1, like
        // the row with nothing allowed.
        QTest::newRow("audio, not a number")
            << QStringLiteral("audio") << QVariant(QStringLiteral("many")) << audio_default;
        QTest::newRow("video, in range") << QStringLiteral("video") << QVariant(5) << 5;
    }

    void parallel_setting() {
        QFETCH(QString, kind);
        QFETCH(QVariant, stored);
        QFETCH(int, shown);
        // An invalid variant means that the key is left out altogether, so the page uses its
        // default. The value has to be stored before the page is built.
        if (stored.isValid())
            QSettings().setValue(QStringLiteral("convert/parallel_") + kind, stored);
        PageRig rig(kind);
        auto* spin = rig.get<QSpinBox>("parallel_spin");
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), std::max(8, QThread::idealThreadCount()));
        QCOMPARE(spin->value(), shown);
    }

    void stopping_a_batch_ends_ffmpeg_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("how");
        QTest::newRow("audio, Cancel") << QStringLiteral("audio") << QStringLiteral("cancel");
        QTest::newRow("video, Cancel") << QStringLiteral("video") << QStringLiteral("cancel");
        QTest::newRow("audio, window closing") << QStringLiteral("audio") << QStringLiteral("tracker");
        QTest::newRow("video, page deleted") << QStringLiteral("video") << QStringLiteral("delete");
    }

    // Stops a running conversion in three ways: by Cancel, by stopping the tracker as a closing
    // window does, and by deleting the page. None may leave an ffmpeg process behind.
    void stopping_a_batch_ends_ffmpeg() {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        QTemporaryDir out;
        PageRig rig(kind);
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        if (kind == QLatin1String("audio"))
            rig.get<QCheckBox>("trim_chk")->setChecked(true);
        else
            rig.get<QComboBox>("fmt_combo")->setCurrentText(QStringLiteral("webm"));
        QVERIFY(rig.drop({_media.filePath(QStringLiteral("long.mkv"))}));
        rig.start()->click();
        // A process must really be running before it is stopped, or the case would pass without
        // having tested anything.
        QTRY_VERIFY_WITH_TIMEOUT(fixtures::children_named(QStringLiteral("ffmpeg")) == 1, 30000);

        if (how == QLatin1String("tracker")) {
            // This way waits: the call reports whether all work ended within five seconds. When it
            // returns true the process must be gone already, so the count is checked at once.
            QVERIFY(rig.tracker.stop_all(5000));
            QCOMPARE(fixtures::children_named(QStringLiteral("ffmpeg")), 0);
            return;
        }
        if (how == QLatin1String("delete")) {
            // Deletes the page in the middle of its run. The tracker belongs to the rig and lives
            // on, so it can tell when the worker has ended.
            rig.page.reset();
            QTRY_VERIFY_WITH_TIMEOUT(!rig.tracker.any_running(), 10000);
            QCOMPARE(fixtures::children_named(QStringLiteral("ffmpeg")), 0);
            return;
        }
        rig.cancel()->click();
        QCOMPARE(rig.status()->text(), QStringLiteral("Cancelled."));
        // Nothing is waited for: the ffmpeg that was told to stop ends by itself.
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::children_named(QStringLiteral("ffmpeg")), 0, 5000);
        QCOMPARE(rig.rows(), QStringList{QStringLiteral("long.mkv \u2014 skipped (cancelled)")});
        QVERIFY(rig.start()->isEnabled());
        QVERIFY(!rig.cancel()->isEnabled());
        QVERIFY(!rig.page->busy());
        // Whatever the cancelled worker still sends changes nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.tracker.any_running(), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(rig.status()->text(), QStringLiteral("Cancelled."));
        // A late message from the worker must not bring back the running state and disable Convert
        // again.
        QVERIFY(rig.start()->isEnabled());
    }

    // Changes the container back and forth and follows the codec box: entries the container
    // refuses are greyed out, with the reason in their tooltip, and the user's codec gives way
    // only for as long as it does not fit.
    void codec_box_follows_the_container() {
        PageRig rig(QStringLiteral("video"));
        auto* fmt = rig.get<QComboBox>("fmt_combo");
        auto* codec = rig.get<QComboBox>("codec_combo");
        QVERIFY(codec);
        QCOMPARE(codec->currentData().toString(), QStringLiteral("h264")); // MP4's usual codec
        // Looks at the entry in the box's model, since the box itself has no question for whether
        // a single entry can be chosen.
        const auto enabled = [codec](const QString& id) {
            const auto* model = qobject_cast<QStandardItemModel*>(codec->model());
            return model->item(codec->findData(id))->isEnabled();
        };
        // The user picks H.265; WebM refuses it and says why, and takes VP9 meanwhile.
        codec->setCurrentIndex(codec->findData(QStringLiteral("hevc")));
        // Qt sends this signal only when the user picks an entry, not when the program sets one.
        // Sending it by hand makes the change count as the user's own choice, which is what has to
        // return later.
        emit codec->activated(codec->currentIndex());
        fmt->setCurrentText(QStringLiteral("webm"));
        QVERIFY(!enabled(QStringLiteral("h264")));
        QVERIFY(!enabled(QStringLiteral("hevc")));
        QVERIFY(enabled(QStringLiteral("av1")));
        QVERIFY(codec->itemData(codec->findData(QStringLiteral("hevc")), Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("WebM")));
        QCOMPARE(codec->currentData().toString(), QStringLiteral("vp9"));
        // Back in MP4 the user's choice returns, and a new page starts with it.
        fmt->setCurrentText(QStringLiteral("mp4"));
        QVERIFY(enabled(QStringLiteral("hevc")));
        QCOMPARE(codec->currentData().toString(), QStringLiteral("hevc"));
        // The stored codec is the user's H.265 and not the VP9 that stood in for it during the
        // WebM step.
        PageRig again(QStringLiteral("video"));
        QCOMPARE(again.get<QComboBox>("codec_combo")->currentData().toString(), QStringLiteral("hevc"));
        QCOMPARE(again.get<QComboBox>("encoder_combo")->itemText(0), QStringLiteral("Software"));
    }

    void encoders_offered_are_those_that_passed_here_data() {
        QTest::addColumn<bool>("stub");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("stub: one of two NVENC encoders passes")
            << true << QStringList{QStringLiteral("Software"), QStringLiteral("NVIDIA NVENC (h264_nvenc)")};
        QTest::newRow("this machine") << false << QStringList{QStringLiteral("Software")};
    }
    // Checks which encoders the page offers, with a scripted ffmpeg whose answers are known and
    // with the one installed on the machine.
    void encoders_offered_are_those_that_passed_here() {
        QFETCH(bool, stub);
        QFETCH(QStringList, offered);
        // The second row expects software alone, which cannot be promised where a graphics device
        // exists. The scripted row does not use the device, so it runs everywhere.
        if (!stub &&
            (QFile::exists(QStringLiteral("/dev/dri")) || QFile::exists(QStringLiteral("/dev/nvidia0"))))
            QSKIP("this machine has a graphics device");
        QTemporaryDir dir;
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // Lists two NVENC encoders; only the H.264 one passes its test encode.
        QVERIFY(fixtures::write_script(
            bin + QStringLiteral("/ffmpeg"),
            "case \" $* \" in\n"
            "  *\" -version \"*) echo 'ffmpeg version 9.9-stub'; exit 0 ;;\n"
            "  *\" -encoders \"*) printf '%s\\n' ' V....D libx264  x' ' V....D libx265  x' "
            "' V....D h264_nvenc  x' ' V....D hevc_nvenc  x'; exit 0 ;;\n"
            "  *\" -c:v h264_nvenc \"*) exit 0 ;;\n"
            "esac\nexit 1\n"));
        // Putting the script's folder first makes it the ffmpeg that is found. Commands the script
        // does not know end with exit code 1, which is how the H.265 encoder fails its test
        // although it is listed. The other row keeps the search path as it is.
        fixtures::ScopedPath path(stub ? QFile::encodeName(bin) + ':' + qgetenv("PATH") : qgetenv("PATH"));
        PageRig rig(QStringLiteral("video"));
        auto* encoder = rig.get<QComboBox>("encoder_combo");
        QCOMPARE(encoder->count(), 1); // nothing known before the page is shown
        rig.page->show();
        // Looking for encoders begins when the page is shown and runs in the background. Once it
        // has ended, the events are processed so that the result reaches the box before it is
        // read.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.tracker.any_running(), 60000);
        QCoreApplication::processEvents();
        QStringList texts;
        for (int i = 0; i < encoder->count(); ++i)
            texts << encoder->itemText(i);
        QCOMPARE(texts, offered);
        // With software as the only entry there is nothing to choose, so the box is disabled.
        QCOMPARE(encoder->isEnabled(), offered.size() > 1);
        if (stub) {
            // This FFmpeg has no AV1 or VP9 encoder at all: those codecs are not offered.
            const auto* model = qobject_cast<QStandardItemModel*>(rig.get<QComboBox>("codec_combo")->model());
            // The script lists encoders for H.264 and H.265 only, so the other two codecs must be
            // greyed out with that as the reason.
            for (const char* missing : {"av1", "vp9"}) {
                const int row = rig.get<QComboBox>("codec_combo")->findData(QString::fromLatin1(missing));
                QVERIFY(!model->item(row)->isEnabled());
                QVERIFY(rig.get<QComboBox>("codec_combo")
                            ->itemData(row, Qt::ToolTipRole)
                            .toString()
                            .contains(QStringLiteral("no encoder")));
            }
            QVERIFY(model->item(rig.get<QComboBox>("codec_combo")->findData(QStringLiteral("hevc")))
                        ->isEnabled());
            // H.265's encoder failed its test: the codec stays, in software only.
            auto* codec = rig.get<QComboBox>("codec_combo");
            // The encoder box follows the codec: for H.265 just the software entry is left, as its
            // hardware encoder was listed but did not pass.
            codec->setCurrentIndex(codec->findData(QStringLiteral("hevc")));
            emit codec->activated(codec->currentIndex());
            QCOMPARE(encoder->count(), 1);
        }
        rig.page->hide();
    }

    // Lets the hardware decoder fail on purpose and checks that the file is converted all the
    // same, with a note in its row that it was decoded in software.
    void software_decoding_fallback_is_noted_in_the_row() {
        QTemporaryDir dir;
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // The real ffmpeg has to be found before the search path is changed. Looked up later it
        // would be the script itself, which would then go on calling itself.
        const QByteArray real = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")));
        // Its NVENC encoder passes the test encode, but its device decodes nothing; other commands
        // are copied by the real ffmpeg.
        QVERIFY(fixtures::write_script(
            bin + QStringLiteral("/ffmpeg"),
            "case \" $* \" in\n"
            "  *\" -version \"*) echo 'ffmpeg version 9.9-stub'; exit 0 ;;\n"
            "  *\" -encoders \"*) printf '%s\\n' ' V....D libx264  x' ' V....D h264_nvenc  x'; "
            "exit 0 ;;\n"
            "  *\" -f null \"*) exit 0 ;;\n"
            "  *\" -hwaccel \"*) echo 'No device available for decoder' >&2; exit 1 ;;\n"
            "esac\n"
            "prev=; for a; do [ \"$prev\" = -i ] && src=$a; prev=$a; out=$a; done\n"
            "exec " +
                real + " -hide_banner -v error -y -i \"$src\" -map 0 -c copy \"$out\"\n"));
        // From here on the script answers. A test encode writes to the null format and succeeds; a
        // command asking for hardware decoding fails with a message about the device; anything
        // else is passed to the real ffmpeg, which copies the streams of the file after -i into
        // the last argument. The conversion can therefore succeed only once it is tried without
        // hardware decoding.
        fixtures::ScopedPath path(QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        PageRig rig(QStringLiteral("video"));
        rig.page->show();
        auto* encoder = rig.get<QComboBox>("encoder_combo");
        // Two entries mean software and the hardware encoder that passed its test, so the search
        // has finished and the second entry can be chosen.
        QTRY_COMPARE_WITH_TIMEOUT(encoder->count(), 2, 30000);
        encoder->setCurrentIndex(1);
        // Marks the entry as the user's choice, which setting the index alone does not do.
        emit encoder->activated(1);
        QTemporaryDir out;
        rig.get<QComboBox>("fmt_combo")->setCurrentText(QStringLiteral("mkv"));
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        QVERIFY(rig.drop({_media.filePath(QStringLiteral("clip.mp4"))}));
        // The done row leaves the list when the run ends: its text is caught as it is set.
        QStringList seen;
        // The list reports each change to a row as it is made, so the text is recorded even though
        // the row is gone by the time the run is over.
        connect(rig.list()->model(), &QAbstractItemModel::dataChanged, this,
                [&rig, &seen] { seen << rig.list()->item(0)->text(); });
        rig.start()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.page->busy(), 60000);
        QVERIFY2(seen.contains(QStringLiteral("clip.mp4 \u2014 done -> clip.mkv (decoded in software)")),
                 qPrintable(seen.join(QLatin1Char('\n'))));
        QVERIFY(QFileInfo::exists(out.filePath(QStringLiteral("clip.mkv"))));
        rig.page->hide();
    }

    // Copies a file into a watched folder piece by piece and checks that it is converted once,
    // after it has stopped growing, and not again after a restart of the page.
    void watch_folder_converts_each_arrival_once() {
        QTemporaryDir dir;
        const QString watched = dir.filePath(QStringLiteral("in"));
        const QString out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(watched);
        QDir().mkpath(out);
        // The watcher's clock moves only when the test moves it; each step is followed by a look at the
        // folder, so a slow machine cannot let a growing file pass for a settled one.
        constexpr int SETTLE_MS = 700;
        // Both pages' watchers read this variable through a reference, so it is declared outside
        // the block and outlives them.
        qint64 now_ms = 0;
        const auto use_test_clock = [&now_ms, SETTLE_MS](FolderWatcher* watcher) {
            watcher->set_settle_ms(SETTLE_MS);
            watcher->set_poll_ms(10);
            watcher->set_clock([&now_ms] { return now_ms; });
        };
        {
            // The page lives only in this block. Leaving it stands for closing the program with
            // the watch still on.
            PageRig rig(QStringLiteral("audio"));
            use_test_clock(rig.page->watcher());
            QSignalSpy scanned(rig.page->watcher(), &FolderWatcher::scanned);
            rig.get<QLineEdit>("dir_input")->setText(out);
            rig.get<QLineEdit>("watch_input")->setText(watched);
            rig.get<QComboBox>("fmt_combo")->setCurrentText(QStringLiteral("mp3"));
            // Switched on last, after the folders and the format are set, so that the watch begins
            // with the settings the case needs.
            rig.get<QCheckBox>("watch_chk")->setChecked(true);
            QVERIFY(rig.get<QLabel>("watch_label")->isVisibleTo(rig.page.get()));
            QCOMPARE(rig.get<QLabel>("watch_label")->text(),
                     QStringLiteral("Watching %1: 0 converted").arg(watched));
            // Copied in slowly: nothing is converted while it grows.
            const QByteArray bytes = fixtures::read_bytes(_media.filePath(QStringLiteral("one.wav")));
            const QString target = watched + QStringLiteral("/one.wav");
            // Rounding up gives six pieces at most: 100 bytes would give a step of 17 and pieces
            // starting at 0, 17, 34, 51, 68 and 85, the last one shorter.
            const qsizetype step = bytes.size() / 6 + 1;
            for (qsizetype at = 0; at < bytes.size(); at += step) {
                // Opened and closed for each piece, so its bytes have reached the file when the
                // watcher looks the next time.
                QFile f(target);
                QVERIFY(f.open(QIODevice::Append));
                f.write(bytes.mid(at, step));
                f.close();
                QVERIFY(fixtures::next_signals(scanned)); // the change is seen
                // Half of the settling time, 350 of 700 ms, passes between two pieces. Each new
                // piece changes the file and starts the waiting over, so the time that passes over
                // the whole copy, 2100 ms, must not be enough to have it converted.
                now_ms += SETTLE_MS / 2;
                QVERIFY(fixtures::next_signals(scanned)); // unchanged, but not for long enough
                QVERIFY(!rig.page->busy());
                QVERIFY(QDir(out).isEmpty());
            }
            // Nothing changes any more and a full settling time passes, so the next look finds the
            // file settled and converts it.
            now_ms += SETTLE_MS;
            QTRY_COMPARE_WITH_TIMEOUT(rig.get<QLabel>("watch_label")->text(),
                                      QStringLiteral("Watching %1: 1 converted").arg(watched), 30000);
            QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("one.mp3")});
            // The length shows that the whole file was converted and not just its first pieces.
            QVERIFY(qAbs(fixtures::duration_of(out + QStringLiteral("/one.mp3")) - 1.0) < 0.1);
            QVERIFY(!rig.get<QLineEdit>("watch_input")->isEnabled()); // fixed while watched
        }
        // After a restart the page watches again and leaves the converted file alone.
        PageRig rig(QStringLiteral("audio"));
        // This page is already watching when it has been built, so the test's clock is put in
        // before the event loop gets to run.
        use_test_clock(rig.page->watcher());
        QSignalSpy scanned(rig.page->watcher(), &FolderWatcher::scanned);
        QVERIFY(rig.get<QCheckBox>("watch_chk")->isChecked());
        QVERIFY(rig.page->watcher()->watching());
        // Three steps of 700 ms are far more than a new file needs to count as settled. If the
        // page had forgotten that one.wav was converted, it would have started by now.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(fixtures::next_signals(scanned));
            now_ms += SETTLE_MS;
        }
        QVERIFY(fixtures::next_signals(scanned));
        QVERIFY(!rig.page->busy());
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("one.mp3")});
        // The counter belongs to the current watch and starts from 0 again; the remembered file is
        // not counted.
        QCOMPARE(rig.get<QLabel>("watch_label")->text(),
                 QStringLiteral("Watching %1: 0 converted").arg(watched));
        rig.get<QCheckBox>("watch_chk")->setChecked(false);
        QVERIFY(!rig.page->watcher()->watching());
        QVERIFY(!rig.get<QLabel>("watch_label")->isVisibleTo(rig.page.get()));
    }

    void watch_folder_refuses_output_inside_it_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("output");
        QTest::newRow("audio: the watched folder itself") << "audio"
                                                          << "";
        QTest::newRow("video: a folder inside it") << "video"
                                                   << "/converted";
    }
    // An output folder inside the watched one would bring each result back as a new arrival. The
    // case checks that this is refused when the watch is switched on, and also when the output
    // folder is moved there later.
    void watch_folder_refuses_output_inside_it() {
        QFETCH(QString, kind);
        QFETCH(QString, output);
        QTemporaryDir dir;
        // Makes the folder first, so that the refusal is about where it lies and not about its
        // being missing. For the empty path it is the watched folder itself, which exists already.
        QDir().mkpath(dir.path() + output);
        PageRig rig(kind);
        rig.get<QLineEdit>("dir_input")->setText(dir.path() + output);
        rig.get<QLineEdit>("watch_input")->setText(dir.path());
        auto box = fixtures::answer_next_box(QMessageBox::Ok);
        rig.get<QCheckBox>("watch_chk")->setChecked(true);
        QTRY_VERIFY(box->seen);
        QCOMPARE(box->title, QStringLiteral("Watch folder"));
        QVERIFY2(box->text.contains(QStringLiteral("may not be the watched folder or inside it")),
                 qPrintable(box->text));
        QVERIFY(!rig.get<QCheckBox>("watch_chk")->isChecked());
        QVERIFY(!rig.page->watcher()->watching());
        // The refused watch must not be remembered either, or the next start would try it again.
        QVERIFY(!QSettings().value(QStringLiteral("convert/watch_") + kind).toBool());

        // Moved inside the watched folder while watching: the next arrival stops the watch, unconverted.
        QTemporaryDir elsewhere;
        rig.get<QLineEdit>("dir_input")->setText(elsewhere.path());
        rig.get<QCheckBox>("watch_chk")->setChecked(true);
        QVERIFY(rig.page->watcher()->watching());
        // This part uses the real clock, so a short settling time keeps the wait brief.
        rig.page->watcher()->set_settle_ms(200);
        // Changing the folder is not answered by a message at once. The place is checked again
        // when a file arrives, before that file is converted.
        rig.get<QLineEdit>("dir_input")->setText(dir.path() + output);
        box = fixtures::answer_next_box(QMessageBox::Ok);
        const QString sample =
            kind == QLatin1String("audio") ? QStringLiteral("one.wav") : QStringLiteral("clip.mp4");
        // The new name marks it as an arrival, and the box's answer has been armed before it,
        // since the message comes by itself without a click.
        QVERIFY(QFile::copy(_media.filePath(sample), dir.filePath(QStringLiteral("new-") + sample)));
        QTRY_VERIFY_WITH_TIMEOUT(box->seen, 10000);
        QVERIFY(box->text.contains(QStringLiteral("may not be the watched folder or inside it")));
        QVERIFY(!rig.get<QCheckBox>("watch_chk")->isChecked());
        QVERIFY(!rig.page->busy());
    }

    void keep_list_after_converting_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("keep");
        QTest::newRow("audio, cleared") << QStringLiteral("audio") << QStringLiteral("one.wav") << false;
        QTest::newRow("audio, kept") << QStringLiteral("audio") << QStringLiteral("one.wav") << true;
        QTest::newRow("video, cleared") << QStringLiteral("video") << QStringLiteral("clip.mp4") << false;
        QTest::newRow("video, kept") << QStringLiteral("video") << QStringLiteral("clip.mp4") << true;
    }

    // Checks both settings of the option that keeps converted files in the list, also after a
    // restart, and that a kept list can be converted a second time.
    void keep_list_after_converting() {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(bool, keep);
        {
            // This page only sets the option and is gone at the end of the block. The next one has
            // to find the choice in the settings.
            PageRig first(kind);
            auto* box = first.get<QCheckBox>("keep_list_chk");
            QVERIFY(box != nullptr);
            QVERIFY(!box->isChecked()); // off until chosen: the list is cleared
            box->setChecked(keep);
        }
        // Remembered for the next start.
        PageRig rig(kind);
        QCOMPARE(rig.get<QCheckBox>("keep_list_chk")->isChecked(), keep);
        QTemporaryDir out;
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        QVERIFY(rig.drop({_media.filePath(file)}));
        auto* bar = rig.get<QProgressBar>("progress");
        // A kept list converts again with the next Convert.
        for (int run = 1; run <= (keep ? 2 : 1); ++run) {
            // A new spy for each run, so the count expected is 1 both times.
            QSignalSpy ran(rig.page.get(), &Page::run_finished);
            rig.start()->click();
            QCOMPARE(bar->value(), 0); // the full bar of the last run gives way
            QTRY_COMPARE_WITH_TIMEOUT(ran.count(), 1, 60000);
            QCOMPARE(rig.status()->text(), QStringLiteral("Done: 1/1 converted."));
            QCOMPARE(bar->value(), 100);
            if (keep) {
                QCOMPARE(rig.list()->count(), 1);
                QCOMPARE(rig.state(0), QStringLiteral("done"));
            } else {
                QCOMPARE(rig.list()->count(), 0);
            }
        }
        // The second run must not overwrite the first one's result, so a kept list leaves two
        // files.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), keep ? 2 : 1);
    }

    void rows_show_length_and_size_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("length"); // empty: ffprobe finds none
        QTest::newRow("audio") << QStringLiteral("audio") << QStringLiteral("one.wav")
                               << QStringLiteral("0:01");
        QTest::newRow("audio, not media")
            << QStringLiteral("audio") << QStringLiteral("two.mp3") << QString();
        QTest::newRow("video") << QStringLiteral("video") << QStringLiteral("clip.mp4")
                               << QStringLiteral("0:01");
        QTest::newRow("video, ten minutes")
            << QStringLiteral("video") << QStringLiteral("long.mkv") << QStringLiteral("10:00");
    }

    // Waits for the length and size to be read and checks them as data, as a description for
    // screen readers and as something really drawn.
    void rows_show_length_and_size() {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(QString, length);
        PageRig rig(kind);
        const QString path = _media.filePath(file);
        QVERIFY(rig.drop({path}));
        const QString size = history_size_text(static_cast<double>(QFileInfo(path).size()));
        // For media both parts are joined by a dot, the length in front. A file without a length
        // shows its size alone, with no separator left over.
        const QString facts = length.isEmpty() ? size : length + QStringLiteral(" \u00b7 ") + size;
        QTRY_COMPARE_WITH_TIMEOUT(rig.facts(0), facts, 20000);
        QCOMPARE(rig.list()->item(0)->data(Qt::AccessibleDescriptionRole).toString(), facts);
        // The row's text is still the file's name; the facts are drawn at its edge.
        QCOMPARE(rig.rows(), QStringList{file});
        rig.page->resize(700, 500);
        rig.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.page.get()));
        // Takes a picture of the list with the facts and another after clearing them. The row's
        // text is the same in both, so a difference can only come from the facts being drawn.
        const QImage with_facts = rig.list()->viewport()->grab().toImage();
        rig.list()->item(0)->setData(FileRowDelegate::FACTS_ROLE, QString());
        QVERIFY(rig.list()->viewport()->grab().toImage() != with_facts);
    }

    // Each row names one change, the control it shows or hides and the state it must end in.
    // Together they cover the places where options appear: the levelling modes, formats without a
    // mode, the custom quality and the line of the watched folder.
    void layouts_hold_still_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("shown"); // the control the change shows or hides
        QTest::addColumn<bool>("visible");  // and how it is afterwards
        QTest::newRow("EBU R128") << QStringLiteral("audio") << QStringLiteral("ebu")
                                  << QStringLiteral("conv_lufs_spin") << true;
        QTest::newRow("Peak") << QStringLiteral("audio") << QStringLiteral("peak")
                              << QStringLiteral("conv_peak_spin") << true;
        QTest::newRow("Tags only") << QStringLiteral("audio") << QStringLiteral("tags")
                                   << QStringLiteral("conv_album_gain_chk") << true;
        QTest::newRow("FLAC") << QStringLiteral("audio") << QStringLiteral("flac")
                              << QStringLiteral("conv_mode_label") << false;
        QTest::newRow("Opus") << QStringLiteral("audio") << QStringLiteral("opus")
                              << QStringLiteral("conv_mode_label") << false;
        QTest::newRow("audio watch") << QStringLiteral("audio") << QStringLiteral("watch")
                                     << QStringLiteral("conv_watch_label") << true;
        QTest::newRow("Custom quality") << QStringLiteral("video") << QStringLiteral("custom")
                                        << QStringLiteral("video_conv_crf_spin") << true;
        QTest::newRow("video watch") << QStringLiteral("video") << QStringLiteral("watch")
                                     << QStringLiteral("video_conv_watch_label") << true;
    }

    // Records where every visible widget is, makes one change that shows or hides a control and
    // checks that nothing else moved or changed its size.
    void layouts_hold_still() {
        QFETCH(QString, kind);
        QFETCH(QString, change);
        QFETCH(QString, shown);
        QFETCH(bool, visible);
        QTemporaryDir watched;
        QTemporaryDir out;
        PageRig rig(kind);
        rig.get<QLineEdit>("dir_input")->setText(out.path());
        rig.get<QLineEdit>("watch_input")->setText(watched.path());
        rig.page->resize(900, 700);
        rig.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.page.get()));
        // Layout changes are posted as events and carried out later. Delivering them, activating
        // the layout and processing what follows makes sure that positions are read when they are
        // final.
        const auto settle = [&rig] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            rig.page->layout()->activate();
            QCoreApplication::processEvents();
        };
        settle();
        auto* target = rig.page->findChild<QWidget*>(shown);
        QVERIFY(target != nullptr);
        // The control must start in the opposite state, or the change would have no effect and the
        // case would prove nothing.
        QCOMPARE(target->isVisible(), !visible);
        QHash<QWidget*, QRect> before;
        // Only widgets that can be seen count, and windows of their own are left out because they
        // have no place in the page. Positions are taken relative to the page, so a move inside
        // any nested widget is noticed.
        for (QWidget* w : rig.page->findChildren<QWidget*>())
            if (w->isVisible() && !w->isWindow())
                before.insert(w, rig.place(w));

        // The object names are "conv_norm_ebu" and "conv_norm_peak", but "conv_norm_tags_radio"
        // for tags only, hence the extra step in putting the name together.
        if (change == QLatin1String("ebu") || change == QLatin1String("peak") ||
            change == QLatin1String("tags"))
            rig.page
                ->findChild<QRadioButton*>(QStringLiteral("conv_norm_") + (change == QLatin1String("tags")
                                                                               ? QStringLiteral("tags_radio")
                                                                               : change))
                ->click();
        else if (change == QLatin1String("custom"))
            rig.get<QComboBox>("quality_combo")
                ->setCurrentIndex(rig.get<QComboBox>("quality_combo")->findData(QStringLiteral("custom")));
        else if (change == QLatin1String("watch"))
            rig.get<QCheckBox>("watch_chk")->setChecked(true);
        else
            rig.get<QComboBox>("fmt_combo")->setCurrentText(change);
        settle();
        QCOMPARE(target->isVisible(), visible);
        if (change == QLatin1String("watch"))
            QVERIFY(rig.page->watcher()->watching());

        // Whatever the mouse may be over stays where it was, the file list keeps its height.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // What the change has hidden is skipped. What it has shown was not recorded before, so
            // it is not compared either.
            if (!it.key()->isVisible())
                continue;
            QVERIFY2(rig.place(it.key()) == it.value(),
                     qPrintable(QStringLiteral("%1 (%2) moved from %3,%4 %5x%6 to %7,%8 %9x%10")
                                    .arg(it.key()->objectName(),
                                         QString::fromLatin1(it.key()->metaObject()->className()))
                                    .arg(it.value().x())
                                    .arg(it.value().y())
                                    .arg(it.value().width())
                                    .arg(it.value().height())
                                    .arg(rig.place(it.key()).x())
                                    .arg(rig.place(it.key()).y())
                                    .arg(rig.place(it.key()).width())
                                    .arg(rig.place(it.key()).height())));
        }
        // The file list is the widget most likely to give way, so this makes sure that it was
        // really among those compared.
        QVERIFY(before.contains(rig.list()));
        rig.get<QCheckBox>("watch_chk")->setChecked(false);
    }

    // The list keeps the wheel only while it can still scroll itself; empty or at its end it
    // passes the wheel on to the page. The boxes under the pointer must pass it on as well,
    // without changing their own value.
    void wheel_scrolls_the_page_past_a_list_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("over"); // the widget under the pointer
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("at_end"); // the list scrolled to its last row first
        QTest::addColumn<bool>("page_scrolls");
        for (const QString& kind : {QStringLiteral("audio"), QStringLiteral("video")}) {
            QTest::addRow("%s, empty list", qPrintable(kind))
                << kind << QStringLiteral("file_list") << 0 << false << true;
            QTest::addRow("%s, list that scrolls", qPrintable(kind))
                << kind << QStringLiteral("file_list") << 60 << false << false;
            QTest::addRow("%s, list at its end", qPrintable(kind))
                << kind << QStringLiteral("file_list") << 60 << true << true;
            QTest::addRow("%s, format box", qPrintable(kind))
                << kind << QStringLiteral("fmt_combo") << 0 << false << true;
            QTest::addRow("%s, parallel jobs", qPrintable(kind))
                << kind << QStringLiteral("parallel_spin") << 0 << false << true;
        }
    }

    // Places the page in a scroll area lower than itself, as in a window, sends one turn of the
    // wheel to the chosen widget and checks which of the two scroll bars moved.
    void wheel_scrolls_the_page_past_a_list() {
        QFETCH(QString, kind);
        QFETCH(QString, over);
        QFETCH(int, rows);
        QFETCH(bool, at_end);
        QFETCH(bool, page_scrolls);
        WheelGuard guard; // as the window has it
        qApp->installEventFilter(&guard);
        PageRig rig(kind);
        QStringList paths;
        // The files do not exist. A name with a known extension is enough to be listed, and only
        // the number of rows matters here.
        for (int i = 0; i < rows; ++i)
            paths << QStringLiteral("/nowhere/file %1.mkv").arg(i);
        if (rows > 0)
            QVERIFY(rig.drop(paths));
        // The window's scroll area, lower than the page.
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setWidget(rig.page.get());
        // A scroll area deletes the widget it holds, but the page belongs to the rig. The guard
        // takes it out before the area is destroyed, also when a failed check leaves the case
        // early, and removes the filter before its object goes.
        const auto release = qScopeGuard([&] {
            area.takeWidget(); // the rig owns the page
            qApp->removeEventFilter(&guard);
        });
        area.resize(900, 320);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar* page_bar = area.verticalScrollBar();
        QScrollBar* list_bar = rig.list()->verticalScrollBar();
        // Without room to scroll the page could not move, and the rows that expect it to stay
        // still would pass for the wrong reason.
        QVERIFY(page_bar->maximum() > 0);
        if (at_end)
            list_bar->setValue(list_bar->maximum());
        auto* target = rig.get<QWidget>(over.toLatin1().constData());
        QVERIFY(target != nullptr);
        // The pointer's widget must be in view, as the user sees it.
        area.ensureWidgetVisible(target);
        const QString value_before = fixtures::widget_value(target);
        const int page_before = page_bar->value();
        const int list_before = list_bar->value();
        // In a scrolling list it is the viewport that lies under the pointer and gets the wheel,
        // not the list itself.
        QWidget* receiver = over == QLatin1String("file_list") ? rig.list()->viewport() : target;
        const QPointF at(receiver->width() / 2.0, receiver->height() / 2.0);
        // One notch of a usual mouse wheel, 120 units, towards the user, which scrolls down. The
        // position is the middle of the receiving widget.
        QWheelEvent wheel(at, receiver->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As from the mouse: only such a wheel goes on to the parents the widget leaves it to;
        // straight to notify, since sending would make it a program's own event again.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(receiver, &wheel);
        if (page_scrolls)
            QVERIFY(page_bar->value() > page_before);
        else
            QCOMPARE(page_bar->value(), page_before);
        // Exactly one of the two may move: when the page scrolls the list stays, and when the page
        // stays the list must have scrolled.
        QCOMPARE(list_bar->value() > list_before, !page_scrolls);
        QCOMPARE(fixtures::widget_value(target), value_before); // no option changed on the way
    }

    // The choice sets the shorter side. 1280x720 at 480 gives a width of 1280 * 480 / 720 = 853.3,
    // which becomes the even 854; the upright picture gives the same numbers the other way round.
    // A picture of 180 lines is not enlarged to 720.
    void size_choice_scales_down_keeping_the_aspect_data() {
        QTest::addColumn<QString>("source"); // its picture size
        QTest::addColumn<QString>("size");   // the choice
        QTest::addColumn<QString>("output");
        QTest::newRow("wide to 480p")
            << QStringLiteral("1280x720") << QStringLiteral("480") << QStringLiteral("854x480");
        QTest::newRow("upright to 480p")
            << QStringLiteral("720x1280") << QStringLiteral("480") << QStringLiteral("480x854");
        QTest::newRow("never up") << QStringLiteral("320x180") << QStringLiteral("720")
                                  << QStringLiteral("320x180");
        QTest::newRow("kept") << QStringLiteral("1280x720") << QStringLiteral("keep")
                              << QStringLiteral("1280x720");
    }

    // Makes a short clip of the given size, converts it on the video page and reads the size of
    // the result back from the file.
    void size_choice_scales_down_keeping_the_aspect() {
        QFETCH(QString, source);
        QFETCH(QString, size);
        QFETCH(QString, output);
        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("clip.mkv"));
        QVERIFY(fixtures::make_video(clip, 0.3, QString(), source, 10));
        PageRig rig(QStringLiteral("video"));
        auto* sizes = rig.get<QComboBox>("size_combo");
        QVERIFY(sizes != nullptr);
        QCOMPARE(sizes->currentData().toString(), QStringLiteral("keep")); // the source's size until chosen
        QCOMPARE(sizes->count(), 6);
        sizes->setCurrentIndex(sizes->findData(size));
        QCOMPARE(sizes->currentText(),
                 size == QLatin1String("keep") ? QStringLiteral("Keep") : size + QLatin1Char('p'));
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        rig.get<QLineEdit>("dir_input")->setText(out);
        QVERIFY(rig.drop({clip}));
        // Listening begins before the click, so the end of this short run cannot be missed.
        QSignalSpy ran(rig.page.get(), &Page::run_finished);
        rig.start()->click();
        QTRY_COMPARE_WITH_TIMEOUT(ran.count(), 1, 60000);
        QCOMPARE(rig.status()->text(), QStringLiteral("Done: 1/1 converted."));
        // The clip holds a picture as its first stream, so that stream's width and height are the
        // ones to compare. The page's default format, mp4, gives the file its name.
        const QJsonObject stream = fixtures::probe(QDir(out).filePath(QStringLiteral("clip.mp4")))
                                       .value(QStringLiteral("streams"))
                                       .toArray()
                                       .first()
                                       .toObject();
        QCOMPARE(QStringLiteral("%1x%2")
                     .arg(stream.value(QStringLiteral("width")).toInt())
                     .arg(stream.value(QStringLiteral("height")).toInt()),
                 output);
    }

    // The last row asks for more than the encoder takes: 60 is a valid number for the box, but the
    // H.264 scale ends at 51, so 51 is what ffmpeg must be given.
    void custom_quality_gives_its_crf_data() {
        QTest::addColumn<QString>("fmt");
        QTest::addColumn<int>("crf");
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QString>("given"); // what reaches ffmpeg
        QTest::newRow("H.264") << QStringLiteral("mp4") << 30 << QStringLiteral("libx264")
                               << QStringLiteral("30");
        QTest::newRow("VP9") << QStringLiteral("webm") << 40 << QStringLiteral("libvpx-vp9")
                             << QStringLiteral("40");
        QTest::newRow("past H.264's end")
            << QStringLiteral("mkv") << 60 << QStringLiteral("libx264") << QStringLiteral("51");
    }

    // Follows the quality number from the box through the stored options into the ffmpeg command,
    // without running it, and then through a preset.
    void custom_quality_gives_its_crf() {
        QFETCH(QString, fmt);
        QFETCH(int, crf);
        QFETCH(QString, encoder);
        QFETCH(QString, given);
        // The number is the argument after "-crf". Without that option, or with nothing behind it,
        // the result is empty and the comparison fails rather than reading past the end.
        const auto crf_of = [](const QStringList& cmd) {
            const qsizetype at = cmd.indexOf(QStringLiteral("-crf"));
            return at >= 0 && at + 1 < cmd.size() ? cmd[at + 1] : QString();
        };
        // Reads the options from the settings and not from the widgets, so each call also proves
        // that the block has stored its latest change.
        const auto command = [&fmt] {
            const QVariantMap values = read_convert_settings(QSettings(), OptionPage::Video);
            return video_convert_cmd(
                {QStringLiteral("ffmpeg"), QStringLiteral("in.mkv"), QStringLiteral("out")}, fmt,
                video_convert_options(values, fmt, {}));
        };
        OptionsRig<VideoOptions> rig;
        rig.options.format_changed(fmt);
        auto* quality = rig.get<QComboBox>("video_conv_quality_combo");
        auto* box = rig.get<QSpinBox>("video_conv_crf_spin");
        QVERIFY(box != nullptr);
        // Until "Custom" the presets stand as they were, the box hidden.
        QCOMPARE(quality->currentData().toString(), QStringLiteral("balanced"));
        QVERIFY(box->isHidden());
        // The balanced preset gives 23 for H.264 and 30 for VP9, as the two encoders use different
        // scales.
        QCOMPARE(crf_of(command()),
                 encoder == QLatin1String("libx264") ? QStringLiteral("23") : QStringLiteral("30"));
        quality->setCurrentIndex(quality->findData(QStringLiteral("custom")));
        QCOMPARE(quality->currentText(), QStringLiteral("Custom"));
        QVERIFY(!box->isHidden());
        box->setValue(crf);
        const QStringList cmd = command();
        QVERIFY2(cmd.contains(encoder), qPrintable(cmd.join(QLatin1Char(' '))));
        QCOMPARE(crf_of(cmd), given);
        // Presets carry the size and the number, and set them back.
        const QVariantMap kept = read_preset_options(QSettings(), QStringLiteral("video"));
        // The preset keeps the number the user entered, 60 in the last row, although the command
        // was given 51. The limit depends on the encoder, so it is applied when the command is
        // made and not when the number is stored.
        QCOMPARE(kept.value(option_name(Opt::CrfVideo)).toInt(), crf);
        QCOMPARE(preset_defaults(QStringLiteral("video")).value(option_name(Opt::SizeVideo)).toString(),
                 QStringLiteral("keep"));
        // Applies a preset from which custom quality is absent: the box is hidden again, yet it
        // takes over the preset's number, so 26 is there the next time Custom is chosen.
        rig.options.apply({{option_name(Opt::QualityVideo), QStringLiteral("balanced")},
                           {option_name(Opt::SizeVideo), QStringLiteral("1080")},
                           {option_name(Opt::CrfVideo), 26}});
        QVERIFY(box->isHidden());
        QCOMPARE(rig.get<QComboBox>("video_conv_size_combo")->currentText(), QStringLiteral("1080p"));
        QCOMPARE(box->value(), 26);
        const QStringList scaled = command();
        // The size must reach the command as well, as the scaling filter for 1080, which the block
        // can only have passed on by storing it.
        QVERIFY2(scaled.join(QLatin1Char(' ')).contains(QStringLiteral("-vf ") + video_scale_filter(1080)),
                 qPrintable(scaled.join(QLatin1Char(' '))));
    }

private:
    // Holds the media made in initTestCase. The folder lives as long as the test object and is
    // deleted with it, so paths into it are valid in every case.
    QTemporaryDir _media;
};

// Supplies a main() with an application object, which the widgets need before the first of them is
// made. The moc file is included below because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestConverterPages)
#include "test_converter_pages.moc"
