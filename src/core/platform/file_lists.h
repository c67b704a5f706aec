#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace orvella {

/// How the platform compares two paths: separators normalised, case ignored on Windows;
/// nothing is resolved.
QString path_compare_key(const QString& path);

/// Natural order of two paths, component by component: numbers by value ("Track 2" before
/// "Track 10"), letters without regard to case.
bool natural_less(const QString& a, const QString& b);

/// The regular files of a folder, and of its subfolders when `recursive`, in natural order.
/// Hidden files and folders are left out (partial outputs, system files).
QStringList list_folder(const QString& folder, bool recursive);

/// The output folder of a source taken from `source_root`: its folder below that root mirrored
/// under `output_root`. A source outside the root maps to `output_root` itself.
QString mirrored_output_dir(const QString& src, const QString& source_root, const QString& output_root);

/// The lower-case last suffix of a path without its dot; empty when it has none.
QString path_extension(const QString& path);

/// A path in the platform's normal form for messages: native separators, no empty or "."
/// components, no trailing separator.
QString normal_path_form(const QString& path);

/// The file-dialog pattern list of a set of extensions: "*.a *.b", sorted.
QString extension_patterns(const QSet<QString>& extensions);

} // namespace orvella
