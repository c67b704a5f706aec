// Subscriptions without any widget: the file, the Downloader option map, and checks of a
// loopback feed that grows between them, listed by the real engine.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/batch/feed_check.h"
#include "core/options/download_request.h"
#include "core/platform/worker_tracker.h"
#include "core/stores/subscriptions.h"
#include "fixtures/feeds.h"
#include "fixtures/server.h"

using namespace orvella;

namespace {

Subscription sub(const QString& url, const QStringList& known = {}) {
    Subscription s;
    s.url = url;
    s.title = url.section(QLatin1Char('/'), -1);
    s.known = known;
    return s;
}

// The order of the entries is kept, so comparing with an expected list checks the order of a
// listing as well as its content.
QStringList ids(const QList<FeedEntry>& entries) {
    QStringList out;
    for (const FeedEntry& e : entries)
        out << e.id;
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot named with _data
// first to fill the rows for its namesake. Tests that need files build their own temporary
// directory, so no test depends on what an earlier one left behind.
class TestSubscriptions : public QObject {
    Q_OBJECT

private slots:
    void store_merges_two_writers();
    void store_keeps_damaged_and_newer_files();
    void option_map_round_trip();
    void options_from_map_data();
    void options_from_map();
    void listing_from_info_data();
    void listing_from_info();
    void failed_entry_is_given_up_after_three_checks();
    void entry_states_data();
    void entry_states();
    void entry_states_survive_the_file_and_a_second_writer();
    void raising_latest_takes_remembered_entries();
    void growing_feed_gives_only_new_entries();
    void entries_stored_with_engine_data_are_known();
    void long_feed_yields_entries_added_at_either_end_data();
    void long_feed_yields_entries_added_at_either_end();
    void failed_listing_keeps_the_subscription();
    void slow_listing_is_stopped_with_a_hint();
    void checks_run_four_at_once();
};

// Two stores work on one file with stale copies of each other's state. The last save has to
// combine three things: the subscription the other writer added, the known entry it added, and
// this writer's own removal.
void TestSubscriptions::store_merges_two_writers() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("subscriptions.json"));
    SubscriptionStore a(path);
    a.load();
    QVERIFY(a.add(sub(QStringLiteral("https://example.org/a"), {QStringLiteral("1")})));
    // The address identifies a subscription. The refused duplicate has an empty known list, and
    // the "1" expected at the end shows that it did not replace the first one's.
    QVERIFY(!a.add(sub(QStringLiteral("https://example.org/a"))));
    QVERIFY(a.add(sub(QStringLiteral("https://example.org/gone"))));
    QVERIFY(a.save());

    // A second copy of the program loads, adds and downloads meanwhile.
    SubscriptionStore b(path);
    b.load();
    QCOMPARE(b.items().size(), 2);
    // The pointer leads into the store's own list, so this edits b in memory and reaches the file
    // only with b.save().
    b.find(QStringLiteral("https://example.org/a"))->known << QStringLiteral("2");
    QVERIFY(b.add(sub(QStringLiteral("https://example.org/b"))));
    QVERIFY(b.save());

    // At this point a has seen neither "2" nor the subscription b added. Writing its memory over
    // the file would lose both, while a plain union with the file would bring "gone" back.
    QVERIFY(a.remove(QStringLiteral("https://example.org/gone")));
    QVERIFY(a.save());

    // A third store is used because it has nothing in memory: what it shows can only come from the
    // file.
    SubscriptionStore c(path);
    c.load();
    QVERIFY(c.notice().isEmpty());
    QStringList urls;
    for (const Subscription& s : c.items())
        urls << s.url;
    QCOMPARE(urls,
             QStringList({QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/b")}));
    QCOMPARE(c.find(QStringLiteral("https://example.org/a"))->known,
             QStringList({QStringLiteral("1"), QStringLiteral("2")}));
}

void TestSubscriptions::store_keeps_damaged_and_newer_files() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("subscriptions.json"));
    {
        // The inner scope closes the file, and so flushes it, before the store reads the path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The text breaks off after a key, so it is not valid JSON and no part of the item can be
        // used.
        f.write("{\"version\":1,\"items\":[{\"url\":");
    }
    SubscriptionStore damaged(path);
    damaged.load();
    QVERIFY(damaged.items().isEmpty());
    QVERIFY(QFile::exists(path + QStringLiteral(".bak")));
    QVERIFY2(damaged.notice().contains(path + QStringLiteral(".bak")), qPrintable(damaged.notice()));
    QVERIFY(!damaged.read_only());

    // This is valid JSON with a key that version 1 does not have. Rewriting it in the older form
    // would drop that key, which the comparison of the bytes below would show.
    const QByteArray newer = "{\"version\":2,\"items\":[],\"future\":true}";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(newer);
    }
    SubscriptionStore store(path);
    store.load();
    QVERIFY(store.read_only());
    QVERIFY(!store.notice().isEmpty());
    // Read only concerns the file alone: adding still works in memory, and it is save() that
    // refuses.
    QVERIFY(store.add(sub(QStringLiteral("https://example.org/a"))));
    QVERIFY(!store.save());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), newer);
    // The .bak of the damaged file is still there, so a second backup would need another name. Its
    // absence shows that the newer file was not put aside.
    QVERIFY(!QFile::exists(path + QStringLiteral(".bak.1")));
}

