/*
 * Defines which options a preset may hold for the three pages and keeps the user's presets in one
 * JSON file next to fixed built-in ones. One rule table per page drives the checking: values from
 * a presets file, from a caller saving a preset or from the settings store go through the same
 * typing step, so what is kept has one type per key. Changes to the store take the folder's lock,
 * read the file again, alter a copy of the pages and write it back. The steps must stay in that
 * order, because the write relies on what the read just found out about the file.
 */
#include "core/stores/presets.h"

#include <cmath>
#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include "core/constants.h"
#include "core/convert/audio_formats.h"
#include "core/convert/converter_worker.h"
#include "core/convert/loudness.h"
#include "core/engine/extra_args.h"
#include "core/engine/name_template.h"
#include "core/platform/atomic_file.h"
#include "core/platform/environment.h"
#include "core/stores/history.h"
#include "core/text/input_text.h"

namespace orvella {

namespace {

// These page names are also the top-level keys of the presets file, so changing one makes files
// already written fail to parse as having an unknown page.
const QString DOWNLOADER = QStringLiteral("downloader");
const QString AUDIO = QStringLiteral("audio");
const QString VIDEO = QStringLiteral("video");
// Compared for equality when a file is read: raising it without accepting the former number would
// make existing files count as damaged.
constexpr int FILE_VERSION = 1;
// Compared with the file's size before its contents are read, both for the store's own file and
// for an imported one. A file of exactly 4194304 bytes still passes.
constexpr qint64 MAX_FILE_SIZE = 4 * 1024 * 1024; // a presets file is a few kilobytes

// Decides which fields of a rule count and the type a value ends up with: bool, int, double, or
// text for the last two. Numeric-looking choices such as a bitrate of "192" are therefore kept as
// text.
enum class Kind { Bool, Int, Double, Choice, Text };

// One option a preset may hold: its type and the values it takes.
struct KeyRule {
    QString key;
    Kind kind;
    // The bounds are inclusive and are looked at for Int and Double alone; the other kinds leave
    // them at 0, which does not mean that 0 is their limit.
    double min = 0;
    double max = 0;
    QStringList choices{};
    // Why a text is not usable; empty when it is.
    std::function<QString(const QString&)> check{};
};

// This and the next three functions adapt parsers from elsewhere to the shape `check` expects: the
// reason as text, or an empty text when the value is usable.
QString check_range(const QString& text) {
    return parse_time_range(text).error;
}

// The parser reports success through a flag and gives no reason, so the message is made here. It
// ends up in brackets after the refused value, hence the lower case and the missing full stop.
QString check_rate(const QString& text) {
    bool ok = true;
    parse_rate_limit(text, &ok);
    return ok ? QString() : QCoreApplication::translate("orvella::Presets", "not a speed such as 500K or 2M");
}

QString check_args(const QString& text) {
    return check_extra_args(text).error;
}

// The template is judged without its outer spaces, but the text that is kept still has them, so
// whoever uses the option has to trim it too.
QString check_name_template(const QString& text) {
    return name_template_problem(text.trimmed()).value_or(QString());
}

// The rates are turned into text because the option is a Choice. An entry without a rate becomes
// "0", which is also the default of `sample_rate_audio`.
QStringList sample_rate_choices() {
    QStringList rates;
    for (const auto& [label, rate] : SAMPLE_RATES())
        rates << QString::number(rate.value_or(0));
    return rates;
}

QStringList quality_choices() {
    QStringList values;
    for (const auto& [label, value] : VIDEO_QUALITY_PRESETS())
        values << value;
    return values;
}

// The lists are function statics: they are built on the first call, when the tables they draw on
// are needed, and live until the program ends, so `rule_of` may hand out pointers into them. A new
// option needs a rule here before a preset can hold it; without one `normalise_preset_options`
// refuses the whole preset. `resolution` is held as a position, from 0 to the size of
// `RES_PRESETS()` less one, so reordering that table changes what saved presets select.
const QList<KeyRule>& key_table(const QString& page) {
    static const QList<KeyRule> downloader = {
        {QStringLiteral("audio_only"), Kind::Bool},
        {QStringLiteral("container_audio"), Kind::Choice, 0, 0, AUDIO_CONTAINERS},
        {QStringLiteral("container_video"), Kind::Choice, 0, 0, VIDEO_CONTAINERS},
        {QStringLiteral("resolution"), Kind::Int, 0, static_cast<double>(RES_PRESETS().size() - 1)},
        {QStringLiteral("bitrate"), Kind::Choice, 0, 0, AUDIO_BITRATES},
        {QStringLiteral("embed_metadata"), Kind::Bool},
        {QStringLiteral("embed_thumbnail"), Kind::Bool},
        {QStringLiteral("skip_duplicates"), Kind::Bool},
        {QStringLiteral("clean_title"), Kind::Bool},
        {QStringLiteral("clean_tags"), Kind::Text},
        {QStringLiteral("subtitles"), Kind::Bool},
        {QStringLiteral("subtitle_langs"), Kind::Text},
        {QStringLiteral("chapters"), Kind::Bool},
        {QStringLiteral("split_chapters"), Kind::Bool},
        {QStringLiteral("sponsorblock"), Kind::Int, 0, 2},
        {QStringLiteral("range"), Kind::Text, 0, 0, {}, check_range},
        {QStringLiteral("rate_limit"), Kind::Text, 0, 0, {}, check_rate},
        {QStringLiteral("loudness"), Kind::Bool},
        {QStringLiteral("loudness_mode"),
         Kind::Choice,
         0,
         0,
         {QStringLiteral("off"), QStringLiteral("level"), QStringLiteral("tags")}},
        {QStringLiteral("loudness_target"), Kind::Double, -30.0, -5.0},
        {QStringLiteral("album_gain"), Kind::Bool},
        {QStringLiteral("extra_args"), Kind::Text, 0, 0, {}, check_args},
        {QStringLiteral("fragments"), Kind::Int, 1, 16},
        {QStringLiteral("aria2c"), Kind::Bool},
        {QStringLiteral("name_template"), Kind::Text, 0, 0, {}, check_name_template},
    };
    // The keys here end in `_audio` and those of the video page in `_video`, because both pages
    // share one settings prefix; without the endings the two pages would overwrite each other's
    // values.
    static const QList<KeyRule> audio = {
        {QStringLiteral("format_audio"), Kind::Choice, 0, 0, OUTPUT_FORMATS},
        {QStringLiteral("clean_title_audio"), Kind::Bool},
        {QStringLiteral("keep_dates_audio"), Kind::Bool},
        {QStringLiteral("recursive_audio"), Kind::Bool},
        {QStringLiteral("bitrate_audio"), Kind::Choice, 0, 0, CONV_BITRATES},
        {QStringLiteral("bitrate_mode_audio"),
         Kind::Choice,
         0,
         0,
         {QStringLiteral("cbr"), QStringLiteral("vbr")}},
        {QStringLiteral("sample_rate_audio"), Kind::Choice, 0, 0, sample_rate_choices()},
        {QStringLiteral("normalization_audio"),
         Kind::Choice,
         0,
         0,
         {QStringLiteral("none"), QStringLiteral("ebu"), QStringLiteral("peak"), QStringLiteral("tags")}},
        {QStringLiteral("lufs_target_audio"), Kind::Double, -30.0, -5.0},
        {QStringLiteral("peak_target_audio"), Kind::Double, -12.0, 0.0},
        {QStringLiteral("trim_silence_audio"), Kind::Bool},
        {QStringLiteral("album_gain_audio"), Kind::Bool},
    };
    static const QList<KeyRule> video = {
        {QStringLiteral("format_video"), Kind::Choice, 0, 0, VIDEO_OUTPUT_FORMATS},
        {QStringLiteral("clean_title_video"), Kind::Bool},
        {QStringLiteral("keep_dates_video"), Kind::Bool},
        {QStringLiteral("recursive_video"), Kind::Bool},
        {QStringLiteral("quality_video"), Kind::Choice, 0, 0, quality_choices()},
        {QStringLiteral("copy_audio_video"), Kind::Bool},
        {QStringLiteral("codec_video"),
         Kind::Choice,
         0,
         0,
         {QStringLiteral("h264"), QStringLiteral("hevc"), QStringLiteral("av1"), QStringLiteral("vp9")}},
        {QStringLiteral("encoder_video"),
         Kind::Choice,
         0,
         0,
         {QString(), QStringLiteral("vaapi"), QStringLiteral("nvenc"), QStringLiteral("qsv")}},
    };
    // An unknown page gets an empty table instead of a failure, so a lookup in it finds no rule
    // and its key list is empty.
    static const QList<KeyRule> none;
    if (page == DOWNLOADER)
        return downloader;
    if (page == AUDIO)
        return audio;
    if (page == VIDEO)
        return video;
    return none;
}

const KeyRule* rule_of(const QString& page, const QString& key) {
    for (const KeyRule& rule : key_table(page))
        if (rule.key == key)
            return &rule;
    return nullptr;
}

// The value in its stored type, or nothing when it is not one of the key's values.
std::optional<QVariant> typed_value(const KeyRule& rule, const QVariant& value, QString* why) {
    const auto type = value.typeId();
    const bool is_text = type == QMetaType::QString;
    // Bool is not among the numeric types, so a JSON `true` is refused for a numeric option
    // instead of being read as 1.
    const bool is_number = type == QMetaType::Int || type == QMetaType::LongLong ||
                           type == QMetaType::Double || type == QMetaType::UInt ||
                           type == QMetaType::ULongLong;
    switch (rule.kind) {
    case Kind::Bool:
        if (type == QMetaType::Bool)
            return value;
        // The settings store gives booleans back as text.
        if (is_text &&
            (value.toString() == QLatin1String("true") || value.toString() == QLatin1String("false")))
            return value.toString() == QLatin1String("true");
        return std::nullopt;
    case Kind::Int:
    case Kind::Double: {
        bool ok = false;
        // Numbers arrive as whole or floating values from JSON and as text from the settings, so
        // both are brought to double first. For a value of another type `ok` stays false, and the
        // next test refuses it.
        const double number = is_number ? value.toDouble(&ok) : is_text ? value.toString().toDouble(&ok) : 0;
        // Text such as "nan" can convert without an error, and NaN would slip through the range
        // test below because both of its comparisons are false.
        if (!ok || !std::isfinite(number))
            return std::nullopt;
        // A fraction is refused, not rounded: 4.0 for `fragments` becomes the int 4, while 4.5
        // gives no value.
        if (rule.kind == Kind::Int && number != std::floor(number))
            return std::nullopt;
        // Both ends are allowed. For `loudness_target`, -5 passes, and -4.9 is refused with the
        // reason "between -30 and -5". A value of the wrong type leaves `why` untouched, so
        // callers must cope with a refusal that has no reason.
        if (number < rule.min || number > rule.max) {
            *why = QCoreApplication::translate("orvella::Presets", "between %1 and %2")
                       .arg(rule.min)
                       .arg(rule.max);
            return std::nullopt;
        }
        if (rule.kind == Kind::Int)
            return static_cast<int>(number);
        return number;
    }
    case Kind::Choice: {
        // Whole numbers are accepted as well, so a hand-written `"bitrate": 192` matches the
        // choice "192" and is kept as that text; 192.5 is refused before the list is searched.
        QString text;
        if (is_text)
            text = value.toString();
        else if (is_number && value.toDouble() == std::floor(value.toDouble()))
            text = QString::number(value.toLongLong());
        else
            return std::nullopt;
        if (!rule.choices.contains(text)) {
            *why = QCoreApplication::translate("orvella::Presets", "one of %1")
                       .arg(rule.choices.join(QStringLiteral(", ")));
            return std::nullopt;
        }
        return text;
    }
    case Kind::Text: {
        if (!is_text)
            return std::nullopt;
        const QString text = value.toString();
        // Blank text means that the option is not set, so the check is skipped and the text is
        // kept as it came.
        if (rule.check && !text.trimmed().isEmpty()) {
            *why = rule.check(text);
            // An empty reason is the check's sign of success, which also leaves `why` empty for
            // the caller when the value is accepted.
            if (!why->isEmpty())
                return std::nullopt;
        }
        return text;
    }
    }
    return std::nullopt;
}

// Used for the store's file and for exports alike, so that `parse_presets` can read both. The
// built-in flag is not written, and a preset read back therefore counts as the user's.
QJsonArray presets_json(const QList<Preset>& presets) {
    QJsonArray array;
    for (const Preset& preset : presets)
        array.append(QJsonObject{{QStringLiteral("name"), preset.name},
                                 {QStringLiteral("options"), QJsonObject::fromVariantMap(preset.options)}});
    return array;
}

// `pages` can be half filled when `error` is set, because parsing stops at the first fault;
// callers must test `error` before they use the pages.
struct Parsed {
    QHash<QString, QList<Preset>> pages;
    QString error;
};

// Reads the store's format; every preset checked, the first fault named.
Parsed parse_presets(const QByteArray& bytes) {
    Parsed parsed;
    QJsonParseError json_error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &json_error);
    // This also catches bytes that are not JSON at all, since a failed parse yields a null
    // document, and a document whose top level is an array.
    if (!doc.isObject()) {
        parsed.error = QCoreApplication::translate("orvella::Presets", "The file is not a presets file (%1).")
                           .arg(json_error.errorString());
        return parsed;
    }
    const QJsonObject root = doc.object();
    // A missing version, or one that is not a whole number, reads as -1 and is refused like a
    // wrong one.
    if (root.value(QStringLiteral("version")).toInt(-1) != FILE_VERSION) {
        parsed.error =
            QCoreApplication::translate("orvella::Presets", "The file is not a presets file of version %1.")
                .arg(FILE_VERSION);
        return parsed;
    }
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() == QLatin1String("version"))
            continue;
        if (!preset_pages().contains(it.key())) {
            //: %1 is a name found in the file.
            parsed.error =
                QCoreApplication::translate("orvella::Presets",
                                            "The file has presets for \u201c%1\u201d, which is not a page.")
                    .arg(it.key());
            return parsed;
        }
        if (!it.value().isArray()) {
            parsed.error = QCoreApplication::translate("orvella::Presets",
                                                       "The presets of \u201c%1\u201d are not a list.")
                               .arg(it.key());
            return parsed;
        }
        // The page gets its entry even if its array turns out empty, so a key in `pages` does not
        // prove that there are presets under it.
        QList<Preset>& list = parsed.pages[it.key()];
        for (const QJsonValue& entry : it.value().toArray()) {
            // An entry that is not an object turns into an empty one here and then fails the test
            // for a name, so it needs no test of its own.
            const QJsonObject object = entry.toObject();
            const QString name = object.value(QStringLiteral("name")).toString().trimmed();
            if (name.isEmpty() || !object.value(QStringLiteral("options")).isObject()) {
                parsed.error =
                    QCoreApplication::translate("orvella::Presets",
                                                "A preset of \u201c%1\u201d has no name or no options.")
                        .arg(it.key());
                return parsed;
            }
            // One bad option rejects the whole file, not just its preset, so neither loading nor
            // importing takes over part of a file.
            QString why;
            const auto options = normalise_preset_options(
                it.key(), object.value(QStringLiteral("options")).toObject().toVariantMap(), &why);
            if (!options) {
                //: %1 is the preset's name, %2 what is wrong with it.
                parsed.error = QCoreApplication::translate("orvella::Presets",
                                                           "The preset \u201c%1\u201d cannot be used: %2")
                                   .arg(name, why);
                return parsed;
            }
            // Names are unique within a page. When a name comes twice, the later options win but
            // the preset keeps the earlier place in the list: A, B, A gives A with the third
            // entry's options, then B.
            const auto same =
                std::find_if(list.begin(), list.end(), [&name](const Preset& p) { return p.name == name; });
            if (same != list.end())
                same->options = *options;
            else
                list.append(Preset{name, *options, false});
        }
    }
    return parsed;
}

} // namespace

