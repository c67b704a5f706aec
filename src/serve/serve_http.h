#pragma once
// The home server's HTTP side: the JSON API, the events stream, the files of the history and the
// web page, on Qt's HTTP server. Every connection is watched from its first byte: a request that
// takes too long, a body larger than the limit or a header block without end is answered and
// closed before the server reads it.

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <QtHttpServer/QAbstractHttpServer>

class QTcpSocket;

namespace orvella {

class ServeQueue;

/// Limits of one request.
inline constexpr qint64 SERVE_MAX_BODY_BYTES = 1024 * 1024;
inline constexpr qint64 SERVE_MAX_HEADER_BYTES = 16 * 1024;
/// A request must have arrived whole within this time of its first byte (or of the connection).
inline constexpr int SERVE_REQUEST_MS = 10000;
/// A connection that sends nothing after its answer is closed after this time.
inline constexpr int SERVE_IDLE_MS = 60000;

class GuardedTcpServer : public QTcpServer {
    Q_OBJECT

public:
    using QTcpServer::QTcpServer;
    QObject* http = nullptr; // the HTTP server the sockets are handed to

protected:
    void incomingConnection(qintptr descriptor) override;
};

class ServeHttp : public QAbstractHttpServer {
    Q_OBJECT

public:
    ServeHttp(ServeQueue& queue, QString token, QObject* parent = nullptr);
    ~ServeHttp() override;

    /// Listens on `address`:`port` (0: any free port); the port, or 0 with `error`.
    quint16 start(const QHostAddress& address, quint16 port, QString* error);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void _api(const QHttpServerRequest& request, QTcpSocket* socket, const QString& path);
    void _page(const QHttpServerRequest& request, QTcpSocket* socket, const QString& path);
    void _file(const QHttpServerRequest& request, QTcpSocket* socket, const QString& record_id);
    void _send_file(const QHttpServerRequest& request, QTcpSocket* socket, const QString& path,
                    bool as_download);
    void _feed(const QHttpServerRequest& request, QTcpSocket* socket, const QString& path);
    void _events(QTcpSocket* socket);
    void _broadcast(const QByteArray& event, const QJsonObject& data);
    bool _authorized(const QHttpServerRequest& request, bool* by_cookie) const;
    QByteArray _session_value() const;

    ServeQueue& _queue;
    const QString _token;
    GuardedTcpServer* _tcp = nullptr;
    QList<QPointer<QTcpSocket>> _streams;
    QTimer _keep_alive; // only while a stream is open
};

} // namespace orvella
