#pragma once
// Text the program itself puts on the clipboard carries a mark, so the clipboard watch never
// queues what the program copied.

#include <QMimeData>
#include <QString>

namespace orvella {

inline const QString OWN_CLIPBOARD_FORMAT = QStringLiteral("application/x-orvella-own-copy");

/// Clipboard data holding `text`, marked as the program's own.
inline QMimeData* own_clipboard_data(const QString& text) {
    auto* data = new QMimeData();
    data->setText(text);
    data->setData(OWN_CLIPBOARD_FORMAT, QByteArrayLiteral("1"));
    return data;
}

/// Whether the clipboard data was put there by the program.
inline bool is_own_clipboard(const QMimeData* data) {
    return data != nullptr && data->hasFormat(OWN_CLIPBOARD_FORMAT);
}

} // namespace orvella
