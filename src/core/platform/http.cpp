/*
 * Performs a GET that waits for its answer, and decides which addresses a fetch may start at and
 * move on to. http_get checks the first address, then sits in a local event loop while lambdas on
 * the reply's signals judge each redirect and watch the size. They share one refusal text with the
 * code after the loop, where it takes precedence over Qt's own error. A failure comes back as an
 * empty optional.
 */
#include "core/platform/http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "core/platform/proxy.h"

namespace orvella {

namespace {

constexpr int MAX_REDIRECTS = 10;

// Only the name localhost and literal IP addresses can pass: QHostAddress parses text without
// looking names up, so another host name gives a null address and counts as remote.
bool is_loopback_host(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool is_trusted_download_address(const QUrl& url) {
    if (!url.isValid())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    return url.scheme() == QLatin1String("http") && is_loopback_host(url.host());
}

std::optional<QString> redirect_refusal(const QUrl& first, const QUrl& next) {
    const QString where = next.toDisplayString(QUrl::RemoveUserInfo);
    if (!next.isValid() || next.host().isEmpty())
        return QCoreApplication::translate("orvella::Http", "Refused a redirect to an invalid address: %1")
            .arg(where);
    if (first.scheme() == QLatin1String("https")) {
        if (next.scheme() != QLatin1String("https"))
            return QCoreApplication::translate("orvella::Http",
                                               "Refused a redirect from HTTPS to another scheme: %1")
                .arg(where);
        return std::nullopt;
    }
    if (next.scheme() != first.scheme())
        return QCoreApplication::translate("orvella::Http", "Refused a redirect to another scheme: %1")
            .arg(where);
    // Hosts are compared as text, so a hop from localhost to a numeric loopback address is refused
    // although both mean this machine.
    if (next.host().compare(first.host(), Qt::CaseInsensitive) != 0 || !is_loopback_host(next.host()))
        return QCoreApplication::translate("orvella::Http",
                                           "Refused a redirect of a local address to another address: %1")
            .arg(where);
    return std::nullopt;
}

std::optional<QByteArray> http_get(const QUrl& url, int timeout_ms, QString* error, qint64 max_bytes) {
    const auto fail = [error](const QString& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!is_trusted_download_address(url))
        return fail(QCoreApplication::translate("orvella::Http", "Only HTTPS addresses are fetched: %1")
                        .arg(url.toDisplayString(QUrl::RemoveUserInfo)));

    QNetworkAccessManager manager;
    // The user's proxy for downloads serves the program's own requests too.
    if (const QString proxy = configured_proxy(); !proxy.isEmpty())
        manager.setProxy(network_proxy(proxy));
    QNetworkRequest request(url);
    // This limit starts again whenever data moves, so a slow trickle could outlast it; the
    // single-shot timer below bounds the whole fetch.
    request.setTransferTimeout(timeout_ms);
    // Each hop is checked here before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(MAX_REDIRECTS);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QString refusal;
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& next) {
        // Each hop is measured against the first address, not the previous hop, so the rule set by
        // the starting scheme holds for the whole chain.
        if (const auto why = redirect_refusal(url, next)) {
            refusal = *why;
            reply->abort();
            return;
        }
        emit reply->redirectAllowed();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        // An answer of exactly max_bytes passes. With the default limit the message shows
        // 268435456 / 1048576 = 256.
        if (received > max_bytes && refusal.isEmpty()) {
            refusal = QCoreApplication::translate("orvella::Http", "The answer is too large (over %1 MiB).")
                          .arg(max_bytes / (1024 * 1024));
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeout_ms);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // Qt itself stops at a redirect to a scheme it cannot fetch; say why in the same words.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (refusal.isEmpty() && reply->isFinished() && reply->error() != QNetworkReply::NoError &&
        status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
        // Location may be relative, so it is resolved against the address that sent it. If the
        // rules would have allowed the hop, refusal stays empty and Qt's error text is reported.
        const QUrl next = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        refusal = redirect_refusal(url, next).value_or(QString());
    }
    std::optional<QByteArray> body;
    if (!refusal.isEmpty())
        fail(refusal);
    else if (!reply->isFinished())
        fail(QCoreApplication::translate("orvella::Http", "timed out"));
    else if (reply->error() != QNetworkReply::NoError)
        fail(reply->errorString());
    else
        body = reply->readAll();
    // Aborting an unfinished reply emits signals, so the lambdas are cut off first; the reply is
    // then deleted while its manager still exists.
    QObject::disconnect(reply, nullptr, &loop, nullptr);
    reply->abort();
    delete reply;
    return body;
}

} // namespace orvella
