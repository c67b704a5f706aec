/*
 * Pins down how tags are cut out of titles and how files are renamed, moved and found on that
 * basis. The text functions are driven by tables of input and expected output. The file tests work
 * in temporary folders and give the file under test and its neighbours different contents, so an
 * overwritten or swapped file shows up even when the names look right. Time and permission cases
 * set the state of the disk themselves rather than waiting for it.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "core/text/cleaner.h"
#include "fixtures/util.h"

using namespace orvella;
using fixtures::read_text;
using fixtures::touch;

namespace {

// Takes seconds since the epoch with a fraction and converts them to whole milliseconds, so half a
// second becomes 500. The file has to be open for its time to be set. A failing QVERIFY marks the
// running test as failed but returns only from this helper, not from its caller.
void set_mtime(const QString& path, double seconds) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0)),
                             QFileDevice::FileModificationTime));
}

} // namespace

class TestCleaner : public QObject {
    Q_OBJECT

private slots:
    // The order of the defaults is part of their meaning, since tags of equal length apply in list
    // order. The count and both ends are fixed here, so a tag added, dropped or moved at either
    // end is noticed.
    void default_tags() {
        QCOMPARE(DEFAULT_CLEAN_TAGS.size(), 34);
        QCOMPARE(DEFAULT_CLEAN_TAGS.first(), QStringLiteral("Official Music Video"));
        QCOMPARE(DEFAULT_CLEAN_TAGS.last(), QStringLiteral("Live"));
    }

    void parse_tags_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QStringList>("tags");
        // Splitting at the commas gives "HD", " ", "  Official Video  " and "HQ". The blank piece
        // is dropped and the outer spaces go, while the space between two words of a tag stays.
        QTest::newRow("blank piece and spaces")
            << QStringLiteral("HD, ,  Official Video  ,HQ")
            << QStringList{QStringLiteral("HD"), QStringLiteral("Official Video"), QStringLiteral("HQ")};
        // The parser hands on what was typed, repeats included. What a repeated tag means is
        // settled in the cleaner, see the duplicate rows further down.
        QTest::newRow("duplicates kept")
            << QStringLiteral("HD,HD") << QStringList{QStringLiteral("HD"), QStringLiteral("HD")};
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("only commas") << QStringLiteral(" , ,, ") << QStringList{};
        // The tag list as text is the tags joined with a comma and a space. This row would fail
        // for a default tag that holds a comma or has spaces at its ends, because such a tag would
        // not come back as it was.
        QTest::newRow("defaults round trip")
            << DEFAULT_CLEAN_TAGS.join(QStringLiteral(", ")) << DEFAULT_CLEAN_TAGS;
    }

    void parse_tags() {
        QFETCH(QString, raw);
        QFETCH(QStringList, tags);
        QCOMPARE(parse_tag_list(raw), tags);
    }

    void clean_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("cleaned");
        const QStringList d = DEFAULT_CLEAN_TAGS;
        // The worked examples with the default tags.
        QTest::newRow("closed group")
            << QStringLiteral("Artist - Song (Official Music Video)") << d << QStringLiteral("Artist - Song");
        QTest::newRow("square group")
            << QStringLiteral("Artist - Song [HD]") << d << QStringLiteral("Artist - Song");
        QTest::newRow("delimited word") << QStringLiteral("Artist - Topic") << d << QStringLiteral("Artist");
        // The square bracket never closes, yet it goes together with its tag because the title
        // ends there. The round group holds no tag and is kept whole.
        QTest::newRow("unclosed at end")
            << QStringLiteral("Song (feat. X) [Lyric Video") << d << QStringLiteral("Song (feat. X)");
        QTest::newRow("en dash kept") << QStringLiteral("Artist \u2013 Song (Official Video) [4K]") << d
                                      << QStringLiteral("Artist \u2013 Song");
        // One tag anywhere in a bracketed group takes the entire group, so the "feat. X" beside it
        // goes as well.
        QTest::newRow("tag inside group")
            << QStringLiteral("Song (Official Video feat. X)") << d << QStringLiteral("Song");
        // "Oliver" contains the letters of "Live" and stays, while the separate word goes. The
        // dash before it is kept, because there is still text on both sides of it.
        QTest::newRow("inside words")
            << QStringLiteral("Oliver - Live Forever") << d << QStringLiteral("Oliver - Forever");
        // A closing bracket without an opening one takes everything before it along; what follows
        // it is the title.
        QTest::newRow("stray closing bracket")
            << QStringLiteral("Artist - Song) extra") << d << QStringLiteral("extra");
        // Two dashes with nothing between them become one, although no tag was cut out here.
        QTest::newRow("separator run")
            << QStringLiteral("Song - - Remix") << d << QStringLiteral("Song - Remix");
        QTest::newRow("only a tag") << QStringLiteral("Official Video") << d << QString();
        // The pipe in front of the removed tag would be left dangling at the end and goes with it.
        // The pipe between the two kept parts stays.
        QTest::newRow("pipes") << QStringLiteral("Artist | Song | Official Audio") << d
                               << QStringLiteral("Artist | Song");
        // Equal-length tags apply in the order of the list.
        QTest::newRow("equal length, list order")
            << QStringLiteral("Song - Music Video Lirik") << d << QStringLiteral("Song");
        // Both tags have 11 characters and both want the word "Video", so the first in the list
        // wins. "Video Lirik" is cut first and leaves "Song - Music", in which "Music Video" no
        // longer occurs.
        QTest::newRow("equal length, other order")
            << QStringLiteral("Song - Music Video Lirik")
            << QStringList{QStringLiteral("Video Lirik"), QStringLiteral("Music Video")}
            << QStringLiteral("Song - Music");
        // Case folding, also of non-ASCII letters.
        QTest::newRow("upper case") << QStringLiteral("Song OFFICIAL VIDEO") << d << QStringLiteral("Song");
        QTest::newRow("lower case") << QStringLiteral("Song (official video)") << d << QStringLiteral("Song");
        // Here the title is in capitals and the tag in small letters, so a comparison that folds
        // only ASCII letters would miss it.
        QTest::newRow("cyrillic case")
            << QStringLiteral("Песня (ОФИЦИАЛЬНОЕ ВИДЕО)") << QStringList{QStringLiteral("официальное видео")}
            << QStringLiteral("Песня");
        // The accented last letter has to fold as well: the title has it as a capital, the tag as
        // a small letter.
        QTest::newRow("greek case") << QStringLiteral("Τραγούδι - ΖΩΝΤΑΝΆ")
                                    << QStringList{QStringLiteral("ζωντανά")} << QStringLiteral("Τραγούδι");
        // Pattern-special characters match only themselves.
        QTest::newRow("plus is literal")
            << QStringLiteral("Song C++ mix and Cx") << QStringList{QStringLiteral("C++")}
            << QStringLiteral("Song mix and Cx");
        // Read as a pattern, "a+" would match "aaa" too. Only the literal "a+" may go.
        QTest::newRow("quantifier is literal")
            << QStringLiteral("Song a+ aaa") << QStringList{QStringLiteral("a+")}
            << QStringLiteral("Song aaa");
        // As a raw pattern this tag would be an unclosed group and not valid at all, so it must be
        // escaped before it is searched for.
        QTest::newRow("bracket tag") << QStringLiteral("Song x(a y") << QStringList{QStringLiteral("x(a")}
                                     << QStringLiteral("Song y");
        // As a pattern the dot would stand for any character and take "axb" along.
        QTest::newRow("dot is literal") << QStringLiteral("Song a.b axb")
                                        << QStringList{QStringLiteral("a.b")} << QStringLiteral("Song axb");
        // A tag is a word of its own: never cut out of a longer word, nor off a number.
        QTest::newRow("tag inside a word")
            << QStringLiteral("Birthday party") << d << QStringLiteral("Birthday party");
        QTest::newRow("tag at a word's end")
            << QStringLiteral("Bee Gees - Staying Alive") << d << QStringLiteral("Bee Gees - Staying Alive");
        QTest::newRow("tag at a word's start")
            << QStringLiteral("Olive oil tips") << d << QStringLiteral("Olive oil tips");
        QTest::newRow("tag inside a file name")
            << QStringLiteral("noaudio.mp4") << d << QStringLiteral("noaudio.mp4");
        // A digit directly behind the tag binds to it as a letter would, so "HD720" counts as one
        // word.
        QTest::newRow("tag before digits")
            << QStringLiteral("Song HD720") << d << QStringLiteral("Song HD720");
        QTest::newRow("tag before a combining mark")
            << QStringLiteral("Song Livé") << d << QStringLiteral("Song Livé");
        // Word limits hold for Cyrillic letters as for Latin ones, and a capital in the middle of
        // a word does not start a new one.
        QTest::newRow("tag inside a non-Latin word")
            << QStringLiteral("Песня - ВидеоКлип") << QStringList{QStringLiteral("Клип")}
            << QStringLiteral("Песня - ВидеоКлип");
        // Between other characters than the delimiters, it still goes.
        QTest::newRow("tag after an underscore") << QStringLiteral("Song_HD") << d << QStringLiteral("Song_");
        // A dot ends the word, so the tag goes, but the dot is no delimiter that goes with it. The
        // space before it stays too, which gives "Song .".
        QTest::newRow("tag before a dot") << QStringLiteral("Song HD.") << d << QStringLiteral("Song .");
        // The tag gives way to a space, not to nothing, so the quotes end up around a single
        // space.
        QTest::newRow("tag between quotes")
            << QStringLiteral("Song \"Live\" Forever") << d << QStringLiteral("Song \" \" Forever");
        // Unicode white space counts as white space.
        QTest::newRow("no-break space")
            << QStringLiteral("Song\u00A0-\u00A0HD") << d << QStringLiteral("Song");
        // $ is the very end: a final line break is not skipped over.
        QTest::newRow("no tags") << QStringLiteral("  Plain   title ") << QStringList{}
                                 << QStringLiteral("Plain title");
        // The tidying does not depend on a tag being found: with an empty list, groups that hold
        // nothing or only white space are still removed.
        QTest::newRow("empty brackets")
            << QStringLiteral("Song () [ ]") << QStringList{} << QStringLiteral("Song");
        // The colon stands at the end only once "HD" is gone, so trailing delimiters have to be
        // looked for after the tags are cut.
        QTest::newRow("trailing colon") << QStringLiteral("Song: HD") << d << QStringLiteral("Song");
        // A title that ends in a line break, as some sites deliver them.
        QTest::newRow("trailing line break, delimited")
            << QStringLiteral("Song - HD\n") << d << QStringLiteral("Song");
        // The line break must not hide that the unclosed group reaches the end of the title;
        // otherwise the bracket and its tag would stay.
        QTest::newRow("trailing line break, unclosed group")
            << QStringLiteral("Song [Lyric Video\n") << d << QStringLiteral("Song");
        // With no tags in the list, this shows that a lone opening bracket followed only by white
        // space goes by itself.
        QTest::newRow("trailing line break, open bracket")
            << QStringLiteral("Song (\n") << QStringList{} << QStringLiteral("Song");
        // Length is counted in characters, not in UTF-16 units: "\U0001F3B5yz" (3 characters)
        // goes before "\U0001F3B5\U0001F3B5" (2 characters, but as many units).
        QTest::newRow("characters outside the basic plane")
            << QStringLiteral("Song \U0001F3B5\U0001F3B5yz")
            << QStringList{QStringLiteral("\U0001F3B5\U0001F3B5"), QStringLiteral("\U0001F3B5yz")}
            << QStringLiteral("Song \U0001F3B5");
        // A tag listed twice keeps its first place among tags of equal length.
        QTest::newRow("duplicate tag, first place counts")
            << QStringLiteral("Song - Music Video Lirik")
            << QStringList{QStringLiteral("Music Video"), QStringLiteral("Video Lirik"),
                           QStringLiteral("Music Video")}
            << QStringLiteral("Song - Lirik");
        // "Video Lirik" is listed first and once more at the end. If the repeat moved it behind
        // "Music Video", the result would be "Song - Lirik" instead.
        QTest::newRow("duplicate tag, other first")
            << QStringLiteral("Song - Music Video Lirik")
            << QStringList{QStringLiteral("Video Lirik"), QStringLiteral("Music Video"),
                           QStringLiteral("Video Lirik")}
            << QStringLiteral("Song - Music");
    }

    // Runs every row through both ways in, the single call and an object built with the tags, so
    // the two cannot drift apart.
    void clean() {
        QFETCH(QString, title);
        QFETCH(QStringList, tags);
        QFETCH(QString, cleaned);
        QCOMPARE(clean_title(title, tags), cleaned);
        QCOMPARE(TitleCleaner(tags).clean(title), cleaned);
    }

    void rename_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected"); // empty: no rename
        QTest::newRow("plain") << QStringLiteral("Song (Official Video).mp4") << QStringList{}
                               << QStringLiteral("Song.mp4");
        // The name wanted is "b.mp3". It is taken, and so is "b (1).mp3", so the counter moves on
        // to 2 rather than replacing either.
        QTest::newRow("counter skips taken names")
            << QStringLiteral("b HD.mp3") << QStringList{QStringLiteral("b.mp3"), QStringLiteral("b (1).mp3")}
            << QStringLiteral("b (2).mp3");
        QTest::newRow("already clean") << QStringLiteral("Song.mp4") << QStringList{} << QString();
        // Nothing would be left but the extension: a hidden ".mp4". The title stays as it came.
        QTest::newRow("only tags") << QStringLiteral("Official Video.mp4") << QStringList{} << QString();
        // The neighbour named ".m4a" is exactly what the cleaned name would collapse to. It must
        // neither be replaced nor lead to a numbered variant.
        QTest::newRow("only tags in brackets") << QStringLiteral("[HD] (Official Audio).m4a")
                                               << QStringList{QStringLiteral(".m4a")} << QString();
        QTest::newRow("no extension") << QStringLiteral("Song HD") << QStringList{} << QStringLiteral("Song");
        // Only the part after the last dot is the extension. The stem is "Song HD.tar"; without
        // the tag it becomes "Song .tar", and ".gz" is put back unchanged.
        QTest::newRow("last dot splits")
            << QStringLiteral("Song HD.tar.gz") << QStringList{} << QStringLiteral("Song .tar.gz");
        // What is left after the tags never makes a hidden file.
        QTest::newRow("dot after the tags")
            << QStringLiteral("[HD] .hidden.mp4") << QStringList{} << QStringLiteral("hidden.mp4");
        // The stem is "HD ..". Without the tag only dots are left, and without those nothing is,
        // so the file keeps its name.
        QTest::newRow("dots only after the tags")
            << QStringLiteral("HD ...mp4") << QStringList{} << QString();
    }

    // The source holds "source" and its neighbours "other", so the contents tell which file ended
    // up where.
    void rename() {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString src = dir.filePath(name);
        QVERIFY(touch(src, "source"));
        for (const QString& other : existing)
            QVERIFY(touch(dir.filePath(other), "other"));
        const auto result = rename_with_cleanup(src, DEFAULT_CLEAN_TAGS);
        // No value returned means no rename took place, and then the source must still be readable
        // under its old name.
        if (expected.isEmpty() || expected == name) {
            QVERIFY(!result.has_value());
            QCOMPARE(read_text(src), QStringLiteral("source"));
        } else {
            QVERIFY(result.has_value());
            QCOMPARE(*result, dir.filePath(expected));
            QCOMPARE(read_text(*result), QStringLiteral("source"));
            QVERIFY(!QFile::exists(src));
        }
        // Checked whether a rename took place or not: the neighbours keep their own contents, so
        // none was replaced on the way to a free name.
        for (const QString& other : existing)
            QCOMPARE(read_text(dir.filePath(other)), QStringLiteral("other"));
    }

    void name_without_stem_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title kept") << QStringLiteral("Song.mp4") << QStringLiteral("http://h/v/clip.mp4")
                                    << QStringLiteral("Song.mp4");
        // The stem is the last part of the address path with %20 decoded and without ".webm" and
        // the query. The extension still comes from the file name, so the result ends in ".mp4".
        QTest::newRow("empty title") << QStringLiteral(".mp4")
                                     << QStringLiteral("http://h/v/Holiday%20clip.webm?x=1")
                                     << QStringLiteral("Holiday clip.mp4");
        // A stem of spaces counts as empty. "watch" has no extension to take off and is used as it
        // is.
        QTest::newRow("blank title") << QStringLiteral("  .m4a") << QStringLiteral("http://h/watch")
                                     << QStringLiteral("watch.m4a");
        // With no usable path the host stands in, and in full: ".org" is not mistaken for an
        // extension and cut off.
        QTest::newRow("address without a path")
            << QStringLiteral(".mp4") << QStringLiteral("http://example.org/")
            << QStringLiteral("example.org.mp4");
        // The last resort when neither the name nor the address offers anything, so the file still
        // gets a visible name.
        QTest::newRow("no address") << QStringLiteral(".mp3") << QString() << QStringLiteral("download.mp3");
    }

    void name_without_stem() {
        QFETCH(QString, name);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(name_or_address_part(name, url), expected);
    }

    // Cases in which no value may come back. Each file or folder name used carries a tag that
    // would be cut, so the refusal comes from the missing list, the missing file or the folder,
    // not from a name that was clean already.
    void rename_refusals() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Song HD.mp3"));
        QVERIFY(touch(file));
        // No list and an empty list both mean that the file is left alone, unlike clean_title,
        // which tidies a title even with an empty list.
        QVERIFY(!rename_with_cleanup(file, std::nullopt));
        QVERIFY(!rename_with_cleanup(file, QStringList{}));
        QVERIFY(!rename_with_cleanup(dir.filePath(QStringLiteral("missing HD.mp3")), DEFAULT_CLEAN_TAGS));
        // A folder is refused although its name has a tag to cut; only files are renamed.
        const QString folder = dir.filePath(QStringLiteral("Folder HD"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(!rename_with_cleanup(folder, DEFAULT_CLEAN_TAGS));
        QVERIFY(QFileInfo(folder).isDir());
        // None of the refused calls may have moved the one real file.
        QVERIFY(QFile::exists(file));
    }

    void rename_without_permission() {
        // Permission bits do not stop the superuser, so the rename would succeed and the test
        // would fail for no good reason.
        if (geteuid() == 0)
            QSKIP("root may write into a read-only folder");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Song HD.mp3"));
        QVERIFY(touch(file));
        // Renaming changes the folder's entries, so the write permission of the folder decides,
        // not that of the file. Read and search stay allowed, which keeps the file itself visible.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(!rename_with_cleanup(file, DEFAULT_CLEAN_TAGS));
        // Given back before the last check, since the temporary folder can delete its contents at
        // the end only while it is writable.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner));
        QVERIFY(QFile::exists(file));
    }

    void no_replace_rename_refuses_existing_target() {
        // The last step of a rename: a file that appeared at the target after the check survives.
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("a"));
        const QString to = dir.filePath(QStringLiteral("b"));
        QVERIFY(touch(from, "a"));
        QVERIFY(touch(to, "b"));
        // A plain POSIX rename would replace "b" without a word. This call has to fail and leave
        // both files with their own contents.
        QVERIFY(!rename_no_replace(from, to));
        QCOMPARE(read_text(from), QStringLiteral("a"));
        QCOMPARE(read_text(to), QStringLiteral("b"));
        // With the target gone the same call succeeds, which shows that the occupied name was the
        // reason for the refusal above.
        QVERIFY(QFile::remove(to));
        QVERIFY(rename_no_replace(from, to));
        QCOMPARE(read_text(to), QStringLiteral("a"));
        QVERIFY(!QFile::exists(from));
    }

    void move_to_free_name_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringLiteral("clip.mp4") << QStringList() << QStringLiteral("clip.mp4");
        QTest::newRow("taken twice") << QStringLiteral("clip.mp4")
                                     << QStringList(
                                            {QStringLiteral("clip.mp4"), QStringLiteral("clip (1).mp4")})
                                     << QStringLiteral("clip (2).mp4");
        // 255 bytes exactly: the counter takes whole characters off the stem, never the extension.
        const QString full = QString(123, QChar(0xE9)) + QStringLiteral("abcde.mp4");
        // 123 letters of two bytes in UTF-8 make 246, and "abcde.mp4" adds 9, which gives 255. The
        // counter " (1)" needs 4 bytes, so "bcde" is dropped from the stem: 246 + 1 + 4 + 4 is 255
        // again.
        QTest::newRow("longest name, taken")
            << full << QStringList{full} << QString(123, QChar(0xE9)) + QStringLiteral("a (1).mp4");
    }

    void move_to_free_name() {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The file starts in a subfolder, so it can carry the very name that is already taken in
        // the target folder.
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("staged"))));
        for (const QString& other : taken)
            QVERIFY(touch(dir.filePath(other), "theirs"));
        const QString from = dir.filePath(QStringLiteral("staged/") + name);
        QVERIFY(touch(from, "ours"));
        // The namespace is spelled out because this test method has the same name and would hide
        // the function.
        const auto moved = orvella::move_to_free_name(from, dir.path(), name);
        QCOMPARE(moved, std::optional(dir.filePath(expected)));
        // The limit counts bytes, so the name is measured in UTF-8; its length in characters would
        // be far too small for accented letters.
        QVERIFY(expected.toUtf8().size() <= MAX_FILE_NAME_BYTES);
        QCOMPARE(read_text(*moved), QStringLiteral("ours"));
        // The files that held the wanted names keep their contents, so the counter went around
        // them.
        for (const QString& other : taken)
            QCOMPARE(read_text(dir.filePath(other)), QStringLiteral("theirs"));
        QVERIFY(!QFile::exists(from));
        // A file that is gone cannot be moved.
        QVERIFY(!orvella::move_to_free_name(from, dir.path(), name).has_value());
    }

    void discovery() {
        QTemporaryDir dir;
        // A fixed start time; the files below are dated relative to it, so the result depends
        // neither on the clock nor on how fast the test runs.
        const double start = 1'700'000'000.0;
        const auto make = [&](const QString& name, double mtime) {
            QVERIFY(touch(dir.filePath(name)));
            set_mtime(dir.filePath(name), mtime);
        };
        // Half a second before the start still counts as new, one and a half seconds does not. The
        // tolerance lies between the two.
        make(QStringLiteral("recent.mp3"), start - 0.5);
        make(QStringLiteral("old.mp3"), start - 1.5);
        // The extension is compared without regard to case, so "MP3" matches the wanted "mp3".
        make(QStringLiteral("SONG.MP3"), start + 10);
        make(QStringLiteral("clip.mp4"), start + 10);
        make(QStringLiteral("notes.txt"), start + 10);
        // A name that is nothing but a dot and an extension is not picked up, although it ends in
        // ".mp3" and is recent enough.
        make(QStringLiteral(".mp3"), start + 10);
        make(QStringLiteral("trailing."), start + 10);
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("sub"))));
        // New and with the right extension, but one level down: the search does not descend into
        // subfolders.
        make(QStringLiteral("sub/inner.mp3"), start + 10);
        // A folder with the right ending. It was made just now, long after the start, so its age
        // cannot be what keeps it out.
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("folder.mp3"))));

        QStringList found =
            discover_new_files(dir.path(), start, {QStringLiteral("mp3"), QStringLiteral("m4a")});
        // The order of the files found is not part of the contract, so they are sorted here.
        // Capitals sort before small letters, which puts "SONG.MP3" ahead of "recent.mp3".
        found.sort();
        QCOMPARE(found, QStringList({dir.filePath(QStringLiteral("SONG.MP3")),
                                     dir.filePath(QStringLiteral("recent.mp3"))}));
        // A folder that does not exist gives an empty list, not an error.
        QVERIFY(discover_new_files(dir.filePath(QStringLiteral("missing")), start, {QStringLiteral("mp3")})
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCleaner)
#include "test_cleaner.moc"
