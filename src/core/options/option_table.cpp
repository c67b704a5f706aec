/*
 * Builds one table that declares each remembered option with its settings key, type, fallback,
 * allowed values and preset behaviour, and answers lookups and reads from it. The table is made on
 * first use and then stays unchanged, so references and pointers into it can be kept. Reading from
 * the settings or from an option map takes the same path: the raw value goes through the strict
 * typed check, then a lenient step that clamps numbers, and the row's fallback is the last resort.
 * Writing does no checking, so a bad stored value is dealt with when it is read. Lookup by enum is
 * by position, so the rows must stand in the order of the enum.
 */
#include "core/options/option_table.h"

#include <algorithm>
#include <cmath>
#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QThread>

#include "core/constants.h"
#include "core/convert/audio_formats.h"
#include "core/convert/converter_worker.h"
#include "core/convert/loudness.h"
#include "core/engine/engine_opts.h"
#include "core/engine/extra_args.h"
#include "core/engine/loudness_choice.h"
#include "core/engine/name_template.h"
#include "core/platform/proxy.h"
#include "core/text/cleaner.h"
#include "core/text/input_text.h"

namespace orvella {

namespace {

using T = OptionType;
using P = OptionPage;

// The four check functions share one contract, which the Text branch of typed_option_value relies
// on: an empty string means the text is usable, anything else is the reason shown for refusing it.
QString check_range(const QString& text) {
    return parse_time_range(text).error;
}

QString check_rate(const QString& text) {
    // The parser reports failure through the flag alone and its result is dropped: only whether
    // the text parses matters here, since the option keeps the text as written.
    bool ok = true;
    parse_rate_limit(text, &ok);
    return ok ? QString() : QCoreApplication::translate("orvella::Presets", "not a speed such as 500K or 2M");
}

QString check_args(const QString& text) {
    return check_extra_args(text).error;
}

// The template is judged without its outer spaces, but typed_option_value returns the text as it
// was given, so whoever uses the value must expect them to be still there. The proxy check works
// the same way.
QString check_name_template(const QString& text) {
    return name_template_problem(text.trimmed()).value_or(QString());
}

QString check_proxy(const QString& text) {
    return proxy_problem(text.trimmed()).value_or(QString());
}

// Rates become text because the option is a Choice and choices are compared as strings. An entry
// without a rate is written "0", the same text that the sample rate row has as its fallback.
QStringList sample_rate_choices() {
    QStringList rates;
    for (const auto& [label, rate] : SAMPLE_RATES())
        rates << QString::number(rate.value_or(0));
    return rates;
}

// Takes the stored values of the quality presets, not their labels, so the settings do not depend
// on the wording shown.
QStringList quality_choices() {
    QStringList values;
    for (const auto& [label, value] : VIDEO_QUALITY_PRESETS())
        values << value;
    return values;
}

// An audio encoder keeps one core busy: one lane a core, as far as the memory allows (an encoder
// with its decoder and buffers takes well under 256 MiB).
int default_audio_lanes() {
    // At least one lane, which also keeps the upper bound of the clamp below from falling under
    // its lower bound of 1; std::clamp is undefined when the two are reversed.
    int lanes = std::max(1, QThread::idealThreadCount());
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it cannot tell; the lane count then rests on the cores alone.
    if (pages > 0 && page_size > 0) {
        // Widened before multiplying, because the byte count can exceed a 32-bit long. This is the
        // memory installed, not what is free at the moment.
        const long long mib = static_cast<long long>(pages) * page_size / (1024 * 1024);
        // With 8 cores and 1024 MiB, 1024 / 256 gives 4 lanes; with 16384 MiB the quotient is 64
        // and the 8 cores are the limit. Under 256 MiB the quotient is 0 and the clamp lifts it to
        // 1.
        lanes = static_cast<int>(std::clamp<long long>(mib / 256, 1, lanes));
    }
#endif
    return lanes;
}

// A video encoder runs threads of its own on about eight cores before it gains little more: one
// lane for each eight cores keeps them busy without running more threads than there are cores.
int default_video_lanes() {
    // Integer division: 16 threads give 2 lanes, 6 give 0, which is raised to 1.
    return std::max(1, QThread::idealThreadCount() / 8);
}

// The most lanes offered: every core, and never fewer than eight.
int most_lanes() {
    // Neither default can exceed this, since both are at most the thread count (or 1), so the
    // fallbacks of the two lane rows lie inside their own range on any machine.
    return std::max(8, QThread::idealThreadCount());
}

// Fills the first five members by position, so the order of the leading members of OptionSpec
// matters here. The others keep the defaults of the struct until a Row builder sets them.
OptionSpec make(Opt id, P page, const char* key, T type, QVariant fallback) {
    OptionSpec spec{id, page, QString::fromLatin1(key), type, std::move(fallback)};
    return spec;
}

// Builders that read as the table's columns.
struct Row {
    OptionSpec spec;
    // Both ends are allowed values. A number row without this call would keep 0 to 0, and so
    // accept nothing but 0; each Int and Double row in the table therefore sets it.
    Row& range(double low, double high) {
        spec.min = low;
        spec.max = high;
        return *this;
    }
    Row& choices(QStringList values) {
        spec.choices = std::move(values);
        return *this;
    }
    // Without this call presets do not carry the option at all. With false they carry it, but
    // preset_fallbacks leaves it out, so a preset that does not name it keeps the present value.
    Row& preset(bool resets = true) {
        spec.preset = true;
        spec.preset_resets = resets;
        return *this;
    }
    Row& flag(const char* name) {
        spec.flag = QString::fromLatin1(name);
        return *this;
    }
    Row& check(std::function<QString(const QString&)> why) {
        spec.check = std::move(why);
        return *this;
    }
};

// Starts a chain on a temporary Row. The builders return a reference to that temporary, which is
// copied into the list before the full expression ends, so the reference must not be kept longer.
Row row(Opt id, P page, const char* key, T type, QVariant fallback) {
    return Row{make(id, page, key, type, std::move(fallback))};
}

QList<OptionSpec> build_table() {
    const QStringList loudness_modes = {LOUDNESS_OFF, LOUDNESS_LEVEL, LOUDNESS_TAGS};
    // The resolution is stored as an index into RES_PRESETS, so its highest value is the size less
    // one. Reordering those presets would change what an already stored number means.
    const int last_resolution = static_cast<int>(RES_PRESETS().size()) - 1;
    const QList<Row> rows = {
        // Downloader: what presets carry
        row(Opt::AudioOnly, P::Downloader, "download/audio_only", T::Bool, false).preset().flag("--audio"),
        row(Opt::ContainerAudio, P::Downloader, "download/container_audio", T::Choice, QStringLiteral("mp3"))
            .choices(AUDIO_CONTAINERS)
            .preset()
            .flag("--format"),
        row(Opt::ContainerVideo, P::Downloader, "download/container_video", T::Choice, QStringLiteral("mp4"))
            .choices(VIDEO_CONTAINERS)
            .preset()
            .flag("--format"),
        row(Opt::Resolution, P::Downloader, "download/resolution", T::Int, 2)
            .range(0, last_resolution)
            .preset()
            .flag("--height"),
        row(Opt::Bitrate, P::Downloader, "download/bitrate", T::Choice, QStringLiteral("192"))
            .choices(AUDIO_BITRATES)
            .preset(),
        row(Opt::EmbedMetadata, P::Downloader, "download/embed_metadata", T::Bool, false).preset(),
        row(Opt::EmbedThumbnail, P::Downloader, "download/embed_thumbnail", T::Bool, false).preset(),
        row(Opt::SkipDuplicates, P::Downloader, "download/skip_duplicates", T::Bool, true).preset(),
        row(Opt::CleanTitle, P::Downloader, "download/clean_title", T::Bool, true).preset(),
        // The tag list is the user's own writing: a preset without one leaves it.
        row(Opt::CleanTags, P::Downloader, "download/clean_tags", T::Text,
            DEFAULT_CLEAN_TAGS.join(QStringLiteral(", ")))
            .preset(false),
        row(Opt::Subtitles, P::Downloader, "download/subtitles", T::Bool, false).preset(),
        row(Opt::SubtitleLangs, P::Downloader, "download/subtitle_langs", T::Text, QStringLiteral("en"))
            .preset(),
        row(Opt::Chapters, P::Downloader, "download/chapters", T::Bool, false).preset(),
        row(Opt::SplitChapters, P::Downloader, "download/split_chapters", T::Bool, false).preset(),
        row(Opt::Sponsorblock, P::Downloader, "download/sponsorblock", T::Int, 0).range(0, 2).preset(),
        row(Opt::Range, P::Downloader, "download/range", T::Text, QString()).preset().check(check_range),
        row(Opt::RateLimit, P::Downloader, "download/rate_limit", T::Text, QString())
            .preset()
            .check(check_rate),
        row(Opt::Loudness, P::Downloader, "download/loudness", T::Bool, false).preset(false),
        row(Opt::LoudnessMode, P::Downloader, "download/loudness_mode", T::Choice, LOUDNESS_OFF)
            .choices(loudness_modes)
            .preset(),
        row(Opt::LoudnessTarget, P::Downloader, "download/loudness_target", T::Double, DEFAULT_LUFS)
            .range(-30.0, -5.0)
            .preset(),
        row(Opt::AlbumGain, P::Downloader, "download/album_gain", T::Bool, false).preset(),
        row(Opt::ExtraArgs, P::Downloader, "download/extra_args", T::Text, QString())
            .preset()
            .check(check_args),
        row(Opt::Fragments, P::Downloader, "download/fragments", T::Int, 4).range(1, 16).preset(),
        // Whether aria2c is there differs between machines: a preset without the choice leaves it.
        row(Opt::Aria2c, P::Downloader, "download/aria2c", T::Bool, true).preset(false),
        row(Opt::NameTemplate, P::Downloader, "download/name_template", T::Text, QString())
            .preset()
            .check(check_name_template),
        row(Opt::Compat, P::Downloader, "download/compat", T::Choice, COMPAT_BEST)
            .choices({COMPAT_BEST, COMPAT_EVERYWHERE, COMPAT_SMALL})
            .preset()
            .flag("--compat"),
        // Audio mode only: music players show covers as squares.
        row(Opt::SquareCover, P::Downloader, "download/square_cover", T::Bool, true).preset(),
        row(Opt::WaitForVideo, P::Downloader, "download/wait_for_video", T::Bool, false).preset(),
        // Downloader: this machine's and this window's
        row(Opt::CookiePath, P::Downloader, "cookie_path", T::Text, QString()),
        row(Opt::CookiesFromBrowser, P::Downloader, "cookies_from_browser", T::Bool, false),
        row(Opt::CookieBrowser, P::Downloader, "download/cookie_browser", T::Text, QString()),
        row(Opt::DirDownloadVideo, P::Downloader, "dirs/download_video", T::Text, QString()).flag("--output"),
        row(Opt::DirDownloadAudio, P::Downloader, "dirs/download_audio", T::Text, QString()).flag("--output"),
        row(Opt::Parallel, P::Downloader, "download/parallel", T::Int, 1).range(1, 4).flag("--parallel"),
        row(Opt::PoliteSleep, P::Downloader, "download/polite_sleep", T::Int, 2).range(0, 3600),
        row(Opt::AdvancedOpen, P::Downloader, "download/advanced_open", T::Bool, false),
        row(Opt::Proxy, P::Downloader, "download/proxy", T::Text, QString()).check(check_proxy),
        row(Opt::ScheduleEnabled, P::Downloader, "download/schedule_enabled", T::Bool, false),
        row(Opt::ScheduleFrom, P::Downloader, "download/schedule_from", T::Text, QStringLiteral("01:00")),
        row(Opt::ScheduleTo, P::Downloader, "download/schedule_to", T::Text, QStringLiteral("06:00")),
        // Seconds of the first pause after the site pushed back; tuning only, not shown.
        row(Opt::BackOffSeconds, P::Downloader, "download/back_off_seconds", T::Double, 60.0)
            .range(0.01, 86400),
        row(Opt::SponsorblockApi, P::Downloader, "sponsorblock/api_url", T::Text, QString()),
        row(Opt::ClipboardWatch, P::Downloader, "download/clipboard_watch", T::Bool, false),
        row(Opt::AfterBatchNoticeSeconds, P::Downloader, "download/after_batch_notice_seconds", T::Int, 60)
            .range(0, 3600),
        // Audio Converter
        row(Opt::FormatAudio, P::Audio, "convert/format_audio", T::Choice, QStringLiteral("m4a"))
            .choices(OUTPUT_FORMATS)
            .preset()
            .flag("--format"),
        row(Opt::CleanTitleAudio, P::Audio, "convert/clean_title_audio", T::Bool, true).preset(),
        row(Opt::KeepDatesAudio, P::Audio, "convert/keep_dates_audio", T::Bool, true).preset(),
        row(Opt::RecursiveAudio, P::Audio, "convert/recursive_audio", T::Bool, true).preset(),
        row(Opt::BitrateAudio, P::Audio, "convert/bitrate_audio", T::Choice, QStringLiteral("128"))
            .choices(CONV_BITRATES)
            .preset(),
        row(Opt::BitrateModeAudio, P::Audio, "convert/bitrate_mode_audio", T::Choice, QStringLiteral("cbr"))
            .choices({QStringLiteral("cbr"), QStringLiteral("vbr")})
            .preset(),
        row(Opt::SampleRateAudio, P::Audio, "convert/sample_rate_audio", T::Choice, QStringLiteral("0"))
            .choices(sample_rate_choices())
            .preset(),
        row(Opt::NormalizationAudio, P::Audio, "convert/normalization_audio", T::Choice,
            QStringLiteral("none"))
            .choices({QStringLiteral("none"), QStringLiteral("ebu"), QStringLiteral("peak"),
                      QStringLiteral("tags")})
            .preset(),
        row(Opt::LufsTargetAudio, P::Audio, "convert/lufs_target_audio", T::Double, DEFAULT_LUFS)
            .range(-30.0, -5.0)
            .preset(),
        row(Opt::PeakTargetAudio, P::Audio, "convert/peak_target_audio", T::Double, -1.0)
            .range(-12.0, 0.0)
            .preset(),
        row(Opt::TrimSilenceAudio, P::Audio, "convert/trim_silence_audio", T::Bool, false).preset(),
        row(Opt::AlbumGainAudio, P::Audio, "convert/album_gain_audio", T::Bool, false).preset(),
        row(Opt::ParallelAudio, P::Audio, "convert/parallel_audio", T::Int, default_audio_lanes())
            .range(1, most_lanes()),
        row(Opt::DirConvertAudio, P::Audio, "dirs/convert_audio", T::Text, QString()).flag("--output"),
        row(Opt::WatchAudio, P::Audio, "convert/watch_audio", T::Bool, false),
        row(Opt::WatchDirAudio, P::Audio, "convert/watch_dir_audio", T::Text, QString()),
        row(Opt::WatchSubfoldersAudio, P::Audio, "convert/watch_subfolders_audio", T::Bool, false),
        // Video Converter
        row(Opt::FormatVideo, P::Video, "convert/format_video", T::Choice, QStringLiteral("mp4"))
            .choices(VIDEO_OUTPUT_FORMATS)
            .preset()
            .flag("--format"),
        row(Opt::CleanTitleVideo, P::Video, "convert/clean_title_video", T::Bool, true).preset(),
        row(Opt::KeepDatesVideo, P::Video, "convert/keep_dates_video", T::Bool, true).preset(),
        row(Opt::RecursiveVideo, P::Video, "convert/recursive_video", T::Bool, true).preset(),
        row(Opt::QualityVideo, P::Video, "convert/quality_video", T::Choice, QStringLiteral("balanced"))
            .choices(quality_choices())
            .preset(),
        row(Opt::CopyAudioVideo, P::Video, "convert/copy_audio_video", T::Bool, true).preset(),
        row(Opt::CodecVideo, P::Video, "convert/codec_video", T::Choice, QStringLiteral("h264"))
            .choices({QStringLiteral("h264"), QStringLiteral("hevc"), QStringLiteral("av1"),
                      QStringLiteral("vp9")})
            .preset(),
        // The hardware family; empty: software.
        row(Opt::EncoderVideo, P::Video, "convert/encoder_video", T::Choice, QString())
            .choices({QString(), QStringLiteral("vaapi"), QStringLiteral("nvenc"), QStringLiteral("qsv")})
            .preset(),
        row(Opt::ParallelVideo, P::Video, "convert/parallel_video", T::Int, default_video_lanes())
            .range(1, most_lanes()),
        row(Opt::DirConvertVideo, P::Video, "dirs/convert_video", T::Text, QString()).flag("--output"),
        row(Opt::WatchVideo, P::Video, "convert/watch_video", T::Bool, false),
        row(Opt::WatchDirVideo, P::Video, "convert/watch_dir_video", T::Text, QString()),
        row(Opt::WatchSubfoldersVideo, P::Video, "convert/watch_subfolders_video", T::Bool, false),
        // Converted files stay in the list, marked, instead of leaving it.
        row(Opt::KeepListAudio, P::Audio, "convert/keep_list_audio", T::Bool, false),
        row(Opt::KeepListVideo, P::Video, "convert/keep_list_video", T::Bool, false),
        // The shorter side at most, in pixels; "keep": the source's size.
        row(Opt::SizeVideo, P::Video, "convert/size_video", T::Choice, QStringLiteral("keep"))
            .choices(VIDEO_SIZE_CHOICES)
            .preset(),
        // The encoder's quality value of the "custom" quality.
        row(Opt::CrfVideo, P::Video, "convert/crf_video", T::Int, DEFAULT_VIDEO_CRF).range(0, 63).preset(),
    };
    // The rows shed their builder here; from now on only the plain specs are used.
    QList<OptionSpec> table;
    for (const Row& r : rows) {
        // The rows follow the enum, so that an option is found by its position.
        Q_ASSERT(static_cast<int>(r.spec.id) == table.size());
        // The assertion above is checked before the append, when the table's size equals the
        // position this row is about to take. It does nothing in builds without assertions, where
        // a misplaced row would make option() return another option's declaration.
        table << r.spec;
    }
    return table;
}

// The two converter pages share one group, so their option names are told apart by the suffix in
// the key, such as "format_audio" and "format_video".
QString group_of(OptionPage page) {
    return page == OptionPage::Downloader ? QStringLiteral("download/") : QStringLiteral("convert/");
}

} // namespace

QString OptionSpec::name() const {
    // "download/audio_only" becomes "audio_only". A key outside its page's group stays whole:
    // "cookie_path" and "dirs/download_video" are their own names. Presets and option maps use
    // these names, so changing a key changes the name as well.
    const QString group = group_of(page);
    return key.startsWith(group) ? key.mid(group.size()) : key;
}

const QList<OptionSpec>& all_options() {
    // A function-local static is built once, on the first call, and C++ makes that safe between
    // threads. The lane defaults and choices are thus fixed for the run.
    static const QList<OptionSpec> table = build_table();
    return table;
}

const OptionSpec& option(Opt id) {
    // Uses the enum value as the index, with no search. A new option needs its enum entry and its
    // row at the same position.
    return all_options()[static_cast<int>(id)];
}

// The pointers lead into the static table and stay valid as long as it does; the caller does not
// own them.
QList<const OptionSpec*> page_options(OptionPage page) {
    QList<const OptionSpec*> specs;
    for (const OptionSpec& spec : all_options())
        if (spec.page == page)
            specs << &spec;
    return specs;
}

// Compares the short name exactly, case included, and only within the page: "format_audio" is
// found on the Audio page and gives nullptr on the Downloader page.
const OptionSpec* find_option(OptionPage page, const QString& name) {
    for (const OptionSpec& spec : all_options())
        if (spec.page == page && spec.name() == name)
            return &spec;
    return nullptr;
}

QString page_id(OptionPage page) {
    switch (page) {
    case OptionPage::Downloader:
        return QStringLiteral("downloader");
    case OptionPage::Audio:
        return QStringLiteral("audio");
    case OptionPage::Video:
        return QStringLiteral("video");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers can warn
    // when a page is added without an id.
    return {};
}

std::optional<OptionPage> page_from_id(const QString& id) {
    // Goes through page_id for each page, so the id strings are written once. A new page must be
    // added to this list too, or its id will not be recognised.
    for (OptionPage page : {OptionPage::Downloader, OptionPage::Audio, OptionPage::Video})
        if (page_id(page) == id)
            return page;
    return std::nullopt;
}

// The strict check: it converts between representations but does not bend a value to fit, so a
// number out of range is refused here and clamped only by usable_value. The reason is filled in
// for a range, a choice or a failed text check; a value of the wrong type returns nothing and
// leaves it untouched.
std::optional<QVariant> typed_option_value(const OptionSpec& spec, const QVariant& value, QString* why) {
    QString unused;
    // Lets the branches below write a reason without testing for a null pointer each time.
    QString& reason = why != nullptr ? *why : unused;
    const auto type = value.typeId();
    const bool is_text = type == QMetaType::QString;
    // Bool is not counted as a number, so true is refused for Int, Double and Choice options.
    const bool is_number = type == QMetaType::Int || type == QMetaType::LongLong ||
                           type == QMetaType::Double || type == QMetaType::UInt ||
                           type == QMetaType::ULongLong;
    switch (spec.type) {
    case OptionType::Bool:
        if (type == QMetaType::Bool)
            return value;
        // The settings store gives booleans back as text.
        if (is_text &&
            (value.toString() == QLatin1String("true") || value.toString() == QLatin1String("false")))
            return value.toString() == QLatin1String("true");
        // Other spellings, such as "1" or "True", and numbers are refused rather than read as a
        // truth value.
        return std::nullopt;
    case OptionType::Int:
    case OptionType::Double: {
        bool ok = false;
        // Numbers are also taken from text, since a settings file may hand them back that way: "4"
        // reads as 4. For any other type ok stays false and the value is refused below.
        const double number = is_number ? value.toDouble(&ok) : is_text ? value.toString().toDouble(&ok) : 0;
        // Text such as "nan" parses successfully. NaN must be stopped here because both range
        // comparisons below are false for it, and it would pass as being in range.
        if (!ok || !std::isfinite(number))
            return std::nullopt;
        // A fraction is refused, not rounded: 4.0 is a valid Int and 2.5 is not.
        if (spec.type == OptionType::Int && number != std::floor(number))
            return std::nullopt;
        if (number < spec.min || number > spec.max) {
            reason = QCoreApplication::translate("orvella::Presets", "between %1 and %2")
                         .arg(spec.min)
                         .arg(spec.max);
            return std::nullopt;
        }
        // The range test has already passed, so the cast cannot overflow for the ranges in the
        // table. The result holds an int even when the value came as text or as a double.
        if (spec.type == OptionType::Int)
            return static_cast<int>(number);
        return number;
    }
    case OptionType::Choice: {
        // Choices are compared as text, so a whole number is written out first: 192 and 192.0 both
        // become "192" and match the bitrate list, while 192.5 is refused. An invalid or null
        // value counts as the empty text, which passes only where the empty string is a choice, as
        // for the video encoder.
        QString text;
        if (is_text)
            text = value.toString();
        else if (is_number && value.toDouble() == std::floor(value.toDouble()))
            text = QString::number(value.toLongLong());
        else if (!value.isValid() || value.isNull())
            text = QString();
        else
            return std::nullopt;
        // The comparison is exact, so case and outer spaces count.
        if (!spec.choices.contains(text)) {
            reason = QCoreApplication::translate("orvella::Presets", "one of %1")
                         .arg(spec.choices.join(QStringLiteral(", ")));
            return std::nullopt;
        }
        return text;
    }
    case OptionType::Text: {
        if (!is_text)
            return std::nullopt;
        // The text is returned just as it came, not trimmed.
        const QString text = value.toString();
        // Blank text skips the check, so an optional field such as the speed limit or the proxy
        // can be left empty without being reported as malformed.
        if (spec.check && !text.trimmed().isEmpty()) {
            // A passing check also writes its empty result here, so the caller's reason is cleared
            // on success.
            reason = spec.check(text);
            if (!reason.isEmpty())
                return std::nullopt;
        }
        return text;
    }
    }
    return std::nullopt;
}

namespace {

// A stored value in the option's type; a number past the range is taken as its nearest end.
QVariant usable_value(const OptionSpec& spec, const QVariant& value) {
    // An unset key or a name missing from the map gives an invalid value. It is caught before the
    // typed check, because a Choice that allows the empty text would otherwise take it as a real
    // selection instead of using the fallback.
    if (!value.isValid())
        return spec.fallback;
    if (const auto typed = typed_option_value(spec, value))
        return *typed;
    // Only numbers get a second chance. A stored text or choice that fails its check is replaced
    // by the fallback as a whole.
    if (spec.type == OptionType::Int || spec.type == OptionType::Double) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok && std::isfinite(number) &&
            (spec.type == OptionType::Double || number == std::floor(number))) {
            // A stored 9 for "download/parallel", whose range is 1 to 4, reads as 4, and 0 reads
            // as 1. A stored 2.5 does not get here, since the option is an Int, and gives the
            // fallback of 1.
            const double clamped = std::clamp(number, spec.min, spec.max);
            return spec.type == OptionType::Int ? QVariant(static_cast<int>(clamped)) : QVariant(clamped);
        }
    }
    return spec.fallback;
}

} // namespace

