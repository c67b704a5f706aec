// The Downloader queue: six throttled loopback downloads with three at once against one at a
// time (ratio of total times; goal <= 0.40), and 10,000 pasted addresses: time to add and show
// them (goal < 300 ms), one redraw of the list (goal < 16 ms) and the process's memory with that
// queue (goal < 120 MB). Run with QT_QPA_PLATFORM=offscreen.
#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "core/stores/history_store.h"
#include "gui/pages/downloader_page.h"
#include "core/platform/worker_tracker.h"
#include "fixtures/media.h"
#include "fixtures/server.h"

using namespace orvella;

namespace {

// Resident memory of this process in MiB, from the kernel's account.
double rss_mib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

template <typename T> T* child(QWidget& page, const char* name) {
    return page.findChild<T*>(QString::fromLatin1(name));
}

// Seconds for one batch of `urls` with `parallel` downloads at once; -1 when it did not finish.
double run_batch(const QStringList& urls, int parallel) {
    QTemporaryDir config;
    QTemporaryDir out;
    HistoryStore history(config.path());
    WorkerTracker tracker;
    DownloaderPage page(history, tracker);
    child<QLineEdit>(page, "dir_input")->setText(out.path());
    child<QCheckBox>(page, "skip_dup_chk")->setChecked(false);
    child<QSpinBox>(page, "parallel_spin")->setValue(parallel);
    QMimeData text;
    text.setText(urls.join(QLatin1Char('\n')));
    page.drop(text);
    auto* status = child<QLabel>(page, "status_label");
    QElapsedTimer timer;
    timer.start();
    child<QPushButton>(page, "primaryButton")->click();
    while (!status->text().startsWith(QStringLiteral("Queue finished")) && timer.elapsed() < 600000)
        QTest::qWait(20);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const bool ok = status->text() == QStringLiteral("Queue finished: %1/%1 completed.").arg(urls.size());
    if (!ok)
        std::printf("batch did not complete: %s\n", qPrintable(status->text()));
    return ok ? seconds : -1;
}

void parallel_against_serial() {
    QTemporaryDir root;
    QStringList urls;
    // Long enough that the throttled transfer, not the engine's start, takes most of the time.
    fixtures::make_video(root.filePath(QStringLiteral("item.mp4")), 8.0);
    fixtures::MediaServer server(root.path());
    for (int i = 1; i <= 6; ++i) {
        const QString name = QStringLiteral("item%1.mp4").arg(i);
        QFile::copy(root.filePath(QStringLiteral("item.mp4")), root.filePath(name));
        urls << server.url(QStringLiteral("slow/") + name);
    }
    const double serial = run_batch(urls, 1);
    const double parallel = run_batch(urls, 3);
    std::printf("six throttled items: parallel 1 %.2f s, parallel 3 %.2f s, ratio %.2f (goal <= 0.40)\n",
                serial, parallel, serial > 0 && parallel > 0 ? parallel / serial : -1.0);
}

void ten_thousand_pasted() {
    QTemporaryDir config;
    HistoryStore history(config.path());
    WorkerTracker tracker;
    DownloaderPage page(history, tracker);
    page.resize(900, 800);
    page.show();
    QTest::qWait(50);
    auto* view = child<QListView>(page, "queue_list");
    QStringList lines;
    for (int i = 0; i < 10000; ++i)
        lines << QStringLiteral("https://example.org/watch?v=item%1&t=%2").arg(i).arg(i * 7);
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    const double before = rss_mib();

    QElapsedTimer timer;
    timer.start();
    view->setFocus();
    QTest::keySequence(view, QKeySequence::Paste);
    view->viewport()->repaint();
    const double add_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // The queue file is written as soon as the event loop runs again.
    QCoreApplication::processEvents();
    const double saved_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (view->model()->rowCount() != 10000)
        std::printf("only %d rows were queued\n", view->model()->rowCount());

    view->scrollTo(view->model()->index(5000, 0));
    constexpr int REDRAWS = 50;
    timer.restart();
    for (int i = 0; i < REDRAWS; ++i)
        view->viewport()->repaint();
    const double redraw_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6 / REDRAWS;
    const double after = rss_mib();
    std::printf(
        "10,000 pasted addresses: added and shown in %.1f ms (goal < 300), queue file written by %.1f ms\n",
        add_ms, saved_ms);
    std::printf("one redraw of the list: %.2f ms (goal < 16)\n", redraw_ms);
    std::printf("process RSS with that queue: %.1f MB (%.1f MB before the paste; goal < 120)\n", after,
                before);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    if (!qEnvironmentVariableIsSet("ORVELLA_SOURCE_DIR"))
        qputenv("ORVELLA_SOURCE_DIR", ORVELLA_SOURCE_DIR);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Orvella IT Solutions"));
    QApplication::setApplicationName(QStringLiteral("Orvella Media Toolkit"));
    ten_thousand_pasted();
    if (!(argc > 1 && QByteArray(argv[1]) == "--no-downloads"))
        parallel_against_serial();
    return 0;
}
