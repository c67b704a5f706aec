#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace orvella {

/// Folder of the program's compiled translations (beside the program, or in its installed folder).
QString translations_dir();

/// Installs Qt's own, the core library's and the window's translations for `locale` from `folder`,
/// where they exist. English needs none. Returns whether the window's translation was found.
bool install_translations(QCoreApplication& app, const QLocale& locale,
                          const QString& folder = translations_dir());

} // namespace orvella
