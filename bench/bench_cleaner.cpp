// Cleaning a large playlist's titles with the default tags: time per title.
#include <QRandomGenerator>
#include <QStringList>
#include <benchmark/benchmark.h>

#include "core/text/cleaner.h"

using namespace orvella;

namespace {

// Draws an artist, a song and a suffix independently for each title. The fixed seed repeats the
// same sequence from run to run, so timings compare the same input. The lists allow 6 x 6 x 9 =
// 324 different titles, so a count of 10000 holds many repeats.
QStringList realistic_titles(int count) {
    const QStringList artists = {QStringLiteral("Nova Lane"),   QStringLiteral("The Quiet Harbours"),
                                 QStringLiteral("Ari Sato"),    QStringLiteral("Лесные Огни"),
                                 QStringLiteral("DJ Meridian"), QStringLiteral("Siti Rahma")};
    const QStringList songs = {QStringLiteral("Paper Moons"),   QStringLiteral("Slow River (feat. Kay)"),
                               QStringLiteral("Golden Hour"),   QStringLiteral("Ночной город"),
                               QStringLiteral("Cinta Pertama"), QStringLiteral("Oliver's Lighthouse")};
    // The empty entry leaves some titles with nothing appended, and one entry has a bracket that
    // never closes, so the cleaner also meets malformed input.
    const QStringList junk = {QStringLiteral(" (Official Music Video)"),
                              QStringLiteral(" [HD]"),
                              QStringLiteral(" | Official Audio"),
                              QStringLiteral(" (Lyric Video) [4K]"),
                              QString(),
                              QStringLiteral(" - Topic"),
                              QStringLiteral(" (Video Klip Resmi)"),
                              QStringLiteral(" [Official Visualizer"),
                              QStringLiteral(" (Live Session 2024)")};
    QRandomGenerator rng(42);
    QStringList titles;
    titles.reserve(count);
    for (int i = 0; i < count; ++i) {
        titles << artists[rng.bounded(int(artists.size()))] + QStringLiteral(" - ") +
                      songs[rng.bounded(int(songs.size()))] + junk[rng.bounded(int(junk.size()))];
    }
    return titles;
}

void clean_10000_titles(benchmark::State& state) {
    // Built before the timed loop, so making the titles costs the measurement nothing.
    const QStringList titles = realistic_titles(10000);
    for (auto _ : state) {
        // One iteration is a pass over the whole list, so the reported time covers 10000 titles: a
        // pass of 152 ms means 15.2 us per title.
        for (const QString& title : titles)
            benchmark::DoNotOptimize(clean_title(title, DEFAULT_CLEAN_TAGS));
    }
    state.SetItemsProcessed(state.iterations() * titles.size());
    // Seconds per title (the inverted rate); the console shows it with an SI prefix ("15.2us").
    state.counters["seconds_per_title"] =
        benchmark::Counter(static_cast<double>(state.iterations() * titles.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(clean_10000_titles)->Unit(benchmark::kMillisecond);

// The cost of compiling the default tag list once, for comparison with a title's cost.
void compile_default_tags(benchmark::State& state) {
    // The temporary is built and destroyed in each iteration, so both are in the figure.
    for (auto _ : state)
        benchmark::DoNotOptimize(TitleCleaner(DEFAULT_CLEAN_TAGS));
}
BENCHMARK(compile_default_tags)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
