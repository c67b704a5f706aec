/*
 * Asks the download engine about addresses before a download and reports the answers through
 * signals. One worker walks a list of playlist addresses in order and collects those that reach a
 * threshold of entries; the other looks at a single address and gives its title, length, size and
 * resolution text. Both build engine options first, then extract, and turn exceptions into an
 * error signal. Cancellation is checked between these steps and before results or errors go out,
 * and a cancellation seen there ends the run silently.
 */
#include "core/engine/info_workers.h"

#include <cmath>
#include <cstdio>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include "core/text/cleaner.h"
#include "core/constants.h"
#include "core/text/error_text.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {



double number(const QJsonValue& value) {
    // A missing, null or text value counts as 0, so "12" in quotes gives 0, not 12.
    return value.isDouble() ? value.toDouble() : 0.0;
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
    // Registers the list type so that `done` can carry it through a queued connection.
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
        // With no playlists, value(0) yields an empty address instead of reading past the list.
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
            // The first failing address ends the whole run: `done` is not emitted, and large
            // playlists already collected are dropped.
            if (!cancelled())
                emit error(url, error_text(e));
            return;
        }
        if (cancelled())
            return;
        const QJsonObject info = result.toObject();
        const QJsonArray entries = info.value(QStringLiteral("entries")).toArray();
        const double playlist_count = number(info.value(QStringLiteral("playlist_count")));
        // A stated count other than 0 wins; otherwise the listed entries are counted. With
        // playlist_count missing and 40 entries, count is 40; with neither, it is 0.
        const int count =
            playlist_count != 0 ? static_cast<int>(playlist_count) : static_cast<int>(entries.size());
        if (count >= threshold) {
            const QJsonValue title = info.value(QStringLiteral("title"));
            big << InspectionRecord{url, count, playlist_size_estimate(count, audio_only),
                                    title.isString() ? title.toString() : QStringLiteral("?")};
        }
    }
    // Emitted even when nothing reached the threshold, so an empty list tells the receiver that
    // the inspection finished.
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
        // A height of 0 means no limit, just like an unset one, and audio ignores the height; the
        // dry options then keep their own format.
        if (height && *height != 0 && !audio_only)
            opts.set(QStringLiteral("format"), video_format_expression(height));
        Engine engine(opts);
        const QJsonValue extracted = _extract(engine, url, false);
        if (!extracted.isObject())
            throw ToolError(tr("The download engine returned no information for %1").arg(url));
        QJsonObject info = extracted.toObject();
        const QJsonArray entries = info.value(QStringLiteral("entries")).toArray();
        // For a playlist, the first entry stands for the whole address.
        if (!entries.isEmpty())
            info = entries.first().toObject();

        QString title = info.value(QStringLiteral("title")).toString().trimmed();
        if (title.isEmpty())
            title = QStringLiteral("?");
        const QJsonValue duration = info.value(QStringLiteral("duration"));
        const QVariant length = duration.isDouble() ? duration.toVariant() : QVariant();
        const QString note = info.value(QStringLiteral("format_note")).toString();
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
        if (cancelled())
            return;
        // `record` goes out before `result`, the order the header promises; an empty format note
        // is replaced by the requested container.
        emit record(info);
        emit result(title, length, size, note.isEmpty() ? fmt : note, audio_only, resolution);
    } catch (const std::exception& e) {
        if (!cancelled())
            emit error(error_text(e));
    }
}

} // namespace orvella
