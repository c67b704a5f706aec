/*
 * Measures the loudness of audio files with ffmpeg and keeps the result in their tags as gain and
 * peak values. A measurement becomes a GainReading, gain_tag_texts turns that into tag names and
 * texts, and write_gain_tags compares them with what the file holds and saves only when something
 * differs. The file formats are hidden behind TagAccess, whose implementation open_tags picks by
 * extension. Album values depend on all tracks, so both album paths gather every reading before
 * the first file is written: tag_album in one loop, AlbumTagGroup across separate calls that share
 * its lists under a lock.
 */
#include "core/convert/gain_tags.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include "core/convert/loudness.h"

namespace orvella {

namespace {

const QString RG_PREFIX = QStringLiteral("REPLAYGAIN_");
const QString R128_PREFIX = QStringLiteral("R128_");
const QString TRACK_GAIN = QStringLiteral("REPLAYGAIN_TRACK_GAIN");
const QString TRACK_PEAK = QStringLiteral("REPLAYGAIN_TRACK_PEAK");
const QString ALBUM_GAIN = QStringLiteral("REPLAYGAIN_ALBUM_GAIN");
const QString ALBUM_PEAK = QStringLiteral("REPLAYGAIN_ALBUM_PEAK");
const QString R128_TRACK = QStringLiteral("R128_TRACK_GAIN");
const QString R128_ALBUM = QStringLiteral("R128_ALBUM_GAIN");
const char* const ITUNES_PREFIX = "----:com.apple.iTunes:";
// Largest difference in dB at which an existing tag still counts as up to date.
constexpr double CLOSE_DB = 0.1;

// The prefix test is case-sensitive, so callers pass the name in upper case.
bool is_gain_name(const QString& name) {
    return name.startsWith(RG_PREFIX) || name.startsWith(R128_PREFIX);
}

TagLib::String tl(const QString& text) {
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

QString qt(const TagLib::String& text) {
    return QString::fromStdString(text.to8Bit(true));
}

/// One file's tags, as far as loudness tags go; names are upper case.
class TagAccess {
public:
    virtual ~TagAccess() = default;
    virtual bool valid() const = 0;
    virtual QMap<QString, QString> gains() const = 0;
    virtual void remove(const QString& name) = 0;
    virtual void set(const QString& name, const QString& value) = 0;
    virtual bool save() = 0;
    // Set by open_tags once the Opus reader has accepted the file; it decides which of the two tag
    // families is written and which is stale.
    bool opus = false;
};

class Id3Access : public TagAccess {
public:
    explicit Id3Access(const char* name)
        : _file(name) {}
    bool valid() const override { return _file.isValid(); }
    QMap<QString, QString> gains() const override {
        QMap<QString, QString> found;
        // TagLib's ID3v2Tag() is not a const method, hence the cast; nothing in the tag is changed
        // here.
        auto& file = const_cast<TagLib::MPEG::File&>(_file);
        if (!file.hasID3v2Tag())
            return found;
        for (TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList("TXXX")) {
            const auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
            if (!text)
                continue;
            const QString name = qt(text->description()).toUpper();
            const TagLib::StringList fields = text->fieldList();
            // The first field repeats the description; the value follows.
            if (is_gain_name(name) && fields.size() > 1)
                found.insert(name, qt(fields[1]));
        }
        return found;
    }
    // Takes out all frames whose description matches in any letter case, duplicates included. They
    // are collected first because removeFrame alters the very list being walked; its second
    // argument also deletes the frame.
    void remove(const QString& name) override {
        TagLib::ID3v2::Tag* tag = _file.ID3v2Tag(true);
        QList<TagLib::ID3v2::Frame*> doomed;
        for (TagLib::ID3v2::Frame* frame : tag->frameList("TXXX")) {
            const auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
            if (text && qt(text->description()).toUpper() == name)
                doomed << frame;
        }
        for (TagLib::ID3v2::Frame* frame : doomed)
            tag->removeFrame(frame, true);
    }
    // addFrame takes ownership of the new frame and appends it without replacing one of the same
    // description, so remove must come first or the file ends up with two.
    void set(const QString& name, const QString& value) override {
        auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::Latin1);
        frame->setDescription(tl(name));
        frame->setText(tl(value));
        _file.ID3v2Tag(true)->addFrame(frame);
    }
    bool save() override {
        // The version the file had stays: older players read only 2.3.
        const unsigned int major = _file.ID3v2Tag(true)->header()->majorVersion();
        // Any version other than 2.3 is written as 2.4. StripNone leaves other kinds of tag in the
        // file alone, and DoNotDuplicate keeps TagLib from copying values between ID3v1 and ID3v2.
        return _file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                          major == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
    }

private:
    TagLib::MPEG::File _file;
};

class Mp4Access : public TagAccess {
public:
    explicit Mp4Access(const char* name)
        : _file(name) {}
    bool valid() const override { return _file.isValid() && _file.tag(); }
    QMap<QString, QString> gains() const override {
        QMap<QString, QString> found;
        const TagLib::String prefix(ITUNES_PREFIX);
        for (const auto& [key, item] : _file.tag()->itemMap()) {
            if (!key.startsWith(prefix))
                continue;
            // The key "----:com.apple.iTunes:replaygain_track_gain" yields REPLAYGAIN_TRACK_GAIN,
            // so spellings in either case are found.
            const QString name = qt(key.substr(prefix.size())).toUpper();
            const TagLib::StringList values = item.toStringList();
            if (is_gain_name(name) && !values.isEmpty())
                found.insert(name, qt(values.front()));
        }
        return found;
    }
    // Keys are gathered in the file's own spelling, since removeItem needs the exact key, and
    // removed after the loop because erasing would disturb the map being iterated.
    void remove(const QString& name) override {
        const TagLib::String prefix(ITUNES_PREFIX);
        TagLib::StringList doomed;
        for (const auto& [key, item] : _file.tag()->itemMap()) {
            if (key.startsWith(prefix) && qt(key.substr(prefix.size())).toUpper() == name)
                doomed.append(key);
        }
        for (const TagLib::String& key : doomed)
            _file.tag()->removeItem(key);
    }
    // Replaces only an item with exactly this key; one spelled in lower case would stay beside it
    // unless remove was called before.
    void set(const QString& name, const QString& value) override {
        _file.tag()->setItem(TagLib::String(ITUNES_PREFIX) + tl(name),
                             TagLib::MP4::Item(TagLib::StringList(tl(value))));
    }
    bool save() override { return _file.save(); }

private:
    TagLib::MP4::File _file;
};

/// Vorbis comments, wherever the file keeps them.
template <typename File> class XiphAccess : public TagAccess {
public:
    explicit XiphAccess(const char* name)
        : _file(name) {}
    bool valid() const override { return _file.isValid() && comment(); }
    QMap<QString, QString> gains() const override {
        QMap<QString, QString> found;
        for (const auto& [key, values] : comment()->fieldListMap()) {
            const QString name = qt(key).toUpper();
            if (is_gain_name(name) && !values.isEmpty())
                found.insert(name, qt(values.front()));
        }
        return found;
    }
    // XiphComment keeps its field names in upper case, so this matches whatever case the file
    // used.
    void remove(const QString& name) override { comment()->removeFields(tl(name)); }
    void set(const QString& name, const QString& value) override {
        comment()->addField(tl(name), tl(value), true);
    }
    bool save() override { return _file.save(); }

private:
    // For FLAC, tag() would give a union over several tag kinds, so the Vorbis comment is asked
    // for directly and created when absent. For the Ogg types tag() is the comment itself.
    TagLib::Ogg::XiphComment* comment() const {
        auto& file = const_cast<File&>(_file);
        if constexpr (std::is_same_v<File, TagLib::FLAC::File>)
            return file.xiphComment(true);
        else
            return file.tag();
    }
    File _file;
};

QString lower_ext(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}

// Opens the file and picks the access for its extension. The result is valid and never null; an
// unsupported extension or unreadable tags end in ToolError.
std::unique_ptr<TagAccess> open_tags(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const QString ext = lower_ext(path);
    std::unique_ptr<TagAccess> access;
    if (ext == QLatin1String("mp3")) {
        access = std::make_unique<Id3Access>(name.constData());
    } else if (ext == QLatin1String("m4a") || ext == QLatin1String("mp4") || ext == QLatin1String("m4b")) {
        access = std::make_unique<Mp4Access>(name.constData());
    } else if (ext == QLatin1String("flac")) {
        access = std::make_unique<XiphAccess<TagLib::FLAC::File>>(name.constData());
    } else if (ext == QLatin1String("opus") || ext == QLatin1String("ogg") || ext == QLatin1String("oga")) {
        // The extension does not say which codec an Ogg file carries.
        access = std::make_unique<XiphAccess<TagLib::Ogg::Opus::File>>(name.constData());
        // A file the Opus reader rejects is reopened as Vorbis; if that fails too, the validity
        // check below reports it.
        if (access->valid())
            access->opus = true;
        else
            access = std::make_unique<XiphAccess<TagLib::Ogg::Vorbis::File>>(name.constData());
    } else {
        throw ToolError(QCoreApplication::translate("orvella::GainTagger",
                                                    "Loudness tags cannot be written into %1 files")
                            .arg(ext.isEmpty() ? QFileInfo(path).fileName() : ext.toUpper()));
    }
    if (!access->valid())
        throw ToolError(QCoreApplication::translate("orvella::GainTagger", "The tags of %1 could not be read")
                            .arg(QFileInfo(path).fileName()));
    return access;
}

/// The number at the start of a tag text ("-3.21 dB", "0.988", "-512").
std::optional<double> leading_number(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+))"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = m.captured(1).toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

/// A tag's value in dB, whatever unit the tag keeps.
std::optional<double> as_db(const QString& name, const QString& text) {
    const std::optional<double> value = leading_number(text);
    if (!value)
        return std::nullopt;
    // R128 gains are stored in steps of 1/256 dB: "-512" gives -2 dB.
    if (name.startsWith(R128_PREFIX))
        return *value / 256.0;
    // Peaks are stored as linear amplitude: 0.5 gives about -6.02 dB. Zero and below have no
    // logarithm, so they count as unreadable.
    if (name.endsWith(QLatin1String("_PEAK")))
        return *value > 0 ? std::optional(20.0 * std::log10(*value)) : std::nullopt;
    return value;
}

// Compares in dB, so "-3.21 dB" and "-3.30 dB" (0.09 apart) count as equal. The tiny addition
// keeps a difference of exactly 0.1 from failing through floating-point rounding. When either text
// has no usable number, the trimmed texts must match.
bool close_enough(const QString& name, const QString& had, const QString& wanted) {
    const std::optional<double> a = as_db(name, had);
    const std::optional<double> b = as_db(name, wanted);
    if (!a || !b)
        return had.trimmed() == wanted.trimmed();
    return std::abs(*a - *b) <= CLOSE_DB + 1e-9;
}

QString gain_text(double db) {
    return QString::asprintf("%.2f dB", db);
}

// The inverse of the peak conversion in as_db: -1 dB gives "0.891251".
QString peak_text(double peak_db) {
    return QString::asprintf("%.6f", std::pow(10.0, peak_db / 20.0));
}

// Fixed-point dB in a signed 16-bit range: -5.5 gives "-1408", while 200 would give 51200 and is
// held at 32767.
QString q78_text(double db) {
    return QString::number(std::clamp(static_cast<long>(std::lround(db * 256.0)), -32768L, 32767L));
}

} // namespace