QVariant read_option(const QSettings& settings, Opt id) {
    const OptionSpec& spec = option(id);
    // The caller gets a value of the option's own type whatever the store holds, so it can convert
    // it directly without testing for validity.
    return usable_value(spec, settings.value(spec.key));
}

namespace {

// The program's own requests (release checks, the engine's update, a file's size) take the proxy
// set for downloads, read as each one starts.
[[maybe_unused]] const bool proxy_source_set = [] {
    // Runs during static initialisation, and only hands over the function. The settings are opened
    // and the option table is built when that function is called, so neither depends on the order
    // in which other static objects are set up. The constant exists just to trigger this call.
    set_proxy_setting_source(
        [] { return read_option(QSettings(ORG_NAME, APP_NAME), Opt::Proxy).toString(); });
    return true;
}();

} // namespace

QVariant option_from_map(const QVariantMap& map, Opt id) {
    const OptionSpec& spec = option(id);
    // Looks up the short name, not the settings key: a map entry "download/audio_only" would be
    // ignored and the fallback returned, while "audio_only" is found.
    return usable_value(spec, map.value(spec.name()));
}

void write_option(QSettings& settings, Opt id, const QVariant& value) {
    // Stores the value unchecked and unclamped. Writing 9 to "download/parallel" leaves 9 in the
    // store, and read_option turns it into 4 on each read. Callers that want to refuse such a
    // value must ask typed_option_value first.
    settings.setValue(option(id).key, value);
}

void remove_option(QSettings& settings, Opt id) {
    settings.remove(option(id).key);
}

// Gives the base on which a preset's own values can be laid, keyed by short name. The cleaner
// tags, the old loudness box and the aria2c choice are carried by presets but missing here, so a
// caller that lays this map over the current options leaves those three as they are.
QVariantMap preset_fallbacks(OptionPage page) {
    QVariantMap map;
    for (const OptionSpec* spec : page_options(page))
        if (spec->preset && spec->preset_resets)
            map.insert(spec->name(), spec->fallback);
    return map;
}

} // namespace orvella
