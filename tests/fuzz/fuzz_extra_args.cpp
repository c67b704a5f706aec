// Raw engine options as the user types them: split like a shell would, then checked.

#include "core/engine/extra_args.h"
#include "fuzz.h"

using namespace orvella;

ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ExtraArgs checked = check_extra_args(fuzz::text(data, size));
    // Callers go by the error alone: a refusal must always come with one.
    fuzz::require(checked.refused.isEmpty() || !checked.error.isEmpty(), "a refusal comes with its reason");
    return 0;
}
