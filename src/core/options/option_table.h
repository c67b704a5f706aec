#pragma once
// Every remembered option of the Downloader and the two converter pages, declared once: settings
// key, type, default, allowed values, whether presets carry it and the command-line flag over it.

#include <functional>
#include <optional>

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace orvella {

enum class OptionType { Bool, Int, Double, Choice, Text };
enum class OptionPage { Downloader, Audio, Video };

/// The options, one per settings key; the keys themselves are written in the table only.
enum class Opt {
    // Downloader, carried by presets
    AudioOnly,
    ContainerAudio,
    ContainerVideo,
    Resolution,
    Bitrate,
    EmbedMetadata,
    EmbedThumbnail,
    SkipDuplicates,
    CleanTitle,
    CleanTags,
    Subtitles,
    SubtitleLangs,
    Chapters,
    SplitChapters,
    Sponsorblock,
    Range,
    RateLimit,
    Loudness, // the levelling box of earlier versions, read when no mode is stored
    LoudnessMode,
    LoudnessTarget,
    AlbumGain,
    ExtraArgs,
    Fragments,
    Aria2c,
    NameTemplate,
    Compat,
    SquareCover,
    WaitForVideo,
    // Downloader, not in presets
    CookiePath,
    CookiesFromBrowser,
    CookieBrowser,
    DirDownloadVideo,
    DirDownloadAudio,
    Parallel,
    PoliteSleep,
    AdvancedOpen,
    Proxy,
    ScheduleEnabled,
    ScheduleFrom,
    ScheduleTo,
    BackOffSeconds,
    SponsorblockApi,
    ClipboardWatch,
    AfterBatchNoticeSeconds,
    // Audio Converter
    FormatAudio,
    CleanTitleAudio,
    KeepDatesAudio,
    RecursiveAudio,
    BitrateAudio,
    BitrateModeAudio,
    SampleRateAudio,
    NormalizationAudio,
    LufsTargetAudio,
    PeakTargetAudio,
    TrimSilenceAudio,
    AlbumGainAudio,
    ParallelAudio,
    DirConvertAudio,
    WatchAudio,
    WatchDirAudio,
    WatchSubfoldersAudio,
    // Video Converter
    FormatVideo,
    CleanTitleVideo,
    KeepDatesVideo,
    RecursiveVideo,
    QualityVideo,
    CopyAudioVideo,
    CodecVideo,
    EncoderVideo,
    ParallelVideo,
    DirConvertVideo,
    WatchVideo,
    WatchDirVideo,
    WatchSubfoldersVideo,
    // Added later, each on its own page
    KeepListAudio,
    KeepListVideo,
    SizeVideo,
    CrfVideo,
};

/// One option of a page.
struct OptionSpec {
    Opt id;
    OptionPage page;
    QString key; // the settings key
    OptionType type;
    QVariant fallback; // what it is while the settings hold nothing usable
    double min = 0;    // Int and Double
    double max = 0;
    QStringList choices{}; // Choice
    bool preset = false;   // presets carry it
    // Applying a preset that leaves it out sets the fallback; false: it stays as it is.
    bool preset_resets = true;
    QString flag{}; // the command-line option that overrides it, such as "--format"
    // Why a text is not usable; empty when it is.
    std::function<QString(const QString&)> check{};

    /// The key without its page's group ("download/", "convert/"): the name presets and option
    /// maps use.
    QString name() const;
};

/// Every option, in the order of `Opt`.
const QList<OptionSpec>& all_options();
/// The declaration of one option.
const OptionSpec& option(Opt id);
/// The options of one page, in table order.
QList<const OptionSpec*> page_options(OptionPage page);
/// The page's option whose name is `name`; nullptr when none.
const OptionSpec* find_option(OptionPage page, const QString& name);
/// The name presets and option maps use for the option.
inline QString option_name(Opt id) {
    return option(id).name();
}

/// The presets' page names: "downloader", "audio", "video".
QString page_id(OptionPage page);
std::optional<OptionPage> page_from_id(const QString& id);

/// `value` in the option's type (a bool read back from the settings as "true" becomes true), or
/// nothing when it is not one of its values; `why` then says what it may be, when that helps.
std::optional<QVariant> typed_option_value(const OptionSpec& spec, const QVariant& value,
                                           QString* why = nullptr);

/// The option as the settings hold it, typed; a number past the range as its nearest end; the
/// fallback when unset or unusable.
QVariant read_option(const QSettings& settings, Opt id);
/// The same from an option map (names as keys).
QVariant option_from_map(const QVariantMap& map, Opt id);
/// Stores the option.
void write_option(QSettings& settings, Opt id, const QVariant& value);
/// Forgets the stored value: the fallback applies again.
void remove_option(QSettings& settings, Opt id);
/// The fallback values of the options presets carry and reset.
QVariantMap preset_fallbacks(OptionPage page);

} // namespace orvella
