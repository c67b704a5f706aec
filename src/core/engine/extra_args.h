#pragma once
// Raw engine options typed by the user: split like a shell would, and checked against the options
// known to be harmless, so that nothing runs a program, reads or writes files outside the download,
// or changes what the engine reports.

#include <QString>
#include <QStringList>

namespace orvella {

/// The outcome of checking raw engine options.
struct ExtraArgs {
    QStringList args; // the words, ready to go before "--" and the address
    QString refused;  // the first word refused, as typed; empty when all are fine
    QString error;    // why, naming the option; empty when all are fine
};

/// Splits `text` into words (quotes and backslashes as in a POSIX shell, no shell run) and checks them.
ExtraArgs check_extra_args(const QString& text);

} // namespace orvella