QStringList preset_pages() {
    return {DOWNLOADER, AUDIO, VIDEO};
}

// The converter's two pages share a prefix and are told apart by the endings of their keys. An
// unknown page also gets the converter's prefix, so callers should pass one of `preset_pages()`.
QString preset_settings_prefix(const QString& page) {
    return page == DOWNLOADER ? QStringLiteral("download/") : QStringLiteral("convert/");
}

QStringList preset_keys(const QString& page) {
    QStringList keys;
    for (const KeyRule& rule : key_table(page))
        keys << rule.key;
    return keys;
}

// All or nothing: the first unknown key or unusable value, in key order, gives no map at all. Keys
// that are absent are no fault, so a preset may set just a few options. `error` may be null and is
// written on failure alone.
std::optional<QVariantMap> normalise_preset_options(const QString& page, const QVariantMap& options,
                                                    QString* error) {
    QVariantMap typed;
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const KeyRule* rule = rule_of(page, it.key());
        if (!rule) {
            if (error)
                //: %1 is the option's name as found.
                *error =
                    QCoreApplication::translate("orvella::Presets", "the option \u201c%1\u201d is not known.")
                        .arg(it.key());
            return std::nullopt;
        }
        QString why;
        const auto value = typed_value(*rule, it.value(), &why);
        if (!value) {
            if (error) {
                // A JSON document cannot hold a bare value, so the value is wrapped in an array
                // and the brackets are cut off again: 20 is written as `[20]` and shown as `20`.
                const QString shown =
                    it.value().typeId() == QMetaType::QString
                        ? it.value().toString()
                        : QString::fromUtf8(QJsonDocument(QJsonArray{QJsonValue::fromVariant(it.value())})
                                                .toJson(QJsonDocument::Compact))
                              .mid(1)
                              .chopped(1);
                //: %1 is the option's name, %2 the value found.
                *error = QCoreApplication::translate(
                             "orvella::Presets", "the value \u201c%2\u201d of \u201c%1\u201d is not usable")
                             .arg(it.key(), shown);
                // The reason is added when the rule gave one. For `fragments` set to 20 the text
                // ends in "is not usable (between 1 and 16)."; for a value of the wrong type the
                // bracket is left out.
                if (!why.isEmpty())
                    *error += QStringLiteral(" (") + why + QLatin1Char(')');
                *error += QLatin1Char('.');
            }
            return std::nullopt;
        }
        typed.insert(it.key(), *value);
    }
    return typed;
}

