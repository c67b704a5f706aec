/*
 * Two background workers query the download engine for facts about addresses without downloading
 * them, and report through signals. PlaylistInspectWorker walks its list in order, announces each
 * playlist as it is read, and ends with the ones that reach the size threshold. FileSizeWorker
 * resolves one address into a title, length, size and resolution; for a file served directly it
 * first fills gaps in the engine's record with a HEAD request and an ffprobe run. Both poll
 * cancelled() between slow steps and go quiet once it is true. Exceptions thrown in either run()
 * leave as an error signal instead of escaping.
 */
#include "core/engine/info_workers.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "core/constants.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/platform/process.h"
#include "core/platform/proxy.h"
#include "core/text/cleaner.h"
#include "core/text/error_text.h"
#include "core/text/info_text.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {

// A missing key, a null and a numeric string such as "12" all read as 0, so callers can treat 0 as
// unknown.
double number(const QJsonValue& value) {
    return value.isDouble() ? value.toDouble() : 0.0;
}

// Also serves as ffprobe's read timeout, where it is multiplied by 1000 because -rw_timeout takes
// microseconds: 10,000 ms becomes 10,000,000.
constexpr int DIRECT_HEAD_LIMIT_MS = 10'000;
constexpr int DIRECT_PROBE_LIMIT_MS = 20'000;

// The Content-Length a server gives for `url` (a HEAD request, redirects followed on the same
// or a safer scheme), or nothing.
std::optional<qint64> content_length(const QUrl& url, int timeout_ms) {
    // Declared before the reply so that it is destroyed after it; the reply must not outlive its
    // manager.
    QNetworkAccessManager manager;
    if (const QString proxy = configured_proxy(); !proxy.isEmpty())
        manager.setProxy(network_proxy(proxy));
    QNetworkRequest request(url);
    request.setTransferTimeout(timeout_ms);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.head(request));
    // The request is asynchronous, so a local event loop makes this function wait. Either the
    // reply finishing or the timer below ends the wait.
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer timeout only watches for stalled traffic; this timer caps the whole exchange,
    // redirects included.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeout_ms);
    // If the reply had already finished, its signal would be gone and the loop would sit until the
    // timer fired.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Still unfinished here means the timer won, so the request is dropped and the size stays
    // unknown.
    if (!reply->isFinished() || reply->error() != QNetworkReply::NoError) {
        reply->abort();
        return std::nullopt;
    }
    // Without the header the variant is invalid and ok turns false. A length of 0 is also treated
    // as unknown.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 bytes = length.toLongLong(&ok);
    return ok && bytes > 0 ? std::optional(bytes) : std::nullopt;
}

