#pragma once

#include <optional>

#include <QList>
#include <QString>

namespace orvella {

/// What the user can do about a failure, offered next to its hint.
enum class HintAction {
    UpdateEngine,
    UseBrowserCookies,
    ChooseCookieFile,
    InstallJsRuntime,
    RetryLater,
    LowerParallel,
    OpenFolder,
    ChooseFormat,
};

/// Minutes after which "Retry in 10 minutes" starts the item again.
inline constexpr int RETRY_LATER_MINUTES = 10;

/// A known kind of engine failure: a stable name ("http_429"), the plain hint, and the actions
/// that fix it, the most likely first.
struct ErrorHint {
    QString kind;
    QString hint;
    QList<HintAction> actions;
};

/// The kind of an engine or download error text, or nothing for an unknown one. The first kind
/// whose pattern matches wins: the specific ones come before the general ones.
std::optional<ErrorHint> classify_error(const QString& error);
/// A plain-language hint for a known kind of failure text, or an empty text.
QString error_hint(const QString& error);
/// The action's menu text ("Retry in 10 minutes"), translated.
QString hint_action_text(HintAction action);
/// The action's object name ("hint_retry_later_action").
QString hint_action_name(HintAction action);

} // namespace orvella
