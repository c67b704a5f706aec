/*
 * Answers the home server's HTTP requests: the web page, a JSON API, podcast feeds, files of the
 * history and a live event stream. Each accepted connection gets a Guard before the HTTP server
 * learns of it; the Guard checks the header and keeps the deadlines. A complete request reaches
 * handleRequest(), which picks a handler by path, and the handler writes head and body straight to
 * the socket. The state behind the answers is the ServeQueue, whose signals are passed on to the
 * open event streams. File parts and event streams outlast their handler, so both switch the
 * Guard's deadline off through set_streaming().
 */
#include "serve/serve_http.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <QtHttpServer/QHttpServerRequest>

#include "core/platform/service_files.h"
#include "core/serve/podcast_feed.h"
#include "core/serve/serve_queue.h"

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#endif

namespace orvella {

namespace {

constexpr int KEEP_ALIVE_MS = 25000;
// Both the largest single read and the amount of unsent data at which FileSender pauses. It reads
// on while less than 256 KiB waits, so under 512 KiB is buffered for one connection.
constexpr qint64 FILE_CHUNK_BYTES = 256 * 1024;
constexpr qint64 STREAM_BACKLOG_BYTES = 4 * 1024 * 1024;
// Sent as the cookie's Max-Age: 30 * 24 * 3600 = 2592000 seconds.
constexpr int SESSION_DAYS = 30;

const QByteArray SESSION_COOKIE = "orvella_session";
// The default policy of head_of(), so JSON answers and feeds carry it as well. It allows no inline
// script or style: the page's code has to stay in files such as /app.js and /app.css.
const QByteArray PAGE_POLICY = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                               "media-src 'self'; connect-src 'self'; form-action 'self'; base-uri 'none'; "
                               "frame-ancestors 'none'";
// What a file of the history may do when a browser shows it: nothing.
const QByteArray FILE_POLICY = "default-src 'none'; media-src 'self'; sandbox";

// A status without a case here goes out with the text of 500, so a new status needs its own line.
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Internal Server Error";
    }
}

using Headers = QList<QPair<QByteArray, QByteArray>>;

// A negative length leaves Content-Length out, as the endless event stream needs; 0 is written. An
// empty type leaves Content-Type out. Extra headers are copied in without escaping, so their
// values must hold no line breaks; _send_file() percent-encodes the file name for that reason.
QByteArray head_of(int status, const QByteArray& type, qint64 length, const Headers& extra,
                   const QByteArray& policy = PAGE_POLICY) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    if (!type.isEmpty())
        head += "Content-Type: " + type + "\r\n";
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Content-Security-Policy: " + policy + "\r\n";
    head += "X-Content-Type-Options: nosniff\r\n"
            "X-Frame-Options: DENY\r\n"
            "Referrer-Policy: no-referrer\r\n"
            "Cross-Origin-Opener-Policy: same-origin\r\n"
            "Cross-Origin-Resource-Policy: same-origin\r\n";
    for (const auto& [key, value] : extra)
        head += key + ": " + value + "\r\n";
    return head + "\r\n";
}

// With `head_only` the Content-Length still gives the size of the body that a GET would send,
// which is what a HEAD answer should state.
void send(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body, Headers extra = {},
          bool head_only = false) {
    // Answers are not stored unless the caller says otherwise. The name is compared letter by
    // letter: a caller that spells it "cache-control" would get a second, contradicting header.
    bool cached = false;
    for (const auto& [key, value] : std::as_const(extra))
        cached |= key == "Cache-Control";
    if (!cached)
        extra.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    socket->write(head_of(status, type, body.size(), extra));
    if (!head_only)
        socket->write(body);
}

void send_json(QTcpSocket* socket, int status, const QJsonObject& body, const Headers& extra = {}) {
    send(socket, status, "application/json; charset=utf-8",
         QJsonDocument(body).toJson(QJsonDocument::Compact), extra);
}

void send_error(QTcpSocket* socket, int status, const QString& text, Headers extra = {}) {
    QJsonObject body;
    body.insert(QStringLiteral("error"), text);
    send_json(socket, status, body, extra);
}

QString tr_http(const char* text) {
    return QCoreApplication::translate("orvella::Service", text);
}

// The first header of that name wins. A missing header and an empty one both come back as an empty
// value, so callers cannot tell them apart.
QByteArray header(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    }
    return {};
}

QByteArray cookie(const QHttpServerRequest& request, const QByteArray& name) {
    for (const QByteArray& part : header(request, "Cookie").split(';')) {
        const QByteArray pair = part.trimmed();
        // The "=" is part of the comparison, so a cookie whose name merely begins the same does
        // not match. From "a=1; orvella_session=xyz" the second part matches, and the text after
        // its 16 characters of name and "=" is "xyz".
        if (pair.startsWith(QByteArray(name + '=')))
            return pair.mid(name.size() + 1);
    }
    return {};
}

