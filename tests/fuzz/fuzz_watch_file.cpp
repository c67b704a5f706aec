// The file of what the watch folders have converted.

#include <QFile>

#include "core/stores/watch_done.h"
#include "fuzz.h"

using namespace orvella;

// Loads the input as the watch store's file and asks it about one small file under two names, then
// requires that an add reported as successful can be found again.
ORVELLA_FUZZ_START

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::input_file(QStringLiteral("watch-done.json"), data, size);
    const QString song = fuzz::scratch().filePath(QStringLiteral("files/song.wav"));
    QFile file(song);
    // A failure here is one of the setup, not of the input, so it ends the whole run.
    if (!file.open(QIODevice::WriteOnly) || file.write("RIFF") != 4)
        abort();
    file.close();
    WatchDoneStore store(path);
    (void)store.contains(QStringLiteral("audio"), song);
    (void)store.contains(QStringLiteral("video"), song);
    if (store.add(QStringLiteral("audio"), song))
        fuzz::require(store.contains(QStringLiteral("audio"), song), "a file added is contained");
    return 0;
}
