// The download queue's file, as another version or a damaged disk may have left it.

#include "core/stores/download_queue.h"
#include "core/text/address_text.h"
#include "fuzz.h"

using namespace orvella;

ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::input_file(QStringLiteral("queue.json"), data, size);
    const QueueLoad load = queue_load(path);
    for (const QueueItem& item : load.items) {
        (void)state_line(item);
        (void)queue_display_line(item.url);
    }
    if (!load.damaged && !load.items.isEmpty()) {
        // What was read is written back and read again alike.
        fuzz::require(queue_save(path, load.items), "a queue read can be written");
        fuzz::require(queue_load(path).items.size() == load.items.size(), "a queue written reads back whole");
    }
    return 0;
}
