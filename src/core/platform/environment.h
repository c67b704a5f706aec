#pragma once

#include <QString>

namespace orvella {

/// Full path of the running executable, links resolved, found without a Qt application object.
QString executable_path();

/// The application's resource folder: the installed package's data folder for an installed run,
/// else the folder that holds the executable.
QString app_resource_dir();

/// The folder of carried executables (ffmpeg, ffprobe, the download engine) that is searched first.
QString app_bin_dir();

/// True when the executable runs from an installed package rather than a build tree.
bool is_packaged_run();

/// Puts `bin_dir` in front of PATH when it exists; PATH is left byte for byte as it was otherwise.
/// Returns whether PATH was changed.
bool prefix_search_path(const QString& bin_dir);

/// The per-user folder `.config/orvella-media-toolkit` under the home folder, on every platform.
QString user_config_dir();

/// The per-user folder of executables the application installed itself (`bin` in the per-user folder).
QString user_bin_dir();

/// Separator of the entries of PATH on this platform.
QChar path_list_separator();

} // namespace orvella
