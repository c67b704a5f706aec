/*
 * Checks the functions that turn addresses, lengths, sizes and history records into the text a
 * page shows. Where a slot ends in _data, Qt Test runs it first to fill a table, then calls the
 * slot of the same name once for each row, and QFETCH reads that row's columns. Results are
 * compared as whole strings, so padding, escapes and rounding all count as behaviour to keep. One
 * check also writes files, in a temporary folder made anew for each row, because playlist sizes
 * and missing files are read from disk. No slot depends on another having run.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "core/text/page_text.h"

using namespace orvella;

// Qt Test finds the private slots by name at run time, so a table slot and its test must be
// renamed together or the test loses its rows.
class TestPageText : public QObject {
    Q_OBJECT

private slots:
    // Two things decide the answer: a known host and a query key spelled list. The rows vary them
    // one at a time, so a failing row points to the rule that broke.
    void playlist_addresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("playlist");
        QTest::newRow("youtube playlist")
            << QStringLiteral("https://www.youtube.com/playlist?list=PL123") << true;
        QTest::newRow("watch with list")
            << QStringLiteral("https://www.youtube.com/watch?v=abc&list=PL1") << true;
        QTest::newRow("music sub-domain")
            << QStringLiteral("https://music.youtube.com/playlist?list=X") << true;
        QTest::newRow("bare domain") << QStringLiteral("https://youtube.com/playlist?list=X") << true;
        QTest::newRow("short link") << QStringLiteral("https://youtu.be/abc?list=X") << true;
        QTest::newRow("upper-case host") << QStringLiteral("https://WWW.YouTube.com/playlist?list=X") << true;
        // The host ends in youtube.com but with no dot before it, so a bare suffix test would
        // accept it. Real sub-domains such as music.youtube.com must still pass.
        QTest::newRow("look-alike host") << QStringLiteral("https://notyoutube.com/playlist?list=X") << false;
        QTest::newRow("vimeo") << QStringLiteral("https://vimeo.com/showcase/1?list=1") << true;
        QTest::newRow("vimeo www") << QStringLiteral("https://www.vimeo.com/x?list=1") << false;
        QTest::newRow("instagram") << QStringLiteral("https://www.instagram.com/p/x?list=1") << true;
        QTest::newRow("dailymotion") << QStringLiteral("https://dailymotion.com/playlist/x?list=1") << true;
        QTest::newRow("other host") << QStringLiteral("https://example.org/feed?list=1") << false;
        QTest::newRow("no list") << QStringLiteral("https://www.youtube.com/watch?v=abc") << false;
        // Letter case is ignored in the host but not in the query key, so LIST=x is no list.
        QTest::newRow("upper-case key") << QStringLiteral("https://www.youtube.com/watch?LIST=x") << false;
        // The bracket opens an IPv6 address that is never closed, so no host can be parsed and the
        // answer is false, although the text holds both youtube.com and list=.
        QTest::newRow("unparseable host") << QStringLiteral("https://[youtube.com/playlist?list=x") << false;
    }

    void playlist_addresses() {
        // QFETCH looks a column up by the variable's name and checks its type, so both must match
        // the addColumn calls.
        QFETCH(QString, url);
        QFETCH(bool, playlist);
        QCOMPARE(is_playlist_url(url), playlist);
    }

    void display_lines_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("line");
        // The list id wins over v=abc in the same address. Its 26 characters are cut to 20: PL,
        // ten digits, then a to h.
        QTest::newRow("playlist id cut to 20")
            << QStringLiteral("https://www.youtube.com/watch?v=abc&list=PL0123456789abcdefghijKLMN&index=2")
            << QStringLiteral("\U0001F4CB PL0123456789abcdefgh");
        // The 14 characters after v= are cut to 11, and the &t=1 that follows plays no part.
        QTest::newRow("video id") << QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQxyz&t=1")
                                  << QStringLiteral("[dQw4w9WgXcQ]");
        // v= is matched as plain text and not as a whole query key: nav=menu contains v=, so menu
        // is shown as an id.
        QTest::newRow("nav= counts") << QStringLiteral("https://example.org/page?nav=menu")
                                     << QStringLiteral("[menu]");
        QTest::newRow("vimeo digits")
            << QStringLiteral("https://vimeo.com/123456789") << QStringLiteral("[123456789]");
        // The closing slash must not yield an empty last piece; the result equals that of the row
        // above.
        QTest::newRow("vimeo trailing slash")
            << QStringLiteral("https://vimeo.com/123456789/") << QStringLiteral("[123456789]");
        // The query is not taken off before the last piece of the path is used, so ?h stays: nine
        // digits and two more characters, 11 in all.
        QTest::newRow("vimeo player") << QStringLiteral("https://player.vimeo.com/video/987654321?h=abcdef")
                                      << QStringLiteral("[987654321?h]");
        // The 17 letters A to Q are cut to 15, ending at O.
        QTest::newRow("instagram") << QStringLiteral("https://www.instagram.com/reel/ABCDEFGHIJKLMNOPQ/")
                                   << QStringLiteral("[ABCDEFGHIJKLMNO]");
        // For an unknown site the address itself is shown, cut to 40 characters, which here ends
        // just after the slash behind "to".
        QTest::newRow("other host") << QStringLiteral(
                                           "https://example.org/a/very/long/path/to/some/media.mp4")
                                    << QStringLiteral("https://example.org/a/very/long/path/to/");
        QTest::newRow("unparseable host")
            << QStringLiteral("https://[::1/x") << QStringLiteral("https://[::1/x");
    }

    void display_lines() {
        QFETCH(QString, url);
        QFETCH(QString, line);
        QCOMPARE(queue_display_line(url), line);
    }

    // The expected forms are those of Python's repr: single quotes by default, double quotes when
    // the text holds only single ones, and escapes for what cannot be printed.
    void quoted_literals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << QStringLiteral("Song.mp3") << QStringLiteral("'Song.mp3'");
        QTest::newRow("single quote") << QStringLiteral("Don't.mp3") << QStringLiteral("\"Don't.mp3\"");
        // With both kinds of quote inside, the outer quotes stay single and only the inner single
        // quote gets a backslash.
        QTest::newRow("both quotes") << QStringLiteral("a'b\"c") << QStringLiteral("'a\\'b\"c'");
        QTest::newRow("backslash and tab") << QStringLiteral("a\\b\tc") << QStringLiteral("'a\\\\b\\tc'");
        QTest::newRow("non-ascii printable") << QStringLiteral("Café 🎵") << QStringLiteral("'Café 🎵'");
        QTest::newRow("control") << QStringLiteral("a\u0001b\u007f") << QStringLiteral("'a\\x01b\\x7f'");
        QTest::newRow("no-break space")
            << QStringLiteral("a\u00a0b\u2028") << QStringLiteral("'a\\xa0b\\u2028'");
    }

    void quoted_literals() {
        QFETCH(QString, name);
        QFETCH(QString, literal);
        QCOMPARE(quoted_literal(name), literal);
    }

    // The name is whatever follows the last slash, at most 40 characters of it.
    void failed_names() {
        QCOMPARE(failed_item_name(QStringLiteral("https://example.org/media/clip.mp4")),
                 QStringLiteral("clip.mp4"));
        // An address ending in a slash gives an empty name, whereas the empty address below gives
        // a question mark.
        QCOMPARE(failed_item_name(QStringLiteral("https://example.org/dir/")), QString());
        QCOMPARE(failed_item_name(QString()), QStringLiteral("?"));
        QCOMPARE(failed_item_name(QStringLiteral("https://e.org/") + QString(50, QLatin1Char('x'))),
                 QString(40, QLatin1Char('x')));
    }

    // The column is a QVariant because a length may be a whole number, a fraction or absent.
    void lengths_data() {
        QTest::addColumn<QVariant>("seconds");
        QTest::addColumn<QString>("text");
        // 3725 is 1 × 3600 + 2 × 60 + 5. Minutes and seconds are padded to two digits once a
        // larger unit stands before them.
        QTest::newRow("3725") << QVariant(3725) << QStringLiteral("1h02m05s");
        QTest::newRow("65") << QVariant(65) << QStringLiteral("1m05s");
        // The fraction is dropped, not rounded: rounding 59.9 would give 60 seconds.
        QTest::newRow("59.9") << QVariant(59.9) << QStringLiteral("0m59s");
        QTest::newRow("3600") << QVariant(3600.0) << QStringLiteral("1h00m00s");
        // Zero is treated like a missing length and gives no text, not "0m00s".
        QTest::newRow("0") << QVariant(0) << QString();
        QTest::newRow("none") << QVariant() << QString();
    }

    void lengths() {
        QFETCH(QVariant, seconds);
        QFETCH(QString, text);
        QCOMPARE(info_length_text(seconds), text);
    }

    void info_texts() {
        // Markup in the title is escaped before it goes into the HTML. Without a length the whole
        // Length part disappears, while a missing size is still shown, as "unknown".
        QCOMPARE(info_html(QStringLiteral("<b>x</b> & y"), QVariant(), QVariant(), QStringLiteral("mp4"),
                           true, QStringLiteral("audio only")),
                 QStringLiteral("<b>&lt;b&gt;x&lt;/b&gt; &amp; y</b><br>Format: mp4 &nbsp;|&nbsp; Est. size: "
                                "<b>unknown</b><br><i>Audio-only mode. Resolution: audio only</i>"));
        // 12.25 lies exactly between two one-decimal values and comes out as 12.2, so a formatter
        // that rounds halves up would fail here.
        QCOMPARE(
            info_html(QStringLiteral("T"), QVariant(65), QVariant(12.25), QStringLiteral("720p"), false,
                      QStringLiteral("up to 720p")),
            QStringLiteral("<b>T</b><br>Length: 1m05s &nbsp;|&nbsp; Format: 720p &nbsp;|&nbsp; Est. size: "
                           "<b>12.2 MB</b><br><i>Video mode. Resolution: up to 720p</i>"));
        QCOMPARE(info_error_html(QStringLiteral("ERROR: <404>")),
                 QStringLiteral("<span style='color:#a62929;'>Error: ERROR: &lt;404&gt;</span>"));
    }

    // Units are decimal, and a value must exceed the limit to move up: 1000 stays in bytes while
    // 1001 becomes 1 KB, and a million is still 1000 KB. Bytes and KB have no decimals, MB and GB
    // have one.
    void history_sizes_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1000") << 1000.0 << QStringLiteral("1000 B");
        QTest::newRow("1001") << 1001.0 << QStringLiteral("1 KB");
        QTest::newRow("1000000") << 1e6 << QStringLiteral("1000 KB");
        QTest::newRow("1500000") << 1.5e6 << QStringLiteral("1.5 MB");
        QTest::newRow("2500000000") << 2.5e9 << QStringLiteral("2.5 GB");
        QTest::newRow("0") << 0.0 << QStringLiteral("0 B");
    }

    void history_sizes() {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(history_size_text(bytes), text);
    }

    // Ages are cut down to whole units: 3599 seconds is 59 full minutes, and one second more
    // switches to hours.
    void history_ages_data() {
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<QString>("text");
        QTest::newRow("59") << qint64(59) << QStringLiteral("just now");
        QTest::newRow("60") << qint64(60) << QStringLiteral("1m ago");
        QTest::newRow("3599") << qint64(3599) << QStringLiteral("59m ago");
        QTest::newRow("3600") << qint64(3600) << QStringLiteral("1h ago");
        QTest::newRow("86400") << qint64(86400) << QStringLiteral("1d ago");
        // A record stamped later than the present, as after a clock change, must not show a
        // negative age.
        QTest::newRow("future") << qint64(-500) << QStringLiteral("just now");
    }

    void history_ages() {
        QFETCH(qint64, delta);
        QFETCH(QString, text);
        // The present comes first and the record's time second; swapping them would turn every
        // positive delta into a future time.
        QCOMPARE(history_age_text(1'700'000'000 + delta, 1'700'000'000), text);
    }

    void history_lines() {
        const QJsonObject record{{QStringLiteral("filename"), QStringLiteral("Song.mp3")},
                                 {QStringLiteral("filesize_bytes"), 1500000},
                                 {QStringLiteral("type"), QStringLiteral("audio")},
                                 {QStringLiteral("timestamp"), 1000},
                                 {QStringLiteral("status"), QStringLiteral("completed")}};
        // Size is padded on the left to 8 characters and age to 10, which keeps the columns
        // aligned from row to row. 7200 seconds give the "2h ago".
        QCOMPARE(history_line_text(record, 1000 + 7200),
                 QStringLiteral("\U0001F3B5  Song.mp3  |    1.5 MB  |      2h ago  |  \u2705 completed"));
        // Type names are case-sensitive, so "Audio" gets the folder mark. The absent name becomes
        // a question mark, the absent size 0 B, and the absent timestamp counts as 0, making the
        // record 100 seconds old.
        const QJsonObject odd{{QStringLiteral("type"), QStringLiteral("Audio")},
                              {QStringLiteral("status"), QStringLiteral("failed")}};
        QCOMPARE(history_line_text(odd, 100),
                 QStringLiteral("\U0001F4C1  ?  |       0 B  |      1m ago  |  \u274C failed"));
        QCOMPARE(history_summary_text(0, 0), QStringLiteral("(0 items)"));
        // Just under a million bytes the total is left out; just over it, in the next check, it
        // appears.
        QCOMPARE(history_summary_text(3, 999999), QStringLiteral("(3 items)"));
        QCOMPARE(history_summary_text(1, 1000001), QStringLiteral("(1 items, 1.0 MB total)"));
        QCOMPARE(history_summary_text(2, 2.5e9), QStringLiteral("(2 items, 2.5 GB total)"));
    }

    void skipped_lines() {
        // A skipped download saved nothing: its own mark, and no size in place of "0 B".
        const QJsonObject skipped{{QStringLiteral("filename"), QStringLiteral("Old Song")},
                                  {QStringLiteral("filesize_bytes"), 0},
                                  {QStringLiteral("type"), QStringLiteral("audio")},
                                  {QStringLiteral("timestamp"), 1000},
                                  {QStringLiteral("status"), QStringLiteral("skipped")}};
        QCOMPARE(history_line_text(skipped, 1000),
                 QStringLiteral("\U0001F3B5  Old Song  |         \u2014  |    just now  |  \u23ED skipped"));
        QCOMPARE(history_status_mark(QStringLiteral("completed")), QStringLiteral("\u2705"));
        QCOMPARE(history_status_mark(QStringLiteral("skipped")), QStringLiteral("\u23ED"));
        QCOMPARE(history_status_mark(QStringLiteral("failed")), QStringLiteral("\u274C"));
        // An absent status takes the same mark as a failure, so it can never look completed.
        QCOMPARE(history_status_mark(QString()), QStringLiteral("\u274C"));
    }

    void playlist_summaries_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("title_text");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("missing");

        // Three listed files: 1500 and 2600 bytes, and one gone; the folder gives the title.
        QTest::addRow("listed files") << QStringLiteral("Road Mix") << QStringLiteral("files")
                                      << QStringLiteral("Road Mix \u2014 3 files, 4 KB") << 3 << 1;
        // Only the colon after the count separates: "13" is the count and "Live: 2023" keeps its
        // own colon. No files are listed, so no size can be given.
        QTest::addRow("count and title")
            << QStringLiteral("Music") << QStringLiteral("playlist:13:Live: 2023")
            << QStringLiteral("Live: 2023 \u2014 13 files") << 0 << 0;
        // A title of ? falls back to the folder's name, and a count of one drops the plural s.
        QTest::addRow("count, title unknown") << QStringLiteral("Music") << QStringLiteral("playlist:1:?")
                                              << QStringLiteral("Music \u2014 1 file") << 0 << 0;
        // A list that cannot be parsed still makes the record a playlist, only with nothing in it.
        QTest::addRow("damaged list") << QStringLiteral("Mix") << QStringLiteral("playlist_files:[oops")
                                      << QStringLiteral("Mix \u2014 0 files") << 0 << 0;
    }

    void playlist_summaries() {
        QFETCH(QString, folder);
        QFETCH(QString, result);
        QFETCH(QString, title_text);
        QFETCH(int, files);
        QFETCH(int, missing);
        QTemporaryDir root;
        const QString dir = root.filePath(folder);
        QVERIFY(QDir().mkpath(dir));
        // "files" is a marker, not a stored value: the real text needs absolute paths, which exist
        // only once the temporary folder is made.
        if (result == QLatin1String("files")) {
            QJsonArray paths;
            const QList<std::pair<QString, int>> made{{QStringLiteral("A \u00e9t\u00e9.mp3"), 1500},
                                                      {QStringLiteral("B.mp3"), 2600}};
            for (const auto& [name, size] : made) {
                QFile f(dir + QLatin1Char('/') + name);
                QVERIFY(f.open(QIODevice::WriteOnly));
                // The file closes at the end of each pass, which puts all its bytes on disk before
                // the sizes are read.
                f.write(QByteArray(size, 'x'));
                paths << f.fileName();
            }
            // This path is listed but never created. It counts among the 3 files, adds nothing to
            // the size and makes missing 1.
            paths << QString(dir + QStringLiteral("/Gone.mp3"));
            result = QStringLiteral("playlist_files:") +
                     QString::fromUtf8(QJsonDocument(paths).toJson(QJsonDocument::Compact));
        }
        // The record's own size is 0, so the 4 KB expected in the first row can only come from the
        // files: 1500 + 2600 = 4100.
        const QJsonObject record{{QStringLiteral("url"), QStringLiteral("https://example.org/feed.xml")},
                                 {QStringLiteral("filepath"), dir},
                                 {QStringLiteral("filename"), result},
                                 {QStringLiteral("filesize_bytes"), 0},
                                 {QStringLiteral("type"), QStringLiteral("playlist")},
                                 {QStringLiteral("timestamp"), 1000},
                                 {QStringLiteral("status"), QStringLiteral("completed")}};
        const std::optional<PlaylistSummary> playlist = playlist_summary(record);
        // A failed QVERIFY leaves the function, so the optional is not dereferenced below when it
        // is empty.
        QVERIFY(playlist);
        QCOMPARE(playlist_title_text(*playlist), title_text);
        QCOMPARE(playlist->files.size(), files);
        QCOMPARE(playlist->missing, missing);
        // One row: the playlist's text takes the place of the name and the size.
        QCOMPARE(history_line_text(record, 1000), QStringLiteral("\U0001F4CB  ") + title_text +
                                                      QStringLiteral("  |    just now  |  \u2705 completed"));
        const QStringList tip = playlist_tooltip(*playlist).split(QLatin1Char('\n'));
        QCOMPARE(tip.value(0), dir);
        if (files > 0) {
            // Each size is rounded by itself, 1500 to 2 KB and 2600 to 3 KB, so the lines need not
            // add up to the 4 KB in the title.
            QCOMPARE(tip.mid(1), (QStringList{QStringLiteral("A \u00e9t\u00e9.mp3  (2 KB)"),
                                              QStringLiteral("B.mp3  (3 KB)"),
                                              QStringLiteral("Gone.mp3  (no longer there)")}));
        }

        // Records of other kinds are no playlists, whatever their name says.
        QJsonObject other = record;
        // Type and name must both fit: here the type is wrong and the name right, below it is the
        // other way round.
        other.insert(QStringLiteral("type"), QStringLiteral("video"));
        QVERIFY(!playlist_summary(other));
        QJsonObject plain = record;
        plain.insert(QStringLiteral("filename"), QStringLiteral("clip.mp4"));
        QVERIFY(!playlist_summary(plain));
    }

    void long_playlist_tooltip_is_cut() {
        PlaylistSummary playlist;
        playlist.title = QStringLiteral("Big");
        playlist.folder = QStringLiteral("/nowhere");
        for (int i = 0; i < 45; ++i)
            playlist.files << QStringLiteral("/nowhere/%1.mp3").arg(i);
        // The count is a field of its own and does not follow from the list, so it is set to
        // match.
        playlist.count = 45;
        const QStringList tip = playlist_tooltip(playlist).split(QLatin1Char('\n'));
        // One line for the folder, 30 for files and one for the rest: 45 - 30 = 15.
        QCOMPARE(tip.size(), 1 + 30 + 1);
        QCOMPARE(tip.last(), QStringLiteral("\u2026 and 15 more"));
    }
};

// The guiless main creates a core application only, so no display is needed. The moc file is
// included because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestPageText)
#include "test_page_text.moc"
