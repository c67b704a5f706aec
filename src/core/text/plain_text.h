#pragma once

#include <QString>

namespace orvella {

/// Outside text (a title, a server's or the engine's error) as a tooltip that Qt shows word for
/// word: markup in it is escaped and line breaks are kept. Empty text gives an empty tooltip.
QString plain_tooltip(const QString& text);

} // namespace orvella
