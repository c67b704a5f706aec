// File-name templates and the per-item choices as data: what is refused, what a record gives.

#include <QJsonArray>
#include <QTest>

#include "core/engine/engine.h"
#include "core/engine/engine_opts.h"
#include "core/engine/item_info.h"
#include "core/engine/name_template.h"

using namespace orvella;

// Templates, titles, number lists and engine records go in as plain data and the returned values
// are compared. No download is started and no file is created, so folders such as /home/u/Music
// are just text here.
class TestItemChoices : public QObject {
    Q_OBJECT

private slots:
    void template_problems_data() {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QString>("named"); // a word of the message; empty: accepted
        QTest::addRow("empty keeps the usual names") << QString() << QString();
        QTest::addRow("sub-folder") << QStringLiteral("%(uploader)s/%(title)s.%(ext)s") << QString();
        QTest::addRow("padded number") << QStringLiteral("%(playlist_index)03d %(title)s") << QString();
        QTest::addRow("percent sign") << QStringLiteral("100%% %(title)s") << QString();
        // The message has to quote the field it does not know, so the user can find it in a long
        // template.
        QTest::addRow("unknown field")
            << QStringLiteral("%(title)s %(views)s") << QStringLiteral("%(views)s");
        QTest::addRow("parent folder") << QStringLiteral("../x") << QStringLiteral("..");
        // A ".." is refused wherever it stands between slashes, not just at the start.
        QTest::addRow("parent inside") << QStringLiteral("a/../../%(title)s") << QStringLiteral("..");
        QTest::addRow("absolute") << QStringLiteral("/tmp/%(title)s") << QStringLiteral("absolute");
        // A drive letter counts as an absolute path on every platform, so a template gets the same
        // answer everywhere.
        QTest::addRow("drive") << QStringLiteral("C:%(title)s") << QStringLiteral("absolute");
        QTest::addRow("home") << QStringLiteral("~/%(title)s") << QStringLiteral("~");
        // A closing slash leaves no name for the file itself.
        QTest::addRow("ends with a folder") << QStringLiteral("%(title)s/") << QStringLiteral("folder");
        // The letter after the bracket is missing, so the percent sign begins no valid field. The
        // message mentions "%%", the way to write a plain one.
        QTest::addRow("stray percent") << QStringLiteral("%(title)") << QStringLiteral("%%");
    }

    void template_problems() {
        QFETCH(QString, tmpl);
        QFETCH(QString, named);
        const auto problem = name_template_problem(tmpl);
        // One comparison covers both kinds of row: a problem must be reported exactly when the row
        // expects a word in its message.
        QCOMPARE(problem.has_value(), !named.isEmpty());
        if (problem)
            QVERIFY2(problem->contains(named), qPrintable(*problem));
    }

