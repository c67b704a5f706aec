/*
 * Takes the web address out of an orvella:add?url=... argument and gives nothing for another
 * scheme, another path or a value that is not a web address.
 */
#include "core/serve/orvella_link.h"

#include <QUrl>
#include <QUrlQuery>

#include "core/text/address_text.h"

namespace orvella {

std::optional<QString> address_of_link(const QString& argument) {
    if (!argument.startsWith(QLatin1String("orvella:"), Qt::CaseInsensitive))
        return std::nullopt;
    const QUrl link(argument, QUrl::StrictMode);
    if (!link.isValid() || link.scheme().compare(QLatin1String("orvella"), Qt::CaseInsensitive) != 0 ||
        link.path() != QLatin1String("add"))
        return std::nullopt;
    // The address arrives percent-encoded in the query, so %3A has to become a colon before
    // is_web_address looks at it.
    const QString address =
        QUrlQuery(link).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).trimmed();
    if (!is_web_address(address))
        return std::nullopt;
    return address;
}

} // namespace orvella
