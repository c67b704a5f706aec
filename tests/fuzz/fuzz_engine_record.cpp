// The engine's final information record (the one JSON line of --dump-single-json) and what is
// read from it: formats and entries, a listing, archive lines, file names and sizes.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/batch/feed_check.h"
#include "core/engine/download_archive.h"
#include "core/engine/engine.h"
#include "core/engine/engine_worker.h"
#include "core/engine/item_info.h"
#include "core/engine/name_template.h"
#include "fuzz.h"

using namespace orvella;

// Parses the input as one JSON record and hands the same object to each reader of such a record.
// Broken JSON ends the run early, while an empty input or a value that is no object goes on as an
// empty record. Format ids and folder paths are checked; the other calls only have to return.
ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As the engine's reader takes the record.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + fuzz::bytes(data, size) + "]");
    if (!doc.isArray())
        return 0;
    // The added brackets make the top level an array, so a bare value such as 5 still parses and
    // is found at index 0.
    const QJsonValue value = doc.array().at(0);
    const QJsonObject info = value.toObject();

    const ItemInfo item = item_info_from_record(info);
    for (const ItemFormat& format : item.formats)
        fuzz::require(plain_format_id(format.id), "a format offered has a plain id");
    (void)feed_listing_from_info(QStringLiteral("https://example.com/list"), info, 5);
    (void)archive_line(info);
    (void)info_size_mib(info.value(QStringLiteral("filesize")), info.value(QStringLiteral("filesize_approx")),
                        info.value(QStringLiteral("duration")), false);

    // Both engines are static, so they are built at the first input that gets here and reused for
    // later ones.
    static const Engine engine{OptionRecord{}};
    (void)engine.prepare_filename(info);
    static const Engine own_names{
        OptionRecord{{QStringLiteral("outtmpl"),
                      QStringLiteral("%(uploader|nobody)s - %(title).40B %(id&[{}]|)s.%(ext)s")}}};
    (void)own_names.prepare_filename(info);
    const QString folder = QStringLiteral("/tmp/out");
    for (const QString& tmpl :
         {QStringLiteral("%(uploader)s/%(title)s"), QStringLiteral("%(playlist)s/%(id)s")}) {
        const QString relative = fill_name_template(tmpl, info, QStringLiteral("mp4"));
        if (const auto path = path_in_folder(folder, relative))
            fuzz::require(path->startsWith(folder + QLatin1Char('/')), "a filled name stays in its folder");
    }
    return 0;
}
