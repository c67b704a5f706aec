/*
 * Drives an external download program as a child process and turns its output into JSON. An option
 * record becomes a command line, extract_info runs it and splits its output into progress events
 * for the hooks and one line of information, and the way the child ended decides between a
 * returned value and an exception. A call to abort can come from another thread while extract_info
 * blocks; the two share the _aborted flag and, under _process_lock, the handle of the running
 * child. extract_info does not reset the flag, so it starts no child once abort has been called.
 */
#include "app/engine.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QProcess>
#include <QRegularExpression>

#include "app/error_text.h"
#include "app/ffmpeg_utils.h"
#include "app/numbers.h"

#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

namespace orvella {

namespace {

// How long a child may take to end after terminate before extract_info kills it.
constexpr int ABORT_GRACE_MS = 500;
constexpr qint64 ENGINE_OUTPUT_LIMIT = 256LL * 1024 * 1024; // bytes of standard output
constexpr qsizetype ENGINE_ERROR_KEPT = 64 * 1024;          // last bytes of standard error

// Without an off text, a false value gives an empty string, which engine_arguments removes from
// the finished list.
QString bool_flag(const QVariant& value, const char* on, const char* off = nullptr) {
    if (value.toBool())
        return QString::fromLatin1(on);
    return off ? QString::fromLatin1(off) : QString();
}

QStringList postprocessor_arguments(const OptionRecord& pp) {
    const QString key = pp.value(QStringLiteral("key")).toString();
    if (key == QLatin1String("FFmpegExtractAudio")) {
        return {QStringLiteral("-x"), QStringLiteral("--audio-format"),
                pp.value(QStringLiteral("preferredcodec")).toString(), QStringLiteral("--audio-quality"),
                pp.value(QStringLiteral("preferredquality")).toString()};
    }
    if (key == QLatin1String("FFmpegMetadata"))
        return {QStringLiteral("--embed-metadata")};
    if (key == QLatin1String("EmbedThumbnail"))
        return {QStringLiteral("--embed-thumbnail")};
    // Throwing keeps a post-processor with no command-line form from being silently skipped.
    throw ToolError(QStringLiteral("Unknown download engine post-processor: ") + key);
}

// Text of a field for an output template, as the engine writes it.
QString template_value(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        const QVariant v = value.toVariant();
        // A JSON number held as an integer is written without a fraction, so 12 gives "12"; other
        // numbers go through float_text.
        if (v.metaType().id() == QMetaType::LongLong || v.metaType().id() == QMetaType::Int)
            return QString::number(v.toLongLong());
        return float_text(d);
    }
    default:
        // Null, arrays, objects and a field that is absent from the information all end up here.
        return QStringLiteral("NA");
    }
}

// The engine keeps path separators and, on Windows, reserved characters out of file names by
// putting look-alike characters in their place.
QString sanitize_field(QString text) {
    text.replace(QLatin1Char('/'), QChar(0x29F8));
#if defined(Q_OS_WIN)
    const QString reserved = QStringLiteral("\\:*?\"<>|");
    const QString replacement = QStringLiteral("\u29F9\uFF1A\uFF0A\uFF1F\uFF02\uFF1C\uFF1E\uFF5C");
    // The two strings are paired by index: position 0 turns the backslash into U+29F9, position 1
    // the colon into U+FF1A. They must keep the same length and order.
    for (qsizetype i = 0; i < reserved.size(); ++i)
        text.replace(reserved[i], replacement[i]);
#endif
    return text;
}

QString engine_error_text(const QByteArray& err, int code) {
    const QString text = QString::fromUtf8(err);
    // ERROR: counts only at the start of the text or of a line, so the word inside a warning is
    // not taken for the error itself.
    const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("(^|\\n)ERROR:")));
    if (at >= 0) {
        // On a later line the match begins at the line break, which is skipped: in "a\nERROR: b"
        // the match is at 1 and the message starts at 2. Everything after that point is kept, not
        // just one line.
        const qsizetype start = text.at(at) == QLatin1Char('\n') ? at + 1 : at;
        return short_error_text(text.mid(start).trimmed());
    }
    if (!text.trimmed().isEmpty())
        return short_error_text(text.trimmed());
    return QStringLiteral("%1 ended with exit status %2").arg(ENGINE_PROGRAM).arg(code);
}

} // namespace

