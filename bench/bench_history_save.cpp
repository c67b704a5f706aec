// One append to a full history (1000 records), as after every finished download: the save now
// reads the file under its lock, merges and writes it. The Time column is milliseconds per append.
#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "core/constants.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"

using namespace orvella;

namespace {

void append_to_full_history(benchmark::State& state) {
    QTemporaryDir dir;
    QJsonArray items;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < MAX_HISTORY_ENTRIES; ++i) {
        items.append(history_record(QStringLiteral("https://example.org/watch?v=%1").arg(i),
                                    QStringLiteral("/home/u/Music/Artist %1 - Song.mp3").arg(i),
                                    QStringLiteral("Artist %1 - Song.mp3").arg(i), 3'500'000 + i,
                                    QStringLiteral("audio"), QStringLiteral("mp3"), true, now - i * 600,
                                    QStringLiteral("completed")));
    }
    history_save(dir.filePath(QStringLiteral("download-history.json")), items);
    HistoryStore store(dir.path());
    int n = 0;
    for (auto _ : state) {
        ++n;
        store._history_append(QStringLiteral("https://example.org/new/%1").arg(n), QString(),
                              QStringLiteral("new %1.mp3").arg(n), 0, QStringLiteral("audio"),
                              QStringLiteral("mp3"), true, QStringLiteral("completed"));
    }
}

} // namespace

BENCHMARK(append_to_full_history)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