// More lenient than `normalise_preset_options`: a setting that is missing or unusable is left out
// and the rest is still returned. The result may therefore hold fewer keys than the page has, and
// the caller is not told which were dropped.
QVariantMap read_preset_options(QSettings& settings, const QString& page) {
    QVariantMap options;
    const QString prefix = preset_settings_prefix(page);
    for (const KeyRule& rule : key_table(page)) {
        const QVariant value = settings.value(prefix + rule.key);
        if (!value.isValid())
            continue;
        QString why;
        if (const auto typed = typed_value(rule, value, &why))
            options.insert(rule.key, *typed);
    }
    return options;
}

// Writes the values as given, without checking them, so the options should have been through
// `normalise_preset_options` or come from a preset. Settings whose keys are not in the map keep
// their values; a built-in preset with four options changes just those four.
void write_preset_options(QSettings& settings, const QString& page, const QVariantMap& options) {
    const QString prefix = preset_settings_prefix(page);
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        settings.setValue(prefix + it.key(), it.value());
}

// Values are given in the types `typed_value` produces, with choices as text even if they look
// like numbers. `clean_tags`, `loudness` and `aria2c` have rules but no entry here, so a lookup of
// a default must allow for a missing key.
QVariantMap preset_defaults(const QString& page) {
    if (page == DOWNLOADER)
        return {{QStringLiteral("audio_only"), false},
                {QStringLiteral("container_audio"), QStringLiteral("mp3")},
                {QStringLiteral("container_video"), QStringLiteral("mp4")},
                {QStringLiteral("resolution"), 2},
                {QStringLiteral("bitrate"), QStringLiteral("192")},
                {QStringLiteral("embed_metadata"), false},
                {QStringLiteral("embed_thumbnail"), false},
                {QStringLiteral("skip_duplicates"), true},
                {QStringLiteral("clean_title"), true},
                {QStringLiteral("subtitles"), false},
                {QStringLiteral("subtitle_langs"), QStringLiteral("en")},
                {QStringLiteral("chapters"), false},
                {QStringLiteral("split_chapters"), false},
                {QStringLiteral("sponsorblock"), 0},
                {QStringLiteral("range"), QString()},
                {QStringLiteral("rate_limit"), QString()},
                {QStringLiteral("loudness_mode"), QStringLiteral("off")},
                {QStringLiteral("loudness_target"), DEFAULT_LUFS},
                {QStringLiteral("album_gain"), false},
                {QStringLiteral("extra_args"), QString()},
                {QStringLiteral("fragments"), 4},
                {QStringLiteral("name_template"), QString()}};
    if (page == AUDIO)
        return {{QStringLiteral("format_audio"), QStringLiteral("m4a")},
                {QStringLiteral("clean_title_audio"), true},
                {QStringLiteral("keep_dates_audio"), true},
                {QStringLiteral("recursive_audio"), true},
                {QStringLiteral("bitrate_audio"), QStringLiteral("128")},
                {QStringLiteral("bitrate_mode_audio"), QStringLiteral("cbr")},
                {QStringLiteral("sample_rate_audio"), QStringLiteral("0")},
                {QStringLiteral("normalization_audio"), QStringLiteral("none")},
                {QStringLiteral("lufs_target_audio"), DEFAULT_LUFS},
                {QStringLiteral("peak_target_audio"), -1.0},
                {QStringLiteral("trim_silence_audio"), false},
                {QStringLiteral("album_gain_audio"), false}};
    if (page == VIDEO)
        return {{QStringLiteral("format_video"), QStringLiteral("mp4")},
                {QStringLiteral("clean_title_video"), true},
                {QStringLiteral("keep_dates_video"), true},
                {QStringLiteral("recursive_video"), true},
                {QStringLiteral("quality_video"), QStringLiteral("balanced")},
                {QStringLiteral("copy_audio_video"), true},
                {QStringLiteral("codec_video"), QStringLiteral("h264")},
                {QStringLiteral("encoder_video"), QString()}};
    return {};
}

