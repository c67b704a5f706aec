#pragma once
// The Downloader's options as a map, so that presets, subscriptions and the command line share
// the settings store's keys and values.

#include <optional>

#include <QSettings>
#include <QStringList>
#include <QVariantMap>

#include "core/engine/engine_opts.h"

namespace orvella {

/// Settings keys under "download/" that are window state, not download options.
QStringList download_state_keys();

/// The current Downloader options: every "download/<key>" setting without its prefix (window
/// state left out), plus "dir", the remembered output folder of the mode.
QVariantMap read_download_settings(QSettings& settings);
/// Stores `options` as the Downloader's settings ("dir" as the mode's remembered folder).
void write_download_settings(QSettings& settings, const QVariantMap& options);

/// The batch options of an options map, as the page takes them at Start (without the archive,
/// cookies and engine features), or nothing with `error` naming what is wrong. A missing key
/// takes the page's default.
std::optional<DownloadOptions> download_options_from_settings(const QVariantMap& options, QString* error);

/// `current` with the Downloader preset `name` applied (what it leaves out takes the page's first
/// values; the folder stays), or nothing with `error` naming the presets there are.
std::optional<QVariantMap> download_settings_with_preset(const QVariantMap& current, const QString& name,
                                                         QString* error);

/// The folder the output goes to when the map names none: ~/Music for audio, else ~/Videos.
QString default_download_dir(bool audio_only);
/// The title cleaner's tags when "clean_title" is on, else nothing.
std::optional<QStringList> clean_tags_from_settings(const QVariantMap& options);

} // namespace orvella
