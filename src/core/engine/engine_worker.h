#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/platform/base_worker.h"
#include "core/engine/engine.h"

namespace orvella {

/// Extensions of the audio containers ("mp3", "m4a", "opus").
QSet<QString> audio_extensions();
/// Extensions of the video containers ("mp4", "mkv", "webm").
QSet<QString> video_extensions();

/// Download percentage of a progress event, or nothing when it has no total size.
std::optional<int> download_percent(const QJsonObject& event);
/// How far a whole address is at an engine event: an entry of a playlist counts as its share, the
/// entries before it as done ("entry 3 of 4" at 50 % is 62 %); a finished piece is 100 % of its share.
/// Nothing when the event tells no size.
std::optional<int> item_percent(const QJsonObject& event);
/// "{idx_label} Downloading... {percent}% @ {speed} MB/s".
QString download_status_line(const QString& idx_label, int percent, const QJsonValue& speed);
/// "playlist_files:" and a one-line JSON array with every non-ASCII character escaped.
QString playlist_files_result(const QStringList& paths);
/// The path with its extension replaced by ".container" (appended when it has none).
QString replace_extension(const QString& path, const QString& container);
/// Download size estimate of a playlist: "150 MB", "0.8 GB".
QString playlist_size_estimate(int count, bool audio_only);
/// Size in MiB with one decimal, measured or estimated from the length; invalid when unknown.
QVariant info_size_mib(const QJsonValue& filesize, const QJsonValue& filesize_approx,
                       const QJsonValue& duration, bool audio_only);

/// An engine worker's cancel also ends the running engine program at once.
class EngineWorker : public CancellableWorker {
    Q_OBJECT
public:
    void cancel() override;

protected:
    /// Runs with `engine` registered for cancel(); a cancel before it starts aborts it at once.
    QJsonValue _extract(Engine& engine, const QString& url, bool download);
    /// Interrupts the running engine (Engine::interrupt); nothing when none runs. Any thread.
    void _interrupt_engine();

private:
    std::mutex _engine_lock; // guards _engine: set on the worker thread, used by cancel()
    Engine* _engine = nullptr;
};

} // namespace orvella
