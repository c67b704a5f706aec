/*
 * Builds the relative paths and names that downloads are saved under. name_template_problem checks
 * a template, and fill_name_template then replaces its fields with values from the engine's
 * record; both find the fields with the same pattern. Each value is turned into a plain piece of a
 * name before it is inserted, so folders come from the template's own separators. path_in_folder
 * makes the last check when the result is joined to the output folder. Downloads without a
 * template get their name from usual_saved_name. All of it works on text and JSON values and
 * touches no file.
 */
#include "core/engine/name_template.h"

#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QRegularExpression>

#include "core/engine/engine.h"
#include "core/text/cleaner.h"

namespace orvella {

namespace {

constexpr qsizetype NAME_BYTES = 200; // of a name's 255, the rest for a counter and the engine's suffixes

// Looks a message up at run time. The callers wrap their text in QT_TRANSLATE_NOOP with the same
// context, because the translation tools cannot find text passed in through a variable.
QString tr_nt(const char* text) {
    return QCoreApplication::translate("orvella::NameTemplate", text);
}

// "%(field)s", "%(field)d", "%(field)03d", "%%", or a stray "%".
const QRegularExpression& token_pattern() {
    // The order of the alternatives matters: a whole field is tried first, then "%%", then a lone
    // "%". "%(playlist_index)03d" captures "playlist_index", "03" and "d", while "%(title)q"
    // matches only as a lone "%".
    static const QRegularExpression re(QStringLiteral("%\\(([^()]*)\\)(0[0-9]|[0-9])?([sd])|%%|%"));
    return re;
}

// Counts bytes and not characters, as many file systems limit names in bytes: of a text made of
// "é", two bytes each, 100 characters fit into 200 bytes.
QString utf8_cut(const QString& text, qsizetype max_bytes) {
    if (text.toUtf8().size() <= max_bytes)
        return text;
    QString cut;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair stays whole.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // Both halves of a pair are converted together, since half a pair has no UTF-8 form of its
        // own.
        const qsizetype size = text.mid(i, n).toUtf8().size();
        if (bytes + size > max_bytes)
            break;
        cut += text.mid(i, n);
        bytes += size;
        // Steps over the second half of a pair; the loop itself adds the other 1.
        i += n - 1;
    }
    // The cut may fall right after a space, which must not end the name.
    return cut.trimmed();
}

QString value_text(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // JSON numbers are doubles, so whole ones are written as integers: 720.0 gives "720" and
        // 2.5 gives "2.5". Below 1e15 the value fits a qint64 exactly; from there on
        // QString::number gives the exponent form.
        if (std::floor(d) == d && std::abs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Null, missing values, lists and objects give empty text, which fill_name_template writes as
    // "NA".
    return {};
}

// The record's value of a field: some fields have other names or are derived.
QJsonValue field_value(const QString& field, const QJsonObject& info) {
    // Returns the first key that holds something, passing over null, missing and empty text. When
    // none does, the result is null and never undefined, so the isNull() tests below are enough.
    const auto first = [&info](std::initializer_list<const char*> keys) -> QJsonValue {
        for (const char* key : keys) {
            const QJsonValue v = info.value(QLatin1String(key));
            if (!v.isNull() && !v.isUndefined() && !(v.isString() && v.toString().isEmpty()))
                return v;
        }
        return {};
    };
    if (field == QLatin1String("playlist"))
        return first({"playlist_title", "playlist"});
    if (field == QLatin1String("channel"))
        return first({"channel", "uploader"});
    if (field == QLatin1String("artist"))
        return first({"artist", "creator"});
    if (field == QLatin1String("resolution")) {
        const QJsonValue v = first({"resolution"});
        if (!v.isNull())
            return v;
        const QJsonValue w = info.value(QStringLiteral("width"));
        const QJsonValue h = info.value(QStringLiteral("height"));
        // Needs both sides as numbers; with one missing the field stays empty.
        if (w.isDouble() && h.isDouble())
            return QStringLiteral("%1x%2").arg(w.toInt()).arg(h.toInt());
        return {};
    }
    if (field == QLatin1String("release_year")) {
        const QJsonValue v = first({"release_year"});
        if (!v.isNull())
            return v;
        // Both dates begin with the year, so "20240131" gives "2024". The release date is
        // preferred to the upload date.
        const QString date = first({"release_date", "upload_date"}).toString();
        return date.size() >= 4 ? QJsonValue(date.left(4)) : QJsonValue();
    }
    // The temporary Latin-1 bytes live until the end of this statement, which covers the whole
    // call to first(). The pointer must not be kept any longer.
    return first({field.toLatin1().constData()});
}

QString without_leading_dots(QString text) {
    // Dots and spaces are taken off in any mixture, so ". .clip" becomes "clip". The result may be
    // empty, and the callers handle that.
    while (!text.isEmpty() && (text.front() == QLatin1Char('.') || text.front().isSpace()))
        text.remove(0, 1);
    return text;
}

// One value made fit for a single name: never a folder separator, never a hidden or parent name.
QString safe_value(QString text) {
    // Control characters become spaces before the trimming, so those at either end disappear
    // altogether.
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    // Look-alike characters replace both separators, because fill_name_template later splits the
    // filled text at "/" and "\\". "AC/DC" thus stays one name instead of becoming a folder and a
    // file.
    text.replace(QLatin1Char('/'), QChar(0x29F8));
    text.replace(QLatin1Char('\\'), QChar(0x29F9));
    text = text.trimmed();
    while (text.startsWith(QLatin1Char('.')))
        text.remove(0, 1);
    // Taking off the dots can bare a space: ". a" becomes " a" and then "a".
    text = text.trimmed();
    // A value such as ".." has nothing left here and becomes "_", so a field never vanishes from
    // the path.
    return text.isEmpty() ? QStringLiteral("_") : text;
}

} // namespace

// These are the fields name_template_problem accepts and lists in its message. A new one needs a
// case in field_value only when the record stores it under another name or it has to be derived;
// "ext" is filled from the argument and not from the record.
QStringList name_template_fields() {
    return {QStringLiteral("title"),          QStringLiteral("id"),          QStringLiteral("uploader"),
            QStringLiteral("channel"),        QStringLiteral("upload_date"), QStringLiteral("playlist"),
            QStringLiteral("playlist_index"), QStringLiteral("ext"),         QStringLiteral("height"),
            QStringLiteral("resolution"),     QStringLiteral("track"),       QStringLiteral("track_number"),
            QStringLiteral("artist"),         QStringLiteral("album"),       QStringLiteral("release_year")};
}

std::optional<QString> name_template_problem(const QString& tmpl) {
    const QString text = tmpl.trimmed();
    // A blank template means the usual names, so there is nothing to check.
    if (text.isEmpty())
        return std::nullopt;
    const QStringList fields = name_template_fields();
    QString literal; // the template with every field taken out, for the path checks
    qsizetype last = 0;
    auto it = token_pattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        literal += text.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        if (m.captured(0) == QLatin1String("%%")) {
            literal += QLatin1Char('x');
            continue;
        }
        // A field with an unsupported conversion, such as "%(title)q", also ends here, since the
        // pattern sees only its "%".
        if (m.captured(0) == QLatin1String("%"))
            return tr_nt(QT_TRANSLATE_NOOP(
                "orvella::NameTemplate",
                "A \u201c%\u201d in the file-name template must start a field such as %(title)s; "
                "write %% for the sign itself."));
        if (!fields.contains(m.captured(1)))
            return QCoreApplication::translate("orvella::NameTemplate",
                                               "The file-name template has an unknown field \u201c%1\u201d. "
                                               "Known fields: %2.")
                .arg(m.captured(0), fields.join(QStringLiteral(", ")));
        literal += QLatin1Char('x');
    }
    literal += text.mid(last);
    // Covers paths from the root as well as those that begin with a drive letter, such as "C:".
    if (literal.startsWith(QLatin1Char('/')) || literal.startsWith(QLatin1Char('\\')) ||
        QRegularExpression(QStringLiteral("^[A-Za-z]:")).match(literal).hasMatch())
        return tr_nt(QT_TRANSLATE_NOOP(
            "orvella::NameTemplate",
            "The file-name template is an absolute path; it must stay inside the output folder."));
    if (literal.endsWith(QLatin1Char('/')))
        return tr_nt(QT_TRANSLATE_NOOP(
            "orvella::NameTemplate", "The file-name template ends with a folder; it must end with a name."));
    // Splits at both separators, as fill_name_template does, so the parts checked here are the
    // parts used there.
    for (const QString& part : literal.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
        // Trimmed because fill_name_template trims its parts too; " .. " must not pass as an
        // ordinary folder name.
        const QString name = part.trimmed();
        if (name == QLatin1String(".."))
            return tr_nt(QT_TRANSLATE_NOOP(
                "orvella::NameTemplate",
                "The file-name template has a \u201c..\u201d folder, which would leave the output "
                "folder."));
        if (name.startsWith(QLatin1Char('~')))
            return tr_nt(QT_TRANSLATE_NOOP(
                "orvella::NameTemplate",
                "The file-name template starts a folder with \u201c~\u201d; it must stay inside "
                "the output folder."));
    }
    return std::nullopt;
}

