/*
 * Implements a converter page whose texts, formats, extensions and option controls come from a
 * ConverterProfile. Files enter through dialogs or drops, pass the duplicate and extension checks
 * in _conv_add_file, and are copied to a queue when a batch starts. _conv_kick_next handles one
 * queue entry at a time: the options object makes a worker, and its outcome advances the index and
 * calls _conv_kick_next again. Each worker gets a run number, and signals carrying an older number
 * are dropped. _conv_reset closes every batch, whether finished or cancelled. Entries of
 * _conv_files and rows of conv_file_list must match by position.
 */
#include "app/window/converter_page.h"

#include <algorithm>
#include <utility>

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
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/cleaner.h"
#include "app/converter_worker.h"
#include "app/file_lists.h"
#include "app/window/converter_options.h"
#include "app/worker_tracker.h"

namespace orvella {

// Does nothing, which suits options that do not depend on the format. The page calls it once after
// building and on each later format change.
void ConverterOptions::format_changed(const QString&) {}

// The profile must be in place before _build_ui runs, because captions, object names and the
// options factory are all taken from it.
ConverterPage::ConverterPage(ConverterProfile profile, WorkerTracker& tracker, QWidget* parent)
    : Page(parent)
    , _profile(std::move(profile))
    , _tracker(tracker) {
    setObjectName(_profile.page_name);
    _build_ui();
}

ConverterPage::~ConverterPage() {
    // A worker still running is cancelled and deleted once its thread has returned.
    if (_conv_worker)
        release_worker(_conv_worker);
}

// The source is stored and not called here. _conv_kick_next calls it for each file while "Clean
// title" is checked, and uses DEFAULT_CLEAN_TAGS when no source is set.
void ConverterPage::set_tag_source(TagSource source) {
    _tag_source = std::move(source);
}

// True from the start of the first worker until _conv_reset. Between two files the pointer is
// replaced within a single call, so the page does not appear idle there.
bool ConverterPage::busy() const {
    return !_conv_worker.isNull();
}

QString ConverterPage::_home_folder() const {
    return QDir::homePath() + QLatin1Char('/') + _profile.home_subfolder;
}

void ConverterPage::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);
    _build_file_list(layout);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    conv_fmt_combo = new QComboBox();
    conv_fmt_combo->setObjectName(_profile.prefix + QStringLiteral("fmt_combo"));
    conv_fmt_combo->addItems(_profile.formats);
    conv_fmt_combo->setCurrentText(_profile.default_format);
    grid->addWidget(new QLabel(QStringLiteral("Format:")), 0, 0);
    grid->addWidget(conv_fmt_combo, 0, 1);
    layout->addLayout(grid);

    _options = _profile.options(this);
    // The row is created before the options are built so they can put their own boxes in it.
    // "Clean title" is added afterwards and therefore follows them.
    auto* checks = new QHBoxLayout();
    _options->build(this, grid, layout, checks);
    conv_clean_chk = new QCheckBox(QStringLiteral("Clean title"));
    conv_clean_chk->setObjectName(_profile.prefix + QStringLiteral("clean_chk"));
    conv_clean_chk->setChecked(true);
    checks->addWidget(conv_clean_chk);
    checks->addStretch();
    layout->addLayout(checks);

    _build_output_row(layout);
    _build_run_rows(layout);

    // Connected after the initial format is set, then applied once.
    connect(conv_fmt_combo, &QComboBox::currentTextChanged, _options, &ConverterOptions::format_changed);
    _options->format_changed(conv_fmt_combo->currentText());
}