QString find_engine() {
    try {
        return find_binary(ENGINE_PROGRAM);
    } catch (const NotFoundError&) {
        // Rethrown as the same type, so callers that catch NotFoundError still work but get a text
        // that tells the user what to do. The single arg call fills every %1.
        throw NotFoundError(
            QStringLiteral("The download engine %1 was not found. Install it with: sudo apt install "
                           "%1 (or put the %1 program into the bin folder next to this application).")
                .arg(ENGINE_PROGRAM));
    }
}

// Arguments follow the order of the record's items. A key that has no branch here throws, so a new
// option needs its own branch before it can be put in a record.
QStringList engine_arguments(const OptionRecord& opts) {
    QStringList args;
    for (const auto& [key, value] : opts.items()) {
        if (key == QLatin1String("noplaylist"))
            args << bool_flag(value, "--no-playlist", "--yes-playlist");
        else if (key == QLatin1String("quiet"))
            args << bool_flag(value, "--quiet", "--no-quiet");
        else if (key == QLatin1String("no_warnings"))
            args << bool_flag(value, "--no-warnings");
        else if (key == QLatin1String("download_archive"))
            args << QStringLiteral("--download-archive") << value.toString();
        else if (key == QLatin1String("writethumbnail"))
            args << bool_flag(value, "--write-thumbnail", "--no-write-thumbnail");
        else if (key == QLatin1String("format"))
            args << QStringLiteral("-f") << value.toString();
        else if (key == QLatin1String("outtmpl"))
            args << QStringLiteral("-o") << value.toString();
        else if (key == QLatin1String("merge_output_format"))
            args << QStringLiteral("--merge-output-format") << value.toString();
        else if (key == QLatin1String("postprocessors")) {
            // A variant that does not hold a list of option records yields an empty list, and so
            // no arguments.
            for (const OptionRecord& pp : value.value<QList<OptionRecord>>())
                args << postprocessor_arguments(pp);
        } else if (key == QLatin1String("cookiefile"))
            args << QStringLiteral("--cookies") << value.toString();
        else if (key == QLatin1String("cookiesfrombrowser"))
            args << QStringLiteral("--cookies-from-browser") << value.toStringList().value(0);
        else if (key == QLatin1String("impersonate"))
            args << QStringLiteral("--impersonate") << value.toString();
        else if (key == QLatin1String("extract_flat"))
            args << bool_flag(value, "--flat-playlist", "--no-flat-playlist");
        else if (key == QLatin1String("skip_download"))
            args << bool_flag(value, "--skip-download");
        else if (key == QLatin1String("progress_hooks"))
            continue; // served by the bridge itself
        else
            throw ToolError(QStringLiteral("Unknown download engine option: ") + key);
    }
    // Removes what bool_flag left for false options without an opposite; no_warnings set to false,
    // for example, must not reach the program as an empty argument.
    args.removeAll(QString());
    return args;
}

// Meant for display: a missing program, a time-out, a crash, a non-zero status and empty output
// all give "n/a" instead of an exception. Of longer output only the first line is used.
QString engine_version(int timeout_ms) {
    try {
        const CapturedRun run = run_captured(find_engine(), {QStringLiteral("--version")}, timeout_ms);
        const QString text = QString::fromUtf8(run.out).trimmed();
        if (run.crashed || run.exit_code != 0 || text.isEmpty())
            return QStringLiteral("n/a");
        return text.section(QLatin1Char('\n'), 0, 0).trimmed();
    } catch (const std::exception&) {
        return QStringLiteral("n/a");
    }
}

