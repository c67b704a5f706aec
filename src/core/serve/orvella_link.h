#pragma once
// Links from the browser: "orvella:add?url=<address>" (the desktop entry registers the scheme), so a
// bookmarklet hands the page it is used on to the running window or service.

#include <optional>

#include <QString>

namespace orvella {

/// The web address an "orvella:add?url=..." link asks to queue; nothing for any other argument, or
/// when the address is not a web address.
std::optional<QString> address_of_link(const QString& argument);

} // namespace orvella