void TestSubscriptions::option_map_round_trip() {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("download/audio_only"), true);
    settings.setValue(QStringLiteral("download/container_audio"), QStringLiteral("opus"));
    settings.setValue(QStringLiteral("download/advanced_open"), true); // window state, not an option
    // The folder is stored outside the download group, yet it belongs to the options and comes out
    // of the map under the key "dir".
    settings.setValue(QStringLiteral("dirs/download_audio"), dir.path());
    const QVariantMap map = read_download_settings(settings);
    QCOMPARE(map.value(QStringLiteral("audio_only")).toBool(), true);
    QCOMPARE(map.value(QStringLiteral("container_audio")).toString(), QStringLiteral("opus"));
    QCOMPARE(map.value(QStringLiteral("dir")).toString(), dir.path());
    QVERIFY(!map.contains(QStringLiteral("advanced_open")));

    QSettings other(dir.filePath(QStringLiteral("t.ini")), QSettings::IniFormat);
    write_download_settings(other, map);
    // Comparing the whole map catches a key that one function knows and the other does not. An
    // option added to the reader must be added to the writer too, or this fails once the map
    // contains it.
    QCOMPARE(read_download_settings(other), map);
}

// The columns audio, container and height only count in rows where ok is true. The rejected rows
// fill them with placeholders, because options_from_map returns before it fetches them.
void TestSubscriptions::options_from_map_data() {
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("height");

    QTest::newRow("defaults: video 720p mp4")
        << QVariantMap() << true << false << QStringLiteral("mp4") << 720;
    QTest::newRow("audio opus") << QVariantMap{{QStringLiteral("audio_only"), true},
                                               {QStringLiteral("container_audio"), QStringLiteral("opus")}}
                                << true << true << QStringLiteral("opus") << 720;
    // Resolution 0 means no limit: the height is then expected to be unset, and the test reads an
    // unset height as 0.
    QTest::newRow("best resolution") << QVariantMap{{QStringLiteral("resolution"), 0}} << true << false
                                     << QStringLiteral("mp4") << 0;
    QTest::newRow("unknown container")
        << QVariantMap{{QStringLiteral("container_video"), QStringLiteral("avi")}} << false << false
        << QString() << 0;
    QTest::newRow("resolution out of range")
        << QVariantMap{{QStringLiteral("resolution"), 9}} << false << false << QString() << 0;
    QTest::newRow("bad speed limit") << QVariantMap{{QStringLiteral("rate_limit"), QStringLiteral("fast")}}
                                     << false << false << QString() << 0;
    // The range runs backwards, from 5 to 1, and has to be refused rather than turned round or
    // taken as empty.
    QTest::newRow("bad range") << QVariantMap{{QStringLiteral("range"), QStringLiteral("5-1")}} << false
                               << false << QString() << 0;
}

void TestSubscriptions::options_from_map() {
    QFETCH(QVariantMap, map);
    QFETCH(bool, ok);
    QString error;
    const auto options = download_options_from_settings(map, &error);
    QCOMPARE(options.has_value(), ok);
    // A rejected map must come with a message, and the return is needed because options holds no
    // value to look into below.
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QFETCH(bool, audio);
    QFETCH(QString, container);
    QFETCH(int, height);
    QCOMPARE(options->audio_only, audio);
    QCOMPARE(options->container, container);
    QCOMPARE(options->height.value_or(0), height);
    QVERIFY(!options->outdir.isEmpty());
}