// The list is made anew on each call, so the names come out in the language in use at that moment.
// Those translated names are what `save`, `remove` and `import_presets` compare with, so the set
// of reserved names changes with the language.
QList<Preset> builtin_presets(const QString& page) {
    const auto make = [](const char* name, QVariantMap options) {
        return Preset{QCoreApplication::translate("orvella::Presets", name), std::move(options), true};
    };
    if (page == DOWNLOADER)
        return {
            // The macro marks the text for the translation tools, which could not find it through
            // the variable passed to `translate` in `make`. The options bypass the rule table
            // here, but an exported built-in is checked against it when imported, so they must
            // obey it: `resolution` 1, for example, has to be a valid position.
            make(QT_TRANSLATE_NOOP("orvella::Presets", "Music: MP3 320, levelled"),
                 {{QStringLiteral("audio_only"), true},
                  {QStringLiteral("container_audio"), QStringLiteral("mp3")},
                  {QStringLiteral("bitrate"), QStringLiteral("320")},
                  {QStringLiteral("embed_metadata"), true},
                  {QStringLiteral("embed_thumbnail"), true},
                  {QStringLiteral("loudness_mode"), QStringLiteral("level")},
                  {QStringLiteral("loudness_target"), DEFAULT_LUFS}}),
            make(QT_TRANSLATE_NOOP("orvella::Presets", "Podcast: Opus 64"),
                 {{QStringLiteral("audio_only"), true},
                  {QStringLiteral("container_audio"), QStringLiteral("opus")},
                  {QStringLiteral("bitrate"), QStringLiteral("64")},
                  {QStringLiteral("embed_metadata"), true},
                  {QStringLiteral("loudness_mode"), QStringLiteral("off")}}),
            make(QT_TRANSLATE_NOOP("orvella::Presets", "Video: 1080p MP4"),
                 {{QStringLiteral("audio_only"), false},
                  {QStringLiteral("container_video"), QStringLiteral("mp4")},
                  {QStringLiteral("resolution"), 1},
                  {QStringLiteral("embed_metadata"), true}}),
        };
    if (page == AUDIO)
        return {
            make(QT_TRANSLATE_NOOP("orvella::Presets", "MP3 320, levelled"),
                 {{QStringLiteral("format_audio"), QStringLiteral("mp3")},
                  {QStringLiteral("bitrate_audio"), QStringLiteral("320")},
                  {QStringLiteral("bitrate_mode_audio"), QStringLiteral("cbr")},
                  {QStringLiteral("normalization_audio"), QStringLiteral("ebu")},
                  {QStringLiteral("lufs_target_audio"), DEFAULT_LUFS}}),
            make(QT_TRANSLATE_NOOP("orvella::Presets", "Podcast: Opus 64"),
                 {{QStringLiteral("format_audio"), QStringLiteral("opus")},
                  {QStringLiteral("bitrate_audio"), QStringLiteral("64")},
                  {QStringLiteral("normalization_audio"), QStringLiteral("ebu")},
                  {QStringLiteral("lufs_target_audio"), -16.0},
                  {QStringLiteral("trim_silence_audio"), true}}),
        };
    if (page == VIDEO)
        return {
            make(QT_TRANSLATE_NOOP("orvella::Presets", "Smaller file, MP4"),
                 {{QStringLiteral("format_video"), QStringLiteral("mp4")},
                  {QStringLiteral("quality_video"), QStringLiteral("small")},
                  {QStringLiteral("copy_audio_video"), true}}),
            make(QT_TRANSLATE_NOOP("orvella::Presets", "Keep quality, MKV"),
                 {{QStringLiteral("format_video"), QStringLiteral("mkv")},
                  {QStringLiteral("quality_video"), QStringLiteral("keep")},
                  {QStringLiteral("copy_audio_video"), true}}),
        };
    return {};
}

