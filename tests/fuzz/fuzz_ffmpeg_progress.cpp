// FFmpeg's -progress lines (key=value) and the error text its runs end with.

#include <QStringList>

#include "core/convert/ffmpeg_utils.h"
#include "fuzz.h"

using namespace orvella;

ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = fuzz::text(data, size);
    const QStringList lines = input.split(QLatin1Char('\n'));
    for (const std::optional<double> duration :
         {std::optional<double>(12.5), std::optional<double>(0.001), std::optional<double>(),
          std::optional<double>(86400.0 * 30)}) {
        ProgressParser parser(duration, 10, 90);
        double now = 0;
        for (const QString& line : lines) {
            now += 0.25;
            if (const std::optional<int> percent = parser.feed(line, now))
                // Below the floor before the start, never above the ceiling.
                fuzz::require(*percent >= 10 - 80 && *percent <= 90, "a percentage stays within its range");
        }
    }
    (void)first_error_line(input);
    return 0;
}