// The three lists run in parallel: position i of ids, archive_keys and urls describes the same
// expected entry, in the order of the listing.
void TestSubscriptions::listing_from_info_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("playlist");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("archive_keys");
    QTest::addColumn<QStringList>("urls");

    // Three raw entries give two, since the repeated "abc" is dropped and the first one keeps its
    // place. The archive key is the extractor name in lower case, a space and the id: "Youtube"
    // and "abc" become "youtube abc".
    QTest::newRow("channel with ids")
        << QByteArray(R"({"_type":"playlist","title":"Ch","entries":[
               {"id":"abc","ie_key":"Youtube","url":"https://www.youtube.com/watch?v=abc"},
               {"id":"def","ie_key":"Youtube","url":"https://www.youtube.com/watch?v=def"},
               {"id":"abc","ie_key":"Youtube","url":"https://www.youtube.com/watch?v=abc"}]})")
        << true << QStringList{QStringLiteral("abc"), QStringLiteral("def")}
        << QStringList{QStringLiteral("youtube abc"), QStringLiteral("youtube def")}
        << QStringList{QStringLiteral("https://www.youtube.com/watch?v=abc"),
                       QStringLiteral("https://www.youtube.com/watch?v=def")};
    // The feed's item id comes inside the address: the entry is downloaded (and its archive line
    // made) by the clean address.
    const auto entries = [](const QStringList& urls) {
        // These entries have an address and nothing else, so id, archive key and download address
        // must all be derived from it.
        QJsonArray array;
        for (const QString& url : urls)
            array.append(QJsonObject{{QStringLiteral("url"), url}});
        return QJsonDocument(QJsonObject{{QStringLiteral("_type"), QStringLiteral("playlist")},
                                         {QStringLiteral("entries"), array}})
            .toJson();
    };
    // Both addresses are easy to damage while the fragment is cut off: one has an encoded space
    // that must stay encoded, the other a dotted folder, dots in the name and a closing slash.
    const QString ep4 = QStringLiteral("http://127.0.0.1/ep%204.mp3");
    const QString dotted = QStringLiteral("http://127.0.0.1/.x/v.2.m4a/");
    QTest::newRow("feed with smuggled ids")
        << entries({ep4 + QStringLiteral("#__youtubedl_smuggle=%7B%22force_videoid%22%3A+%22item-b%22%7D"),
                    ep4 + QStringLiteral("#__youtubedl_smuggle=%7B%22force_videoid%22%3A+%22item-b%22%7D"),
                    dotted + QStringLiteral("#__youtubedl_smuggle=%7B%22force_videoid%22%3A+%22c%22%7D")})
        << true << QStringList{QStringLiteral("item-b"), QStringLiteral("c")}
        << QStringList{QStringLiteral("generic ") + ep4, QStringLiteral("generic ") + dotted}
        << QStringList{ep4, dotted};
    // Data a site needs for the download stays in what is downloaded; the entry is known by its
    // clean address.
    const QString with_headers =
        QStringLiteral("https://x.org/e/1#__youtubedl_smuggle=%7B%22http_headers%22%3A+"
                       "%7B%22Referer%22%3A+%22https%3A%2F%2Fx.org%2F%22%7D%7D");
    const QString with_more =
        QStringLiteral("https://x.org/e/2#__youtubedl_smuggle=%7B%22force_videoid%22%3A+"
                       "%22two%22%2C+%22x%22%3A+1%7D");
    // Compare with the row above: as soon as the fragment has more than the forced id, it stays in
    // the download address. The first entry has no forced id, so it is known by its clean address
    // and gets an empty archive key. The second has one, and its key is built from that id,
    // "generic two", because the data goes along with the download.
    QTest::newRow("engine data a site needs")
        << entries({with_headers, with_more}) << true
        << QStringList{QStringLiteral("https://x.org/e/1"), QStringLiteral("two")}
        << QStringList{QString(), QStringLiteral("generic two")} << QStringList{with_headers, with_more};
    // Without a list of entries the info describes one video, which becomes a listing with a
    // single entry. Its address is taken from webpage_url and its key from extractor_key.
    QTest::newRow("single video")
        << QByteArray(
               R"({"id":"xyz","extractor_key":"Vimeo","title":"One","webpage_url":"https://vimeo.com/xyz"})")
        << false << QStringList{QStringLiteral("xyz")} << QStringList{QStringLiteral("vimeo xyz")}
        << QStringList{QStringLiteral("https://vimeo.com/xyz")};
    // 120 entries must come through complete and in order, so a limit on the number of entries put
    // into this conversion would fail here.
    QByteArray many = R"({"_type":"playlist","entries":[)";
    QStringList all_ids;
    QStringList all_keys;
    QStringList all_urls;
    for (int i = 0; i < 120; ++i) {
        // The comma goes before each entry but the first, which keeps the joined text valid JSON.
        many +=
            (i ? "," : "") +
            QStringLiteral("{\"id\":\"v%1\",\"ie_key\":\"X\",\"url\":\"https://x.org/%1\"}").arg(i).toUtf8();
        all_ids << QStringLiteral("v%1").arg(i);
        all_keys << QStringLiteral("x v%1").arg(i);
        all_urls << QStringLiteral("https://x.org/%1").arg(i);
    }
    many += "]}";
    QTest::newRow("every entry the engine listed") << many << true << all_ids << all_keys << all_urls;
}

void TestSubscriptions::listing_from_info() {
    QFETCH(QByteArray, json);
    QFETCH(bool, playlist);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, archive_keys);
    QFETCH(QStringList, urls);
    const QJsonObject info = QJsonDocument::fromJson(json).object();
    // A typing error in a row's JSON would parse to an empty object; this stops there instead of
    // blaming the conversion.
    QVERIFY(!info.isEmpty());
    const FeedListing listing = feed_listing_from_info(QStringLiteral("https://x.org/list"), info);
    QCOMPARE(listing.playlist, playlist);
    // The leading colons are needed: the fetched column ids hides the helper function of the same
    // name.
    QCOMPARE(::ids(listing.entries), ids);
    QStringList keys;
    QStringList addresses;
    for (const FeedEntry& e : listing.entries) {
        keys << e.archive_key;
        addresses << e.url;
    }
    QCOMPARE(keys, archive_keys);
    QCOMPARE(addresses, urls);
}