// The media types a browser may play; everything else is only ever saved.
QByteArray media_type(const QString& path) {
    return media_type_of(path);
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" of a file of `size` bytes: the first and last byte, or
// nothing when the range lies outside the file. Several ranges are answered with the first.
std::optional<std::pair<qint64, qint64>> byte_range(const QByteArray& value, qint64 size) {
    // For a file of 1000 bytes, "bytes=200-" gives 200 to 999, "bytes=-100" gives 900 to 999 and
    // "bytes=0-5000" is cut to 0 to 999. "bytes=1000-" starts behind the last byte and gives
    // nothing.
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto m = form.match(QString::fromLatin1(value.split(',').first().trimmed()));
    // "bytes=-" matches the pattern with both numbers empty and is refused here, as is a range of
    // an empty file, which has no first byte.
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(2).isEmpty()) || size <= 0)
        return std::nullopt;
    qint64 first = 0;
    qint64 last = size - 1;
    if (m.captured(1).isEmpty()) {
        const qint64 tail = m.captured(2).toLongLong();
        if (tail <= 0)
            return std::nullopt;
        // A tail longer than the file means the whole file, not a negative start.
        first = std::max<qint64>(0, size - tail);
    } else {
        first = m.captured(1).toLongLong();
        if (!m.captured(2).isEmpty())
            last = std::min(last, m.captured(2).toLongLong());
    }
    if (first >= size || first > last)
        return std::nullopt;
    return std::make_pair(first, last);
}

