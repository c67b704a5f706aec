/*
 * Supplies the default reaction to a format change, and reads or writes single options through a
 * QSettings opened per call, so the static helpers need no block.
 */
#include "gui/pages/converter/converter_options.h"

#include "core/options/option_table.h"

namespace orvella {

void ConverterOptions::format_changed(const QString&) {}

QVariant ConverterOptions::setting(Opt id) {
    return read_option(QSettings(ORG_NAME, APP_NAME), id);
}

void ConverterOptions::store_setting(Opt id, const QVariant& value) {
    QSettings settings(ORG_NAME, APP_NAME);
    write_option(settings, id, value);
}

} // namespace orvella
