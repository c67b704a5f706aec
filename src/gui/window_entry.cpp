// The window, loaded by the program only when a window is asked for: the command line runs
// without any GUI library.

#include <cstdlib>

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>

#include "core/cli/command_line.h"
#include "core/constants.h"
#include "core/platform/environment.h"
#include "core/platform/service_files.h"
#include "core/platform/single_instance.h"
#include "core/serve/orvella_link.h"
#include "gui/first_frame.h"
#include "gui/icon.h"
#include "gui/main_window.h"
#include "gui/service_notice.h"
#include "gui/theme.h"
#include "gui/translations.h"

using namespace orvella;

namespace {

void set_window_icon(QWidget* window) {
    const QString icon_path = app_resource_dir() + QStringLiteral("/icon.svg");
    if (!QFileInfo::exists(icon_path))
        return;
    const QIcon icon = load_svg_icon(icon_path);
    QApplication::setWindowIcon(icon);
    window->setWindowIcon(icon);
}

} // namespace

extern "C" Q_DECL_EXPORT int orvella_window_main(int argc, char** argv) {
    enable_high_dpi();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(APP_NAME);
    QCoreApplication::setOrganizationName(ORG_NAME);
    QCoreApplication::setApplicationVersion(APP_VERSION);
    install_translations(app, QLocale::system());
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    describe_command_line(parser);
    parser.process(app);
    QStringList addresses;
    for (const QString& argument : parser.positionalArguments()) {
        // "orvella:add?url=..." from a bookmarklet: the address it carries, never the link itself.
        if (argument.startsWith(QLatin1String("orvella:"), Qt::CaseInsensitive)) {
            if (const auto address = address_of_link(argument))
                addresses << *address;
        } else {
            addresses << argument;
        }
    }

    // A second start hands its addresses to the window that runs already and ends.
    SingleInstance instance(QStringLiteral("orvella-media-toolkit"));
    // The home server owns the files: its queue takes the addresses, and the window stays closed.
    if (const auto service = running_service(user_config_dir())) {
        if (!addresses.isEmpty())
            instance.hand_over(addresses);
        offer_service_page(*service);
        return 0;
    }
    if (instance.hand_over(addresses))
        return 0;

    app.setStyleSheet(global_stylesheet());

    // The window's frame paints first; the page in view is built once that frame is out, and the
    // window icon, the engine check and the subscriptions' check wait until the page has painted.
    auto* window = new MainWindow(MainWindow::PageBuild::Later);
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
    QObject::connect(&instance, &SingleInstance::request_received, window, [window](const QString& request) {
        if (request == CHECK_SUBSCRIPTIONS_REQUEST)
            window->check_subscriptions();
    });
    after_first_frame(window, [window, addresses] {
        report_start_up_if_asked("first-frame", false);
        window->build_current_page();
        if (!addresses.isEmpty())
            window->add_addresses(addresses);
        QWidget* page = window->page_in_view();
        after_first_frame(page != nullptr ? page : window, [window] {
            if (report_start_up_if_asked("page-ready", true))
                return;
            set_window_icon(window);
            window->start_engine_check();
            window->check_subscriptions();
        });
    });

    const int rc = app.exec();
    // The window stops its workers when it closes; one that would not end in time must not be
    // destroyed while running, so the process ends without running destructors.
    if (!window->stop_workers(5000))
        std::quick_exit(rc);
    delete window;
    return rc;
}
