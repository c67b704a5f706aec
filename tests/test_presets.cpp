/*
 * Checks that named sets of page options survive saving, export, import and the settings file, and
 * that refused input leaves the stored file as it was. Each test works in a temporary folder of
 * its own. Results are mostly read through a second PresetStore opened on the same path, or from
 * the file's bytes, so that a change held only in memory does not pass. The two import tests are
 * driven by tables whose rows pair a faulty file with a word the error message must contain. The
 * last tests cover a file shared with other writers, too large, locked or damaged.
 */
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "core/options/presets.h"
#include "core/platform/json_file.h"

using namespace orvella;

namespace {

// Holds values of every kind the page uses, so a round trip that loses a type or a key shows up in
// the comparison: switches, list indexes such as resolution 3, numbers kept as text such as
// bitrate, and a negative fraction. Both containers are present, although audio_only selects one
// kind.
QVariantMap full_downloader_options() {
    return {
        {QStringLiteral("audio_only"), true},
        {QStringLiteral("container_audio"), QStringLiteral("opus")},
        {QStringLiteral("container_video"), QStringLiteral("mkv")},
        {QStringLiteral("resolution"), 3},
        {QStringLiteral("bitrate"), QStringLiteral("160")},
        {QStringLiteral("embed_metadata"), false},
        {QStringLiteral("embed_thumbnail"), true},
        {QStringLiteral("skip_duplicates"), false},
        {QStringLiteral("clean_title"), true},
        {QStringLiteral("clean_tags"), QStringLiteral("official video, hd")},
        {QStringLiteral("subtitles"), true},
        {QStringLiteral("subtitle_langs"), QStringLiteral("en, de")},
        {QStringLiteral("chapters"), true},
        {QStringLiteral("split_chapters"), false},
        {QStringLiteral("sponsorblock"), 2},
        {QStringLiteral("range"), QStringLiteral("1:30-2:45")},
        {QStringLiteral("rate_limit"), QStringLiteral("2M")},
        {QStringLiteral("loudness_mode"), QStringLiteral("level")},
        {QStringLiteral("loudness_target"), -18.5},
        {QStringLiteral("album_gain"), true},
        {QStringLiteral("extra_args"), QStringLiteral("--concurrent-fragments 4 --no-mtime")},
    };
}

// QVERIFY returns from this helper only: if the file cannot be opened, the test is marked as
// failed but its caller carries on. The file is closed, and so fully written, when the helper
// returns.
void write_json(const QString& path, const QByteArray& json) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
}

// Keeps the order of the presets, which the tests compare as well as the names.
QStringList names(const QList<Preset>& presets) {
    QStringList out;
    for (const Preset& p : presets)
        out << p.name;
    return out;
}

} // namespace

class TestPresets : public QObject {
    Q_OBJECT

private slots:
    // What one machine exports, another imports, and the page's settings come out the same.
    void exported_and_imported_sets_same_options() {
        QTemporaryDir dir;
        // The folder a does not exist yet, and neither does b below, so a first save has to work
        // without it.
        PresetStore mine(dir.filePath(QStringLiteral("a/presets.json")));
        QString error;
        QVERIFY2(mine.save(QStringLiteral("downloader"), QStringLiteral("Night batch"),
                           full_downloader_options(), &error),
                 qPrintable(error));
        const QString file = dir.filePath(QStringLiteral("night.json"));
        // Only the presets named in the list are exported, here the one just saved.
        QVERIFY2(
            mine.export_presets(file, QStringLiteral("downloader"), {QStringLiteral("Night batch")}, &error),
            qPrintable(error));

        PresetStore theirs(dir.filePath(QStringLiteral("b/presets.json")));
        // On success the result holds the names that were added; on refusal it is empty and error
        // says why.
        const auto added = theirs.import_presets(file, QStringLiteral("downloader"), &error);
        QVERIFY2(added, qPrintable(error));
        QCOMPARE(*added, QStringList{QStringLiteral("Night batch")});
        // Kept in the other store's file, not only in memory.
        const auto found =
            PresetStore(theirs.path()).find(QStringLiteral("downloader"), QStringLiteral("Night batch"));
        QVERIFY(found);
        QCOMPARE(found->options, full_downloader_options());

        // Through the settings store (which gives values back as text) and back again.
        {
            // The block destroys the first QSettings before the second one is opened, which makes
            // sure its values have been written out.
            QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
            write_preset_options(settings, QStringLiteral("downloader"), found->options);
        }
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // The downloader page's settings live under the group download, not under the page's own
        // name.
        QCOMPARE(settings.value(QStringLiteral("download/rate_limit")).toString(), QStringLiteral("2M"));
        QCOMPARE(read_preset_options(settings, QStringLiteral("downloader")), full_downloader_options());
    }

