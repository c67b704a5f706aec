#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTranslator>

#include "core/cli/command_line.h"
#include "core/constants.h"
#include "core/platform/environment.h"

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

using namespace orvella;

namespace {

#if defined(Q_OS_WIN)
// Looked up at run time: the call is optional and its absence must not stop the program.
void set_app_user_model_id() {
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    if (shell == nullptr)
        return;
    using SetIdFn = HRESULT(WINAPI*)(PCWSTR);
    auto fn = reinterpret_cast<SetIdFn>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
    if (fn != nullptr)
        fn(L"orvella.media-toolkit.1");
}
#endif

// The core's texts (the command line's among them) in the user's language, where there is a catalog.
void install_core_translation(QCoreApplication& app) {
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return;
    auto* core = new QTranslator(&app);
    if (core->load(locale, QStringLiteral("orvella_core"), QStringLiteral("_"),
                   app_resource_dir() + QStringLiteral("/translations")))
        QCoreApplication::installTranslator(core);
    else
        delete core;
}

// The toolkit reads the font configuration the first time it lays out text: some milliseconds of
// parsing that need no window, begun here beside the loading of the window module. The library
// is loaded before the thread starts, as a load would wait for the module's.
std::thread warm_font_configuration() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    using InitFn = int (*)();
    QLibrary fontconfig(QStringLiteral("fontconfig"), 1);
    if (auto init = reinterpret_cast<InitFn>(fontconfig.resolve("FcInit")))
        return std::thread([init] { init(); });
#endif
    return {};
}

// The window lives in a module of its own beside the program (or in its installed folder), so
// that work without a window loads no GUI library.
int run_window(int argc, char* argv[]) {
    std::thread fonts = warm_font_configuration();
    const auto join_fonts = [&fonts] {
        if (fonts.joinable())
            fonts.join();
    };
    const QString exe_dir = QFileInfo(executable_path()).absolutePath();
    const QStringList places = {exe_dir, app_resource_dir(),
                                QDir::cleanPath(exe_dir + QStringLiteral("/../") +
                                                QStringLiteral(ORVELLA_INSTALL_LIBDIR) +
                                                QStringLiteral("/orvella-media-toolkit"))};
    QStringList tried;
    for (const QString& place : places) {
        QLibrary module(place + QStringLiteral("/orvella-window"));
        using Entry = int (*)(int, char**);
        if (auto entry = reinterpret_cast<Entry>(module.resolve("orvella_window_main"))) {
            const int rc = entry(argc, argv);
            join_fonts();
            return rc;
        }
        tried << module.errorString();
    }
    std::fprintf(stderr, "The window module could not be loaded:\n%s\n",
                 qPrintable(tried.join(QLatin1Char('\n'))));
    join_fonts();
    return 1;
}

// The home server lives in a module of its own too: only --serve loads the HTTP server.
bool wants_service(const QStringList& arguments) {
    for (const QString& arg : arguments.mid(1)) {
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("--serve") || arg == QLatin1String("--install-service") ||
            arg == QLatin1String("--remove-service"))
            return true;
    }
    return false;
}

int run_service() {
    const QString exe_dir = QFileInfo(executable_path()).absolutePath();
    QStringList tried;
    for (const QString& place :
         {exe_dir, QDir::cleanPath(exe_dir + QStringLiteral("/../") + QStringLiteral(ORVELLA_INSTALL_LIBDIR) +
                                   QStringLiteral("/orvella-media-toolkit"))}) {
        QLibrary module(place + QStringLiteral("/orvella-serve"));
        using Entry = int (*)();
        if (auto entry = reinterpret_cast<Entry>(module.resolve("orvella_serve_main")))
            return entry();
        tried << module.errorString();
    }
    std::fprintf(stderr, "The home server module could not be loaded:\n%s\n",
                 qPrintable(tried.join(QLatin1Char('\n'))));
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    prefix_search_path(app_bin_dir());

#if defined(Q_OS_WIN)
    set_app_user_model_id();
#endif

    QCoreApplication::setApplicationName(APP_NAME);
    QCoreApplication::setOrganizationName(ORG_NAME);
    QCoreApplication::setApplicationVersion(APP_VERSION);
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    {
        // Help and version need no display: answered before anything else starts.
        QCommandLineParser probe;
        const QCommandLineOption help = probe.addHelpOption();
        const QCommandLineOption version = probe.addVersionOption();
        probe.parse(raw);
        if (probe.isSet(help)) {
            QCoreApplication console(argc, argv);
            install_core_translation(console);
            QCommandLineParser parser;
            parser.addHelpOption();
            parser.addVersionOption();
            describe_command_line(parser);
            std::fputs(qPrintable(parser.helpText()), stdout);
            return 0;
        }
        if (probe.isSet(version)) {
            std::printf("%s %s\n", qPrintable(APP_NAME), qPrintable(APP_VERSION));
            return 0;
        }
    }
    if (wants_service(raw)) {
        CommandLineApplication console(argc, argv);
        install_core_translation(console);
        return run_service();
    }
    // An option no one knows is bad usage, told without a window or a display.
    if (wants_command_line(raw) || has_unknown_option(raw)) {
        CommandLineApplication console(argc, argv);
        install_core_translation(console);
        return run_command_line(raw);
    }
    return run_window(argc, argv);
}
