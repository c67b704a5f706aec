#include "core/platform/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

namespace orvella {

namespace {

// Longer messages are not a list of addresses; the connection is dropped.
constexpr qint64 MAX_MESSAGE_BYTES = 4 * 1024 * 1024;

QString user_key() {
    // The home folder tells users apart on every platform without asking the system for a name.
    return QString::fromLatin1(
        QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , _server_name(name + QLatin1Char('-') + user_key()) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::hand_over(const QStringList& addresses, int timeout_ms) {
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

void SingleInstance::_on_connection() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > MAX_MESSAGE_BYTES) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            const QJsonDocument doc = QJsonDocument::fromJson(socket->readLine());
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