// Works in two passes: the first replaces the fields and makes each value fit for a name, the
// second splits the text into parts and limits their length. The order matters, since the second
// pass treats every separator it finds as one of the template's own.
QString fill_name_template(const QString& tmpl, const QJsonObject& info, const QString& ext,
                           const std::optional<QStringList>& clean_tags) {
    const QString text = tmpl.trimmed();
    QString result;
    qsizetype last = 0;
    bool has_ext = false;
    auto it = token_pattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += text.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        // A lone "%" is kept as it stands, although name_template_problem refuses it.
        if (m.captured(0) == QLatin1String("%%") || m.captured(0) == QLatin1String("%")) {
            result += QLatin1Char('%');
            continue;
        }
        const QString field = m.captured(1);
        QString value;
        if (field == QLatin1String("ext")) {
            has_ext = true;
            value = ext;
        } else {
            const QJsonValue v = field_value(field, info);
            value = value_text(v);
            // Numbers too large for a whole number keep the text value_text gave them.
            if (m.captured(3) == QLatin1String("d") && v.isDouble() && std::abs(v.toDouble()) < 1e15) {
                // An absent width reads as 0 and adds no padding. With "%(playlist_index)03d" the
                // value 3 becomes "003".
                const int width = m.captured(2).toInt();
                value =
                    QStringLiteral("%1").arg(static_cast<qint64>(v.toDouble()), width, 10, QLatin1Char('0'));
            }
            if (field == QLatin1String("title") && clean_tags && !clean_tags->isEmpty() && !value.isEmpty()) {
                const QString cleaned = clean_title(value, *clean_tags);
                // A title made of nothing but tags would be cleaned away, so it keeps its original
                // text.
                if (!cleaned.trimmed().isEmpty())
                    value = cleaned;
            }
            if (value.isEmpty())
                value = QStringLiteral("NA");
        }
        result += safe_value(value);
    }
    result += text.mid(last);
    // The extension is added before the split, so it belongs to the last part. "%(title)s" with
    // "mp4" ends in ".mp4".
    if (!has_ext && !ext.isEmpty())
        result += QLatin1Char('.') + ext;

    // Folders from the template's own "/" only; every part a plain name of a sane length.
    QStringList parts;
    // Empty parts are dropped, so "a//b" gives the same path as "a/b".
    const QStringList pieces =
        result.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString part = pieces.at(i).trimmed();
        // Only the last part is a file name: its extension is set aside, the stem is cut to the
        // limit and the extension is put back, so a long title cannot cost the file its type.
        if (i + 1 == pieces.size()) {
            const QString dot_ext = extension_with_dot(part);
            part = utf8_cut(part.left(part.size() - dot_ext.size()), NAME_BYTES) + dot_ext;
        } else {
            part = utf8_cut(part, NAME_BYTES);
        }
        // No hidden file or folder, however the template begins.
        part = without_leading_dots(part);
        if (part.isEmpty())
            part = QStringLiteral("_");
        parts << part;
    }
    // Empty when both the template and the extension are empty; path_in_folder refuses that.
    return parts.join(QLatin1Char('/'));
}

