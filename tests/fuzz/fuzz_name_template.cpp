// File-name templates typed by the user (first line), filled from an engine record (the rest).

#include <QJsonDocument>
#include <QJsonObject>

#include "core/engine/name_template.h"
#include "fuzz.h"

using namespace orvella;

// Splits the input at its first line break into a template and a JSON record. A template with a
// problem ends the run; any other is filled from the sample record and the given one, and each
// path that results must lie below the folder.
ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype line_end = input.indexOf('\n');
    const QString tmpl = QString::fromUtf8(line_end < 0 ? input : input.left(line_end));
    // No line break, or a rest that is no JSON object, gives an empty record.
    const QJsonObject given =
        line_end < 0 ? QJsonObject() : QJsonDocument::fromJson(input.mid(line_end + 1)).object();
    const QString folder = QStringLiteral("/tmp/out");
    if (name_template_problem(tmpl))
        return 0;
    for (const QJsonObject& record : {sample_name_record(), given}) {
        const QString relative = fill_name_template(tmpl, record, QStringLiteral("mkv"), QStringList{});
        if (const auto path = path_in_folder(folder, relative))
            fuzz::require(path->startsWith(folder + QLatin1Char('/')), "a filled name stays in its folder");
    }
    return 0;
}