QString PresetStore::default_path() {
    return user_config_dir() + QStringLiteral("/presets.json");
}

// The file is read at once, and trouble with it does not make construction fail: it is recorded in
// `_notice`, and the store starts with no user presets.
PresetStore::PresetStore(QString path)
    : _path(std::move(path)) {
    _read();
}

// Run at construction and again under the lock before each change. It drops the presets in memory
// first, so after a failure the store has just the built-in ones. `_keep_file` is decided afresh
// each time, which lets saving work again once an unreadable file has been moved away. `_notice`
// is not cleared, so an earlier message outlasts a later good read.
void PresetStore::_read() {
    _user.clear();
    _keep_file = false;
    QFile file(_path);
    // A missing file is the normal first start: no notice, and saving stays allowed.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly) || file.size() > MAX_FILE_SIZE) {
        _keep_file = true; // what it holds is unknown: never written over
        _notice =
            QCoreApplication::translate(
                "orvella::Presets", "The presets file %1 could not be read; the built-in presets are shown.")
                .arg(_path);
        return;
    }
    const Parsed parsed = parse_presets(file.readAll());
    if (parsed.error.isEmpty()) {
        _user = parsed.pages;
        return;
    }
    // A damaged file is kept aside once, so the next save does not destroy what may be rescued.
    const QString kept = free_backup_name(_path);
    // Closed before the copy and the removal below, since some systems, Windows among them, refuse
    // to delete a file that is still open.
    file.close();
    // Once the damaged file is copied and removed, `_keep_file` stays false. A save that comes
    // upon such a file can thus go on and write a new one that holds just the preset being saved.
    if (QFile::copy(_path, kept)) {
        _notice = QCoreApplication::translate("orvella::Presets",
                                              "The presets file was damaged and was kept as %1. %2")
                      .arg(kept, parsed.error);
        QFile::remove(_path);
        return;
    }
    // No copy could be made, so the damaged file is the sole record of the presets; the flag below
    // makes `_write` refuse to replace it.
    _notice = QCoreApplication::translate("orvella::Presets", "The presets file %1 is damaged. %2")
                  .arg(_path, parsed.error);
    _keep_file = true;
}

