/*
 * Keeps named sets of one page's options in a JSON file, next to a fixed set of built-in ones.
 * Presets from the store's own file and from an imported one go through parse_presets, and that
 * and saving both go through normalise_preset_options, so the presets in memory carry the types of
 * the option table. Each change follows one order: check the input, take the folder's lock, read
 * the file again, edit a copy of the pages, write it, and only then take the copy as the state in
 * memory. Lists and exports work from memory, with no lock. A file that can be neither read nor
 * copied aside blocks writing until a later read finds it usable or gone.
 */
#include "core/options/presets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include "core/options/option_table.h"
#include "core/platform/environment.h"
#include "core/platform/json_file.h"

namespace orvella {

namespace {

constexpr int FILE_VERSION = 1;
// The import compares with "greater than", so a file of exactly 4194304 bytes still passes. It
// looks at the size before it reads the content into memory.
constexpr qint64 MAX_FILE_SIZE = 4 * 1024 * 1024; // a presets file is a few kilobytes

// The builtin flag is not written, so an exported built-in preset comes back as a plain one and
// import_presets has to recognise it by name and options.
QJsonArray presets_json(const QList<Preset>& presets) {
    QJsonArray array;
    for (const Preset& preset : presets)
        array.append(QJsonObject{{QStringLiteral("name"), preset.name},
                                 {QStringLiteral("options"), QJsonObject::fromVariantMap(preset.options)}});
    return array;
}

// Look at `error` first: when it is set, `pages` may still hold what was read before the fault and
// must not be used.
struct Parsed {
    QHash<QString, QList<Preset>> pages;
    QString error;
};

// Reads the store's format; every preset checked, the first fault named.
Parsed parse_presets(const JsonFile& file) {
    Parsed parsed;
    // Asked before the general check below, because only this state has a parser message to show.
    if (file.state == JsonFile::State::NotJson) {
        parsed.error = QCoreApplication::translate("orvella::Presets", "The file is not a presets file (%1).")
                           .arg(file.json_error);
        return parsed;
    }
    const QJsonObject& root = file.root;
    if (!file.ok()) {
        parsed.error =
            QCoreApplication::translate("orvella::Presets", "The file is not a presets file of version %1.")
                .arg(FILE_VERSION);
        return parsed;
    }
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() == QLatin1String("version"))
            continue;
        // One unknown key refuses the whole file. Taking a page out of preset_pages() would
        // therefore make existing files that name it count as damaged.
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
        // Creates the page's entry even when its list is empty, so a page being present does not
        // mean that it has presets.
        QList<Preset>& list = parsed.pages[it.key()];
        for (const QJsonValue& entry : it.value().toArray()) {
            // An entry that is no object, such as the number 5, becomes an empty object here and
            // is refused below for its missing name.
            const QJsonObject object = entry.toObject();
            const QString name = object.value(QStringLiteral("name")).toString().trimmed();
            if (name.isEmpty() || !object.value(QStringLiteral("options")).isObject()) {
                parsed.error =
                    QCoreApplication::translate("orvella::Presets",
                                                "A preset of \u201c%1\u201d has no name or no options.")
                        .arg(it.key());
                return parsed;
            }
            QString why;
            // The same check that save() makes, so a file edited by hand cannot bring in an option
            // or a value that saving would refuse.
            const auto options = normalise_preset_options(
                it.key(), object.value(QStringLiteral("options")).toObject().toVariantMap(), &why);
            if (!options) {
                //: %1 is the preset's name, %2 what is wrong with it.
                parsed.error = QCoreApplication::translate("orvella::Presets",
                                                           "The preset \u201c%1\u201d cannot be used: %2")
                                   .arg(name, why);
                return parsed;
            }
            // Names are unique within a page. A repeated one overwrites the options but keeps the
            // first one's place: A, B and a second A give the second A's options, then B.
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

// The one list that parsing, saving and writing go by: a page missing here is refused in a file,
// refused by save() and left out by _write.
QStringList preset_pages() {
    return {page_id(OptionPage::Downloader), page_id(OptionPage::Audio), page_id(OptionPage::Video)};
}

namespace {

// The page's option of `name` that presets carry; nullptr when none.
const OptionSpec* preset_option(const QString& page, const QString& name) {
    // An unknown page, an unknown name and an option not marked for presets all end as nullptr, so
    // normalise_preset_options reports all three as an unknown option.
    const auto which = page_from_id(page);
    const OptionSpec* spec = which ? find_option(*which, name) : nullptr;
    return spec && spec->preset ? spec : nullptr;
}

// Gives pointers to the specs, not copies, and an empty list for an id that names no page.
QList<const OptionSpec*> preset_options(const QString& page) {
    QList<const OptionSpec*> specs;
    if (const auto which = page_from_id(page))
        for (const OptionSpec* spec : page_options(*which))
            if (spec->preset)
                specs << spec;
    return specs;
}

} // namespace

// Builds a new map and leaves the input alone. QVariantMap runs in key order, so of several faults
// the one with the lowest key is named. An empty map is a success with an empty result, which is
// not the same as nullopt.
std::optional<QVariantMap> normalise_preset_options(const QString& page, const QVariantMap& options,
                                                    QString* error) {
    QVariantMap typed;
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const OptionSpec* spec = preset_option(page, it.key());
        if (!spec) {
            if (error)
                //: %1 is the option's name as found.
                *error =
                    QCoreApplication::translate("orvella::Presets", "the option \u201c%1\u201d is not known.")
                        .arg(it.key());
            return std::nullopt;
        }
        QString why;
        const auto value = typed_option_value(*spec, it.value(), &why);
        if (!value) {
            if (error) {
                // A string is shown as it is. Other values are put in an array, since a JSON
                // document needs an array or object at its top, and then lose the brackets: true
                // becomes "[true]", mid(1) leaves "true]" and chopped(1) leaves "true".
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
                // The reason goes in brackets before the closing full stop, and without a reason
                // the sentence simply ends.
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

// Goes from the table to the settings: the value is looked up by the spec's full key and filed
// under its short name, the form in which presets hold their options.
QVariantMap read_preset_options(const QSettings& settings, const QString& page) {
    QVariantMap options;
    for (const OptionSpec* spec : preset_options(page)) {
        const QVariant value = settings.value(spec->key);
        if (!value.isValid())
            continue;
        // A stored value that does not fit its option is skipped without a word, where
        // normalise_preset_options would refuse the whole map.
        if (const auto typed = typed_option_value(*spec, value))
            options.insert(spec->name(), *typed);
    }
    return options;
}

// Values are stored as given, with no check of their type, so the map should come from
// normalise_preset_options or be built with the stored types. Keys that are no preset option of
// the page are passed over, and settings the map does not name keep their value.
void write_preset_options(QSettings& settings, const QString& page, const QVariantMap& options) {
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        if (const OptionSpec* spec = preset_option(page, it.key()))
            settings.setValue(spec->key, it.value());
}

QVariantMap preset_defaults(const QString& page) {
    const auto which = page_from_id(page);
    return which ? preset_fallbacks(*which) : QVariantMap();
}

// Built anew on each call with names in the language then in use, so the name checks in save(),
// remove() and import_presets() compare with the translated text. The values need the types the
// option table gives, because import_presets() compares these maps with checked ones from a file.
QList<Preset> builtin_presets(const QString& page) {
    // QT_TRANSLATE_NOOP only marks the literal for the translation tools; the lookup happens here,
    // at run time. The context has to be the same in both places or the translation is not found.
    const auto make = [](const char* name, QVariantMap options) {
        return Preset{QCoreApplication::translate("orvella::Presets", name), std::move(options), true};
    };
    if (page == page_id(OptionPage::Downloader))
        return {
            // A preset names only some of the page's options. The loudness target comes from the
            // option table, so a changed fallback there changes this preset too.
            make(QT_TRANSLATE_NOOP("orvella::Presets", "Music: MP3 320, levelled"),
                 {{option_name(Opt::AudioOnly), true},
                  {option_name(Opt::ContainerAudio), QStringLiteral("mp3")},
                  {option_name(Opt::Bitrate), QStringLiteral("320")},
                  {option_name(Opt::EmbedMetadata), true},
                  {option_name(Opt::EmbedThumbnail), true},
                  {option_name(Opt::LoudnessMode), QStringLiteral("level")},
                  {option_name(Opt::LoudnessTarget), option(Opt::LoudnessTarget).fallback}}),
            make(QT_TRANSLATE_NOOP("orvella::Presets", "Podcast: Opus 64"),
                 {{option_name(Opt::AudioOnly), true},
                  {option_name(Opt::ContainerAudio), QStringLiteral("opus")},
                  {option_name(Opt::Bitrate), QStringLiteral("64")},
                  {option_name(Opt::EmbedMetadata), true},
                  {option_name(Opt::LoudnessMode), QStringLiteral("off")}}),
            make(QT_TRANSLATE_NOOP("orvella::Presets", "Video: 1080p MP4"),
                 {{option_name(Opt::AudioOnly), false},
                  {option_name(Opt::ContainerVideo), QStringLiteral("mp4")},
                  {option_name(Opt::Resolution), 1},
                  {option_name(Opt::EmbedMetadata), true}}),
        };
    if (page == page_id(OptionPage::Audio))
        return {
            // The first preset takes its target from the table, while the podcast one fixes -16.0
            // itself. "Podcast: Opus 64" is also a name on the downloader page, which is fine
            // because names need to be unique only within a page.
            make(QT_TRANSLATE_NOOP("orvella::Presets", "MP3 320, levelled"),
                 {{option_name(Opt::FormatAudio), QStringLiteral("mp3")},
                  {option_name(Opt::BitrateAudio), QStringLiteral("320")},
                  {option_name(Opt::BitrateModeAudio), QStringLiteral("cbr")},
                  {option_name(Opt::NormalizationAudio), QStringLiteral("ebu")},
                  {option_name(Opt::LufsTargetAudio), option(Opt::LufsTargetAudio).fallback}}),
            make(QT_TRANSLATE_NOOP("orvella::Presets", "Podcast: Opus 64"),
                 {{option_name(Opt::FormatAudio), QStringLiteral("opus")},
                  {option_name(Opt::BitrateAudio), QStringLiteral("64")},
                  {option_name(Opt::NormalizationAudio), QStringLiteral("ebu")},
                  {option_name(Opt::LufsTargetAudio), -16.0},
                  {option_name(Opt::TrimSilenceAudio), true}}),
        };
    if (page == page_id(OptionPage::Video))
        return {
            make(QT_TRANSLATE_NOOP("orvella::Presets", "Smaller file, MP4"),
                 {{option_name(Opt::FormatVideo), QStringLiteral("mp4")},
                  {option_name(Opt::QualityVideo), QStringLiteral("small")},
                  {option_name(Opt::CopyAudioVideo), true}}),
            make(QT_TRANSLATE_NOOP("orvella::Presets", "Keep quality, MKV"),
                 {{option_name(Opt::FormatVideo), QStringLiteral("mkv")},
                  {option_name(Opt::QualityVideo), QStringLiteral("keep")},
                  {option_name(Opt::CopyAudioVideo), true}}),
        };
    // Any other page has no built-ins, so the name checks that loop over this list find no clash
    // for it.
    return {};
}

QString PresetStore::default_path() {
    return user_config_dir() + QStringLiteral("/presets.json");
}

// Reads at once, so list() and find() can be used right after construction and load_notice() tells
// how the reading went.
PresetStore::PresetStore(QString path)
    : _path(std::move(path)) {
    _read();
}

// Runs at construction and again under the lock before each change. The presets and the write
// block start afresh, so a file that has become readable can be written again. The notice is not
// reset, so a message from the first read is still there after later ones.
void PresetStore::_read() {
    _user.clear();
    _keep_file = false;
    const JsonFile file = read_json_file(_path, MAX_FILE_SIZE, FILE_VERSION);
    // No file is the normal state before the first save: no presets, no notice, and writing is
    // allowed.
    if (file.state == JsonFile::State::Missing)
        return;
    if (file.state == JsonFile::State::Unreadable || file.state == JsonFile::State::TooLarge) {
        _keep_file = true; // what it holds is unknown: never written over
        _notice =
            QCoreApplication::translate(
                "orvella::Presets", "The presets file %1 could not be read; the built-in presets are shown.")
                .arg(_path);
        return;
    }
    // Text that is no JSON, another version and a single bad preset all go the same way: the whole
    // file counts as damaged and no preset of it is taken over, not even those read before the
    // fault.
    const Parsed parsed = parse_presets(file);
    if (parsed.error.isEmpty()) {
        _user = parsed.pages;
        return;
    }
    // A damaged file is kept aside once, so the next save does not destroy what may be rescued.
    if (const QString kept = copy_aside(_path); !kept.isEmpty()) {
        _notice = QCoreApplication::translate("orvella::Presets",
                                              "The presets file was damaged and was kept as %1. %2")
                      .arg(kept, parsed.error);
        // Removed only once the copy exists. The next read then finds no file, so it makes no
        // second copy, and the next save starts a new file.
        QFile::remove(_path);
        return;
    }
    // Reached when no copy could be made. The damaged file is then the only one there is, so
    // writing is blocked.
    _notice = QCoreApplication::translate("orvella::Presets", "The presets file %1 is damaged. %2")
                  .arg(_path, parsed.error);
    _keep_file = true;
}

// The lock lasts as long as the returned object, so a caller must hold it in a variable until its
// write is done; dropping it early would let another window write in between. Nothing returned
// means that `error` is already filled in.
std::unique_ptr<QLockFile> PresetStore::_lock(QString* error) const {
    const QString folder = QFileInfo(_path).absolutePath();
    // The lock file lies in this folder, and QLockFile cannot create it when the folder does not
    // exist.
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

// Takes no lock itself: callers hold it and have just run _read(), which also decides whether
// _keep_file blocks the write. Memory changes only after the file is written, so a failed write
// leaves _user as it was last read.
bool PresetStore::_write(const Pages& pages, QString* error) {
    if (_keep_file) {
        if (error)
            *error = QCoreApplication::translate("orvella::Presets",
                                                 "The presets file %1 cannot be read, so nothing is saved "
                                                 "over it. Move it away to save presets again.")
                         .arg(_path);
        return false;
    }
    QJsonObject root{{QStringLiteral("version"), FILE_VERSION}};
    // Each known page is written, one without presets as an empty list, so a page emptied by
    // remove() stays in the file as [].
    for (const QString& page : preset_pages())
        root.insert(page, presets_json(pages.value(page)));
    QDir().mkpath(QFileInfo(_path).absolutePath());
    if (write_json_file(_path, root)) {
        _user = pages;
        return true;
    }
    if (error)
        *error = QCoreApplication::translate("orvella::Presets", "The presets file %1 could not be written.")
                     .arg(_path);
    return false;
}

// Answers from memory. What another window saved shows up only after this store's next save,
// removal or import has read the file again.
QList<Preset> PresetStore::list(const QString& page) const {
    return builtin_presets(page) + _user.value(page);
}

// Compares the exact name, case included, and gives a copy. Built-ins come first in the list, so
// one of them wins over a user's preset of the same name, which an edited file can contain.
std::optional<Preset> PresetStore::find(const QString& page, const QString& name) const {
    for (const Preset& preset : list(page))
        if (preset.name == name)
            return preset;
    return std::nullopt;
}

bool PresetStore::save(const QString& page, const QString& name, const QVariantMap& options, QString* error) {
    // "  Mine " is stored as "Mine". parse_presets trims too, so a name is the same after the file
    // is read back.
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
    // The last of the checks that come before the lock, so refused input neither waits for another
    // window nor touches the file.
    QString why;
    const auto typed = normalise_preset_options(page, options, &why);
    if (!typed)
        return fail(
            QCoreApplication::translate("orvella::Presets", "The preset cannot be saved: %1").arg(why));
    // Another window may save between this read and the write: both under the folder's lock.
    const auto lock = _lock(error);
    if (!lock)
        return false;
    _read();
    // Edited as a copy, so that _user stays as read if the write fails.
    Pages pages = _user;
    QList<Preset>& list = pages[page];
    const auto same =
        std::find_if(list.begin(), list.end(), [&trimmed](const Preset& p) { return p.name == trimmed; });
    // A replaced preset keeps its place in the list; a new one goes to the end.
    if (same != list.end())
        same->options = *typed;
    else
        list.append(Preset{trimmed, *typed, false});
    return _write(pages, error);
}

// The name is compared as given, without trimming, so it has to be the one that list() shows.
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
    // Also happens when another window has deleted the preset since it was listed, because the
    // file was read again just above. Nothing is written then.
    if (removed == 0) {
        if (error)
            *error = QCoreApplication::translate("orvella::Presets", "There is no preset \u201c%1\u201d.")
                         .arg(name);
        return false;
    }
    return _write(pages, error);
}

// Names that are not found are left out, and only an empty choice is an error. With "A" and a
// missing "B", the file holds A and the result is true.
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
    // Holds only this page's key. parse_presets accepts that, since it does not ask for the other
    // pages.
    const QJsonObject root{{QStringLiteral("version"), FILE_VERSION}, {page, presets_json(chosen)}};
    if (write_json_file(file, root))
        return true;
    if (error)
        *error =
            QCoreApplication::translate("orvella::Presets", "The file %1 could not be written.").arg(file);
    return false;
}

// The whole file is checked before the lock is taken, so a refusal changes nothing. `page` must
// have presets in the file and decides which names are returned, but the presets of the file's
// other pages are added as well.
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
    const Parsed parsed = parse_presets(parse_json_file(in.readAll(), FILE_VERSION));
    if (!parsed.error.isEmpty())
        return fail(parsed.error);
    // True both for a page the file does not name and for one with an empty list, even when other
    // pages in the file have presets.
    if (parsed.pages.value(page).isEmpty())
        return fail(
            QCoreApplication::translate("orvella::Presets", "The file holds no presets for this page."));
    // Looks at all pages of the file, not just `page`, before anything is merged. "Podcast: Opus
    // 64" with its own options passes; the same name with a bitrate of "96" refuses the file.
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
    // Merging starts from what is on disk now, so presets saved by another window since the last
    // read are kept.
    _read();
    Pages pages = _user;
    QStringList added;
    for (auto it = parsed.pages.cbegin(); it != parsed.pages.cend(); ++it) {
        // A reference into `pages`: do not add another page to the hash while it is in use, as
        // that can move the lists.
        QList<Preset>& list = pages[it.key()];
        for (const Preset& preset : it.value()) {
            // Noted before the built-in check, so the result also names an unchanged built-in that
            // is then skipped.
            if (it.key() == page)
                added << preset.name;
            bool builtin = false;
            for (const Preset& b : builtin_presets(it.key()))
                builtin = builtin || b.name == preset.name;
            // Adding it would show the preset twice, as list() puts the built-ins in front of the
            // user's own.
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
    // The names are returned only once the file is written, so a caller that gets them can rely on
    // the presets being stored.
    if (!_write(pages, error))
        return std::nullopt;
    return added;
}

} // namespace orvella
