#pragma once
// "Watch the clipboard": while ticked, says when another program copied new text.

#include <QCheckBox>
#include <QSettings>
#include <QString>

class QTimer;

namespace orvella {

class ClipboardWatch : public QCheckBox {
    Q_OBJECT

public:
    /// `settings` outlives the box (the page's own store); it remembers whether the watch is on.
    explicit ClipboardWatch(QSettings& settings, QWidget* parent = nullptr);

signals:
    /// New text was copied in another program while the watch is on.
    void copied(const QString& text);

private:
    void _on_clipboard_changed();

    QSettings& _settings;
    QTimer* _clipboard_timer = nullptr; // lets a burst of clipboard changes settle
    QString _clipboard_seen;            // the clipboard text last looked at
};

} // namespace orvella
