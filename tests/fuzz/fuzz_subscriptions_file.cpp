// The subscriptions file.

#include "core/stores/subscriptions.h"
#include "fuzz.h"

using namespace orvella;

// Loads the input as a subscriptions file and checks that each known id is recognised. An
// undamaged, non-empty list that is not marked newer is then saved to the same path and must read
// back with the same number of items.
ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::input_file(QStringLiteral("subscriptions.json"), data, size);
    const SubscriptionLoad load = subscriptions_load(path);
    for (const Subscription& subscription : load.items) {
        for (const QString& id : subscription.known)
            fuzz::require(subscription.is_known(id), "a known entry is known");
    }
    if (!load.damaged && !load.newer && !load.items.isEmpty()) {
        fuzz::require(subscriptions_save_merged(path, load.items, {}), "subscriptions read can be written");
        fuzz::require(subscriptions_load(path).items.size() == load.items.size(),
                      "subscriptions written read back whole");
    }
    return 0;
}
