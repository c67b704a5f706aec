// Web addresses and the playlist ids, hosts and names taken from them; the entries text of a
// playlist ("1-3,7").

#include <algorithm>

#include "core/engine/item_info.h"
#include "core/text/address_text.h"
#include "fuzz.h"

using namespace orvella;

// Runs each input as one string through the address helpers, where only a crash counts, then
// checks the entries parser by a round trip through its text form.
ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Invalid UTF-8 becomes replacement characters here, so the helpers get a valid string for any
    // bytes.
    const QString url = fuzz::text(data, size);
    (void)url_host(url);
    (void)is_playlist_url(url);
    (void)queue_display_line(url);
    (void)is_web_address(url);
    (void)failed_item_name(url);
    (void)quoted_literal(url);
    (void)left_chars(url, 20);
    const QList<int> entries = playlist_items_indices(url);
    for (const int entry : entries)
        fuzz::require(entry > 0, "entries count from one");
    // Sorting comes first because std::unique drops only neighbouring repeats: 3,1,3 becomes
    // 1,3,3, then 1,3.
    QList<int> distinct = entries;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // The unsorted list goes in, so order and repeats may be lost on the way, but no number.
    fuzz::require(playlist_items_indices(playlist_items_text(entries)) == distinct,
                  "the entries text of a choice gives the choice back");
    return 0;
}
