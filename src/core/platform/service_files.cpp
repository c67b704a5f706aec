#include "core/platform/service_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include "core/platform/atomic_file.h"

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvella {

namespace {

constexpr int TOKEN_BYTES = 32;
constexpr qint64 MAX_TOKEN_FILE_BYTES = 4096;

QString lock_path(const QString& folder) {
    return folder + QStringLiteral("/serve.lock");
}

QString state_path(const QString& folder) {
    return folder + QStringLiteral("/serve.json");
}

QString tr_files(const char* text) {
    return QCoreApplication::translate("orvella::Service", text);
}

} // namespace

QString service_token_path(const QString& folder) {
    return folder + QStringLiteral("/serve-token");
}

QString service_token(const QString& folder, QString* error) {
    const QString path = service_token_path(folder);
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly) || file.size() > MAX_TOKEN_FILE_BYTES) {
            *error = tr_files("The token file %1 cannot be read.").arg(path);
            return {};
        }
        const QString token = QString::fromLatin1(file.readAll()).trimmed();
        // Whoever widened its rights by hand gets them narrowed again.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (token.size() >= 16)
            return token;
    }
    QByteArray bytes(TOKEN_BYTES, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), TOKEN_BYTES / 4);
    const QString token =
        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QDir().mkpath(folder);
#if defined(Q_OS_UNIX)
    // Made with the narrow rights from the start, so the token is never readable by others.
    const mode_t old_mask = ::umask(077);
#endif
    const bool saved = save_atomically(path, token.toLatin1() + '\n');
#if defined(Q_OS_UNIX)
    ::umask(old_mask);
#endif
    if (!saved || !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = tr_files("The token file %1 cannot be written.").arg(path);
        return {};
    }
    return token;
}

bool same_secret(const QByteArray& a, const QByteArray& b) {
    // Every byte of the longer one is looked at, whatever the lengths.
    const qsizetype n = std::max(a.size(), b.size());
    unsigned diff = a.size() == b.size() ? 0U : 1U;
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

ServiceLock::ServiceLock(const QString& folder)
    : _path(lock_path(folder)) {}

ServiceLock::~ServiceLock() {
#if defined(Q_OS_UNIX)
    if (_fd >= 0)
        ::close(_fd);
#endif
}

bool ServiceLock::take() {
#if defined(Q_OS_UNIX)
    if (_fd >= 0)
        return true;
    QDir().mkpath(QFileInfo(_path).absolutePath());
    const int fd = ::open(QFile::encodeName(_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    _fd = fd;
    return true;
#else
    return true;
#endif
}

std::optional<RunningService> running_service(const QString& folder) {
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(lock_path(folder)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    if (free)
        return std::nullopt;
#else
    return std::nullopt;
#endif
    RunningService running;
    QFile file(state_path(folder));
    if (file.open(QIODevice::ReadOnly) && file.size() < MAX_TOKEN_FILE_BYTES) {
        const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
        running.page = state.value(QStringLiteral("page")).toString();
        running.pid = state.value(QStringLiteral("pid")).toInteger();
    }
    return running;
}

bool note_running_service(const QString& folder, const QString& page) {
    QJsonObject state;
    state.insert(QStringLiteral("page"), page);
    state.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    return save_atomically(state_path(folder), QJsonDocument(state).toJson(QJsonDocument::Compact));
}

} // namespace orvella
