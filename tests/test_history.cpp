#include <csignal>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/constants.h"
#include "app/history.h"
#include "app/window/main_window.h"

using namespace orvella;

namespace {

QByteArray read_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return file.readAll();
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QJsonArray numbered_records(int count) {
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        items.append(history_record(QStringLiteral("https://example.org/%1").arg(i), QString(),
                                    QStringLiteral("item %1").arg(i), i, QStringLiteral("video"),
                                    QStringLiteral("mp4"), false, 1'700'000'000 + i,
                                    QStringLiteral("completed")));
    }
    return items;
}

QString history_file() {
    return QDir::homePath() + QStringLiteral("/.config/orvella-media-toolkit/download-history.json");
}

// Run as a child process: saves two different histories in turn until killed.
int run_writer(const QString& path) {
    const QJsonArray small = numbered_records(3);
    const QJsonArray large = numbered_records(1000);
    for (int i = 0;; ++i)
        history_save(path, i % 2 ? large : small);
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QFile::remove(history_file());
        QDir(QFileInfo(history_file()).absolutePath()).removeRecursively();
    }

    void exact_bytes() {
        QJsonArray items;
        items.append(history_record(QStringLiteral("https://example.org/a"), QStringLiteral("/m/Песня 🎵.mp3"),
                                    QStringLiteral("Песня 🎵.mp3"), 1234, QStringLiteral("audio"),
                                    QStringLiteral("mp3"), true, 1700000000, QStringLiteral("completed")));
        items.append(history_record(QStringLiteral("https://example.org/b"), QString(), QStringLiteral("b"),
                                    0, QStringLiteral("video"), QStringLiteral("mp4"), false, 1700000001,
                                    QStringLiteral("failed"),
                                    QStringLiteral("ERROR: \"quoted\" \\ tab\t/ line\n\x01")));
        const QByteArray expected =
            QStringLiteral("{\n"
                           "  \"version\": 1,\n"
                           "  \"items\": [\n"
                           "    {\n"
                           "      \"url\": \"https://example.org/a\",\n"
                           "      \"filepath\": \"/m/Песня 🎵.mp3\",\n"
                           "      \"filename\": \"Песня 🎵.mp3\",\n"
                           "      \"filesize_bytes\": 1234,\n"
                           "      \"type\": \"audio\",\n"
                           "      \"container\": \"mp3\",\n"
                           "      \"audio_only\": true,\n"
                           "      \"timestamp\": 1700000000,\n"
                           "      \"status\": \"completed\"\n"
                           "    },\n"
                           "    {\n"
                           "      \"url\": \"https://example.org/b\",\n"
                           "      \"filepath\": \"\",\n"
                           "      \"filename\": \"b\",\n"
                           "      \"filesize_bytes\": 0,\n"
                           "      \"type\": \"video\",\n"
                           "      \"container\": \"mp4\",\n"
                           "      \"audio_only\": false,\n"
                           "      \"timestamp\": 1700000001,\n"
                           "      \"status\": \"failed\",\n"
                           "      \"error\": \"ERROR: \\\"quoted\\\" \\\\ tab\\t/ line\\n\\u0001\"\n"
                           "    }\n"
                           "  ]\n"
                           "}")
                .toUtf8();
        QCOMPARE(history_serialize(items), expected);
        QCOMPARE(history_serialize(QJsonArray()), QByteArray("{\n  \"version\": 1,\n  \"items\": []\n}"));

        // Loading and saving again gives the same bytes: member order survives the round trip.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.json"));
        QVERIFY(history_save(path, items));
        QCOMPARE(read_bytes(path), expected);
        const HistoryLoad loaded = history_load(path);
        QVERIFY(!loaded.rejected_file);
        QCOMPARE(history_serialize(loaded.items), expected);
    }

    void unusable_files_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("version 2") << QByteArray(R"({"version": 2, "items": [{"url": "x"}]})") << true;
        QTest::newRow("top-level array") << QByteArray(R"([{"url": "x"}])") << true;
        QTest::newRow("items not an array") << QByteArray(R"({"version": 1, "items": {}})") << true;
        QTest::newRow("no version") << QByteArray(R"({"items": []})") << true;
        QTest::newRow("version as text") << QByteArray(R"({"version": "1", "items": []})") << true;
        QTest::newRow("not json") << QByteArray("{\"version\": 1, \"items\": [") << true;
        QTest::newRow("not utf-8") << QByteArray("{\"version\": 1, \"items\": [\"\xff\"]}") << true;
        QTest::newRow("empty file") << QByteArray() << true;
    }

    void unusable_files() {
        QFETCH(QByteArray, content);
        QFETCH(bool, rejected);
        write_bytes(history_file(), content);
        MainWindow w;
        QVERIFY(w._history.isEmpty());
        QCOMPARE(w._history_backup_pending, rejected);
        // Untouched until the history changes.
        QCOMPARE(read_bytes(history_file()), content);

        w._history_append(QStringLiteral("https://example.org/v"), QString(), QStringLiteral("v"), 0,
                          QStringLiteral("video"), QStringLiteral("mp4"), false, QStringLiteral("failed"),
                          QStringLiteral("boom"));
        const HistoryLoad now = history_load(history_file());
        QVERIFY(!now.rejected_file);
        QCOMPARE(now.items.size(), 1);
        // The file that was replaced is kept beside it, once.
        QCOMPARE(read_bytes(history_file() + QStringLiteral(".bak")), content);
        w._history_clear();
        QVERIFY(!QFile::exists(history_file() + QStringLiteral(".bak.1")));
    }

    void missing_file_is_not_created_by_loading() {
        MainWindow w;
        QVERIFY(w._history.isEmpty());
        QVERIFY(!w._history_backup_pending);
        QVERIFY(!QFile::exists(history_file()));
    }

    void append_fields_and_order() {
        MainWindow w;
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        w._history_append(QStringLiteral("u1"), QStringLiteral("/a/b.mp4"), QStringLiteral("b.mp4"), 42,
                          QStringLiteral("video"), QStringLiteral("mp4"), false, QStringLiteral("completed"),
                          QString());
        w._history_append(QStringLiteral("u2"), QString(), QStringLiteral("u2"), 0, QStringLiteral("audio"),
                          QStringLiteral("mp3"), true, QStringLiteral("failed"), QStringLiteral("ERROR: x"));
        const HistoryLoad loaded = history_load(history_file());
        QCOMPARE(loaded.items.size(), 2);
        const QJsonObject newest = loaded.items.at(0).toObject();
        const QJsonObject oldest = loaded.items.at(1).toObject();
        QCOMPARE(newest.value(QStringLiteral("url")).toString(), QStringLiteral("u2"));
        QCOMPARE(newest.value(QStringLiteral("error")).toString(), QStringLiteral("ERROR: x"));
        QVERIFY(!oldest.contains(QStringLiteral("error")));
        QCOMPARE(oldest.value(QStringLiteral("filesize_bytes")).toInteger(), 42);
        const qint64 ts = oldest.value(QStringLiteral("timestamp")).toInteger();
        QVERIFY(ts >= before && ts <= QDateTime::currentSecsSinceEpoch());
        QVERIFY(
            read_bytes(history_file()).contains("\"status\": \"failed\",\n      \"error\": \"ERROR: x\"\n"));

        // A restart sees the same list.
        MainWindow again;
        QCOMPARE(again._history, loaded.items);
    }

    void cap_at_thousand() {
        QVERIFY(history_save(history_file(), numbered_records(MAX_HISTORY_ENTRIES)));
        MainWindow w;
        QCOMPARE(w._history.size(), 1000);
        w._history_append(QStringLiteral("newest"), QString(), QStringLiteral("n"), 0,
                          QStringLiteral("video"), QStringLiteral("mp4"), false, QStringLiteral("completed"));
        QCOMPARE(w._history.size(), 1000);
        const HistoryLoad loaded = history_load(history_file());
        QCOMPARE(loaded.items.size(), 1000);
        QCOMPARE(loaded.items.first().toObject().value(QStringLiteral("url")).toString(),
                 QStringLiteral("newest"));
        QCOMPARE(loaded.items.last().toObject().value(QStringLiteral("url")).toString(),
                 QStringLiteral("https://example.org/998"));
    }

    void clear_writes_empty_items() {
        MainWindow w;
        w._history_clear();
        QCOMPARE(read_bytes(history_file()), QByteArray("{\n  \"version\": 1,\n  \"items\": []\n}"));
        MainWindow again;
        QVERIFY(again._history.isEmpty());
    }

    void unwritable_file_keeps_memory_and_old_file() {
        QVERIFY(history_save(history_file(), numbered_records(2)));
        const QByteArray before = read_bytes(history_file());
        MainWindow w;
        // A folder where the temporary file would go cannot be written, even by root: put a
        // folder in the way of the file name itself.
        const QString blocked = w._history_path + QStringLiteral(".blocked");
        QVERIFY(QDir().mkpath(blocked));
        w._history_path = blocked;
        w._history_append(QStringLiteral("u"), QString(), QStringLiteral("u"), 0, QStringLiteral("video"),
                          QStringLiteral("mp4"), false, QStringLiteral("completed"));
        QCOMPARE(w._history.size(), 3);
        QCOMPARE(read_bytes(history_file()), before);
        MainWindow again;
        QCOMPARE(again._history.size(), 2);
    }

    void interrupted_saves_never_leave_a_partial_file() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("download-history.json"));
        QVERIFY(history_save(path, numbered_records(3)));
        for (int round = 0; round < 6; ++round) {
            QProcess writer;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ORVELLA_HISTORY_WRITER"), path);
            writer.setProcessEnvironment(env);
            writer.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(writer.waitForStarted());
            QTest::qWait(40 + round * 37);
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(5000));
            const HistoryLoad loaded = history_load(path);
            QVERIFY2(!loaded.rejected_file, "history file left damaged by a killed save");
            QVERIFY(loaded.items.size() == 3 || loaded.items.size() == 1000);
        }
    }
};

int main(int argc, char** argv) {
    const QString writer = qEnvironmentVariable("ORVELLA_HISTORY_WRITER");
    if (!writer.isEmpty())
        return run_writer(writer);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
    TestHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_history.moc"