    void filled_names_data() {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("name");
        const QJsonObject rec{{QStringLiteral("title"), QStringLiteral("Song [Official Video]")},
                              {QStringLiteral("uploader"), QStringLiteral("Band")},
                              {QStringLiteral("playlist_title"), QStringLiteral("Live")},
                              {QStringLiteral("playlist_index"), 7},
                              {QStringLiteral("upload_date"), QStringLiteral("20240131")}};
        // Slashes of the template make folders. %(playlist)s takes its value from the record's
        // playlist_title, and the tag "[Official Video]" is removed from the title together with
        // its brackets and the space before them.
        QTest::addRow("folders of the template") << QStringLiteral("%(uploader)s/%(playlist)s/%(title)s")
                                                 << rec << QStringLiteral("Band/Live/Song.mp3");
        // The extension is added only when the template does not already end with it, so no
        // "Song.mp3.mp3" comes out.
        QTest::addRow("extension field")
            << QStringLiteral("%(title)s.%(ext)s") << rec << QStringLiteral("Song.mp3");
        QTest::addRow("padded index")
            << QStringLiteral("%(playlist_index)02d %(title)s") << rec << QStringLiteral("07 Song.mp3");
        // 1e300 fits no integer, so the number is written as text and the padding is not applied.
        // The name is odd, but it does not come from an undefined conversion.
        QTest::addRow("index no playlist has")
            << QStringLiteral("%(playlist_index)02d %(title)s")
            << QJsonObject{{QStringLiteral("playlist_index"), 1e300},
                           {QStringLiteral("title"), QStringLiteral("Song")}}
            << QStringLiteral("1e+300 Song.mp3");
        // The record has no release_year; the first four digits of upload_date, 20240131, stand in
        // for it.
        QTest::addRow("year from the date")
            << QStringLiteral("%(release_year)s %(title)s") << rec << QStringLiteral("2024 Song.mp3");
        // A field the record lacks becomes "NA" and is not left empty, which here would leave a
        // folder without a name.
        QTest::addRow("missing field")
            << QStringLiteral("%(album)s/%(title)s") << rec << QStringLiteral("NA/Song.mp3");
        // Values are outside text: a title never makes a folder, never climbs out of one.
        QTest::addRow("slash in a title")
            << QStringLiteral("%(title)s") << QJsonObject{{QStringLiteral("title"), QStringLiteral("AC/DC")}}
            << QStringLiteral("AC\u29F8DC.mp3");
        // A value that is just ".." would name the parent folder, so the whole part is replaced by
        // an underscore.
        QTest::addRow("parent as a title") << QStringLiteral("%(uploader)s/%(title)s")
                                           << QJsonObject{{QStringLiteral("title"), QStringLiteral("x")},
                                                          {QStringLiteral("uploader"), QStringLiteral("..")}}
                                           << QStringLiteral("_/x.mp3");
        // The leading dots go, and each slash becomes a character that merely looks like one. The
        // ".." left in the middle is then ordinary text within a single file name.
        QTest::addRow("climbing title")
            << QStringLiteral("%(title)s")
            << QJsonObject{{QStringLiteral("title"), QStringLiteral("../../etc/passwd")}}
            << QStringLiteral("\u29F8..\u29F8etc\u29F8passwd.mp3");
        // The line break becomes a space, so the two words stay apart, and the dot that would hide
        // the file is dropped.
        QTest::addRow("hidden and control characters")
            << QStringLiteral("%(title)s")
            << QJsonObject{{QStringLiteral("title"), QStringLiteral(".bash\nrc")}}
            << QStringLiteral("bash rc.mp3");
        // A name never starts with a dot, whatever the template starts with.
        QTest::addRow("template starts with a dot")
            << QStringLiteral(".%(title)s") << rec << QStringLiteral("Song.mp3");
        // The rule holds for every part of the path: ".cache" loses its dot, and " ." before the
        // title loses both the space and the dot.
        QTest::addRow("hidden folder of the template")
            << QStringLiteral(".cache/ .%(title)s") << rec << QStringLiteral("cache/Song.mp3");
    }

