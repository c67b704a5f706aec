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

private:
    std::mutex _engine_lock; // guards _engine: set on the worker thread, used by cancel()
    Engine* _engine = nullptr;
};

/// Downloads one address: a single item, or every item of a playlist.
class DownloadWorker : public EngineWorker {
    Q_OBJECT

public:
    /// `idx_label` prefixes every status line, such as "[2/5]".
    DownloadWorker(QString url, QString idx_label, DownloadOptions options);

    OptionRecord _build_opts();
    /// The progress callback handed to the engine (worker thread).
    void _hook(const QJsonObject& event);
    QStringList _collect_saved_paths(const QJsonObject& info, const Engine& engine) const;
    std::optional<QString> _saved_path_for_entry(const QJsonValue& entry, const Engine& engine) const;
    /// The Advanced section's steps after the engine is done: chapter files, loudness, notes.
    /// Returns the saved files as they are now (download_steps.cpp).
    QStringList _after_download(const QJsonObject& info, QStringList paths);

    const QString url;
    const QString idx_label;
    const DownloadOptions options;

    /// What the history record of a completed download should add: entries of a playlist that
    /// failed, or a problem after the file was saved. Set before `finished_ok` is emitted and
    /// read after it has been delivered.
    QString note() const { return _note; }

signals:
    void progress(int percent);
    void status(const QString& text);
    void finished_ok(const QString& result);
    void failed(const QString& error);
    /// Every progress event of the engine as it comes: downloads and post-processor phases.
    void engine_event(const QJsonObject& event);
    /// Something the user should know about a finished download ("no subtitles").
    void notice(const QString& text);

protected:
    void run() override;

private:
    /// The option record with the engine writing into `folder`.
    OptionRecord _opts_into(const QString& folder);
    /// Checks each file the engine saved and moves it into the output folder under a free name;
    /// the files that failed the check are described in `problems`.
    QStringList _deliver(const Engine& engine, const QJsonObject& info, double start_ts, bool check,
                         QStringList& problems) const;

    QString _note;
};

/// One large playlist found by the inspection.
struct InspectionRecord {
    QString url;
    int count = 0;
    QString estimate;
    QString title;
    bool operator==(const InspectionRecord&) const = default;
};

/// Counts the entries of playlist addresses before a batch and reports the large ones.
class PlaylistInspectWorker : public EngineWorker {
    Q_OBJECT

public:
    PlaylistInspectWorker(QStringList playlist_urls, bool audio_only, int threshold,
                          std::optional<QString> cookie_path = std::nullopt,
                          bool cookies_from_browser = false, bool impersonation = false);

    const QStringList playlist_urls;
    const bool audio_only;
    const int threshold;
    const std::optional<QString> cookie_path;
    const bool cookies_from_browser;
    const bool impersonation;

signals:
    void progress(const QString& text);
    void done(const QList<InspectionRecord>& big);
    void error(const QString& url, const QString& message);

protected:
    void run() override;
};

/// Fetches title, length, size and format note of one address for the Info preview.
class FileSizeWorker : public EngineWorker {
    Q_OBJECT

public:
    FileSizeWorker(QString url, bool audio_only, std::optional<int> height, QString fmt,
                   std::optional<QString> cookie_path = std::nullopt, bool cookies_from_browser = false,
                   bool impersonation = false);

    const QString url;
    const bool audio_only;
    const std::optional<int> height;
    const QString fmt;
    const std::optional<QString> cookie_path;
    const bool cookies_from_browser;
    const bool impersonation;

signals:
    /// length_sec and filesize_mb are invalid QVariants when unknown.
    void result(const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                const QString& format_note, bool audio_only, const QString& resolution);
    void error(const QString& message);

protected:
    void run() override;
};

} // namespace orvella

Q_DECLARE_METATYPE(orvella::InspectionRecord)
Q_DECLARE_METATYPE(QList<orvella::InspectionRecord>)
