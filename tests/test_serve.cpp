// The home server from outside: the real program with --serve on a free loopback port, its API
// call by call, the answers to hostile requests, and what a stop, a kill and a restart leave.

#include <csignal>

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>
#include <sys/stat.h>

#include "core/serve/podcast_feed.h"
#include "fixtures/feeds.h"
#include "fixtures/media.h"
#include "fixtures/processes.h"
#include "fixtures/server.h"
#include "fixtures/service.h"
#include "fixtures/util.h"

using fixtures::Answer;
using fixtures::EventStream;
using fixtures::http_request;
using fixtures::raw_request;
using fixtures::Service;

namespace {

// Bytes of the partial files in the staging folders under `folder`.
qint64 partial_bytes(const QString& folder) {
    // The outer walk takes the direct children of `folder` whose names begin with the staging
    // prefix. The leading dot makes them hidden, so QDir::Hidden is needed to see them. With no
    // such folder the loop does not run and the sum is 0, so a test can poll this before a
    // download has begun.
    qint64 bytes = 0;
    QDirIterator it(folder, {QStringLiteral(".orvella-download-*")}, QDir::Dirs | QDir::Hidden);
    while (it.hasNext()) {
        // Files at any depth of a staging folder count. While a download runs the sum is a
        // snapshot: two calls in a row may differ.
        QDirIterator files(it.next(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            bytes += QFileInfo(files.next()).size();
    }
    return bytes;
}

// What is in a folder and its subfolders, with sizes: to see that nothing changed.
QStringList tree(const QString& folder) {
    // Folders are entries too, so an empty folder that appears or goes shows as a difference.
    // Hidden entries must be listed because the service keeps its settings below `.config` in the
    // home. What is compared is path and size, not content.
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".lock")))
            continue; // held for a moment by every writer of the history
        // A file `/h/a` of 12 bytes becomes the entry "/h/a 12", so a new name, a lost name and a
        // changed length each make the lists differ.
        entries << path + QLatin1Char(' ') + QString::number(QFileInfo(path).size());
    }
    // QDirIterator promises no order; without the sort two walks of the same tree could compare as
    // different.
    entries.sort();
    return entries;
}

