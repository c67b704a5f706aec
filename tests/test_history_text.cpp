/*
 * Checks the texts that show a download history: sizes, ages, whole rows, the line of totals, and
 * the title and tooltip of a playlist record. Where a slot has a partner ending in _data, Qt Test
 * calls that one first to fill a table and then runs the test once per row. The present time is
 * passed in as a number, so no result depends on the clock. The playlist test writes real files
 * into a temporary folder, since the summary takes sizes and missing files from the disk.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "core/text/history_text.h"

using namespace orvella;

class TestHistoryText : public QObject {
    Q_OBJECT

private slots:
    // A size moves to the next unit only when it is above the limit, not at it: 1000 is still
    // bytes, 1001 is 1 KB, and 1000000 is still 1000 KB. Bytes and KB are whole numbers, MB and GB
    // have one decimal.
    void history_sizes_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1000") << 1000.0 << QStringLiteral("1000 B");
        QTest::newRow("1001") << 1001.0 << QStringLiteral("1 KB");
        QTest::newRow("1000000") << 1e6 << QStringLiteral("1000 KB");
        QTest::newRow("1500000") << 1.5e6 << QStringLiteral("1.5 MB");
        QTest::newRow("2500000000") << 2.5e9 << QStringLiteral("2.5 GB");
        QTest::newRow("0") << 0.0 << QStringLiteral("0 B");
        // A damaged record can hold any double. The value is held at minus 10 to the power of 15;
        // printed in full it would take 301 digits and break the row.
        QTest::newRow("damaged, far below zero") << -1e300 << QStringLiteral("-1000000000000000 B");
    }

    void history_sizes() {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(history_size_text(bytes), text);
    }

    // Ages are rounded down and change unit exactly at the limit: 3599 seconds is 59 full minutes,
    // 3600 is 1 hour. A time in the future, as after the clock was set back, reads as "just now"
    // and not as a negative age.
    void history_ages_data() {
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<QString>("text");
        QTest::newRow("59") << qint64(59) << QStringLiteral("just now");
        QTest::newRow("60") << qint64(60) << QStringLiteral("1m ago");
        QTest::newRow("3599") << qint64(3599) << QStringLiteral("59m ago");
        QTest::newRow("3600") << qint64(3600) << QStringLiteral("1h ago");
        QTest::newRow("86400") << qint64(86400) << QStringLiteral("1d ago");
        QTest::newRow("future") << qint64(-500) << QStringLiteral("just now");
    }

    void history_ages() {
        QFETCH(qint64, delta);
        QFETCH(QString, text);
        // The present time comes first and the record's time second. For the row "60" the call
        // compares 1700000060 with 1700000000.
        QCOMPARE(history_age_text(1'700'000'000 + delta, 1'700'000'000), text);
    }

    void history_lines() {
        const QJsonObject record{{QStringLiteral("filename"), QStringLiteral("Song.mp3")},
                                 {QStringLiteral("filesize_bytes"), 1500000},
                                 {QStringLiteral("type"), QStringLiteral("audio")},
                                 {QStringLiteral("timestamp"), 1000},
                                 {QStringLiteral("status"), QStringLiteral("completed")}};
        // 7200 seconds after the record gives "2h ago". The size is set to the right in 8
        // characters and the age in 10, which keeps the columns in line from row to row.
        QCOMPARE(history_line_text(record, 1000 + 7200),
                 QStringLiteral("\U0001F3B5  Song.mp3  |    1.5 MB  |      2h ago  |  \u2705 completed"));
        // Nothing is required of a record. Without a name it shows "?", without a size "0 B", and
        // without a time it counts from 0, so at 100 seconds it is one minute old. The type is
        // compared exactly: "Audio" is not "audio" and gets the fallback mark.
        const QJsonObject odd{{QStringLiteral("type"), QStringLiteral("Audio")},
                              {QStringLiteral("status"), QStringLiteral("failed")}};
        QCOMPARE(history_line_text(odd, 100),
                 QStringLiteral("\U0001F4C1  ?  |       0 B  |      1m ago  |  \u274C failed"));
        // A damaged file's time reads as the epoch.
        const QJsonObject damaged{{QStringLiteral("timestamp"), 1e300},
                                  {QStringLiteral("status"), QStringLiteral("failed")}};
        // A double of 1e300 fits no 64-bit integer, so it must be caught before the conversion. It
        // then gives the same row as a record without a time.
        QCOMPARE(history_line_text(damaged, 100),
                 QStringLiteral("\U0001F4C1  ?  |       0 B  |      1m ago  |  \u274C failed"));
        // The total is left out until it passes one million bytes: 999999 shows the count alone,
        // 1000001 adds "1.0 MB total".
        QCOMPARE(history_summary_text(0, 0), QStringLiteral("(0 items)"));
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
        // The dash is padded to the same 8 characters as a size, so a skipped row still lines up
        // with its neighbours.
        QCOMPARE(history_line_text(skipped, 1000),
                 QStringLiteral("\U0001F3B5  Old Song  |         \u2014  |    just now  |  \u23ED skipped"));
        QCOMPARE(history_status_mark(QStringLiteral("completed")), QStringLiteral("\u2705"));
        QCOMPARE(history_status_mark(QStringLiteral("skipped")), QStringLiteral("\u23ED"));
        QCOMPARE(history_status_mark(QStringLiteral("failed")), QStringLiteral("\u274C"));
        // Only the two known words have marks of their own. Any other status, an empty one
        // included, is shown as a failure.
        QCOMPARE(history_status_mark(QString()), QStringLiteral("\u274C"));
    }

    // The word "files" in the result column is a signal to the test, which replaces it with a list
    // of real paths; other results are stored as they stand. In the listed rows 1500 and 2600
    // bytes make 4100, shown as 4 KB, and the missing file counts among the 3 but adds no size.
    void playlist_summaries_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("title_text");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("missing");
        QTest::addColumn<QString>("title"); // the record's own title member; empty: none

        // Three listed files: 1500 and 2600 bytes, and one gone; the folder gives the title.
        QTest::addRow("listed files")
            << QStringLiteral("Road Mix") << QStringLiteral("files")
            << QStringLiteral("Road Mix \u2014 3 files, 4 KB") << 3 << 1 << QString();
        // The engine named the playlist: its title, not the output folder's name.
        QTest::addRow("listed files, titled")
            << QStringLiteral("Videos") << QStringLiteral("files")
            << QStringLiteral("Night Drive \u2014 3 files, 4 KB") << 3 << 1 << QStringLiteral("Night Drive");
        // Only the first two colons separate parts, so the title keeps its own colon.
        QTest::addRow("count and title")
            << QStringLiteral("Music") << QStringLiteral("playlist:13:Live: 2023")
            << QStringLiteral("Live: 2023 \u2014 13 files") << 0 << 0 << QString();
        // A title of "?" means that none is known, and the folder's name is used. A count of one
        // takes the singular "file".
        QTest::addRow("count, title unknown") << QStringLiteral("Music") << QStringLiteral("playlist:1:?")
                                              << QStringLiteral("Music \u2014 1 file") << 0 << 0 << QString();
        // A list that cannot be parsed still makes a playlist, with no files, so the row does not
        // fall back to showing the raw stored text.
        QTest::addRow("damaged list") << QStringLiteral("Mix") << QStringLiteral("playlist_files:[oops")
                                      << QStringLiteral("Mix \u2014 0 files") << 0 << 0 << QString();
    }

    void playlist_summaries() {
        QFETCH(QString, folder);
        QFETCH(QString, result);
        QFETCH(QString, title_text);
        QFETCH(int, files);
        QFETCH(int, missing);
        QFETCH(QString, title);
        QTemporaryDir root;
        const QString dir = root.filePath(folder);
        QVERIFY(QDir().mkpath(dir));
        if (result == QLatin1String("files")) {
            QJsonArray paths;
            const QList<std::pair<QString, int>> made{{QStringLiteral("A \u00e9t\u00e9.mp3"), 1500},
                                                      {QStringLiteral("B.mp3"), 2600}};
            // Each file is closed when its round of the loop ends, so its full size is on disk
            // before the summary asks for it.
            for (const auto& [name, size] : made) {
                QFile f(dir + QLatin1Char('/') + name);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(size, 'x'));
                paths << f.fileName();
            }
            // Listed but never created: this is the entry that must be reported as missing.
            paths << QString(dir + QStringLiteral("/Gone.mp3"));
            result = QStringLiteral("playlist_files:") +
                     QString::fromUtf8(QJsonDocument(paths).toJson(QJsonDocument::Compact));
        }
        QJsonObject record{{QStringLiteral("url"), QStringLiteral("https://example.org/feed.xml")},
                           {QStringLiteral("filepath"), dir},
                           {QStringLiteral("filename"), result},
                           {QStringLiteral("filesize_bytes"), 0},
                           {QStringLiteral("type"), QStringLiteral("playlist")},
                           {QStringLiteral("timestamp"), 1000},
                           {QStringLiteral("status"), QStringLiteral("completed")}};
        // Inserted only when the row has one, so the other rows test a record without the member
        // and not one with an empty title.
        if (!title.isEmpty())
            record.insert(QStringLiteral("title"), title);
        const std::optional<PlaylistSummary> playlist = playlist_summary(record);
        // Must come before the summary is read below: a failed check leaves the test here, and
        // reading an empty optional would be undefined.
        QVERIFY(playlist);
        QCOMPARE(playlist_title_text(*playlist), title_text);
        // The paths come only from a stored list. A record of the form "playlist:13:..." shows 13
        // files in its title but has none here.
        QCOMPARE(playlist->files.size(), files);
        QCOMPARE(playlist->missing, missing);
        // One row: the playlist's text takes the place of the name and the size.
        QCOMPARE(history_line_text(record, 1000), QStringLiteral("\U0001F4CB  ") + title_text +
                                                      QStringLiteral("  |    just now  |  \u2705 completed"));
        const QStringList tip = playlist_tooltip(*playlist).split(QLatin1Char('\n'));
        QCOMPARE(tip.value(0), dir);
        if (files > 0) {
            // One line per file in the order of the list, sizes rounded to whole KB: 1500 bytes
            // read as 2 KB and 2600 as 3 KB.
            QCOMPARE(tip.mid(1), (QStringList{QStringLiteral("A \u00e9t\u00e9.mp3  (2 KB)"),
                                              QStringLiteral("B.mp3  (3 KB)"),
                                              QStringLiteral("Gone.mp3  (no longer there)")}));
        }

        // Records of other kinds are no playlists, whatever their name says.
        QJsonObject other = record;
        // Two things make a playlist: the type and the form of the stored name. Each copy breaks
        // one of them and leaves the other, and both must be refused.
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
        playlist.count = 45;
        const QStringList tip = playlist_tooltip(playlist).split(QLatin1Char('\n'));
        // The folder, the first 30 files and one closing line, 32 in all; the closing line counts
        // the 45 - 30 = 15 left out. The files need not exist, as a missing one still takes a
        // line.
        QCOMPARE(tip.size(), 1 + 30 + 1);
        QCOMPARE(tip.last(), QStringLiteral("\u2026 and 15 more"));
    }
};

QTEST_GUILESS_MAIN(TestHistoryText)
#include "test_history_text.moc"
