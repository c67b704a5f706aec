/*
 * Answers whether an HLS address is still being recorded, reads the engine's wait lines, and turns
 * the partial files of a stopped recording into finished ones. hls_address_is_live fetches a
 * playlist and leaves the reading of its text to hls_playlist_look. For a stopped recording,
 * recorded_parts lists the candidates, finish_recorded_file copies one into a proper container,
 * and extract_recorded_sound works on such a finished recording. Nothing is remembered between
 * calls. The questions answer with false or nothing on failure, while the two ffmpeg steps throw
 * ToolError.
 */
#include "core/engine/live_stream.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "core/convert/audio_formats.h"
#include "core/convert/commands.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/platform/http.h"
#include "core/platform/process.h"
#include "core/stores/download_queue.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {

constexpr qint64 PLAYLIST_LIMIT = 4 * 1024 * 1024; // bytes of a playlist we read at most
constexpr int FINISH_TIMEOUT_MS = 10 * 60 * 1000;  // copying the streams of a long recording
constexpr int ENCODE_TIMEOUT_MS = 60 * 60 * 1000;  // encoding the sound of a long one
constexpr int PROBE_TIMEOUT_MS = 60 * 1000;

} // namespace

std::optional<HlsPlaylistLook> hls_playlist_look(const QByteArray& text) {
    QByteArray body = text;
    // A UTF-8 byte order mark is no white space, so trimmed() would leave it and the "#EXTM3U"
    // test below would fail.
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.mid(3);
    if (!body.trimmed().startsWith("#EXTM3U"))
        return std::nullopt;
    HlsPlaylistLook look;
    // Set by a "#EXT-X-STREAM-INF" line and cleared by the next line that is neither blank nor a
    // tag, which is that variant's address. Segment addresses in a media playlist are therefore
    // never taken for variants.
    bool variant_next = false;
    for (const QByteArray& raw : body.split('\n')) {
        // Trimming also takes off the "\r" of playlists with CRLF line ends.
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#EXT-X-STREAM-INF")) {
            look.master = true;
            variant_next = true;
        } else if (line.startsWith("#EXT-X-ENDLIST")) {
            look.ended = true;
        } else if (!line.isEmpty() && !line.startsWith('#') && variant_next) {
            // Later variants are passed over, but the loop runs on, so tags further down still
            // count.
            if (look.first_variant.isEmpty())
                look.first_variant = QString::fromUtf8(line);
            variant_next = false;
        }
    }
    return look;
}

bool hls_address_is_live(const QString& url, int timeout_ms) {
    QUrl address(url);
    // Two rounds are enough for a master and its media playlist: round 0 reads the master and
    // moves to its first variant, round 1 answers from that variant's end marker. A master that
    // leads to another master runs out of rounds and counts as not live.
    for (int hop = 0; hop < 2; ++hop) {
        // Checked again in round 1, because a master may name a variant on another host or with
        // another scheme. path() leaves out the query, so "list.m3u8?id=1" passes.
        if (!address.isValid() || !address.path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive) ||
            !is_trusted_download_address(address))
            return false;
        const auto text = http_get(address, timeout_ms, nullptr, PLAYLIST_LIMIT);
        if (!text)
            return false;
        const auto look = hls_playlist_look(*text);
        if (!look)
            return false;
        if (!look->master)
            return !look->ended;
        if (look->first_variant.isEmpty())
            return false;
        // A relative variant is taken from the master's folder: "720/index.m3u8" in
        // "/live/master.m3u8" becomes "/live/720/index.m3u8". An absolute one replaces the
        // address.
        address = address.resolved(QUrl(look->first_variant));
    }
    return false;
}

// Either field is enough. A missing key reads as false or as an empty string, so an empty report
// is not live.
bool engine_reports_live(const QJsonObject& report) {
    return report.value(QStringLiteral("is_live")).toBool() ||
           report.value(QStringLiteral("live_status")).toString() == QLatin1String("is_live");
}

std::optional<int> engine_wait_seconds(const QString& line) {
    // Colour codes of a terminal, if the engine added any.
    static const QRegularExpression escapes(QStringLiteral("\\x1b\\[[0-9;]*m"));
    // The hours are optional: "01:30" first tries 01 as hours, finds no second colon and falls
    // back to minutes and seconds.
    static const QRegularExpression wait(
        QStringLiteral("\\[wait\\] (?:Waiting for|Remaining time until next attempt:)\\s*"
                       "(?:(\\d+):)?(\\d{1,2}):(\\d{2})"));
    const auto m = wait.match(QString(line).remove(escapes));
    if (!m.hasMatch())
        return std::nullopt;
    // An absent hours group is empty text, which toInt() reads as 0. "00:01:30" gives 0 + 60 + 30
    // = 90.
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
}

