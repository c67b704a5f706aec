/*
 * Tries a known hint first, then the first error line found, then the message's own first line,
 * trimmed; if that is blank too, "unknown error" is returned.
 */
#include "gui/pages/converter/failure_reason.h"

#include <QCoreApplication>

#include "core/convert/ffmpeg_utils.h"
#include "core/text/convert_hints.h"

namespace orvella {

QString failure_reason(const QString& msg) {
    if (const auto hint = convert_error_hint(msg))
        return hint->hint;
    QString line = first_error_line(msg);
    if (line.isEmpty())
        line = msg.section(QLatin1Char('\n'), 0, 0).trimmed();
    return line.isEmpty() ? QCoreApplication::translate("orvella::ConverterPage", "unknown error") : line;
}

} // namespace orvella
