/*
 * Turns engine progress events and media data into percentages, status lines, result strings and
 * sizes, and runs the engine so that another thread can stop it. The free functions keep no state
 * and read loosely typed JSON, where a missing or non-numeric field counts as 0 and so as unknown.
 * EngineWorker shares a pointer to the running engine between the worker thread and cancel(),
 * guarded by a lock, and _extract() sets it for the length of one run.
 */
#include "core/engine/engine_worker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include "core/text/cleaner.h"
#include "core/constants.h"
#include "core/convert/audio_formats.h"
#include "core/text/error_text.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/text/numbers.h"

namespace orvella {

namespace {



double number(const QJsonValue& value) {
    return value.isDouble() ? value.toDouble() : 0.0;
}

QString fixed1(double value) {
    return fixed_text(value, 1);
}

// Python's json.dumps string form with ensure_ascii: only printable ASCII stays as it is.
void append_ascii_json_string(QString& out, const QString& text) {
    out += QLatin1Char('"');
    // Goes by UTF-16 units, so a character beyond the basic plane becomes two escapes, its
    // surrogate pair, as json.dumps writes it.
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out += QStringLiteral("\\\"");
            continue;
        case u'\\':
            out += QStringLiteral("\\\\");
            continue;
        case u'\n':
            out += QStringLiteral("\\n");
            continue;
        case u'\r':
            out += QStringLiteral("\\r");
            continue;
        case u'\t':
            out += QStringLiteral("\\t");
            continue;
        case u'\b':
            out += QStringLiteral("\\b");
            continue;
        case u'\f':
            out += QStringLiteral("\\f");
            continue;
        default:
            break;
        }
        if (c < 0x20 || c > 0x7e)
            out += QStringLiteral("\\u%1").arg(static_cast<int>(c), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    out += QLatin1Char('"');
}

} // namespace

QSet<QString> audio_extensions() {
    return QSet<QString>(AUDIO_CONTAINERS.begin(), AUDIO_CONTAINERS.end());
}

QSet<QString> video_extensions() {
    return QSet<QString>(VIDEO_CONTAINERS.begin(), VIDEO_CONTAINERS.end());
}

std::optional<int> download_percent(const QJsonObject& event) {
    double total = number(event.value(QStringLiteral("total_bytes")));
    if (total == 0)
        total = number(event.value(QStringLiteral("total_bytes_estimate")));
    if (total == 0)
        return std::nullopt;
    const double downloaded = number(event.value(QStringLiteral("downloaded_bytes")));
    // Cuts rather than rounds, so 999 of 1000 bytes is 99 and not yet 100.
    const double percent = std::trunc(downloaded / total * 100.0);
    // Sizes no download has: no percentage rather than an undefined one.
    if (!(std::abs(percent) <= static_cast<double>(std::numeric_limits<int>::max())))
        return std::nullopt;
    return static_cast<int>(percent);
}

std::optional<int> item_percent(const QJsonObject& event) {
    const bool finished = event.value(QStringLiteral("status")).toString() == QLatin1String("finished");
    const std::optional<int> piece = finished ? std::optional(100) : download_percent(event);
    if (!piece)
        return std::nullopt;
    // The total may be an estimate that the download outgrows, which would give more than 100.
    const int own = std::clamp(*piece, 0, 100);
    const QJsonValue index = event.value(QStringLiteral("playlist_index"));
    const QJsonValue entries = event.value(QStringLiteral("n_entries"));
    if (!index.isDouble() || !entries.isDouble() || entries.toInt() <= 0)
        return own;
    const qint64 n = entries.toInt();
    // Playlist indexes start at 1. The clamp keeps an index outside the list in range: 0 gives no
    // entries before, 9 of 4 gives three.
    const qint64 before = std::clamp<qint64>(qint64(index.toInt()) - 1, 0, n - 1);
    // Entry 2 of 3 at 40 % is (1 * 100 + 40) / 3 = 46. The 64-bit type keeps the product from
    // overflowing.
    return static_cast<int>((before * 100 + own) / n);
}

// Uses decimal megabytes, so 2500000 bytes per second reads 2.5; an unknown speed reads as 0.
QString download_status_line(const QString& idx_label, int percent, const QJsonValue& speed) {
    return QCoreApplication::translate("orvella::DownloadWorker", "%1 Downloading... %2% @ %3 MB/s")
        .arg(idx_label)
        .arg(percent)
        .arg(fixed1(number(speed) / 1e6));
}

QString playlist_files_result(const QStringList& paths) {
    QString out = QStringLiteral("playlist_files:[");
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(", ");
        append_ascii_json_string(out, paths[i]);
    }
    out += QLatin1Char(']');
    return out;
}

// Looks for the extension in the last path part alone, so a dot in a folder name is not taken for
// one: "v1.2/song" becomes "v1.2/song.mp3".
QString replace_extension(const QString& path, const QString& container) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const QString ext = extension_with_dot(name);
    return path.left(path.size() - ext.size()) + QLatin1Char('.') + container;
}

// Reckons 3 MB for an audio entry and 15 MB for a video. Ten videos give "150 MB", forty give 600
// and so "0.6 GB"; 500 itself stays in MB.
QString playlist_size_estimate(int count, bool audio_only) {
    const long long est = static_cast<long long>(count) * (audio_only ? 3 : 15);
    if (est > 500)
        return fixed1(static_cast<double>(est) / 1000.0) + QStringLiteral(" GB");
    return QString::number(est) + QStringLiteral(" MB");
}

QVariant info_size_mib(const QJsonValue& filesize, const QJsonValue& filesize_approx,
                       const QJsonValue& duration, bool audio_only) {
    double size = number(filesize);
    if (size == 0)
        size = number(filesize_approx);
    const auto round1 = [](double value) { return fixed1(value).toDouble(); };
    if (size != 0)
        return round1(size / 1048576.0);
    const double length = number(duration);
    if (length != 0) {
        // Assumed bit rates in kbit/s: 240 seconds of audio are 3840000 bytes, which gives 3.7.
        const double kbps = audio_only ? 128.0 : 2500.0;
        return round1(length * kbps * 1000.0 / 8.0 / 1048576.0);
    }
    return {};
}

// ---- EngineWorker ----

void EngineWorker::cancel() {
    // The base class comes first, so that cancelled() is already true when the lock is taken.
    // _extract() registers the engine and tests cancelled() under the same lock, so a cancel at
    // any moment is noticed by one side or the other.
    CancellableWorker::cancel();
    std::lock_guard guard(_engine_lock);
    if (_engine)
        _engine->abort();
}

void EngineWorker::_interrupt_engine() {
    std::lock_guard guard(_engine_lock);
    if (_engine)
        _engine->interrupt();
}

QJsonValue EngineWorker::_extract(Engine& engine, const QString& url, bool download) {
    {
        // The lock ends with this block, before the long run starts; held longer, it would make
        // cancel() wait for the engine to finish. abort() is called under it and must not come
        // back into cancel(), as std::mutex is not recursive.
        std::lock_guard guard(_engine_lock);
        _engine = &engine;
        if (cancelled())
            engine.abort();
    }
    // Clears the pointer also when extract_info() throws, so that a later cancel() does not reach
    // an engine its owner may have destroyed.
    struct Release {
        EngineWorker* self;
        ~Release() {
            std::lock_guard guard(self->_engine_lock);
            self->_engine = nullptr;
        }
    } release{this};
    return engine.extract_info(url, download);
}

} // namespace orvella
