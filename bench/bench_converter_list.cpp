// Adding files to the audio converter's list: 500 to 4,000 dropped at once on a fresh page. With the
// duplicate check by set the time grows with the count, not its square (the goal: 2,000 files in
// under 20 ms).
#include <QApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

#include "core/platform/worker_tracker.h"
#include "gui/pages/converter_page.h"

using namespace orvella;

namespace {

void add_files(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i)
        urls << QUrl::fromLocalFile(QStringLiteral("/music/album %1/track %2.flac").arg(i / 20).arg(i));
    QMimeData mime;
    mime.setUrls(urls);
    for (auto _ : state) {
        state.PauseTiming();
        WorkerTracker tracker;
        auto page = std::make_unique<ConverterPage>(audio_profile(), tracker);
        state.ResumeTiming();
        benchmark::DoNotOptimize(page->drop(mime));
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}
BENCHMARK(add_files)->RangeMultiplier(2)->Range(500, 4000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
