#pragma once
// Live streams: telling one apart, the row's texts while it is recorded or waited for, and
// finishing what was recorded when the user stops it.

#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace orvella {

/// What an HLS playlist says about itself.
struct HlsPlaylistLook {
    bool master = false;   // it lists variants rather than segments
    bool ended = false;    // EXT-X-ENDLIST: no segment will be added
    QString first_variant; // a master's first variant, as written (possibly relative)
};

/// Reads an HLS playlist's text; nothing when it is not one (no "#EXTM3U" first).
std::optional<HlsPlaylistLook> hls_playlist_look(const QByteArray& text);

/// Whether the address is an HLS playlist that is still growing (a media playlist, or a master's
/// first variant, without an end marker). Only addresses whose path ends in ".m3u8" are fetched,
/// and only those the program may fetch at all (HTTPS, or loopback). Bounded by `timeout_ms`.
bool hls_address_is_live(const QString& url, int timeout_ms);

/// Whether the engine's report of an item ({"is_live", "live_status"}) names a stream live now.
bool engine_reports_live(const QJsonObject& report);

/// Seconds left of the engine's wait for a scheduled stream, from a line of its output
/// ("[wait] Waiting for 00:01:30 ...", "[wait] Remaining time until next attempt: 00:00:12");
/// nothing for other lines.
std::optional<int> engine_wait_seconds(const QString& line);

/// The partial files an interrupted engine left in `folder` (and its sub-folders): media under
/// a ".part" name or the engine's intermediate names, largest first.
QStringList recorded_parts(const QString& folder);

/// Copies the streams of a recording interrupted part-way into `target` (a finished container,
/// the index written), with `ffmpeg`. Throws ToolError when ffmpeg cannot read it.
void finish_recorded_file(const QString& ffmpeg, const QString& part, const QString& target);

/// Takes the sound of a finished recording into `target`, in the audio format its extension
/// names, as the engine's own audio extraction does: copied when the recording's sound already
/// is in that format's codec, else encoded at `bitrate` kbit/s. Throws ToolError when ffmpeg
/// cannot.
void extract_recorded_sound(const QString& ffmpeg, const QString& ffprobe, const QString& recording,
                            const QString& target, int bitrate);

/// The name a partial file gets once finished: ".part" and the engine's ".temp" taken off.
QString finished_name(const QString& part_name);

} // namespace orvella