// Watches one connection from its first byte, before the HTTP server reads it.
class Guard : public QObject {
public:
    // A child of the socket, so it is deleted with it and the plain pointer to the socket stays
    // valid for the Guard's life.
    Guard(QTcpSocket* socket, QObject* http)
        : QObject(socket)
        , _socket(socket)
        , _http(http) {
        _deadline.setSingleShot(true);
        // What a timeout means depends on the state: a stream is left alone, an unfinished or
        // never sent first request is answered with 408, and a kept-alive connection that is
        // merely idle after an answer is closed without a word.
        connect(&_deadline, &QTimer::timeout, this, [this] {
            if (_streaming)
                return;
            if (_in_request || !_answered_once)
                refuse(408, tr_http("The request did not arrive in time."));
            else
                _socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::readyRead, this, &Guard::_on_ready_read);
        // Runs from the moment of connecting, so a peer that never sends a byte is timed out too.
        _deadline.start(SERVE_REQUEST_MS);
    }

    // Called when a request has arrived in full and again when a file part has been handed over;
    // from then on the idle time counts instead of the request time.
    void request_done() {
        _in_request = false;
        _answered_once = true;
        _head.clear();
        _deadline.start(SERVE_IDLE_MS);
    }
    // Switching off goes through request_done(), which starts the idle deadline again; merely
    // clearing the flag would leave the connection without one.
    void set_streaming(bool on) {
        _streaming = on;
        if (on)
            _deadline.stop();
        else
            request_done();
    }
    bool refused() const { return _refused; }

    // Answers and closes without letting the HTTP server read on.
    void refuse(int status, const QString& text) {
        if (_refused)
            return;
        // Set first, so that a second call returns at once and _on_ready_read() drops whatever
        // comes in later.
        _refused = true;
        // Removes the HTTP server's own readyRead connection; otherwise it would go on parsing a
        // request that has its answer already.
        QObject::disconnect(_socket, &QTcpSocket::readyRead, _http, nullptr);
        // While a read transaction is open, the socket keeps the bytes read for a rollback. It is
        // ended here so that readAll() really discards them.
        if (_socket->isTransactionStarted())
            _socket->commitTransaction();
        _socket->readAll();
        send_error(_socket, status, text, {{"Connection", "close"}});
        // The answer goes out, then only our side closes: what the peer still sends is read and
        // dropped, so that its system does not throw the answer away on a reset.
        connect(_socket, &QTcpSocket::bytesWritten, this, &Guard::_close_writing);
        // Called directly too, for the case that nothing waits to be written any more; otherwise
        // it returns and bytesWritten calls it again.
        _close_writing();
        _deadline.start(SERVE_REQUEST_MS); // a peer that never stops sending is not waited for
        connect(&_deadline, &QTimer::timeout, _socket, &QTcpSocket::abort);
    }

private:
    // Acts once, and not before the whole answer has left Qt's buffer: closing the sending side
    // earlier would cut the answer short.
    void _close_writing() {
        if (_write_closed || _socket->bytesToWrite() > 0)
            return;
        _write_closed = true;
#if defined(Q_OS_UNIX)
        // Shutting down just the sending side tells the peer that the answer is complete, while
        // the socket stays readable for _on_ready_read() to drain.
        _socket->flush();
        ::shutdown(static_cast<int>(_socket->socketDescriptor()), SHUT_WR);
#else
        _socket->disconnectFromHost();
#endif
    }

    void _on_ready_read() {
        if (_refused) {
            if (_socket->isTransactionStarted())
                _socket->commitTransaction();
            _socket->readAll();
            return;
        }
        // The deadline starts with the request's first byte and is not started again by later
        // ones, so sending byte by byte gains no time.
        if (!_in_request) {
            _in_request = true;
            _deadline.start(SERVE_REQUEST_MS);
        }
        if (_head_done)
            return;
        // peek() leaves the bytes in the socket, where the HTTP server's handler, connected after
        // this one, reads them.
        _head += _socket->peek(_socket->bytesAvailable());
        const qsizetype end = _head.indexOf("\r\n\r\n");
        // Without the blank line the header is unfinished: more bytes are awaited, up to
        // SERVE_MAX_HEADER_BYTES in all.
        if (end < 0) {
            if (_head.size() > SERVE_MAX_HEADER_BYTES)
                refuse(431, tr_http("The request's header is too large."));
            return;
        }
        _head_done = true;
        // Splitting at "\n" leaves a "\r" at the end of lines, which trimmed() takes off. A line
        // without a colon, as the request line usually is, is skipped.
        for (const QByteArray& line : _head.left(end).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // A chunked body does not announce its size, so the limit below could not be applied
            // before reading it.
            if (key == "transfer-encoding") {
                refuse(411, tr_http("Send the body with a Content-Length."));
                return;
            }
            if (key == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                // Judged by the announced length, before the body has been taken in. A length that
                // is no number or is negative gets the same 413; one of exactly
                // SERVE_MAX_BODY_BYTES passes.
                if (!ok || length < 0 || length > SERVE_MAX_BODY_BYTES) {
                    refuse(413,
                           tr_http("The request's body is larger than %1 bytes.").arg(SERVE_MAX_BODY_BYTES));
                    return;
                }
            }
        }
    }

    QTcpSocket* _socket;
    QObject* _http;
    QTimer _deadline;
    QByteArray _head;
    // True once the current request's header has been checked: what arrives after that is body and
    // is not looked at. next_request() resets it.
    bool _head_done = false;
    bool _in_request = false;
    // Tells an idle kept-alive connection from one that has not yet sent its first request; the
    // deadline treats them differently.
    bool _answered_once = false;
    bool _streaming = false;
    bool _refused = false;
    bool _write_closed = false;

public:
    // The next request of a kept-alive connection starts a header of its own.
    void next_request() {
        _head_done = false;
    }
};

Guard* guard_of(QTcpSocket* socket) {
    // The guard has no meta-object of its own, so it is told apart by its C++ type.
    for (QObject* child : socket->children()) {
        if (auto* guard = dynamic_cast<Guard*>(child))
            return guard;
    }
    return nullptr;
}

// Sends a part of a file as the socket takes it, never all of it into memory.
class FileSender : public QObject {
public:
    // The file must be open and already at the first byte to send, and the head with the matching
    // length already written. `left` counts the bytes still to be read from the file.
    FileSender(QTcpSocket* socket, QFile* file, qint64 left)
        : QObject(socket)
        , _socket(socket)
        , _file(file)
        , _left(left) {
        // The file now belongs to the sender and is closed and deleted with it, whether the
        // transfer ends or the connection does.
        file->setParent(this);
        connect(socket, &QTcpSocket::bytesWritten, this, &FileSender::_pump);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        // A small part is read to its end in this very call. The deleteLater() at the end of
        // _pump() takes effect back in the event loop, so the constructor can still finish.
        _pump();
    }

private:
    void _pump() {
        // A part of 600 KiB goes in as 256, 256 and 88 KiB: after each read the loop waits until
        // less than 256 KiB is unsent, and bytesWritten brings it back.
        while (_left > 0 && _socket->bytesToWrite() < FILE_CHUNK_BYTES) {
            const QByteArray chunk = _file->read(std::min(_left, FILE_CHUNK_BYTES));
            if (chunk.isEmpty()) {
                _socket->abort(); // the file shrank: the length sent can no longer be kept
                return;
            }
            _left -= chunk.size();
            _socket->write(chunk);
        }
        // The last bytes are in the socket's buffer here, perhaps not yet sent. Should the idle
        // deadline pass first, disconnectFromHost() still writes them out before closing.
        if (_left == 0) {
            if (Guard* g = guard_of(_socket))
                g->set_streaming(false);
            deleteLater();
        }
    }

    QTcpSocket* _socket;
    QFile* _file;
    qint64 _left;
};

QJsonObject ok_body() {
    QJsonObject o;
    o.insert(QStringLiteral("ok"), true);
    return o;
}

} // namespace

// The socket is a child of this server. A descriptor that cannot be adopted ends here, without a
// Guard and without reaching the HTTP server.
void GuardedTcpServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Connected before the HTTP server's own handler, so it sees every byte first.
    new Guard(socket, http);
    addPendingConnection(socket);
}

