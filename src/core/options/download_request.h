#pragma once
// The one way a download request is made: the Downloader's settings, a queue item's own choices
// and what the engine can do give the options of one item, built as that item starts. The window,
// the command line, subscriptions, the item dialog and the hint fixes all come here.

#include <optional>

#include <QSettings>
#include <QStringList>
#include <QVariantMap>

#include "core/engine/engine_opts.h"
#include "core/options/option_table.h"

namespace orvella {

struct QueueItem;

/// The name of the output folder in an option map.
inline const QString DOWNLOAD_DIR = QStringLiteral("dir");

/// Settings keys under "download/" that are window state, not download options.
QStringList download_state_keys();

/// The current Downloader options: every set option of the page's table under "download/" by its
/// name (window state left out), plus "dir", the remembered output folder of the mode.
QVariantMap read_download_settings(const QSettings& settings);
/// Stores `options` as the Downloader's settings ("dir" as the mode's remembered folder).
void write_download_settings(QSettings& settings, const QVariantMap& options);

/// The folder the output goes to when the map names none: ~/Music for audio, else ~/Videos.
QString default_download_dir(bool audio_only);
/// The remembered output folder of a mode, or its default.
QString download_dir_setting(const QSettings& settings, bool audio_only);
/// The title cleaner's tags when Clean title is on, else nothing.
std::optional<QStringList> clean_tags_from_settings(const QVariantMap& options);
/// The loudness choice of a map, with the levelling box of earlier versions read when no mode is set.
QString loudness_mode_of(const QVariantMap& options);

/// What is wrong with an option map: the option and the sentence, with a short title for a warning.
struct OptionProblem {
    Opt option = Opt::AudioOnly;
    QString title;
    QString text;
};

/// The batch options of an option map (without archive, cookies and engine abilities), or nothing
/// with `problem` naming what is wrong. A missing key takes the table's fallback.
std::optional<DownloadOptions> download_options_from_settings(const QVariantMap& options,
                                                              OptionProblem* problem);
/// The same, with only the sentence.
std::optional<DownloadOptions> download_options_from_settings(const QVariantMap& options, QString* error);

/// `current` with the Downloader preset `name` applied (what it leaves out takes the page's first
/// values; the folder stays), or nothing with `error` naming the presets there are.
std::optional<QVariantMap> download_settings_with_preset(const QVariantMap& current, const QString& name,
                                                         QString* error);

/// Cookie settings, read again as each item starts.
struct CookieSettings {
    std::optional<QString> path; // the cookie file; none when not chosen
    bool from_browser = false;
    QString browser; // the engine's name of the browser
};
/// The cookie settings as they are now; an unknown browser name reads as the first one offered.
CookieSettings read_cookie_settings(const QSettings& settings);

/// The download archive an option map uses, or nothing when it skips no duplicates. `folder`:
/// where the archives are kept; empty: beside the history.
std::optional<QString> archive_path_for(const QVariantMap& options, const QString& folder = QString());

/// What the engine and the programs beside it can do, as the engine check found.
struct EngineAbilities {
    bool impersonation = false;
    QString version;    // the engine's version text; empty: not known
    QString js_runtime; // "name:path" when the engine takes one; empty: none
    QString aria2c;     // the program; empty: not found
};
/// Asks the engine and looks for the programs, on the caller's thread (the command line).
EngineAbilities probe_engine_abilities();

/// What an item gets beyond the batch's options at its start.
struct ItemStart {
    CookieSettings cookies;
    EngineAbilities abilities;
    bool large_playlist = false;           // counted at Start: a pause between its entries
    int polite_sleep = 0;                  // seconds of that pause
    QString sponsorblock_api;              // empty: the engine's own service
    QString staging_dir;                   // where the engine downloads it; empty: a folder of the run
    std::optional<QStringList> clean_tags; // the batch's cleaner tags
};
/// The start context from the settings as they are now (cookies, pauses, the SponsorBlock service).
ItemStart read_item_start(const QSettings& settings, const EngineAbilities& abilities);

/// The options of one queue item as it starts: the batch's options, the item's own choices
/// (format, entries, template, a subscription's options), the cookie settings of now and the
/// engine's abilities. `note` says why an item's own options were unusable (the batch's are used).
DownloadOptions item_download_options(const DownloadOptions& batch, const QueueItem& item,
                                      const ItemStart& start, QString* note = nullptr);

} // namespace orvella