// The folder is made first because the lock file lies in it. The returned object holds the lock
// until it is destroyed, so callers keep it in a local variable until `_write` has returned. Null
// means that the lock was not obtained within `_lock_wait_ms`, and `error` then already has its
// text.
std::unique_ptr<QLockFile> PresetStore::_lock(QString* error) const {
    const QString folder = QFileInfo(_path).absolutePath();
    QDir().mkpath(folder);
    auto lock = std::make_unique<QLockFile>(store_lock_path(folder));
    if (lock->tryLock(_lock_wait_ms))
        return lock;
    if (error)
        *error = QCoreApplication::translate("orvella::Presets",
                                             "The presets file %1 is busy in another window; try again.")
                     .arg(_path);
    return nullptr;
}

// Call it with the lock held and straight after `_read`, because `_keep_file` must describe the
// file as it is now.
bool PresetStore::_write(const Pages& pages, QString* error) {
    if (_keep_file) {
        if (error)
            *error = QCoreApplication::translate("orvella::Presets",
                                                 "The presets file %1 cannot be read, so nothing is saved "
                                                 "over it. Move it away to save presets again.")
                         .arg(_path);
        return false;
    }
    // Each page gets an array, an empty one if it has no presets. Just the names in
    // `preset_pages()` are written, so an entry under another key in `pages` would be lost.
    QJsonObject root{{QStringLiteral("version"), FILE_VERSION}};
    for (const QString& page : preset_pages())
        root.insert(page, presets_json(pages.value(page)));
    QDir().mkpath(QFileInfo(_path).absolutePath());
    if (save_atomically(_path, QJsonDocument(root).toJson(QJsonDocument::Indented))) {
        // Taken over after the write succeeded; on failure the store still shows what was last
        // read from the file.
        _user = pages;
        return true;
    }
    if (error)
        *error = QCoreApplication::translate("orvella::Presets", "The presets file %1 could not be written.")
                     .arg(_path);
    return false;
}

