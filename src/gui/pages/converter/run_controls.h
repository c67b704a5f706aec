#pragma once
// A converter page's run rows below the scrolling page: Convert, Cancel, the number of files at
// once, the batch's progress bar and the status line.

#include <QString>
#include <QWidget>

#include "core/options/option_table.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace orvella {

class RunControls : public QWidget {
    Q_OBJECT

public:
    /// `prefix` starts the widgets' object names; `parallel` is the option of the number box.
    RunControls(const QString& prefix, Opt parallel, int default_parallel, QWidget* parent = nullptr);

    /// Sets the number box from the settings; from now on its changes are remembered.
    void restore();
    int parallel() const;
    /// The status line; file names and FFmpeg's errors are shown as plain text.
    void show_status(const QString& text);
    QString status_text() const;
    void set_status_tip(const QString& tip);
    void show_progress(int percent);
    /// Convert and Cancel as a batch begins (`running`) or has ended.
    void set_running(bool running);

signals:
    void start_clicked();
    void cancel_clicked();
    void parallel_changed(int lanes);

private:
    const Opt _parallel_id;
    QPushButton* conv_start_btn = nullptr;
    QPushButton* conv_cancel_btn = nullptr;
    QSpinBox* conv_parallel_spin = nullptr;
    QProgressBar* conv_progress = nullptr;
    QLabel* conv_status_label = nullptr;
};

} // namespace orvella
