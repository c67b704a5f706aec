/*
 * Tells which browsers have a cookie store on this computer. cookie_browsers goes through a fixed
 * table, tests the candidate folders with holds_profile and returns the browsers found ahead of
 * the others; cookie_browser_problem turns that list into a message for one chosen browser. Stores
 * are recognised by file name and not opened. Only the table is kept between calls, so a profile
 * created while the program runs shows up at the next call.
 */
#include "core/platform/browser_profiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace orvella {

namespace {

// One table row. Both strings are converted with fromLatin1, so they must stay within Latin-1.
struct Known {
    const char* name;
    const char* label;
    // Profile folders below the settings folder (Chromium kind) or the home folder (Firefox).
    QStringList config_dirs;
    // Holds the candidates of all platforms together, including snap and Flatpak folders; a path
    // that belongs to another system normally does not exist and is passed over.
    QStringList home_dirs;
};

// Built once on first use and kept until the program ends, so the returned reference stays valid.
// The row order is the order in which cookie_browsers lists the browsers within each group.
const QList<Known>& known_browsers() {
    static const QList<Known> list = {
        {"firefox",
         "Firefox",
         {},
         {QStringLiteral(".mozilla/firefox"), QStringLiteral("snap/firefox/common/.mozilla/firefox"),
          QStringLiteral(".var/app/org.mozilla.firefox/.mozilla/firefox"),
          QStringLiteral("Library/Application Support/Firefox/Profiles"),
          QStringLiteral("AppData/Roaming/Mozilla/Firefox/Profiles")}},
        {"chromium",
         "Chromium",
         {QStringLiteral("chromium")},
         {QStringLiteral("snap/chromium/common/chromium"),
          QStringLiteral("Library/Application Support/Chromium"),
          QStringLiteral("AppData/Local/Chromium/User Data")}},
        {"chrome",
         "Chrome",
         {QStringLiteral("google-chrome")},
         {QStringLiteral("Library/Application Support/Google/Chrome"),
          QStringLiteral("AppData/Local/Google/Chrome/User Data")}},
        {"brave",
         "Brave",
         {QStringLiteral("BraveSoftware/Brave-Browser")},
         {QStringLiteral("Library/Application Support/BraveSoftware/Brave-Browser"),
          QStringLiteral("AppData/Local/BraveSoftware/Brave-Browser/User Data")}},
        {"edge",
         "Edge",
         {QStringLiteral("microsoft-edge")},
         {QStringLiteral("Library/Application Support/Microsoft Edge"),
          QStringLiteral("AppData/Local/Microsoft/Edge/User Data")}},
        {"opera",
         "Opera",
         {QStringLiteral("opera")},
         {QStringLiteral("Library/Application Support/com.operasoftware.Opera"),
          QStringLiteral("AppData/Roaming/Opera Software/Opera Stable")}},
        {"vivaldi",
         "Vivaldi",
         {QStringLiteral("vivaldi")},
         {QStringLiteral("Library/Application Support/Vivaldi"),
          QStringLiteral("AppData/Local/Vivaldi/User Data")}},
    };
    return list;
}

// A folder holds a profile when a cookie store is in it or in one of its profile folders; only
// those few names are looked at, never the whole (large) profile.
bool holds_profile(const QString& root) {
    const QDir dir(root);
    // Most candidates do not exist on a given machine, and this ends the test before any folder is
    // listed.
    if (!dir.exists())
        return false;
    // Firefox keeps its cookies in "cookies.sqlite"; Chromium browsers use "Cookies", either
    // directly in the profile folder or below "Network".
    const auto has_store = [](const QDir& d) {
        return d.exists(QStringLiteral("cookies.sqlite")) || d.exists(QStringLiteral("Cookies")) ||
               d.exists(QStringLiteral("Network/Cookies"));
    };
    // The folder can itself be the profile, so it is tested before its subfolders.
    if (has_store(dir))
        return true;
    // Looks one level down, which finds ".mozilla/firefox/abc.default/cookies.sqlite" from
    // ".mozilla/firefox". Deeper folders are not searched.
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (has_store(QDir(dir.filePath(sub))))
            return true;
    }
    return false;
}

// A variable that is set but empty counts as unset; otherwise the candidates would be looked up
// from the root folder.
QString default_config(const QString& home) {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? home + QStringLiteral("/.config") : xdg;
}

} // namespace

QList<CookieBrowser> cookie_browsers(const QString& home, const QString& config) {
    // The environment is not read here, so a caller that passes its own `home` gets an answer for
    // that folder, whatever XDG_CONFIG_HOME says.
    const QString config_root = config.isEmpty() ? home + QStringLiteral("/.config") : config;
    QList<CookieBrowser> found;
    QList<CookieBrowser> missing;
    for (const Known& known : known_browsers()) {
        bool has = false;
        // Once `has` is true, the || skips holds_profile, so the remaining candidates cost no disk
        // access.
        for (const QString& dir : known.config_dirs)
            has = has || holds_profile(config_root + QLatin1Char('/') + dir);
        for (const QString& dir : known.home_dirs)
            has = has || holds_profile(home + QLatin1Char('/') + dir);
        CookieBrowser browser{QString::fromLatin1(known.name), QString::fromLatin1(known.label), has};
        (has ? found : missing) << browser;
    }
    // With profiles for Chrome and Edge alone the order is chrome, edge, firefox, chromium, brave,
    // opera, vivaldi.
    return found + missing;
}

QList<CookieBrowser> cookie_browsers() {
    return cookie_browsers(QDir::homePath(), default_config(QDir::homePath()));
}

std::optional<QString> cookie_browser_problem(const QString& browser) {
    // Names are compared with regard to case: "firefox" matches, while "Firefox" ends in the
    // unknown-browser message. The list checks the disk for all browsers, even though one is asked
    // about.
    for (const CookieBrowser& b : cookie_browsers()) {
        if (b.name != browser)
            continue;
        if (b.has_profile)
            return std::nullopt;
        //: %1 is a browser's name, such as Firefox.
        return QCoreApplication::translate("orvella::BrowserProfiles",
                                           "No %1 profile was found on this computer. Sign in to the site "
                                           "with %1 first, or choose the browser you use.")
            .arg(b.label);
    }
    return QCoreApplication::translate("orvella::BrowserProfiles", "Unknown browser: %1").arg(browser);
}

} // namespace orvella
