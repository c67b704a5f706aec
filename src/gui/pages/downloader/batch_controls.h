#pragma once
// The Downloader's run rows below the scrolling page: Start, Cancel, what happens once the queue
// is done, the batch's progress bar and the status line.

#include <QPointer>
#include <QSettings>
#include <QString>
#include <QWidget>

class QComboBox;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;

namespace orvella {

struct BatchSummary;

class BatchControls : public QWidget {
    Q_OBJECT

public:
    /// `settings` outlives the rows (the page's own store).
    explicit BatchControls(QSettings& settings, QWidget* parent = nullptr);

    /// The status line; engine and server texts are shown as plain text.
    void show_status(const QString& text);
    QString status_text() const;
    /// The status line's tooltip, such as the last failure with its hint.
    void set_status_tip(const QString& tip);
    void show_progress(int percent);
    /// Start and Cancel as a batch begins (`running`) or has ended.
    void set_running(bool running);
    void set_start_enabled(bool enabled);
    /// Does what "When done" asks once a batch has ended by itself; `folder` is the batch's.
    void batch_ended(const BatchSummary& summary, const QString& folder);

signals:
    void start_clicked();
    void cancel_clicked();

private:
    void _start_power_countdown(int action);

    QSettings& _settings;
    QPushButton* download_btn = nullptr;
    QPushButton* cancel_btn = nullptr;
    QComboBox* after_batch_combo = nullptr;
    QProgressBar* dl_progress = nullptr;
    QLabel* status_label = nullptr;
    QPointer<QDialog> _after_batch_notice; // the countdown before suspend or shut down
};

} // namespace orvella
