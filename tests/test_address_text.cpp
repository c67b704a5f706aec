/*
 * Fixes the rules for recognising, shortening and quoting addresses and file names. Most rules
 * have a table of rows that Qt Test feeds one by one to the slot of the same name without "_data",
 * and the slot compares one function's result with the row. The slots share no state, so their
 * order does not matter, and a new case usually needs just a new row.
 */
#include <QTest>

#include "core/text/address_text.h"

using namespace orvella;

class TestAddressText : public QObject {
    Q_OBJECT

private slots:
    void playlist_addresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("playlist");
        QTest::newRow("youtube playlist")
            << QStringLiteral("https://www.youtube.com/playlist?list=PL123") << true;
        QTest::newRow("watch with list")
            << QStringLiteral("https://www.youtube.com/watch?v=abc&list=PL1") << true;
        // Sub-domains of youtube.com count as well as the bare domain, but the match must begin at
        // a dot: the look-alike row ends in the same letters and is refused.
        QTest::newRow("music sub-domain")
            << QStringLiteral("https://music.youtube.com/playlist?list=X") << true;
        QTest::newRow("bare domain") << QStringLiteral("https://youtube.com/playlist?list=X") << true;
        QTest::newRow("short link") << QStringLiteral("https://youtu.be/abc?list=X") << true;
        // The host is compared without regard to case, unlike the query key: the row with LIST= is
        // refused.
        QTest::newRow("upper-case host") << QStringLiteral("https://WWW.YouTube.com/playlist?list=X") << true;
        QTest::newRow("look-alike host") << QStringLiteral("https://notyoutube.com/playlist?list=X") << false;
        QTest::newRow("vimeo") << QStringLiteral("https://vimeo.com/showcase/1?list=1") << true;
        // What holds for youtube.com does not carry over: the bare vimeo.com host is accepted
        // above, its www form is not.
        QTest::newRow("vimeo www") << QStringLiteral("https://www.vimeo.com/x?list=1") << false;
        QTest::newRow("instagram") << QStringLiteral("https://www.instagram.com/p/x?list=1") << true;
        QTest::newRow("dailymotion") << QStringLiteral("https://dailymotion.com/playlist/x?list=1") << true;
        QTest::newRow("other host") << QStringLiteral("https://example.org/feed?list=1") << false;
        QTest::newRow("no list") << QStringLiteral("https://www.youtube.com/watch?v=abc") << false;
        QTest::newRow("upper-case key") << QStringLiteral("https://www.youtube.com/watch?LIST=x") << false;
        // The text contains both youtube.com and list=, yet the bracket is never closed, so no
        // host can be read from it. A plain search of the text would get this row wrong.
        QTest::newRow("unparseable host") << QStringLiteral("https://[youtube.com/playlist?list=x") << false;
    }

    void playlist_addresses() {
        QFETCH(QString, url);
        QFETCH(bool, playlist);
        QCOMPARE(is_playlist_url(url), playlist);
    }

    // What the queue and the Info button take: a web address a parser reads, with a host.
    void readable_web_addresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::newRow("plain") << QStringLiteral("https://example.org/watch?v=1") << true;
        QTest::newRow("loopback with port") << QStringLiteral("http://127.0.0.1:8080/clip.mp4") << true;
        QTest::newRow("IPv6 host") << QStringLiteral("http://[::1]:8080/clip.mp4") << true;
        // Letters outside ASCII are accepted as typed, in the host and in the path, without prior
        // encoding.
        QTest::newRow("non-ASCII") << QStringLiteral("https://b\u00fccher.example/caf\u00e9") << true;
        QTest::newRow("unclosed IPv6 host") << QStringLiteral("http://[::1") << false;
        QTest::newRow("unclosed bracket, path") << QStringLiteral("https://[broken/playlist?list=x") << false;
        QTest::newRow("no host") << QStringLiteral("http://") << false;
        // A path does not make up for a missing host: three slashes in a row leave the host empty.
        QTest::newRow("empty host, path") << QStringLiteral("https:///clip.mp4") << false;
        QTest::newRow("space in host") << QStringLiteral("https://exa mple.org/") << false;
        QTest::newRow("other scheme") << QStringLiteral("ftp://example.org/clip.mp4") << false;
        // The scheme is matched as written, in lower case, although URL schemes in general ignore
        // case.
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://example.org/") << false;
    }

    // Checks each text twice: alone, and behind a leading word as in pasted text. The second check
    // also shows that the plain word is dropped and that the address comes back unchanged. The row
    // with a space is left out there, since splitting would break it into two pieces that are no
    // longer the row's text.
    void readable_web_addresses() {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QCOMPARE(is_readable_web_address(text), readable);
        // Pasted or dropped text keeps the same rule (it is split at spaces first).
        if (!text.contains(QLatin1Char(' ')))
            QCOMPARE(addresses_in_text(QStringLiteral("word ") + text),
                     readable ? QStringList{text} : QStringList());
    }

    void display_lines_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("line");
        // The list id wins over the video id when both are present. It is cut to 20 characters:
        // PL, ten digits and the letters a to h.
        QTest::newRow("playlist id cut to 20")
            << QStringLiteral("https://www.youtube.com/watch?v=abc&list=PL0123456789abcdefghijKLMN&index=2")
            << QStringLiteral("\U0001F4CB PL0123456789abcdefgh");
        // A video id is cut to 11 characters, which drops the trailing xyz.
        QTest::newRow("video id") << QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQxyz&t=1")
                                  << QStringLiteral("[dQw4w9WgXcQ]");
        // The host does not matter here, and "v=" is found even as the tail of "nav=", so the
        // value menu is taken for an id.
        QTest::newRow("nav= counts") << QStringLiteral("https://example.org/page?nav=menu")
                                     << QStringLiteral("[menu]");
        QTest::newRow("vimeo digits")
            << QStringLiteral("https://vimeo.com/123456789") << QStringLiteral("[123456789]");
        QTest::newRow("vimeo trailing slash")
            << QStringLiteral("https://vimeo.com/123456789/") << QStringLiteral("[123456789]");
        // The query is not removed before the id is taken: nine digits plus "?h" make up the 11
        // characters shown.
        QTest::newRow("vimeo player") << QStringLiteral("https://player.vimeo.com/video/987654321?h=abcdef")
                                      << QStringLiteral("[987654321?h]");
        // The 17-letter id is cut to 15, so P and Q are lost.
        QTest::newRow("instagram") << QStringLiteral("https://www.instagram.com/reel/ABCDEFGHIJKLMNOPQ/")
                                   << QStringLiteral("[ABCDEFGHIJKLMNO]");
        // With no id to show, the line is the address itself, cut to its first 40 characters.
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

    // The expected forms are what Python's repr gives for the same strings. Single quotes are the
    // default, and double quotes are used when the text holds a single quote but no double one.
    void quoted_literals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << QStringLiteral("Song.mp3") << QStringLiteral("'Song.mp3'");
        QTest::newRow("single quote") << QStringLiteral("Don't.mp3") << QStringLiteral("\"Don't.mp3\"");
        // With both kinds present, single quotes enclose the text and just the inner single quote
        // is escaped.
        QTest::newRow("both quotes") << QStringLiteral("a'b\"c") << QStringLiteral("'a\\'b\"c'");
        QTest::newRow("backslash and tab") << QStringLiteral("a\\b\tc") << QStringLiteral("'a\\\\b\\tc'");
        QTest::newRow("non-ascii printable") << QStringLiteral("Café 🎵") << QStringLiteral("'Café 🎵'");
        QTest::newRow("control") << QStringLiteral("a\u0001b\u007f") << QStringLiteral("'a\\x01b\\x7f'");
        // Separators other than the plain space are escaped though they are not control
        // characters: two hex digits for U+00A0, four for U+2028.
        QTest::newRow("no-break space")
            << QStringLiteral("a\u00a0b\u2028") << QStringLiteral("'a\\xa0b\\u2028'");
    }

    void quoted_literals() {
        QFETCH(QString, name);
        QFETCH(QString, literal);
        QCOMPARE(quoted_literal(name), literal);
    }

    void failed_names() {
        QCOMPARE(failed_item_name(QStringLiteral("https://example.org/media/clip.mp4")),
                 QStringLiteral("clip.mp4"));
        // An address ending in a slash has an empty last part and gives an empty name; the
        // question mark is what an empty address gets.
        QCOMPARE(failed_item_name(QStringLiteral("https://example.org/dir/")), QString());
        QCOMPARE(failed_item_name(QString()), QStringLiteral("?"));
        // The 50-letter last part is cut to 40.
        QCOMPARE(failed_item_name(QStringLiteral("https://e.org/") + QString(50, QLatin1Char('x'))),
                 QString(40, QLatin1Char('x')));
    }
};

// The functions work on plain text, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestAddressText)
#include "test_address_text.moc"