// Answers false on every failure it catches, including a time-out after 15 seconds, so the caller
// cannot tell "no target" from "could not ask".
bool engine_can_impersonate(const QString& program) {
    try {
        const CapturedRun run = run_captured(
            program, {QStringLiteral("--ignore-config"), QStringLiteral("--list-impersonate-targets")},
            15000);
        if (run.crashed || run.exit_code != 0)
            return false;
        // One line per target; targets whose transport is missing say "(unavailable)".
        for (const QString& line : QString::fromUtf8(run.out).split(QLatin1Char('\n'))) {
            // One usable Chrome line is enough. Heading lines fail the prefix test, and a Chrome
            // line marked unavailable does not stop the search for another.
            if (line.trimmed().startsWith(QLatin1String("Chrome"), Qt::CaseInsensitive) &&
                !line.contains(QLatin1String("unavailable"), Qt::CaseInsensitive))
                return true;
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

Engine::Engine(OptionRecord opts)
    : _opts(std::move(opts)) {
    // Read from _opts because the parameter has already been moved from. A record without this key
    // gives an empty list, and progress events then go nowhere.
    _hooks = _opts.value(QStringLiteral("progress_hooks")).value<QList<ProgressHook>>();
}

Engine::~Engine() {
    abort();
}

// The flag is set before the handle is looked up, so an abort that finds no handle yet is still
// noticed by extract_info. The handle is copied under the lock and signalled outside it, which
// keeps the lock short. This does not wait for the child to end; extract_info does that and kills
// it if needed.
void Engine::abort() {
    _aborted = true;
    std::shared_ptr<ProcessHandle> handle;
    {
        std::lock_guard guard(_process_lock);
        handle = _process;
    }
    if (handle)
        handle->terminate();
}

QStringList engine_command_line(const OptionRecord& opts, const QString& url, bool download) {
    // The program reads no configuration of the user's, and stops at the first error,
    // as the engine does when driven with an option record.
    QStringList args = {QStringLiteral("--ignore-config"), QStringLiteral("--abort-on-error")};
    args << engine_arguments(opts);
    args << QStringLiteral("--dump-single-json");
    // Asking for the JSON dump alone makes the program only simulate, so a real download has to be
    // requested explicitly.
    if (download)
        args << QStringLiteral("--no-simulate");
    // Each progress event is printed as JSON on a line of its own behind the marker, which is how
    // extract_info tells it from the information line. The progress option keeps these lines
    // coming in quiet mode too.
    args << QStringLiteral("--newline") << QStringLiteral("--progress")
         << QStringLiteral("--progress-template")
         << QStringLiteral("download:") + ENGINE_PROGRESS_MARKER + QStringLiteral("%(progress)j");
    // The double dash ends the options, so a URL that begins with a dash is not read as one.
    args << QStringLiteral("--") << url;
    return args;
}

// Blocks until the child has ended. Cancelling gives EngineAborted, a failed run or too much
// output EngineError, a failed start StartError, and a run without readable information ToolError.
QJsonValue Engine::extract_info(const QString& url, bool download) {
    const QString program = find_engine();
    const QStringList args = engine_command_line(_opts, url, download);
    _last_arguments = args;

    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    // A child that asks for input meets end of file instead of waiting forever.
    process.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The output is decoded as UTF-8 below, so the child must write it that way whatever the
    // user's locale is; unbuffered output lets progress lines arrive when they are written.
    env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    // Its own process group, ended with the application, so that a cancel or the application's
    // end reaches the ffmpeg children it starts.
    contain_child(process);
    if (_aborted)
        throw EngineAborted(QStringLiteral("Cancelled."));
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw StartError(program + QStringLiteral(": ") + process.errorString());
    child_started(process);

    auto handle = std::make_shared<ProcessHandle>(process.processId(), true);
    {
        std::lock_guard guard(_process_lock);
        // From here on abort can signal the child. An abort that came between the check before the
        // start and this line found no handle, but the flag it set is seen by the callback given
        // to drain_child and by the checks after it.
        _process = handle;
    }
    // Asks first, then forces after the grace time. mark_ended has to come last, because a handle
    // marked as ended ignores kill.
    const auto stop = [&] {
        handle->terminate();
        if (!process.waitForFinished(ABORT_GRACE_MS)) {
            handle->kill();
            process.waitForFinished(-1);
        }
        // Children that outlived the program itself.
        handle->kill();
        handle->mark_ended();
    };

    QByteArray info_line;
    const QByteArray marker = ENGINE_PROGRESS_MARKER.toUtf8();
    const auto handle_line = [&](const QByteArray& line) {
        if (line.startsWith(marker)) {
            // What follows the marker is one JSON object; a progress line that does not parse to
            // an object is dropped without failing the download.
            const QJsonDocument event = QJsonDocument::fromJson(line.mid(marker.size()));
            if (!event.isObject())
                return;
            for (const ProgressHook& hook : std::as_const(_hooks))
                hook(event.object());
        } else if (!line.trimmed().isEmpty()) {
            // Each further line replaces the one before, so the last non-blank line that is not
            // progress is taken as the information.
            info_line = line;
        }
    };

    // Both streams are read as they come and kept bounded, however much the program writes.
    QByteArray err;
    try {
        err = drain_child(
            process, handle_line, [this] { return _aborted.load(); }, ENGINE_OUTPUT_LIMIT, ENGINE_ERROR_KEPT);
        // drain_child may return because of the cancel callback; throwing inside the try block
        // sends this case through stop as well.
        if (_aborted)
            throw EngineAborted(QStringLiteral("Cancelled."));
    } catch (const OutputTooLarge&) {
        stop();
        throw EngineError(QStringLiteral("The download engine's output is too large (over %1 MiB); it was "
                                         "stopped.")
                              .arg(ENGINE_OUTPUT_LIMIT / (1024 * 1024)));
    } catch (...) {
        // Whatever else escapes, such as an exception thrown by a hook, must not leave the child
        // running.
        stop();
        throw;
    }
    process.waitForFinished(-1);
    // Marked before the handle is dropped, since an abort may already hold a copy and must not
    // signal a process id that the system could have given to another process.
    handle->mark_ended();
    {
        std::lock_guard guard(_process_lock);
        _process.reset();
    }

    // Tested before the exit status, because a child ended by abort would otherwise be reported as
    // a download error.
    if (_aborted)
        throw EngineAborted(QStringLiteral("Cancelled."));
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    const int code = reported_exit_code(process.exitCode(), crashed);
    if (crashed || code != 0)
        throw EngineError(engine_error_text(err, code));

    QJsonParseError parse_error{};
    // A JSON document needs an array or object at its top, so the brackets let a bare value such
    // as null parse too. An empty line would become a valid "[]", hence the separate test for it.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + info_line + "]", &parse_error);
    if (info_line.isEmpty() || parse_error.error != QJsonParseError::NoError || !doc.isArray())
        throw ToolError(QStringLiteral("The download engine gave no readable information for %1").arg(url));
    return doc.array().at(0);
}

// Expands the output template from the information alone, without running the program. With
// "%(title)s-%%.%(ext)s", title "a/b" and ext "mp4", the slash is replaced by its look-alike and
// the name ends in "b-%.mp4". Only field values are sanitised, so separators written in the
// template still form folders.
QString Engine::prepare_filename(const QJsonObject& info) const {
    QString tmpl = _opts.value(QStringLiteral("outtmpl")).toString();
    if (tmpl.isEmpty())
        tmpl = QStringLiteral("%(title)s [%(id)s].%(ext)s");
    // Only plain %(name)s fields and %% are recognised; other forms, such as one with a width,
    // stay in the result as they are.
    static const QRegularExpression field(QStringLiteral("%\\(([A-Za-z0-9_]+)\\)s|%%"));
    QString result;
    qsizetype last = 0;
    auto it = field.globalMatch(tmpl);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += QStringView(tmpl).mid(last, m.capturedStart() - last);
        if (m.captured(0) == QLatin1String("%%"))
            result += QLatin1Char('%');
        else
            result += sanitize_field(template_value(info.value(m.captured(1))));
        last = m.capturedEnd();
    }
    result += QStringView(tmpl).mid(last);
    return result;
}

} // namespace orvella
