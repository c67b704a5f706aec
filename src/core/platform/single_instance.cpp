#include "core/platform/single_instance.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace orvella {

namespace {

// Longer messages are not a list of addresses; the connection is dropped.
constexpr qint64 MAX_MESSAGE_BYTES = 4 * 1024 * 1024;

#if defined(Q_OS_UNIX)
// Whether `path` is a folder of this user's that nobody else can enter.
bool private_folder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

// Whether the other end of a connected local socket runs as this user.
bool peer_is_me(qintptr fd) {
#if defined(SO_PEERCRED)
    struct ucred cred {};
    socklen_t size = sizeof(cred);
    return fd >= 0 && ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 &&
           cred.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return fd >= 0 && ::getpeereid(static_cast<int>(fd), &uid, &gid) == 0 && uid == ::geteuid();
#endif
}
#else
bool peer_is_me(qintptr) {
    return true; // named pipes there are made with the user's own access rights
}
#endif

// The folder the socket lies in: the user's runtime folder (XDG_RUNTIME_DIR, 0700, the user's own),
// or else a private folder in the home folder. A shared temporary folder would let another user
// take the name first.
QString socket_folder() {
#if defined(Q_OS_UNIX)
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && private_folder(runtime))
        return runtime;
    const QString own = QDir::homePath() + QStringLiteral("/.cache/orvella-media-toolkit");
    QDir().mkpath(own);
    ::chmod(QFile::encodeName(own).constData(), 0700);
    return private_folder(own) ? own : QString();
#else
    return QString();
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent) {
    const QString folder = socket_folder();
#if defined(Q_OS_UNIX)
    _server_name =
        folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name + QStringLiteral(".socket");
#else
    // Local sockets are named pipes there, created with the user's own access rights.
    _server_name = name + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
#endif
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::hand_over(const QStringList& addresses, int timeout_ms) {
    if (_server_name.isEmpty()) {
        _say(tr("No private folder for the single-instance socket; this window runs on its own."));
        return false;
    }
    if (_send(addresses, timeout_ms))
        return true;
    if (_listen())
        return false;
    // Another copy started at the same moment and won the name: hand over to it.
    return _send(addresses, timeout_ms);
}

bool SingleInstance::_send(const QStringList& addresses, int timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(_server_name);
    if (!socket.waitForConnected(timeout_ms))
        return false;
    // Someone else's socket under our name gets nothing: the addresses may be private.
    if (!peer_is_me(socket.socketDescriptor())) {
        socket.abort();
        _say(tr("The single-instance socket %1 belongs to another user; this window runs on its own.")
                 .arg(_server_name));
        return false;
    }
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(addresses)).toJson(QJsonDocument::Compact);
    message.append('\n');
    socket.write(message);
    if (!socket.waitForBytesWritten(timeout_ms))
        return false;
    // The running copy answers once it has taken the addresses.
    if (!socket.waitForReadyRead(timeout_ms))
        return false;
    return socket.readAll().startsWith("ok");
}

bool SingleInstance::_listen() {
    _server = new QLocalServer(this);
    // Only this user may connect.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_on_connection);
    if (_server->listen(_server_name))
        return true;
    if (_server->serverError() == QAbstractSocket::AddressInUseError) {
        // A socket file left by a copy that crashed answers nobody: take it over.
        QLocalSocket probe;
        probe.connectToServer(_server_name);
        if (!probe.waitForConnected(500)) {
            QLocalServer::removeServer(_server_name);
            if (_server->listen(_server_name))
                return true;
        }
    }
    delete _server;
    _server = nullptr;
    return false;
}

void SingleInstance::_say(const QString& problem) {
    if (_problem == problem)
        return;
    _problem = problem;
    std::fprintf(stderr, "%s\n", qPrintable(problem));
}

void SingleInstance::_on_connection() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        if (!peer_is_me(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > MAX_MESSAGE_BYTES) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QJsonDocument doc = QJsonDocument::fromJson(socket->readLine());
            if (doc.isObject()) {
                // A named request from the command line, not a start that wants the window.
                const QString request = doc.object().value(QStringLiteral("request")).toString();
                socket->write(request.isEmpty() ? "unknown\n" : "ok\n");
                socket->flush();
                if (!request.isEmpty())
                    emit request_received(request);
                return;
            }
            QStringList addresses;
            for (const QJsonValue value : doc.array()) {
                if (value.isString())
                    addresses << value.toString();
            }
            socket->write("ok\n");
            socket->flush();
            emit addresses_received(addresses);
        });
    }
}

} // namespace orvella
