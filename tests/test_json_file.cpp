/*
 * Checks how JSON store files are read, set aside and written, using real files in temporary
 * folders that vanish with their QTemporaryDir. The helpers write() and read() handle raw bytes
 * without the code under test, so what is on disk is judged independently of it. Reading is
 * checked by the State it reports, setting aside by the names it returns, and writing by the bytes
 * it leaves.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/json_file.h"

using namespace orvella;

namespace {

using State = JsonFile::State;

// A failed check in here marks the running test as failed but returns only from this helper; the
// calling slot goes on with its next line.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// JSON written with single quotes, for the tables' sake.
QByteArray json(const char* text) {
    // Every single quote is turned, so the text cannot contain an apostrophe of its own.
    return QByteArray(text).replace('\'', '"');
}

// A file that cannot be opened gives the same empty bytes as an empty file, so absence has to be
// checked with QFile::exists.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Lets the enum travel in a QVariant, as the table columns and QFETCH need. The macro belongs
// outside any namespace, hence the full name.
Q_DECLARE_METATYPE(orvella::JsonFile::State)

class TestJsonFile : public QObject {
    Q_OBJECT

private slots:
    void reads_each_kind_of_file_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("version"); // 0: none asked for
        QTest::addColumn<State>("state");
        QTest::newRow("of its version") << json("{'version': 1, 'items': []}") << 1 << State::Ok;
        QTest::newRow("a byte order mark first")
            << QByteArray("\xEF\xBB\xBF{\"version\": 1}") << 1 << State::Ok;
        QTest::newRow("no version asked for") << json("{'audio': {}}") << 0 << State::Ok;
        QTest::newRow("cut short") << json("{'version': 1, 'items': [") << 1 << State::NotJson;
        QTest::newRow("a list, not an object") << QByteArray("[1, 2]") << 1 << State::NotJson;
        // The bytes FF and FE cannot occur in UTF-8, so this is refused although its braces and
        // quotes are complete.
        QTest::newRow("not UTF-8") << QByteArray("{\"version\": 1, \"a\": \"\xFF\xFE\"}") << 1
                                   << State::NotJson;
        // An empty file is not taken for an empty object, even when no version is asked for.
        QTest::newRow("empty") << QByteArray() << 0 << State::NotJson;
        // From here on the JSON is valid and only the version decides: absent, text, lower or
        // fractional gives WrongVersion, a higher whole number gives Newer.
        QTest::newRow("no version") << json("{'items': []}") << 1 << State::WrongVersion;
        QTest::newRow("version as text") << json("{'version': '1'}") << 1 << State::WrongVersion;
        QTest::newRow("an older version") << json("{'version': 0}") << 1 << State::WrongVersion;
        QTest::newRow("a broken number") << json("{'version': 1.5}") << 1 << State::WrongVersion;
        QTest::newRow("a newer version") << json("{'version': 2}") << 1 << State::Newer;
    }

    void reads_each_kind_of_file() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, version);
        QFETCH(State, state);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.json"));
        write(path, bytes);
        const JsonFile file =
            read_json_file(path, 1024, version ? std::optional<int>(version) : std::nullopt);
        QCOMPARE(file.state, state);
        // The size is the file's byte count whatever the state, so it includes the three bytes of
        // a byte order mark.
        QCOMPARE(file.size, bytes.size());
        QCOMPARE(file.ok(), state == State::Ok);
        if (state == State::NotJson)
            QVERIFY(!file.json_error.isEmpty());
        // A newer file's content is still handed over together with the state, unlike that of a
        // file that is too large.
        if (state == State::Newer)
            QCOMPARE(file.root.value(QStringLiteral("version")).toInt(), 2);
        // Reading never changes the file.
        QCOMPARE(read(path), bytes);
    }

    void missing_and_too_large_files() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.json"));
        QCOMPARE(read_json_file(path, 16).state, State::Missing);
        // Valid JSON of 27 + 64 + 2 = 93 bytes, so only its size can be the reason for refusing it
        // at a limit of 16.
        const QByteArray big = json("{'version': 1, 'padding': '") + QByteArray(64, 'x') + "\"}";
        write(path, big);
        const JsonFile file = read_json_file(path, 16, 1);
        QCOMPARE(file.state, State::TooLarge);
        QCOMPARE(file.size, big.size());
        QVERIFY(file.root.isEmpty());
        // The limit is inclusive: 93 bytes pass when 93 are allowed.
        QCOMPARE(read_json_file(path, big.size(), 1).state, State::Ok);
    }

    void a_damaged_file_is_kept_aside_under_a_free_name() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.json"));
        write(path, "damaged");
        // Each call takes the first free name: .bak, then .bak.1, and the move goes on with
        // .bak.2. Copying leaves the original in place; only the move takes it away.
        QCOMPARE(copy_aside(path), path + QStringLiteral(".bak"));
        QCOMPARE(copy_aside(path), path + QStringLiteral(".bak.1"));
        QCOMPARE(read(path), QByteArray("damaged"));
        QCOMPARE(move_aside(path), path + QStringLiteral(".bak.2"));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(read(path + QStringLiteral(".bak.2")), QByteArray("damaged"));
        // Nothing there: nothing kept, and no name given.
        QCOMPARE(copy_aside(path), QString());
        QCOMPARE(move_aside(path), QString());
    }

    void writes_whole_files_or_none() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.json"));
        const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("items"), QJsonArray{1, 2}}};
        QVERIFY(write_json_file(path, root, QJsonDocument::Compact));
        // QJsonObject keeps its keys sorted, so items comes before version although it was listed
        // second.
        QCOMPARE(read(path), json("{'items':[1,2],'version':1}"));
        // Without a format the text is indented, and it replaces the compact file written above.
        QVERIFY(write_json_file(path, root));
        QCOMPARE(read_json_file(path, 1024, 1).root, root);
        QVERIFY(read(path).contains("\n    \"items\""));
        // A folder that is not there: false, and nothing written anywhere.
        const QString nowhere = dir.filePath(QStringLiteral("gone/store.json"));
        QVERIFY(!write_json_file(nowhere, root));
        QVERIFY(!QFile::exists(nowhere));
        // After two writes and a failed one the store is the only file listed here. QDir::Files
        // leaves out folders and hidden files.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("store.json")});
    }
};

QTEST_GUILESS_MAIN(TestJsonFile)
#include "test_json_file.moc"
