#include "core/text/plain_text.h"

namespace orvella {

QString plain_tooltip(const QString& text) {
    if (text.isEmpty())
        return {};
    // Tooltips guess rich text from the first line; a paragraph of our own settles it, and its
    // white-space mode keeps the text's line breaks and runs of spaces.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace orvella
