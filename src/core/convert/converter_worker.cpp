/*
 * Carries one conversion from source file to finished output, reporting through signals. A shared
 * job routine starts the probe, reserves a temporary output and hands it to the audio or video
 * conversion; after that it commits the result, restores the date, cleans up the name and
 * announces the end. What the probe finds is kept in the worker and has to be collected before it
 * is read. The running child process is shared with whichever thread cancels, so it is reached
 * under a lock. Audio can start encoding before the probe is done, while video waits for it and
 * retries with simpler settings on failure.
 */
#include "core/convert/converter_worker.h"

#include <chrono>
#include <cmath>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include "core/convert/gain_tags.h"
#include "core/convert/loudness_meter.h"
#include "core/convert/video_codecs.h"
#include "core/platform/leftovers.h"
#include "core/text/cleaner.h"
#include "core/text/numbers.h"

namespace orvella {

// Entries are lower case without the dot, and a QSet matches strings exactly, so an extension has
// to be brought to that form before it is looked up.
const QSet<QString> SUPPORTED_INPUT_EXTENSIONS = {
    QStringLiteral("aac"),  QStringLiteral("aiff"), QStringLiteral("ape"), QStringLiteral("avi"),
    QStringLiteral("flac"), QStringLiteral("flv"),  QStringLiteral("m4a"), QStringLiteral("m4v"),
    QStringLiteral("mkv"),  QStringLiteral("mov"),  QStringLiteral("mp3"), QStringLiteral("mp4"),
    QStringLiteral("ogg"),  QStringLiteral("opus"), QStringLiteral("ts"),  QStringLiteral("wav"),
    QStringLiteral("webm"), QStringLiteral("wma"),  QStringLiteral("wmv"),
};

const QStringList CONV_BITRATES = {QStringLiteral("64"),  QStringLiteral("96"),  QStringLiteral("128"),
                                   QStringLiteral("160"), QStringLiteral("192"), QStringLiteral("256"),
                                   QStringLiteral("320")};

// Built on each call because translate() uses the translator installed at that moment; a static
// table would freeze the labels in the language of program start. An empty rate stands for no
// choice, as in ConvertOptions::sample_rate.
std::vector<std::pair<QString, std::optional<int>>> SAMPLE_RATES() {
    return {
        {QCoreApplication::translate("orvella::ConverterOptions", "As-is (no change)"), std::nullopt},
        {QCoreApplication::translate("orvella::ConverterOptions", "44100 Hz (CD / standard)"), 44100},
        {QCoreApplication::translate("orvella::ConverterOptions", "48000 Hz (video / broadcast)"), 48000},
        {QCoreApplication::translate("orvella::ConverterOptions", "96000 Hz (hi-res)"), 96000},
    };
}

// Each entry is also in SUPPORTED_INPUT_EXTENSIONS, so a new video extension belongs in both sets.
const QSet<QString> VIDEO_INPUT_EXTENSIONS = {
    QStringLiteral("avi"), QStringLiteral("flv"),  QStringLiteral("m4v"),
    QStringLiteral("mkv"), QStringLiteral("mov"),  QStringLiteral("mp4"),
    QStringLiteral("ts"),  QStringLiteral("webm"), QStringLiteral("wmv"),
};

const QStringList VIDEO_OUTPUT_FORMATS = {QStringLiteral("mp4"), QStringLiteral("mkv"),
                                          QStringLiteral("webm")};

// Only the first text of a pair is translated. The second is the key that
// VideoConvertOptions::quality carries, so it must stay the same in every language.
std::vector<std::pair<QString, QString>> VIDEO_QUALITY_PRESETS() {
    return {
        {QCoreApplication::translate("orvella::ConverterOptions", "Keep quality"), QStringLiteral("keep")},
        {QCoreApplication::translate("orvella::ConverterOptions", "Balanced"), QStringLiteral("balanced")},
        {QCoreApplication::translate("orvella::ConverterOptions", "Smaller file"), QStringLiteral("small")},
        //: A quality set by hand, as a CRF number.
        {QCoreApplication::translate("orvella::ConverterOptions", "Custom"), QStringLiteral("custom")},
    };
}

// "keep" is not a number: toInt() gives 0 for it, which is the value VideoConvertOptions::max_side
// uses for an unscaled picture.
const QStringList VIDEO_SIZE_CHOICES = {QStringLiteral("keep"), QStringLiteral("2160"),
                                        QStringLiteral("1440"), QStringLiteral("1080"),
                                        QStringLiteral("720"),  QStringLiteral("480")};

// ---- shared ----

namespace {

// Escapes a value for an ffmetadata file.
QString ffmetadata_escaped(const QString& value) {
    // The spare sixteenth leaves room for escapes, 100 extra characters for a value of 1600. A
    // longer result still works, it just reallocates.
    QString out;
    out.reserve(value.size() + value.size() / 16);
    for (const QChar c : value) {
        // These characters have a meaning in the ffmetadata syntax, so each gets a backslash in
        // front: "a=b" becomes "a\=b". The backslash itself is included, or it would swallow the
        // character after it.
        if (c == QLatin1Char('=') || c == QLatin1Char(';') || c == QLatin1Char('#') ||
            c == QLatin1Char('\\') || c == QLatin1Char('\n'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Limits the raw image. Base64 adds a third, so a cover of the full 16 MiB becomes a comment of
// about 22.4 million characters.
constexpr qsizetype MAX_COVER_BYTES = 16 * 1024 * 1024;

} // namespace

bool is_loudness_scan_status(const QString& text) {
    // The row's phase follows this line, so it is recognised in English and in the shown language.
    for (const QString& line :
         {QStringLiteral("%1 Scanning loudness (pass 1/2)..."),
          ConvertWorker::tr("%1 Scanning loudness (pass 1/2)..."),
          QStringLiteral("%1 Writing loudness tags…"), ConvertWorker::tr("%1 Writing loudness tags…")}) {
        // Splitting at the placeholder leaves the fixed wording, which matches whatever label was
        // filled in. "%1 Scanning…" also yields an empty first piece; it has to be skipped, since
        // every text contains the empty string.
        for (const QString& piece : line.split(QStringLiteral("%1"))) {
            if (!piece.trimmed().isEmpty() && text.contains(piece.trimmed()))
                return true;
        }
    }
    return false;
}

ConversionWorkerBase::ConversionWorkerBase(QString src_, QString outdir_, QString fmt_)
    : src(std::move(src_))
    , outdir(std::move(outdir_))
    , fmt(std::move(fmt_)) {}

// The request is recorded before the handle is read, while _child_control() stores the handle
// before it checks for a request. Whichever side comes second sees the other, so a child starting
// at the same moment is still ended.
void ConversionWorkerBase::cancel() {
    CancellableWorker::cancel();
    std::shared_ptr<ProcessHandle> handle;
    {
        // The lock covers only the copy. The copied shared_ptr keeps the handle alive while it is
        // used below, even if the worker replaces it meanwhile.
        std::lock_guard guard(_process_lock);
        handle = _process;
    }
    if (handle && handle->running())
        handle->terminate();
}

void ConversionWorkerBase::_set_process(std::shared_ptr<ProcessHandle> handle) {
    std::lock_guard guard(_process_lock);
    _process = std::move(handle);
}

// The callbacks capture this worker, so the returned control must not be used after the worker is
// gone.
ChildControl ConversionWorkerBase::_child_control() {
    ChildControl control;
    control.cancelled = [this] { return cancelled(); };
    control.set_process = [this](std::shared_ptr<ProcessHandle> handle) {
        // _set_process() releases the lock before returning, and only then is it taken again for
        // the check; holding it across the call would lock it twice on one thread.
        _set_process(std::move(handle));
        // A cancel that arrived just before the handle was stored still ends this child.
        std::lock_guard guard(_process_lock);
        if (_process && cancelled())
            _process->terminate();
    };
    return control;
}

// The child's progress is reported between the floor and the ceiling, which lets callers give each
// pass its own part of the bar. The result tells _convert() whether a command started on a guess
// was kept.
bool ConversionWorkerBase::_run_ffmpeg(
    const QStringList& cmd, int progress_floor, int progress_ceiling,
    std::function<std::optional<ProgressRunOptions::Confirmation>(bool)> confirm) {
    const ChildControl control = _child_control();
    ProgressRunOptions options;
    // Copied at this moment: if the probe is still running, the real duration is not known yet and
    // arrives later through the confirmation.
    options.duration = duration;
    options.cancelled = control.cancelled;
    options.on_progress = [this](int pct) { emit progress(pct); };
    options.progress_floor = progress_floor;
    options.progress_ceiling = progress_ceiling;
    options.set_process = control.set_process;
    options.confirm = std::move(confirm);
    return run_ffmpeg_with_progress(cmd, options);
}

// Waits for the probe on the first call and keeps its outcome. get() leaves the future invalid, so
// later calls skip straight to the stored result or throw the stored error again.
const MediaProbe& ConversionWorkerBase::_probe() {
    if (_probe_run.valid()) {
        try {
            _source = _probe_run.get();
            duration = _source.duration;
        } catch (...) {
            // Kept instead of thrown directly, because the first caller may swallow it: the
            // confirmation in _convert() does, and the next _probe() call still has to fail.
            _probe_error = std::current_exception();
        }
    }
    if (_probe_error)
        std::rethrow_exception(_probe_error);
    return _source;
}

// Anything `convert` throws as a std::exception ends the job here, as a failure or as a
// cancellation. `convert` writes only to the temporary path, so the wanted name is not taken by a
// half-written file. With `probe_alongside`, `convert` must call _probe() itself before it uses
// _source or duration.
void ConversionWorkerBase::_run_job(
    const std::optional<QStringList>& clean_tags, bool keep_dates,
    const std::function<void(const QString& ffmpeg, const QString& temp_path)>& convert,
    bool probe_alongside) {
    // An error kept from an earlier run would otherwise be thrown again by _probe().
    _probe_error = nullptr;
    // The probe never outlives the job, however it ends.
    struct ProbeJoin {
        std::future<MediaProbe>& run;
        // Once _probe() has collected the result the future is no longer valid and there is
        // nothing to wait for. The wait matters when the job ends earlier, for example because
        // reserving the output failed.
        ~ProbeJoin() {
            if (run.valid())
                run.wait();
        }
    } join{_probe_run};
    try {
        // Both programs must be there: ffprobe reads the duration, tags and streams.
        const QString ffmpeg = find_ffmpeg();
        // launch::async starts the probe at once on its own thread; the default policy could put
        // it off until get(). find_ffprobe() is still evaluated on this thread, so a missing
        // program ends the job before anything is started.
        _probe_run = std::async(std::launch::async, probe_media, find_ffprobe(), src);
        if (!probe_alongside)
            _probe();
        QDir().mkpath(outdir); // a subfolder mirroring the source tree may not exist yet
        const QString wanted = resolve_output_path(src, outdir, fmt, clean_tags);
        TempOutput temp(reserve_temp_output(wanted));
        convert(ffmpeg, temp.path());
        // Checked before the commit, so a cancelled conversion never gets the wanted name.
        if (cancelled()) {
            emit status(tr("Cancelled."));
            return;
        }
        // The commit returns the path really used, and everything after it works with that path,
        // not with `wanted`.
        QString out_path = commit_output(temp.path(), wanted);
        temp.release();
        if (keep_dates) {
            const QDateTime modified = QFileInfo(src).lastModified();
            QFile out(out_path);
            // Opening without truncation changes nothing; the time is set on the open file.
            if (modified.isValid() && out.open(QIODevice::ReadWrite))
                out.setFileTime(modified, QFileDevice::FileModificationTime);
        }
        // A source named only by tags kept its name; cleaning "audio (1)" would leave "(1)".
        const QString name = QFileInfo(src).fileName();
        // The source's name without its extension is cleaned as a trial. If nothing would remain,
        // the output keeps the name it has.
        const bool cleanable =
            clean_tags && !clean_tags->isEmpty() &&
            !clean_title(name.left(name.size() - extension_with_dot(name).size()), *clean_tags).isEmpty();
        if (cleanable) {
            if (const auto renamed = rename_with_cleanup(out_path, clean_tags))
                out_path = *renamed;
        }
        // By now the output has its final name and stays in the folder; a cancel at this point
        // only leaves out the follow-up work and finished_ok.
        if (cancelled()) {
            emit status(tr("Cancelled."));
            return;
        }
        // Runs before finished_ok, so whoever reacts to that signal finds the follow-up work done.
        _after_commit(out_path);
        emit progress(100);
        emit finished_ok(out_path);
    } catch (const std::exception& error) {
        // Cancelling terminates the child, which can surface here as an ordinary error. The flag
        // decides, so a cancel is not shown as a failure.
        if (cancelled())
            emit status(tr("Cancelled."));
        else
            emit failed(error_text(error));
    }
}

// ---- audio ----

ConvertWorker::ConvertWorker(QString src_, QString outdir_, QString fmt_, const ConvertOptions& options)
    : ConversionWorkerBase(std::move(src_), std::move(outdir_), std::move(fmt_))
    , _options(options) {}

void ConvertWorker::run() {
    _run_job(
        _options.clean_tags, _options.keep_dates,
        [this](const QString& ffmpeg, const QString& temp_path) { _convert(ffmpeg, temp_path); }, true);
}

// Works out the filters, encodes, then corrects the level or writes tags, depending on norm_mode.
// Measuring takes the bar to 40, so encoding runs from 40 to 90 in those modes, from 10 to 80 with
// tags, and otherwise from 10 to 90.
void ConvertWorker::_convert(const QString& ffmpeg, const QString& out_path) {
    // Both belong to one run. A meter left over from an earlier one would make _after_commit()
    // hand the album a wrong reading.
    _picture_file.clear();
    _meter.reset();
    const AudioFormat* format = audio_format(fmt);
    QStringList filters;
    int floor = 10;
    const bool measured =
        _options.norm_mode == QLatin1String("ebu") || _options.norm_mode == QLatin1String("peak");
    if (_options.norm_mode == QLatin1String("ebu")) {
        filters = _measure(ffmpeg);
        floor = 40;
    } else if (_options.norm_mode == QLatin1String("peak")) {
        filters = _measure_peak(ffmpeg);
        floor = 40;
    } else {
        emit status(tr("%1 Converting %2...").arg(_options.idx_label, QFileInfo(src).fileName()));
        emit progress(floor);
        filters = audio_filters(_options);
    }
    const bool tags = _options.norm_mode == QLatin1String("tags");
    // The tags cannot go into every format: that is known before the conversion's work is spent.
    if (tags && !takes_gain_tags(fmt))
        throw ToolError(tr("Loudness tags cannot be written into %1 files").arg(fmt.toUpper()));
    const int ceiling = tags ? 80 : 90;
    // Reads _source, so it may be called only after _probe() has returned.
    const auto picture_needed = [&] {
        return format && format->converted && format->picture_comment && _source.cover_stream;
    };
    bool converted = false;
    if (!measured && _probe_pending()) {
        // Most sources give the command a bare probe gives: it starts now, beside the probe, and
        // gives way to the right one where the probe says otherwise.
        const QStringList guess =
            audio_convert_cmd({ffmpeg, src, out_path}, fmt, _options, filters, MediaProbe{});
        converted = _run_ffmpeg(
            guess, floor, ceiling, [&](bool wait) -> std::optional<ProgressRunOptions::Confirmation> {
                // A wait of zero seconds only polls. Returning nothing means undecided, and the
                // guessed command runs on; with `wait` set the code goes on to block in _probe().
                if (!wait && _probe_run.valid() &&
                    _probe_run.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                    return std::nullopt;
                try {
                    _probe();
                } catch (...) {
                    // The failed probe only turns the guess down here. The _probe() call after
                    // this block throws the stored error and ends the job.
                    return ProgressRunOptions::Confirmation{false, std::nullopt};
                }
                // The command is built again from the real probe and compared argument by
                // argument. The cover is tested separately, because without a picture file the
                // command would not show that one is needed.
                const bool stands =
                    !picture_needed() &&
                    audio_convert_cmd({ffmpeg, src, out_path}, fmt, _options, filters, _source) == guess;
                // The duration goes along because the guessed run started before it was known.
                return ProgressRunOptions::Confirmation{stands, duration};
            });
    }
    // Returns at once if the confirmation has already collected the probe; otherwise it waits, and
    // a failed probe stops the job here.
    _probe();
    // Ogg cannot carry a picture stream: the cover travels as a METADATA_BLOCK_PICTURE comment.
    QTemporaryFile picture(QDir::tempPath() + QLatin1Char('/') + temp_prefix(QStringLiteral("cover")) +
                           QStringLiteral("XXXXXX.txt"));
    if (!converted && picture_needed()) {
        const QString block = _cover_comment(ffmpeg);
        if (!block.isEmpty() && picture.open()) {
            // ffmpeg recognises the format by this first line, so it must stay at the very start.
            // The "=" padding of the Base64 text is what needs escaping.
            picture.write(";FFMETADATA1\nMETADATA_BLOCK_PICTURE=" + ffmetadata_escaped(block).toUtf8() +
                          "\n");
            // ffmpeg reads the file from another process and would miss bytes still in Qt's
            // buffer.
            picture.flush();
            // Set only once the file is written; while it is empty the conversion goes ahead
            // without the cover. The temporary file has to live to the end of this method, as
            // _reach_target() encodes with it again.
            _picture_file = picture.fileName();
        }
    }
    if (!converted)
        _run_ffmpeg(
            audio_convert_cmd({ffmpeg, src, out_path}, fmt, _options, filters, _source, _picture_file), floor,
            ceiling);
    if (_options.norm_mode == QLatin1String("ebu") && !cancelled())
        _reach_target(ffmpeg, out_path, filters);
    if (tags && !cancelled()) {
        // Measured on the converted file: the encoder's own peaks are what players meet.
        emit status(tr("%1 Writing loudness tags…").arg(_options.idx_label));
        emit progress(80);
        try {
            GainTagger tagger(_child_control());
            auto meter = std::make_shared<const TrackLoudness>(tagger.measure_track(out_path));
            write_gain_tags(out_path,
                            GainReading{reading_of(*meter, QFileInfo(out_path).fileName()), std::nullopt});
            // Stored only after the tags were written, so the album never counts a file whose own
            // tags failed.
            _meter = std::move(meter);
        } catch (const RunFailure&) {
            // Handlers are tried in order, and this one lets a failed child process through
            // unchanged, before the next one rewrites the message.
            throw;
        } catch (const ToolError& error) {
            // The hidden working name means nothing to the user; the source's does.
            QString text = error.text();
            throw ToolError(text.replace(QFileInfo(out_path).fileName(), QFileInfo(src).fileName()));
        }
    }
    emit progress(90);
}

// Measures the source and picks the filters for the encoding pass. The measurement uses the
// default targets; the user's target comes in afterwards, when the mode and the second pass are
// chosen.
QStringList ConvertWorker::_measure(const QString& ffmpeg) {
    emit status(tr("%1 Scanning loudness (pass 1/2)...").arg(_options.idx_label));
    emit progress(5);
    const QMap<QString, QString> measured =
        probe_loudness(ffmpeg, src, DEFAULT_LUFS, DEFAULT_TRUE_PEAK, DEFAULT_LRA, _child_control());
    emit progress(40);

    const Levelling mode = levelling_for(measured, _options.lufs_target);
    QStringList filters;
    // Skipping concerns the levelling only: silence trimming, if chosen, is still in the filters.
    if (mode == Levelling::skipped) {
        emit status(tr("%1 Loudness already on target, converting (pass 2/2)...").arg(_options.idx_label));
        filters = audio_filters(_options);
    } else {
        // The same second pass as the download leveller's, so both apply a measurement alike.
        const QString apply = loudnorm_second_pass(measured, _options.lufs_target);
        emit status(tr("%1 Applying loudnorm + converting (pass 2/2)...").arg(_options.idx_label));
        filters = audio_filters(_options, apply);
    }
    emit levelling(levelling_name(mode));
    return filters;
}

QStringList ConvertWorker::_measure_peak(const QString& ffmpeg) {
    // The untouched source is measured: trimming removes only silence, never the peak.
    emit status(tr("%1 Scanning loudness (pass 1/2)...").arg(_options.idx_label));
    emit progress(5);
    const QMap<QString, QString> measured =
        probe_loudness(ffmpeg, src, DEFAULT_LUFS, DEFAULT_TRUE_PEAK, DEFAULT_LRA, _child_control());
    emit progress(40);
    // No value means that no gain is needed, and the file is then converted with the trimming
    // filters alone.
    const std::optional<double> gain = peak_gain(measured, _options.peak_target);
    if (!gain) {
        emit status(tr("%1 Peak already on target, converting (pass 2/2)...").arg(_options.idx_label));
        return audio_filters(_options);
    }
    emit status(tr("%1 Applying peak gain + converting (pass 2/2)...").arg(_options.idx_label));
    return audio_filters(_options, gain_filter(*gain));
}

// With a target of -14, a result of -14.6 and a peak of -1.2 under a limit of -1, the wanted gain
// of 0.6 shrinks to 0.2. The file ends near -14.4, which is 0.4 short and therefore reported.
void ConvertWorker::_reach_target(const QString& ffmpeg, const QString& out_path,
                                  const QStringList& filters) {
    // The encoder, the trimming and loudnorm's own rounding all move the level a little: the
    // result is measured, and one plain gain brings it to the target where the peak limit allows.
    constexpr double AIM = 0.1;  // LU: misses within this are left as they are
    constexpr double HELD = 0.2; // LU: a result this far below the target is reported
    const double target = _options.lufs_target;
    TrackLoudness result = measure_loudness(ffmpeg, out_path, _child_control());
    double level = result.integrated();
    if (!std::isfinite(level))
        return; // silence stays silence
    double gain = target - level;
    if (std::abs(gain) > AIM) {
        // The limit can also turn the gain downwards: a result 0.5 too loud whose peak is 1 dB
        // over the limit is lowered by 1 dB, not 0.5.
        gain = std::min(gain, DEFAULT_TRUE_PEAK - result.true_peak_db());
        // What is left after the limit may be tiny; at 0.05 dB or less the first encoding is kept.
        if (std::abs(gain) > AIM / 2) {
            emit status(
                tr("%1 Correcting the loudness by %2 dB...").arg(_options.idx_label, fixed_text(gain, 1)));
            QStringList corrected = filters;
            corrected << QStringLiteral("volume=%1dB").arg(fixed_text(gain, 2));
            // Encodes from the source again, with the gain added behind the first run's filters,
            // so the loss of two encodings does not add up. The first result in `out_path` is
            // replaced, and the bar stays at 90.
            _run_ffmpeg(
                audio_convert_cmd({ffmpeg, src, out_path}, fmt, _options, corrected, _source, _picture_file),
                90, 90);
            if (cancelled())
                return;
            // Measured afresh, since the limited gain may fall short and the encoder moves the
            // level again. Without a correction, the first measurement is what the check below
            // uses.
            level = measure_loudness(ffmpeg, out_path, _child_control()).integrated();
        }
    }
    if (target - level > HELD)
        //: The converted file's loudness and the true-peak limit that kept it below its target.
        emit note(tr("%1 LUFS: held by the %2 dBTP limit")
                      .arg(fixed_text(level, 1), QString::number(DEFAULT_TRUE_PEAK)));
}

// The meter exists only after a conversion in "tags" mode, so other modes return here even when an
// album is set.
void ConvertWorker::_after_commit(const QString& out_path) {
    if (!_meter || !_options.album)
        return;
    // The album's values need every file: the last one converted writes them into all.
    if (_options.album->arrive(out_path, _meter))
        emit status(tr("%1 Album loudness tags written").arg(_options.idx_label));
}

// Requires a cover stream in _source, which picture_needed() has checked. ffmpeg copies the image
// unchanged to its standard output, and the bytes are wrapped into a picture block. An empty
// result means no usable cover, and the conversion goes on without it.
QString ConvertWorker::_cover_comment(const QString& ffmpeg) {
    const int index = *_source.cover_stream;
    QString mime;
    if (_source.cover_codec == QLatin1String("mjpeg"))
        mime = QStringLiteral("image/jpeg");
    else if (_source.cover_codec == QLatin1String("png"))
        mime = QStringLiteral("image/png");
    else
        return {};
    const CapturedRun run = run_captured(
        ffmpeg,
        {QStringLiteral("-hide_banner"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
         src, QStringLiteral("-map"), QStringLiteral("0:%1").arg(index), QStringLiteral("-c"),
         QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-")},
        30'000);
    if (run.crashed || run.exit_code != 0 || run.out.isEmpty() || run.out.size() > MAX_COVER_BYTES)
        return {};
    // A FLAC picture block: type 3 (front cover), MIME type, no description, unknown size.
    QByteArray block;
    // The block's numbers are 32-bit big-endian whatever the machine uses: 3 is stored as 00 00 00
    // 03.
    const auto put32 = [&block](quint32 value) {
        char bytes[4];
        qToBigEndian(value, bytes);
        block.append(bytes, 4);
    };
    const QByteArray mime_bytes = mime.toLatin1();
    put32(3);
    put32(static_cast<quint32>(mime_bytes.size()));
    block += mime_bytes;
    put32(0); // description length
    put32(0); // width
    put32(0); // height
    put32(0); // colour depth
    put32(0); // palette size
    // The length must directly precede the image data. With "image/jpeg", 10 bytes long, the image
    // starts at byte 42: nine numbers of 4 bytes less the one... is eight numbers, 32 bytes, plus
    // the 10.
    put32(static_cast<quint32>(run.out.size()));
    block += run.out;
    return QString::fromLatin1(block.toBase64());
}

// ---- video ----

VideoConvertWorker::VideoConvertWorker(QString src_, QString outdir_, QString fmt_,
                                       const VideoConvertOptions& options)
    : ConversionWorkerBase(std::move(src_), std::move(outdir_), std::move(fmt_))
    , _options(options) {}

// Tries the chosen options first and gives up one of them after each failure. A hardware encoder
// with copied audio can thus run three times: as chosen, with software decoding, then also with
// encoded audio. Each retry clears a flag that is never set again, so the loop ends.
void VideoConvertWorker::run() {
    _run_job(
        _options.clean_tags, _options.keep_dates, [this](const QString& ffmpeg, const QString& temp_path) {
            emit status(tr("%1 Converting %2...").arg(_options.idx_label, QFileInfo(src).fileName()));
            emit progress(10);
            // The fallbacks change this copy, so a later run starts from the chosen options again.
            VideoConvertOptions current = _options;
            for (;;) {
                try {
                    _run_ffmpeg(video_convert_cmd({ffmpeg, src, temp_path}, fmt, current, _source), 10, 90);
                    return;
                } catch (const RunFailure&) {
                    // A cancelled child fails too, and must not be taken for a reason to retry.
                    if (cancelled())
                        throw;
                    // The device may not decode every source: the software path is the fallback.
                    if (!hardware_family(current.encoder).isEmpty() && current.hw_decode) {
                        current.hw_decode = false;
                        emit note(tr("decoded in software"));
                        emit status(tr("%1 The device cannot decode this file, decoding in software...")
                                        .arg(_options.idx_label));
                        continue;
                    }
                    // The cause of the failure is not examined: copied audio is simply the last
                    // thing left to change. If the audio was already being encoded, the error goes
                    // up to _run_job().
                    if (!current.copy_audio)
                        throw;
                    emit status(tr("%1 Audio stream incompatible, retrying with AAC/Opus...")
                                    .arg(_options.idx_label));
                    current.copy_audio = false;
                }
            }
        });
}

} // namespace orvella