// A file the engine takes as it is served tells it neither its size nor its length: the size
// comes from the server, the length and the picture's height from ffprobe reading the file's
// head. Only what the record lacks is filled in.
void add_direct_file_facts(QJsonObject& info, const std::function<bool()>& cancelled) {
    const QUrl url(info.value(QStringLiteral("url")).toString());
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    // Looks at the record anew on each call, so a value inserted earlier counts as present. A size
    // from the HEAD request is therefore not replaced by ffprobe's.
    const auto missing = [&info](const char* key) { return number(info.value(QLatin1String(key))) <= 0; };
    if (missing("filesize")) {
        if (const auto bytes = content_length(url, DIRECT_HEAD_LIMIT_MS))
            info.insert(QStringLiteral("filesize"), static_cast<double>(*bytes));
    }
    // Cancellation is checked again because the HEAD request may have taken seconds and the probe
    // may take up to 20 more. A missing size alone does not start ffprobe; a missing length or
    // height does.
    const QString ffprobe = find_ffprobe();
    if (cancelled() || ffprobe.isEmpty() || !(missing("duration") || missing("height")))
        return;
    CapturedRun run;
    try {
        // Network protocols only: what the server sends must not make ffprobe open local files.
        run = run_captured(ffprobe,
                           {QStringLiteral("-v"), QStringLiteral("error"),
                            QStringLiteral("-protocol_whitelist"), QStringLiteral("http,https,tcp,tls"),
                            QStringLiteral("-rw_timeout"), QString::number(DIRECT_HEAD_LIMIT_MS * 1000LL),
                            QStringLiteral("-show_entries"),
                            QStringLiteral("format=duration,size:stream=codec_type,height:stream_disposition="
                                           "attached_pic"),
                            QStringLiteral("-of"), QStringLiteral("json"), url.toString(QUrl::FullyEncoded)},
                           DIRECT_PROBE_LIMIT_MS);
    } catch (const std::exception&) {
        // These facts are extras: a failed probe leaves the record as it is and the worker still
        // reports its result.
        return;
    }
    if (run.crashed || run.exit_code != 0)
        return;
    const QJsonObject root = QJsonDocument::fromJson(run.out).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    bool ok = false;
    const double seconds = format.value(QStringLiteral("duration")).toString().toDouble(&ok);
    if (missing("duration") && ok && std::isfinite(seconds) && seconds > 0)
        info.insert(QStringLiteral("duration"), seconds);
    const double bytes = format.value(QStringLiteral("size")).toString().toDouble(&ok);
    if (missing("filesize") && ok && bytes > 0)
        info.insert(QStringLiteral("filesize"), bytes);
    // Cover art in an audio file shows up as a video stream marked attached_pic. Skipping it
    // keeps, say, a 600 pixel cover from being reported as the picture's height.
    for (const QJsonValue value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const bool cover = stream.value(QStringLiteral("disposition"))
                               .toObject()
                               .value(QStringLiteral("attached_pic"))
                               .toInt() != 0;
        const double height = number(stream.value(QStringLiteral("height")));
        if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("video") && !cover &&
            height > 0) {
            if (missing("height"))
                info.insert(QStringLiteral("height"), height);
            // The first real video stream decides, even when the height was already known.
            break;
        }
    }
}

} // namespace

// ---- PlaylistInspectWorker ----

PlaylistInspectWorker::PlaylistInspectWorker(QStringList urls, bool audio, int limit,
                                             std::optional<QString> cookies, bool from_browser,
                                             bool can_impersonate)
    : playlist_urls(std::move(urls))
    , audio_only(audio)
    , threshold(limit)
    , cookie_path(std::move(cookies))
    , cookies_from_browser(from_browser)
    , impersonation(can_impersonate) {
    // The list travels in a signal, and a queued connection between threads can only carry
    // registered types.
    qRegisterMetaType<QList<InspectionRecord>>();
}

void PlaylistInspectWorker::run() {
    OptionRecord opts;
    try {
        opts = OptionRecord{{QStringLiteral("quiet"), true},
                            {QStringLiteral("no_warnings"), true},
                            {QStringLiteral("skip_download"), true},
                            {QStringLiteral("extract_flat"), true}};
        opts.merge(build_cookie_opts(cookie_path, cookies_from_browser, impersonation, cookie_browser));
    } catch (const std::exception& e) {
        // value(0) yields an empty string when the list is empty, where indexing would be out of
        // range.
        if (!cancelled())
            emit error(playlist_urls.value(0), error_text(e));
        return;
    }
    const qsizetype total = playlist_urls.size();
    QList<InspectionRecord> big;
    for (qsizetype i = 0; i < total; ++i) {
        const QString& url = playlist_urls[i];
        if (cancelled())
            return;
        emit progress(tr("Inspecting playlist %1/%2...").arg(i + 1).arg(total));
        QJsonValue result;
        try {
            Engine engine(opts);
            result = _extract(engine, url, false);
        } catch (const std::exception& e) {
            // One failing address ends the whole batch: done is not emitted and the playlists
            // gathered so far are dropped.
            if (!cancelled())
                emit error(url, error_text(e));
            return;
        }
        if (cancelled())
            return;
        const QJsonObject info = result.toObject();
        const QJsonArray entries = info.value(QStringLiteral("entries")).toArray();
        // The stated count wins over the number of entries received: a count of 250 with 100
        // entries gives 250, while titles holds 100. If it is absent or 0, the entries are
        // counted.
        const double playlist_count = number(info.value(QStringLiteral("playlist_count")));
        const int count =
            playlist_count != 0 ? static_cast<int>(playlist_count) : static_cast<int>(entries.size());
        QStringList titles;
        for (const QJsonValue entry : entries)
            titles << entry.toObject().value(QStringLiteral("title")).toString();
        // Sent for every playlist read, including those below the threshold.
        emit listed(url, count, titles, info.value(QStringLiteral("title")).toString());
        // The threshold is inclusive: with 50, a playlist of exactly 50 is kept.
        if (count >= threshold) {
            const QJsonValue title = info.value(QStringLiteral("title"));
            big << InspectionRecord{url, count, playlist_size_estimate(count, audio_only),
                                    title.isString() ? title.toString() : QStringLiteral("?")};
        }
    }
    // Also emitted with an empty list, which tells the receiver that no playlist reached the
    // threshold.
    if (!cancelled())
        emit done(big);
}

