// A cookie file the user points the engine to.

#include "core/platform/preflight.h"
#include "fuzz.h"

using namespace orvella;

ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)cookie_file_problem(fuzz::input_file(QStringLiteral("cookies.txt"), data, size));
    return 0;
}
