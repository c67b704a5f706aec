// The presets file: the store's own, and one the user imports.

#include "core/options/presets.h"
#include "fuzz.h"

using namespace orvella;

// Reads the input in two ways: as a store's own file, where each listed preset is looked up by
// name, and as a file imported into a second store.
ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::input_file(QStringLiteral("presets.json"), data, size);
    const QStringList pages = {QStringLiteral("downloader"), QStringLiteral("audio"),
                               QStringLiteral("video")};
    {
        const PresetStore store(path);
        for (const QString& page : pages) {
            for (const Preset& preset : store.list(page))
                (void)store.find(page, preset.name);
        }
    }
    // The second store is bound to another path than the file it imports.
    PresetStore other(fuzz::scratch().filePath(QStringLiteral("files/other.json")));
    QString error;
    (void)other.import_presets(path, QStringLiteral("audio"), &error);
    return 0;
}
