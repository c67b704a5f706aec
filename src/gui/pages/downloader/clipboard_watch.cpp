#include "gui/pages/downloader/clipboard_watch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include "core/options/option_table.h"
#include "gui/widgets/clipboard_mark.h"
#include "gui/widgets/named.h"

namespace orvella {

ClipboardWatch::ClipboardWatch(QSettings& settings, QWidget* parent)
    : QCheckBox(tr("Watch the clipboard"), parent)
    , _settings(settings) {
    named(this, "clipboard_watch_chk",
          tr("While on, web addresses you copy in any program are added to the queue"));
    setChecked(read_option(_settings, Opt::ClipboardWatch).toBool());
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        write_option(_settings, Opt::ClipboardWatch, on);
        // What is on the clipboard when the watch starts was copied before: it is not taken.
        _clipboard_seen = QGuiApplication::clipboard()->text();
    });
    _clipboard_seen = QGuiApplication::clipboard()->text();
    _clipboard_timer = new QTimer(this);
    _clipboard_timer->setObjectName(QStringLiteral("clipboard_timer"));
    _clipboard_timer->setSingleShot(true);
    _clipboard_timer->setInterval(150);
    connect(_clipboard_timer, &QTimer::timeout, this, &ClipboardWatch::_on_clipboard_changed);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, _clipboard_timer,
            qOverload<>(&QTimer::start));
}

void ClipboardWatch::_on_clipboard_changed() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text();
    const bool own = clipboard->ownsClipboard() || is_own_clipboard(clipboard->mimeData());
    // The same text announced again (clipboard managers do) is not new.
    const bool seen = text == _clipboard_seen;
    _clipboard_seen = text;
    if (isChecked() && !own && !seen)
        emit copied(text);
}

} // namespace orvella