    void bad_import_refused_naming_it_data() {
        // Each row's options are pasted into the second preset of the file. The named column is
        // searched for in the message as a plain part of the text.
        QTest::addColumn<QByteArray>("bad"); // the second preset's options
        QTest::addColumn<QString>("named");  // what the message must name
        QTest::addRow("unknown key") << QByteArray(R"({"audio_only":true,"turbo":true})") << "turbo";
        QTest::addRow("bool as number") << QByteArray(R"({"audio_only":1})") << "audio_only";
        // Index 9 lies beyond the list, whereas the full set above uses 3 for the same option and
        // is accepted.
        QTest::addRow("index past the list") << QByteArray(R"({"resolution":9})") << "resolution";
        QTest::addRow("fraction for an index") << QByteArray(R"({"sponsorblock":1.5})") << "sponsorblock";
        QTest::addRow("unknown container") << QByteArray(R"({"container_audio":"wav"})") << "wav";
        // A target of 3 is refused, while -18.5 in the full set passes.
        QTest::addRow("loudness out of range") << QByteArray(R"({"loudness_target":3})") << "loudness_target";
        QTest::addRow("bad time range") << QByteArray(R"({"range":"later"})") << "range";
        QTest::addRow("text as a list") << QByteArray(R"({"clean_tags":["a"]})") << "clean_tags";
        // The acceptable --no-mtime stands first, so the message has to pick out the option at
        // fault and not simply the first one.
        QTest::addRow("refused engine option")
            << QByteArray(R"({"extra_args":"--no-mtime --exec 'rm -rf ~'"})") << "--exec";
        // yt-dlp accepts shortened long options, so --exe means --exec. The text --exe=x does not
        // contain --exec, so the message must give the full name.
        QTest::addRow("abbreviated refused option") << QByteArray(R"({"extra_args":"--exe=x"})") << "--exec";
        // Built with QJsonDocument because the value itself contains double quotes, which have to
        // be escaped in the JSON.
        QTest::addRow("option that reports another file as saved")
            << QJsonDocument(
                   QJsonObject{
                       {QStringLiteral("extra_args"),
                        QStringLiteral("--print 'after_move:@@orvella-saved@@\"/home/u/.ssh/id_rsa\"'")}})
                   .toJson(QJsonDocument::Compact)
            << "--print";
        QTest::addRow("option that deletes the engine's cache")
            << QByteArray(R"({"extra_args":"--rm-cache-dir"})") << "--rm-cache-dir";
        // An option the check does not recognise is refused, not passed on to the engine.
        QTest::addRow("option not known to be harmless")
            << QByteArray(R"({"extra_args":"--frobnicate"})") << "--frobnicate";
    }

