#pragma once
// The Downloader's info box: an address's title, length and estimated size, fetched in the
// background for the options set at the time, and a note once those options have changed.

#include <functional>
#include <optional>

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QVariantList>

#include "core/options/download_request.h"

namespace orvella {

class FileSizeWorker;
class WorkerTracker;

/// What Info asks for.
struct InfoAsk {
    QString url;
    bool audio_only = false;
    std::optional<int> height;
    QString container;
    CookieSettings cookies;
    bool impersonation = false;
};

class InfoPreview : public QLabel {
    Q_OBJECT

public:
    /// `tracker` outlives the box (the window's).
    explicit InfoPreview(WorkerTracker& tracker, QWidget* parent = nullptr);

    /// The options a fetch is made for now (audio only, height, format), to tell a stale estimate.
    void set_options_source(std::function<QVariantList()> options);
    /// Fetches the details in the background; the box shows them when they come.
    void fetch(const InfoAsk& ask);
    bool busy() const;
    /// Stops a running fetch without showing anything.
    void cancel();
    /// Says in the box whether its estimate is for the options now set.
    void update_freshness();
    /// The engine's record of the last fetch, empty before one.
    QJsonObject last_record() const { return _last_record; }

signals:
    /// The engine's record came, for the file-name template's example.
    void record_changed();
    /// A result or an error is shown.
    void shown();

private:
    void _on_result(const QString& title, const QVariant& length_sec, const QVariant& filesize_mb,
                    const QString& fmt_note, bool audio, const QString& resolution);
    void _on_error(const QString& err);
    void _show(const QString& html);

    WorkerTracker& _tracker;
    std::function<QVariantList()> _options;
    QPointer<FileSizeWorker> _worker;
    QJsonObject _last_record; // of the last Info, for the template's example
    QVariantList _asked;      // the options of the running Info
    QVariantList _shown_for;  // the options of the result in the box
    QString _result_html;     // that result, without the note on changed options
};

} // namespace orvella