QString visible_file_name(const QString& name, const QString& url) {
    // As name_or_address_part: the extension from the last dot, ".mp4" a name without a stem.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The extension keeps its dot: ".mp4" has an empty stem and goes on to be named after the
    // address.
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    const QString stem = without_leading_dots(name.left(name.size() - ext.size()));
    // Something is left of the stem, so the address is not needed: "..clip.mp4" becomes
    // "clip.mp4".
    if (!stem.trimmed().isEmpty())
        return stem + ext;
    const QString named = name_or_address_part(ext, url);
    const QString part = without_leading_dots(named.left(named.size() - ext.size()));
    // The last resort when the address gives no usable name either.
    return (part.trimmed().isEmpty() ? QStringLiteral("download") : part) + ext;
}

QString usual_saved_name(const QString& title, int height, const QString& ext, const QString& url,
                         const std::optional<QStringList>& clean_tags) {
    // The engine's templates: "%(title)s.%(ext)s", and for a video " [%(height)sp]" before the dot.
    QString name = engine_name_text(title);
    // For the title "Title", height 720 and "mp4" the name grows to "Title [720p]" and then "Title
    // [720p].mp4". A height of 0 leaves the brackets out.
    if (height > 0)
        name += QStringLiteral(" [%1p]").arg(height);
    if (!ext.isEmpty())
        name += QLatin1Char('.') + ext;
    // Comes before the cleaning, so that the clean-up starts from a name that has a stem.
    name = visible_file_name(name, url);
    if (!clean_tags || clean_tags->isEmpty())
        return name;
    // As the clean-up rename: a stem made only of tags keeps its name.
    const QString dot_ext = extension_with_dot(name);
    const QString stem = name.left(name.size() - dot_ext.size());
    // Removing a tag at the front can bare a dot or a space, so the start is stripped once more.
    const QString cleaned = without_leading_dots(clean_title(stem, *clean_tags));
    return cleaned.isEmpty() ? name : cleaned + dot_ext;
}