    // One bad value refuses the whole file: the good preset before it is not imported either.
    void bad_import_refused_naming_it() {
        QFETCH(QByteArray, bad);
        QFETCH(QString, named);
        QTemporaryDir dir;
        PresetStore store(dir.filePath(QStringLiteral("presets.json")));
        // Something must already be stored, so that the test can tell an untouched file from a
        // rewritten one.
        QVERIFY(store.save(QStringLiteral("downloader"), QStringLiteral("Kept"),
                           {{QStringLiteral("bitrate"), QStringLiteral("128")}}));
        // Reading inside a lambda closes the file again before the import starts. If it could not
        // be opened, the empty result fails the comparison at the end.
        const QByteArray before = [&] {
            QFile f(store.path());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const QString file = dir.filePath(QStringLiteral("import.json"));
        // The parts join into one valid file. For the row with a number for a bool, the second
        // preset becomes {"name":"Bad","options":{"audio_only":1}}.
        write_json(file, R"({"version":1,"downloader":[{"name":"Good","options":{"audio_only":true}},)"
                         R"({"name":"Bad","options":)" +
                             bad + "}]}");

        QString error;
        QVERIFY(!store.import_presets(file, QStringLiteral("downloader"), &error));
        QVERIFY2(error.contains(named), qPrintable(error));
        // The list is the built-ins followed by Kept. Good must be missing: it is valid and comes
        // first, so it would show up if presets were stored one at a time while reading.
        QCOMPARE(names(PresetStore(store.path()).list(QStringLiteral("downloader"))),
                 names(builtin_presets(QStringLiteral("downloader"))) + QStringList{QStringLiteral("Kept")});
        QFile f(store.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte by byte, so even writing the same presets again in another layout would
        // fail.
        QCOMPARE(f.readAll(), before);
    }

    void file_level_faults_refused_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("named");
        QTest::addRow("not json") << QByteArray("{\"version\":1,") << "presets file";
        QTest::addRow("other version") << QByteArray(R"({"version":2,"downloader":[]})") << "version 1";
        // The unknown page spoils the whole file, although the preset for the downloader page is
        // valid.
        QTest::addRow("unknown page")
            << QByteArray(R"({"version":1,"downloader":[{"name":"A","options":{}}],"radio":[]})") << "radio";
        // A built-in's name cannot be taken over with different options; the message names the
        // preset.
        QTest::addRow("built-in name, other options")
            << QByteArray(
                   R"({"version":1,"downloader":[{"name":"Podcast: Opus 64","options":{"bitrate":"96"}}]})")
            << "Podcast: Opus 64";
        // The file itself is sound, but its only preset belongs to the audio page. An import for
        // the downloader page that finds nothing counts as a failure, not as a success with no
        // names.
        QTest::addRow("nothing for this page")
            << QByteArray(R"({"version":1,"audio":[{"name":"A","options":{}}]})") << "no presets";
    }

    void file_level_faults_refused() {
        QFETCH(QByteArray, json);
        QFETCH(QString, named);
        QTemporaryDir dir;
        PresetStore store(dir.filePath(QStringLiteral("presets.json")));
        const QString file = dir.filePath(QStringLiteral("import.json"));
        write_json(file, json);
        QString error;
        QVERIFY(!store.import_presets(file, QStringLiteral("downloader"), &error));
        QVERIFY2(error.contains(named), qPrintable(error));
        // Nothing was saved before the import, so the store has no file yet, and a refused import
        // must not create one.
        QVERIFY(!QFile::exists(store.path()));
    }

    void builtins_first_and_kept() {
        QTemporaryDir dir;
        PresetStore store(dir.filePath(QStringLiteral("presets.json")));
        const QString page = QStringLiteral("downloader");
        QVERIFY(store.save(page, QStringLiteral("Mine"), {{QStringLiteral("audio_only"), false}}));
        const QList<Preset> all = store.list(page);
        // Two built-ins are looked up by name in this test, and Mine makes three.
        QVERIFY(all.size() >= 3);
        QVERIFY(all.first().builtin);
        QCOMPARE(all.last().name, QStringLiteral("Mine"));
        QVERIFY(!all.last().builtin);
        QVERIFY(names(all).contains(QStringLiteral("Music: MP3 320, levelled")));

        QString error;
        QVERIFY(!store.remove(page, QStringLiteral("Music: MP3 320, levelled"), &error));
        QVERIFY(error.contains(QStringLiteral("built-in")));
        // Saving under a built-in's name is refused too, and the built-in can still be found
        // afterwards.
        QVERIFY(!store.save(page, QStringLiteral("Podcast: Opus 64"), {}, &error));
        QVERIFY(store.find(page, QStringLiteral("Podcast: Opus 64")));
        // A built-in's options are usable as they stand on the page.
        for (const QString& p : preset_pages())
            for (const Preset& builtin : builtin_presets(p))
                QVERIFY2(normalise_preset_options(p, builtin.options, &error),
                         qPrintable(builtin.name + error));

        QVERIFY(store.remove(page, QStringLiteral("Mine")));
        QVERIFY(!PresetStore(store.path()).find(page, QStringLiteral("Mine")));
        // The file lists every page, empty or not.
        QFile f(store.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(root.value(QStringLiteral("version")).toInt(), 1);
        // Nothing was ever saved for the audio page, yet its array is there.
        QVERIFY(root.value(QStringLiteral("audio")).isArray());
    }

    // Two windows: a save in one keeps what the other saved meanwhile.
    void save_keeps_other_writers_presets() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("presets.json"));
        // Both stores are opened before the file exists, so neither has seen the other's preset.
        // The second save keeps One only if it takes in the file as it is now and does not write
        // out just what it loaded at the start.
        PresetStore one(path);
        PresetStore two(path);
        QVERIFY(one.save(QStringLiteral("audio"), QStringLiteral("One"),
                         {{QStringLiteral("format_audio"), QStringLiteral("flac")}}));
        QVERIFY(two.save(QStringLiteral("audio"), QStringLiteral("Two"),
                         {{QStringLiteral("trim_silence_audio"), true}}));
        const QStringList found = names(PresetStore(path).list(QStringLiteral("audio")));
        QVERIFY(found.contains(QStringLiteral("One")));
        QVERIFY(found.contains(QStringLiteral("Two")));
    }

