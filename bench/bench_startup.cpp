// Start-up: the time from starting the program until its window has painted for the first time,
// and until the page in view has painted too, against a bare Qt program with one widget built
// beside it. Runs alternate between the two, each with a fresh home folder; prints the medians and
// their ratios (goal for the first frame: at most 1.5).
// Usage: bench_startup [runs] (default 9); the platform is QT_QPA_PLATFORM, by default xcb where
// there is a display (DISPLAY set, as under xvfb-run) and offscreen elsewhere.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Start {
    double first_frame = -1; // milliseconds until the window's first frame; -1 when never
    double page_ready = -1;  // until the page in view had painted; the first frame where none is told
};

Start time_start(const QString& program) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("ORVELLA_QUIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), env.contains(QStringLiteral("DISPLAY"))
                                                          ? QStringLiteral("xcb")
                                                          : QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    Start start;
    bool ended = false;
    while (!ended && (process.canReadLine() || process.waitForReadyRead(20000))) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            if (line == "first-frame")
                start.first_frame = now;
            else if (line == "page-ready")
                start.page_ready = now;
        }
        ended = start.page_ready >= 0 || process.state() == QProcess::NotRunning;
    }
    if (!process.waitForFinished(10000))
        process.kill();
    if (start.page_ready < 0)
        start.page_ready = start.first_frame;
    return start;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    const QString here = QCoreApplication::applicationDirPath();
    const QString bare = here + QStringLiteral("/startup_bare");
    const QString real = QDir(here).filePath(QStringLiteral("../src/orvella-media-toolkit"));
    // One start of each first, so that the disk cache does not favour the second.
    time_start(bare);
    time_start(real);
    std::vector<double> bare_ms;
    std::vector<double> frame_ms;
    std::vector<double> page_ms;
    for (int i = 0; i < runs; ++i) {
        const Start b = time_start(bare);
        const Start r = time_start(real);
        if (b.first_frame < 0 || r.first_frame < 0) {
            std::fprintf(stderr, "a program did not show its window\n");
            return 1;
        }
        bare_ms.push_back(b.first_frame);
        frame_ms.push_back(r.first_frame);
        page_ms.push_back(r.page_ready);
        std::printf("run %d: bare %.1f ms, program %.1f ms (page %.1f ms)\n", i + 1, b.first_frame,
                    r.first_frame, r.page_ready);
    }
    const double b = median(bare_ms);
    const double f = median(frame_ms);
    const double p = median(page_ms);
    std::printf("median of %d: bare Qt window %.1f ms; program's first frame %.1f ms, ratio %.2f; "
                "its page %.1f ms, ratio %.2f\n",
                runs, b, f, f / b, p, p / b);
    return 0;
}
