#pragma once
// File-name templates of downloads: "%(uploader)s/%(title)s" puts each file into a folder of its
// uploader. The program fills them itself from the engine's record, so that no field value can
// name a folder.

#include <optional>

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace orvella {

/// The fields a file-name template may use, in the order the help text lists them.
QStringList name_template_fields();

/// What is wrong with a template, in words that name the problem; nothing when it can be used.
/// An empty template is fine: it keeps the usual names.
std::optional<QString> name_template_problem(const QString& tmpl);

/// The relative path ("/" between folders) that a valid template gives for an engine record and
/// the saved file's extension `ext` (without its dot). Each field value is made safe for one
/// name; the title is cleaned with `clean_tags` when they are given. A template without the
/// extension field gets the extension added.
QString fill_name_template(const QString& tmpl, const QJsonObject& info, const QString& ext,
                           const std::optional<QStringList>& clean_tags = std::nullopt);

/// A saved file's name without the dots and spaces it would start with (a name that starts with a
/// dot is a hidden file); named after the address, as name_or_address_part, when nothing is left
/// of its stem.
QString visible_file_name(const QString& name, const QString& url);

/// The name a download without a file-name template is saved under: the engine's name for the
/// title and, when `height` is above 0, the height of the video ("Title [720p].mp4"), made
/// visible, its stem cleaned with `clean_tags` as the batch does once the file is saved.
QString usual_saved_name(const QString& title, int height, const QString& ext, const QString& url,
                         const std::optional<QStringList>& clean_tags = std::nullopt);

/// A made-up record for showing what a template gives before any address was looked at.
QJsonObject sample_name_record();

/// Where a file named by the template lands: `outdir` joined with `relative`, or nothing when that
/// would lie outside `outdir`.
std::optional<QString> path_in_folder(const QString& outdir, const QString& relative);

} // namespace orvella