void ConverterPage::_build_file_list(QVBoxLayout* layout) {
    layout->addWidget(new QLabel(_profile.list_caption));
    conv_file_list = new QListWidget();
    conv_file_list->setObjectName(_profile.prefix + QStringLiteral("file_list"));
    conv_file_list->setMinimumHeight(90);
    conv_file_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    conv_file_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The stretch factor of 1 gives the list the spare height of the page.
    layout->addWidget(conv_file_list, 1);

    auto* files = new QPushButton(QStringLiteral("Files"));
    auto* folder = new QPushButton(QStringLiteral("Folder"));
    conv_remove_btn = new QPushButton(QStringLiteral("Remove"));
    conv_remove_btn->setObjectName(_profile.prefix + QStringLiteral("remove_btn"));
    conv_clear_btn = new QPushButton(QStringLiteral("Clear"));
    conv_clear_btn->setObjectName(_profile.prefix + QStringLiteral("clear_btn"));
    connect(files, &QPushButton::clicked, this, &ConverterPage::_conv_browse_files);
    connect(folder, &QPushButton::clicked, this, &ConverterPage::_conv_browse_folder);
    connect(conv_remove_btn, &QPushButton::clicked, this, &ConverterPage::_conv_remove_selected);
    connect(conv_clear_btn, &QPushButton::clicked, this, &ConverterPage::_conv_clear_files);
    auto* buttons = new QHBoxLayout();
    for (QPushButton* b : {files, folder, conv_remove_btn, conv_clear_btn})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void ConverterPage::_build_output_row(QVBoxLayout* layout) {
    conv_dir_input = new QLineEdit(_saved_dir(_profile.settings_key, _home_folder()));
    conv_dir_input->setObjectName(_profile.prefix + QStringLiteral("dir_input"));
    auto* browse = new QPushButton(QStringLiteral("Browse"));
    auto* open = new QPushButton(QStringLiteral("Open"));
    open->setToolTip(QStringLiteral("Open the output folder in your file manager"));
    connect(browse, &QPushButton::clicked, this, &ConverterPage::_conv_browse_dir);
    // The field is read when the button is clicked, so a folder typed by hand is opened too.
    connect(open, &QPushButton::clicked, this,
            [this] { _open_in_explorer(conv_dir_input->text().trimmed()); });
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Output:")));
    row->addWidget(conv_dir_input, 1);
    row->addWidget(browse);
    row->addWidget(open);
    layout->addLayout(row);
}

void ConverterPage::_build_run_rows(QVBoxLayout* layout) {
    // The style sheet knows the two batch buttons by these object names.
    conv_start_btn = new QPushButton(QStringLiteral("Convert"));
    conv_start_btn->setObjectName(QStringLiteral("primaryButton"));
    conv_cancel_btn = new QPushButton(QStringLiteral("Cancel"));
    conv_cancel_btn->setObjectName(QStringLiteral("dangerButton"));
    conv_cancel_btn->setEnabled(false);
    connect(conv_start_btn, &QPushButton::clicked, this, &ConverterPage::_conv_start);
    connect(conv_cancel_btn, &QPushButton::clicked, this, &ConverterPage::_conv_cancel);
    auto* row = new QHBoxLayout();
    row->addWidget(conv_start_btn);
    row->addWidget(conv_cancel_btn);
    layout->addLayout(row);

    conv_progress = new QProgressBar();
    conv_progress->setObjectName(_profile.prefix + QStringLiteral("progress"));
    conv_progress->setRange(0, 100);
    // reset() leaves the bar with no progress shown at all, whereas setValue(0) would display 0%.
    conv_progress->reset();
    layout->addWidget(conv_progress);
    conv_status_label = new QLabel(QStringLiteral("Ready."));
    conv_status_label->setObjectName(_profile.prefix + QStringLiteral("status_label"));
    layout->addWidget(conv_status_label);
}

// Returns true only if at least one new file was listed. A drop of nothing but duplicates or
// unsupported files therefore returns false.
bool ConverterPage::drop(const QMimeData& mime) {
    // Plain text means nothing here: only files and folders are converted.
    if (!mime.hasUrls())
        return false;
    int added = 0;
    for (const QUrl& url : mime.urls()) {
        // toLocalFile gives an empty string for a URL that is not a local file, such as a web
        // link, and those are skipped.
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        if (QFileInfo(path).isDir()) {
            added += _conv_add_folder(path);
            continue;
        }
        // _conv_add_file returns nothing, so growth of the list is what shows that the path was
        // accepted.
        const qsizetype before = _conv_files.size();
        _conv_add_file(path);
        if (_conv_files.size() > before)
            ++added;
    }
    return added > 0;
}

// Compares normalized keys but stores the path as given. Duplicates are ignored silently, while an
// unsupported extension is reported in the status label. The path and its row are appended
// together, which keeps their positions equal.
void ConverterPage::_conv_add_file(const QString& path) {
    const QString key = path_compare_key(path);
    for (const QString& listed : std::as_const(_conv_files)) {
        if (path_compare_key(listed) == key)
            return;
    }
    const QString name = QFileInfo(path).fileName();
    if (!_profile.extensions.contains(path_extension(path))) {
        conv_status_label->setText(QStringLiteral("Skipped (unsupported): ") + name);
        return;
    }
    _conv_files.append(path);
    conv_file_list->addItem(name);
}

// Returns the number of files newly listed, without duplicates and unsupported ones. The summary
// is written after the loop and so replaces any "Skipped" message set during it.
int ConverterPage::_conv_add_folder(const QString& folder) {
    int added = 0;
    for (const QString& path : files_below(folder)) {
        const qsizetype before = _conv_files.size();
        _conv_add_file(path);
        if (_conv_files.size() > before)
            ++added;
    }
    conv_status_label->setText(_profile.folder_added.arg(added));
    return added;
}

void ConverterPage::_conv_browse_files() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, _profile.files_title, _home_folder(),
                                      _profile.files_filter.arg(extension_patterns(_profile.extensions)));
    for (const QString& file : files)
        _conv_add_file(file);
}