ServeHttp::ServeHttp(ServeQueue& queue, QString token, QObject* parent)
    : QAbstractHttpServer(parent)
    , _queue(queue)
    , _token(std::move(token)) {
    _keep_alive.setInterval(KEEP_ALIVE_MS);
    connect(&_keep_alive, &QTimer::timeout, this, [this] {
        // A line that begins with a colon is a comment in an event stream: the reader ignores it,
        // but it keeps the connection from looking idle. The timer runs only while _events() has
        // readers.
        for (const auto& stream : std::as_const(_streams)) {
            if (stream)
                stream->write(": keep-alive\n\n");
        }
    });
    connect(&_queue, &ServeQueue::item_changed, this,
            [this](const QJsonObject& item) { _broadcast("item", item); });
    connect(&_queue, &ServeQueue::item_removed, this, [this](quint64 id) {
        QJsonObject o;
        // Sent as text, since JavaScript numbers are exact only up to 2^53 and the id has 64 bits.
        o.insert(QStringLiteral("id"), QString::number(id));
        _broadcast("removed", o);
    });
    // This event carries an empty object: it says that the history changed, and the reader has to
    // fetch the records itself.
    connect(&_queue, &ServeQueue::history_added, this,
            [this](const QJsonObject&) { _broadcast("history", {}); });
    connect(&_queue, &ServeQueue::subscriptions_changed, this, [this] { _broadcast("subscriptions", {}); });
}

ServeHttp::~ServeHttp() = default;

// Returns the port really bound, which differs from the one asked for when that was 0. A result of
// 0 means failure, with the reason in `error`.
quint16 ServeHttp::start(const QHostAddress& address, quint16 port, QString* error) {
    _tcp = new GuardedTcpServer(this);
    // Needed before listen(): incomingConnection() passes this pointer to each Guard, which uses
    // it to cut the HTTP server off.
    _tcp->http = this;
    if (!_tcp->listen(address, port)) {
        *error = _tcp->errorString();
        return 0;
    }
    bind(_tcp);
    return _tcp->serverPort();
}

void ServeHttp::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    send_error(socket, 404, tr_http("Not found."));
}

bool ServeHttp::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    Guard* guard = guard_of(socket);
    if (guard != nullptr) {
        // The Guard has written its answer already, so a second one must not follow; returning
        // true marks the request as handled.
        if (guard->refused())
            return true;
        // Comes before the handlers: it starts the idle deadline, which _send_file() and _events()
        // then stop for their streams. In the other order their setting would be undone.
        guard->request_done();
        guard->next_request();
    }
    // The Guard judged the announced length; this measures the body that really arrived.
    if (request.body().size() > SERVE_MAX_BODY_BYTES) {
        send_error(socket, 413,
                   tr_http("The request's body is larger than %1 bytes.").arg(SERVE_MAX_BODY_BYTES));
        return true;
    }
    const QString path = request.url().path();
    if (path.startsWith(QLatin1String("/api/")))
        _api(request, socket, path);
    else if (path.startsWith(QLatin1String("/feeds/")))
        _feed(request, socket, path);
    else
        _page(request, socket, path);
    return true;
}

void ServeHttp::_page(const QHttpServerRequest& request, QTcpSocket* socket, const QString& path) {
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    if (request.method() != QHttpServerRequest::Method::Get && !head) {
        send_error(socket, 405, tr_http("Only GET is answered here."), {{"Allow", "GET, HEAD"}});
        return;
    }
    // The path is only looked up in this table and never joined to a folder, so a new page file
    // needs an entry here and a place in the program's resources.
    static const QHash<QString, std::pair<QString, QByteArray>> files = {
        {QStringLiteral("/"), {QStringLiteral(":/serve/index.html"), "text/html; charset=utf-8"}},
        {QStringLiteral("/app.js"), {QStringLiteral(":/serve/app.js"), "text/javascript; charset=utf-8"}},
        {QStringLiteral("/app.css"), {QStringLiteral(":/serve/app.css"), "text/css; charset=utf-8"}},
        {QStringLiteral("/icon.svg"), {QStringLiteral(":/serve/icon.svg"), "image/svg+xml"}},
    };
    const auto it = files.constFind(path);
    if (it == files.constEnd()) {
        send_error(socket, 404, tr_http("Not found."));
        return;
    }
    QFile file(it->first);
    if (!file.open(QIODevice::ReadOnly)) {
        send_error(socket, 404, tr_http("Not found."));
        return;
    }
    // "no-cache" lets the browser keep a copy but makes it ask before each use, so a newer
    // program's page shows at once. Giving it also keeps send() from adding "no-store".
    send(socket, 200, it->second, file.readAll(), {{"Cache-Control", "no-cache"}}, head);
}