QString finished_name(const QString& part_name) {
    QString name = part_name;
    // ".part" has to go first, since the pattern below is tied to the end of the name:
    // "title.f137.mp4.part" becomes "title.f137.mp4" and then "title.mp4".
    if (name.endsWith(QLatin1String(".part")))
        name.chop(5);
    // The engine's intermediate names: "title.temp.mp4", "title.f137.mp4".
    static const QRegularExpression intermediate(QStringLiteral("\\.(?:temp|f[0-9A-Za-z_-]+)(\\.[^.]+)$"));
    // Only the last extension is put back, so a name without such a middle part comes out
    // unchanged.
    name.replace(intermediate, QStringLiteral("\\1"));
    return name;
}

QStringList recorded_parts(const QString& folder) {
    QList<QFileInfo> found;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = info.fileName();
        // The engine's own bookkeeping and the lock of the folder are no recording.
        if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1String(".ytdl")) ||
            name.endsWith(QLatin1String(".json")) || name.endsWith(QLatin1String(".lock")) ||
            name.contains(QLatin1String(".part-Frag")) || info.size() == 0)
            continue;
        found << info;
    }
    // Callers can take the first path as the longest piece of media by size; the order of files of
    // equal size is not fixed.
    std::sort(found.begin(), found.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.size() > b.size(); });
    QStringList paths;
    for (const QFileInfo& info : std::as_const(found))
        paths << info.absoluteFilePath();
    return paths;
}

// Streams are copied and not encoded, so this is limited by reading and writing rather than by the
// processor. "-map 0" takes every stream of the part, where ffmpeg would by default pick one of
// each kind, and "-y" replaces a target that already exists.
void finish_recorded_file(const QString& ffmpeg, const QString& part, const QString& target) {
    const QString ext = QFileInfo(target).suffix().toLower();
    QStringList args = {QStringLiteral("-hide_banner"),
                        QStringLiteral("-nostdin"),
                        QStringLiteral("-y"),
                        QStringLiteral("-i"),
                        part,
                        QStringLiteral("-map"),
                        QStringLiteral("0"),
                        QStringLiteral("-c"),
                        QStringLiteral("copy")};
    // Moves the index to the front of the file, so that playback can begin before the whole file
    // is read. The flag belongs to the MP4 family of containers.
    if (ext == QLatin1String("mp4") || ext == QLatin1String("m4a"))
        args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    args << target;
    const CapturedRun run = run_captured(ffmpeg, args, FINISH_TIMEOUT_MS);
    // The exit code alone is not relied on: the target must also exist as a file.
    if (run.crashed || run.exit_code != 0 || !QFileInfo(target).isFile())
        throw ToolError(
            QCoreApplication::translate("orvella::DownloadWorker", "The recording could not be finished: %1")
                .arg(first_error_line(QString::fromUtf8(run.err))));
}

void extract_recorded_sound(const QString& ffmpeg, const QString& ffprobe, const QString& recording,
                            const QString& target, int bitrate) {
    const QString fmt = QFileInfo(target).suffix().toLower();
    const AudioFormat* format = audio_format(fmt);
    // Prints nothing but the codec name of the first audio stream, such as "aac". A recording
    // without sound can still end with exit code 0, so empty output is tested as well.
    const CapturedRun look = run_captured(
        ffprobe,
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
         QStringLiteral("a:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name"),
         QStringLiteral("-of"), QStringLiteral("csv=p=0"), recording},
        PROBE_TIMEOUT_MS);
    const QString codec = QString::fromUtf8(look.out).trimmed();
    if (look.crashed || look.exit_code != 0 || codec.isEmpty())
        throw ToolError(
            QCoreApplication::translate("orvella::DownloadWorker", "The recording has no sound to keep."));
    // "0:a:0" is the same stream that was probed above, so the choice between copying and encoding
    // fits what is written.
    QStringList args = {QStringLiteral("-hide_banner"),
                        QStringLiteral("-nostdin"),
                        QStringLiteral("-y"),
                        QStringLiteral("-i"),
                        recording,
                        QStringLiteral("-map"),
                        QStringLiteral("0:a:0"),
                        QStringLiteral("-vn"),
                        QStringLiteral("-sn"),
                        QStringLiteral("-dn")};
    // Sound already in the format's codec is kept as it is, as the engine keeps it.
    const bool same = format && (codec == format->engine_codec || codec == format->encoder);
    // An extension that audio_format does not know leaves `format` null and always goes to the
    // encoding branch.
    if (same) {
        args << QStringLiteral("-c:a") << QStringLiteral("copy");
    } else {
        ConvertOptions options;
        options.bitrate = bitrate;
        args << audio_codec_args(fmt, options) << audio_sample_rate_args(fmt, options);
    }
    // The container's arguments are needed for copied and encoded sound alike.
    if (format)
        args << format->muxer_args;
    if (fmt == QLatin1String("m4a"))
        args << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    args << target;
    // Copying gets ten minutes and encoding an hour.
    const CapturedRun run = run_captured(ffmpeg, args, same ? FINISH_TIMEOUT_MS : ENCODE_TIMEOUT_MS);
    if (run.crashed || run.exit_code != 0 || !QFileInfo(target).isFile())
        throw ToolError(QCoreApplication::translate("orvella::DownloadWorker",
                                                    "The sound of the recording could not be saved: %1")
                            .arg(first_error_line(QString::fromUtf8(run.err))));
}

} // namespace orvella