void ConverterPage::_conv_browse_folder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select folder to scan"), _home_folder());
    if (!folder.isEmpty())
        _conv_add_folder(folder);
}

// Rows and paths are matched by position alone, so each row number is used to remove from both.
void ConverterPage::_conv_remove_selected() {
    QList<int> rows;
    for (const QListWidgetItem* item : conv_file_list->selectedItems()) {
        const int row = conv_file_list->row(item);
        if (!rows.contains(row))
            rows << row;
    }
    // From the bottom up, so the remaining row numbers stay valid.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // With rows 1 and 3 selected, 3 goes first. Removing 1 first would move the old row 3 to
    // position 2, and removing 3 would then hit the wrong file.
    for (int row : std::as_const(rows)) {
        if (row >= 0 && row < _conv_files.size())
            _conv_files.removeAt(row);
        // takeItem detaches the item from the list and passes ownership to the caller, so it has
        // to be deleted here.
        delete conv_file_list->takeItem(row);
    }
}

void ConverterPage::_conv_clear_files() {
    _conv_files.clear();
    conv_file_list->clear();
    conv_status_label->setText(QStringLiteral("File list cleared."));
}

// An empty result means the dialog was cancelled, and both the field and the saved setting stay as
// they are.
void ConverterPage::_conv_browse_dir() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select output folder"),
                                                             conv_dir_input->text());
    if (folder.isEmpty())
        return;
    conv_dir_input->setText(folder);
    _save_dir(_profile.settings_key, folder);
}

// Nothing is saved or changed until the list and the folder have passed their checks. The
// normalized form of the folder is used for the setting and the message, while the test itself
// uses the trimmed text.
void ConverterPage::_conv_start() {
    if (_conv_files.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("No files"), _profile.no_files);
        return;
    }
    const QString text = conv_dir_input->text().trimmed();
    const QString folder = normal_path_form(text);
    if (text.isEmpty() || !QFileInfo(text).isDir()) {
        QMessageBox::warning(this, QStringLiteral("Bad folder"),
                             QStringLiteral("Folder does not exist: ") + folder);
        return;
    }
    _save_dir(_profile.settings_key, folder);
    // A copy keeps the indexes steady while the user edits the visible list during the batch.
    _conv_queue = _conv_files;
    _conv_idx = 0;
    _conv_total = static_cast<int>(_conv_queue.size());
    _conv_done = 0;
    conv_start_btn->setEnabled(false);
    conv_cancel_btn->setEnabled(true);
    _conv_kick_next();
}

