#pragma once

#include <QString>

namespace orvella {

/// Most bytes (UTF-8) of an error text that is shown or stored.
inline constexpr qsizetype MAX_ERROR_TEXT_BYTES = 4096;

/// A program's error text as a user may read it: a Python traceback gives way to its last line
/// (the exception and its message), and a long text keeps its first error line and as many of
/// its last lines as fit in `max_bytes` of UTF-8.
QString short_error_text(const QString& text, qsizetype max_bytes = MAX_ERROR_TEXT_BYTES);
/// An error text as a row, a status line or the command line shows it: without the engine's request
/// to report a bug and update itself, which is no help to a user (the whole text stays in tooltips).
QString shown_error_text(const QString& text);

} // namespace orvella