// record_entry_outcome returns true once an entry is settled, by a download or by the last allowed
// failure, and false while it is to be tried again. new_entries has to agree at each step: the
// entry is offered until it is settled and not after.
void TestSubscriptions::failed_entry_is_given_up_after_three_checks() {
    Subscription s = sub(QStringLiteral("https://example.org/a"));
    FeedListing listing;
    listing.playlist = true;
    listing.entries << FeedEntry{QStringLiteral("e1"), QStringLiteral("https://example.org/e1"), QString(),
                                 QString()};
    // The loop covers the failures before the last one. With the limit of three these are attempts
    // 1 and 2, and the third is made after the loop.
    for (int attempt = 1; attempt < FEED_ENTRY_ATTEMPTS; ++attempt) {
        QVERIFY(!record_entry_outcome(s, QStringLiteral("e1"), false));
        QCOMPARE(::ids(new_entries(s, listing, {})), QStringList{QStringLiteral("e1")});
    }
    QVERIFY(record_entry_outcome(s, QStringLiteral("e1"), false));
    QVERIFY(new_entries(s, listing, {}).isEmpty());
    // The count stays, so that the entry reads as given up, not as downloaded.
    QCOMPARE(s.failures.value(QStringLiteral("e1")), FEED_ENTRY_ATTEMPTS);
}

