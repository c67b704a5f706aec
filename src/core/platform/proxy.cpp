#include "core/platform/proxy.h"

#include <QCoreApplication>
#include <QUrl>

namespace orvella {

namespace {

std::function<QString()>& proxy_setting_source() {
    static std::function<QString()> source;
    return source;
}

} // namespace

std::optional<QString> proxy_problem(const QString& text) {
    const QString trimmed = text.trimmed();
    const auto refuse = [&trimmed] {
        return QCoreApplication::translate(
                   "orvella::Proxy",
                   "“%1” is not a proxy address. Give one such as http://host:8080 or "
                   "socks5://user:password@host:1080 (http, https, socks5 or socks5h), or leave the field "
                   "empty.")
            .arg(trimmed);
    };
    // Spaces and control characters never belong in one; the engine gets it as a single argument.
    for (const QChar c : trimmed) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return refuse();
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
         scheme != QLatin1String("socks5") && scheme != QLatin1String("socks5h")))
        return refuse();
    if ((!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment())
        return refuse();
    if (!trimmed.contains(QStringLiteral("://")))
        return refuse();
    return std::nullopt;
}

QNetworkProxy network_proxy(const QString& text) {
    const QUrl url(text.trimmed());
    const QString scheme = url.scheme().toLower();
    const bool socks = scheme.startsWith(QLatin1String("socks5"));
    const int port = url.port(socks ? 1080 : scheme == QLatin1String("https") ? 443 : 8080);
    QNetworkProxy proxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, url.host(),
                        static_cast<quint16>(port), url.userName(QUrl::FullyDecoded),
                        url.password(QUrl::FullyDecoded));
    return proxy;
}

void set_proxy_setting_source(std::function<QString()> source) {
    proxy_setting_source() = std::move(source);
}

QString configured_proxy() {
    // Empty: the system's proxy variables apply.
    const auto& source = proxy_setting_source();
    const QString text = source ? source().trimmed() : QString();
    if (text.isEmpty() || proxy_problem(text))
        return {};
    return text;
}

} // namespace orvella
