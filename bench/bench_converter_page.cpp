// The audio converter page with its default number of parallel jobs against one job at a time:
// eight 30 s files, two-pass EBU R128 to MP3, through the real page and real ffmpeg, alternated
// in one run. Prints the ratio of total times (default / one); the goal is at most 0.60 on a
// two-core machine.
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "gui/pages/converter_page.h"
#include "core/platform/worker_tracker.h"

using namespace orvella;

namespace {

constexpr int FILES = 8;

bool make_source(const QString& path, int seed) {
    // Pink noise with a slow swell: programme-like loudness, a different signal per file.
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("anoisesrc=color=pink:sample_rate=44100:amplitude=0.2:seed=%1:duration=30,"
                            "volume='0.5+0.4*sin(t/3)':eval=frame")
                 .arg(seed),
             QStringLiteral("-ac"), QStringLiteral("2"), path});
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

// Converts the folder's files through a fresh page with `jobs` parallel jobs; -1 on failure.
qint64 time_page(const QString& sources, const QString& outdir, int jobs) {
    WorkerTracker tracker;
    ConverterPage page(audio_profile(), tracker);
    page.findChild<QComboBox*>(QStringLiteral("conv_fmt_combo"))->setCurrentText(QStringLiteral("mp3"));
    page.findChild<QRadioButton*>(QStringLiteral("conv_norm_ebu"))->setChecked(true);
    page.findChild<QLineEdit*>(QStringLiteral("conv_dir_input"))->setText(outdir);
    page.findChild<QSpinBox*>(QStringLiteral("conv_parallel_spin"))->setValue(jobs);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(sources)});
    if (!page.drop(mime))
        return -1;
    auto* status = page.findChild<QLabel*>(QStringLiteral("conv_status_label"));
    QElapsedTimer timer;
    timer.start();
    page.findChild<QPushButton*>(QStringLiteral("primaryButton"))->click();
    // The event loop sleeps between events; a busy loop here would take a core from ffmpeg.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (status->text().startsWith(QLatin1String("Done:")))
            loop.quit();
    });
    poll.start(20);
    loop.exec();
    const qint64 ns = timer.nsecsElapsed();
    const bool ok = status->text() == QStringLiteral("Done: %1/%1 converted.").arg(FILES);
    tracker.stop_all(10000);
    return ok ? ns : -1;
}

// The machine's load average over the last minute (Linux), or -1: a busy machine leaves parallel
// jobs less to gain, so the figure goes with the ratio.
double load_average() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double value = f.readAll().split(' ').value(0).toDouble(&ok);
    return ok ? value : -1;
}

} // namespace

int main(int argc, char** argv) {
    // No window is shown, and the user's own settings are never touched.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 2;

    QTemporaryDir dir;
    for (int i = 0; i < FILES; ++i) {
        if (!make_source(dir.filePath(QStringLiteral("song %1.wav").arg(i + 1)), i + 1)) {
            std::fprintf(stderr, "ffmpeg could not make the sources\n");
            return 1;
        }
    }
    int default_jobs = 0;
    {
        WorkerTracker tracker;
        ConverterPage page(audio_profile(), tracker);
        default_jobs = page.findChild<QSpinBox*>(QStringLiteral("conv_parallel_spin"))->value();
    }
    const double load_before = load_average();
    qint64 parallel_total = 0;
    qint64 serial_total = 0;
    for (int i = 0; i < rounds; ++i) {
        // Alternating which goes first evens out a busy machine's drift.
        qint64 p = 0;
        qint64 s = 0;
        QTemporaryDir out_p;
        QTemporaryDir out_s;
        if (i % 2 == 0) {
            p = time_page(dir.path(), out_p.path(), default_jobs);
            s = time_page(dir.path(), out_s.path(), 1);
        } else {
            s = time_page(dir.path(), out_s.path(), 1);
            p = time_page(dir.path(), out_p.path(), default_jobs);
        }
        if (p < 0 || s < 0) {
            std::fprintf(stderr, "a conversion failed\n");
            return 1;
        }
        parallel_total += p;
        serial_total += s;
        std::printf("round %d: %d jobs %.2f s, 1 job %.2f s\n", i + 1, default_jobs, p / 1e9, s / 1e9);
    }
    std::printf("ratio %d jobs / 1 job: %.3f (goal <= 0.60 on two cores)\n", default_jobs,
                double(parallel_total) / double(serial_total));
    std::printf("load average before %.2f, after %.2f, on %d cores\n", load_before, load_average(),
                QThread::idealThreadCount());
    return 0;
}
