// Start-up: the time from starting the program until its window has painted for the first time,
// against a bare Qt program with one widget built beside it. Runs alternate between the two, each
// with a fresh home folder; prints the median of each and their ratio (goal: at most 1.5).
// Usage: bench_startup [runs] (default 9); the platform is QT_QPA_PLATFORM (default offscreen).
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Milliseconds until the program printed its first-frame line; -1 when it never did.
double time_to_first_frame(const QString& program) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("ORVELLA_QUIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    double at = -1;
    while (at < 0 && process.waitForReadyRead(20000)) {
        while (process.canReadLine()) {
            if (process.readLine().trimmed() == "first-frame") {
                at = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                break;
            }
        }
    }
    if (!process.waitForFinished(10000))
        process.kill();
    return at;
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
    time_to_first_frame(bare);
    time_to_first_frame(real);
    std::vector<double> bare_ms;
    std::vector<double> real_ms;
    for (int i = 0; i < runs; ++i) {
        const double b = time_to_first_frame(bare);
        const double r = time_to_first_frame(real);
        if (b < 0 || r < 0) {
            std::fprintf(stderr, "a program did not show its window\n");
            return 1;
        }
        bare_ms.push_back(b);
        real_ms.push_back(r);
        std::printf("run %d: bare %.1f ms, program %.1f ms\n", i + 1, b, r);
    }
    const double b = median(bare_ms);
    const double r = median(real_ms);
    std::printf("median of %d: bare Qt window %.1f ms, program %.1f ms, ratio %.2f\n", runs, b, r, r / b);
    return 0;
}
