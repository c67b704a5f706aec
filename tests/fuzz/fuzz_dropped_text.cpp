// Text dropped, pasted or copied in: the web addresses in it.

#include "core/text/address_text.h"
#include "fuzz.h"

using namespace orvella;

ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const QString& address : addresses_in_text(fuzz::text(data, size)))
        fuzz::require(is_web_address(address), "every address found is a web address");
    return 0;
}
