// The home server, loaded by the program only for --serve and its service unit: the window and the
// command line never load the HTTP server module.

#include <csignal>
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocalSocket>
#include <QSocketNotifier>

#include "core/cli/command_line.h"
#include "core/constants.h"
#include "core/platform/environment.h"
#include "core/platform/service_files.h"
#include "core/platform/single_instance.h"
#include "core/serve/serve_queue.h"
#include "core/serve/service_unit.h"
#include "serve/serve_http.h"

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace orvella;

namespace {

// Flushed after each line: stdout is block-buffered when it goes to a pipe, and a line would
// otherwise wait there while the service runs on.
void say(const QString& line) {
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

void complain(const QString& line) {
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

// The context is the one tr_http() in serve_http.cpp uses, so the texts of both are looked up
// under a single name.
QString tr_s(const char* text) {
    return QCoreApplication::translate("orvella::Service", text);
}

// SIGTERM, SIGINT and SIGHUP reach the event loop through a socket pair.
class Stopper : public QObject {
public:
    // The handler runs from the event loop, not inside the signal: the signal writes one byte, the
    // notifier reads it back and then calls the handler, which may therefore use Qt.
    explicit Stopper(std::function<void()> handler)
        : _handler(std::move(handler)) {
#if defined(Q_OS_UNIX)
        // Without the pair no signal handler is installed, and the signals keep the effect they
        // had before.
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, _fds) != 0)
            return;
        // Set before the sigaction() calls, as a signal may arrive as soon as its handler is in
        // place.
        s_fd = _fds[0];
        auto* notifier = new QSocketNotifier(_fds[1], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char c = 0;
            if (::read(_fds[1], &c, 1) > 0)
                _handler();
        });
        struct sigaction action {};
        // sigaction() takes a plain function, so this lambda captures nothing and finds its
        // descriptor in the static s_fd. write() may be called in a signal handler; allocating
        // memory or touching Qt objects here may not.
        action.sa_handler = [](int) {
            const char c = 1;
            if (s_fd >= 0) {
                const auto written = ::write(s_fd, &c, 1);
                (void)written;
            }
        };
        sigemptyset(&action.sa_mask);
        // System calls that one of these signals interrupts are resumed where the system can do
        // so, instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
#endif
    }

private:
#if defined(Q_OS_UNIX)
    static inline int s_fd = -1;
    int _fds[2] = {-1, -1};
#endif
    std::function<void()> _handler;
};

// "HOST:PORT", "[v6]:PORT", "HOST" or ":PORT".
bool parse_listen(const QString& text, QHostAddress* address, quint16* port) {
    // "[::1]:9000" gives host "::1" and port text "9000"; ":9000" gives an empty host, which
    // becomes the default one. A bare "::1" has two colons and no bracket, so neither branch
    // splits it and the whole text is the host, with the default port.
    QString host = text;
    QString port_text;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return false;
        port_text = rest.mid(1);
    } else if (text.count(QLatin1Char(':')) == 1) {
        host = text.section(QLatin1Char(':'), 0, 0);
        port_text = text.section(QLatin1Char(':'), 1);
    }
    if (host.isEmpty())
        host = SERVE_DEFAULT_HOST;
    // setAddress() reads numeric addresses and looks up no names, so this one name is replaced by
    // hand; other host names are refused.
    if (host == QLatin1String("localhost"))
        host = SERVE_DEFAULT_HOST;
    if (!address->setAddress(host))
        return false;
    if (port_text.isEmpty()) {
        *port = SERVE_DEFAULT_PORT;
        return true;
    }
    // Text that is not a number leaves `ok` false. The range is checked before the cast, which
    // would turn 65536 into 0. Port 0 itself passes: the system then picks a free port, and
    // serve() shows the one it got.
    bool ok = false;
    const uint value = port_text.toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    *port = static_cast<quint16>(value);
    return true;
}

QString page_address(const QHostAddress& address, quint16 port) {
    QHostAddress shown = address;
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4)
        shown = QHostAddress::LocalHost;
    else if (address == QHostAddress::AnyIPv6)
        shown = QHostAddress::LocalHostIPv6;
    const QString host = shown.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + shown.toString() + QLatin1Char(']')
                             : shown.toString();
    return QStringLiteral("http://%1:%2/").arg(host).arg(port);
}

