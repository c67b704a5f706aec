// The history file and what the History list and the merge of two writers read from its records.

#include <QDateTime>
#include <QJsonObject>

#include "core/stores/history.h"
#include "core/text/history_text.h"
#include "fuzz.h"

using namespace orvella;

// Loads the input as a history file, runs each item through the text and playlist readers, then
// merges the list with itself and serializes the result. An item that is no object becomes an
// empty record for the text readers, while history_identity gets the raw value.
ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::input_file(QStringLiteral("history.json"), data, size);
    const HistoryLoad load = history_load(path);
    // A fixed time, so the same input gives the same texts in every run.
    constexpr qint64 now = 1'750'000'000;
    for (const QJsonValue value : load.items) {
        const QJsonObject record = value.toObject();
        (void)history_identity(value);
        (void)history_status_text(record.value(QStringLiteral("status")).toString());
        (void)history_line_text(record, now);
        if (const auto playlist = playlist_summary(record)) {
            (void)playlist_title_text(*playlist);
            (void)playlist_tooltip(*playlist);
        }
    }
    const QJsonArray merged = history_merge(load.items, load.items);
    fuzz::require(merged.size() <= load.items.size(), "a list merged with itself gains nothing");
    (void)history_serialize(merged);
    return 0;
}
