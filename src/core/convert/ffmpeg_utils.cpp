/*
 * Runs ffmpeg and ffprobe as child processes and turns what they print into stream facts, loudness
 * figures, progress percentages and verdicts on finished files. For a conversion,
 * resolve_output_path() picks a free name, reserve_temp_output() a hidden one beside it for ffmpeg
 * to write to, and commit_output() renames the result. For a finished file, read_saved_file()
 * gathers the facts and saved_file_problem() judges them. The plain probes answer failure with an
 * empty result, while the loudness scan and the conversion throw. Both of those block their
 * thread, hand a process handle to their owner and poll a cancel flag.
 */
#include "core/convert/ffmpeg_utils.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include "core/platform/environment.h"
#include "core/platform/leftovers.h"
#include "core/text/cleaner.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {

// The first three are milliseconds for process waits; the report interval is in seconds, like the
// `now` that ProgressParser::feed() receives. The loudness limit is ten times that of a header
// probe because the scan decodes the whole file.
constexpr int DURATION_PROBE_LIMIT_MS = 30'000;
constexpr int LOUDNESS_PROBE_LIMIT_MS = 300'000;
constexpr int EXIT_GRACE_MS = 5'000;
constexpr double REPORT_INTERVAL_S = 0.2;

// The last `count` characters, never starting inside a surrogate pair.
QString tail(const QString& text, qsizetype count) {
    if (text.size() <= count)
        return text;
    QString part = text.right(count);
    // `count` is in UTF-16 units, so a cut through the middle of a pair leaves a lone low half in
    // front. Dropping it makes the result one unit shorter than asked.
    if (!part.isEmpty() && part.front().isLowSurrogate())
        part.remove(0, 1);
    return part;
}

QString exe_name(const QString& name) {
#if defined(Q_OS_WIN)
    return name + QStringLiteral(".exe");
#else
    return name;
#endif
}

} // namespace

// The order is the order of preference, since find_binary() takes the first hit. The folder beside
// the executable is added only if the packaged one is not already the same path. The folders need
// not exist; find_binary() tests the files in them.
QStringList binary_search_dirs() {
    QStringList dirs;
    if (is_packaged_run())
        dirs << app_resource_dir() + QStringLiteral("/bin");
    const QString exe = executable_path();
    if (!exe.isEmpty()) {
        const QString beside = QFileInfo(exe).absolutePath() + QStringLiteral("/bin");
        if (!dirs.contains(beside))
            dirs << beside;
    }
    // Where the application installs a standalone engine for the user.
    dirs << user_bin_dir();
    return dirs;
}

// Looks through the application's own folders before the system's PATH, so a binary shipped or
// installed there wins over a system one. It never returns an empty string: a binary found nowhere
// throws NotFoundError.
QString find_binary(const QString& name) {
    const QString file = exe_name(name);
    for (const QString& dir : binary_search_dirs()) {
        const QString candidate = dir + QLatin1Char('/') + file;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    // Takes the bare name, not `file`, because findExecutable() tries the executable suffixes
    // itself on Windows.
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    if (name == QLatin1String("ffmpeg"))
        throw NotFoundError(
            QCoreApplication::translate("orvella::FfmpegUtils",
                                        "%1 not found. Install it with: sudo apt install ffmpeg")
                .arg(name));
    throw NotFoundError(QCoreApplication::translate("orvella::FfmpegUtils", "%1 not found.").arg(name));
}

QString find_ffmpeg() {
    return find_binary(QStringLiteral("ffmpeg"));
}

QString find_ffprobe() {
    return find_binary(QStringLiteral("ffprobe"));
}

// Asks for the duration with neither key nor section wrapper, so the whole output is one number in
// seconds. A crash, a failing exit code or text such as "N/A" gives nullopt. Qt also parses "nan"
// and "inf" as numbers, which is why the value must be finite as well as above zero.
std::optional<double> probe_duration(const QString& ffprobe, const QString& src) {
    const CapturedRun run =
        run_captured(ffprobe,
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                      QStringLiteral("format=duration"), QStringLiteral("-of"),
                      QStringLiteral("default=noprint_wrappers=1:nokey=1"), src},
                     DURATION_PROBE_LIMIT_MS);
    if (run.crashed || run.exit_code != 0)
        return std::nullopt;
    bool ok = false;
    const double value = QString::fromLocal8Bit(run.out).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// One ffprobe run fetches each field that media_probe_from_json() reads, so a field newly read
// there must also be added to the entries here. A failed run yields a default MediaProbe, which a
// caller cannot tell from a file about which nothing is known.
MediaProbe probe_media(const QString& ffprobe, const QString& src) {
    const CapturedRun run = run_captured(
        ffprobe,
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
         QStringLiteral("format=duration:format_tags:stream=index,codec_type,codec_name,sample_rate:"
                        "stream_tags:stream_disposition=attached_pic"),
         QStringLiteral("-of"), QStringLiteral("json"), src},
        DURATION_PROBE_LIMIT_MS);
    if (run.crashed || run.exit_code != 0)
        return {};
    return media_probe_from_json(run.out);
}