// Takes the extension without its dot, in any case. The list has to agree with the branches of
// open_tags: an extension added only here would make open_tags throw.
bool takes_gain_tags(const QString& ext) {
    static const QStringList known = {QStringLiteral("mp3"), QStringLiteral("m4a"),  QStringLiteral("mp4"),
                                      QStringLiteral("m4b"), QStringLiteral("flac"), QStringLiteral("ogg"),
                                      QStringLiteral("oga"), QStringLiteral("opus")};
    return known.contains(ext.toLower());
}

// Gain is the reference minus the measured level, so a file louder than the reference gets a
// negative gain: 4 dB above it gives "-4.00 dB". Opus files get gains only, without peaks.
QMap<QString, QString> gain_tag_texts(const GainReading& reading, bool opus) {
    QMap<QString, QString> texts;
    if (opus) {
        // Opus players apply these after the header's output gain, which the measurement heard.
        texts.insert(R128_TRACK, q78_text(R128_REFERENCE_LUFS - reading.track.lufs));
        if (reading.album)
            texts.insert(R128_ALBUM, q78_text(R128_REFERENCE_LUFS - reading.album->lufs));
        return texts;
    }
    texts.insert(TRACK_GAIN, gain_text(REPLAYGAIN_REFERENCE_LUFS - reading.track.lufs));
    texts.insert(TRACK_PEAK, peak_text(reading.track.peak_db));
    if (reading.album) {
        texts.insert(ALBUM_GAIN, gain_text(REPLAYGAIN_REFERENCE_LUFS - reading.album->lufs));
        texts.insert(ALBUM_PEAK, peak_text(reading.album->peak_db));
    }
    return texts;
}