    // The engine's form of a title in a file name, as it writes it.
    void engine_name_texts_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // Each refused character is replaced by a wide lookalike and none is dropped, so the title
        // stays readable. The slash and the backslash get different ones.
        QTest::addRow("refused characters")
            << QStringLiteral("A: B? C*\"<>|/\\")
            << QStringLiteral("A\uFF1A B\uFF1F C\uFF0A\uFF02\uFF1C\uFF1E\uFF5C\u29F8\u29F9");
        // A colon between digits is read as part of a time and becomes an underscore; the one
        // before "encore" gets the wide form.
        QTest::addRow("time of day") << QStringLiteral("Live at 10:30:15, part 2: encore")
                                     << QStringLiteral("Live at 10_30_15, part 2\uFF1A encore");
        // A run of line breaks becomes one space, and spaces and dashes at the start are removed:
        // "- One" and "Two" give "One Two".
        QTest::addRow("line breaks") << QStringLiteral("\n - One\n\nTwo\n") << QStringLiteral("One Two");
        // A tab is dropped and not turned into a space, which is why the two words run together.
        QTest::addRow("control characters") << QStringLiteral("tab\tbell\a") << QStringLiteral("tabbell");
        QTest::addRow("a leading dot is the engine's")
            << QStringLiteral(".hidden") << QStringLiteral(".hidden");
        // The tab is dropped and nothing is left, but a file needs a name, so an underscore is
        // given.
        QTest::addRow("nothing left") << QStringLiteral("\t") << QStringLiteral("_");
    }

    void engine_name_texts() {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(engine_name_text(title), name);
    }

    // A saved name that would start with a dot (a hidden file) loses its dots.
    void visible_file_names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("visible");
        const QString clip = QStringLiteral("https://example.org/media/clip.mp4");
        QTest::addRow("title with a dot")
            << QStringLiteral(".hidden.mp4") << clip << QStringLiteral("hidden.mp4");
        // Dots and spaces are removed from the start as one mixed run, until the first other
        // character.
        QTest::addRow("dots and spaces")
            << QStringLiteral(". . .x [720p].mkv") << clip << QStringLiteral("x [720p].mkv");
        // Once the dots are gone there is no stem left, so it is taken from the last part of the
        // address: "clip" with the name's own extension.
        QTest::addRow("dots only") << QStringLiteral("...mp4") << clip << QStringLiteral("clip.mp4");
        QTest::addRow("no stem") << QStringLiteral(".mp4") << clip << QStringLiteral("clip.mp4");
        // The address lends its stem only. Its dot is removed by the same rule, and its "webm" is
        // ignored because the saved file is an mp4.
        QTest::addRow("address with a dot")
            << QStringLiteral(".mp4") << QStringLiteral("https://example.org/.secret.webm")
            << QStringLiteral("secret.mp4");
        // The address ends in a slash and has no name to offer, so the host is used.
        QTest::addRow("address without a name")
            << QStringLiteral(".mp3") << QStringLiteral("https://example.org/")
            << QStringLiteral("example.org.mp3");
        QTest::addRow("dots inside stay")
            << QStringLiteral("Mr. Smith ... Live.mp4") << clip << QStringLiteral("Mr. Smith ... Live.mp4");
    }

    void visible_file_names() {
        QFETCH(QString, name);
        QFETCH(QString, url);
        QFETCH(QString, visible);
        QCOMPARE(visible_file_name(name, url), visible);
    }

    // The name the item dialog shows for the usual names is the one the download is saved under.
    void usual_saved_names_data() {
        // The steps of the usual name combined: the engine's form of the title, the tags removed,
        // the height in brackets, and no dot at the start. A height of 0 stands for no height, and
        // then the brackets are left out.
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("name");
        QTest::addRow("audio") << QStringLiteral("Road: Trip at 10:30") << 0 << QStringLiteral("mp3")
                               << QStringList() << QStringLiteral("Road\uFF1A Trip at 10_30.mp3");
        QTest::addRow("video with its height") << QStringLiteral("Q&A?") << 720 << QStringLiteral("mp4")
                                               << QStringList() << QStringLiteral("Q&A\uFF1F [720p].mp4");
        QTest::addRow("hidden title") << QStringLiteral(".hidden") << 480 << QStringLiteral("mkv")
                                      << QStringList() << QStringLiteral("hidden [480p].mkv");
        QTest::addRow("cleaned") << QStringLiteral("Song [Official Video]") << 1080 << QStringLiteral("mp4")
                                 << QStringList{QStringLiteral("Official Video")}
                                 << QStringLiteral("Song [1080p].mp4");
        // The dot comes to the front only once "[HD] " is removed, so dots have to be looked for
        // after the cleaning. In the other order this name would be a hidden file.
        QTest::addRow("cleaned down to a dot")
            << QStringLiteral("[HD] .hidden") << 0 << QStringLiteral("mp3")
            << QStringList{QStringLiteral("HD")} << QStringLiteral("hidden.mp3");
        // Removing the tag would leave nothing of this title, so it is kept as it was.
        QTest::addRow("only tags keep their name")
            << QStringLiteral("Official Video") << 0 << QStringLiteral("mp3")
            << QStringList{QStringLiteral("Official Video")} << QStringLiteral("Official Video.mp3");
    }

    void usual_saved_names() {
        QFETCH(QString, title);
        QFETCH(int, height);
        QFETCH(QString, ext);
        QFETCH(QStringList, tags);
        QFETCH(QString, name);
        // A row without tags passes no list at all, so these rows go through without any cleaning.
        QCOMPARE(usual_saved_name(title, height, ext, QStringLiteral("https://example.org/clip"),
                                  tags.isEmpty() ? std::nullopt : std::optional<QStringList>(tags)),
                 name);
    }

    void filled_names() {
        QFETCH(QString, tmpl);
        QFETCH(QJsonObject, record);
        QFETCH(QString, name);
        // Every row is filled with the same extension and the same single tag, which is why the
        // rows expect ".mp3" and "Song" without its tag.
        const QString filled = fill_name_template(tmpl, record, QStringLiteral("mp3"),
                                                  QStringList{QStringLiteral("Official Video")});
        QCOMPARE(filled, name);
        // What the template gives must also pass the check made on the path. Rows that try to
        // climb out with ".." are held to this as well.
        QVERIFY(path_in_folder(QStringLiteral("/home/u/Music"), filled).has_value());
    }

    void long_title_is_cut_to_whole_characters() {
        // Each of the 300 letters takes two bytes in UTF-8, 600 in all. The limit counts bytes and
        // the cut falls between letters: 100 of them make 200 bytes, and ".mp4" brings the name to
        // 204.
        const QString filled =
            fill_name_template(QStringLiteral("%(title)s"),
                               {{QStringLiteral("title"), QString(300, QChar(0xE9))}}, QStringLiteral("mp4"));
        QVERIFY(filled.endsWith(QStringLiteral(".mp4")));
        QVERIFY(filled.toUtf8().size() <= 210);
        QCOMPARE(filled.left(filled.size() - 4), QString(100, QChar(0xE9)));
    }

    void path_in_folder_stays_inside_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("inside");
        QTest::addRow("name") << QStringLiteral("a.mp4") << true;
        QTest::addRow("sub-folder") << QStringLiteral("x/a.mp4") << true;
        QTest::addRow("parent") << QStringLiteral("../a.mp4") << false;
        // This resolves to /home/u/Music2/a.mp4, which begins with the text "/home/u/Music". A
        // comparison of the starts alone would take it for inside, so the folder has to match up
        // to a slash.
        QTest::addRow("sibling with the same start") << QStringLiteral("../Music2/a.mp4") << false;
        QTest::addRow("absolute") << QStringLiteral("/etc/a") << false;
        // An empty path would be the folder itself, and a file cannot be saved under that name.
        QTest::addRow("empty") << QString() << false;
    }

    void path_in_folder_stays_inside() {
        QFETCH(QString, relative);
        QFETCH(bool, inside);
        QCOMPARE(path_in_folder(QStringLiteral("/home/u/Music"), relative).has_value(), inside);
    }

    void playlist_ranges_data() {
        QTest::addColumn<QList<int>>("indices");
        QTest::addColumn<QString>("text");
        // The numbers are sorted and neighbours are joined: 7, 1, 2, 3 become 1 to 3 and a single
        // 7.
        QTest::addRow("ranges and a single") << QList<int>{7, 1, 2, 3} << QStringLiteral("1-3,7");
        QTest::addRow("repeats") << QList<int>{2, 2, 4} << QStringLiteral("2,4");
        QTest::addRow("one") << QList<int>{5} << QStringLiteral("5");
        // The last number is the largest int. Looking for the next one by adding 1, or counting up
        // until past the end of the range, would overflow, so both directions are tried with it.
        QTest::addRow("at the top of int")
            << QList<int>{2147483646, 2147483647} << QStringLiteral("2147483646-2147483647");
    }

    void playlist_ranges() {
        QFETCH(QList<int>, indices);
        QFETCH(QString, text);
        QCOMPARE(playlist_items_text(indices), text);
        // The text keeps neither the given order nor repeats, so the way back is compared with a
        // sorted list without duplicates. unique() removes only neighbours and therefore needs the
        // sort first.
        QList<int> sorted = indices;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        QCOMPARE(playlist_items_indices(text), sorted);
    }

    void bad_playlist_ranges_data() {
        QTest::addColumn<QString>("text");
        // It has no first number, and passed on to a command line it would look like an option.
        QTest::addRow("option") << QStringLiteral("-3");
        QTest::addRow("backwards") << QStringLiteral("5-2");
        QTest::addRow("zero") << QStringLiteral("0");
        // One bad part spoils the whole text. Taking just the 1 would download something other
        // than what was asked for.
        QTest::addRow("words") << QStringLiteral("1,two");
        // The ranges name 120000 entries in all, though only 60000 different ones, so the limit
        // has to count before repeats are removed.
        QTest::addRow("too many in all") << QStringLiteral("1-60000,1-60000");
    }

    void bad_playlist_ranges() {
        QFETCH(QString, text);
        // An empty list is how failure is reported.
        QVERIFY(playlist_items_indices(text).isEmpty());
    }

    void formats_best_first() {
        // A record as the engine gives it for a site with separate picture and sound.
        const auto format = [](const char* id, const char* vcodec, const char* acodec, int height,
                               double rate) {
            // The height decides the kind: above 0 it is a picture in mp4 with its height,
            // otherwise sound in m4a with a sound rate and no height member.
            QJsonObject f{{QStringLiteral("format_id"), QString::fromLatin1(id)},
                          {QStringLiteral("ext"), height > 0 ? QStringLiteral("mp4") : QStringLiteral("m4a")},
                          {QStringLiteral("vcodec"), QString::fromLatin1(vcodec)},
                          {QStringLiteral("acodec"), QString::fromLatin1(acodec)},
                          {QStringLiteral("tbr"), rate}};
            if (height > 0)
                f.insert(QStringLiteral("height"), height);
            else
                f.insert(QStringLiteral("abr"), rate);
            return f;
        };
        QJsonObject hd = format("137", "avc1.640028", "none", 1080, 4500);
        // This size is 45.2 times 1048576 and must show as 45.2 MB, so the labels here count a
        // megabyte as 1048576 bytes.
        hd.insert(QStringLiteral("filesize"), 45.2 * 1048576);
        const QJsonObject record{
            {QStringLiteral("title"), QStringLiteral("T")},
            {QStringLiteral("duration"), 200},
            {QStringLiteral("formats"),
             QJsonArray{format("140", "none", "mp4a.40.2", 0, 128),
                        format("18", "avc1.42001E", "mp4a.40.2", 360, 600), hd,
                        format("bad/id", "avc1", "none", 2160, 9000),
                        QJsonObject{{QStringLiteral("format_id"), QStringLiteral("sb0")},
                                    {QStringLiteral("ext"), QStringLiteral("mhtml")},
                                    {QStringLiteral("vcodec"), QStringLiteral("none")},
                                    {QStringLiteral("acodec"), QStringLiteral("none")}}}}};
        const ItemInfo info = item_info_from_record(record);
        // Two of the five are dropped: "bad/id", whose slash would change the meaning of a format
        // expression, though it has the largest picture, and "sb0", which has neither picture nor
        // sound. The rest come in as 140, 18, 137 and leave as 137, 18, 140: highest picture
        // first, sound last.
        QCOMPARE(info.formats.size(), 3);
        QCOMPARE(info.formats.at(0).label, QStringLiteral("1080p · mp4 · avc1 · 45.2 MB"));
        QVERIFY(info.formats.at(0).needs_audio);
        // The format has no sound, so the best sound is asked for with it; after the slash stands
        // the format alone, for an item where no sound can be had.
        QCOMPARE(chosen_format_expression(info.formats.at(0).id, true), QStringLiteral("137+bestaudio/137"));
        // Estimated from the rate and the length.
        QCOMPARE(info.formats.at(1).label, QStringLiteral("360p · mp4 · avc1 · ~14.3 MB"));
        QVERIFY(!info.formats.at(1).needs_audio);
        // 128 kbit/s over 200 seconds is 3200000 bytes, which is 3.05 times 1048576 and shows as
        // 3.1; the "~" marks it as an estimate. The 360p label above follows the same way from 600
        // kbit/s: 15000000 bytes, or 14.3.
        QCOMPARE(info.formats.at(2).label, QStringLiteral("audio · m4a · 128 kbit/s · ~3.1 MB"));
        QVERIFY(info.formats.at(2).audio_only);
        QCOMPARE(chosen_format_expression(info.formats.at(2).id, false), QStringLiteral("140"));
    }

    // Sizes no file has (a site's error, a damaged record) count as unknown.
    void format_sizes_data() {
        QTest::addColumn<QJsonValue>("filesize");
        QTest::addColumn<double>("rate"); // kbit/s
        // A double, as the record gives it, so that a row can hold a height that fits no int.
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("label");
        QTest::addRow("as given") << QJsonValue(45.2 * 1048576) << 600.0 << 360.0
                                  << QStringLiteral("360p · mp4 · avc1 · 45.2 MB");
        // The given size is ignored and the estimate from 600 kbit/s over 200 seconds takes its
        // place, marked with "~".
        QTest::addRow("beyond any file, estimated")
            << QJsonValue(3.4e93) << 600.0 << 360.0 << QStringLiteral("360p · mp4 · avc1 · ~14.3 MB");
        // With no size given and an estimate just as absurd, the label ends without any size.
        QTest::addRow("estimate beyond any file")
            << QJsonValue() << 1e300 << 360.0 << QStringLiteral("360p · mp4 · avc1");
        // The height is held at 1000000 before it becomes an int, and the rest of the label is not
        // affected.
        QTest::addRow("height no picture has") << QJsonValue(45.2 * 1048576) << 600.0 << 1e30
                                               << QStringLiteral("1000000p · mp4 · avc1 · 45.2 MB");
    }

    void format_sizes() {
        QFETCH(QJsonValue, filesize);
        QFETCH(double, rate);
        QFETCH(double, height);
        QFETCH(QString, label);
        QJsonObject f{{QStringLiteral("format_id"), QStringLiteral("18")},
                      {QStringLiteral("ext"), QStringLiteral("mp4")},
                      {QStringLiteral("vcodec"), QStringLiteral("avc1.42001E")},
                      {QStringLiteral("acodec"), QStringLiteral("mp4a.40.2")},
                      {QStringLiteral("height"), height},
                      {QStringLiteral("tbr"), rate}};
        // A null value stands for "no size given", so the member is left out of the record.
        if (!filesize.isNull())
            f.insert(QStringLiteral("filesize"), filesize);
        // The length of 200 seconds is what turns a rate into an estimated size; without it the
        // "~" rows would have nothing to work with.
        const ItemInfo info = item_info_from_record(
            {{QStringLiteral("duration"), 200}, {QStringLiteral("formats"), QJsonArray{f}}});
        QCOMPARE(info.formats.size(), 1);
        QCOMPARE(info.formats.at(0).label, label);
    }

    void chosen_format_in_the_record_data() {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("playlist");
        QTest::addColumn<bool>("needs_audio");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("items"); // empty: not in the record
        QTest::addRow("picture only, merged")
            << false << false << true << QStringLiteral("137+bestaudio/137") << QString();
        QTest::addRow("combined") << false << false << false << QStringLiteral("137") << QString();
        // In audio mode the chosen format is still what gets downloaded; the sound is taken out
        // and converted afterwards.
        QTest::addRow("audio mode still converts")
            << true << false << false << QStringLiteral("137") << QString();
        QTest::addRow("entries of a playlist")
            << false << true << false << QStringLiteral("137") << QStringLiteral("1-3,7");
    }

    void chosen_format_in_the_record() {
        QFETCH(bool, audio);
        QFETCH(bool, playlist);
        QFETCH(bool, needs_audio);
        QFETCH(QString, format);
        QFETCH(QString, items);
        DownloadOptions o;
        o.audio_only = audio;
        o.container = audio ? QStringLiteral("mp3") : QStringLiteral("mkv");
        o.outdir = QStringLiteral("/home/u/Videos");
        o.playlist = playlist;
        o.format_id = QStringLiteral("137");
        o.format_needs_audio = needs_audio;
        // Set in every row, though only the playlist row expects it in the record. The other rows
        // thus show that a selection left over in the options is ignored for a single item.
        o.playlist_items = QStringLiteral("1-3,7");
        const OptionRecord opts = build_format_opts(o);
        QCOMPARE(opts.value(QStringLiteral("format")).toString(), format);
        // A key that is not there reads as an empty string, so this one comparison serves both
        // kinds of row.
        QCOMPARE(opts.value(QStringLiteral("playlist_items")).toString(), items);
        const QStringList args = engine_arguments(opts);
        // The arguments must agree with the record: the option appears only together with its
        // value.
        QCOMPARE(args.contains(QStringLiteral("--playlist-items")), !items.isEmpty());
        if (audio)
            QVERIFY(args.contains(QStringLiteral("-x")) && args.contains(QStringLiteral("mp3")));
        else
            QVERIFY(args.contains(QStringLiteral("--merge-output-format")));
    }

    void playlist_entries() {
        QJsonArray entries;
        // Only the third entry has a length; the others carry a null, as when the engine does not
        // know it.
        for (int i = 1; i <= 12; ++i)
            entries.append(QJsonObject{{QStringLiteral("title"), QStringLiteral("Song %1").arg(i)},
                                       {QStringLiteral("duration"), i == 3 ? 225 : QJsonValue()}});
        const ItemInfo info = item_info_from_record({{QStringLiteral("_type"), QStringLiteral("playlist")},
                                                     {QStringLiteral("title"), QStringLiteral("Mix")},
                                                     {QStringLiteral("entries"), entries}});
        QVERIFY(info.playlist);
        QCOMPARE(info.entries.size(), 12);
        // Twelve entries need two digits, so the number is padded to "03". 225 seconds read as
        // 3:45, and an entry of unknown length ends after its title, as the next check shows.
        QCOMPARE(info.entries.at(2).label, QStringLiteral("03 · Song 3 · 3:45"));
        QCOMPARE(info.entries.at(0).label, QStringLiteral("01 · Song 1"));
        // The playlist's title is stored under the key that the template field %(playlist)s reads,
        // so a name can be filled from this record.
        QCOMPARE(info.record.value(QStringLiteral("playlist_title")).toString(), QStringLiteral("Mix"));
        QCOMPARE(item_choice_summary(QStringLiteral("720p · mp4"), 3, 12, false),
                 QStringLiteral("720p · mp4 · 3 of 12 entries"));
        // All 12 entries and no chosen format is the usual download, so there is nothing to sum
        // up.
        QCOMPARE(item_choice_summary(QString(), 12, 12, false), QString());
    }
};

QTEST_GUILESS_MAIN(TestItemChoices)
#include "test_item_choices.moc"
