#pragma once
// The proxy the user set for downloads, also used by the program's own requests.

#include <functional>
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
/// Read at each call, through the source below.
QString configured_proxy();
/// Where `configured_proxy` reads the setting: the option table, which owns its key, sets it as
/// the program starts; none set, no proxy is used.
void set_proxy_setting_source(std::function<QString()> source);

} // namespace orvella