// Returns false, leaving the file untouched, when its tags are already close enough, and true
// after a save. Without an album reading, album tags of the file's own family are neither compared
// nor removed.
bool write_gain_tags(const QString& path, const GainReading& reading) {
    const std::unique_ptr<TagAccess> access = open_tags(path);
    const QMap<QString, QString> had = access->gains();
    const QMap<QString, QString> wanted = gain_tag_texts(reading, access->opus);
    // Tags of the other kind would level the file twice, or wrongly, in some players.
    const QString stale_prefix = access->opus ? RG_PREFIX : R128_PREFIX;
    QStringList stale;
    for (auto it = had.cbegin(); it != had.cend(); ++it) {
        if (it.key().startsWith(stale_prefix))
            stale << it.key();
    }
    // One stale tag is enough to force a rewrite, even when the wanted tags are all in place.
    bool same = stale.isEmpty();
    for (auto it = wanted.cbegin(); same && it != wanted.cend(); ++it)
        same = had.contains(it.key()) && close_enough(it.key(), had.value(it.key()), it.value());
    if (same)
        return false;
    for (const QString& name : std::as_const(stale))
        access->remove(name);
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        // Clearing the name first gets rid of duplicates and other spellings that set alone could
        // leave behind. The changes reach the file only with save.
        access->remove(it.key());
        access->set(it.key(), it.value());
    }
    if (!access->save())
        throw ToolError(QCoreApplication::translate("orvella::GainTagger",
                                                    "The loudness tags could not be written into %1")
                            .arg(QFileInfo(path).fileName()));
    return true;
}

