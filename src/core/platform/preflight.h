#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace orvella {

/// What is wrong with a cookie file the engine is about to be given, in plain words, or nothing
/// when it is a readable regular file in the Netscape cookie format. Never opens a FIFO or a
/// device, reads at most its first 64 KiB and never repeats any of its content.
std::optional<QString> cookie_file_problem(const QString& path);

/// What cannot be written in the per-user folder `folder` (made when missing), in plain words
/// naming the place, or nothing when it and the named `files` inside it can be written.
std::optional<QString> config_folder_problem(const QString& folder, const QStringList& files = {});

} // namespace orvella
