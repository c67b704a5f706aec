// The engine's output as it streams in: progress, saved-file and aria2c lines on standard output,
// post-processor events without line ends on standard error.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/engine/engine.h"
#include "core/engine/engine_worker.h"
#include "core/stores/download_queue.h"
#include "fuzz.h"

using namespace orvella;

ORVELLA_FUZZ_START

namespace {

void use_event(const QJsonObject& event) {
    (void)download_percent(event);
    (void)item_percent(event);
    (void)download_detail(event);
    (void)playlist_entry_text(event);
    (void)postprocessor_phase(event.value(QStringLiteral("postprocessor")).toString());
    (void)download_status_line(QStringLiteral("2/5"), download_percent(event).value_or(0),
                               event.value(QStringLiteral("speed")));
}

// As the engine's reader takes each line.
void use_line(const QByteArray& line) {
    static const QByteArray marker = ENGINE_PROGRESS_MARKER.toUtf8();
    static const QByteArray saved_marker = ENGINE_SAVED_MARKER.toUtf8();
    if (line.startsWith(saved_marker)) {
        const QJsonDocument path = QJsonDocument::fromJson("[" + line.mid(saved_marker.size()) + "]");
        (void)path.array().at(0).toString();
    } else if (line.startsWith(marker)) {
        const QJsonDocument doc = QJsonDocument::fromJson(line.mid(marker.size()));
        if (doc.isObject())
            use_event(progress_event(doc.object()));
    } else if (line.startsWith("[#")) {
        if (const auto event = aria2c_progress_event(line))
            use_event(*event);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    for (const QByteArray& line : input.split('\n'))
        use_line(line);

    // Standard error in pieces of a size the input chooses, with a small bound on what is kept.
    static const QByteArray marker = ENGINE_PROGRESS_MARKER.toUtf8();
    const qsizetype piece = input.isEmpty() ? 1 : 1 + static_cast<unsigned char>(input.at(0)) % 61;
    constexpr qsizetype kept = 4096;
    QByteArray pending;
    for (qsizetype at = 0; at < input.size(); at += piece) {
        for (const QByteArray& event : take_marker_events(pending, input.mid(at, piece), marker, kept)) {
            fuzz::require(event.startsWith(marker), "a marker event starts with the marker");
            use_line(event);
        }
        fuzz::require(pending.size() <= kept, "what is kept of standard error stays bounded");
    }
    return 0;
}
