#pragma once

#include <optional>

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/engine/engine_worker.h"

namespace orvella {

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
    QString cookie_browser = QStringLiteral("chrome"); // set before the start

signals:
    void progress(const QString& text);
    void done(const QList<InspectionRecord>& big);
    /// Every playlist as it was counted, before `done`: its entries' titles in order (empty
    /// texts where the engine gives none), and its title.
    void listed(const QString& url, int count, const QStringList& titles, const QString& title);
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
    QString cookie_browser = QStringLiteral("chrome"); // set before the start

signals:
    /// length_sec and filesize_mb are invalid QVariants when unknown.
    void result(const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                const QString& format_note, bool audio_only, const QString& resolution);
    /// The engine's record of the item, before `result`.
    void record(const QJsonObject& info);
    void error(const QString& message);

protected:
    void run() override;
};

} // namespace orvella

Q_DECLARE_METATYPE(orvella::InspectionRecord)
Q_DECLARE_METATYPE(QList<orvella::InspectionRecord>)
