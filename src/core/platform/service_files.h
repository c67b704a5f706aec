#pragma once
// What the home server keeps beside the history: its token, the lock that says it runs and the
// address of its page. The window and the command line read them too, so it lives below both,
// without any HTTP code.

#include <optional>

#include <QByteArray>
#include <QString>

namespace orvella {

/// The address the service listens on unless told otherwise.
inline const QString SERVE_DEFAULT_HOST = QStringLiteral("127.0.0.1");
inline constexpr quint16 SERVE_DEFAULT_PORT = 8790;

/// The token file in `folder` (the per-user folder of the history).
QString service_token_path(const QString& folder);
/// The service's token: read from its file, or made (32 random bytes, URL-safe Base64) and written
/// readable by this user only when there is none. Empty, with `error` saying why, when the file
/// cannot be read or written.
QString service_token(const QString& folder, QString* error);
/// Whether two secrets are equal, in a time that does not depend on where they differ.
bool same_secret(const QByteArray& a, const QByteArray& b);

/// The service's lock: held by the running service for its whole life, released by the system
/// when the process ends in any way.
class ServiceLock {
public:
    explicit ServiceLock(const QString& folder);
    ~ServiceLock();
    ServiceLock(const ServiceLock&) = delete;
    ServiceLock& operator=(const ServiceLock&) = delete;

    /// Takes the lock; false when another process holds it or the file cannot be made.
    bool take();
    bool held() const { return _fd >= 0; }

private:
    QString _path;
    int _fd = -1;
};

/// A service that runs for this user's files.
struct RunningService {
    QString page; // the address of its web page, as it listens
    qint64 pid = 0;
};
/// The service that holds the files of `folder`, or nothing when none runs.
std::optional<RunningService> running_service(const QString& folder);
/// Notes the running service's page address for the window (written after it listens).
bool note_running_service(const QString& folder, const QString& page);

} // namespace orvella
