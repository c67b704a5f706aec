#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace orvella {

/// Largest answer `http_get` takes unless told otherwise (bytes).
inline constexpr qint64 HTTP_DEFAULT_LIMIT = 256LL * 1024 * 1024;

/// An address that may be fetched at all: HTTPS, or plain HTTP to this machine (tests).
bool is_trusted_download_address(const QUrl& url);

/// Why a redirect from a fetch that began at `first` may not go on to `next`, or nothing when
/// it may: every hop of an HTTPS fetch stays on HTTPS; a plain HTTP fetch of this machine stays
/// on plain HTTP and on the same address.
std::optional<QString> redirect_refusal(const QUrl& first, const QUrl& next);

/// GET with a time limit, from any thread (it runs its own event loop). Follows at most ten
/// redirects, each checked by `redirect_refusal`; refuses an untrusted first address and an
/// answer over `max_bytes`. Empty on failure, with the reason in `error`.
std::optional<QByteArray> http_get(const QUrl& url, int timeout_ms, QString* error = nullptr,
                                   qint64 max_bytes = HTTP_DEFAULT_LIMIT);

} // namespace orvella