QList<Preset> PresetStore::list(const QString& page) const {
    return builtin_presets(page) + _user.value(page);
}

// Returns the first match, and the built-in presets come first, so a user preset that shares a
// built-in's name, for instance from an edited file or after a change of language, is hidden by
// it.
std::optional<Preset> PresetStore::find(const QString& page, const QString& name) const {
    for (const Preset& preset : list(page))
        if (preset.name == name)
            return preset;
    return std::nullopt;
}

// Saving under a name the user already has replaces that preset's options. Page, name and options
// are checked before the lock is taken, so a bad request neither waits for another window nor
// touches the file.
bool PresetStore::save(const QString& page, const QString& name, const QVariantMap& options, QString* error) {
    const QString trimmed = name.trimmed();
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!preset_pages().contains(page))
        return fail(
            QCoreApplication::translate("orvella::Presets", "There are no presets for \u201c%1\u201d.")
                .arg(page));
    if (trimmed.isEmpty())
        return fail(QCoreApplication::translate("orvella::Presets", "A preset needs a name."));
    for (const Preset& builtin : builtin_presets(page))
        if (builtin.name == trimmed)
            return fail(QCoreApplication::translate(
                            "orvella::Presets", "\u201c%1\u201d is a built-in preset; choose another name.")
                            .arg(trimmed));
    QString why;
    const auto typed = normalise_preset_options(page, options, &why);
    if (!typed)
        return fail(
            QCoreApplication::translate("orvella::Presets", "The preset cannot be saved: %1").arg(why));
    // Another window may save between this read and the write: both under the folder's lock.
    const auto lock = _lock(error);
    if (!lock)
        return false;
    // Picks up what other windows have saved since the last read; writing from the older list in
    // memory would delete their presets.
    _read();
    // The change is made on a copy, so a failed write leaves `_user` as it was read.
    Pages pages = _user;
    QList<Preset>& list = pages[page];
    const auto same =
        std::find_if(list.begin(), list.end(), [&trimmed](const Preset& p) { return p.name == trimmed; });
    // An existing preset keeps its place in the list and gets new options; a new one goes to the
    // end.
    if (same != list.end())
        same->options = *typed;
    else
        list.append(Preset{trimmed, *typed, false});
    return _write(pages, error);
}