namespace {

// A higher number is a newer entry: a count of 4 gives e4, e3, e2, e1, so the latest 2 are e4 and
// e3.
FeedListing listing_of(int count) {
    FeedListing listing;
    listing.playlist = true;
    // Newest first, as channels list them.
    for (int n = count; n >= 1; --n)
        listing.entries << FeedEntry{QStringLiteral("e%1").arg(n),
                                     QStringLiteral("https://example.org/e%1").arg(n), QString(), QString()};
    return listing;
}

// Puts the states into one line of text, so that a failed comparison shows the whole subscription.
// The order is that of feed_entry_states: entries with failures come first, then the known ones
// from the last recorded back to the first.
QString states_text(const Subscription& s) {
    QStringList parts;
    for (const FeedEntryStatus& e : feed_entry_states(s)) {
        // The state's numeric value is the index, so this list must have the same order and length
        // as the enum. A state added there without a name here would read past the end.
        static const char* const names[] = {"downloaded", "remembered", "known", "failed", "given up"};
        parts << e.id + QLatin1Char(' ') + QString::fromLatin1(names[static_cast<int>(e.state)]) +
                     (e.failures > 0 ? QStringLiteral(" %1").arg(e.failures) : QString());
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Added with the latest 2 of 4 entries; then a new entry, and what became of each download.
void TestSubscriptions::entry_states_data() {
    QTest::addColumn<QStringList>("outcomes"); // "<id> ok" or "<id> fail", in order
    QTest::addColumn<QString>("states");
    // e4 and e3 do not appear: they were taken for download but have no outcome yet, so nothing is
    // recorded about them.
    QTest::addRow("just added") << QStringList{} << QStringLiteral("e1 remembered, e2 remembered");
    // The known list is e2, e1 from adding, then e4 and e3 as their downloads end. Read from the
    // back, that gives e3, e4, e1, e2.
    QTest::addRow("latest downloaded")
        << QStringList{QStringLiteral("e4 ok"), QStringLiteral("e3 ok")}
        << QStringLiteral("e3 downloaded, e4 downloaded, e1 remembered, e2 remembered");
    QTest::addRow("one failed once") << QStringList{QStringLiteral("e4 ok"), QStringLiteral("e3 fail")}
                                     << QStringLiteral(
                                            "e3 failed 1, e4 downloaded, e1 remembered, e2 remembered");
    // A success removes the earlier failure, so no count is shown after "downloaded".
    QTest::addRow("failed, then downloaded")
        << QStringList{QStringLiteral("e3 fail"), QStringLiteral("e3 ok")}
        << QStringLiteral("e3 downloaded, e1 remembered, e2 remembered");
    // Four failures are reported but the count stays at 3: once an entry is given up, further
    // reports do not raise it. e5 is not among the four entries of the first listing; it stands
    // for one that came later.
    QTest::addRow("given up") << QStringList{QStringLiteral("e5 fail"), QStringLiteral("e5 fail"),
                                             QStringLiteral("e5 fail"), QStringLiteral("e5 fail")}
                              << QStringLiteral("e5 given up 3, e1 remembered, e2 remembered");
}

void TestSubscriptions::entry_states() {
    QFETCH(QStringList, outcomes);
    QFETCH(QString, states);
    Subscription s = sub(QStringLiteral("https://example.org/feed"));
    // take_latest returns the entries to download and records the other ones, e2 and e1, as known
    // and passed over. It also stores the chosen number in latest.
    QCOMPARE(::ids(take_latest(s, listing_of(4), 2)),
             QStringList({QStringLiteral("e4"), QStringLiteral("e3")}));
    QCOMPARE(s.latest, 2);
    // "e4 ok" is split into the id before the space and the result after it; an outcome that does
    // not end in "ok" counts as a failure.
    for (const QString& outcome : std::as_const(outcomes))
        record_entry_outcome(s, outcome.section(QLatin1Char(' '), 0, 0),
                             outcome.endsWith(QLatin1String("ok")));
    QCOMPARE(states_text(s), states);
}

void TestSubscriptions::entry_states_survive_the_file_and_a_second_writer() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("subscriptions.json"));
    SubscriptionStore a(path);
    a.load();
    Subscription s = sub(QStringLiteral("https://example.org/feed"));
    // With the latest 1 of 4, only e4 is to be downloaded and e3, e2 and e1 are remembered.
    // Together with the outcomes of e4 and e9 this puts four different histories into the file.
    take_latest(s, listing_of(4), 1);
    record_entry_outcome(s, QStringLiteral("e4"), true);
    for (int i = 0; i < FEED_ENTRY_ATTEMPTS; ++i)
        record_entry_outcome(s, QStringLiteral("e9"), false);
    QVERIFY(a.add(s));
    QVERIFY(a.save());
    const QString stored =
        QStringLiteral("e9 given up 3, e4 downloaded, e1 remembered, e2 remembered, e3 remembered");

    // A second writer (the command line, say) downloads a remembered entry meanwhile.
    SubscriptionStore b(path);
    b.load();
    QCOMPARE(states_text(b.items().first()), stored);
    QCOMPARE(b.items().first().latest, 1);
    // An entry is "remembered" while it is in both known and passed. Taking e2 out of passed and
    // leaving it in known is what makes it read as downloaded.
    b.items().first().passed.removeAll(QStringLiteral("e2"));
    QVERIFY(b.save());
    // a changes something unrelated while its own copy still has e2 in passed. Its save must not
    // put e2 back, so the merge has to notice that the other writer removed it.
    a.items().first().options.insert(QStringLiteral("container_audio"), QStringLiteral("opus"));
    QVERIFY(a.save());
    SubscriptionStore c(path);
    c.load();
    QCOMPARE(states_text(c.items().first()),
             QStringLiteral("e9 given up 3, e4 downloaded, e1 remembered, e2 downloaded, e3 remembered"));
    QCOMPARE(c.items().first().options.value(QStringLiteral("container_audio")).toString(),
             QStringLiteral("opus"));

    // A file from before the remembered entries were kept: known entries are not called downloaded.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The item has neither "passed" nor "latest". Without the first, nobody can tell whether a
    // known entry was downloaded or passed over, hence the separate state "known"; without the
    // second, latest reads as -1.
    file.write(R"({"version":1,"items":[{"url":"https://example.org/old","title":"Old","options":{},)"
               R"("added":1,"last_checked":2,"last_error":"","known":["a","b"],"failures":{"c":1}}]})");
    // Closing flushes the text before the store loads it, and lets the same QFile be opened again
    // for reading further down.
    file.close();
    SubscriptionStore old(path);
    old.load();
    QVERIFY(old.notice().isEmpty());
    QCOMPARE(states_text(old.items().first()), QStringLiteral("c failed 1, b known, a known"));
    QCOMPARE(old.items().first().latest, -1);
    QVERIFY(old.save());
    // Written back in the same form, with nothing made up.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The JSON is read directly because a store would hide the difference: a missing "latest" and
    // a stored -1 would look the same through it.
    const QJsonObject item = QJsonDocument::fromJson(file.readAll())
                                 .object()
                                 .value(QStringLiteral("items"))
                                 .toArray()
                                 .first()
                                 .toObject();
    QVERIFY(!item.contains(QStringLiteral("passed")));
    QVERIFY(!item.contains(QStringLiteral("latest")));
    QCOMPARE(item.value(QStringLiteral("known")).toArray(),
             QJsonArray({QStringLiteral("a"), QStringLiteral("b")}));
}

// Raised from 1 to 3 after adding: the remembered entries among the newest 3 are new again; a
// downloaded one is not, and lowering it takes nothing.
void TestSubscriptions::raising_latest_takes_remembered_entries() {
    Subscription s = sub(QStringLiteral("https://example.org/feed"));
    const FeedListing listing = listing_of(5);
    // e5 is left to download, and e4 to e1 become known and remembered.
    take_latest(s, listing, 1);
    record_entry_outcome(s, QStringLiteral("e5"), true);
    // The newest 3 are e5, e4 and e3. e5 is downloaded and therefore skipped, so two entries come
    // back, not three.
    QCOMPARE(::ids(take_more_latest(s, listing, 3)),
             QStringList({QStringLiteral("e4"), QStringLiteral("e3")}));
    QCOMPARE(s.latest, 3);
    // The entries were also taken out of known. If they were only returned, the next check would
    // not offer them and an interrupted download would be lost.
    QCOMPARE(::ids(new_entries(s, listing, {})), QStringList({QStringLiteral("e4"), QStringLiteral("e3")}));
    QCOMPARE(states_text(s), QStringLiteral("e5 downloaded, e1 remembered, e2 remembered"));
    // Lowering the number returns nothing but is still stored, and it does not make e4 and e3
    // known again.
    QVERIFY(take_more_latest(s, listing, 2).isEmpty());
    QCOMPARE(s.latest, 2);
    // A file that did not keep them: nothing is taken, so nothing is downloaded twice.
    Subscription old =
        sub(QStringLiteral("https://example.org/old"), {QStringLiteral("e1"), QStringLiteral("e2")});
    // This stands for a subscription loaded from a file without the passed list. Asking for 5
    // covers the whole listing, so e1 and e2 would come back if they were mistaken for remembered
    // ones.
    old.passed_kept = false;
    QVERIFY(take_more_latest(old, listing, 5).isEmpty());
}

void TestSubscriptions::growing_feed_gives_only_new_entries() {
    QTemporaryDir root;
    fixtures::MediaServer server(root.path());
    QVERIFY(server.ok());
    // The quotes in the title check that it survives the feed, the engine and the listing
    // unchanged.
    fixtures::GrowingFeed feed(root.path(), QStringLiteral("Growing \"feed\""), server.url(QString()));
    QVERIFY(feed.grow(3));
    WorkerTracker tracker;
    // Each call runs a new worker to its end. wait() runs no event loop, but QSignalSpy is
    // connected directly and records the signal anyway. If no signal came, the result is an empty
    // listing whose error is empty too, so the checks on its content are the ones that fail.
    const auto list = [&](const QString& url) {
        FeedListWorker worker(url);
        QSignalSpy listed(&worker, &FeedListWorker::listed);
        worker.start();
        worker.wait(60000);
        return listed.isEmpty() ? FeedListing{} : listed.first().first().value<FeedListing>();
    };

    FeedListing first = list(feed.url());
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    QCOMPARE(first.title, QStringLiteral("Growing \"feed\""));
    QVERIFY(first.playlist);
    Subscription s = sub(feed.url());
    // Ids are numbered from 1 in the order the items were added, with the newest at the top. Of
    // the three, number 3 is taken, and 2 and 1 become known in listing order.
    QCOMPARE(::ids(take_latest(s, first, 1)), QStringList{feed.id(3)});
    QCOMPARE(s.known, QStringList({feed.id(2), feed.id(1)}));
    QVERIFY(record_entry_outcome(s, feed.id(3), true));

    QVERIFY(feed.grow(2));
    const FeedListing second = list(feed.url());
    // One of the two is in the download archive already (downloaded by hand, say: the archive then
    // names its address).
    QCOMPARE(::ids(new_entries(s, second, {})), QStringList({feed.id(5), feed.id(4)}));
    // The archive hides an entry without the subscription knowing it. The key must match exactly
    // what the listing gives: "generic " and the clean address, not the feed's item id.
    QCOMPARE(::ids(new_entries(s, second, {QStringLiteral("generic ") + feed.address(5)})),
             QStringList{feed.id(4)});
    record_entry_outcome(s, feed.id(5), true);
    record_entry_outcome(s, feed.id(4), true);
    // The feed has not changed, and with both outcomes recorded a fresh listing must offer
    // nothing.
    QVERIFY(new_entries(s, list(feed.url()), {}).isEmpty());
}

void TestSubscriptions::entries_stored_with_engine_data_are_known() {
    QTemporaryDir root;
    fixtures::MediaServer server(root.path());
    QVERIFY(server.ok());
    // Items without a guid of their own: the engine lists them by their addresses.
    fixtures::GrowingFeed feed(root.path(), QStringLiteral("No guids"), server.url(QString()));
    feed.set_guids(false);
    QVERIFY(feed.grow(3));
    const QString data = QStringLiteral("#__youtubedl_smuggle=%7B%22http_headers%22%3A+%7B%7D%7D");
    // A file of an earlier version: entries known, and failed once, by the engine's address.
    const QString path = root.filePath(QStringLiteral("subscriptions.json"));
    {
        QJsonObject failures;
        // The failure is stored under the address with the engine's data. The later checks work
        // only if loading moves it to the clean address.
        failures.insert(feed.id(2) + data, 1);
        QJsonObject item;
        item.insert(QStringLiteral("url"), feed.url());
        item.insert(QStringLiteral("title"), QStringLiteral("No guids"));
        item.insert(QStringLiteral("known"),
                    QJsonArray::fromStringList({feed.id(1) + data, feed.id(1), feed.id(3) + data}));
        // Other fields, such as the options and the time of the last check, are left out on
        // purpose: the file must load without them and without a notice.
        item.insert(QStringLiteral("failures"), failures);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(
                    QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("items"), QJsonArray{item}}})
                    .toJson());
    }
    SubscriptionStore store(path);
    store.load();
    QVERIFY2(store.notice().isEmpty(), qPrintable(store.notice()));
    QCOMPARE(store.items().size(), 1);
    Subscription& s = store.items().first();
    // The first item was stored twice, once with the engine's data and once without. Both shorten
    // to the same address, so three stored ids become two and the order is kept.
    QCOMPARE(s.known, QStringList({feed.id(1), feed.id(3)}));

    FeedListWorker worker(feed.url());
    QSignalSpy listed(&worker, &FeedListWorker::listed);
    worker.start();
    QVERIFY(worker.wait(60000));
    QCOMPARE(listed.size(), 1);
    const FeedListing listing = listed.first().first().value<FeedListing>();
    QVERIFY2(listing.error.isEmpty(), qPrintable(listing.error));
    // Item 2 has one failure, which is below the limit, so it is still offered. Items 1 and 3 are
    // recognised although the file named them differently.
    QCOMPARE(::ids(new_entries(s, listing, {})), QStringList{feed.id(2)});
    // Its failure counts on: two more and it is given up.
    QVERIFY(!record_entry_outcome(s, feed.id(2), false));
    QVERIFY(record_entry_outcome(s, feed.id(2), false));
    QVERIFY(new_entries(s, listing, {}).isEmpty());
}

