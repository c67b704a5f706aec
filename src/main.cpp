#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "core/platform/base_worker.h"
#include "core/constants.h"
#include "core/platform/environment.h"
#include "gui/first_frame.h"
#include "gui/icon.h"
#include "core/platform/single_instance.h"
#include "gui/theme.h"
#include "gui/main_window.h"
#include "gui/translations.h"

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

} // namespace

int main(int argc, char* argv[]) {
    prefix_search_path(app_bin_dir());

#if defined(Q_OS_WIN)
    set_app_user_model_id();
#endif

    QCoreApplication::setApplicationName(APP_NAME);
    QCoreApplication::setOrganizationName(ORG_NAME);
    QCoreApplication::setApplicationVersion(APP_VERSION);
    {
        // Help and version need no display: answered before the GUI starts.
        QStringList raw;
        for (int i = 0; i < argc; ++i)
            raw << QString::fromLocal8Bit(argv[i]);
        QCommandLineParser probe;
        const QCommandLineOption help = probe.addHelpOption();
        const QCommandLineOption version = probe.addVersionOption();
        probe.parse(raw);
        if (probe.isSet(help)) {
            // A console application is enough to read the translations that --help is told in.
            QCoreApplication console(argc, argv);
            install_translations(console, QLocale::system());
            QCommandLineParser parser;
            parser.addHelpOption();
            parser.addVersionOption();
            MainWindow::describe_command_line(parser);
            std::fputs(qPrintable(parser.helpText()), stdout);
            return 0;
        }
        if (probe.isSet(version)) {
            std::printf("%s %s\n", qPrintable(APP_NAME), qPrintable(APP_VERSION));
            return 0;
        }
    }

    enable_high_dpi();
    QApplication app(argc, argv);
    install_translations(app, QLocale::system());
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    MainWindow::describe_command_line(parser);
    parser.process(app);
    const QStringList addresses = parser.positionalArguments();

    // A second start hands its addresses to the window that runs already and ends.
    SingleInstance instance(QStringLiteral("orvella-media-toolkit"));
    if (instance.hand_over(addresses))
        return 0;

    app.setStyleSheet(global_stylesheet());

    const QString icon_path = app_resource_dir() + QStringLiteral("/icon.svg");
    const bool icon_exists = QFileInfo::exists(icon_path);
    QIcon icon;
    if (icon_exists) {
        icon = load_svg_icon(icon_path);
        QApplication::setWindowIcon(icon);
    }

    auto* window = new MainWindow();
    if (icon_exists)
        window->setWindowIcon(icon);
    quit_after_first_frame_if_asked(window);
    window->show();
    if (!instance.problem().isEmpty()) {
        // Started on its own although the hand-off was asked for: the user should know why.
        auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::translate("main", "One window"),
                                    instance.problem(), QMessageBox::Ok, window);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    QObject::connect(&instance, &SingleInstance::addresses_received, window, &MainWindow::add_addresses);
    if (!addresses.isEmpty())
        window->add_addresses(addresses);
    // Which engine runs and whether it is current: asked in the background once the window has
    // painted, so that neither the engine's start nor building the Downloader delays the first frame.
    after_first_frame(window, [window] { window->start_engine_check(); });

    const int rc = app.exec();
    // The window stops its workers when it closes; one that would not end in time must not be
    // destroyed while running, so the process ends without running destructors.
    if (!window->stop_workers(5000))
        std::quick_exit(rc);
    delete window;
    return rc;
}
