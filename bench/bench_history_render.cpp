// Redrawing the History page with 1000 records, as on every keystroke in its search field.
// The Time column is milliseconds per redraw; the goal is well under one frame (10 ms).
#include <QApplication>
#include <QDateTime>
#include <QTabWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "app/constants.h"
#include "app/history.h"
#include "app/window/main_window.h"

using namespace orvella;

namespace {

void fill(MainWindow& w) {
    QJsonArray items;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < MAX_HISTORY_ENTRIES; ++i) {
        items.append(history_record(
            QStringLiteral("https://www.youtube.com/watch?v=%1").arg(i, 11, 10, QLatin1Char('0')),
            QStringLiteral("/home/u/Music/Artist %1 - Song.mp3").arg(i),
            QStringLiteral("Artist %1 - Song.mp3").arg(i), 3'500'000 + i,
            i % 3 == 0 ? QStringLiteral("video") : QStringLiteral("audio"), QStringLiteral("mp3"), true,
            now - i * 600, QStringLiteral("completed")));
    }
    w._history = items;
}

void redraw_all(benchmark::State& state) {
    MainWindow w;
    fill(w);
    w._tabs->setCurrentIndex(3);
    w.show();
    for (auto _ : state) {
        w._history_render();
        QCoreApplication::processEvents(); // the list lays its lines out
    }
}
BENCHMARK(redraw_all)->Unit(benchmark::kMillisecond);

void redraw_with_search(benchmark::State& state) {
    MainWindow w;
    fill(w);
    w._tabs->setCurrentIndex(3);
    w.show();
    for (auto _ : state) {
        w._history_render(QStringLiteral("artist 9"), QStringLiteral("Audio"));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(redraw_with_search)->Unit(benchmark::kMillisecond);

// The same window painted again without a redraw of the list: what a frame costs anyway.
void repaint_only(benchmark::State& state) {
    MainWindow w;
    fill(w);
    w._history_render();
    w._tabs->setCurrentIndex(3);
    w.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        w.update();
        w.repaint();
    }
}
BENCHMARK(repaint_only)->Unit(benchmark::kMillisecond);

void render_only(benchmark::State& state) {
    MainWindow w;
    fill(w);
    w._tabs->setCurrentIndex(3);
    w.show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        w._history_render();
}
BENCHMARK(render_only)->Unit(benchmark::kMillisecond);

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
