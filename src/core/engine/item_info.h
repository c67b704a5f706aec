#pragma once
// What one queued address offers before it is downloaded: the site's formats, the entries of a
// playlist, and the choices made for it.

#include <QJsonObject>
#include <QList>
#include <QString>

#include "core/engine/engine_worker.h"

namespace orvella {

/// One format the site offers for an item.
struct ItemFormat {
    QString id;
    QString label;       // "1080p · mp4 · avc1 · 45.2 MB"
    QString short_label; // "1080p · mp4", for the queue row
    bool audio_only = false;
    bool needs_audio = false; // a picture without sound: the best sound is merged in
};

/// One entry of a playlist.
struct ItemEntry {
    int index = 0; // 1-based place in the playlist
    QString label; // "03 · Title · 3:45"
};

/// What the engine told about an address.
struct ItemInfo {
    bool playlist = false;
    QString title;
    QList<ItemFormat> formats; // best first
    QList<ItemEntry> entries;  // in playlist order
    QJsonObject record;        // the item itself, or the first entry of a playlist, for name previews
};

/// The formats and entries of an engine record (a flat extraction).
ItemInfo item_info_from_record(const QJsonObject& info);

/// Whether a format ID can be handed to the engine as it is: letters, digits and "_.=-" only, so
/// that it can never be read as a format expression of its own.
bool plain_format_id(const QString& id);

/// "1-3,7" for entries 1, 2, 3 and 7 (any order, repeats allowed).
QString playlist_items_text(QList<int> indices);
/// The entries of a text such as "1-3,7"; empty when the text is not one.
QList<int> playlist_items_indices(const QString& text);

/// The queue row's line for an item's choices: "720p · mp4 · 3 of 12 entries"; empty when nothing
/// was chosen.
QString item_choice_summary(const QString& format_label, int checked, int total, bool own_name);

/// Asks the engine once what an address offers (formats, or the entries of a playlist).
class ItemInfoWorker : public EngineWorker {
    Q_OBJECT

public:
    ItemInfoWorker(QString url, std::optional<QString> cookie_path = std::nullopt,
                   bool cookies_from_browser = false, bool impersonation = false);

    const QString url;
    const std::optional<QString> cookie_path;
    const bool cookies_from_browser;
    const bool impersonation;
    QString cookie_browser = QStringLiteral("chrome"); // set before the start

signals:
    void record(const QJsonObject& info);
    void error(const QString& message);

protected:
    void run() override;
};

} // namespace orvella
