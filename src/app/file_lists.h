#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace orvella {

/// How the platform compares two paths: separators normalised, case ignored on Windows;
/// nothing is resolved.
QString path_compare_key(const QString& path);

/// Every regular file below a folder (all depths, hidden files too), in full-path order compared
/// component by component.
QStringList files_below(const QString& folder);

/// The lower-case last suffix of a path without its dot; empty when it has none.
QString path_extension(const QString& path);

/// A path in the platform's normal form for messages: native separators, no empty or "."
/// components, no trailing separator.
QString normal_path_form(const QString& path);

/// The file-dialog pattern list of a set of extensions: "*.a *.b", sorted.
QString extension_patterns(const QSet<QString>& extensions);

} // namespace orvella
