/*
 * Checks how browsers that may hold cookies are listed, and when a missing profile is explained to
 * the user. The listing test fills a throwaway home from a table of file paths and compares the
 * resulting order with the expected one. The other test points the process's own HOME and
 * XDG_CONFIG_HOME at a throwaway home, because the calls it makes take no home argument.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/browser_profiles.h"
#include "fixtures/util.h"

using namespace orvella;
using fixtures::touch;

namespace {

// Turns the list into plain strings, so one comparison covers both order and profile state: a
// browser with has_profile set reads "firefox*", one without it "firefox".
QStringList names(const QList<CookieBrowser>& browsers) {
    QStringList out;
    for (const CookieBrowser& b : browsers)
        out << b.name + (b.has_profile ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

class TestBrowserProfiles : public QObject {
    Q_OBJECT

private slots:
    // Browsers with a profile in the home come first; a folder without a cookie store is no profile.
    void found_first_data() {
        QTest::addColumn<QStringList>("files"); // relative to the temporary home
        QTest::addColumn<QStringList>("order");
        QTest::newRow("empty home") << QStringList{}
                                    << QStringList{QStringLiteral("firefox"), QStringLiteral("chromium"),
                                                   QStringLiteral("chrome"),  QStringLiteral("brave"),
                                                   QStringLiteral("edge"),    QStringLiteral("opera"),
                                                   QStringLiteral("vivaldi")};
        // Firefox leads although the Brave file is named first: browsers with a profile keep the
        // order of the empty home among themselves, and so do the five without one.
        QTest::newRow("brave and firefox")
            << QStringList{QStringLiteral(".config/BraveSoftware/Brave-Browser/Default/Network/Cookies"),
                           QStringLiteral(".mozilla/firefox/ab12.default-release/cookies.sqlite")}
            << QStringList{QStringLiteral("firefox*"), QStringLiteral("brave*"), QStringLiteral("chromium"),
                           QStringLiteral("chrome"),   QStringLiteral("edge"),   QStringLiteral("opera"),
                           QStringLiteral("vivaldi")};
        // The Preferences file makes the Chrome folder exist without a cookie store, so "chrome"
        // gets no star and no better place. The Vivaldi store lies directly in "Profile 1", not in
        // "Default" nor in a Network folder, and still counts.
        QTest::newRow("vivaldi profile, empty chrome folder")
            << QStringList{QStringLiteral(".config/vivaldi/Profile 1/Cookies"),
                           QStringLiteral(".config/google-chrome/Default/Preferences")}
            << QStringList{QStringLiteral("vivaldi*"), QStringLiteral("firefox"), QStringLiteral("chromium"),
                           QStringLiteral("chrome"),   QStringLiteral("brave"),   QStringLiteral("edge"),
                           QStringLiteral("opera")};
    }

    void found_first() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, order);
        QTemporaryDir home;
        for (const QString& file : files)
            QVERIFY(touch(home.filePath(file)));
        QCOMPARE(names(cookie_browsers(home.path())), order);
    }

    // The process's own home: a missing profile is a hint, a present one none.
    void problem_in_this_home() {
        QTemporaryDir home;
        const QByteArray old_home = qgetenv("HOME");
        const QByteArray old_config = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // Named "conf" rather than ".config", so the Chromium profile made below can be found only
        // if XDG_CONFIG_HOME is honoured.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("conf"))));
        QVERIFY(touch(home.filePath(QStringLiteral("conf/chromium/Default/Cookies"))));
        QCOMPARE(cookie_browser_problem(QStringLiteral("chromium")), std::nullopt);
        const auto problem = cookie_browser_problem(QStringLiteral("firefox"));
        QVERIFY(problem.has_value());
        QVERIFY2(problem->contains(QLatin1String("No Firefox profile")), qPrintable(*problem));
        // Called without a home, the listing follows the environment too: Chromium has the one
        // profile and moves ahead of firefox.
        QCOMPARE(cookie_browsers().first().name, QStringLiteral("chromium"));
        qputenv("HOME", old_home);
        qputenv("XDG_CONFIG_HOME", old_config);
    }
};

QTEST_GUILESS_MAIN(TestBrowserProfiles)
#include "test_browser_profiles.moc"