// ---- FileSizeWorker ----

FileSizeWorker::FileSizeWorker(QString address, bool audio, std::optional<int> limit, QString container,
                               std::optional<QString> cookies, bool from_browser, bool can_impersonate)
    : url(std::move(address))
    , audio_only(audio)
    , height(limit)
    , fmt(std::move(container))
    , cookie_path(std::move(cookies))
    , cookies_from_browser(from_browser)
    , impersonation(can_impersonate) {}

void FileSizeWorker::run() {
    try {
        OptionRecord opts =
            build_dry_opts(audio_only, cookie_path, cookies_from_browser, impersonation, cookie_browser);
        // No height and a height of 0 both mean no cap, here and in the resolution text below.
        // Audio ignores the height.
        if (height && *height != 0 && !audio_only)
            opts.set(QStringLiteral("format"), video_format_expression(height));
        Engine engine(opts);
        const QJsonValue extracted = _extract(engine, url, false);
        // Caught at the end of this function, so it is reported like an engine failure.
        if (!extracted.isObject())
            throw ToolError(tr("The download engine returned no information for %1").arg(url));
        QJsonObject info = extracted.toObject();
        // For a playlist, the first entry stands in for the whole; everything below describes that
        // entry.
        const QJsonArray entries = info.value(QStringLiteral("entries")).toArray();
        if (!entries.isEmpty())
            info = entries.first().toObject();
        // Must come before the duration and size are read below, since it may add them to info.
        if (info.value(QStringLiteral("direct")).toBool())
            add_direct_file_facts(info, [this] { return cancelled(); });

        QString title = info.value(QStringLiteral("title")).toString().trimmed();
        if (title.isEmpty())
            title = QStringLiteral("?");
        // An unknown length is passed on as an invalid variant, which the receiver can tell apart
        // from 0.
        const QJsonValue duration = info.value(QStringLiteral("duration"));
        const QVariant length = duration.isDouble() ? duration.toVariant() : QVariant();
        const QString note = info_format_note(info, audio_only, fmt);
        QString resolution;
        if (audio_only)
            resolution = tr("audio only");
        else if (height && *height != 0)
            resolution = tr("up to %1p").arg(*height);
        else
            resolution = tr("best available");
        const QVariant size =
            info_size_mib(info.value(QStringLiteral("filesize")),
                          info.value(QStringLiteral("filesize_approx")), duration, audio_only);
        // Last check before reporting, as the engine and the probe may have run for a while. Past
        // this point both signals are sent, the full record ahead of the summary.
        if (cancelled())
            return;
        emit record(info);
        emit result(title, length, size, note, audio_only, resolution);
    } catch (const std::exception& e) {
        if (!cancelled())
            emit error(error_text(e));
    }
}

} // namespace orvella