// The first row adds 55 entries at the top, more than one page, so stopping after the first page
// would miss some. The second is three entries longer than the two ends that are listed, which
// leaves a gap in the middle.
void TestSubscriptions::long_feed_yields_entries_added_at_either_end_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("at_end");
    QTest::addColumn<int>("at_top");
    QTest::newRow("longer than a page of 50") << 60 << 1 << 55;
    QTest::newRow("longer than both ends") << 2 * FEED_LIST_END + 3 << 2 << 1;
}

void TestSubscriptions::long_feed_yields_entries_added_at_either_end() {
    QFETCH(int, length);
    QFETCH(int, at_end);
    QFETCH(int, at_top);
    QTemporaryDir root;
    fixtures::MediaServer server(root.path());
    QVERIFY(server.ok());
    fixtures::GrowingFeed feed(root.path(), QStringLiteral("Long feed"), server.url(QString()));
    QVERIFY(feed.grow(length));
    const auto list = [&] {
        FeedListWorker worker(feed.url());
        QSignalSpy listed(&worker, &FeedListWorker::listed);
        worker.start();
        worker.wait(120000);
        return listed.isEmpty() ? FeedListing{} : listed.first().first().value<FeedListing>();
    };
    const FeedListing first = list();
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    Subscription s = sub(feed.url());
    // Taking the latest 0 downloads nothing and makes each listed entry known, so that whatever is
    // offered later must have been added since.
    QVERIFY(take_latest(s, first, 0).isEmpty());
    // In the second row the three entries in the middle are not listed and so are not known. They
    // still do not turn up as new later: when the feed grows, the listed end moves towards the
    // added entries, and known ones drop into the gap instead of unknown ones leaving it.
    QCOMPARE(s.known.size(), std::min(length, 2 * FEED_LIST_END));

    // Added at the end, as a playlist kept oldest first grows, then at the top, more than a page.
    QVERIFY(feed.grow(at_end, true));
    QStringList added;
    // Entries added at the end stand in the listing in the order they were added, so the numbers
    // rise here; those added at the top are newest first and fall. In the first row that is 61,
    // and later 116 down to 62.
    for (int n = length + 1; n <= length + at_end; ++n)
        added << feed.id(n);
    QCOMPARE(::ids(new_entries(s, list(), {})), added);
    // Without these outcomes the entries would still be new, and would be offered again together
    // with those added at the top.
    for (const QString& id : std::as_const(added))
        record_entry_outcome(s, id, true);

    QVERIFY(feed.grow(at_top));
    added.clear();
    for (int n = length + at_end + at_top; n > length + at_end; --n)
        added << feed.id(n);
    QCOMPARE(::ids(new_entries(s, list(), {})), added);
}

