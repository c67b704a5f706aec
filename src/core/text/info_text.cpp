#include "core/text/info_text.h"

#include <cmath>

#include <QCoreApplication>

#include "core/text/error_text.h"
#include "core/text/numbers.h"

namespace orvella {

QString info_length_text(const QVariant& length_sec) {
    // Lengths no item has are not shown, as unknown ones are not.
    if (!length_sec.isValid() || length_sec.toDouble() == 0 || !(std::abs(length_sec.toDouble()) < 1e15))
        return {};
    const auto total = static_cast<long long>(std::trunc(length_sec.toDouble()));
    long long minutes = total / 60;
    const long long seconds = total % 60;
    if (minutes >= 60) {
        const long long hours = minutes / 60;
        minutes %= 60;
        return QStringLiteral("%1h%2m%3s")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(seconds, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1m%2s").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

QString info_html(const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                  const QString& format_note, bool audio, const QString& resolution) {
    const QString mins = info_length_text(length_sec);
    const QString size_str = (filesize_mb.isValid() && filesize_mb.toDouble() != 0)
                                 ? fixed_text(filesize_mb.toDouble(), 1) + QStringLiteral(" MB")
                                 : QCoreApplication::translate("orvella::PageText", "unknown");
    QString text = QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b><br>");
    if (!mins.isEmpty())
        text += QCoreApplication::translate("orvella::PageText", "Length: %1").arg(mins) +
                QStringLiteral(" &nbsp;|&nbsp; ");
    text += QCoreApplication::translate("orvella::PageText", "Format: %1").arg(format_note.toHtmlEscaped()) +
            QStringLiteral(" &nbsp;|&nbsp; ");
    text += QCoreApplication::translate("orvella::PageText", "Est. size: <b>%1</b>").arg(size_str);
    const QString mode =
        audio ? QCoreApplication::translate("orvella::PageText", "Audio-only mode. Resolution: %1")
              : QCoreApplication::translate("orvella::PageText", "Video mode. Resolution: %1");
    return text + QStringLiteral("<br><i>") + mode.arg(resolution.toHtmlEscaped()) + QStringLiteral("</i>");
}

QString info_error_html(const QString& error) {
    return QStringLiteral("<span style='color:#a62929;'>") +
           QCoreApplication::translate("orvella::PageText", "Error: %1")
               .arg(shown_error_text(error).toHtmlEscaped()) +
           QStringLiteral("</span>");
}

} // namespace orvella