// Looks ffmpeg up once for all measurements; construction throws NotFoundError when there is none.
GainTagger::GainTagger(ChildControl control)
    : _control(std::move(control))
    , _ffmpeg(find_ffmpeg()) {}

LoudnessReading GainTagger::measure(const QString& path) {
    const QMap<QString, QString> measured =
        probe_loudness(_ffmpeg, path, REPLAYGAIN_REFERENCE_LUFS, DEFAULT_TRUE_PEAK, DEFAULT_LRA, _control);
    bool level_ok = false;
    bool peak_ok = false;
    LoudnessReading reading;
    // A missing key gives an empty text, which fails the conversion; a level of "-inf" converts
    // but is caught by the finiteness check.
    reading.lufs = measured.value(QStringLiteral("input_i")).toDouble(&level_ok);
    reading.peak_db = measured.value(QStringLiteral("input_tp")).toDouble(&peak_ok);
    // Silence has no integrated loudness: no gain can be given for it.
    if (!level_ok || !peak_ok || !std::isfinite(reading.lufs) || !std::isfinite(reading.peak_db))
        throw ToolError(
            QCoreApplication::translate("orvella::GainTagger", "The loudness of %1 could not be measured")
                .arg(QFileInfo(path).fileName()));
    return reading;
}

bool GainTagger::tag_file(const QString& path) {
    // A file that cannot take the tags fails before the measurement, not after it.
    open_tags(path);
    GainReading reading;
    reading.track = measure(path);
    return write_gain_tags(path, reading);
}

// Returns how many files were rewritten, which leaves out those whose tags were already close
// enough. All tracks are measured before the first write, so a failed or cancelled measurement
// leaves the whole album as it was.
int GainTagger::tag_album(const QStringList& paths) {
    // One file that cannot take the tags stops the album before the slow measuring starts.
    for (const QString& path : paths)
        open_tags(path);
    const QString ffprobe = find_ffprobe();
    QList<LoudnessReading> tracks;
    QList<double> levels;
    QList<double> lengths;
    // The peak starts far below real readings so that the first track's peak replaces it; the
    // level is filled in after the loop.
    LoudnessReading album{0, -200.0};
    for (const QString& path : paths) {
        const LoudnessReading track = measure(path);
        tracks << track;
        levels << track.lufs;
        // An unknown length is passed on as 0, which keeps both lists in step by index.
        lengths << probe_duration(ffprobe, path).value_or(0);
        album.peak_db = std::max(album.peak_db, track.peak_db);
    }
    album.lufs = album_loudness(levels, lengths);
    int written = 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // A cancel between writes ends quietly with the count so far, and files already written
        // keep their new tags; a cancel during measuring throws RunFailure instead.
        if (_control.cancelled && _control.cancelled())
            break;
        if (write_gain_tags(paths[i], GainReading{tracks[i], album}))
            ++written;
    }
    return written;
}

AlbumTagGroup::AlbumTagGroup(int size)
    : _size(size) {}

// Collects one track per call, and the call that completes the group writes all files. With a size
// of 3, the first two calls return false and the third tags three files and returns true. If a
// track never arrives, no album tags are written. The lock is held through the writing, so calls
// from several threads take turns.
bool AlbumTagGroup::arrive(const QString& path, const LoudnessReading& track, double seconds) {
    std::lock_guard guard(_lock);
    _paths << path;
    _tracks << track;
    _lengths << seconds;
    // A group of fewer than two tracks is never tagged as an album.
    if (_paths.size() != _size || _size < 2)
        return false;
    QList<double> levels;
    LoudnessReading album{0, -200.0};
    for (const LoudnessReading& reading : std::as_const(_tracks)) {
        // Built in arrival order, the same order as _lengths, so that each level is paired with
        // its own track's length.
        levels << reading.lufs;
        album.peak_db = std::max(album.peak_db, reading.peak_db);
    }
    album.lufs = album_loudness(levels, _lengths);
    for (qsizetype i = 0; i < _paths.size(); ++i)
        write_gain_tags(_paths[i], GainReading{_tracks[i], album});
    return true;
}

} // namespace orvella
