// A small program the tests start as "the application" and then kill or race against:
//   test_child history <folder> <count> <tag>   appends <count> records through a HistoryStore
//   test_child ffmpeg                            runs a long ffmpeg through the progress runner
//   test_child engine <url> <outdir>             downloads with the engine, which then runs ffmpeg
//   test_child find <name>                       prints where the application finds a program
//   test_child stage <folder>                    holds a download's staging folder, as another
//                                                window downloading into it does, until stdin ends
// "READY ..." on standard output says the child processes to watch are running.
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTimer>

#include "core/engine/engine.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/platform/leftovers.h"
#include "core/stores/history_store.h"

using namespace orvella;

namespace {

void say(const QByteArray& line) {
    const QByteArray text = line + '\n';
    std::fputs(text.constData(), stdout);
    std::fflush(stdout);
}

// Field `index` (0 = state) after the command name of /proc/<pid>/stat.
QByteArray stat_field(const QString& pid, int index) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 ? QByteArray() : text.mid(close + 2).split(' ').value(index);
}

// Whether the process reads an input: a conversion, not the engine's short probe of what
// ffmpeg can do ("-version", "-bsfs").
bool converts(const QString& pid) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains("-i");
}

// A running ffmpeg conversion that descends from this process, as "<pid> <group>", or empty.
QByteArray descendant_ffmpeg() {
    QHash<QString, QString> parent_of;
    QStringList ffmpegs;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray ppid = stat_field(pid, 1);
        if (ppid.isEmpty())
            continue;
        parent_of.insert(pid, QString::fromLatin1(ppid));
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "ffmpeg" &&
            stat_field(pid, 0) != "Z" && converts(pid))
            ffmpegs << pid;
    }
    const QString me = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : ffmpegs) {
        for (QString at = parent_of.value(pid); !at.isEmpty() && at != QLatin1String("0");
             at = parent_of.value(at)) {
            if (at == me)
                return pid.toLatin1() + ' ' + stat_field(pid, 3);
        }
    }
    return {};
}

int history(const QStringList& args) {
    HistoryStore store(args.value(0));
    const int count = args.value(1).toInt();
    for (int i = 0; i < count; ++i) {
        store._history_append(QStringLiteral("https://example.org/%1/%2").arg(args.value(2)).arg(i),
                              QString(), QStringLiteral("%1-%2").arg(args.value(2)).arg(i), 0,
                              QStringLiteral("video"), QStringLiteral("mp4"), false,
                              QStringLiteral("completed"));
    }
    return 0;
}

int ffmpeg() {
    ProgressRunOptions options;
    options.set_process = [](const std::shared_ptr<ProcessHandle>& handle) {
        if (handle)
            say("READY " + QByteArray::number(handle->pid()) + ' ' + QByteArray::number(handle->pid()));
    };
    run_ffmpeg_with_progress({find_ffmpeg(), QStringLiteral("-hide_banner"), QStringLiteral("-re"),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=duration=600"), QStringLiteral("-f"),
                              QStringLiteral("null"), QStringLiteral("-")},
                             options);
    return 0;
}

int engine(const QStringList& args) {
    OptionRecord extract;
    extract.set(QStringLiteral("key"), QStringLiteral("FFmpegExtractAudio"));
    extract.set(QStringLiteral("preferredcodec"), QStringLiteral("mp3"));
    extract.set(QStringLiteral("preferredquality"), QStringLiteral("128"));
    OptionRecord opts;
    opts.set(QStringLiteral("format"), QStringLiteral("bestaudio/best"));
    opts.set(QStringLiteral("outtmpl"), QString(args.value(1) + QStringLiteral("/%(title)s.%(ext)s")));
    opts.set(QStringLiteral("noplaylist"), true);
    opts.set(QStringLiteral("postprocessors"), QVariant::fromValue(QList<OptionRecord>{extract}));
    Engine engine(opts);
    // The engine's output is read inside an event loop, so this timer runs while it works.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&watch] {
        const QByteArray found = descendant_ffmpeg();
        if (!found.isEmpty()) {
            say("READY " + found);
            watch.stop();
        }
    });
    watch.start(50);
    engine.extract_info(args.value(0), true);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.value(0) == QLatin1String("history"))
            return history(args.mid(1));
        if (args.value(0) == QLatin1String("ffmpeg"))
            return ffmpeg();
        if (args.value(0) == QLatin1String("engine"))
            return engine(args.mid(1));
        if (args.value(0) == QLatin1String("stage")) {
            const auto lock = lock_staging_folder(args.value(1));
            if (!lock)
                return 1;
            say("READY");
            // Until the test closes standard input.
            while (std::fgetc(stdin) != EOF) {
            }
            return 0;
        }
        if (args.value(0) == QLatin1String("find")) {
            say(find_binary(args.value(1)).toUtf8());
            return 0;
        }
    } catch (const std::exception& e) {
        say("FAILED " + error_text(e).toUtf8());
        return 1;
    }
    return 2;
}
