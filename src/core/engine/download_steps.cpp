/*
 * Finishes files that a download has already saved: converts videos for compatibility, tags and
 * moves chapter files, cleans embedded titles, writes loudness tags or levels the sound, and
 * squares covers. DownloadWorker::run() hands the delivered paths to _after_download, which passes
 * the list from step to step and returns the one that is reported, since a conversion or a chapter
 * split changes which files stand for the download. FFmpeg never writes over its own input: each
 * rewrite here goes to a temporary file that takes the original's place only once the command has
 * succeeded. Cancelling is polled between files and handed down to the child processes. Some steps
 * turn a failure into a notice and keep the file, while others let the exception end the run.
 */
#include <filesystem>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include "core/constants.h"
#include "core/convert/audio_leveller.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/convert/gain_tags.h"
#include "core/convert/media_fixes.h"
#include "core/convert/video_codecs.h"
#include "core/engine/download_worker.h"
#include "core/platform/process.h"
#include "core/text/cleaner.h"

namespace orvella {

namespace {

// Resolves a relative path against the folder instead of the process's working directory: "a.mp3"
// in "/out" becomes "/out/a.mp3", and an absolute path comes back unchanged.
QString absolute_in(const QString& folder, const QString& path) {
    return QFileInfo(path).isAbsolute() ? path : QDir(folder).absoluteFilePath(path);
}

// Writes track number, track total, album and the chapter's title into one chapter file,
// copying the streams as they are (cover art included) and no chapter marks.
void tag_chapter_file(const QString& ffmpeg, const QString& path, int number, int total, const QString& album,
                      const QString& title, const ChildControl& control) {
    // FFmpeg cannot read and write the same file, so the tagged copy is built under a temporary
    // name and renamed over the chapter file at the end.
    const QString temp = reserve_temp_output(path);
    QStringList cmd = {ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-i"),
                       path, QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"),
                       QStringLiteral("copy"), QStringLiteral("-map_metadata"), QStringLiteral("0"),
                       // The engine copies the whole show's chapter list into every part.
                       QStringLiteral("-map_chapters"), QStringLiteral("-1")};
    // FFmpeg writes ID3v2.4 into MP3 by default; 3 selects ID3v2.3, which more players read.
    if (path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
        cmd << QStringLiteral("-id3v2_version") << QStringLiteral("3");
    // These values override the tags that -map_metadata 0 copies from the input. The third of
    // twelve parts gets track=3/12. The temporary path must come last, because FFmpeg applies
    // output options to the output file named after them.
    cmd << QStringLiteral("-metadata") << QStringLiteral("track=%1/%2").arg(number).arg(total)
        << QStringLiteral("-metadata") << QStringLiteral("album=") + album << QStringLiteral("-metadata")
        << QStringLiteral("title=") + title << temp;
    ProgressRunOptions run;
    run.cancelled = control.cancelled;
    run.set_process = control.set_process;
    try {
        run_ffmpeg_with_progress(cmd, run);
    } catch (...) {
        // Whatever ended the command, a cancel included, the partial copy is removed and the
        // chapter file is left untouched; the exception then goes on to the caller.
        QFile::remove(temp);
        throw;
    }
    // The error_code overload keeps rename from throwing its own exception type, so that a failure
    // reaches the caller as a translated ToolError after the temporary file is gone.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(temp).toStdString(), QFile::encodeName(path).toStdString(),
                            error);
    if (error) {
        QFile::remove(temp);
        throw ToolError(QCoreApplication::translate("orvella::DownloadWorker", "Could not tag %1")
                            .arg(QFileInfo(path).fileName()));
    }
}

// The title written in a file: the container's tag, or the first stream's (Ogg, Opus).
QString embedded_title(const QString& ffprobe, const QString& path) {
    const CapturedRun run =
        run_captured(ffprobe,
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                      QStringLiteral("format_tags=title:stream_tags=title"), QStringLiteral("-of"),
                      QStringLiteral("json"), path},
                     30000);
    // A probe that fails gives an empty title, which clean_embedded_title takes as nothing to do.
    // Output that is not valid JSON ends the same way, through an empty root object.
    if (run.crashed || run.exit_code != 0)
        return QString();
    const QJsonObject root = QJsonDocument::fromJson(run.out).object();
    const auto title_of = [](const QJsonObject& o) {
        const QJsonObject tags = o.value(QStringLiteral("tags")).toObject();
        // The key is compared without regard to case, since files may spell it "title" or "TITLE";
        // a direct lookup would find only one spelling.
        for (auto it = tags.begin(); it != tags.end(); ++it) {
            if (it.key().compare(QLatin1String("title"), Qt::CaseInsensitive) == 0)
                return it.value().toString();
        }
        return QString();
    };
    QString title = title_of(root.value(QStringLiteral("format")).toObject());
    // The container's title wins; the streams are searched in order only when it is empty, and the
    // first title found ends the search.
    if (title.isEmpty()) {
        for (const QJsonValue stream : root.value(QStringLiteral("streams")).toArray()) {
            title = title_of(stream.toObject());
            if (!title.isEmpty())
                break;
        }
    }
    return title;
}

// Writes the cleaned title into a file whose embedded title still carries the tags the file name
// lost, copying the streams as they are.
void clean_embedded_title(const QString& ffmpeg, const QString& ffprobe, const QString& path,
                          const QStringList& tags, const ChildControl& control) {
    const QString title = embedded_title(ffprobe, path);
    const QString cleaned = clean_title(title, tags);
    // Nothing is rewritten when there is no title, when cleaning changes nothing, or when cleaning
    // would leave nothing: a title made up only of tags stays as it is rather than becoming blank.
    if (title.isEmpty() || cleaned.isEmpty() || cleaned == title)
        return;
    const QString temp = reserve_temp_output(path);
    QStringList cmd = {ffmpeg,
                       QStringLiteral("-hide_banner"),
                       QStringLiteral("-y"),
                       QStringLiteral("-i"),
                       path,
                       QStringLiteral("-map"),
                       QStringLiteral("0"),
                       QStringLiteral("-c"),
                       QStringLiteral("copy"),
                       QStringLiteral("-map_metadata"),
                       QStringLiteral("0")};
    if (path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
        cmd << QStringLiteral("-id3v2_version") << QStringLiteral("3");
    // Only the title is replaced; the other tags come over through -map_metadata 0.
    cmd << QStringLiteral("-metadata") << QStringLiteral("title=") + cleaned;
    // Ogg and Opus keep their comments on the audio stream.
    if (path.endsWith(QLatin1String(".opus"), Qt::CaseInsensitive) ||
        path.endsWith(QLatin1String(".ogg"), Qt::CaseInsensitive))
        cmd << QStringLiteral("-metadata:s:a:0") << QStringLiteral("title=") + cleaned;
    cmd << temp;
    ProgressRunOptions run;
    run.cancelled = control.cancelled;
    run.set_process = control.set_process;
    try {
        run_ffmpeg_with_progress(cmd, run);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(temp).toStdString(), QFile::encodeName(path).toStdString(),
                            error);
    // A failed replacement is not reported: the original file is still in place with its old
    // title, and only the copy is dropped.
    if (error)
        QFile::remove(temp);
}

// Searches a single record or, by recursion, a playlist's entries. One entry with subtitles is
// enough, so the "no subtitles" notice appears only when none has them. A null or empty
// requested_subtitles counts as none.
bool has_subtitles(const QJsonObject& info) {
    const QJsonValue subs = info.value(QStringLiteral("requested_subtitles"));
    if (subs.isObject() && !subs.toObject().isEmpty())
        return true;
    for (const QJsonValue entry : info.value(QStringLiteral("entries")).toArray()) {
        if (entry.isObject() && has_subtitles(entry.toObject()))
            return true;
    }
    return false;
}

// Runs one ffmpeg command into a hidden file beside `path`, checks what it wrote and puts it in
// the place of `path` under `name` (the same name, or another extension). Returns the new path.
QString rewrite_checked(const QString& ffprobe, const QStringList& cmd_without_output, const QString& path,
                        const QString& name, const SavedFileExpectation& expected,
                        const ChildControl& control) {
    // The result stays in the original's folder: "/v/a.webm" with the name "a.mp4" gives
    // "/v/a.mp4".
    const QString wanted = QFileInfo(path).absoluteDir().filePath(name);
    TempOutput temp(reserve_temp_output(wanted));
    ProgressRunOptions run;
    run.cancelled = control.cancelled;
    run.set_process = control.set_process;
    // The expected duration serves twice: here for the command's progress, and below in the check
    // of the result.
    run.duration = expected.duration;
    run_ffmpeg_with_progress(QStringList(cmd_without_output) << temp.path(), run);
    // The caller's expectation is const, so a copy is changed. It drops the written_after time,
    // which _deliver sets from the start of the run, and keeps the expected streams and duration.
    SavedFileExpectation fresh = expected;
    fresh.written_after = 0;
    // The check comes before anything touches the original, so a bad result throws while the old
    // file is still whole.
    if (const auto problem = saved_file_problem(ffprobe, temp.path(), fresh))
        throw ToolError(*problem);
    std::error_code error;
    // With an unchanged name the new file is renamed straight over the old one, and the path stays
    // valid for the caller.
    if (wanted == path) {
        std::filesystem::rename(QFile::encodeName(temp.path()).toStdString(),
                                QFile::encodeName(path).toStdString(), error);
        if (error)
            throw ToolError(QCoreApplication::translate("orvella::DownloadWorker", "Could not replace %1")
                                .arg(QFileInfo(path).fileName()));
        // The file has left its temporary name, so the guard gives it up only now; on the throws
        // above it still holds it.
        temp.release();
        return path;
    }
    // With another extension the original is deleted only after the new file is in place. Callers
    // must go on with the returned path, as the old one no longer exists.
    const QString placed = commit_output(temp.path(), wanted);
    temp.release();
    QFile::remove(path);
    return placed;
}

// The command of `cmd` without its last argument, the output path.
QStringList without_output(QStringList cmd) {
    cmd.removeLast();
    return cmd;
}

} // namespace

// Returns the list in the same order and length, with each converted file's path replaced. After a
// cancel it holds the files converted so far and the rest unchanged. A conversion that fails for
// good throws, and _after_download does not catch it.
QStringList DownloadWorker::_make_compatible(QStringList paths) {
    const ChildControl control{[this] { return cancelled(); }, {}};
    const QString ffmpeg = find_ffmpeg();
    const QString ffprobe = find_ffprobe();
    // Filled at the first file that needs converting and reused for the later ones, so a list that
    // already plays everywhere never asks for the encoders.
    std::optional<EncoderSupport> support;
    for (QString& path : paths) {
        if (cancelled())
            break;
        const StreamCodecs codecs = probe_codecs(ffprobe, path);
        // Files without a video stream and files that already play everywhere keep their path.
        if (codecs.video.isEmpty() || plays_everywhere(path, codecs))
            continue;
        emit engine_event(QJsonObject{{QStringLiteral("status"), QStringLiteral("postprocessing")},
                                      {QStringLiteral("postprocessor"), QStringLiteral("Compatibility")},
                                      {QStringLiteral("stage"), QStringLiteral("started")}});
        emit status(tr("%1 Converting for compatibility...").arg(idx_label));
        // The video converter's tested encoders: the test runs once per FFmpeg version.
        if (!support) {
            QSettings settings(ORG_NAME, APP_NAME);
            support =
                encoder_support(settings, ffmpeg, default_render_node(), [this] { return cancelled(); });
        }
        const MediaProbe source = probe_media(ffprobe, path);
        SavedFileExpectation expected;
        expected.video = true;
        // Sound is demanded of the result only when the source has some; otherwise a silent video
        // would fail the check.
        expected.audio = !codecs.audio.isEmpty();
        expected.duration = source.duration;
        expected.ffmpeg = ffmpeg;
        // "a.webm" becomes "a.mp4", while a source already named "a.mp4" keeps its name and is
        // replaced in place.
        const QString name = QFileInfo(replace_extension(path, QStringLiteral("mp4"))).fileName();
        QString encoder = compat_encoder(support->hardware, support->listed);
        try {
            // The path changes only when rewrite_checked returns. If it throws, the path still
            // names the original, which the second attempt below reads.
            path = rewrite_checked(
                ffprobe,
                without_output(compat_convert_cmd({ffmpeg, path, QStringLiteral("-")}, encoder,
                                                  support->render_node, true, codecs, source)),
                path, name, expected, control);
        } catch (const ToolError&) {
            // There is no second attempt after a cancel, nor when the encoder that failed was
            // already a software one.
            if (cancelled() || hardware_family(encoder).isEmpty())
                throw;
            // The device may refuse this source: the software encoder is the fallback.
            encoder = compat_encoder({}, support->listed);
            // This attempt runs without a render node or hardware, and its own failure is not
            // caught here.
            path =
                rewrite_checked(ffprobe,
                                without_output(compat_convert_cmd({ffmpeg, path, QStringLiteral("-")},
                                                                  encoder, QString(), false, codecs, source)),
                                path, name, expected, control);
        }
    }
    return paths;
}

// Rewrites in place, so the caller's list stays valid. A failure concerns one file only: it
// becomes a notice and the loop goes on to the next.
void DownloadWorker::_square_covers(const QStringList& paths) {
    const ChildControl control{[this] { return cancelled(); }, {}};
    const QString ffmpeg = find_ffmpeg();
    const QString ffprobe = find_ffprobe();
    for (const QString& path : paths) {
        if (cancelled())
            return;
        const auto cover = probe_cover(ffprobe, path);
        // Files with no cover, an unusable width or a square cover are skipped: 600x600 is left
        // alone, 1280x720 goes on.
        if (!cover || cover->width <= 0 || cover->width == cover->height)
            continue;
        emit engine_event(QJsonObject{{QStringLiteral("status"), QStringLiteral("postprocessing")},
                                      {QStringLiteral("postprocessor"), QStringLiteral("SquareCover")},
                                      {QStringLiteral("stage"), QStringLiteral("started")}});
        SavedFileExpectation expected;
        expected.audio = true;
        // Measured before the rewrite, so that a copy which lost part of its sound can be told
        // from the original.
        expected.duration = probe_duration(ffprobe, path);
        try {
            // The returned path can be ignored: the name is the file's own, so the result lies
            // where the original did.
            rewrite_checked(ffprobe,
                            without_output(square_cover_cmd({ffmpeg, path, QStringLiteral("-")}, *cover)),
                            path, QFileInfo(path).fileName(), expected, control);
        } catch (const ToolError& error) {
            // A cancel also ends the command with an error; it is no cover problem and gets no
            // notice.
            if (cancelled())
                return;
            // The file plays as it is; only its cover keeps the site's shape.
            emit notice(tr("cover not made square: %1").arg(error.text()));
        }
    }
}

// Runs after _deliver has moved the files to the output folder. The order matters: each step works
// on the list the one before it left, so titles, loudness and covers apply to the chapter files
// once a download has been split.
QStringList DownloadWorker::_after_download(const QJsonObject& info, QStringList paths) {
    const ChildControl control{[this] { return cancelled(); }, {}};
    // Before anything else reads the files: the converted ones take their place.
    if (!options.audio_only && options.compat == COMPAT_EVERYWHERE && !paths.isEmpty())
        paths = _make_compatible(paths);
    if (options.subtitles && !has_subtitles(info))
        emit notice(tr("no subtitles"));
    // The service only knows one site's videos; elsewhere the engine passes over it.
    if (options.sponsorblock != 0 &&
        !info.value(QStringLiteral("extractor_key")).toString().startsWith(QLatin1String("Youtube")))
        emit notice(tr("SponsorBlock is not available for this site"));

    // The chapter list belongs to one download, so splitting is handled only when exactly one file
    // was delivered.
    if (options.split_chapters && paths.size() == 1) {
        const QJsonArray chapters = info.value(QStringLiteral("chapters")).toArray();
        QStringList parts;
        for (const QJsonValue chapter : chapters) {
            const QString file = chapter.toObject().value(QStringLiteral("filepath")).toString();
            // A chapter counts only if the engine recorded a file for it and that file exists. If
            // none does, the whole download is kept and a notice is given.
            if (!file.isEmpty() && QFileInfo::exists(absolute_in(options.outdir, file)))
                parts << absolute_in(options.outdir, file);
        }
        if (!parts.isEmpty()) {
            emit status(tr("%1 Tagging chapter files...").arg(idx_label));
            const QString ffmpeg = find_ffmpeg();
            // The download's own title becomes the album that groups its chapter files.
            const QString album = info.value(QStringLiteral("title")).toString();
            for (qsizetype i = 0; i < parts.size(); ++i) {
                // Cancelled while tagging, the whole download is still on disk, because it is
                // removed only after the last part is tagged; its path is therefore still the
                // right answer.
                if (cancelled())
                    return paths;
                const QString title = chapters.at(i).toObject().value(QStringLiteral("title")).toString();
                tag_chapter_file(ffmpeg, parts[i], static_cast<int>(i + 1), static_cast<int>(parts.size()),
                                 album, title, control);
            }
            // The chapter files replace the whole download; the engine wrote them in the download's
            // own working folder, so they move beside it under free names.
            if (!parts.contains(paths.first()))
                QFile::remove(paths.first());
            // The folder is worked out from the path's text alone, so this works although the file
            // may just have been deleted.
            const QString target = QFileInfo(paths.first()).absolutePath();
            QStringList moved;
            for (const QString& part : std::as_const(parts)) {
                // A part that already lies in the target folder keeps its name; moving it to a
                // free name there would only rename it.
                if (QFileInfo(part).absolutePath() == target) {
                    moved << part;
                } else if (const auto placed = move_to_free_name(part, target, QFileInfo(part).fileName())) {
                    moved << *placed;
                }
            }
            // From here on the parts are the download, and two or more of them count as an album
            // in the loudness steps.
            paths = moved;
        } else {
            emit notice(tr("no chapters"));
        }
    }

    // The file name is cleaned later; the title inside the file is cleaned the same way here.
    if (options.embed_metadata && options.title_tags && !options.title_tags->isEmpty() && !paths.isEmpty()) {
        const QString ffmpeg = find_ffmpeg();
        const QString ffprobe = find_ffprobe();
        for (const QString& path : std::as_const(paths)) {
            if (cancelled())
                return paths;
            try {
                clean_embedded_title(ffmpeg, ffprobe, path, *options.title_tags, control);
            } catch (const std::exception&) {
                // The download stands; its title keeps the tags.
                if (cancelled())
                    return paths;
            }
        }
    }

    // Tagging and levelling exclude each other: with both set, only the tags are written and the
    // sound is left as it is.
    if (options.audio_only && options.loudness_tags && !paths.isEmpty()) {
        emit status(tr("%1 Writing loudness tags…").arg(idx_label));
        try {
            GainTagger tagger(control, default_measuring_lanes());
            // The same album as the levelling's: a playlist or a set of chapter files.
            if (options.album_gain && paths.size() > 1)
                tagger.tag_album(paths);
            else
                tagger.tag_files(paths);
        } catch (const ToolError& error) {
            // Rethrown so that the later steps are skipped; run() reports no failure once the
            // download is cancelled.
            if (cancelled())
                throw;
            // The files are saved whole and play as they are; only their tags are missing.
            emit notice(tr("no loudness tags: %1").arg(error.text()));
        }
    } else if (options.audio_only && options.loudness_target && !paths.isEmpty()) {
        emit status(tr("%1 Levelling loudness…").arg(idx_label));
        // Unlike the tagging above, an error here is not caught: it leaves this method and ends
        // the run.
        AudioLeveller leveller(*options.loudness_target, options.bitrate, control, default_measuring_lanes());
        // A playlist or a set of chapter files is one album.
        if (options.album_gain && paths.size() > 1) {
            leveller.level_album(paths);
        } else {
            // Without album gain, or with a single file, each file is levelled on its own, and a
            // cancel takes effect before the next one.
            for (const QString& path : std::as_const(paths)) {
                if (cancelled())
                    break;
                leveller.level_file(path);
            }
        }
    }
    // Without an embedded thumbnail there is no cover to expect, so the files are not even probed.
    if (options.audio_only && options.square_cover && options.embed_thumbnail && !cancelled())
        _square_covers(paths);
    return paths;
}

} // namespace orvella