// Text that is not valid JSON parses to an empty object, so it ends in a default result rather
// than an error. ffprobe writes durations and sample rates as strings but stream indexes and
// disposition flags as numbers, hence the two ways of reading them.
MediaProbe media_probe_from_json(const QByteArray& json) {
    MediaProbe info;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    bool ok = false;
    const double seconds = format.value(QStringLiteral("duration")).toString().toDouble(&ok);
    if (ok && std::isfinite(seconds) && seconds > 0)
        info.duration = seconds;

    static const QStringList tag_keys = {
        QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album"),  QStringLiteral("track"),
        QStringLiteral("date"),  QStringLiteral("genre"),  QStringLiteral("comment")};
    // Keys are compared in lower case, so "TITLE" counts as "title". A technical tag such as
    // "encoder" is not in the list and does not make a stream count as tagged.
    const auto has_tags = [](const QJsonObject& tags) {
        for (auto it = tags.begin(); it != tags.end(); ++it) {
            if (tag_keys.contains(it.key().toLower()))
                return true;
        }
        return false;
    };
    // Codecs whose subtitles are text. Picture subtitles such as "hdmv_pgs_subtitle" are missing
    // here on purpose: they are still listed in `subtitle_streams`, but not in
    // `text_subtitle_streams`.
    static const QStringList text_subtitles = {QStringLiteral("subrip"),   QStringLiteral("ass"),
                                               QStringLiteral("ssa"),      QStringLiteral("mov_text"),
                                               QStringLiteral("webvtt"),   QStringLiteral("text"),
                                               QStringLiteral("microdvd"), QStringLiteral("subviewer")};
    bool first_audio = true;
    for (const QJsonValue value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        const QString codec = stream.value(QStringLiteral("codec_name")).toString();
        // Zero is a valid stream index, so a missing one has to become -1 to be told apart and
        // skipped.
        const int index = stream.value(QStringLiteral("index")).toInt(-1);
        if (index < 0)
            continue;
        if (type == QLatin1String("audio") && first_audio) {
            // Cleared even when this stream has no usable rate, so the rate and the tags come from
            // the first audio stream or from none, never mixed from two.
            first_audio = false;
            const int rate = stream.value(QStringLiteral("sample_rate")).toString().toInt();
            if (rate > 0)
                info.sample_rate = rate;
            // True only when the container has none of the known tags and the first audio stream
            // has at least one, as with Ogg files, whose comments belong to the stream. Tags in
            // both places count as the container's.
            info.tags_on_audio_stream = !has_tags(format.value(QStringLiteral("tags")).toObject()) &&
                                        has_tags(stream.value(QStringLiteral("tags")).toObject());
        } else if (type == QLatin1String("video") && !info.cover_stream &&
                   stream.value(QStringLiteral("disposition"))
                           .toObject()
                           .value(QStringLiteral("attached_pic"))
                           .toInt() == 1) {
            info.cover_stream = index;
            info.cover_codec = codec;
        } else if (type == QLatin1String("subtitle")) {
            // `subtitle_streams` and `subtitle_codecs` grow together, so equal positions describe
            // the same stream. `text_subtitle_streams` holds stream indexes, not positions: with
            // subrip at 2, hdmv_pgs_subtitle at 3 and ass at 4, the lists are 2, 3, 4 and 2, 4.
            info.subtitle_streams << index;
            info.subtitle_codecs << codec;
            if (text_subtitles.contains(codec))
                info.text_subtitle_streams << index;
        }
    }
    return info;
}

