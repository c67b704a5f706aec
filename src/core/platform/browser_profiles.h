#pragma once

#include <optional>

#include <QList>
#include <QString>

namespace orvella {

/// A browser the download engine reads cookies from.
struct CookieBrowser {
    QString name;  // the engine's name: "firefox", "chrome", ...
    QString label; // "Firefox", "Chrome", ...
    bool has_profile = false;
};

/// The browsers the engine can read, those with a profile in `home` first, each group in a fixed
/// order. `config` is the per-user settings folder (XDG_CONFIG_HOME); empty: `home`/.config.
QList<CookieBrowser> cookie_browsers(const QString& home, const QString& config = QString());
/// The same for this user's home and settings folder.
QList<CookieBrowser> cookie_browsers();
/// A hint in plain words when `browser` has no profile on this machine, else nothing.
std::optional<QString> cookie_browser_problem(const QString& browser);

} // namespace orvella