// "playlist_title" is the key field_value asks for first when a template uses "playlist". The
// numbers are real JSON numbers, so padded fields such as "%(track_number)03d" show "003".
QJsonObject sample_name_record() {
    return QJsonObject{
        {QStringLiteral("title"), QStringLiteral("Sample Title")},
        {QStringLiteral("id"), QStringLiteral("a1b2c3")},
        {QStringLiteral("uploader"), QStringLiteral("Uploader")},
        {QStringLiteral("channel"), QStringLiteral("Channel")},
        {QStringLiteral("upload_date"), QStringLiteral("20240131")},
        {QStringLiteral("playlist_title"), QStringLiteral("Playlist")},
        {QStringLiteral("playlist_index"), 3},
        {QStringLiteral("height"), 720},
        {QStringLiteral("resolution"), QStringLiteral("1280x720")},
        {QStringLiteral("track"), QStringLiteral("Track")},
        {QStringLiteral("track_number"), 3},
        {QStringLiteral("artist"), QStringLiteral("Artist")},
        {QStringLiteral("album"), QStringLiteral("Album")},
        {QStringLiteral("release_year"), 2024},
    };
}

std::optional<QString> path_in_folder(const QString& outdir, const QString& relative) {
    const QString base = QDir::cleanPath(QFileInfo(outdir).absoluteFilePath());
    // The closing slash makes the comparison stop at a folder border: without it "/out2/a" would
    // count as inside "/out". A root folder already ends in one.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // cleanPath resolves ".." in the text itself, so "/out/" with "../a" becomes "/a" and fails
    // the prefix test. The folder need not exist.
    const QString path = QDir::cleanPath(prefix + relative);
    // A relative path of "." is refused too, as it cleans to the folder itself, which lacks the
    // closing slash.
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || !path.startsWith(prefix))
        return std::nullopt;
    return path;
}

} // namespace orvella