void TestSubscriptions::failed_listing_keeps_the_subscription() {
    QTemporaryDir root;
    fixtures::MediaServer server(root.path());
    QVERIFY(server.ok());
    Subscription s = sub(server.url(QStringLiteral("missing.xml")), {QStringLiteral("old")});
    s.title = QStringLiteral("Kept title");
    FeedListWorker worker(s.url);
    QSignalSpy listed(&worker, &FeedListWorker::listed);
    worker.start();
    QVERIFY(worker.wait(60000));
    QCOMPARE(listed.size(), 1);
    const FeedListing listing = listed.first().first().value<FeedListing>();
    QVERIFY(!listing.error.isEmpty());
    // A failed listing changes the error and the time of the check only. Title and known entries
    // must stay: losing the known ones would make the whole feed look new at the next success. The
    // time is passed in, which lets the test compare it exactly.
    apply_listing(s, listing, 1234);
    QCOMPARE(s.last_error, listing.error);
    QCOMPARE(s.last_checked, 1234);
    QCOMPARE(s.title, QStringLiteral("Kept title"));
    QCOMPARE(s.known, QStringList{QStringLiteral("old")});
    // The next good listing clears the error.
    FeedListing good;
    // This listing has no error and no entries, which is enough to count as good and to replace
    // the title.
    good.title = QStringLiteral("New title");
    apply_listing(s, good, 5678);
    QVERIFY(s.last_error.isEmpty());
    QCOMPARE(s.title, QStringLiteral("New title"));
}

