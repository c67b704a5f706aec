// The pure rules behind fast and polite downloads: the site's push-back, pauses, the time window,
// proxy addresses, aria2c's progress lines and the engine's retry settings.

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "core/batch/pacing.h"
#include "core/engine/engine.h"
#include "core/engine/engine_opts.h"
#include "core/platform/proxy.h"

using namespace orvella;

class TestPacing : public QObject {
    Q_OBJECT

private slots:
    void site_pushback_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("pushback");
        QTest::addRow("429 of the page")
            << QStringLiteral("ERROR: [generic] None: Unable to download webpage: HTTP Error 429: Too Many "
                              "Requests (caused by <HTTPError 429: 'Too Many Requests'>)")
            << true;
        QTest::addRow("503 of a fragment")
            << QStringLiteral("ERROR: fragment 3 not found, unable to continue: HTTP Error 503: Service "
                              "Unavailable")
            << true;
        QTest::addRow("rate-limit words")
            << QStringLiteral("ERROR: [youtube] abc: Your account has been rate-limited by the site") << true;
        QTest::addRow("try again later")
            << QStringLiteral("ERROR: [youtube] abc: Video unavailable. This content isn't available, try "
                              "again later.")
            << true;
        QTest::addRow("403 is a refusal, not a pause")
            << QStringLiteral("ERROR: unable to download video data: HTTP Error 403: Forbidden") << false;
        QTest::addRow("a title with the number in it")
            << QStringLiteral("ERROR: [generic] Episode 429 review: Unsupported URL") << false;
        QTest::addRow("404") << QStringLiteral("ERROR: HTTP Error 404: Not Found") << false;
    }
    void site_pushback() {
        QFETCH(QString, error);
        QFETCH(bool, pushback);
        QCOMPARE(is_site_pushback(error), pushback);
    }

    void pauses_double_up_to_the_longest() {
        constexpr qint64 minute = 60'000;
        QCOMPARE(back_off_delay(1, minute, 30 * minute), minute);
        QCOMPARE(back_off_delay(2, minute, 30 * minute), 2 * minute);
        QCOMPARE(back_off_delay(3, minute, 30 * minute), 4 * minute);
        QCOMPARE(back_off_delay(6, minute, 30 * minute), 30 * minute);
        QCOMPARE(back_off_delay(40, minute, 30 * minute), 30 * minute);
        QCOMPARE(countdown_text(59'000), QStringLiteral("0:59"));
        QCOMPARE(countdown_text(59'001), QStringLiteral("1:00"));
        QCOMPARE(countdown_text(30 * minute), QStringLiteral("30:00"));
        QCOMPARE(countdown_text(-5), QStringLiteral("0:00"));
    }

    void time_window_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("opens");  // next_open
        QTest::addColumn<QString>("closes"); // next_close, from the opening time
        QTest::addRow("before a night window") << "01:00"
                                               << "06:00"
                                               << "2026-03-02 23:00" << false << "2026-03-03 01:00"
                                               << "2026-03-03 06:00";
        QTest::addRow("early in the same day") << "01:00"
                                               << "06:00"
                                               << "2026-03-02 00:30" << false << "2026-03-02 01:00"
                                               << "2026-03-02 06:00";
        QTest::addRow("inside") << "01:00"
                                << "06:00"
                                << "2026-03-02 03:00" << true << "2026-03-02 03:00"
                                << "2026-03-02 06:00";
        QTest::addRow("its end is outside") << "01:00"
                                            << "06:00"
                                            << "2026-03-02 06:00" << false << "2026-03-03 01:00"
                                            << "2026-03-03 06:00";
        QTest::addRow("over midnight, late") << "22:00"
                                             << "06:00"
                                             << "2026-03-02 23:30" << true << "2026-03-02 23:30"
                                             << "2026-03-03 06:00";
        QTest::addRow("over midnight, after it") << "22:00"
                                                 << "06:00"
                                                 << "2026-03-03 02:00" << true << "2026-03-03 02:00"
                                                 << "2026-03-03 06:00";
        QTest::addRow("over midnight, in the day") << "22:00"
                                                   << "06:00"
                                                   << "2026-03-03 12:00" << false << "2026-03-03 22:00"
                                                   << "2026-03-04 06:00";
    }
    void time_window() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, now);
        QFETCH(bool, open);
        QFETCH(QString, opens);
        QFETCH(QString, closes);
        const auto at = [](const QString& text) {
            return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
        };
        const TimeWindow window{QTime::fromString(from, QStringLiteral("HH:mm")),
                                QTime::fromString(to, QStringLiteral("HH:mm"))};
        QCOMPARE(window.contains(at(now).time()), open);
        const QDateTime opening = window.next_open(at(now));
        QCOMPARE(opening, at(opens));
        QCOMPARE(window.next_close(opening), at(closes));
    }

    void window_open_all_day() {
        const TimeWindow window{QTime(5, 0), QTime(5, 0)};
        QVERIFY(window.contains(QTime(4, 59)));
        QVERIFY(!window.next_close(QDateTime::currentDateTime()).isValid());
    }

    void proxy_addresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("http") << "http://127.0.0.1:8080" << true;
        QTest::addRow("https with a slash") << "https://proxy.example.org:3128/" << true;
        QTest::addRow("socks5 with user and password") << "socks5://me:s%40cret@10.0.0.2:1080" << true;
        QTest::addRow("socks5h") << "socks5h://proxy.example.org" << true;
        QTest::addRow("spaces around are trimmed") << "  http://proxy:8080  " << true;
        QTest::addRow("no scheme") << "proxy.example.org:8080" << false;
        QTest::addRow("ftp") << "ftp://proxy.example.org:21" << false;
        QTest::addRow("socks4") << "socks4://proxy:1080" << false;
        QTest::addRow("no host") << "http://:8080" << false;
        QTest::addRow("a path") << "http://proxy:8080/pac.js" << false;
        QTest::addRow("an option in disguise") << "--exec=rm" << false;
        QTest::addRow("a space inside") << "http://proxy:8080 --exec x" << false;
        QTest::addRow("a bad port") << "http://proxy:99999" << false;
    }
    void proxy_addresses() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const auto problem = proxy_problem(text);
        QVERIFY2(problem.has_value() != accepted, qPrintable(problem.value_or(QStringLiteral("accepted"))));
        if (problem)
            QVERIFY(problem->contains(text.trimmed()));
    }

    void proxy_for_the_programs_own_requests() {
        const QNetworkProxy socks = network_proxy(QStringLiteral("socks5h://me:s%40cret@10.0.0.2:1081"));
        QCOMPARE(socks.type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(socks.hostName(), QStringLiteral("10.0.0.2"));
        QCOMPARE(socks.port(), quint16(1081));
        QCOMPARE(socks.user(), QStringLiteral("me"));
        QCOMPARE(socks.password(), QStringLiteral("s@cret"));
        const QNetworkProxy http = network_proxy(QStringLiteral("http://proxy"));
        QCOMPARE(http.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(http.port(), quint16(8080));
    }

    void aria2c_progress_lines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<double>("done");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("eta");
        QTest::addRow("mid-way") << QByteArray("[#b1c1a2 1.0MiB/2.8MiB(36%) CN:4 DL:523KiB ETA:3s]")
                                 << 1048576.0 << 2.8 * 1048576 << 523.0 * 1024 << 3.0;
        QTest::addRow("minutes") << QByteArray("[#2089b0 400KiB/8.0MiB(4%) CN:4 DL:15KiB ETA:3m7s]\n")
                                 << 400.0 * 1024 << 8.0 * 1048576 << 15.0 * 1024 << 187.0;
        QTest::addRow("hours") << QByteArray("[#2089b0 1.0GiB/8.0GiB(12%) CN:16 DL:1.0MiB ETA:1h2m3s]")
                               << 1073741824.0 << 8.0 * 1073741824 << 1048576.0 << 3723.0;
        QTest::addRow("just begun") << QByteArray("[#b1c1a2 0B/2.8MiB(0%) CN:1 DL:0B]") << 0.0
                                    << 2.8 * 1048576 << 0.0 << -1.0;
        QTest::addRow("size not known yet")
            << QByteArray("[#b1c1a2 0B/0B CN:1 DL:0B]") << 0.0 << -1.0 << 0.0 << -1.0;
    }
    void aria2c_progress_lines() {
        QFETCH(QByteArray, line);
        QFETCH(double, done);
        QFETCH(double, total);
        QFETCH(double, speed);
        QFETCH(double, eta);
        const auto event = aria2c_progress_event(line);
        QVERIFY(event);
        QCOMPARE(event->value(QStringLiteral("status")).toString(), QStringLiteral("downloading"));
        QCOMPARE(event->value(QStringLiteral("downloaded_bytes")).toDouble(), done);
        QCOMPARE(event->value(QStringLiteral("total_bytes")).toDouble(-1), total);
        QCOMPARE(event->value(QStringLiteral("speed")).toDouble(-1), speed);
        QCOMPARE(event->value(QStringLiteral("eta")).toDouble(-1), eta);
    }

    void other_lines_are_not_progress_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addRow("the information record") << QByteArray("{\"id\": \"x\"}");
        QTest::addRow("aria2c's error") << QByteArray("12/19 16:56:15 [ERROR] CUID#8 - Download aborted.");
        QTest::addRow("a title in brackets") << QByteArray("[#1 hit] 1.0MiB/2.0MiB");
    }
    void other_lines_are_not_progress() {
        QFETCH(QByteArray, line);
        QVERIFY(!aria2c_progress_event(line));
    }

    // The whole length is read from aria2c's control file, which it saves while it downloads.
    void aria2c_control_file_length_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("total"); // -1: not read
        const QByteArray head = QByteArray::fromHex("0001"
                                                    "00000000"
                                                    "00000000"
                                                    "00100000");
        QTest::addRow("plain download") << head + QByteArray::fromHex("000000000044a9e7"
                                                                      "0000000000000000")
                                        << qint64(4499943);
        QTest::addRow("cut short") << head + QByteArray::fromHex("0000") << qint64(-1);
        QTest::addRow("old version") << QByteArray::fromHex("0000") + head.mid(2) +
                                            QByteArray::fromHex("000000000044a9e7")
                                     << qint64(-1);
        QTest::addRow("empty") << QByteArray() << qint64(-1);
    }
    void aria2c_control_file_length() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, total);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.mp4.part.aria2")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QCOMPARE(aria2c_total_length(file.fileName()).value_or(-1), total);
    }

    void retry_settings_follow_the_engine_version_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("sleep");
        QTest::addRow("Debian's") << "2023.03.04" << true;
        QTest::addRow("a nightly") << "2025.01.15.232756" << true;
        QTest::addRow("first with it") << "2021.10.09" << true;
        QTest::addRow("older") << "2021.09.25" << false;
        QTest::addRow("unknown") << "n/a" << false;
    }
    void retry_settings_follow_the_engine_version() {
        QFETCH(QString, version);
        QFETCH(bool, sleep);
        QCOMPARE(engine_knows_retry_sleep(version), sleep);
        const QStringList args = engine_arguments(build_retry_opts(engine_knows_retry_sleep(version)));
        QVERIFY(args.contains(QStringLiteral("--retries")));
        QVERIFY(args.contains(QStringLiteral("--fragment-retries")));
        QCOMPARE(args.contains(QStringLiteral("--retry-sleep")), sleep);
        if (sleep) {
            QVERIFY(args.contains(QStringLiteral("fragment:exp=1:16")));
            QVERIFY(args.contains(QStringLiteral("http:exp=1:16")));
        }
    }
};

QTEST_GUILESS_MAIN(TestPacing)
#include "test_pacing.moc"
