#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "core/text/error_hints.h"

class QAction;
class QObject;
class QWidget;

namespace orvella {

/// The actions that fix what a failure's error text names ("Use browser cookies", "Retry in 10
/// minutes"), the most likely first; each calls `run` with its kind. None for an unknown error.
/// The actions belong to `parent`.
QList<QAction*> hint_actions(const QString& error, QObject* parent, std::function<void(HintAction)> run);

/// Tells in a message box how to install a JavaScript runtime the engine can use.
void show_js_runtime_help(QWidget* parent);

} // namespace orvella