// An HMAC with the token as its key, so the cookie does not contain the token. The 32 bytes become
// 43 characters of URL-safe Base64 without "=", which need no quoting in a cookie. Changing the
// message text would sign out every page.
QByteArray ServeHttp::_session_value() const {
    // Made from the token, so a restart keeps the page signed in and a new token signs it out.
    return QMessageAuthenticationCode::hash("orvella-session-1", _token.toUtf8(), QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool ServeHttp::_authorized(const QHttpServerRequest& request, bool* by_cookie) const {
    *by_cookie = false;
    const QByteArray auth = header(request, "Authorization");
    // A bearer token decides alone: when it is wrong, a valid cookie in the same request does not
    // help. `by_cookie` stays false here, which frees such callers from the extra header that
    // _api() asks of the page.
    if (auth.startsWith("Bearer "))
        return same_secret(auth.mid(7).trimmed(), _token.toUtf8());
    const QByteArray session = cookie(request, SESSION_COOKIE);
    if (!session.isEmpty() && same_secret(session, _session_value())) {
        *by_cookie = true;
        return true;
    }
    return false;
}

// The checks run in a fixed order: token in the address, signing in or out, authorization, the
// page's header for changes, the body's form, and then the routes. A route may thus rely on an
// authorized caller and, for a change with a body, on a JSON object.
void ServeHttp::_api(const QHttpServerRequest& request, QTcpSocket* socket, const QString& path) {
    using M = QHttpServerRequest::Method;
    const M method = request.method();
    // A token in the address ends up in logs and histories: refused, even when it is right.
    const QUrlQuery query = request.query();
    // Names and values are compared fully decoded, so percent-encoding does not disguise them. The
    // token is recognized as a value under any name, such as "?x=" followed by the token.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        const QString k = key.toLower();
        if (k == QLatin1String("token") || k == QLatin1String("access_token") ||
            k == QLatin1String("bearer") || k == QLatin1String("auth") ||
            same_secret(value.toUtf8(), _token.toUtf8())) {
            send_error(
                socket, 401,
                tr_http("A token in the address is refused; send it as \u201cAuthorization: Bearer\u201d."));
            return;
        }
    }
    const bool changes = method != M::Get && method != M::Head;
    const bool from_page = header(request, "X-Orvella-Request") == "1";
    // Handled before _authorized(), as a page that signs in has no session yet.
    if (path == QLatin1String("/api/session")) {
        // Max-Age=0 makes the browser delete the cookie. The path has to be the one used at
        // signing in, or the browser would take it for a different cookie.
        if (method == M::Delete) {
            send_json(socket, 200, ok_body(),
                      {{"Set-Cookie", SESSION_COOKIE + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict"}});
            return;
        }
        if (method != M::Post) {
            send_error(socket, 405, tr_http("Sign in with POST."), {{"Allow", "POST, DELETE"}});
            return;
        }
        if (!from_page) {
            send_error(socket, 403, tr_http("A change needs the header X-Orvella-Request: 1."));
            return;
        }
        // A body that is no JSON, no object or lacks the token ends up as empty text here and gets
        // the 401 below.
        const QByteArray given = QJsonDocument::fromJson(request.body())
                                     .object()
                                     .value(QStringLiteral("token"))
                                     .toString()
                                     .toUtf8();
        if (given.isEmpty() || !same_secret(given, _token.toUtf8())) {
            send_error(socket, 401, tr_http("The token is not right."));
            return;
        }
        QByteArray set = SESSION_COOKIE + '=' + _session_value() +
                         "; Path=/; Max-Age=" + QByteArray::number(SESSION_DAYS * 24 * 3600) +
                         "; HttpOnly; SameSite=Strict";
        // Added only when a proxy reports HTTPS: browsers do not return a Secure cookie over plain
        // HTTP, so signing in to an ordinary address would have no effect.
        if (header(request, "X-Forwarded-Proto") == "https")
            set += "; Secure";
        send_json(socket, 200, ok_body(), {{"Set-Cookie", set}});
        return;
    }
    bool by_cookie = false;
    if (!_authorized(request, &by_cookie)) {
        send_error(socket, 401, tr_http("Sign in: the API needs the service's token."),
                   {{"WWW-Authenticate", "Bearer realm=\"orvella\""}});
        return;
    }
    // The browser attaches the cookie by itself, so the cookie does not show that the page sent
    // the request. A form on another site cannot set this header, and a script there would first
    // need a permission that these answers do not give.
    if (changes && by_cookie && !from_page) {
        send_error(socket, 403, tr_http("A change needs the header X-Orvella-Request: 1."));
        return;
    }
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
    // An empty body is fine, as start, cancel and retry need none. The check is needed because
    // object() turns anything else into an empty object, which would read as a request without
    // fields.
    if (changes && !request.body().isEmpty() && !QJsonDocument::fromJson(request.body()).isObject()) {
        send_error(socket, 400, tr_http("The body is not a JSON object."));
        return;
    }
    // Cuts off the 5 characters of "/api/": "/api/queue/7/retry" becomes "queue", "7" and "retry".
    // A slash at the end adds an empty part, so "/api/queue/" is not the list but fails the id
    // check below.
    const QStringList parts = path.mid(5).split(QLatin1Char('/'));
    const QString first = parts.value(0);
    const auto no_method = [socket](const QByteArray& allow) {
        send_error(socket, 405, tr_http("That method is not answered here."), {{"Allow", allow}});
    };

    if (first == QLatin1String("events") && parts.size() == 1) {
        if (method != M::Get)
            return no_method("GET");
        _events(socket);
        return;
    }
    if (first == QLatin1String("queue")) {
        if (parts.size() == 1) {
            if (method == M::Get || method == M::Head) {
                QJsonObject o;
                o.insert(QStringLiteral("items"), _queue.queue_json());
                o.insert(QStringLiteral("running"), _queue.running());
                send_json(socket, 200, o);
                return;
            }
            if (method != M::Post)
                return no_method("GET, POST");
            // "urls" and "url" may be given together; their addresses are joined in that order.
            // Fields left out arrive as empty text or false, and whether the whole is acceptable
            // is for add() to say.
            QueueRequest r;
            for (const QJsonValue v : body.value(QStringLiteral("urls")).toArray())
                r.urls << v.toString().trimmed();
            if (body.value(QStringLiteral("url")).isString())
                r.urls << body.value(QStringLiteral("url")).toString().trimmed();
            r.preset = body.value(QStringLiteral("preset")).toString();
            r.choices.format_id = body.value(QStringLiteral("format_id")).toString();
            r.choices.format_needs_audio = body.value(QStringLiteral("format_needs_audio")).toBool();
            r.choices.playlist_items = body.value(QStringLiteral("playlist_items")).toString();
            r.choices.name_template = body.value(QStringLiteral("name_template")).toString();
            QString error;
            const auto ids = _queue.add(r, &error);
            if (!ids) {
                send_error(socket, 400, error);
                return;
            }
            QJsonArray list;
            for (quint64 id : *ids)
                list.append(QString::number(id));
            QJsonObject o;
            o.insert(QStringLiteral("ids"), list);
            send_json(socket, 201, o);
            return;
        }
        bool ok = false;
        const quint64 id = parts.value(1).toULongLong(&ok);
        // The id must be written just as QString::number() writes it, so "7" is taken but "007" is
        // not, and each item has a single address. 0 is no id: it is also what toULongLong() gives
        // on failure.
        if (!ok || id == 0 || parts.value(1) != QString::number(id) || parts.size() > 3 ||
            (parts.size() == 3 && parts.value(2) != QLatin1String("retry"))) {
            send_error(socket, 404, tr_http("There is no such item."));
            return;
        }
        if (parts.size() == 3) {
            if (method != M::Post)
                return no_method("POST");
            if (!_queue.retry(id)) {
                send_error(socket, 404, tr_http("There is no such item."));
                return;
            }
            send_json(socket, 200, ok_body());
            return;
        }
        if (method != M::Delete)
            return no_method("DELETE");
        if (!_queue.remove(id)) {
            send_error(socket, 404, tr_http("There is no such item."));
            return;
        }
        send_json(socket, 200, ok_body());
        return;
    }
    if ((first == QLatin1String("start") || first == QLatin1String("cancel")) && parts.size() == 1) {
        if (method != M::Post)
            return no_method("POST");
        if (first == QLatin1String("cancel")) {
            _queue.cancel();
            send_json(socket, 200, ok_body());
            return;
        }
        QString error;
        // A refusal of the queue is answered with 409 and the queue's own text; cancelling above
        // has no such case and is always confirmed.
        if (!_queue.start(&error)) {
            send_error(socket, 409, error);
            return;
        }
        send_json(socket, 200, ok_body());
        return;
    }
    if (first == QLatin1String("history") && parts.size() == 1) {
        if (method != M::Get && method != M::Head)
            return no_method("GET");
        QJsonObject o;
        o.insert(QStringLiteral("records"),
                 _queue.history_json(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                                     query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded)));
        send_json(socket, 200, o);
        return;
    }
    if (first == QLatin1String("files") && parts.size() == 2) {
        if (method != M::Get && method != M::Head)
            return no_method("GET, HEAD");
        _file(request, socket, parts.value(1));
        return;
    }
    if (first == QLatin1String("subscriptions")) {
        if (parts.size() == 1) {
            if (method == M::Get || method == M::Head) {
                QJsonObject o;
                o.insert(QStringLiteral("subscriptions"), _queue.subscriptions_json());
                send_json(socket, 200, o);
                return;
            }
            if (method != M::Post)
                return no_method("GET, POST");
            QString error;
            const QString url = body.value(QStringLiteral("url")).toString().trimmed();
            // 3 stands in when the number is missing or is not a whole number.
            const int latest = body.value(QStringLiteral("latest")).toInt(3);
            const bool podcast = body.value(QStringLiteral("podcast")).toBool();
            if (!_queue.subscribe(url, latest, podcast, &error)) {
                send_error(socket, error.contains(QLatin1String("already")) ? 409 : 400, error);
                return;
            }
            QJsonObject o;
            o.insert(QStringLiteral("id"), subscription_id(url));
            o.insert(QStringLiteral("listing"), true);
            send_json(socket, 202, o);
            return;
        }
        // Tested before the branches that take the second part as a subscription's id, or "check"
        // would be looked up as one.
        if (parts.size() == 2 && parts.value(1) == QLatin1String("check")) {
            if (method != M::Post)
                return no_method("POST");
            QJsonObject o;
            o.insert(QStringLiteral("checking"), _queue.check_subscriptions());
            send_json(socket, 202, o);
            return;
        }
        if (parts.size() == 2 && method == M::Post) {
            // The value has to be given: toBool() reads a missing one as false, so an incomplete
            // request would switch the feed off.
            if (!body.value(QStringLiteral("podcast")).isBool()) {
                send_error(socket, 400, tr_http("Give \u201cpodcast\u201d as true or false."));
                return;
            }
            if (!_queue.set_podcast_feed(parts.value(1), body.value(QStringLiteral("podcast")).toBool())) {
                send_error(socket, 404, tr_http("There is no such subscription."));
                return;
            }
            send_json(socket, 200, ok_body());
            return;
        }
        if (parts.size() == 2) {
            if (method != M::Delete)
                return no_method("POST, DELETE");
            if (!_queue.unsubscribe(parts.value(1))) {
                send_error(socket, 404, tr_http("There is no such subscription."));
                return;
            }
            send_json(socket, 200, ok_body());
            return;
        }
    }
    // Reached by an unknown first part and by a known one with the wrong number of parts, such as
    // "/api/history/5".
    send_error(socket, 404, tr_http("Not found."));
}

void ServeHttp::_file(const QHttpServerRequest& request, QTcpSocket* socket, const QString& record_id) {
    // Only a record's own file: nothing of the address names a path.
    const auto path = _queue.history_file(QUrl::fromPercentEncoding(record_id.toUtf8()));
    if (!path) {
        send_error(socket, 404, tr_http("There is no such file."));
        return;
    }
    // The presence of "download" counts, not its value: "?download" and "?download=0" both save
    // the file.
    _send_file(request, socket, *path, request.query().hasQueryItem(QStringLiteral("download")));
}

void ServeHttp::_send_file(const QHttpServerRequest& request, QTcpSocket* socket, const QString& path,
                           bool as_download) {
    auto* file = new QFile(path);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        send_error(socket, 404, tr_http("There is no such file."));
        return;
    }
    const qint64 size = file->size();
    const QByteArray type = media_type(path);
    // A type that media_type() does not know is empty; such a file is offered for saving and goes
    // out as application/octet-stream below.
    const bool save = as_download || type.isEmpty();
    const QByteArray name = QUrl::toPercentEncoding(QFileInfo(path).fileName());
    Headers extra = {
        {"Accept-Ranges", "bytes"},
        {"Cache-Control", "no-store"},
        {"Content-Disposition", (save ? "attachment" : "inline") + QByteArray("; filename*=UTF-8''") + name}};
    qint64 first = 0;
    qint64 last = size - 1;
    int status = 200;
    const QByteArray asked = header(request, "Range");
    if (!asked.isEmpty()) {
        const auto range = byte_range(asked, size);
        if (!range) {
            delete file;
            socket->write(
                head_of(416, {}, 0, {{"Content-Range", "bytes */" + QByteArray::number(size)}}, FILE_POLICY));
            return;
        }
        first = range->first;
        last = range->second;
        status = 206;
        extra.append(qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(first) + '-' +
                                                                QByteArray::number(last) + '/' +
                                                                QByteArray::number(size)));
    }
    // Both ends count: bytes 200 to 999 are 999 - 200 + 1 = 800, sent with "Content-Range: bytes
    // 200-999/1000".
    const qint64 length = size == 0 ? 0 : last - first + 1;
    socket->write(head_of(status, type.isEmpty() ? QByteArray("application/octet-stream") : type, length,
                          extra, FILE_POLICY));
    if (request.method() == QHttpServerRequest::Method::Head || length == 0) {
        delete file;
        return;
    }
    file->seek(first);
    // Switched on before the sender is made: its constructor may finish a small file and switch
    // streaming off again. In the other order the deadline would stay stopped after such a file.
    if (Guard* g = guard_of(socket))
        g->set_streaming(true);
    new FileSender(socket, file, length);
}

void ServeHttp::_feed(const QHttpServerRequest& request, QTcpSocket* socket, const QString& path) {
    using M = QHttpServerRequest::Method;
    if (request.method() != M::Get && request.method() != M::Head) {
        send_error(socket, 405, tr_http("Only GET is answered here."), {{"Allow", "GET, HEAD"}});
        return;
    }
    // "/feeds/<id>.xml" or "/feeds/<id>/<record>.<ext>", each with the feed's key. An unknown feed,
    // one that is off and a wrong key get the same answer, so nothing tells them apart.
    static const QRegularExpression feed_form(QStringLiteral("^/feeds/([0-9a-f]{16})\\.xml$"));
    // In "/feeds/0123456789abcdef/42.mp3" the feed is the 16 digits and the record is "42". The
    // ending is optional and is not compared with anything.
    static const QRegularExpression file_form(
        QStringLiteral("^/feeds/([0-9a-f]{16})/([A-Za-z0-9-]{1,64})(\\.[A-Za-z0-9]{1,8})?$"));
    const QString key = request.query().queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded);
    const auto feed_match = feed_form.match(path);
    const auto file_match = file_form.match(path);
    const QString id = feed_match.hasMatch() ? feed_match.captured(1) : file_match.captured(1);
    // The feed's key takes the place of signing in here; _authorized() is not asked. A path of
    // neither form gives no feed without asking the queue.
    const std::optional<Subscription> sub =
        feed_match.hasMatch() || file_match.hasMatch() ? _queue.podcast(id, key) : std::nullopt;
    if (!sub) {
        send_error(socket, 404, tr_http("Not found."));
        return;
    }
    const QList<PodcastEpisode> episodes = _queue.podcast_episodes(*sub);
    if (file_match.hasMatch()) {
        // Only a file of this feed's own episodes, by its record.
        for (const PodcastEpisode& e : episodes) {
            if (e.record_id == file_match.captured(2)) {
                _send_file(request, socket, e.path, false);
                return;
            }
        }
        send_error(socket, 404, tr_http("There is no such file."));
        return;
    }
    // The addresses in the feed are those the app reached the service by.
    static const QRegularExpression host_form(
        QStringLiteral("^([A-Za-z0-9.-]{1,253}|\\[[0-9A-Fa-f:.]{2,45}\\])(:[0-9]{1,5})?$"));
    QString host = QString::fromLatin1(header(request, "Host"));
    // The header's text is put into the feed's addresses, so just a plain name or IP address with
    // an optional port is taken. Otherwise the address and port this connection came in on are
    // used.
    if (!host_form.match(host).hasMatch()) {
        const QHostAddress local = socket->localAddress();
        host = (local.protocol() == QAbstractSocket::IPv6Protocol
                    ? QLatin1Char('[') + local.toString() + QLatin1Char(']')
                    : local.toString()) +
               QLatin1Char(':') + QString::number(socket->localPort());
    }
    const QString scheme =
        header(request, "X-Forwarded-Proto") == "https" ? QStringLiteral("https") : QStringLiteral("http");
    send(socket, 200, "application/rss+xml; charset=utf-8",
         podcast_rss(*sub, episodes, scheme + QStringLiteral("://") + host, path, key), {},
         request.method() == M::Head);
}