namespace {

constexpr double TAIL_SECONDS = 3.0;
constexpr int TAIL_DECODE_LIMIT_MS = 120'000;

// A file cut short can keep a whole header (an index at the front, a Matroska header) that
// promises the full length: decoding its last seconds shows what is really there. One decoding
// thread: a check never takes more than one core from the other downloads.
std::optional<QString> tail_problem(const QString& ffmpeg, const QString& path, double tail_seconds) {
    // Options before `-i` apply to the input and those after it to the output, which is why
    // `-threads 1` appears twice. `-sseof` takes a negative offset from the end of the file.
    // Progress goes to standard output, so standard error holds nothing but messages for
    // first_error_line().
    const CapturedRun run = run_captured(ffmpeg,
                                         {QStringLiteral("-hide_banner"),
                                          QStringLiteral("-nostdin"),
                                          QStringLiteral("-v"),
                                          QStringLiteral("error"),
                                          QStringLiteral("-threads"),
                                          QStringLiteral("1"),
                                          QStringLiteral("-sseof"),
                                          QStringLiteral("-%1").arg(float_text(tail_seconds)),
                                          QStringLiteral("-i"),
                                          path,
                                          QStringLiteral("-filter_threads"),
                                          QStringLiteral("1"),
                                          QStringLiteral("-threads"),
                                          QStringLiteral("1"),
                                          QStringLiteral("-f"),
                                          QStringLiteral("null"),
                                          QStringLiteral("-progress"),
                                          QStringLiteral("pipe:1"),
                                          QStringLiteral("-nostats"),
                                          QStringLiteral("-")},
                                         TAIL_DECODE_LIMIT_MS);
    // The exit code alone does not settle it, because ffmpeg can end normally after finding
    // nothing to decode. The furthest time reported must reach half of the requested tail: 1.5 s
    // of 3 s. The pattern accepts digits only, so "N/A" and negative times leave `decoded` as it
    // was.
    double decoded = 0;
    static const QRegularExpression out_time(QStringLiteral("^out_time_us=([0-9]+)\\s*$"),
                                             QRegularExpression::MultilineOption);
    for (auto it = out_time.globalMatch(QString::fromUtf8(run.out)); it.hasNext();)
        decoded = std::max(decoded, it.next().captured(1).toDouble() / 1e6);
    if (run.crashed || run.exit_code != 0 || decoded < tail_seconds / 2) {
        const QString detail = first_error_line(QString::fromUtf8(run.err));
        return detail.isEmpty()
                   ? QCoreApplication::translate("orvella::FfmpegUtils", "its last seconds cannot be decoded")
                   : QCoreApplication::translate("orvella::FfmpegUtils",
                                                 "its last seconds cannot be decoded: %1")
                         .arg(detail);
    }
    return std::nullopt;
}

// ffprobe lists cover art as a video stream. Without this test, a music file with a cover would
// pass for a video.
bool is_cover(const QJsonObject& stream) {
    return stream.value(QStringLiteral("disposition"))
               .toObject()
               .value(QStringLiteral("attached_pic"))
               .toInt() == 1;
}

// Reads a number that ffprobe wrote as a string; a missing key and a bare JSON number both give
// nullopt. Zero and negative values are kept, as timestamps may be either, so a caller that needs
// a positive value tests for it.
std::optional<double> number_field(const QJsonObject& object, const QString& key) {
    bool ok = false;
    const double value = object.value(key).toString().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Whether the end of the file, as the probe read it from the last key frame on, reaches the
// length its header gives and its sound decodes to there. A cut file has no packets at its
// end; one whose end was never written (a preallocated file) has packets of zeros, which the
// audio decoder rejects. Without sound to decode, or when the reading stopped short, this proves
// nothing and the last seconds are decoded instead.
bool end_is_whole(const QJsonObject& root, double tolerance) {
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    const auto duration = number_field(format, QStringLiteral("duration"));
    if (!duration)
        return false;
    const double end = number_field(format, QStringLiteral("start_time")).value_or(0) + *duration;
    struct Reach {
        bool audio = false;
        bool key = false; // a key frame among the packets read
        std::optional<double> packets;
        std::optional<double> frames;
    };
    QMap<int, Reach> reach;
    for (const QJsonValue value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        // Only sound and real video get an entry in `reach`. Packets of covers, subtitles and data
        // find none below and are skipped.
        if ((type == QLatin1String("video") && !is_cover(stream)) || type == QLatin1String("audio"))
            reach[stream.value(QStringLiteral("index")).toInt(-1)].audio = type == QLatin1String("audio");
    }
    // Keeps the largest time instead of the last one seen, because packets come in decoding order
    // and their presentation times can step back when a video has B-frames.
    const auto later = [](std::optional<double>& so_far, double value) {
        so_far = so_far ? std::max(*so_far, value) : value;
    };
    for (const QJsonValue value : root.value(QStringLiteral("packets_and_frames")).toArray()) {
        const QJsonObject item = value.toObject();
        const auto found = reach.find(item.value(QStringLiteral("stream_index")).toInt(-1));
        if (found == reach.end())
            continue;
        if (item.value(QStringLiteral("type")).toString() == QLatin1String("packet")) {
            // A packet reaches to its start plus its duration, and a missing duration counts as
            // zero. One without a timestamp adds no reach, but its key flag still counts.
            if (const auto pts = number_field(item, QStringLiteral("pts_time")))
                later(found->packets, *pts + number_field(item, QStringLiteral("duration_time")).value_or(0));
            found->key =
                found->key || item.value(QStringLiteral("flags")).toString().startsWith(QLatin1Char('K'));
        } else if (const auto at = number_field(item, QStringLiteral("best_effort_timestamp_time"))) {
            later(found->frames, *at + number_field(item, QStringLiteral("pkt_duration_time")).value_or(0));
        }
    }
    std::optional<double> last;
    bool sound = false;
    // Each stream is judged against its own packets. With a tolerance of 1.5 s and sound packets
    // up to 60 s, decoded sound must reach 58.5 s. Video needs just one decoded frame, and only if
    // a key frame was among its packets, since the other frames are not decoded. A stream with no
    // packets here is passed over.
    for (const Reach& stream : std::as_const(reach)) {
        if (!stream.packets)
            continue;
        // Each stream read at the end decodes there (video: its key frame, when one was read; a
        // seek by time in a transport stream can land after it).
        if (stream.audio ? !stream.frames || *stream.frames < *stream.packets - tolerance
                         : stream.key && !stream.frames)
            return false;
        sound = sound || stream.audio;
        later(last, *stream.packets);
    }
    // False means "not proven", not "broken": read_saved_file() then lets tail_problem() decide.
    // At least one audio stream must have been read, and the furthest packet of any stream must
    // come within the tolerance of the end.
    return sound && last && *last >= end - tolerance;
}

} // namespace

// Collects everything saved_file_problem() needs, so that judging the file later runs no process.
// Size and time are taken before ffprobe starts, so a change made to either during the reading
// shows in describes(). An empty `ffmpeg` limits the work to the header and leaves `end_problem`
// unset.
SavedFileReading read_saved_file(const QString& ffprobe, const QString& ffmpeg, const QString& path) {
    SavedFileReading reading;
    const QFileInfo info(path);
    // A size of -1 stands for a missing path or one that is no regular file. Together with an
    // empty file it leaves just below, before any process is started.
    reading.size = info.isFile() ? info.size() : -1;
    reading.modified_ms = info.lastModified().toMSecsSinceEpoch();
    reading.ffmpeg = ffmpeg;
    if (reading.size <= 0)
        return reading;
    const QString entries =
        QStringLiteral("format=duration:stream=index,codec_type:stream_disposition=attached_pic");
    // With a decoder at hand, the same run also reads the file from its last key frame to its end
    // (a seek far past any length lands there), decoding the sound and the video's key frame only:
    // most files are then checked by this one run. A bounded number of packets, should a seek
    // land at the start.
    QStringList args{QStringLiteral("-v"), QStringLiteral("error")};
    if (!ffmpeg.isEmpty())
        args << QStringLiteral("-threads") << QStringLiteral("1") << QStringLiteral("-skip_frame:v")
             << QStringLiteral("nokey") << QStringLiteral("-read_intervals")
             << QStringLiteral("99999999%+#3000") << QStringLiteral("-show_entries")
             << entries + QStringLiteral(",start_time:packet=stream_index,pts_time,duration_time,flags:"
                                         "frame=stream_index,best_effort_timestamp_time,pkt_duration_time");
    else
        args << QStringLiteral("-show_entries") << entries;
    args << QStringLiteral("-of") << QStringLiteral("json") << path;
    // With a decoder the run also decodes the end of the file, so it gets the longer limit of the
    // tail check rather than that of a header probe.
    CapturedRun run =
        run_captured(ffprobe, args, ffmpeg.isEmpty() ? DURATION_PROBE_LIMIT_MS : TAIL_DECODE_LIMIT_MS);
    QJsonObject root = QJsonDocument::fromJson(run.out).object();
    if (!ffmpeg.isEmpty() &&
        (run.crashed || run.exit_code != 0 || root.value(QStringLiteral("streams")).toArray().isEmpty())) {
        // A reading that failed at the end says nothing of the header: ask for that alone.
        run = run_captured(ffprobe,
                           {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                            entries, QStringLiteral("-of"), QStringLiteral("json"), path},
                           DURATION_PROBE_LIMIT_MS);
        // This result has no packets or frames, so end_is_whole() will answer false and
        // tail_problem() will decode the end instead.
        root = QJsonDocument::fromJson(run.out).object();
    }
    // A normal exit is not enough: ffprobe must also have listed at least one stream.
    reading.readable =
        !run.crashed && run.exit_code == 0 && !root.value(QStringLiteral("streams")).toArray().isEmpty();
    if (!reading.readable)
        return reading;
    // The end is checked only with a decoder and a known length above zero; otherwise
    // `end_problem` stays unset. A file of 60 s is checked over its last 3 s with a tolerance of
    // 1.5 s, one of 2 s over its whole length with a tolerance of 1 s.
    if (const auto seconds =
            number_field(root.value(QStringLiteral("format")).toObject(), QStringLiteral("duration"));
        !ffmpeg.isEmpty() && seconds && *seconds > 0) {
        // The same allowance as the decoding: half of the last seconds.
        const double tail_seconds = std::min(*seconds, TAIL_SECONDS);
        if (!end_is_whole(root, tail_seconds / 2))
            reading.end_problem = tail_problem(ffmpeg, path, tail_seconds);
    }
    // The list can hold thousands of entries and has served its purpose in end_is_whole(). The
    // judgement later needs only the format and the streams.
    root.remove(QStringLiteral("packets_and_frames"));
    reading.probe = root;
    return reading;
}

// Recognises the file by size and modification time, without reading its content. A path that is
// gone or no longer a regular file gives false.
bool SavedFileReading::describes(const QString& path) const {
    const QFileInfo info(path);
    return info.isFile() && info.size() == size && info.lastModified().toMSecsSinceEpoch() == modified_ms;
}

// Returns the first reason found against the file, or nullopt if there is none. Existence, type,
// size and age are looked up afresh on disk, while streams, length and end come from `reading`,
// which therefore has to belong to the same path. The checks on disk stay ahead of the one for
// `readable`, so that a missing file is reported as missing and not as unreadable.
std::optional<QString> saved_file_problem(const SavedFileReading& reading, const QString& path,
                                          const SavedFileExpectation& expected) {
    const QFileInfo info(path);
    if (!info.exists())
        return QCoreApplication::translate("orvella::FfmpegUtils", "it is missing");
    if (!info.isFile())
        return QCoreApplication::translate("orvella::FfmpegUtils", "it is not a regular file");
    if (info.size() == 0)
        return QCoreApplication::translate("orvella::FfmpegUtils", "it is empty");
    // One second of slack for file systems that keep coarse times.
    const double mtime = static_cast<double>(info.lastModified().toMSecsSinceEpoch()) / 1000.0;
    // `written_after` is in seconds since the epoch, hence the division above. With a value of
    // 1000.0, a file time of 999.2 passes and one of 998.9 does not.
    if (mtime < expected.written_after - 1.0)
        return QCoreApplication::translate("orvella::FfmpegUtils", "it was not written by this download");
    if (!reading.readable)
        return QCoreApplication::translate("orvella::FfmpegUtils", "ffprobe cannot read it");
    bool video = false;
    bool audio = false;
    for (const QJsonValue value : reading.probe.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        video = video || (type == QLatin1String("video") && !is_cover(stream));
        audio = audio || type == QLatin1String("audio");
    }
    // Only what was expected has to be present; a further stream is no problem.
    if (expected.video && !video)
        return QCoreApplication::translate("orvella::FfmpegUtils", "no video stream");
    if (expected.audio && !audio)
        return QCoreApplication::translate("orvella::FfmpegUtils", "no audio stream");
    if (expected.duration && *expected.duration > 0) {
        const auto seconds = number_field(reading.probe.value(QStringLiteral("format")).toObject(),
                                          QStringLiteral("duration"));
        if (!seconds)
            return QCoreApplication::translate("orvella::FfmpegUtils", "its length cannot be read");
        // Allows 2 percent of the expected length but at least 1.5 s, in both directions. For 60
        // s, 2 percent would be 1.2 s, so 1.5 s applies; for 200 s it is 4 s. The two meet at 75
        // s.
        const double allowed = std::max(0.02 * *expected.duration, 1.5);
        if (std::abs(*seconds - *expected.duration) > allowed)
            return QCoreApplication::translate("orvella::FfmpegUtils", "it lasts %1 s of %2 s")
                .arg(fixed_text(*seconds, 1), fixed_text(*expected.duration, 1));
    }
    // `end_problem` can only be set in a reading that was itself made with a decoder, so a caller
    // that expects this check must also have passed ffmpeg to read_saved_file().
    if (!expected.ffmpeg.isEmpty())
        return reading.end_problem;
    return std::nullopt;
}

// Reads and judges in one go. The early conditions repeat those the other overload tests before it
// looks at `readable`, which is why an empty reading is enough there. If one side changes, the
// other must follow, or a file could be judged by a reading that was never made.
std::optional<QString> saved_file_problem(const QString& ffprobe, const QString& path,
                                          const SavedFileExpectation& expected) {
    const QFileInfo info(path);
    // Nothing to read in what is missing, empty or older than the download: the judgement says so.
    if (!info.isFile() || info.size() == 0 ||
        static_cast<double>(info.lastModified().toMSecsSinceEpoch()) / 1000.0 < expected.written_after - 1.0)
        return saved_file_problem(SavedFileReading{}, path, expected);
    return saved_file_problem(read_saved_file(ffprobe, expected.ffmpeg, path), path, expected);
}

// Measures without writing audio: the loudnorm filter analyses the sound, the null output discards
// it, and the figures are printed as a JSON block at the end. The filter prints that block at the
// info log level, so lowering ffmpeg's verbosity here would lose the result.
QStringList loudness_probe_args(const QString& src, double default_lufs, double default_true_peak,
                                double default_lra) {
    const QString filter =
        QStringLiteral("loudnorm=I=%1:TP=%2:LRA=%3:print_format=json")
            .arg(float_text(default_lufs), float_text(default_true_peak), float_text(default_lra));
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-nostats"),
            QStringLiteral("-i"),
            src,
            QStringLiteral("-af"),
            filter,
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

// Blocks until the scan ends, is cancelled or reaches its limit; these last two throw RunFailure
// and TimeoutError. The exit code is not looked at: if ffmpeg fails before printing its figures,
// loudness_measurement() finds no block and throws with the end of the error output.
QMap<QString, QString> probe_loudness(const QString& ffmpeg, const QString& src, double default_lufs,
                                      double default_true_peak, double default_lra,
                                      const ChildControl& control) {
    const auto cancelled = [&control] { return control.cancelled && control.cancelled(); };
    // The measurement comes on standard error; a file keeps the pipe from ever filling up.
    QTemporaryFile err_file(QDir::tempPath() + QLatin1Char('/') + temp_prefix(QStringLiteral("loudness")) +
                            QStringLiteral("XXXXXX.log"));
    if (!err_file.open())
        throw ToolError(
            QCoreApplication::translate("orvella::FfmpegUtils", "Cannot create a temporary file: %1")
                .arg(err_file.errorString()));
    QProcess process;
    process.setProgram(ffmpeg);
    process.setArguments(loudness_probe_args(src, default_lufs, default_true_peak, default_lra));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(err_file.fileName());
    // Contained like every child: its own group, ended with the program.
    contain_child(process);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw StartError(ffmpeg + QStringLiteral(": ") + process.errorString());
    child_started(process);
    // The process id exists only once the start has succeeded, so the handle cannot be made
    // earlier. It is shared because the owner keeps a copy through which it can end the child from
    // another thread.
    auto handle = std::make_shared<ProcessHandle>(process.processId(), true);
    if (control.set_process)
        control.set_process(handle);

    QElapsedTimer clock;
    clock.start();
    bool timed_out = false;
    // The owner's cancel() ends the child through the handle; the flag is also looked at here.
    while (!process.waitForFinished(100)) {
        // A cancelled child is first asked to end and killed after five seconds. The wait without
        // limit that follows makes sure the process is gone before its handle is marked as ended.
        if (cancelled()) {
            handle->terminate();
            if (!process.waitForFinished(EXIT_GRACE_MS)) {
                handle->kill();
                process.waitForFinished(-1);
            }
            break;
        }
        if (clock.elapsed() >= LOUDNESS_PROBE_LIMIT_MS) {
            timed_out = true;
            handle->kill();
            process.waitForFinished(-1);
            break;
        }
    }
    // Marked before the owner is told to let go, because until then it may still use its copy of
    // the handle for a process that no longer runs.
    handle->mark_ended();
    if (control.set_process)
        control.set_process(nullptr);
    // Tested before the timeout and the parsing, and also when the child ended by itself. A cancel
    // through the handle leaves the loop like a normal end, and would otherwise surface as a
    // missing measurement.
    if (cancelled())
        throw RunFailure(QCoreApplication::translate("orvella::FfmpegUtils", "Cancelled."));
    if (timed_out) {
        throw TimeoutError(
            QCoreApplication::translate("orvella::FfmpegUtils", "Command '%1' timed out after %2 seconds")
                .arg(QStringList(QStringList{ffmpeg} + process.arguments()).join(QLatin1Char(' ')))
                .arg(LOUDNESS_PROBE_LIMIT_MS / 1000.0));
    }

    err_file.seek(0);
    return loudness_measurement(QString::fromLocal8Bit(err_file.readAll()));
}

// Takes the first pair of braces with no other brace inside, which fits the flat object that
// loudnorm prints among its log lines. No such block throws RunFailure with the last 500
// characters; a block that does not parse throws ToolError.
QMap<QString, QString> loudness_measurement(const QString& err) {
    static const QRegularExpression block(QStringLiteral("\\{[^{}]+\\}"));
    const QRegularExpressionMatch match = block.match(err);
    if (!match.hasMatch()) {
        throw RunFailure(QStringLiteral("loudnorm scan failed \u2014 no JSON in output.\nstderr: ") +
                         tail(err, 500));
    }
    QJsonParseError parse_error{};
    const QJsonDocument doc = QJsonDocument::fromJson(match.captured(0).toUtf8(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !doc.isObject())
        throw ToolError(
            QCoreApplication::translate("orvella::FfmpegUtils", "Invalid loudness measurement: %1")
                .arg(parse_error.errorString()));
    // Every value becomes text whatever its JSON type, so callers handle one kind. Null, arrays
    // and objects become an empty string but keep their key.
    QMap<QString, QString> record;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isString())
            record.insert(it.key(), value.toString());
        else if (value.isDouble())
            record.insert(it.key(), float_text(value.toDouble()));
        else if (value.isBool())
            record.insert(it.key(), value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        else
            record.insert(it.key(), QString());
    }
    return record;
}

namespace {

// `ext` comes without its dot. "song" and "mp3" give "song.mp3" for counter 0 and "song (2).mp3"
// for counter 2.
QString numbered_name(const QString& stem, int counter, const QString& ext) {
    if (counter == 0)
        return stem + QLatin1Char('.') + ext;
    return QStringLiteral("%1 (%2).%3").arg(stem).arg(counter).arg(ext);
}

} // namespace

// Returns a name that is free at this moment but creates nothing, so commit_output() has to check
// again. An existing source counts as taken too: converting "song.mp3" to mp3 in its own folder
// gives "song (1).mp3", or "song (2).mp3" if that one exists as well.
QString resolve_output_path(const QString& src, const QString& outdir, const QString& fmt,
                            const std::optional<QStringList>& clean_tags) {
    const QString name = QFileInfo(src).fileName();
    QString stem = name.left(name.size() - extension_with_dot(name).size());
    // A name made only of tags keeps it: a bare ".mp3" would be hidden, and ffmpeg could not
    // tell the format from it.
    if (clean_tags && !clean_tags->isEmpty()) {
        if (const QString cleaned = clean_title(stem, *clean_tags); !cleaned.isEmpty())
            stem = cleaned;
    }
    const QDir folder(outdir);
    QString candidate = folder.filePath(numbered_name(stem, 0, fmt));
    for (int counter = 1; QFileInfo::exists(candidate); ++counter)
        candidate = folder.filePath(numbered_name(stem, counter, fmt));
    return candidate;
}

// The temporary name lies in the target folder so that the final rename stays on one file system,
// and it keeps the extension because ffmpeg picks the format by it. "Song.mp3" becomes something
// like ".Song.part-AbCdEf.mp3". The placeholder is deleted when `file` goes out of scope, so the
// returned path names no file yet.
QString reserve_temp_output(const QString& final_path) {
    const QFileInfo info(final_path);
    const QString name = info.fileName();
    const QString ext = extension_with_dot(name);
    // Room for the marker within the usual 255-byte name limit.
    const QString stem = name.left(name.size() - ext.size()).left(120);
    QTemporaryFile file(info.dir().filePath(QLatin1Char('.') + stem + QStringLiteral(".part-XXXXXX") + ext));
    if (!file.open())
        throw ToolError(QCoreApplication::translate("orvella::FfmpegUtils", "Cannot write into %1: %2")
                            .arg(QDir::toNativeSeparators(info.absolutePath()), file.errorString()));
    // Only the unique name is kept: ffmpeg creates the file itself, with the user's usual
    // permissions rather than the private ones of a temporary file.
    return file.fileName();
}

// Moves the finished file to the wanted name or the next free numbered one. The result can differ
// from `wanted_path`, so callers must go on with the returned path.
QString commit_output(const QString& temp_path, const QString& wanted_path) {
    const QFileInfo wanted(wanted_path);
    const QString name = wanted.fileName();
    const QString ext = extension_with_dot(name);
    const QString stem = name.left(name.size() - ext.size());
    const QDir folder = wanted.dir();
    for (int counter = 0;; ++counter) {
        const QString candidate =
            counter == 0 ? wanted_path : folder.filePath(numbered_name(stem, counter, ext.mid(1)));
        if (QFileInfo::exists(candidate))
            continue;
        QFile file(temp_path);
        // QFile::rename never replaces an existing file, so a name taken meanwhile is skipped.
        if (file.rename(candidate))
            return candidate;
        // A failed rename has two meanings. If the candidate exists now, another program took the
        // name and the loop tries the next number; if it does not, the rename itself is
        // impossible, and trying further numbers would never end.
        if (!QFileInfo::exists(candidate))
            throw ToolError(QCoreApplication::translate("orvella::FfmpegUtils", "Cannot rename %1 to %2: %3")
                                .arg(QDir::toNativeSeparators(temp_path), QDir::toNativeSeparators(candidate),
                                     file.errorString()));
    }
}

// Picks the one line of ffmpeg's output worth showing. The first line that came from a component
// or contains an error word wins, then the first that is not a closing summary, then the first at
// all; with nothing left the result is empty. "[mov @ 0x55d0] moov atom not found" followed by
// "Conversion failed!" gives "moov atom not found".
QString first_error_line(const QString& text) {
    // Besides ffmpeg's banner and listings, this drops the heading that run_ffmpeg_with_progress()
    // puts before the error output, so the whole text of its RunFailure can be passed in.
    static const QRegularExpression noise(
        QStringLiteral("^(ffmpeg version |built with |configuration: |lib[a-z]+ +[0-9]|Input #|Output #|"
                       "Duration: |Stream #|Stream mapping:|Metadata:|Chapters?|Chapter #|Side data:|"
                       "Press \\[q\\]|frame=|size=|video:|encoder +:|handler_name|vendor_id|"
                       "ffmpeg error \\(exit |stderr: ?$)"));
    static const QRegularExpression context(QStringLiteral("^\\[[^\\]]+ @ 0x[0-9a-fA-F]+\\] *"));
    static const QRegularExpression errorish(
        QStringLiteral("error|invalid|no such|denied|not found|unknown|could not|cannot|can't|unable|"
                       "failed|unsupported|not supported|does not|too |no space|read-only|incorrect|"
                       "mismatch|not a |no JSON"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList lines;
    QList<bool> from_library; // the line came with a "[component @ 0x...]" prefix
    for (const QString& raw : text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")))) {
        // Indented lines are details of an input or output listing (tags, streams), never errors.
        if (raw.startsWith(QLatin1Char(' ')) || raw.startsWith(QLatin1Char('\t')))
            continue;
        QString line = raw.trimmed();
        // The prefix is looked for before it is removed, and the noise is matched after that,
        // because its pattern is tied to the start of the line.
        const bool prefixed = context.match(line).hasMatch();
        line.remove(context);
        if (line.isEmpty() || noise.match(line).hasMatch())
            continue;
        lines << line;
        from_library << prefixed;
    }
    // ffmpeg's closing summaries repeat what an earlier line said more precisely.
    const auto generic = [](const QString& line) {
        return line == QLatin1String("Conversion failed!") ||
               line.startsWith(QLatin1String("Error initializing output stream")) ||
               line.startsWith(QLatin1String("Could not write header for output file"));
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!generic(lines[i]) && (from_library[i] || errorish.match(lines[i]).hasMatch()))
            return lines[i];
    }
    for (const QString& line : std::as_const(lines)) {
        if (!generic(line))
            return line;
    }
    return lines.isEmpty() ? QString() : lines.first();
}

ProgressParser::ProgressParser(std::optional<double> duration, int progress_floor, int progress_ceiling)
    : _duration(duration)
    , _floor(progress_floor)
    , _ceiling(progress_ceiling) {}

// Turns one line of ffmpeg's progress output into a percentage between floor and ceiling. It gives
// nullopt for other keys, while the duration is unknown, and for values that come too soon after
// the last report. `now` must come from a clock that never runs backwards.
std::optional<int> ProgressParser::feed(const QString& line, double now) {
    if (!_duration || *_duration == 0)
        return std::nullopt;
    const QString trimmed = line.trimmed();
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    const QString key = eq < 0 ? trimmed : trimmed.left(eq);
    // Despite its name, ffmpeg gives this value in microseconds, hence the division by a million
    // below.
    if (key != QLatin1String("out_time_ms"))
        return std::nullopt;
    const QString value = eq < 0 ? QString() : trimmed.mid(eq + 1);
    // ffmpeg writes "N/A" while it has no time to report; such a line is skipped.
    static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!integer.match(value).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double micros = value.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // With a duration of 200 s, a floor of 50 and a ceiling of 100, a value of 50000000 is 50 s, a
    // quarter of the run; 12.5 is cut to 12 and 62 is reported. Output longer than the expected
    // duration stays at the ceiling.
    const double elapsed = micros / 1'000'000.0;
    // A time before the start reports below the floor, but never further than a whole run below it.
    const int pct =
        static_cast<int>(std::trunc(std::clamp(elapsed / *_duration, -1.0, 1.0) * (_ceiling - _floor)));
    // A value that is held back is dropped, not kept for later, so the last one before the end may
    // never be reported. Callers cannot count on seeing the ceiling.
    if (_last_report && now - *_last_report < REPORT_INTERVAL_S)
        return std::nullopt;
    _last_report = now;
    return _floor + pct;
}

QStringList progress_run_args(const QStringList& cmd) {
    if (cmd.size() < 2)
        return {};
    QStringList args = cmd.mid(1, cmd.size() - 2);
    args << QStringLiteral("-progress") << QStringLiteral("pipe:1") << QStringLiteral("-nostats")
         << cmd.last();
    return args;
}

// Runs one command to its end on the calling thread, which also runs the callbacks in `options`.
// True means success and false that `confirm` rejected the command; cancelling, a failed start and
// a failing exit throw. Whatever ffmpeg has written by then stays on disk for the caller to deal
// with.
bool run_ffmpeg_with_progress(const QStringList& cmd, const ProgressRunOptions& options) {
    if (cmd.size() < 2)
        throw ToolError(
            QCoreApplication::translate("orvella::FfmpegUtils", "ffmpeg command has no output path"));
    const QStringList args = progress_run_args(cmd);

    // Standard error goes to a file, never read while ffmpeg runs; deleted when closed.
    QTemporaryFile err_file(QDir::tempPath() + QLatin1Char('/') + temp_prefix(QStringLiteral("ffmpeg")) +
                            QStringLiteral("XXXXXX.log"));
    if (!err_file.open())
        throw ToolError(
            QCoreApplication::translate("orvella::FfmpegUtils", "Cannot create a temporary file: %1")
                .arg(err_file.errorString()));

    const auto cancelled = [&options] { return options.cancelled && options.cancelled(); };

    QProcess process;
    process.setProgram(cmd.first());
    process.setArguments(args);
    // ffmpeg reads keys from its standard input; give it none.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(err_file.fileName());
    contain_child(process);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw StartError(cmd.first() + QStringLiteral(": ") + process.errorString());
    child_started(process);

    auto handle = std::make_shared<ProcessHandle>(process.processId(), true);
    // A cancel that came before the owner had the handle cannot end the child through it; the loop
    // below catches that case by polling the flag.
    if (options.set_process)
        options.set_process(handle);

    ProgressParser parser(options.duration, options.progress_floor, options.progress_ceiling);
    QElapsedTimer clock; // monotonic
    clock.start();
    const auto handle_line = [&](const QByteArray& raw) {
        const auto pct = parser.feed(QString::fromUtf8(raw), static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (pct && options.on_progress)
            options.on_progress(*pct);
    };

    bool stopped = false;
    bool superseded = false;
    // Without a `confirm` callback the command counts as confirmed from the start, and settle()
    // does nothing.
    bool confirmed = !options.confirm;
    // Until the command is confirmed it may be stopped for another; a final answer ends the wait.
    const auto settle = [&](bool wait) {
        if (confirmed)
            return;
        // No answer means that it is not known yet, and the question is asked again in the next
        // round. An answer that lets the command stand also brings the duration; if none was known
        // before, the parser reports progress only from here on.
        const auto answer = options.confirm(wait);
        if (!answer)
            return;
        confirmed = true;
        if (answer->stands) {
            parser.set_duration(answer->duration);
        } else {
            superseded = true;
            handle->terminate();
        }
    };
    while (!stopped) {
        // Asked without waiting, so that output keeps being read meanwhile. Until the answer is
        // there, the wait at the end of each round is 5 ms instead of 100, so that a rejected
        // command is stopped early.
        settle(false);
        if (superseded)
            break;
        while (process.canReadLine()) {
            // Tested before each line, since a steady flow of output could otherwise keep this
            // inner loop busy after a cancel.
            if (cancelled()) {
                handle->terminate();
                stopped = true;
                break;
            }
            handle_line(process.readLine());
        }
        if (stopped)
            break;
        if (process.state() == QProcess::NotRunning) {
            // A command that ended before the answer came is still judged by it.
            settle(true);
            if (superseded)
                break;
            const QByteArray rest = process.readAll();
            if (!rest.isEmpty() && !cancelled())
                handle_line(rest);
            break;
        }
        // Also look at the flag while ffmpeg is silent, so a cancel never waits for output.
        if (!process.waitForReadyRead(confirmed ? 100 : 5) && process.state() != QProcess::NotRunning &&
            cancelled()) {
            handle->terminate();
            stopped = true;
        }
    }

    // Reached after a normal end as well as after terminate(). A child still running after five
    // seconds is killed, and the last wait has no limit because the exit status below is valid
    // only once the process has finished.
    if (!process.waitForFinished(EXIT_GRACE_MS)) {
        handle->kill();
        process.kill();
        process.waitForFinished(-1);
    }
    handle->mark_ended();
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    const int code = reported_exit_code(process.exitCode(), crashed);

    err_file.seek(0);
    // Only the end is kept, as ffmpeg prints its banner and stream listings first and the reason
    // for giving up last.
    const QString error_tail = tail(QString::fromUtf8(err_file.readAll()), 800);
    if (options.set_process)
        options.set_process(nullptr);
    err_file.close();

    // The order matters: a child stopped by a cancel or by a rejected command usually exits with
    // an error too, which must not be reported as a failed conversion. A cancel also takes
    // precedence over a rejection.
    if (cancelled())
        throw RunFailure(QCoreApplication::translate("orvella::FfmpegUtils", "Cancelled."));
    if (superseded)
        return false;
    if (crashed || code != 0)
        throw RunFailure(QStringLiteral("ffmpeg error (exit %1):\n").arg(code) + error_tail);
    return true;
}

// Runs on every way out of the owner's scope, exceptions included, so a failed or cancelled
// conversion leaves no partial file behind. For a file already renamed to its final name, remove()
// finds nothing and just returns false.
TempOutput::~TempOutput() {
    if (!_path.isEmpty())
        QFile::remove(_path);
}

} // namespace orvella
