// The one HTTP fetch: which addresses and redirects it follows, and the engine install through it.
#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "core/platform/about_info.h"
#include "core/engine/engine_health.h"
#include "core/platform/http.h"
#include "fixtures/server.h"
#include "fixtures/util.h"

using namespace orvella;

namespace {

// A small shell script takes the place of the engine program. The checksum lists are computed from
// these bytes and the install test compares the installed file with them, so the text can change
// freely here.
const QByteArray PROGRAM = "#!/bin/sh\necho 2024.05.05\n";

// Encodes the slashes and the colon too, so that a whole address fits into one path part after
// "redirect/". The encoded form is plain ASCII, so fromLatin1 loses nothing.
QString encoded(const QString& url) {
    return QString::fromLatin1(QUrl::toPercentEncoding(url));
}

} // namespace

// Tests the redirect rule in two ways: redirect_rules asks the rule function directly, with
// addresses that are not contacted, and the later slots send real requests to a local server that
// redirects. The server is started once in initTestCase and shared; the files it serves are not
// changed after that.
class TestHttp : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots and before their _data slots, so those may already
    // ask _server for addresses.
    void initTestCase() {
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        fixtures::write_file(_root.filePath(QStringLiteral("info.json")),
                             R"({"info": {"version": "2099.1.1"}})");
        // One line of a checksum list: the SHA-256 in hex, two spaces, the file name. The name
        // comes from engine_asset_name(), so the list matches the asset of the platform the test
        // runs on.
        const QByteArray sums = QCryptographicHash::hash(PROGRAM, QCryptographicHash::Sha256).toHex() + "  " +
                                engine_asset_name().toUtf8() + "\n";
        for (const QString& dir : {QStringLiteral("good"), QStringLiteral("hop")}) {
            fixtures::write_file(_root.filePath(dir + QLatin1Char('/') + engine_asset_name()), PROGRAM);
            fixtures::write_file(_root.filePath(dir + QStringLiteral("/SHA2-256SUMS")), sums);
        }
        // The release folder "nosum" lists checksums of other files only.
        fixtures::write_file(_root.filePath(QStringLiteral("nosum/") + engine_asset_name()), PROGRAM);
        // 64 letters "a" have the length of a SHA-256 in hex, so the line is well formed. What is
        // missing is a line for this platform's asset; the row relies on engine_asset_name()
        // giving another name than the one listed here.
        fixtures::write_file(_root.filePath(QStringLiteral("nosum/SHA2-256SUMS")),
                             QByteArray(64, 'a') + "  yt-dlp.exe\n");
    }

    // Stops the server while the folder it serves still exists.
    void cleanupTestCase() { _server.reset(); }

    void redirect_rules_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("allowed");
        // The column holds a QString although the rows stream plain literals: Qt Test turns a
        // const char* into a QString.
        QTest::addRow("https to https elsewhere") << "https://a.example/x"
                                                  << "https://cdn.example/y" << true;
        QTest::addRow("https to http") << "https://a.example/x"
                                       << "http://a.example/y" << false;
        // Loopback is no exception when the first address was HTTPS: a fetch that began encrypted
        // must stay so.
        QTest::addRow("https to http loopback") << "https://a.example/x"
                                                << "http://127.0.0.1/y" << false;
        QTest::addRow("https to file") << "https://a.example/x"
                                       << "file:///etc/passwd" << false;
        QTest::addRow("https to ftp") << "https://a.example/x"
                                      << "ftp://a.example/y" << false;
        // Only the port differs. From a loopback address a plain HTTP redirect is allowed as long
        // as the host stays the same.
        QTest::addRow("loopback same address") << "http://127.0.0.1:1/x"
                                               << "http://127.0.0.1:2/y" << true;
        // Hosts are compared as written. "localhost" usually leads to the same machine, but it is
        // another name and is refused.
        QTest::addRow("loopback to localhost") << "http://127.0.0.1/x"
                                               << "http://localhost/y" << false;
        QTest::addRow("loopback to other host") << "http://127.0.0.1/x"
                                                << "http://example.org/y" << false;
        // Even HTTPS is refused here, since a fetch that starts on loopback may not leave it.
        QTest::addRow("loopback to https") << "http://127.0.0.1/x"
                                           << "https://example.org/y" << false;
        QTest::addRow("loopback to file") << "http://127.0.0.1/x"
                                          << "file:///etc/passwd" << false;
    }

    void redirect_rules() {
        QFETCH(QString, first);
        QFETCH(QString, next);
        QFETCH(bool, allowed);
        // An empty optional means that the redirect is allowed; otherwise it holds the message for
        // the user.
        const auto refusal = redirect_refusal(QUrl(first), QUrl(next));
        QCOMPARE(!refusal.has_value(), allowed);
        if (refusal)
            QVERIFY2(refusal->startsWith(QStringLiteral("Refused a redirect")), qPrintable(*refusal));
    }

    void fetches_through_redirects_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        const QString same = _server->url(QStringLiteral("info.json"));
        QTest::addRow("same address") << same << true;
        // replace() changes the string in place, so it works on a copy and leaves the const
        // address for the other rows.
        QTest::addRow("other loopback name")
            << QString(same).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")) << false;
        QTest::addRow("other loopback address")
            << QString(same).replace(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")) << false;
        QTest::addRow("other scheme") << QStringLiteral("file:///etc/hostname") << false;
    }

    void fetches_through_redirects() {
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        // The server answers this address with a redirect to the encoded target. The first address
        // is thus the same kind in each row, and only the target decides the outcome.
        const QUrl start(_server->url(QStringLiteral("redirect/") + encoded(target)));
        QString error;
        const auto body = http_get(start, 10000, &error);
        QCOMPARE(body.has_value(), allowed);
        if (allowed) {
            QVERIFY(body->contains("2099.1.1"));
        } else {
            QVERIFY2(error.startsWith(QStringLiteral("Refused a redirect")), qPrintable(error));
        }
        // The About dialog's release check takes the same road.
        QCOMPARE(fetch_latest_engine_version(start.toString(), 10000).has_value(), allowed);
    }

    void refuses_untrusted_first_address_and_oversized_answers() {
        QString error;
        // No redirect is involved here: the first address is itself refused, being plain HTTP to a
        // host that is not loopback.
        QVERIFY(!http_get(QUrl(QStringLiteral("http://example.org/info.json")), 3000, &error));
        QVERIFY2(error.contains(QStringLiteral("HTTPS")), qPrintable(error));
        // The last argument limits the size of the answer. The file info.json has 33 bytes, more
        // than the 8 allowed, so the fetch gives nothing at all rather than the first 8 bytes.
        QVERIFY(!http_get(QUrl(_server->url(QStringLiteral("info.json"))), 10000, &error, 8));
        QVERIFY2(error.contains(QStringLiteral("too large")), qPrintable(error));
    }

    void install_through_redirects_data() {
        QTest::addColumn<QString>("release");
        // Part of the expected error message; empty means that the install must succeed.
        QTest::addColumn<QString>("failure");
        const QString good = _server->url(QStringLiteral("good"));
        QTest::addRow("direct") << good << QString();
        // The release address redirected to another address: neither checksum nor program is taken.
        // (The server's redirect route keeps whatever follows the encoded address.)
        const QString elsewhere =
            QString(good).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        QTest::addRow("redirected elsewhere")
            << _server->url(QStringLiteral("redirect/") + encoded(elsewhere))
            << QStringLiteral("Refused a redirect");
        QTest::addRow("no checksum for the asset")
            << _server->url(QStringLiteral("nosum")) << QStringLiteral("lists no checksum");
    }

    void install_through_redirects() {
        QFETCH(QString, release);
        QFETCH(QString, failure);
        // A new folder for each row, so a program installed by one row cannot make the next one
        // pass.
        QTemporaryDir target;
        // An older program is in place; it must stay whole unless a verified one replaces it.
        const QString program = target.filePath(QStringLiteral("yt-dlp"));
        fixtures::write_file(program, "#!/bin/sh\necho 2000.01.01\n");
        EngineUpdateWorker worker(EngineUpdateWorker::Mode::Install, target.path(), release);
        // The spies are set up before start(), since a signal sent before a spy is connected would
        // be lost.
        QSignalSpy ok(&worker, &EngineUpdateWorker::finished_ok);
        QSignalSpy failed(&worker, &EngineUpdateWorker::failed);
        worker.start();
        // The result is read only after the thread has ended, when the worker can no longer be
        // writing the program file.
        QVERIFY(fixtures::finish_thread(worker, 60000));
        QFile installed(program);
        QVERIFY(installed.open(QIODevice::ReadOnly));
        if (failure.isEmpty()) {
            // The message may be built even when the check passes, so it must not read the first
            // signal of an empty list.
            QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
            QCOMPARE(installed.readAll(), PROGRAM);
        } else {
            QCOMPARE(ok.count(), 0);
            QVERIFY2(failed.at(0).at(0).toString().contains(failure),
                     qPrintable(failed.at(0).at(0).toString()));
            // After a failure the old program has to be there byte for byte, which rules out a
            // download written straight over it.
            QCOMPARE(installed.readAll(), QByteArray("#!/bin/sh\necho 2000.01.01\n"));
        }
        // No partial download or checksum list may be left behind, after success or failure.
        // Hidden files are listed too, since a temporary file may start with a dot.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("yt-dlp")});
    }

private:
    // Declared before _server, and so destroyed after it: the server never outlives its folder.
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

QTEST_GUILESS_MAIN(TestHttp)
#include "test_http.moc"