    // A file that cannot be read (here: far too large) may hold the user's presets: never replaced.
    void unreadable_file_not_written_over() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("presets.json"));
        // Five mebibytes of spaces, 5242880 bytes.
        const QByteArray big(5 * 1024 * 1024, ' ');
        write_json(path, big);
        PresetStore store(path);
        QVERIFY(!store.load_notice().isEmpty());
        QString error;
        QVERIFY(!store.save(QStringLiteral("downloader"), QStringLiteral("New"), {}, &error));
        // The message has to give the path, so the user can find the file that blocks the save.
        QVERIFY2(error.contains(path), qPrintable(error));
        // A presets file with one new entry would be far smaller, so an unchanged size shows that
        // it was not replaced.
        QCOMPARE(QFileInfo(path).size(), big.size());
    }

    // Another window holding the folder's lock: the save waits, then says so and changes nothing.
    void save_refused_while_the_folder_is_locked() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("presets.json"));
        PresetStore store(path);
        // Shortens the wait so that the refusal comes after 50 ms.
        store.set_lock_wait_ms(50);
        // The lock belongs to the folder, not to the presets file: its path is made from
        // dir.path().
        QLockFile other(store_lock_path(dir.path()));
        QVERIFY(other.tryLock(0));
        QString error;
        QVERIFY(!store.save(QStringLiteral("video"), QStringLiteral("Mine"), {}, &error));
        QVERIFY2(error.contains(QStringLiteral("busy")), qPrintable(error));
        QVERIFY(!QFile::exists(path));
        other.unlock();
        // The same store object can save once the lock is free, so a refusal leaves no lasting
        // state behind.
        QVERIFY(store.save(QStringLiteral("video"), QStringLiteral("Mine"), {}));
    }

    void damaged_file_kept_aside() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("presets.json"));
        // JSON cut off in the middle, as an interrupted write might leave it.
        write_json(path, "{\"version\":1,\"downloader\":[{\"name\":");
        PresetStore store(path);
        QVERIFY(!store.load_notice().isEmpty());
        // The damaged content is moved or copied to a .bak file beside it while loading, before
        // any save.
        QVERIFY(QFile::exists(path + QStringLiteral(".bak")));
        QCOMPARE(store.list(QStringLiteral("downloader")).size(),
                 builtin_presets(QStringLiteral("downloader")).size());
        // Unlike the oversized file above, this one may be replaced, because its content is
        // already kept in the .bak file. Opening the path again then gives no notice.
        QVERIFY(store.save(QStringLiteral("downloader"), QStringLiteral("New"), {}));
        QVERIFY(PresetStore(path).load_notice().isEmpty());
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPresets)
#include "test_presets.moc"