// The name is compared as given, without the trimming that `save` does, so pass it as `list`
// returned it.
bool PresetStore::remove(const QString& page, const QString& name, QString* error) {
    for (const Preset& builtin : builtin_presets(page))
        if (builtin.name == name) {
            if (error)
                *error = QCoreApplication::translate(
                             "orvella::Presets", "\u201c%1\u201d is a built-in preset and cannot be deleted.")
                             .arg(name);
            return false;
        }
    const auto lock = _lock(error);
    if (!lock)
        return false;
    _read();
    Pages pages = _user;
    QList<Preset>& list = pages[page];
    const auto removed = list.removeIf([&name](const Preset& p) { return p.name == name; });
    // Nothing matched, possibly because another window deleted the preset first or the page is
    // unknown; the file is then left unwritten.
    if (removed == 0) {
        if (error)
            *error = QCoreApplication::translate("orvella::Presets", "There is no preset \u201c%1\u201d.")
                         .arg(name);
        return false;
    }
    return _write(pages, error);
}

// Works from the presets in memory, without the lock or a fresh read, so it writes what this store
// last read or saved. Built-in presets can be exported too. Names that are not found are skipped
// without a message, and the call fails when none is left.
bool PresetStore::export_presets(const QString& file, const QString& page, const QStringList& names,
                                 QString* error) const {
    QList<Preset> chosen;
    for (const QString& name : names)
        if (const auto preset = find(page, name))
            chosen << *preset;
    if (chosen.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("orvella::Presets", "There is no preset to export.");
        return false;
    }
    // The same layout as the store's own file, but with a single page. That page is a known one,
    // because `find` returns nothing for other names.
    const QJsonObject root{{QStringLiteral("version"), FILE_VERSION}, {page, presets_json(chosen)}};
    if (save_atomically(file, QJsonDocument(root).toJson(QJsonDocument::Indented)))
        return true;
    if (error)
        *error =
            QCoreApplication::translate("orvella::Presets", "The file %1 could not be written.").arg(file);
    return false;
}

// The file must hold presets for `page`, yet those of its other pages are imported as well. The
// returned names are those of `page` alone: with two audio presets and one video preset in the
// file, an import from the audio page stores three and returns two names.
std::optional<QStringList> PresetStore::import_presets(const QString& file, const QString& page,
                                                       QString* error) {
    const auto fail = [error](const QString& text) -> std::optional<QStringList> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(
            QCoreApplication::translate("orvella::Presets", "The file %1 could not be read.").arg(file));
    if (in.size() > MAX_FILE_SIZE)
        return fail(
            QCoreApplication::translate("orvella::Presets", "The file %1 is too large for a presets file.")
                .arg(file));
    const Parsed parsed = parse_presets(in.readAll());
    if (!parsed.error.isEmpty())
        return fail(parsed.error);
    if (parsed.pages.value(page).isEmpty())
        return fail(
            QCoreApplication::translate("orvella::Presets", "The file holds no presets for this page."));
    // Checked for the whole file before anything changes. The comparison works because parsing
    // restores the types: a target of -16.0 may be written as -16, and the Double rule turns it
    // back into a double.
    for (auto it = parsed.pages.cbegin(); it != parsed.pages.cend(); ++it)
        for (const Preset& preset : it.value())
            for (const Preset& builtin : builtin_presets(it.key()))
                // A built-in exported and brought back is the same preset; another one of its name is not.
                if (builtin.name == preset.name && builtin.options != preset.options)
                    return fail(QCoreApplication::translate(
                                    "orvella::Presets",
                                    "The preset \u201c%1\u201d has the name of a built-in preset.")
                                    .arg(preset.name));
    const auto lock = _lock(error);
    if (!lock)
        return std::nullopt;
    _read();
    Pages pages = _user;
    QStringList added;
    for (auto it = parsed.pages.cbegin(); it != parsed.pages.cend(); ++it) {
        QList<Preset>& list = pages[it.key()];
        for (const Preset& preset : it.value()) {
            // Noted before the test for built-ins, so the result also names a built-in that came
            // back unchanged and is not stored.
            if (it.key() == page)
                added << preset.name;
            bool builtin = false;
            for (const Preset& b : builtin_presets(it.key()))
                builtin = builtin || b.name == preset.name;
            // Only an identical built-in gets this far, as the loop above has refused the others;
            // storing it would put the same name in the list twice.
            if (builtin)
                continue;
            const auto same = std::find_if(list.begin(), list.end(),
                                           [&preset](const Preset& p) { return p.name == preset.name; });
            if (same != list.end())
                same->options = preset.options;
            else
                list.append(preset);
        }
    }
    // One write covers all pages of the import, so if it fails no names are returned and the
    // presets in memory stay as they were read.
    if (!_write(pages, error))
        return std::nullopt;
    return added;
}

} // namespace orvella
