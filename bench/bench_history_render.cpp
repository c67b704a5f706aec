// Redrawing the History page with 1000 records, in milliseconds per redraw:
//  - whole_redraw: every record shown again, the list laid out and the rows in sight painted, as
//    after a restart or an append while the page is in view;
//  - keystroke_pause: what a keystroke in the search field blocks the window for;
//  - filtered_redraw: a search keystroke's filter, laid out and painted;
//  - first_sight_redraw: as whole_redraw, but the width changes each time, so no row's line is kept
//    from before: what the first showing of rows costs.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "core/constants.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "gui/pages/history_page.h"

using namespace orvella;

namespace {

QString config_dir() {
    return QDir::homePath() + QStringLiteral("/.config/orvella-media-toolkit");
}

void write_history() {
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
    history_save(config_dir() + QStringLiteral("/download-history.json"), items);
}

// Runs events until the list's height stops changing, then paints what is in sight.
void lay_out_fully(QListView* list) {
    int stable = 0;
    int last = -1;
    while (stable < 3) {
        QCoreApplication::processEvents();
        const int now = list->verticalScrollBar()->maximum();
        stable = now == last ? stable + 1 : 0;
        last = now;
    }
    list->viewport()->repaint();
}

struct Fixture {
    HistoryStore store{config_dir()};
    HistoryPage page{store};
    QLineEdit* search = page.findChild<QLineEdit*>(QStringLiteral("_history_search"));
    QListView* list = page.findChild<QListView*>(QStringLiteral("_history_list"));
    Fixture() {
        page.resize(900, 560);
        page.show();
        // The store reads the file on its own thread; the list fills when that ends.
        while (!store.is_loaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        lay_out_fully(list);
    }
};

void whole_redraw(benchmark::State& state) {
    Fixture f;
    int round = 0;
    for (auto _ : state) {
        // Blank and empty searches both show every record; alternating makes each a real change.
        f.search->setText(++round % 2 ? QStringLiteral(" ") : QString());
        lay_out_fully(f.list);
    }
    state.counters["records"] = f.list->model()->rowCount();
}
BENCHMARK(whole_redraw)->Unit(benchmark::kMillisecond);

void keystroke_pause(benchmark::State& state) {
    Fixture f;
    int round = 0;
    for (auto _ : state) {
        f.search->setText(++round % 2 ? QStringLiteral(" ") : QString());
        QCoreApplication::processEvents();
    }
}
BENCHMARK(keystroke_pause)->Unit(benchmark::kMillisecond);

void filtered_redraw(benchmark::State& state) {
    Fixture f;
    int round = 0;
    for (auto _ : state) {
        f.search->setText(++round % 2 ? QStringLiteral("artist 9") : QStringLiteral("artist 8"));
        lay_out_fully(f.list);
    }
}
BENCHMARK(filtered_redraw)->Unit(benchmark::kMillisecond);

void first_sight_redraw(benchmark::State& state) {
    Fixture f;
    int round = 0;
    for (auto _ : state) {
        ++round;
        f.page.resize(900 + round % 200, 560);
        f.search->setText(round % 2 ? QStringLiteral(" ") : QString());
        lay_out_fully(f.list);
    }
}
BENCHMARK(first_sight_redraw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    write_history();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