// A feed that sends one byte a second would take minutes; the listing's time limit ends it.
void TestSubscriptions::slow_listing_is_stopped_with_a_hint() {
    QTemporaryDir root;
    fixtures::MediaServer server(root.path());
    QVERIFY(server.ok());
    fixtures::GrowingFeed feed(root.path(), QStringLiteral("Slow feed"), server.url(QString()));
    QVERIFY(feed.grow(2));
    FeedListWorker worker(server.url(QStringLiteral("trickle/feed.xml")));
    // The limit is in milliseconds, and the message expected below turns 2000 into "2 seconds".
    worker.set_time_limit(2000);
    QSignalSpy listed(&worker, &FeedListWorker::listed);
    worker.start();
    // The 90 seconds are only a net in case the time limit does not work. The worker must be
    // cancelled and waited for before QFAIL, which returns from the test: destroying a thread that
    // is still running would abort the program.
    if (!worker.wait(90000)) {
        worker.cancel();
        worker.wait();
        QFAIL("the listing did not end");
    }
    QCOMPARE(listed.size(), 1);
    const FeedListing listing = listed.first().first().value<FeedListing>();
    QVERIFY(listing.entries.isEmpty());
    QCOMPARE(listing.error,
             QStringLiteral(
                 "The listing was stopped after 2 seconds: the site answers too slowly. Try again later."));
}

// Seven addresses are more than the checker may list at once, so some have to wait for a free
// lane. A timer samples how many workers are running meanwhile.
void TestSubscriptions::checks_run_four_at_once() {
    QTemporaryDir root;
    fixtures::MediaServer server(root.path());
    QVERIFY(server.ok());
    QStringList urls;
    std::vector<std::unique_ptr<fixtures::GrowingFeed>> feeds;
    for (int i = 0; i < 6; ++i) {
        // The feeds share one folder, so each needs a file name of its own or they would overwrite
        // each other.
        feeds.push_back(std::make_unique<fixtures::GrowingFeed>(root.path(), QStringLiteral("F%1").arg(i),
                                                                server.url(QString()),
                                                                QStringLiteral("f%1.xml").arg(i)));
        QVERIFY(feeds.back()->grow(1));
        urls << feeds.back()->url();
    }
    urls << server.url(QStringLiteral("missing.xml"));
    WorkerTracker tracker;
    FeedChecker checker(tracker);
    QSignalSpy listed(&checker, &FeedChecker::listed);
    QSignalSpy finished(&checker, &FeedChecker::finished);
    int most = 0;
    QTimer probe;
    // The timer fires on the test's own thread, while finished.wait() below runs the event loop.
    // The count comes from the tracker, so it covers the workers registered there.
    connect(&probe, &QTimer::timeout, this, [&] {
        int running = 0;
        for (CancellableWorker* w : tracker.workers())
            running += w->isRunning() ? 1 : 0;
        most = std::max(most, running);
    });
    probe.start(5);
    QVERIFY(checker.check(urls));
    // The refused call must not queue its addresses either: the number of signals below would then
    // exceed 7.
    QVERIFY(!checker.check(urls)); // one check at a time
    QVERIFY(finished.wait(120000));
    QCOMPARE(listed.size(), urls.size());
    // Samples taken every 5 ms can miss the moment with the most workers, so the test asks for at
    // least 2, which proves that listings overlap, and not for the full number of lanes.
    QVERIFY2(most <= FEED_LANES && most >= 2, qPrintable(QString::number(most)));
    int failed = 0;
    // A failed address reports through the same signal with its error set. Exactly one is
    // expected, the missing file, so one failure does not spoil the other six.
    for (const auto& args : listed)
        failed += args.first().value<FeedListing>().error.isEmpty() ? 0 : 1;
    QCOMPARE(failed, 1);
}

// The tests need an event loop for timers and signals but no display, so this main creates a
// QCoreApplication. The moc file is included after it because the class with Q_OBJECT is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSubscriptions)
#include "test_subscriptions.moc"
