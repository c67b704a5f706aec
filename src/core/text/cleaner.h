#pragma once

#include <optional>
#include <vector>

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace orvella {

/// Junk words removed from titles by default, in the order the tag field shows them.
extern const QStringList DEFAULT_CLEAN_TAGS;

/// Splits a comma-separated tag field into trimmed, non-empty tags (order and duplicates kept).
QStringList parse_tag_list(const QString& raw);

/// A tag list compiled once, for cleaning many titles with the same tags.
class TitleCleaner {
public:
    explicit TitleCleaner(const QStringList& tags);

    QString clean(const QString& title) const;
    const QStringList& tags() const { return _tags; }

private:
    QStringList _tags;
    // Five patterns per tag, longest tag first.
    std::vector<QRegularExpression> _tag_patterns;
    // Per tag, in the same order: the tag alone, wherever it stands.
    std::vector<QRegularExpression> _presence;
};

/// Removes the tags from a title and tidies what is left; may return an empty text.
QString clean_title(const QString& title, const QStringList& tags);

/// Renames a file to its cleaned stem, never replacing another file.
/// Returns the new path, or nothing when no rename was needed or it failed.
std::optional<QString> rename_with_cleanup(const QString& path, const std::optional<QStringList>& tags);

/// `name` as it is, unless it has no stem (".mp4", "  .mp4"): then the last part of the address's
/// path, without its own extension, followed by the extension of `name` (the host, else "download",
/// when the path has none).
QString name_or_address_part(const QString& name, const QString& url);

/// Regular files directly in `outdir` with one of the extensions (lower case, no dot) whose
/// modification time is at or after `start_ts` - 1 second.
QStringList discover_new_files(const QString& outdir, double start_ts, const QSet<QString>& extensions);

/// The extension of a file name with its dot: from the last dot when that dot is neither the
/// first nor the last character, else empty.
QString extension_with_dot(const QString& name);

/// Moves `from` to `to` only when nothing exists at `to`, atomically where the platform allows.
bool rename_no_replace(const QString& from, const QString& to);

/// Most bytes (UTF-8) of one file name, the extension and any counter included.
inline constexpr qsizetype MAX_FILE_NAME_BYTES = 255;

/// Moves the file `from` into `folder` as `name`, or "<stem> (N)<ext>" when that is taken, the
/// stem shortened where the name would pass MAX_FILE_NAME_BYTES; never replaces a file.
/// Returns the new path, or nothing when it cannot be moved.
std::optional<QString> move_to_free_name(const QString& from, const QString& folder, const QString& name);

} // namespace orvella
