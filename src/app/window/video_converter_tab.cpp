/*
 * Builds the page for converting videos and works through its file list one file at a time. Start
 * copies the list into a queue, and _video_conv_kick_next makes a worker for the file at the
 * current index. The worker's finished_ok or failed signal moves the index on and calls
 * _video_conv_kick_next again, until the index reaches the total. Both that end and a cancel go
 * through _video_conv_reset, which empties the list and frees the buttons. The other methods use
 * widget pointers set while the page is built, so the page must be built first.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/cleaner.h"
#include "app/converter_worker.h"
#include "app/file_lists.h"
#include "app/window/converter_page.h"
#include "app/window/main_window.h"

namespace orvella {

namespace {

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// assignment.
template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

QWidget* MainWindow::_build_video_converter_tab() {
    // The page has no parent yet, so the caller must put it into a widget that owns it.
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("video_converter_page"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);

    const auto files = converter_page::add_file_list(layout, QStringLiteral("Videos:"), "video_conv_");
    video_conv_file_list = files.list;
    video_conv_remove_btn = files.remove;
    video_conv_clear_btn = files.clear;
    connect(files.files, &QPushButton::clicked, this, &MainWindow::_video_conv_browse_files);
    connect(files.folder, &QPushButton::clicked, this, &MainWindow::_video_conv_browse_folder);
    connect(video_conv_remove_btn, &QPushButton::clicked, this, &MainWindow::_video_conv_remove_selected);
    connect(video_conv_clear_btn, &QPushButton::clicked, this, &MainWindow::_video_conv_clear_files);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    video_conv_fmt_combo = named(new QComboBox(), "video_conv_fmt_combo");
    video_conv_fmt_combo->addItems(VIDEO_OUTPUT_FORMATS);
    // On a combo box that is not editable this selects an existing entry only; without "mp4" in
    // the list the selection would stay as it was.
    video_conv_fmt_combo->setCurrentText(QStringLiteral("mp4"));
    video_conv_quality_combo = named(new QComboBox(), "video_conv_quality_combo");
    // The label is what the user sees; the value is kept as the item's data and read back through
    // currentData() for each file.
    for (const auto& [label, value] : VIDEO_QUALITY_PRESETS())
        video_conv_quality_combo->addItem(label, value);
    video_conv_quality_combo->setCurrentIndex(1);
    grid->addWidget(new QLabel(QStringLiteral("Format:")), 0, 0);
    grid->addWidget(video_conv_fmt_combo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Quality:")), 0, 2);
    grid->addWidget(video_conv_quality_combo, 0, 3);
    // Both combo boxes share the spare width equally, while the label columns keep their size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    video_conv_audio_copy_chk =
        named(new QCheckBox(QStringLiteral("Copy audio")), "video_conv_audio_copy_chk");
    video_conv_audio_copy_chk->setChecked(true);
    video_conv_clean_chk = named(new QCheckBox(QStringLiteral("Clean title")), "video_conv_clean_chk");
    video_conv_clean_chk->setChecked(true);
    auto* checks = new QHBoxLayout();
    checks->addWidget(video_conv_audio_copy_chk);
    checks->addWidget(video_conv_clean_chk);
    checks->addStretch();
    layout->addLayout(checks);

    // The key "convert_video" is the one that browsing and starting save under, so all three must
    // change together.
    video_conv_dir_input = converter_page::add_output_row(
        layout, _saved_dir(QStringLiteral("convert_video"), QDir::homePath() + QStringLiteral("/Videos")),
        "video_conv_dir_input", [this] { _video_conv_browse_dir(); });
    const auto run = converter_page::add_run_rows(layout, "video_conv_");
    video_conv_start_btn = run.start;
    video_conv_cancel_btn = run.cancel;
    video_conv_progress = run.progress;
    video_conv_status_label = run.status;
    connect(video_conv_start_btn, &QPushButton::clicked, this, &MainWindow::_video_conv_start);
    connect(video_conv_cancel_btn, &QPushButton::clicked, this, &MainWindow::_video_conv_cancel);
    return page;
}

void MainWindow::_video_conv_add_file(const QString& path) {
    converter_page::add_file(_video_conv_files, video_conv_file_list, video_conv_status_label,
                             VIDEO_INPUT_EXTENSIONS, path);
}

int MainWindow::_video_conv_add_folder(const QString& folder) {
    return converter_page::add_folder(_video_conv_files, video_conv_file_list, video_conv_status_label,
                                      VIDEO_INPUT_EXTENSIONS, folder,
                                      QStringLiteral("Added %1 video file(s) from folder."));
}

void MainWindow::_video_conv_browse_files() {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Select video files"), QDir::homePath() + QStringLiteral("/Videos"),
        QStringLiteral("Video files (%1);;All files (*)").arg(extension_patterns(VIDEO_INPUT_EXTENSIONS)));
    // A dismissed dialog gives an empty list, and nothing is added.
    for (const QString& file : files)
        _video_conv_add_file(file);
}

void MainWindow::_video_conv_browse_folder() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select folder to scan"),
                                                             QDir::homePath() + QStringLiteral("/Videos"));
    if (!folder.isEmpty())
        _video_conv_add_folder(folder);
}

void MainWindow::_video_conv_remove_selected() {
    converter_page::remove_selected(_video_conv_files, video_conv_file_list);
}

// Empties the visible list only. A run in progress goes on, because it reads its own copy in
// _video_conv_queue.
void MainWindow::_video_conv_clear_files() {
    _video_conv_files.clear();
    video_conv_file_list->clear();
    video_conv_status_label->setText(QStringLiteral("File list cleared."));
}

void MainWindow::_video_conv_browse_dir() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select output folder"),
                                                             video_conv_dir_input->text());
    if (folder.isEmpty())
        return;
    // The folder is saved as soon as it is picked; one typed by hand is saved only on Start.
    video_conv_dir_input->setText(folder);
    _save_dir(QStringLiteral("convert_video"), folder);
}

void MainWindow::_video_conv_start() {
    if (_video_conv_files.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("No files"),
                             QStringLiteral("Add at least one video to convert."));
        return;
    }
    // A false result ends the start here, before the counters or buttons have changed.
    QString folder;
    if (!converter_page::output_folder(this, video_conv_dir_input, &folder))
        return;
    _save_dir(QStringLiteral("convert_video"), folder);
    // The run works on this copy, so files added or removed meanwhile do not shift its index or
    // total.
    _video_conv_queue = _video_conv_files;
    _video_conv_idx = 0;
    _video_conv_total = static_cast<int>(_video_conv_queue.size());
    _video_conv_done = 0;
    // With Start disabled, a second click cannot reset the index and total of a run in progress.
    video_conv_start_btn->setEnabled(false);
    video_conv_cancel_btn->setEnabled(true);
    _video_conv_kick_next();
}

// Starts the file at the current index or closes the run. Format, quality, check boxes and folder
// are read from the widgets here, so a change made during a run applies from the next file on.
void MainWindow::_video_conv_kick_next() {
    if (_video_conv_idx >= _video_conv_total) {
        // Failed files count in the total but not as converted: three files with one failure give
        // "Done: 2/3 converted."
        video_conv_status_label->setText(
            QStringLiteral("Done: %1/%2 converted.").arg(_video_conv_done).arg(_video_conv_total));
        video_conv_progress->setValue(0);
        _video_conv_reset();
        return;
    }
    const QString src = _video_conv_queue.at(_video_conv_idx);
    const QString label = QStringLiteral("[%1/%2]").arg(_video_conv_idx + 1).arg(_video_conv_total);
    VideoConvertOptions o;
    o.quality = video_conv_quality_combo->currentData().toString();
    o.copy_audio = video_conv_audio_copy_chk->isChecked();
    // Without the check mark clean_tags keeps its default value.
    if (video_conv_clean_chk->isChecked())
        o.clean_tags = parse_tag_list(clean_tags_input->text());
    o.idx_label = label;

    // Both values go into one arg() call, so a "%1" or "%2" in a file name is not taken for a
    // placeholder.
    video_conv_status_label->setText(
        QStringLiteral("%1 Preparing %2...").arg(label, QFileInfo(src).fileName()));
    video_conv_progress->setValue(0);
    // The previous file's worker is let go of before the pointer to it is overwritten.
    if (_video_conv_worker)
        release_worker(_video_conv_worker);
    auto* next = new VideoConvertWorker(src, video_conv_dir_input->text().trimmed(),
                                        video_conv_fmt_combo->currentText(), o);
    connect(next, &VideoConvertWorker::progress, video_conv_progress, &QProgressBar::setValue);
    connect(next, &VideoConvertWorker::status, video_conv_status_label, &QLabel::setText);
    connect(next, &VideoConvertWorker::finished_ok, this, &MainWindow::_on_video_conv_ok);
    connect(next, &VideoConvertWorker::failed, this, &MainWindow::_on_video_conv_fail);
    // Set before start(), since the result slots compare the sender with this pointer and would
    // drop a report from a worker not yet stored here.
    _video_conv_worker = next;
    _track_worker(next);
    next->start();
}

void MainWindow::_on_video_conv_ok(const QString& out_path) {
    // Drops late reports of a worker that has been replaced or cancelled; after a reset the
    // pointer is null, so no sender matches. A direct call has no sender and is let through.
    if (sender() != nullptr && sender() != _video_conv_worker)
        return;
    // The text is built before the index moves on, so its number is that of the file just
    // finished.
    video_conv_status_label->setText(QStringLiteral("[%1/%2] Done -> %3")
                                         .arg(_video_conv_idx + 1)
                                         .arg(_video_conv_total)
                                         .arg(QFileInfo(out_path).fileName()));
    ++_video_conv_idx;
    ++_video_conv_done;
    _video_conv_kick_next();
}

// A failure does not stop the run: the index moves on without raising the count of converted
// files, and the next file starts.
void MainWindow::_on_video_conv_fail(const QString& msg) {
    if (sender() != nullptr && sender() != _video_conv_worker)
        return;
    // The message is filled in last, so a percent sign followed by a digit inside it stays as it
    // is.
    video_conv_status_label->setText(
        QStringLiteral("[%1/%2] Error: %3").arg(_video_conv_idx + 1).arg(_video_conv_total).arg(msg));
    ++_video_conv_idx;
    _video_conv_kick_next();
}

// Without a running worker no message is shown, but the page is still reset, which also empties
// the file list.
void MainWindow::_video_conv_cancel() {
    if (_video_conv_worker && _video_conv_worker->isRunning()) {
        converter_page::cancel_and_wait(_video_conv_worker);
        video_conv_status_label->setText(QStringLiteral("Cancelled."));
    }
    _video_conv_reset();
}

// The queue and counters stay as they are, because the next start sets them anew.
void MainWindow::_video_conv_reset() {
    _video_conv_files.clear();
    video_conv_file_list->clear();
    video_conv_start_btn->setEnabled(true);
    video_conv_cancel_btn->setEnabled(false);
    if (_video_conv_worker)
        release_worker(_video_conv_worker);
    // A null pointer makes the result slots ignore whatever the released worker still sends.
    _video_conv_worker = nullptr;
}

} // namespace orvella
