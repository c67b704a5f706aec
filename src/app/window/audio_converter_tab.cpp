/*
 * Builds the audio conversion tab of MainWindow and runs its batch one file at a time. Starting
 * copies the file list into a queue, and _conv_kick_next then takes the entry at _conv_idx, reads
 * the controls and starts a worker for it. The worker's outcome handler advances the index and
 * calls _conv_kick_next again until the queue is used up. A finished and a cancelled batch both
 * end in _conv_reset, which empties the list and drops the worker. _conv_worker identifies the
 * current worker, and outcomes from another sender are ignored.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/cleaner.h"
#include "app/converter_worker.h"
#include "app/file_lists.h"
#include "app/window/converter_page.h"
#include "app/window/main_window.h"

namespace orvella {

namespace {

// Returns the widget with its own type, so creating, naming and storing it fit in one expression.
template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Decides both whether the bitrate controls are shown and whether _conv_kick_next reads the
// bitrate combo. The comparison is case-sensitive, so the entries of OUTPUT_FORMATS must use the
// same lower-case spelling.
bool is_lossy(const QString& fmt) {
    return fmt == QLatin1String("mp3") || fmt == QLatin1String("m4a") || fmt == QLatin1String("opus");
}

// The range has to be set before the value, because setValue clamps to the current range. With the
// default range starting at 0, a value of -1.0 set first would become 0. Arrow steps are 0.5, but
// two decimals let a value such as -14.25 be typed.
QDoubleSpinBox* spin(double low, double high, double value, const QString& suffix) {
    auto* box = new QDoubleSpinBox();
    box->setRange(low, high);
    box->setSingleStep(0.5);
    box->setDecimals(2);
    box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

} // namespace

// Returns a page without a parent, so the caller has to place it in a window that takes ownership.
// Widgets added to the layouts become children of the page or of the group box.
QWidget* MainWindow::_build_converter_tab() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("audio_converter_page"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);

    // The helper creates the list and its buttons. The members keep the ones that other methods
    // need, while the two add buttons are only connected here.
    const auto files = converter_page::add_file_list(layout, QStringLiteral("Files:"), "conv_");
    conv_file_list = files.list;
    conv_remove_btn = files.remove;
    conv_clear_btn = files.clear;
    connect(files.files, &QPushButton::clicked, this, &MainWindow::_conv_browse_files);
    connect(files.folder, &QPushButton::clicked, this, &MainWindow::_conv_browse_folder);
    connect(conv_remove_btn, &QPushButton::clicked, this, &MainWindow::_conv_remove_selected);
    connect(conv_clear_btn, &QPushButton::clicked, this, &MainWindow::_conv_clear_files);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    conv_fmt_combo = named(new QComboBox(), "conv_fmt_combo");
    conv_fmt_combo->addItems(OUTPUT_FORMATS);
    conv_fmt_combo->setCurrentText(QStringLiteral("m4a"));
    conv_bitrate_label = named(new QLabel(QStringLiteral("kbps:")), "conv_bitrate_label");
    conv_bitrate_combo = named(new QComboBox(), "conv_bitrate_combo");
    conv_bitrate_combo->addItems(CONV_BITRATES);
    conv_bitrate_combo->setCurrentText(QStringLiteral("128"));
    conv_sr_combo = named(new QComboBox(), "conv_sr_combo");
    // Only the label goes into the combo. _conv_kick_next finds the rate by row index, so the rows
    // must stay in the order of SAMPLE_RATES.
    for (const auto& [label, rate] : SAMPLE_RATES())
        conv_sr_combo->addItem(label);
    conv_sr_combo->setCurrentIndex(0);
    grid->addWidget(new QLabel(QStringLiteral("Format:")), 0, 0);
    grid->addWidget(conv_fmt_combo, 0, 1);
    grid->addWidget(conv_bitrate_label, 0, 2);
    grid->addWidget(conv_bitrate_combo, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("SR:")), 0, 4);
    grid->addWidget(conv_sr_combo, 0, 5);
    conv_mode_label = named(new QLabel(QStringLiteral("Mode:")), "conv_mode_label");
    conv_cbr_radio = named(new QRadioButton(QStringLiteral("CBR")), "conv_cbr_radio");
    conv_vbr_radio = named(new QRadioButton(QStringLiteral("VBR")), "conv_vbr_radio");
    // A button group is exclusive by default, so exactly one of CBR and VBR stays checked,
    // independently of the normalization choice below.
    conv_bitrate_group = new QButtonGroup(page);
    conv_bitrate_group->setObjectName(QStringLiteral("conv_bitrate_group"));
    conv_bitrate_group->addButton(conv_cbr_radio);
    conv_bitrate_group->addButton(conv_vbr_radio);
    conv_cbr_radio->setChecked(true);
    auto* modes = new QHBoxLayout();
    modes->addWidget(conv_cbr_radio);
    modes->addWidget(conv_vbr_radio);
    modes->addStretch();
    grid->addWidget(conv_mode_label, 1, 0);
    // Spans columns 1 to 5, so the radio buttons do not widen the format column above them.
    grid->addLayout(modes, 1, 1, 1, 5);
    // The combos sit in columns 1, 3 and 5 and share the spare width, while the label columns
    // between them keep their natural size.
    for (int column : {1, 3, 5})
        grid->setColumnStretch(column, 1);
    layout->addLayout(grid);

    auto* norm = new QGroupBox(QStringLiteral("Normalization"));
    auto* norm_grid = new QGridLayout(norm);
    norm_grid->setContentsMargins(6, 12, 6, 4);
    norm_grid->setHorizontalSpacing(12);
    norm_grid->setVerticalSpacing(2);
    conv_norm_none = named(new QRadioButton(QStringLiteral("None")), "conv_norm_none");
    conv_norm_ebu = named(new QRadioButton(QStringLiteral("EBU R128")), "conv_norm_ebu");
    conv_norm_peak = named(new QRadioButton(QStringLiteral("Peak")), "conv_norm_peak");
    auto* norm_group = new QButtonGroup(norm);
    for (QRadioButton* r : {conv_norm_none, conv_norm_ebu, conv_norm_peak})
        norm_group->addButton(r);
    conv_norm_none->setChecked(true);
    conv_lufs_label = named(new QLabel(QStringLiteral("LUFS:")), "conv_lufs_label");
    conv_lufs_spin = named(spin(-30.0, -5.0, DEFAULT_LUFS, QStringLiteral(" LUFS")), "conv_lufs_spin");
    conv_peak_label = named(new QLabel(QStringLiteral("Peak:")), "conv_peak_label");
    conv_peak_spin = named(spin(-12.0, 0.0, -1.0, QStringLiteral(" dBTP")), "conv_peak_spin");
    norm_grid->addWidget(conv_norm_none, 0, 0);
    norm_grid->addWidget(conv_norm_ebu, 0, 1);
    norm_grid->addWidget(conv_norm_peak, 0, 2);
    norm_grid->addWidget(conv_lufs_label, 0, 3);
    norm_grid->addWidget(conv_lufs_spin, 0, 4);
    norm_grid->addWidget(conv_peak_label, 0, 5);
    norm_grid->addWidget(conv_peak_spin, 0, 6);
    // Column 7 holds no widget and takes the spare width, which keeps the controls packed to the
    // left.
    norm_grid->setColumnStretch(7, 1);
    // A switch makes two buttons emit toggled, the one turned off and the one turned on.
    // _update_norm_ui recomputes everything from the checked states, so running it twice gives the
    // same result.
    for (QRadioButton* r : {conv_norm_none, conv_norm_ebu, conv_norm_peak})
        connect(r, &QRadioButton::toggled, this, &MainWindow::_update_norm_ui);
    layout->addWidget(norm);

    conv_trim_chk = named(new QCheckBox(QStringLiteral("Trim silence")), "conv_trim_chk");
    conv_clean_chk = named(new QCheckBox(QStringLiteral("Clean title")), "conv_clean_chk");
    conv_clean_chk->setChecked(true);
    auto* checks = new QHBoxLayout();
    checks->addWidget(conv_trim_chk);
    checks->addWidget(conv_clean_chk);
    checks->addStretch();
    layout->addLayout(checks);

    // The folder is looked up under the key that _conv_browse_dir and _conv_start save to, with
    // the Music folder in the home directory as the default.
    conv_dir_input = converter_page::add_output_row(
        layout, _saved_dir(QStringLiteral("convert_audio"), QDir::homePath() + QStringLiteral("/Music")),
        "conv_dir_input", [this] { _conv_browse_dir(); });
    const auto run = converter_page::add_run_rows(layout, "conv_");
    conv_start_btn = run.start;
    conv_cancel_btn = run.cancel;
    conv_progress = run.progress;
    conv_status_label = run.status;
    connect(conv_start_btn, &QPushButton::clicked, this, &MainWindow::_conv_start);
    connect(conv_cancel_btn, &QPushButton::clicked, this, &MainWindow::_conv_cancel);

    connect(conv_fmt_combo, &QComboBox::currentTextChanged, this, &MainWindow::_on_conv_fmt_changed);
    // The initial selections were made before the signals were connected, so both visibility
    // updates are run once by hand.
    _update_norm_ui();
    _on_conv_fmt_changed(conv_fmt_combo->currentText());
    return page;
}

void MainWindow::_conv_add_file(const QString& path) {
    converter_page::add_file(_conv_files, conv_file_list, conv_status_label, SUPPORTED_INPUT_EXTENSIONS,
                             path);
}

int MainWindow::_conv_add_folder(const QString& folder) {
    return converter_page::add_folder(_conv_files, conv_file_list, conv_status_label,
                                      SUPPORTED_INPUT_EXTENSIONS, folder,
                                      QStringLiteral("Added %1 file(s) from folder."));
}

// The "All files" filter lets other types be picked, so each path still goes through
// _conv_add_file with the supported extensions. A cancelled dialog returns an empty list and adds
// nothing.
void MainWindow::_conv_browse_files() {
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Select audio/video files"), QDir::homePath() + QStringLiteral("/Music"),
        QStringLiteral("Audio/Video files (%1);;All files (*)")
            .arg(extension_patterns(SUPPORTED_INPUT_EXTENSIONS)));
    for (const QString& file : files)
        _conv_add_file(file);
}

void MainWindow::_conv_browse_folder() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select folder to scan"),
                                                             QDir::homePath() + QStringLiteral("/Music"));
    if (!folder.isEmpty())
        _conv_add_folder(folder);
}

void MainWindow::_conv_remove_selected() {
    converter_page::remove_selected(_conv_files, conv_file_list);
}

// Clears the paths and the visible rows together, as the two describe the same list. A running
// batch goes on, since it works from _conv_queue.
void MainWindow::_conv_clear_files() {
    _conv_files.clear();
    conv_file_list->clear();
    conv_status_label->setText(QStringLiteral("File list cleared."));
}

// Cancelling the dialog returns an empty string and leaves both the field and the saved folder
// alone. A folder typed by hand is saved later, in _conv_start.
void MainWindow::_conv_browse_dir() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select output folder"),
                                                             conv_dir_input->text());
    if (folder.isEmpty())
        return;
    conv_dir_input->setText(folder);
    _save_dir(QStringLiteral("convert_audio"), folder);
}

// For mp3 and m4a both the bitrate and the CBR/VBR choice are shown, for opus only the bitrate,
// and for other formats neither. Hiding a control does not change its value.
void MainWindow::_on_conv_fmt_changed(const QString& fmt) {
    const bool lossy = is_lossy(fmt);
    const bool modes = lossy && fmt != QLatin1String("opus");
    conv_bitrate_label->setVisible(lossy);
    conv_bitrate_combo->setVisible(lossy);
    conv_mode_label->setVisible(modes);
    conv_cbr_radio->setVisible(modes);
    conv_vbr_radio->setVisible(modes);
}

// The spin boxes keep their values while hidden, and _conv_kick_next passes both targets along
// with the mode that tells which one was chosen.
void MainWindow::_update_norm_ui() {
    const bool ebu = conv_norm_ebu->isChecked();
    const bool peak = conv_norm_peak->isChecked();
    conv_lufs_label->setVisible(ebu);
    conv_lufs_spin->setVisible(ebu);
    conv_peak_label->setVisible(peak);
    conv_peak_spin->setVisible(peak);
}

// Both checks come before any change to the batch state, so a refused start leaves the list, the
// counters and the buttons as they were.
void MainWindow::_conv_start() {
    if (_conv_files.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("No files"),
                             QStringLiteral("Add at least one file to convert."));
        return;
    }
    QString folder;
    if (!converter_page::output_folder(this, conv_dir_input, &folder))
        return;
    _save_dir(QStringLiteral("convert_audio"), folder);
    // The batch runs on a copy, so adding or removing list entries meanwhile does not shift the
    // positions _conv_idx refers to.
    _conv_queue = _conv_files;
    _conv_idx = 0;
    _conv_total = static_cast<int>(_conv_queue.size());
    _conv_done = 0;
    // With Convert disabled, a second click cannot restart the counters during a batch.
    // _conv_reset enables it again.
    conv_start_btn->setEnabled(false);
    conv_cancel_btn->setEnabled(true);
    _conv_kick_next();
}

// Starts the file at _conv_idx or ends the batch. With three files the index runs 0, 1, 2,
// labelled [1/3] to [3/3], and the call with index 3 finishes. If one of them failed, the final
// text reads "Done: 2/3 converted."
void MainWindow::_conv_kick_next() {
    if (_conv_idx >= _conv_total) {
        conv_status_label->setText(QStringLiteral("Done: %1/%2 converted.").arg(_conv_done).arg(_conv_total));
        conv_progress->setValue(0);
        _conv_reset();
        return;
    }
    const QString src = _conv_queue.at(_conv_idx);
    const QString label = QStringLiteral("[%1/%2]").arg(_conv_idx + 1).arg(_conv_total);

    // The controls are read as each file starts.
    const QString fmt = conv_fmt_combo->currentText();
    ConvertOptions o;
    o.cbr = conv_cbr_radio->isChecked();
    // Formats without a visible bitrate combo get the fixed number 192 instead of whatever the
    // hidden combo holds.
    o.bitrate = is_lossy(fmt) ? conv_bitrate_combo->currentText().toInt() : 192;
    // currentIndex is -1 when nothing is selected. The bounds check then leaves sample_rate at the
    // default of ConvertOptions.
    const int sr = conv_sr_combo->currentIndex();
    if (sr >= 0 && sr < static_cast<int>(SAMPLE_RATES().size()))
        o.sample_rate = SAMPLE_RATES()[static_cast<size_t>(sr)].second;
    o.norm_mode = conv_norm_ebu->isChecked()    ? QStringLiteral("ebu")
                  : conv_norm_peak->isChecked() ? QStringLiteral("peak")
                                                : QStringLiteral("none");
    o.lufs_target = conv_lufs_spin->value();
    o.peak_target = conv_peak_spin->value();
    o.trim_silence = conv_trim_chk->isChecked();
    // With the box unchecked, clean_tags keeps its default from ConvertOptions.
    if (conv_clean_chk->isChecked())
        o.clean_tags = parse_tag_list(clean_tags_input->text());
    o.idx_label = label;

    conv_status_label->setText(QStringLiteral("%1 Preparing %2...").arg(label, QFileInfo(src).fileName()));
    conv_progress->setValue(0);
    // The previous worker is let go before the pointer is overwritten below, since this member is
    // how the window reaches it.
    if (_conv_worker)
        release_worker(_conv_worker);
    auto* next = new ConvertWorker(src, conv_dir_input->text().trimmed(), fmt, o);
    connect(next, &ConvertWorker::progress, conv_progress, &QProgressBar::setValue);
    connect(next, &ConvertWorker::status, conv_status_label, &QLabel::setText);
    connect(next, &ConvertWorker::finished_ok, this, &MainWindow::_on_conv_ok);
    connect(next, &ConvertWorker::failed, this, &MainWindow::_on_conv_fail);
    // Set before start(), because the outcome handlers compare sender() with this pointer and
    // would discard the result of a worker not yet stored here.
    _conv_worker = next;
    _track_worker(next);
    next->start();
}

// A direct call has no sender and is accepted as well.
void MainWindow::_on_conv_ok(const QString& out_path) {
    // Outcomes of a worker that was cancelled or replaced do not touch the batch.
    if (sender() != nullptr && sender() != _conv_worker)
        return;
    // The file name is inserted last. A further arg() call would replace any "%1" that the name
    // itself contains.
    conv_status_label->setText(QStringLiteral("[%1/%2] Done \u2192 %3")
                                   .arg(_conv_idx + 1)
                                   .arg(_conv_total)
                                   .arg(QFileInfo(out_path).fileName()));
    // The index must move on before _conv_kick_next, which would otherwise start the same file
    // again.
    ++_conv_idx;
    ++_conv_done;
    _conv_kick_next();
}

// A failure does not stop the batch. The index advances but _conv_done does not, so the closing
// count shows how many files succeeded.
void MainWindow::_on_conv_fail(const QString& msg) {
    if (sender() != nullptr && sender() != _conv_worker)
        return;
    conv_status_label->setText(
        QStringLiteral("[%1/%2] Error: %3").arg(_conv_idx + 1).arg(_conv_total).arg(msg));
    ++_conv_idx;
    _conv_kick_next();
}

// The reset also runs when no worker is active, which returns the buttons to their idle state. It
// does not touch the status label, so "Cancelled." stays visible.
void MainWindow::_conv_cancel() {
    if (_conv_worker && _conv_worker->isRunning()) {
        converter_page::cancel_and_wait(_conv_worker);
        conv_status_label->setText(QStringLiteral("Cancelled."));
    }
    _conv_reset();
}

// Common end of finished and cancelled batches. The file list is emptied too, so the next batch
// needs its files added again.
void MainWindow::_conv_reset() {
    _conv_files.clear();
    conv_file_list->clear();
    conv_start_btn->setEnabled(true);
    conv_cancel_btn->setEnabled(false);
    if (_conv_worker)
        release_worker(_conv_worker);
    // Cleared after the release, which needs the pointer. From here on, an outcome signal still
    // arriving from the old worker fails the sender() check.
    _conv_worker = nullptr;
}

} // namespace orvella