// Either starts the file at _conv_idx or, once the index reaches the total, reports the result and
// resets. In a batch of two the labels are [1/2] and [2/2], and the third call ends it.
void ConverterPage::_conv_kick_next() {
    if (_conv_idx >= _conv_total) {
        conv_status_label->setText(QStringLiteral("Done: %1/%2 converted.").arg(_conv_done).arg(_conv_total));
        conv_progress->setValue(0);
        _conv_reset();
        return;
    }
    ConversionJob job;
    job.src = _conv_queue.at(_conv_idx);
    job.idx_label = QStringLiteral("[%1/%2]").arg(_conv_idx + 1).arg(_conv_total);
    // The controls are read as each file starts: changes during a batch apply to later files.
    job.outdir = conv_dir_input->text().trimmed();
    job.fmt = conv_fmt_combo->currentText();
    if (conv_clean_chk->isChecked())
        job.clean_tags = _tag_source ? _tag_source() : DEFAULT_CLEAN_TAGS;

    conv_status_label->setText(
        QStringLiteral("%1 Preparing %2...").arg(job.idx_label, QFileInfo(job.src).fileName()));
    conv_progress->setValue(0);
    // Lets go of the worker that has just reported before its successor takes over the pointer.
    if (_conv_worker)
        release_worker(_conv_worker);
    ConversionWorkerBase* next = _options->make_worker(job);
    // Each connection below captures this number by value, so a signal can be matched to the run
    // it belongs to even if it is delivered late.
    const quint64 run = ++_conv_run;
    connect(next, &ConversionWorkerBase::progress, this, [this, run](int percent) {
        if (_is_current(run))
            conv_progress->setValue(percent);
    });
    connect(next, &ConversionWorkerBase::status, this, [this, run](const QString& text) {
        if (_is_current(run))
            conv_status_label->setText(text);
    });
    connect(next, &ConversionWorkerBase::finished_ok, this, [this, run](const QString& out_path) {
        if (_is_current(run))
            _on_conv_ok(out_path);
    });
    connect(next, &ConversionWorkerBase::failed, this, [this, run](const QString& msg) {
        if (_is_current(run))
            _on_conv_fail(msg);
    });
    // The pointer is stored and the worker tracked before it starts, because _is_current rejects
    // signals while _conv_worker is null.
    _conv_worker = next;
    _tracker.track(next);
    next->start();
}

// The number rules out earlier workers, and the pointer test rules out a page that has no worker.
bool ConverterPage::_is_current(quint64 run) const {
    return run == _conv_run && !_conv_worker.isNull();
}

// The profile's done_line receives the file number, the total and the file name, in that order.
// The name goes last so that a "%1" inside it is not replaced by another arg() call.
void ConverterPage::_on_conv_ok(const QString& out_path) {
    conv_status_label->setText(
        _profile.done_line.arg(_conv_idx + 1).arg(_conv_total).arg(QFileInfo(out_path).fileName()));
    ++_conv_idx;
    ++_conv_done;
    _conv_kick_next();
}

// The file counts as handled but not as converted, and the batch continues with the next one.
void ConverterPage::_on_conv_fail(const QString& msg) {
    conv_status_label->setText(
        QStringLiteral("[%1/%2] Error: %3").arg(_conv_idx + 1).arg(_conv_total).arg(msg));
    ++_conv_idx;
    _conv_kick_next();
}

// Blocks the calling thread for at most four seconds, 3000 ms and then another 1000 ms if the
// worker has not returned. The reset also runs when no worker is active.
void ConverterPage::_conv_cancel() {
    if (_conv_worker && _conv_worker->isRunning()) {
        _conv_worker->cancel();
        if (!_conv_worker->wait(3000))
            _conv_worker->wait(1000);
        // One that outlives the wait (inside a probe that cannot be interrupted) is released by the
        // reset below and deleted once its thread has returned.
        conv_status_label->setText(QStringLiteral("Cancelled."));
    }
    _conv_reset();
}

// Ends every batch and empties the list, so files must be added again for the next one. The worker
// is released while the pointer still refers to it, and only then is the pointer cleared.
void ConverterPage::_conv_reset() {
    _conv_files.clear();
    conv_file_list->clear();
    conv_start_btn->setEnabled(true);
    conv_cancel_btn->setEnabled(false);
    if (_conv_worker)
        release_worker(_conv_worker);
    _conv_worker = nullptr;
    // Makes the number held by existing connections outdated, so signals still pending from the
    // released worker are ignored even after a new batch has started.
    ++_conv_run;
}

} // namespace orvella