// Gives the smallest body for adding to the queue, {"urls":[...]}. A test that needs another field
// inserts it into the returned object, as the playlist test does with `playlist_items`.
QJsonObject urls_body(const QStringList& urls) {
    QJsonObject o;
    o.insert(QStringLiteral("urls"), QJsonArray::fromStringList(urls));
    return o;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot named with `_data`
// fills the table whose rows the slot of the same name then runs through. The service is a
// separate process, so its effects are polled with the QTRY macros. The tests give their service a
// temporary home of its own, except the table of hostile requests, whose rows share one.
class TestServe : public QObject {
    Q_OBJECT

    QTemporaryDir _media;
    // Created in initTestCase, as it serves the folder of `_media`. Declared after that folder, it
    // is destroyed before the folder is deleted.
    std::unique_ptr<fixtures::MediaServer> _server;
    QTemporaryDir _shared_home;
    // Empty until the first row of hostile_requests_change_nothing runs; that row also sets
    // `_done_id`, the queue id of the finished item. Its home is declared before it and so
    // outlives it.
    std::unique_ptr<Service> _shared;
    QString _done_id;

    // Needs the server that initTestCase makes. The addresses of feeds and their entries do not
    // come from here: those tests run a MediaServer of their own on a folder that grows.
    QString url(const QString& path) const { return _server->url(path); }

    // The furthest byte a range request of the slow path `name` started from (0: none).
    qint64 resumed_from(const QString& name) const {
        // The media server lists the range requests it got, one per line, over all tests so far. A
        // caller must therefore use a file name no other test downloads, or it would read that
        // test's resumes as its own.
        const QByteArray ranges = raw_request(_server->port(), http_request("GET", "/_ranges")).body;
        qint64 at = 0;
        for (const QByteArray& line : ranges.split('\n')) {
            // The line "/slow/term.mp4 bytes=51200-" gives 51200: the text after the first "=" is
            // cut at the "-". A name that itself holds a "=" would break this cut. Of several
            // requests the largest start wins.
            if (line.startsWith(QByteArray("/slow/" + name.toUtf8() + " bytes=")))
                at = std::max(at, line.mid(line.indexOf('=') + 1).split('-').value(0).toLongLong());
        }
        return at;
    }

    // A session cookie from signing in the way the page does.
    static QByteArray sign_in(const Service& s) {
        // The custom header is required, as the service answers a sign-in without it with 403. The
        // token is pasted into the JSON without escaping, which works as long as it holds no quote
        // or backslash.
        const Answer a = raw_request(s.port, http_request("POST", "/api/session", {"X-Orvella-Request: 1"},
                                                          "{\"token\":\"" + s.token() + "\"}"));
        // Set-Cookie holds "name=value; attribute; ...". The part before the first semicolon is
        // what a client sends back in its Cookie header.
        return a.header("Set-Cookie").split(';').first();
    }

private slots:
    // Runs once before the tests. When a check in here fails, Qt Test runs none of them, so they
    // can use `_server` without testing the pointer.
    void initTestCase() {
        // Two seconds of video make a small file for the tests that need a download to finish
        // quickly.
        QVERIFY(fixtures::make_video(_media.filePath(QStringLiteral("clip.mp4")), 2.0));
        // The long clip is for downloads that must be caught halfway. The tests that do so copy it
        // under a name of their own, into the folder the server is already serving.
        QVERIFY(fixtures::make_video(_media.filePath(QStringLiteral("long.mp4")), 30.0, QString(),
                                     QStringLiteral("320x240"), 25));
        _server = std::make_unique<fixtures::MediaServer>(_media.path());
        QVERIFY(_server->ok());
    }
    // Ends the shared service if a row created one. When other tests were picked on the command
    // line the pointer is empty, and reset() does nothing.
    void cleanupTestCase() { _shared.reset(); }

    // ---- the API, call by call ----

    void queue_runs_to_done_through_the_events_stream() {
        // The home is declared before the Service, so it is deleted after the Service is
        // destroyed. The other tests keep this order; turned round, the folder would go while the
        // service may still use it.
        QTemporaryDir home;
        Service s(home.path());
        QVERIFY(s.start());
        QCOMPARE(s.call("GET", "/api/queue").status, 200);
        QVERIFY(s.queue().isEmpty());
        // Opened before anything is added, so that short states such as "downloading" are
        // collected as they pass. Polling the queue could miss them.
        EventStream events;
        QVERIFY(events.open(s.port, s.bearer()));
        QTRY_VERIFY_WITH_TIMEOUT(!events.events.isEmpty(), 10000);
        // A new stream opens with a "queue" event although nothing has changed yet. Waiting for it
        // shows that the stream is live before the add below.
        QCOMPARE(events.events.first().first, QByteArray("queue"));
        QVERIFY(events.head.contains("text/event-stream"));

        const QString clip = url(QStringLiteral("clip.mp4"));
        const Answer added = s.call("POST", "/api/queue", urls_body({clip}));
        QCOMPARE(added.status, 201);
        // The answer lists the ids of the added items. One address was sent, so the first is the
        // clip's; it is used at the end to remove the item.
        const QString id = added.json().value(QStringLiteral("ids")).toArray().first().toString();
        QVERIFY(!id.isEmpty());
        // Added to an idle queue, it starts at once, unattended.
        QTRY_VERIFY_WITH_TIMEOUT(events.saw(clip, QStringLiteral("done")), 120000);
        // Asked after "done" was seen: the events gathered on the way are kept, so the earlier
        // state can still be looked up.
        QVERIFY(events.saw(clip, QStringLiteral("downloading")));
        QVERIFY(QFileInfo(s.videos() + QStringLiteral("/clip.mp4")).size() > 0);

        // The history has the record with the fields of the file, and its file by id.
        QTRY_VERIFY_WITH_TIMEOUT(
            !s.call("GET", "/api/history").json().value(QStringLiteral("records")).toArray().isEmpty(),
            10000);
        // The record may land after the "done" event, hence the wait above. Both filters are given
        // at once, and the clip has to pass both. Were the list empty, first() would yield an
        // undefined value, the object would be empty and the comparisons below would fail.
        const QJsonObject record = s.call("GET", "/api/history?q=clip&type=video")
                                       .json()
                                       .value(QStringLiteral("records"))
                                       .toArray()
                                       .first()
                                       .toObject();
        QCOMPARE(record.value(QStringLiteral("url")).toString(), clip);
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        QVERIFY(record.value(QStringLiteral("file")).toBool());
        // The key is passed as the message, so a failure names the missing field.
        for (const char* key : {"filepath", "filename", "filesize_bytes", "container", "timestamp", "id"})
            QVERIFY2(record.contains(QLatin1String(key)), key);
        // These two queries are the counterpart of the one above: a service that ignored `q` or
        // `type` would have passed there, but would return the clip here.
        QVERIFY(s.call("GET", "/api/history?q=nothing-like-it")
                    .json()
                    .value(QStringLiteral("records"))
                    .toArray()
                    .isEmpty());
        QVERIFY(s.call("GET", "/api/history?type=audio")
                    .json()
                    .value(QStringLiteral("records"))
                    .toArray()
                    .isEmpty());

        // The file on disk is the reference for the whole answer and for each range below.
        const QByteArray file = fixtures::read_bytes(s.videos() + QStringLiteral("/clip.mp4"));
        // A file is asked for by the id of its history record; its path is not part of the
        // request.
        const QByteArray target = "/api/files/" + record.value(QStringLiteral("id")).toString().toUtf8();
        const Answer whole = s.call("GET", target);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.body, file);
        QCOMPARE(whole.header("Content-Type"), QByteArray("video/mp4"));
        QCOMPARE(whole.header("Accept-Ranges"), QByteArray("bytes"));
        // The sandbox directive makes a browser open the file as a document cut off from the
        // service's origin, so a downloaded page could not act with the user's session.
        QVERIFY(whole.header("Content-Security-Policy").contains("sandbox"));
        // Both ends of a byte range are inclusive: 100-199 is 100 bytes, the same as mid(100,
        // 100). The header is given by hand, beside the bearer line that `call` would otherwise
        // supply.
        const Answer part =
            raw_request(s.port, http_request("GET", target, {s.bearer(), "Range: bytes=100-199"}));
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body, file.mid(100, 100));
        QCOMPARE(part.header("Content-Range"), "bytes 100-199/" + QByteArray::number(file.size()));
        // A range without a start counts from the end: "-10" asks for the last ten bytes, not for
        // bytes 0 to 10.
        const Answer tail =
            raw_request(s.port, http_request("GET", target, {s.bearer(), "Range: bytes=-10"}));
        QCOMPARE(tail.status, 206);
        QCOMPARE(tail.body, file.right(10));
        // The start lies beyond the end of the small clip, so there is no byte to send, and the
        // answer is 416 and not an empty 206.
        const Answer outside =
            raw_request(s.port, http_request("GET", target, {s.bearer(), "Range: bytes=999999999-"}));
        QCOMPARE(outside.status, 416);
        QVERIFY(s.call("GET", target + "?download=1").header("Content-Disposition").startsWith("attachment"));

        // Removing takes it out of the queue (the file stays), a second time there is none.
        QCOMPARE(s.call("DELETE", "/api/queue/" + id.toUtf8()).status, 200);
        QVERIFY(s.queue().isEmpty());
        // The queue itself is already empty at this point, but the event travels over its own
        // connection and may arrive later, so it is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(events.events.cbegin(), events.events.cend(),
                                             [&](const auto& e) { return e.first == "removed"; }),
                                 10000);
        QCOMPARE(s.call("DELETE", "/api/queue/" + id.toUtf8()).status, 404);
        QVERIFY(QFileInfo::exists(s.videos() + QStringLiteral("/clip.mp4")));
        // Nothing to start in an empty queue.
        QCOMPARE(s.call("POST", "/api/start").status, 409);
        // Cancelling with nothing to cancel counts as success, unlike starting with nothing to
        // start.
        QCOMPARE(s.call("POST", "/api/cancel").status, 200);
        QCOMPARE(s.stop(), 0);
    }

    // Follows an item that cannot succeed. It stays in the queue as "failed" with the reason and a
    // line of text for the user, and it can be run again by its id or by a general start. The file
    // stays missing, so every run ends in the same state.
    void failed_items_carry_their_hint_and_retry() {
        QTemporaryDir home;
        Service s(home.path());
        QVERIFY(s.start());
        // The server is running but has no such file, so the failure is a real 404 answer and not
        // a refused connection. The error text is checked for that number.
        const QString gone = url(QStringLiteral("no-such-file.mp4"));
        QCOMPARE(s.call("POST", "/api/queue", urls_body({gone})).status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(s.state_of(gone), QStringLiteral("failed"), 60000);
        const QJsonObject item = s.item(gone);
        QVERIFY(item.value(QStringLiteral("error")).toString().contains(QLatin1String("404")));
        QVERIFY(!item.value(QStringLiteral("line")).toString().isEmpty());
        EventStream events;
        QVERIFY(events.open(s.port, s.bearer()));
        QTRY_VERIFY_WITH_TIMEOUT(!events.events.isEmpty(), 10000); // the stream runs before the retry
        QCOMPARE(
            s.call("POST", "/api/queue/" + item.value(QStringLiteral("id")).toString().toUtf8() + "/retry")
                .status,
            200);
        QTRY_VERIFY_WITH_TIMEOUT(events.saw(gone, QStringLiteral("failed")), 60000);
        // Either state is proof that the item was taken up again. Asking for one of them alone
        // would tie the test to how quickly the queue moves on.
        QVERIFY(events.saw(gone, QStringLiteral("waiting")) ||
                events.saw(gone, QStringLiteral("downloading")));
        // An id that no item has gives 404, so a caller can tell a vanished item from a retry that
        // was accepted.
        QCOMPARE(s.call("POST", "/api/queue/999999/retry").status, 404);
        // Start runs the failed one again when nothing else waits.
        QCOMPARE(s.call("POST", "/api/start").status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(s.state_of(gone), QStringLiteral("failed"), 60000);
    }

    void bad_requests_are_refused_with_their_reason_data() {
        // The expected status is 400 for every row, so the table holds just the body. The rows
        // from "unknown preset" to "entries as a word" carry a well-formed address, which leaves
        // the tested field as the cause of the refusal. The address is on loopback, so a body
        // accepted by mistake would not reach another machine.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no address") << QByteArray("{\"urls\":[]}");
        QTest::newRow("not a web address") << QByteArray("{\"urls\":[\"file:///etc/passwd\"]}");
        QTest::newRow("unknown preset")
            << QByteArray("{\"urls\":[\"http://127.0.0.1:9/a\"],\"preset\":\"nope\"}");
        // Joined to the download folder, this template would put the file two levels above it. The
        // next row gets out of the folder in the other way, with an absolute path.
        QTest::newRow("template leaves the folder")
            << QByteArray("{\"urls\":[\"http://127.0.0.1:9/a\"],\"name_template\":\"../../%(title)s\"}");
        QTest::newRow("absolute template")
            << QByteArray("{\"urls\":[\"http://127.0.0.1:9/a\"],\"name_template\":\"/tmp/%(title)s\"}");
        // The value begins with dashes, so on the command line of a download program it would read
        // as an option and not as a format.
        QTest::newRow("format as an option")
            << QByteArray("{\"urls\":[\"http://127.0.0.1:9/a\"],\"format_id\":\"--exec x\"}");
        QTest::newRow("entries as a word")
            << QByteArray("{\"urls\":[\"http://127.0.0.1:9/a\"],\"playlist_items\":\"all; rm\"}");
        // Valid JSON, but with an array at the top, so there is no `urls` field to look for at
        // all.
        QTest::newRow("not an object") << QByteArray("[1,2]");
    }
    void bad_requests_are_refused_with_their_reason() {
        QFETCH(QByteArray, body);
        QTemporaryDir home;
        // A fresh service for each row: an item let in by one row could otherwise spoil the check
        // for an empty queue in the next.
        Service s(home.path());
        QVERIFY(s.start());
        // The body is sent as raw bytes because `call` is used with JSON objects, and one row is
        // not an object.
        const Answer a = raw_request(s.port, http_request("POST", "/api/queue", {s.bearer()}, body));
        QCOMPARE(a.status, 400);
        QVERIFY(!a.json().value(QStringLiteral("error")).toString().isEmpty());
        // A refusal has to be complete. A body whose address is fine but whose preset is not must
        // not leave the address in the queue.
        QVERIFY(s.queue().isEmpty());
    }

    // Follows one subscription through its life: of three entries the newest is fetched, a fourth
    // is found by a check, and after the removal neither the API nor the file on disk knows the
    // feed.
    void subscriptions_are_followed_checked_and_removed() {
        QTemporaryDir home;
        QTemporaryDir feed_dir;
        fixtures::MediaServer feeds(feed_dir.path());
        QVERIFY(feeds.ok());
        // The title holds markup on purpose. It has to come back through the API exactly as
        // written, neither escaped nor stripped.
        fixtures::GrowingFeed feed(feed_dir.path(), QStringLiteral("A <b>feed</b>"), feeds.url(QString()));
        // Three entries, so that asking for the latest one has two to leave out.
        QVERIFY(feed.grow(3));
        Service s(home.path());
        QVERIFY(s.start());
        QJsonObject body;
        body.insert(QStringLiteral("url"), feed.url());
        body.insert(QStringLiteral("latest"), 1);
        const Answer added = s.call("POST", "/api/subscriptions", body);
        // 202 means accepted, not finished: the id is known at once, but the subscription is
        // listed later, which is why the list is polled below for up to a minute.
        QCOMPARE(added.status, 202);
        const QByteArray id = added.json().value(QStringLiteral("id")).toString().toUtf8();
        QTRY_COMPARE_WITH_TIMEOUT(s.call("GET", "/api/subscriptions")
                                      .json()
                                      .value(QStringLiteral("subscriptions"))
                                      .toArray()
                                      .size(),
                                  1, 60000);
        const QJsonObject sub = s.call("GET", "/api/subscriptions")
                                    .json()
                                    .value(QStringLiteral("subscriptions"))
                                    .toArray()
                                    .first()
                                    .toObject();
        QCOMPARE(sub.value(QStringLiteral("id")).toString().toUtf8(), id);
        QCOMPARE(sub.value(QStringLiteral("title")).toString(), QStringLiteral("A <b>feed</b>"));
        // The newest entry only is queued, and downloads unattended.
        const QString newest = feeds.url(feed.file(3));
        QTRY_COMPARE_WITH_TIMEOUT(s.state_of(newest), QStringLiteral("done"), 120000);
        // One item means that entries 1 and 2, older than the one asked for, were not queued.
        QCOMPARE(s.queue().size(), 1);
        // The same body again names a feed that is already followed. It is a conflict, not a
        // second subscription.
        QCOMPARE(s.call("POST", "/api/subscriptions", body).status, 409);
        // A new entry is found by the next check.
        QVERIFY(feed.grow(1));
        // The check is also answered before it has run. Its result is seen in the queue, where
        // entry 4 turns up and finishes.
        QCOMPARE(s.call("POST", "/api/subscriptions/check").status, 202);
        QTRY_COMPARE_WITH_TIMEOUT(s.state_of(feeds.url(feed.file(4))), QStringLiteral("done"), 120000);
        // Two items are entries 3 and 4. The check has not fetched the two older ones that were
        // passed over at the start.
        QCOMPARE(s.queue().size(), 2);
        QCOMPARE(s.call("DELETE", "/api/subscriptions/" + id).status, 200);
        QCOMPARE(s.call("DELETE", "/api/subscriptions/" + id).status, 404);
        QVERIFY(s.call("GET", "/api/subscriptions")
                    .json()
                    .value(QStringLiteral("subscriptions"))
                    .toArray()
                    .isEmpty());
        // The service is stopped before its file is read, so the check sees what a next start
        // would load.
        QCOMPARE(s.stop(), 0);
        QVERIFY(!fixtures::read_bytes(s.config() + QStringLiteral("/subscriptions.json"))
                     .contains(feed.url().toUtf8()));
    }

    // Takes a podcast feed from creation to a change of its key: the address is read without the
    // API token, the XML is parsed, each enclosure is fetched whole and in part, a list of wrong
    // requests is refused, and switching the feed off and on replaces the key.
    void a_podcast_feed_offers_the_subscriptions_episodes_by_its_own_secret() {
        QTemporaryDir home;
        QTemporaryDir feed_dir;
        fixtures::MediaServer feeds(feed_dir.path());
        QVERIFY(feeds.ok());
        // The ampersand and the tags have to be escaped in the XML. The parser below must give
        // back this very text.
        const QString title = QStringLiteral("Talk & <b>more</b>");
        fixtures::GrowingFeed feed(feed_dir.path(), title, feeds.url(QString()), QStringLiteral("talk.xml"));
        QVERIFY(feed.grow(2));
        Service s(home.path());
        QVERIFY(s.start());
        // A download of its own: in the history, but never part of the feed.
        const QString clip = url(QStringLiteral("clip.mp4"));
        QCOMPARE(s.call("POST", "/api/queue", urls_body({clip})).status, 201);
        QJsonObject body;
        body.insert(QStringLiteral("url"), feed.url());
        body.insert(QStringLiteral("latest"), 2);
        body.insert(QStringLiteral("podcast"), true);
        const Answer added = s.call("POST", "/api/subscriptions", body);
        QCOMPARE(added.status, 202);
        const QByteArray id = added.json().value(QStringLiteral("id")).toString().toUtf8();
        // All three downloads have to be done before the feed and the history are read; otherwise
        // the feed might list fewer than two episodes or the clip might have no record yet.
        for (int n = 1; n <= 2; ++n)
            QTRY_COMPARE_WITH_TIMEOUT(s.state_of(feeds.url(feed.file(n))), QStringLiteral("done"), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(s.state_of(clip), QStringLiteral("done"), 120000);

        const QJsonObject sub = s.call("GET", "/api/subscriptions")
                                    .json()
                                    .value(QStringLiteral("subscriptions"))
                                    .toArray()
                                    .first()
                                    .toObject();
        QVERIFY(sub.value(QStringLiteral("podcast")).toBool());
        // The address in the API is a path with a key and has no host. The host comes in when a
        // client asks for the feed.
        const QByteArray address = sub.value(QStringLiteral("feed")).toString().toUtf8();
        QVERIFY2(address.startsWith(QByteArray("/feeds/" + id + ".xml?key=")), address.constData());
        // The 4 is the length of "key=". The key runs to the end of the address, so nothing has to
        // be cut off behind it.
        const QByteArray key = address.mid(address.indexOf("key=") + 4);
        QVERIFY(key.size() >= 40);
        // The key must differ from the API token: a feed address is handed to other apps, and
        // whoever holds it must not be able to use the API with it.
        QVERIFY(key != s.token());
        // The key is stored with the subscription. This is also the counterpart of the later check
        // that it is gone from the file: it shows that the search finds a key that is there.
        QVERIFY(fixtures::read_bytes(s.config() + QStringLiteral("/subscriptions.json")).contains(key));

        // Read as a podcast app does: no token, no cookie, the secret in the address, the port in Host.
        const Answer rss = raw_request(
            s.port, http_request("GET", address)
                        .replace("Host: 127.0.0.1\r\n",
                                 QByteArray("Host: 127.0.0.1:" + QByteArray::number(s.port) + "\r\n")));
        QCOMPARE(rss.status, 200);
        QVERIFY(rss.header("Content-Type").startsWith("application/rss+xml"));
        QXmlStreamReader xml(rss.body);
        QString channel;
        struct Item {
            QString title, url, type, guid, date;
            // Starts at -1, which no body size can equal, so an item without an enclosure fails
            // the comparison of lengths below.
            qint64 length = -1;
        };
        QList<Item> items;
        // Walks the start tags and sorts them by position. A title before the first item is the
        // channel's, a title after it belongs to the latest item. The test for an empty `channel`
        // keeps a second title in the head of the feed from replacing the first.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("rss")) {
                QCOMPARE(xml.attributes().value(QLatin1String("version")).toString(), QStringLiteral("2.0"));
            } else if (xml.name() == QLatin1String("title") && items.isEmpty() && channel.isEmpty()) {
                channel = xml.readElementText();
            } else if (xml.name() == QLatin1String("item")) {
                items.append(Item());
            } else if (!items.isEmpty() && xml.name() == QLatin1String("title")) {
                items.last().title = xml.readElementText();
            } else if (!items.isEmpty() && xml.name() == QLatin1String("enclosure")) {
                items.last().url = xml.attributes().value(QLatin1String("url")).toString();
                items.last().type = xml.attributes().value(QLatin1String("type")).toString();
                items.last().length = xml.attributes().value(QLatin1String("length")).toLongLong();
            } else if (!items.isEmpty() && xml.name() == QLatin1String("guid")) {
                items.last().guid = xml.readElementText();
            } else if (!items.isEmpty() && xml.name() == QLatin1String("pubDate")) {
                items.last().date = xml.readElementText();
            }
        }
        // Has to come after the loop: atEnd() is also true once the parser has met an error, so
        // broken XML would otherwise look like a feed that is merely short.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(channel, title);
        // The history holds three downloads by now. Two items mean that the clip, which no
        // subscription brought, was left out.
        QCOMPARE(items.size(), 2);
        QVERIFY(items.at(0).guid != items.at(1).guid);
        QByteArray enclosure;
        // std::as_const keeps the range loop from detaching the shared list, which would copy it.
        for (const Item& item : std::as_const(items)) {
            QVERIFY2(item.title.startsWith(QLatin1String("talk-entry-")), qPrintable(item.title));
            QCOMPARE(item.type, QStringLiteral("audio/mpeg"));
            QVERIFY(!item.guid.isEmpty());
            // "Sun, 03 Jan 2027 11:07:33 +0000", as podcast apps read it.
            QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} "
                                                       "\\d{2}:\\d{2}:\\d{2} \\+0000$"))
                         .match(item.date)
                         .hasMatch(),
                     qPrintable(item.date));
            // The pattern checks the shape, this line checks the value: "Sun, 32 Jan 2027 11:07:33
            // +0000" would match the pattern but is no date.
            QVERIFY(QDateTime::fromString(item.date, Qt::RFC2822Date).isValid());
            // The file by its record, on the address the app reached, with the feed's secret.
            const QUrl at(item.url);
            QCOMPARE(at.host(), QStringLiteral("127.0.0.1"));
            // The request for the feed named this port in its Host header. An enclosure without it
            // would send the app to the default port of HTTP, where the service does not listen.
            QCOMPARE(at.port(), s.port);
            QVERIFY(
                at.path().startsWith(QLatin1String("/feeds/") + QString::fromUtf8(id) + QLatin1Char('/')));
            QVERIFY(at.path().endsWith(QLatin1String(".mp3")));
            // Drops scheme, host and port and keeps the encoded path with its query, the form that
            // belongs in a request line.
            const QByteArray target = at.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
            // No bearer and no cookie are sent: the key in the address is enough for the episode,
            // as it is for the feed.
            const Answer whole = raw_request(s.port, http_request("GET", target));
            QCOMPARE(whole.status, 200);
            // The length stated in the feed must be the true size of the file, since an app may
            // rely on it for progress or for ranges.
            QCOMPARE(whole.body.size(), item.length);
            const Answer part = raw_request(s.port, http_request("GET", target, {"Range: bytes=10-19"}));
            QCOMPARE(part.status, 206);
            QCOMPARE(part.body, whole.body.mid(10, 10));
            QCOMPARE(part.header("Content-Range"), "bytes 10-19/" + QByteArray::number(item.length));
            // Keeps the address of the last episode for the refusals below and for the check after
            // the feed is switched off.
            enclosure = target;
        }

        // Every wrong way in gets the answer of a feed that does not exist, and nothing of it.
        const QByteArray clip_record = s.call("GET", "/api/history?q=clip")
                                           .json()
                                           .value(QStringLiteral("records"))
                                           .toArray()
                                           .first()
                                           .toObject()
                                           .value(QStringLiteral("id"))
                                           .toString()
                                           .toUtf8();
        // Without this check an empty id would turn the row "another record through the feed" into
        // a request for a nameless file, and its 404 would prove nothing.
        QVERIFY(!clip_record.isEmpty());
        QByteArray wrong = key;
        // Writing to `wrong` detaches it from `key`, which stays as it was. The swap gives a
        // different first character whatever it was, A becoming B and anything else becoming A.
        // The length stays the same, so the content alone is wrong.
        wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
        // Cut at the question mark, so that the row with a wrong key can append a query of its
        // own.
        const QByteArray enclosure_path = enclosure.left(enclosure.indexOf('?'));
        // In each row the first string is "METHOD TARGET" and any further strings are header
        // lines. The target must hold no space, since the loop splits the first string at spaces.
        const QList<QPair<const char*, QList<QByteArray>>> refused = {
            {"a wrong key", {"GET /feeds/" + id + ".xml?key=" + wrong}},
            {"no key", {"GET /feeds/" + id + ".xml"}},
            {"the API token as key", {"GET /feeds/" + id + ".xml?key=" + s.token()}},
            {"the API token as bearer", {"GET /feeds/" + id + ".xml", s.bearer()}},
            {"the enclosure with a wrong key", {"GET " + enclosure_path + "?key=" + wrong}},
            {"another record through the feed", {"GET /feeds/" + id + "/" + clip_record + ".mp4?key=" + key}},
            {"a path out of the feed", {"GET /feeds/" + id + "/..%2F..%2Fapi%2Fqueue?key=" + key}},
            {"a path in the address", {"GET /feeds/" + id + "/%2Fetc%2Fpasswd?key=" + key}},
            {"another subscription's id", {"GET /feeds/0123456789abcdef.xml?key=" + key}},
            {"a change", {"POST /feeds/" + id + ".xml?key=" + key}},
        };
        for (const auto& [name, lines] : refused) {
            const QList<QByteArray> words = lines.first().split(' ');
            const Answer a = raw_request(s.port, http_request(words.at(0), words.at(1), lines.mid(1)));
            // Both codes are accepted, as the POST row may be refused for its method and not for
            // its address. The message names the row that failed.
            QVERIFY2(a.status == 404 || a.status == 405, name);
            // The texts looked for are the key, the titles and "ID3", the mark at the start of
            // many MP3 files, so a leaked episode is noticed as well as a leaked feed.
            QVERIFY2(!a.body.contains(key) && !a.body.contains("talk") && !a.body.contains("Talk") &&
                         !a.body.contains("ID3"),
                     name);
        }

        // Off, the address is gone; on again, the feed has a new secret.
        QJsonObject off;
        // A POST to the subscription's own path changes the fields that it names. Here that is
        // `podcast` alone, and the subscription stays.
        off.insert(QStringLiteral("podcast"), false);
        QCOMPARE(s.call("POST", "/api/subscriptions/" + id, off).status, 200);
        QCOMPARE(raw_request(s.port, http_request("GET", address)).status, 404);
        QCOMPARE(raw_request(s.port, http_request("GET", enclosure)).status, 404);
        // Switching off erases the key from disk and does not just hide the feed; otherwise
        // switching it on again could bring the old address back to life.
        QVERIFY(!fixtures::read_bytes(s.config() + QStringLiteral("/subscriptions.json")).contains(key));
        QJsonObject on;
        on.insert(QStringLiteral("podcast"), true);
        QCOMPARE(s.call("POST", "/api/subscriptions/" + id, on).status, 200);
        const QByteArray again = s.call("GET", "/api/subscriptions")
                                     .json()
                                     .value(QStringLiteral("subscriptions"))
                                     .toArray()
                                     .first()
                                     .toObject()
                                     .value(QStringLiteral("feed"))
                                     .toString()
                                     .toUtf8();
        // A new key means that an address given away earlier stays dead after the feed is back.
        QVERIFY(!again.isEmpty() && again != address);
        QCOMPARE(raw_request(s.port, http_request("GET", again)).status, 200);
        QJsonObject bad;
        // The string "yes" is not a boolean. It is refused with 400 and not read as true.
        bad.insert(QStringLiteral("podcast"), QStringLiteral("yes"));
        QCOMPARE(s.call("POST", "/api/subscriptions/" + id, bad).status, 400);
        // The body is valid here, so the 404 comes from the unknown id.
        QCOMPARE(s.call("POST", "/api/subscriptions/0123456789abcdef", on).status, 404);
        QCOMPARE(s.stop(), 0);
    }

    void feed_text_from_sites_stays_well_formed_data() {
        // `title` is the text as a site gives it, `shown` is what an XML parser must read back.
        // The two differ where XML 1.0 does not allow a character at all, since escaping does not
        // help there.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        // "]]>" closes a CDATA section and may not stand bare in XML text, so it breaks feeds that
        // wrap their titles in CDATA or escape nothing but "<" and "&".
        QTest::newRow("markup") << QStringLiteral("<script>x</script> & ]]>")
                                << QStringLiteral("<script>x</script> & ]]>");
        // U+0001 and U+001B are forbidden in XML 1.0 and have to be dropped, while the tab is
        // allowed and must stay: "a", "b" and "c" close up and the tab before "d" is kept.
        QTest::newRow("control characters")
            << QStringLiteral("a\u0001b\u001bc\td") << QStringLiteral("abc\td");
        // U+FFFE is not a character and may not appear in XML. It is replaced by U+FFFD, not
        // dropped, so the title shows that something stood there.
        QTest::newRow("not characters") << QStringLiteral("a\uFFFEb") << QStringLiteral("a\uFFFDb");
        // In a QString this character is a pair of surrogates. A filter that judged each half
        // alone would destroy it, so the row demands that the pair comes through whole.
        QTest::newRow("beyond the first plane")
            << QStringLiteral("\U0001F3B5 music") << QStringLiteral("\U0001F3B5 music");
    }
    // The feed's text comes from the sites: whatever it holds, the feed parses, and says it as text.
    void feed_text_from_sites_stays_well_formed() {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        orvella::Subscription sub;
        // The "&" in the address has to be escaped in the XML too; the link is compared with this
        // string after parsing.
        sub.url = QStringLiteral("https://example.org/c?a=1&b=2");
        sub.title = title;
        // Has to come before `sub.feed_key` is read below, where it is passed to the feed and
        // expected in the enclosure.
        orvella::set_podcast(sub, true);
        orvella::PodcastEpisode episode;
        episode.record_id = QStringLiteral("abc-1");
        episode.title = title;
        // Neither the folder nor the name of this path is in the expected enclosure, which is made
        // of the record id and ".mp3". A feed must not tell where files lie on the disk.
        episode.path = QStringLiteral("/x/e.mp3");
        episode.size = 5;
        // Second 0 of Unix time gives a date that is known in advance, so the text of pubDate can
        // be compared literally.
        episode.time = 0;
        episode.type = "audio/mpeg";
        const QByteArray rss =
            orvella::podcast_rss(sub, {episode}, QStringLiteral("http://h:1"),
                                 QStringLiteral("/feeds/0123456789abcdef.xml"), sub.feed_key);
        QXmlStreamReader xml(rss);
        QStringList titles;
        QString link;
        QString enclosure;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("title"))
                titles << xml.readElementText();
            else if (xml.name() == QLatin1String("link"))
                link = xml.readElementText();
            else if (xml.name() == QLatin1String("enclosure"))
                enclosure = xml.attributes().value(QLatin1String("url")).toString();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // The same title was given to the channel and to the episode, so the text is checked in
        // both places.
        QCOMPARE(titles, QStringList({shown, shown}));
        QCOMPARE(link, sub.url);
        // The address is the base, the feed's path without ".xml", the record id with its ending,
        // and the key.
        QCOMPARE(enclosure,
                 QStringLiteral("http://h:1/feeds/0123456789abcdef/abc-1.mp3?key=") + sub.feed_key);
        // Checks the expectation itself: Qt reads this text as second 0, so the literal searched
        // for in the next line is the right one for `episode.time`.
        QCOMPARE(QDateTime::fromString(QStringLiteral("Thu, 01 Jan 1970 00:00:00 +0000"), Qt::RFC2822Date)
                     .toSecsSinceEpoch(),
                 0);
        QVERIFY(rss.contains("<pubDate>Thu, 01 Jan 1970 00:00:00 +0000</pubDate>"));
    }

    // A second run of the program in the same home must not check the feeds itself while a service
    // owns the files. It passes the request on, says so and ends, and the service does the work.
    void check_subscriptions_is_handed_to_the_running_service() {
        QTemporaryDir home;
        QTemporaryDir feed_dir;
        fixtures::MediaServer feeds(feed_dir.path());
        QVERIFY(feeds.ok());
        fixtures::GrowingFeed feed(feed_dir.path(), QStringLiteral("Handed"), feeds.url(QString()),
                                   QStringLiteral("handed.xml"));
        QVERIFY(feed.grow(1));
        Service s(home.path());
        QVERIFY(s.start());
        QJsonObject body;
        body.insert(QStringLiteral("url"), feed.url());
        body.insert(QStringLiteral("latest"), 1);
        QCOMPARE(s.call("POST", "/api/subscriptions", body).status, 202);
        // Entry 1 has to be finished before the feed grows, so that entry 2 is new to the service
        // when the check is handed over.
        QTRY_COMPARE_WITH_TIMEOUT(s.state_of(feeds.url(feed.file(1))), QStringLiteral("done"), 120000);
        QVERIFY(feed.grow(1));
        QProcess check;
        // The environment of the service gives the second process the same home; with another one
        // it would find no running service.
        check.setProcessEnvironment(s.environment());
        check.start(QStringLiteral(ORVELLA_PROGRAM), {QStringLiteral("--check-subscriptions")});
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(check.exitCode(), 0);
        QCOMPARE(check.readAllStandardOutput().trimmed(),
                 QByteArray("The running home server checks the subscriptions."));
        // The service found the new entry and downloads it, as its own check would.
        QTRY_COMPARE_WITH_TIMEOUT(s.state_of(feeds.url(feed.file(2))), QStringLiteral("done"), 120000);
        QCOMPARE(s.stop(), 0);
    }

    void queue_ids_stay_the_same_across_a_restart() {
        QTemporaryDir home;
        Service s(home.path());
        // A queue file as earlier versions wrote it: no ids.
        QVERIFY(QDir().mkpath(s.config()));
        // Nothing is downloaded from this address: the item is written as failed already and
        // serves to show that an item without an id gets one and keeps it.
        const QString old = QStringLiteral("http://127.0.0.1:9/old.mp4");
        // The file has to be in place before the first start, because it is what the service loads
        // its queue from. An empty result from write_file is taken as a failed write.
        QVERIFY(!fixtures::write_file(s.config() + QStringLiteral("/queue.json"),
                                      "{\"version\":1,\"items\":[{\"url\":\"" + old.toUtf8() +
                                          "\",\"state\":\"failed\",\"percent\":0,\"error\":\"ERROR: gone\","
                                          "\"files\":[],\"added\":5}]}")
                     .isEmpty());
        QVERIFY(s.start());
        const QString gone = url(QStringLiteral("no-such-file.mp4"));
        const QString other = url(QStringLiteral("no-such-other.mp4"));
        QCOMPARE(s.call("POST", "/api/queue", urls_body({gone, other})).status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(s.state_of(gone), QStringLiteral("failed"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(s.state_of(other), QStringLiteral("failed"), 60000);
        // Maps each address to its id, so the comparisons do not depend on the order of the queue.
        // It needs every address to occur once, since a second item with the same address would
        // overwrite the first.
        const auto ids = [&s] {
            QMap<QString, QString> out;
            for (const QJsonValue v : s.queue())
                out.insert(v.toObject().value(QStringLiteral("url")).toString(),
                           v.toObject().value(QStringLiteral("id")).toString());
            return out;
        };
        const QMap<QString, QString> before = ids();
        // Three entries: the one from the old file and the two just added.
        QCOMPARE(before.size(), 3);
        // Iterating a QMap yields its values, so the set holds the ids. Three of them in the set
        // means that no two items share one, the old item included.
        QCOMPARE(QSet<QString>(before.cbegin(), before.cend()).size(), 3);
        QCOMPARE(s.stop(), 0);
        QVERIFY(s.start());
        QCOMPARE(ids(), before);
        // An id taken out is not given to the next item, after a restart either.
        QCOMPARE(s.call("DELETE", "/api/queue/" + before.value(other).toUtf8()).status, 200);
        // The restart lies between the removal and the next add on purpose: what the service knew
        // of the removed id in memory is gone, so it has to know from disk which ids were used.
        QCOMPARE(s.stop(), 0);
        QVERIFY(s.start());
        const QString next = url(QStringLiteral("no-such-third.mp4"));
        QCOMPARE(s.call("POST", "/api/queue", urls_body({next})).status, 201);
        const QMap<QString, QString> after = ids();
        QCOMPARE(after.value(old), before.value(old));
        QCOMPARE(after.value(gone), before.value(gone));
        QVERIFY(!after.value(next).isEmpty());
        // `before` still holds the id of the removed item, so the new item may have neither a
        // living id nor the freed one.
        QVERIFY(!QSet<QString>(before.cbegin(), before.cend()).contains(after.value(next)));
        QCOMPARE(s.stop(), 0);
    }

    // ---- safe by default ----

    void the_page_signs_in_once_and_keeps_a_strict_cookie() {
        QTemporaryDir home;
        Service s(home.path());
        QVERIFY(s.start());
        // The page and its script load without sign-in, as they are what a user signs in with. The
        // data behind the API is what needs the session.
        const Answer page = raw_request(s.port, http_request("GET", "/"));
        QCOMPARE(page.status, 200);
        const QByteArray policy = page.header("Content-Security-Policy");
        QVERIFY(policy.contains("default-src 'none'"));
        QVERIFY(policy.contains("script-src 'self'"));
        // Rules out 'unsafe-inline' and 'unsafe-eval' in one go: with either, a script injected
        // into the page could run despite the policy.
        QVERIFY(!policy.contains("unsafe"));
        QCOMPARE(raw_request(s.port, http_request("GET", "/app.js")).status, 200);
        // The custom header is sent, so this is refused for its token with 401, while a missing
        // header gives 403. No cookie may come with the refusal.
        const Answer wrong = raw_request(
            s.port, http_request("POST", "/api/session", {"X-Orvella-Request: 1"}, "{\"token\":\"not-it\"}"));
        QCOMPARE(wrong.status, 401);
        QVERIFY(wrong.header("Set-Cookie").isEmpty());
        const Answer right =
            raw_request(s.port, http_request("POST", "/api/session", {"X-Orvella-Request: 1"},
                                             "{\"token\":\"" + s.token() + "\"}"));
        QCOMPARE(right.status, 200);
        const QByteArray set = right.header("Set-Cookie");
        // HttpOnly keeps the cookie out of reach of scripts. SameSite=Strict keeps a browser from
        // sending it with requests that another site starts.
        QVERIFY(set.contains("HttpOnly"));
        QVERIFY(set.contains("SameSite=Strict"));
        // The cookie is a credential of its own. Someone who reads it has not got the token, which
        // also works without a cookie.
        QVERIFY(!set.contains(s.token()));
        const QByteArray cookie = "Cookie: " + set.split(';').first();
        QCOMPARE(raw_request(s.port, http_request("GET", "/api/queue", {cookie})).status, 200);
        // With the header a change goes through, the events stream reads with the cookie alone.
        const Answer added = raw_request(
            s.port, http_request("POST", "/api/queue", {cookie, "X-Orvella-Request: 1"},
                                 "{\"urls\":[\"" + url(QStringLiteral("clip.mp4")).toUtf8() + "\"]}"));
        QCOMPARE(added.status, 201);
        EventStream events;
        // A browser's EventSource cannot set headers of its own, so the stream has to accept the
        // cookie alone. It changes nothing, which is why it can do without the header.
        QVERIFY(events.open(s.port, cookie));
        QTRY_VERIFY_WITH_TIMEOUT(events.head.startsWith("HTTP/1.1 200"), 10000);
        // The cookie outlives a restart of the service.
        QCOMPARE(s.stop(), 0);
        QVERIFY(s.start());
        QCOMPARE(raw_request(s.port, http_request("GET", "/api/queue", {cookie})).status, 200);
    }

    void hostile_requests_change_nothing_data() {
        // The words TOKEN and ID in a row are replaced by the live token and the id of the
        // finished item when the row runs, since the table is filled before the shared service
        // starts.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("auth"); // "none", "wrong", "token", "cookie", "cookie+header"
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QByteArray add = "{\"urls\":[\"http://127.0.0.1:9/new\"]}";
        struct Call {
            const char* method;
            const char* target;
            const char* body;
        };
        // Every call of the API, without a token and with a wrong one.
        const QList<Call> calls = {
            {"GET", "/api/queue", ""},
            {"POST", "/api/queue", "{\"urls\":[\"http://127.0.0.1:9/new\"]}"},
            {"DELETE", "/api/queue/1", ""},
            {"POST", "/api/queue/1/retry", ""},
            {"POST", "/api/start", ""},
            {"POST", "/api/cancel", ""},
            {"GET", "/api/history", ""},
            {"GET", "/api/subscriptions", ""},
            {"POST", "/api/subscriptions", "{\"url\":\"http://127.0.0.1:9/feed\"}"},
            {"POST", "/api/subscriptions/check", ""},
            {"DELETE", "/api/subscriptions/0123456789abcdef", ""},
            {"GET", "/api/events", ""},
            {"GET", "/api/files/anything", ""},
        };
        // Thirteen calls with two kinds of wrong credentials make 26 rows. All expect 401, also
        // those with an id that does not exist: access is judged before the lookup, so the answer
        // does not tell a stranger which ids there are.
        for (const Call& c : calls) {
            for (const char* auth : {"none", "wrong"})
                QTest::addRow("%s %s, %s token", c.method, c.target, auth)
                    << QByteArray(c.method) << QByteArray(c.target) << QByteArray(auth) << QByteArray(c.body)
                    << 401;
        }
        // A token in the address is no way to sign in. The next two rows go further: even beside a
        // valid bearer header, an address that holds the token is refused, since addresses end up
        // in logs and browser histories.
        QTest::newRow("token in the query") << QByteArray("GET") << QByteArray("/api/queue?token=TOKEN")
                                            << QByteArray("none") << QByteArray() << 401;
        QTest::newRow("token in the query beside the header")
            << QByteArray("POST") << QByteArray("/api/queue?access_token=TOKEN") << QByteArray("token") << add
            << 401;
        QTest::newRow("token as any query value") << QByteArray("GET") << QByteArray("/api/history?q=TOKEN")
                                                  << QByteArray("token") << QByteArray() << 401;
        // The session is valid here, hence 403 and not 401. Another site can make a browser send a
        // request, but it cannot add a custom header without the service's consent, so a change
        // made with the cookie needs that header as proof of its origin.
        QTest::newRow("cookie, add without the header")
            << QByteArray("POST") << QByteArray("/api/queue") << QByteArray("cookie") << add << 403;
        QTest::newRow("cookie, remove without the header")
            << QByteArray("DELETE") << QByteArray("/api/queue/ID") << QByteArray("cookie") << QByteArray()
            << 403;
        QTest::newRow("cookie, cancel without the header")
            << QByteArray("POST") << QByteArray("/api/cancel") << QByteArray("cookie") << QByteArray() << 403;
        // Here the token in the body is right, and the missing header alone is the reason for the
        // refusal.
        QTest::newRow("sign-in without the header")
            << QByteArray("POST") << QByteArray("/api/session") << QByteArray("none")
            << QByteArray("{\"token\":\"TOKEN\"}") << 403;
        // Paths in every parameter: ids are looked up, never opened.
        const QList<QByteArray> paths = {"..%2F..%2F..%2Fetc%2Fpasswd", "%2Fetc%2Fpasswd", "..%2Fqueue.json",
                                         "..%2Fserve-token", "%2e%2e%2f%2e%2e%2f"};
        // Five paths in five places make 25 rows. Those of the API carry a valid token, so their
        // 404 comes from the failed lookup and not from missing access. The page rows need no
        // token, as pages are served without one.
        for (const QByteArray& p : paths) {
            QTest::addRow("file %s", p.constData())
                << QByteArray("GET") << "/api/files/" + p << QByteArray("token") << QByteArray() << 404;
            QTest::addRow("remove %s", p.constData())
                << QByteArray("DELETE") << "/api/queue/" + p << QByteArray("token") << QByteArray() << 404;
            QTest::addRow("retry %s", p.constData()) << QByteArray("POST") << "/api/queue/" + p + "/retry"
                                                     << QByteArray("token") << QByteArray() << 404;
            QTest::addRow("unsubscribe %s", p.constData())
                << QByteArray("DELETE") << "/api/subscriptions/" + p << QByteArray("token") << QByteArray()
                << 404;
            QTest::addRow("page %s", p.constData())
                << QByteArray("GET") << "/" + p << QByteArray("none") << QByteArray() << 404;
        }
        // The dots stand unencoded in the request line. A browser would resolve them before
        // sending, so this form comes only from a client that writes its own requests.
        QTest::newRow("raw dots in the file id")
            << QByteArray("GET") << QByteArray("/api/files/../../etc/passwd") << QByteArray("token")
            << QByteArray() << 404;
        QTest::newRow("absolute path as the file id")
            << QByteArray("GET") << QByteArray("/api/files//etc/passwd") << QByteArray("token")
            << QByteArray() << 404;
        QTest::newRow("raw dots to the token")
            << QByteArray("GET") << QByteArray("/../.config/orvella-media-toolkit/serve-token")
            << QByteArray("none") << QByteArray() << 404;
        // The one row that expects 200: an unknown type is not an error but a filter that matches
        // nothing, and the test demands an empty list for it.
        QTest::newRow("path as the history type")
            << QByteArray("GET") << QByteArray("/api/history?type=..%2F..%2Fetc%2Fpasswd")
            << QByteArray("token") << QByteArray() << 200;
    }
    void hostile_requests_change_nothing() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, auth);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // One service for the table, with a finished item that the calls must leave alone.
        if (!_shared) {
            // Whichever row runs first sets this up, so a single row picked on the command line
            // works as well.
            _shared = std::make_unique<Service>(_shared_home.path());
            QVERIFY(_shared->start());
            const QString clip = url(QStringLiteral("clip.mp4"));
            QCOMPARE(_shared->call("POST", "/api/queue", urls_body({clip})).status, 201);
            // The item has to be finished before the snapshots below. A running download would
            // change the queue and the file sizes by itself and make every comparison fail.
            QTRY_COMPARE_WITH_TIMEOUT(_shared->state_of(clip), QStringLiteral("done"), 120000);
            _done_id = _shared->item(clip).value(QStringLiteral("id")).toString();
        }
        Service* s = _shared.get();
        const QTemporaryDir& home = _shared_home;
        const QJsonArray queue_before = s->queue();
        // Taken before sign_in() is called, so on the rows with a cookie the sign-in must not show
        // in the files either.
        const QStringList files_before = tree(home.path());
        // The id first: a random token may hold the letters "ID".
        target.replace("ID", _done_id.toUtf8()).replace("TOKEN", s->token());
        body.replace("TOKEN", s->token());
        // With "none" no branch below applies and the list stays empty, so the request carries no
        // credentials.
        QList<QByteArray> headers;
        if (auth == "wrong") {
            QByteArray wrong = s->token();
            // Changes one character and keeps the length, so the wrong token is as close to the
            // right one as it can be. The index needs a token of at least four characters.
            wrong[3] = wrong[3] == 'x' ? 'y' : 'x';
            headers << "Authorization: Bearer " + wrong;
        } else if (auth == "token")
            headers << s->bearer();
        else if (auth == "cookie")
            headers << "Cookie: " + sign_in(*s);
        const Answer a = raw_request(s->port, http_request(method, target, headers, body));
        QCOMPARE(a.status, status);
        // A line of /etc/passwd usually begins with "root:", so this would show that one of the
        // paths in the table was opened. The next check does the same for the token file.
        QVERIFY(!a.body.contains("root:"));
        QVERIFY(!a.body.contains(s->token()));
        if (status == 200)
            QVERIFY(a.json().value(QStringLiteral("records")).toArray().isEmpty());
        QCOMPARE(s->queue(), queue_before);
        QCOMPARE(tree(home.path()), files_before);
    }

    void oversized_chunked_and_slow_requests_are_cut_off_data() {
        // `kind` selects how the client misbehaves. Each kind has the status of the limit it
        // should meet: 413 for the body, 411 for a missing length, 431 for the header and 408 for
        // time. "silent" has no branch in the test, since sending nothing is the whole case.
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("a 100 MB body") << QByteArray("large") << 413;
        QTest::newRow("a chunked body") << QByteArray("chunked") << 411;
        QTest::newRow("a header without end") << QByteArray("header") << 431;
        QTest::newRow("a slow client") << QByteArray("slow") << 408;
        QTest::newRow("a client that sends nothing") << QByteArray("silent") << 408;
    }
    void oversized_chunked_and_slow_requests_are_cut_off() {
        QFETCH(QByteArray, kind);
        QFETCH(int, status);
        QTemporaryDir home;
        Service s(home.path());
        QVERIFY(s.start());
        const QStringList files_before = tree(home.path());
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(s.port));
        QVERIFY(socket.waitForConnected(10000));
        // The head is left open, without the blank line that ends it, so each branch can add its
        // own header. It carries a valid bearer, so a refusal is about the form of the request and
        // not about access.
        const QByteArray start = "POST /api/queue HTTP/1.1\r\nHost: 127.0.0.1\r\n" + s.bearer() + "\r\n";
        if (kind == "large") {
            socket.write(start +
                         "Content-Type: application/json\r\nContent-Length: 104857600\r\n\r\n{\"urls\":[");
            // The body follows as fast as the service takes it, until it answers.
            const QByteArray chunk(1024 * 1024, ' ');
            // Counts what was handed to the socket. If the answer comes after the third chunk, the
            // loop ends at 3 MiB, far below the 104857600 bytes announced in the header.
            qint64 sent = 0;
            while (sent < 100 * 1024 * 1024 && socket.state() == QAbstractSocket::ConnectedState &&
                   socket.bytesAvailable() == 0) {
                socket.write(chunk);
                socket.waitForBytesWritten(2000);
                // This short wait lets the socket notice an answer. Without it bytesAvailable()
                // could stay 0, and the loop would go on sending after the refusal.
                socket.waitForReadyRead(10);
                sent += chunk.size();
            }
            QVERIFY2(sent < 100 * 1024 * 1024, "the whole body was taken");
        } else if (kind == "chunked") {
            // The chunk is well formed, as {"a": is five bytes, but the closing chunk is missing.
            // The service must refuse on the header and not wait for the rest.
            socket.write(start + "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\n");
        } else if (kind == "header") {
            // 64 KiB of one header with no line end: the service has to give up by size, since the
            // end of the head does not come.
            socket.write(start + "X-Long: " + QByteArray(64 * 1024, 'a'));
        } else if (kind == "slow") {
            // An incomplete head, after which the client goes quiet. The service can neither
            // answer the request nor wait for it without limit.
            socket.write("GET /api/queue HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
        socket.waitForBytesWritten(10000);
        // The long wait is for the 408 rows, whose answer comes when the service's own time limit
        // has run out.
        const Answer a = fixtures::read_answer(socket, 60000);
        QCOMPARE(a.status, status);
        // An answer alone is not enough; the service also has to close the connection, or such
        // clients could hold on to it.
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() != QAbstractSocket::ConnectedState, 30000);
        QVERIFY(s.queue().isEmpty());
        QCOMPARE(tree(home.path()), files_before);
        // The service still answers everyone else.
        QCOMPARE(s.call("GET", "/api/queue").status, 200);
    }

    void the_token_is_made_once_readable_by_the_user_only() {
        QTemporaryDir home;
        Service s(home.path());
        QProcess show;
        // Runs in a fresh home before any service has started there, so this call is what makes
        // the token.
        show.setProcessEnvironment(s.environment());
        show.start(QStringLiteral(ORVELLA_PROGRAM),
                   {QStringLiteral("--serve"), QStringLiteral("--show-token")});
        QVERIFY(show.waitForFinished(30000));
        QCOMPARE(show.exitCode(), 0);
        const QByteArray printed = show.readAllStandardOutput().trimmed();
        QVERIFY(printed.size() >= 32);
        QCOMPARE(printed, s.token());
        struct stat st {};
        // encodeName turns the path into the bytes the file system uses, as ::stat knows nothing
        // of QString.
        QCOMPARE(::stat(QFile::encodeName(s.config() + QStringLiteral("/serve-token")).constData(), &st), 0);
        // The mask drops the file type and keeps the permission bits. 0600 lets the owner read and
        // write and gives group and others nothing.
        QCOMPARE(st.st_mode & 0777, 0600u);
        QVERIFY(s.start());
        QCOMPARE(s.token(), printed); // the service uses it; nothing new was made
        // What the service prints may end up in a system log, so the token must not be in it.
        QVERIFY(!s.output.contains(printed));
    }

    void listening_beyond_loopback_warns_of_a_reverse_proxy() {
        QTemporaryDir home;
        Service s(home.path());
        // The process is started by hand because start() is used for the default address, while
        // this case needs --listen. Port 0 lets the system pick a free one.
        s.process.setProcessEnvironment(s.environment());
        s.process.start(QStringLiteral(ORVELLA_PROGRAM),
                        {QStringLiteral("--serve"), QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")});
        QVERIFY(s.process.waitForStarted(10000));
        QByteArray err;
        // Each read empties the pipe, and the warning may arrive in pieces, so the condition
        // appends to `err` on every poll and searches the whole text.
        QTRY_VERIFY_WITH_TIMEOUT((err += s.process.readAllStandardError()).contains("reverse proxy"), 30000);
        QVERIFY(err.contains("TLS"));
        QCOMPARE(s.stop(), 0);
        // Loopback, as by default, says nothing of it.
        QTemporaryDir home2;
        Service quiet(home2.path());
        QVERIFY(quiet.start());
        QCOMPARE(quiet.stop(), 0);
        // Read after the process has ended, so its error output is complete and a late warning
        // could not be missed.
        QVERIFY(!quiet.process.readAllStandardError().contains("reverse proxy"));
    }

    void one_owner_of_the_files_at_a_time() {
        QTemporaryDir home;
        Service first(home.path());
        QVERIFY(first.start());
        Service second(home.path());
        QVERIFY(!second.start());
        // Exit code 3 stands for files that are held by someone else. The window case below gives
        // the same code, and the message tells the two apart.
        QCOMPARE(second.process.exitCode(), 3);
        QVERIFY(second.process.readAllStandardError().contains("runs already"));
        // The first service has to go before the window starts, or the window would meet the
        // service as owner of the files and the case below would not arise.
        QCOMPARE(first.stop(), 0);

        // A window of the same user holds the files: the service refuses.
        QProcess window;
        QProcessEnvironment env = first.environment();
        // Qt's offscreen platform lets the window run on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(ORVELLA_PROGRAM), QStringList());
        QVERIFY(window.waitForStarted(10000));
        // The socket appearing in the run folder is taken as the sign that the window is up.
        // Starting the third service earlier would be a race for the files.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(home.filePath(QStringLiteral("run/orvella-media-toolkit.socket"))), 30000);
        Service third(home.path());
        QVERIFY(!third.start());
        QCOMPARE(third.process.exitCode(), 3);
        QVERIFY(third.process.readAllStandardError().contains("window"));
        // On Unix this sends SIGTERM. Waiting for the end makes sure that the window has let go of
        // the files before the fourth service tries.
        window.terminate();
        QVERIFY(window.waitForFinished(30000));
        // Once the window is gone, the service starts.
        Service fourth(home.path());
        QVERIFY(fourth.start());
    }

    void the_service_unit_is_written_only_with_a_user_manager_data() {
        QTest::addColumn<bool>("manager");
        QTest::newRow("a user manager") << true;
        QTest::newRow("no user manager") << false;
    }
    void the_service_unit_is_written_only_with_a_user_manager() {
        QFETCH(bool, manager);
        QTemporaryDir home;
        QTemporaryDir bin;
        // The script below appends its arguments to this file on every call, so the test can tell
        // what the program asked of systemctl without touching the real user manager.
        const QString log = bin.filePath(QStringLiteral("calls.log"));
        // Without a manager the script fails when its second argument is show-environment, as in
        // "systemctl --user show-environment", and answers 0 to everything else. A program that
        // skipped this question would go on to install, and the checks below would catch it.
        fixtures::write_script(
            bin.filePath(QStringLiteral("systemctl")),
            "echo \"$*\" >> '" + log.toUtf8() + "'\n" +
                (manager ? QByteArray()
                         : "[ \"$2\" = show-environment ] && { echo 'Failed to connect to bus' "
                           ">&2; exit 1; }\n") +
                "exit 0\n");
        Service s(home.path());
        QProcessEnvironment env = s.environment();
        // Put in front of the old PATH, the folder makes the script win over a real systemctl,
        // while other programs are still found.
        env.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        const QString unit =
            home.filePath(QStringLiteral(".config/systemd/user/orvella-media-toolkit-serve.service"));
        QProcess install;
        install.setProcessEnvironment(env);
        install.start(QStringLiteral(ORVELLA_PROGRAM),
                      {QStringLiteral("--install-service"), QStringLiteral("--listen"),
                       QStringLiteral("0.0.0.0:9000")});
        QVERIFY(install.waitForFinished(30000));
        const QByteArray calls = fixtures::read_bytes(log);
        if (!manager) {
            // The refusal must come before anything is written: no unit file may be left and no
            // "enable" may have been tried.
            QCOMPARE(install.exitCode(), 1);
            QVERIFY(install.readAllStandardError().contains("no systemd user manager"));
            QVERIFY(!QFileInfo::exists(unit));
            QVERIFY(!calls.contains("enable"));
            return;
        }
        QCOMPARE(install.exitCode(), 0);
        const QByteArray text = fixtures::read_bytes(unit);
        // The options given beside --install-service have to reach the start line of the unit,
        // each in quotes; otherwise the service would listen elsewhere after the next login.
        const QByteArray exec =
            "ExecStart=\"" + QByteArray(ORVELLA_PROGRAM) + "\" --serve \"--listen\" \"0.0.0.0:9000\"";
        QVERIFY2(text.contains(exec), text.constData());
        QVERIFY(calls.contains("--user enable --now orvella-media-toolkit-serve.service"));
        QProcess remove;
        remove.setProcessEnvironment(env);
        remove.start(QStringLiteral(ORVELLA_PROGRAM), {QStringLiteral("--remove-service")});
        QVERIFY(remove.waitForFinished(30000));
        QCOMPARE(remove.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(unit));
        // The log is read again because `calls` was taken before the removal.
        QVERIFY(
            fixtures::read_bytes(log).contains("--user disable --now orvella-media-toolkit-serve.service"));
    }

    // ---- stop, kill, restart ----

    void sigterm_keeps_the_partial_file_and_leaves_no_engine() {
        QTemporaryDir home;
        const QString name = QStringLiteral("term.mp4");
        // A copy under a name of its own keeps the ranges and processes found for this address
        // apart from those of other tests.
        QVERIFY(QFile::copy(_media.filePath(QStringLiteral("long.mp4")), _media.filePath(name)));
        const QString slow = url(QStringLiteral("slow/") + name);
        Service s(home.path());
        QVERIFY(s.start());
        QCOMPARE(s.call("POST", "/api/queue", urls_body({slow})).status, 201);
        // Waits until a good part of the file is on disk. Stopped earlier, there might be nothing
        // to keep and nothing to resume from.
        QTRY_VERIFY_WITH_TIMEOUT(partial_bytes(s.videos()) > 40000, 60000);
        QVERIFY(fixtures::processes_with_arg(slow) > 0);
        QCOMPARE(s.stop(), 0);
        // Compared at once and without a wait: an orderly stop has to end the download processes
        // before the service itself exits.
        QCOMPARE(fixtures::processes_with_arg(slow), 0);
        QVERIFY(partial_bytes(s.videos()) > 40000);
        // The queue file keeps the item with its staging folder, for the next start.
        const QByteArray saved = fixtures::read_bytes(s.config() + QStringLiteral("/queue.json"));
        QVERIFY(saved.contains(slow.toUtf8()));
        QVERIFY(saved.contains(".orvella-download-"));
        // This file has to be gone after an orderly stop, while the queue file stays.
        QVERIFY(!QFileInfo::exists(s.config() + QStringLiteral("/serve.json")));
        // An interrupted download is no result, so the history must not mention it.
        QCOMPARE(
            fixtures::read_bytes(s.config() + QStringLiteral("/download-history.json")).count(slow.toUtf8()),
            0);
        // The next start resumes it on its own.
        QVERIFY(s.start());
        QTRY_COMPARE_WITH_TIMEOUT(s.state_of(slow), QStringLiteral("done"), 120000);
        // An equal size shows that the new bytes continued where the partial file ended. Appending
        // the whole file to the part would give a larger one.
        QCOMPARE(QFileInfo(s.videos() + QLatin1Char('/') + name).size(),
                 QFileInfo(_media.filePath(name)).size());
        QVERIFY2(resumed_from(name) > 0, "the restart downloaded from the first byte");
        QFile::remove(_media.filePath(name));
    }

    // A playlist's entries run in the Downloader's lanes: its one row tells how far they are and
    // lists them; after a restart the entries done stay done, and the playlist makes one record.
    void a_playlist_runs_in_lanes_and_resumes_with_its_entries_done() {
        QTemporaryDir home;
        QTemporaryDir feed_dir;
        fixtures::MediaServer feeds(feed_dir.path());
        QVERIFY(feeds.ok());
        // The base address of the entries runs through the slow path, so they can be caught while
        // they download.
        fixtures::GrowingFeed feed(feed_dir.path(), QStringLiteral("Lane Mix"),
                                   feeds.url(QStringLiteral("slow/")), QStringLiteral("serve-lanes.xml"));
        // The last three entries take a few seconds on the throttled path: the stop finds them running.
        for (int n = 4; n <= 6; ++n)
            QVERIFY(fixtures::make_tone(feed_dir.filePath(feed.file(n)), 6.0));
        QVERIFY(feed.grow(6, true));
        {
            // The block matters: QSettings writes its file at the latest when it is destroyed, and
            // the service must find the values at its start.
            QSettings settings(home.path() +
                                   QStringLiteral("/.config/Orvella IT Solutions/Orvella Media Toolkit.conf"),
                               QSettings::IniFormat);
            // Three downloads at a time. With the first three entries short and the last three
            // long, this leads to a moment when three are done and the other three fill the lanes.
            settings.setValue(QStringLiteral("download/parallel"), 3);
            settings.setValue(QStringLiteral("download/audio_only"), true);
            settings.setValue(QStringLiteral("download/container_audio"), QStringLiteral("mp3"));
        }
        Service s(home.path());
        QVERIFY(s.start());
        QJsonObject body = urls_body({feed.url()});
        body.insert(QStringLiteral("playlist_items"), QStringLiteral("1-6"));
        QCOMPARE(s.call("POST", "/api/queue", body).status, 201);
        // Waits for that moment, 3 done and 3 running of 6. It is the state in which the stop
        // below has both kinds of entries to deal with.
        QTRY_COMPARE_WITH_TIMEOUT(s.item(feed.url()).value(QStringLiteral("line")).toString(),
                                  QStringLiteral("3 of 6 done \u00b7 3 downloading"), 60000);
        const QJsonObject row = s.item(feed.url());
        QCOMPARE(row.value(QStringLiteral("state")).toString(), QStringLiteral("downloading"));
        // The playlist is a single row in the queue; its six entries are listed inside that row.
        QCOMPARE(s.queue().size(), 1);
        const QJsonArray entries = row.value(QStringLiteral("entries")).toArray();
        QCOMPARE(entries.size(), 6);
        QVERIFY2(entries.at(0).toString().startsWith(QStringLiteral("1. serve-lanes-entry-1 \u2014 Done")),
                 qPrintable(entries.at(0).toString()));
        QCOMPARE(s.stop(), 0);
        // Counted after the stop, when the first run can ask for nothing more. Whatever the list
        // holds beyond this number belongs to the second run.
        const qsizetype before = feeds.requested_paths().size();

        QVERIFY(s.start());
        QTRY_COMPARE_WITH_TIMEOUT(s.state_of(feed.url()), QStringLiteral("done"), 120000);
        QCOMPARE(s.item(feed.url()).value(QStringLiteral("progress")).toInt(), 100);
        // Only the entries not done before the stop were fetched again.
        const QStringList fetched = feeds.requested_paths().mid(before);
        // Compares two truths for each entry: for 2 the path must be missing from the second run,
        // for 5 it must be there. So an entry fetched twice fails as well as one forgotten.
        for (int n = 1; n <= 6; ++n)
            QVERIFY2(fetched.contains(QStringLiteral("/slow/") + feed.file(n)) == (n > 3),
                     qPrintable(fetched.join(QLatin1Char(' '))));
        const QJsonArray records =
            s.call("GET", "/api/history").json().value(QStringLiteral("records")).toArray();
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records.first().toObject();
        QCOMPARE(record.value(QStringLiteral("type")).toString(), QStringLiteral("playlist"));
        QCOMPARE(record.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
        for (int n = 1; n <= 6; ++n)
            QVERIFY(record.value(QStringLiteral("filename")).toString().contains(feed.file(n)));
        // Audio goes to the Music folder. Exactly six files also means that the restart left no
        // second copy of an entry done before.
        QCOMPARE(QDir(home.path() + QStringLiteral("/Music")).entryList({QStringLiteral("*.mp3")}).size(), 6);
        // The log counts the playlist as the one item it is.
        QCOMPARE(s.stop(), 0);
        QVERIFY2(s.output.contains("Queue finished: 1 of 1 done, 0 skipped, 0 failed, 0 cancelled."),
                 s.output.constData());
    }

    // The hard counterpart of the SIGTERM test. SIGKILL cannot be handled, so the service saves
    // nothing at its end: what the restart needs must have been on disk while the download was
    // running.
    void killed_mid_download_it_resumes_after_a_restart() {
        QTemporaryDir home;
        const QString name = QStringLiteral("resume.mp4");
        QVERIFY(QFile::copy(_media.filePath(QStringLiteral("long.mp4")), _media.filePath(name)));
        const QString slow = url(QStringLiteral("slow/") + name);
        Service s(home.path());
        QVERIFY(s.start());
        QCOMPARE(s.call("POST", "/api/queue", urls_body({slow})).status, 201);
        QTRY_VERIFY_WITH_TIMEOUT(partial_bytes(s.videos()) > 40000, 60000);
        ::kill(static_cast<pid_t>(s.process.processId()), SIGKILL);
        QVERIFY(s.process.waitForFinished(10000));
        // The engine ends with the service that started it.
        QTRY_COMPARE_WITH_TIMEOUT(fixtures::processes_with_arg(slow), 0, 10000);
        QVERIFY(partial_bytes(s.videos()) > 40000);

        // A second Service object on the same home. Whatever the killed one left behind there must
        // not keep it from starting.
        Service again(home.path());
        QVERIFY(again.start());
        // No start call is made; the service takes the interrupted item up by itself.
        QTRY_COMPARE_WITH_TIMEOUT(again.state_of(slow), QStringLiteral("done"), 120000);
        QCOMPARE(QFileInfo(again.videos() + QLatin1Char('/') + name).size(),
                 QFileInfo(_media.filePath(name)).size());
        QVERIFY2(resumed_from(name) > 0, "the restart downloaded from the first byte");
        QFile::remove(_media.filePath(name));
    }
};

// The guiless main makes a QCoreApplication, so the test needs no display; processes and sockets
// work with that. The moc file is included below because the Q_OBJECT class is declared in this
// source and not in a header.
QTEST_GUILESS_MAIN(TestServe)
#include "test_serve.moc"
