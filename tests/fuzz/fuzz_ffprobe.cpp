// ffprobe's JSON answer about a source.

#include "core/convert/ffmpeg_utils.h"
#include "fuzz.h"

using namespace orvella;

// Parses the input as ffprobe's answer and checks that subtitle streams and codecs come in equal
// number and that a duration, when present, is above zero.
ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MediaProbe probe = media_probe_from_json(fuzz::bytes(data, size));
    fuzz::require(probe.subtitle_streams.size() == probe.subtitle_codecs.size(),
                  "each subtitle stream has its codec");
    if (probe.duration)
        fuzz::require(*probe.duration > 0, "a duration is positive");
    return 0;
}
