#pragma once
// The proxy the user set for downloads, also used by the program's own requests.

#include <optional>

#include <QNetworkProxy>
#include <QString>

namespace orvella {

/// Why `text` is not a proxy address, or nothing when it is one: http://, https://, socks5:// or
/// socks5h:// with a host, an optional port, and an optional user and password.
std::optional<QString> proxy_problem(const QString& text);

/// The proxy of an address that `proxy_problem` accepts, for Qt's own requests.
QNetworkProxy network_proxy(const QString& text);

/// The proxy set in the settings, trimmed; empty when none is set or it is not a proxy address.
QString configured_proxy();

} // namespace orvella
