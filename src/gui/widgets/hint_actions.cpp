/*
 * Turns the text of a failure into actions the user can trigger, and shows the help box on
 * JavaScript runtimes. The text is classified once; the result gives both the kinds of fix and the
 * tooltip they share, and a triggered action hands its kind to the caller's callback.
 */
#include "gui/widgets/hint_actions.h"

#include <QAction>
#include <QCoreApplication>
#include <QMessageBox>

#include "core/platform/environment.h"

namespace orvella {

QList<QAction*> hint_actions(const QString& error, QObject* parent, std::function<void(HintAction)> run) {
    QList<QAction*> actions;
    const std::optional<ErrorHint> hint = classify_error(error);
    if (!hint)
        return actions;
    for (const HintAction kind : hint->actions) {
        auto* action = new QAction(hint_action_text(kind), parent);
        action->setObjectName(hint_action_name(kind));
        action->setToolTip(hint->hint);
        // The callback and the kind are captured by copy, as the action fires long after this
        // function has returned. With `parent` as context, the connection ends when the parent is
        // destroyed.
        QObject::connect(action, &QAction::triggered, parent, [run, kind] { run(kind); });
        actions << action;
    }
    return actions;
}

void show_js_runtime_help(QWidget* parent) {
    const QString text =
        QCoreApplication::translate(
            "orvella::HintActions",
            "Some sites send their player as JavaScript, which the engine runs to find the video. Install "
            "one of the runtimes it can use:\n\n"
            "  sudo apt install nodejs\n\n"
            "or put the deno program (from deno.com) into %1 or the bin folder next to this application. "
            "The Downloader finds it at the next start.")
            .arg(user_bin_dir());
    QMessageBox box(QMessageBox::Information,
                    QCoreApplication::translate("orvella::HintActions", "JavaScript runtime"), text,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("js_runtime_help"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace orvella