// Whether a window of this user answers on the single-instance socket.
bool window_runs() {
    // This object is asked for the socket's name alone; the connection is a plain local socket
    // that sends nothing and waits one second at most.
    SingleInstance probe(QStringLiteral("orvella-media-toolkit"));
    if (probe.server_name().isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(probe.server_name());
    return socket.waitForConnected(1000);
}

// The order matters: a step that can refuse the start comes before the queue is resumed, so a
// failed start returns without having called queue.begin() or noted a running service.
int serve(const QCommandLineParser& parser) {
    const QString folder = user_config_dir();
    QDir().mkpath(folder);
    QHostAddress address(SERVE_DEFAULT_HOST);
    quint16 port = SERVE_DEFAULT_PORT;
    if (parser.isSet(QStringLiteral("listen")) &&
        !parse_listen(parser.value(QStringLiteral("listen")), &address, &port)) {
        complain(tr_s("--listen takes HOST:PORT, such as 127.0.0.1:8790, not \u201c%1\u201d.")
                     .arg(parser.value(QStringLiteral("listen"))));
        return CLI_USAGE;
    }
    QString error;
    const QString token = service_token(folder, &error);
    if (token.isEmpty()) {
        complain(error);
        return CLI_FAILED;
    }
    // Answered before the lock is taken, so the token can be printed while a service already runs
    // for this folder.
    if (parser.isSet(QStringLiteral("show-token"))) {
        say(token);
        return CLI_OK;
    }
    // Declared before the queue and the HTTP server, so it is destroyed after both.
    ServiceLock lock(folder);
    if (!lock.take()) {
        complain(tr_s("The home server runs already for these files; nothing was started."));
        return CLI_BUSY;
    }
    if (window_runs()) {
        complain(
            tr_s("The window of the program runs and holds the queue; close it first. Nothing was started."));
        return CLI_BUSY;
    }
    // From now on a later start of the window or the command line finds the service here.
    SingleInstance instance(QStringLiteral("orvella-media-toolkit"));
    if (instance.hand_over({})) {
        complain(
            tr_s("The window of the program started just now and holds the queue; nothing was started."));
        return CLI_BUSY;
    }

    ServeQueue queue(folder);
    ServeHttp http(queue, token);
    // The result is the port really bound, 0 on failure. Connections made from here on wait until
    // exec() runs the event loop, by which time the queue has been resumed.
    const quint16 bound = http.start(address, port, &error);
    if (bound == 0) {
        complain(tr_s("Cannot listen on %1 port %2: %3").arg(address.toString()).arg(port).arg(error));
        return CLI_FAILED;
    }
    // Signals are taken from here on, and the queue is resumed before the service says it listens.
    Stopper stopper([] { QCoreApplication::quit(); });
    // Connected before begin(), so that notes given while the queue resumes are printed too.
    QObject::connect(&queue, &ServeQueue::note, &queue, [](const QString& line) { say(line); });
    for (const QString& line : queue.begin())
        complain(line);
    const QString page = page_address(address, bound);
    note_running_service(folder, page);
    say(tr_s("Listening on %1").arg(page));
    say(tr_s("The token is in %1 (orvella-media-toolkit --serve --show-token prints it).")
            .arg(service_token_path(folder)));
    if (!address.isLoopback())
        complain(tr_s("Warning: %1 can be reached from other machines, and the token and the files travel "
                      "unencrypted. Put a reverse proxy with TLS (such as Caddy or nginx with a certificate) "
                      "in front of the service and let only it reach this port.")
                     .arg(address.toString()));

    QObject::connect(&instance, &SingleInstance::addresses_received, &queue,
                     [&queue](const QStringList& urls) {
                         if (urls.isEmpty())
                             return;
                         // Preset and choices keep their defaults, as a handed-over start carries
                         // addresses alone.
                         QueueRequest request;
                         request.urls = urls;
                         QString problem;
                         if (!queue.add(request, &problem))
                             complain(problem);
                     });
    QObject::connect(&instance, &SingleInstance::request_received, &queue, [&queue](const QString& request) {
        if (request == CHECK_SUBSCRIPTIONS_REQUEST)
            queue.check_subscriptions();
    });
    const int rc = QCoreApplication::exec();
    say(tr_s("Stopping: the engines end, their partial files stay for the next start."));
    // The event loop has ended by now, so no request or handed-over address can reach the queue
    // while it stops.
    queue.stop();
    QFile::remove(folder + QStringLiteral("/serve.json"));
    say(tr_s("Stopped."));
    return rc;
}

// For an installation `--listen` is parsed just to check it, so that a mistake shows now and not
// when the unit starts. The text is then passed on as it was typed.
int service_unit(const QCommandLineParser& parser, bool install) {
    TimerChange change;
    if (install) {
        QStringList extra;
        if (parser.isSet(QStringLiteral("listen"))) {
            QHostAddress address;
            quint16 port = 0;
            if (!parse_listen(parser.value(QStringLiteral("listen")), &address, &port)) {
                complain(tr_s("--listen takes HOST:PORT, such as 127.0.0.1:8790, not \u201c%1\u201d.")
                             .arg(parser.value(QStringLiteral("listen"))));
                return CLI_USAGE;
            }
            extra << QStringLiteral("--listen") << parser.value(QStringLiteral("listen"));
        }
        change = install_service(executable_path(), extra);
    } else {
        change = remove_service();
    }
    if (change.ok) {
        say(change.message);
        return CLI_OK;
    }
    complain(change.message);
    return CLI_FAILED;
}

} // namespace

// Runs under the program's QCoreApplication, made before the module was loaded.
extern "C" Q_DECL_EXPORT int orvella_serve_main() {
    // parse() returns on a mistake, where process() would end the program itself; the caller thus
    // gets CLI_USAGE.
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    describe_command_line(parser);
    if (!parser.parse(QCoreApplication::arguments())) {
        complain(parser.errorText());
        return CLI_USAGE;
    }
    const bool install = parser.isSet(QStringLiteral("install-service"));
    const bool remove = parser.isSet(QStringLiteral("remove-service"));
    // The three flags are counted: `--serve --install-service` gives 2 and none of them gives 0,
    // and both are refused.
    if (int(parser.isSet(QStringLiteral("serve"))) + int(install) + int(remove) != 1 ||
        !parser.positionalArguments().isEmpty()) {
        complain(tr_s("Give one of --serve, --install-service, --remove-service, and no addresses."));
        return CLI_USAGE;
    }
    if (parser.isSet(QStringLiteral("show-token")) && !parser.isSet(QStringLiteral("serve"))) {
        complain(tr_s("--show-token goes with --serve."));
        return CLI_USAGE;
    }
    if (install || remove)
        return service_unit(parser, install);
    return serve(parser);
}
