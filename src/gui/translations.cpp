#include "gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "core/platform/environment.h"

namespace orvella {

QString translations_dir() {
    return app_resource_dir() + QStringLiteral("/translations");
}

bool install_translations(QCoreApplication& app, const QLocale& locale, const QString& folder) {
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return false;
    // Standard buttons and dialogs of Qt itself ("Yes", "No", "Cancel").
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // The core library's texts (worker status lines, errors, hints) have a catalog of their own.
    auto* core = new QTranslator(&app);
    if (core->load(locale, QStringLiteral("orvella_core"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(core);
    else
        delete core;
    auto* own = new QTranslator(&app);
    if (!own->load(locale, QStringLiteral("orvella"), QStringLiteral("_"), folder)) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    return true;
}

} // namespace orvella