void ServeHttp::_events(QTcpSocket* socket) {
    // An event stream has no end, so the Guard's deadline must not run; set_streaming(false) is
    // not called for it.
    if (Guard* g = guard_of(socket))
        g->set_streaming(true);
    socket->write(head_of(200, "text/event-stream; charset=utf-8", -1,
                          {{"Cache-Control", "no-store"}, {"X-Accel-Buffering", "no"}}));
    // The snapshot is written and the socket entered into _streams within one call, so no change
    // of the queue is reported in between and the reader misses none.
    QJsonObject snapshot;
    snapshot.insert(QStringLiteral("items"), _queue.queue_json());
    snapshot.insert(QStringLiteral("running"), _queue.running());
    // "retry: 3000" asks the browser to wait 3000 ms before it connects again after a break; it
    // then gets a fresh snapshot.
    socket->write("retry: 3000\n\nevent: queue\ndata: " +
                  QJsonDocument(snapshot).toJson(QJsonDocument::Compact) + "\n\n");
    _streams.append(QPointer<QTcpSocket>(socket));
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        // The closing socket is no longer in the connected state at this point, so it is removed
        // along with entries whose socket is gone.
        _streams.removeIf([](const QPointer<QTcpSocket>& s) {
            return s.isNull() || s->state() != QAbstractSocket::ConnectedState;
        });
        if (_streams.isEmpty())
            _keep_alive.stop();
    });
    // Starting a running timer would begin its 25 seconds anew, and new readers could keep putting
    // off the line that the others wait for.
    if (!_keep_alive.isActive())
        _keep_alive.start();
}

void ServeHttp::_broadcast(const QByteArray& event, const QJsonObject& data) {
    if (_streams.isEmpty())
        return;
    // Built once for all readers. Compact JSON contains no line breaks, so one "data:" line holds
    // the whole object; the blank line ends the event.
    const QByteArray message =
        "event: " + event + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
    for (const auto& stream : std::as_const(_streams)) {
        if (stream.isNull())
            continue;
        // A reader that no longer keeps up is let go; it connects again and reads the whole queue.
        if (stream->bytesToWrite() > STREAM_BACKLOG_BYTES)
            stream->abort();
        else
            stream->write(message);
    }
}

} // namespace orvella
