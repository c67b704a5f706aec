// The loudnorm filter's measurement in FFmpeg's standard error, and the second pass built on it.

#include "core/convert/ffmpeg_utils.h"
#include "core/convert/loudness.h"
#include "fuzz.h"

using namespace orvella;

ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QMap<QString, QString> measured;
    try {
        measured = loudness_measurement(QString::fromLocal8Bit(fuzz::bytes(data, size)));
    } catch (const ToolError&) {
        return 0;
    }
    (void)levelling_name(levelling_for(measured, DEFAULT_LUFS));
    try {
        (void)loudnorm_second_pass(measured, DEFAULT_LUFS);
    } catch (const ToolError&) {
    }
    return 0;
}
