#include "gui/pages/converter_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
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
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/batch/batch_runner.h"
#include "core/batch/convert_job.h"
#include "core/batch/folder_watcher.h"
#include "core/constants.h"
#include "core/convert/converter_worker.h"
#include "core/convert/ffmpeg_utils.h"
#include "core/convert/file_probe.h"
#include "core/batch/folder_watcher.h"
#include "core/convert/gain_tags.h"
#include "core/options/convert_request.h"
#include "core/options/presets.h"
#include "core/platform/file_lists.h"
#include "core/platform/worker_tracker.h"
#include "core/text/cleaner.h"
#include "core/text/convert_hints.h"
#include "core/text/plain_text.h"
#include "gui/pages/converter_options.h"
#include "gui/widgets/file_row_delegate.h"
#include "gui/widgets/folder_row.h"
#include "gui/widgets/named.h"
#include "gui/widgets/preset_bar.h"

namespace orvella {

namespace {

// The row's state, for anyone reading the list (tests, accessibility).
constexpr int STATE_ROLE = Qt::UserRole;

// "1:20", or "1:02:05" from an hour on.
QString clock_text(qint64 seconds) {
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// The line of a failure worth showing in a row; the whole text goes to its tooltip.
QString failure_reason(const QString& msg) {
    // FFmpeg's jargon gives way to plain words where the failure is a known one.
    if (const auto hint = convert_error_hint(msg))
        return hint->hint;
    QString line = first_error_line(msg);
    if (line.isEmpty())
        line = msg.section(QLatin1Char('\n'), 0, 0).trimmed();
    return line.isEmpty() ? QCoreApplication::translate("orvella::ConverterPage", "unknown error") : line;
}

} // namespace

void ConverterOptions::format_changed(const QString&) {}

QVariant ConverterOptions::setting(Opt id) {
    return read_option(QSettings(ORG_NAME, APP_NAME), id);
}

void ConverterOptions::store_setting(Opt id, const QVariant& value) {
    QSettings settings(ORG_NAME, APP_NAME);
    write_option(settings, id, value);
}

ConverterPage::ConverterPage(ConverterProfile profile, WorkerTracker& tracker, QWidget* parent)
    : Page(parent)
    , _profile(std::move(profile))
    , _tracker(tracker) {
    setObjectName(_profile.page_name);
    _runner = new BatchRunner(_tracker, this);
    _watch_runner = new BatchRunner(_tracker, this);
    _watcher = new FolderWatcher(_profile.kind, _profile.extensions, WatchDoneStore(), this);
    _build_ui();
    _connect_runner();
}

// Workers still running are cancelled by the runner and deleted once their threads have returned.
ConverterPage::~ConverterPage() {
    _stop_probe();
}

void ConverterPage::set_tag_source(TagSource source) {
    _tag_source = std::move(source);
}

bool ConverterPage::busy() const {
    return _runner->running() || _watch_runner->running();
}

QString ConverterPage::_home_folder() const {
    return QDir::homePath() + QLatin1Char('/') + _profile.home_subfolder;
}

ConverterOptionIds ConverterPage::_ids() const {
    return converter_option_ids(_profile.options_page);
}

void ConverterPage::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);
    _preset_bar = new PresetBar(_profile.kind, _profile.prefix, PresetStore::default_path());
    _preset_bar->set_options_source([this] { return _current_options(); });
    layout->addWidget(_preset_bar);
    _build_file_list(layout);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    conv_fmt_combo = named(new QComboBox(), _profile.prefix + QStringLiteral("fmt_combo"),
                           tr("File format of the converted files"));
    conv_fmt_combo->addItems(_profile.formats);
    conv_fmt_combo->setCurrentText(_profile.default_format);
    auto* fmt_label = new QLabel(tr("Fo&rmat:"));
    fmt_label->setBuddy(conv_fmt_combo);
    grid->addWidget(fmt_label, 0, 0);
    grid->addWidget(conv_fmt_combo, 0, 1);
    layout->addLayout(grid);

    _options = _profile.options(this);
    _options->set_tracker(&_tracker);
    auto* checks = new QHBoxLayout();
    _options->build(this, grid, layout, checks);
    conv_clean_chk = named(
        new QCheckBox(tr("Clean title")), _profile.prefix + QStringLiteral("clean_chk"),
        tr("Remove the tags listed on the Downloader page, such as [Official Video], from the file names"));
    conv_clean_chk->setChecked(true);
    conv_keep_dates_chk =
        named(new QCheckBox(tr("Keep dates")), _profile.prefix + QStringLiteral("keep_dates_chk"),
              tr("Give each converted file the modification time of its source"));
    conv_keep_dates_chk->setChecked(true);
    conv_recursive_chk =
        named(new QCheckBox(tr("Include subfolders")), _profile.prefix + QStringLiteral("recursive_chk"),
              tr("Adding a folder takes the files of its subfolders too; the output folder mirrors them"));
    conv_recursive_chk->setChecked(true);
    for (QCheckBox* box : {conv_clean_chk, conv_keep_dates_chk, conv_recursive_chk})
        checks->addWidget(box);
    checks->addStretch();
    layout->addLayout(checks);

    _build_output_row(layout);
    _build_watch_row(layout);
    _build_run_rows(_make_footer(layout));
    _restore_settings();
    connect(_preset_bar, &PresetBar::chosen, this, &ConverterPage::_apply_options);
    _restore_watch();
    connect(_preset_bar, &PresetBar::notice, conv_status_label, &QLabel::setText);

    // Connected after the initial format is set, then applied once.
    connect(conv_fmt_combo, &QComboBox::currentTextChanged, _options, &ConverterOptions::format_changed);
    _options->format_changed(conv_fmt_combo->currentText());
}

void ConverterPage::_apply_options(const QVariantMap& o) {
    QSettings settings(ORG_NAME, APP_NAME);
    write_preset_options(settings, _profile.kind, o);
    _set_from(o);
    _options->apply(o);
}

void ConverterPage::_set_from(const QVariantMap& o) {
    const QString fmt = o.value(option_name(_ids().format)).toString();
    if (_profile.formats.contains(fmt))
        conv_fmt_combo->setCurrentText(fmt);
    for (const auto& [box, id] : _option_boxes()) {
        if (o.contains(option_name(id)))
            box->setChecked(o.value(option_name(id)).toBool());
    }
}

QVariantMap ConverterPage::_current_options() const {
    QSettings settings(ORG_NAME, APP_NAME);
    QVariantMap options = preset_defaults(_profile.kind);
    const QVariantMap stored = read_preset_options(settings, _profile.kind);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        options.insert(it.key(), it.value());
    return options;
}

QList<std::pair<QCheckBox*, Opt>> ConverterPage::_option_boxes() const {
    return {
        {conv_clean_chk, _ids().clean_title},
        {conv_keep_dates_chk, _ids().keep_dates},
        {conv_recursive_chk, _ids().recursive},
    };
}

void ConverterPage::_restore_settings() {
    // The values first, while no handler writes them back; then every change is remembered.
    _set_from(read_preset_options(QSettings(ORG_NAME, APP_NAME), _profile.kind));
    for (const auto& [box, id] : _option_boxes()) {
        const Opt option_id = id;
        connect(box, &QCheckBox::toggled, this,
                [option_id](bool on) { ConverterOptions::store_setting(option_id, on); });
    }
    conv_parallel_spin->setValue(ConverterOptions::setting(_ids().parallel).toInt());
    conv_keep_list_chk->setChecked(ConverterOptions::setting(_ids().keep_list).toBool());
    connect(conv_keep_list_chk, &QCheckBox::toggled, this,
            [this](bool on) { ConverterOptions::store_setting(_ids().keep_list, on); });

    connect(conv_fmt_combo, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { ConverterOptions::store_setting(_ids().format, text); });
    connect(conv_parallel_spin, &QSpinBox::valueChanged, this,
            [this](int value) { ConverterOptions::store_setting(_ids().parallel, value); });
}

void ConverterPage::_build_file_list(QVBoxLayout* layout) {
    auto* caption = new QLabel(_profile.list_caption);
    layout->addWidget(caption);
    // A list view takes no name from its label.
    conv_file_list = named(new QListWidget(), _profile.prefix + QStringLiteral("file_list"),
                           tr("Converted in this order, several at once when Parallel jobs allows; "
                              "drop files or folders here to add them"),
                           _profile.list_name);
    caption->setBuddy(conv_file_list);
    conv_file_list->setMinimumHeight(90);
    conv_file_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    conv_file_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    conv_file_list->setItemDelegate(new FileRowDelegate(conv_file_list));
    // Rows of one height lay out a long list without measuring each.
    conv_file_list->setUniformItemSizes(true);
    layout->addWidget(conv_file_list, 1);

    //: A button that adds files to the list.
    auto* files = named(new QPushButton(tr("Files")), _profile.prefix + QStringLiteral("files_btn"),
                        tr("Choose files to add to the list"));
    //: A button that adds the files of a folder to the list.
    auto* folder = named(new QPushButton(tr("Folder")), _profile.prefix + QStringLiteral("folder_btn"),
                         tr("Add the supported files of a folder"));
    conv_remove_btn = named(new QPushButton(tr("Remove")), _profile.prefix + QStringLiteral("remove_btn"),
                            tr("Remove the selected files from the list"));
    //: A button that empties the file list.
    conv_clear_btn = named(new QPushButton(tr("Clear")), _profile.prefix + QStringLiteral("clear_btn"),
                           tr("Remove every file from the list"));
    connect(files, &QPushButton::clicked, this, &ConverterPage::_conv_browse_files);
    connect(folder, &QPushButton::clicked, this, &ConverterPage::_conv_browse_folder);
    connect(conv_remove_btn, &QPushButton::clicked, this, &ConverterPage::_conv_remove_selected);
    connect(conv_clear_btn, &QPushButton::clicked, this, &ConverterPage::_conv_clear_files);
    conv_keep_list_chk = named(new QCheckBox(tr("Keep the list after converting")),
                               _profile.prefix + QStringLiteral("keep_list_chk"),
                               tr("Converted files stay in the list, marked done, to be converted again "
                                  "with other options; otherwise they leave it"));
    auto* buttons = new QHBoxLayout();
    for (QPushButton* b : {files, folder, conv_remove_btn, conv_clear_btn})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(conv_keep_list_chk);
    layout->addLayout(buttons);
}

void ConverterPage::_build_output_row(QVBoxLayout* layout) {
    _out_row = new FolderRow(_profile.prefix, _saved_dir(_ids().dir, _home_folder()),
                             tr("Folder where the converted files are saved"));
    conv_dir_input = _out_row->field();
    connect(_out_row, &FolderRow::browse_clicked, this, &ConverterPage::_conv_browse_dir);
    layout->addWidget(_out_row);
}

void ConverterPage::_build_run_rows(QVBoxLayout* layout) {
    // The style sheet knows the two batch buttons by these object names.
    conv_start_btn = named(new QPushButton(tr("Convert")), "primaryButton",
                           tr("Convert every file in the list (Ctrl+Return)"));
    conv_cancel_btn = named(new QPushButton(tr("Cancel")), "dangerButton",
                            tr("Stop the running conversions; the files not converted stay in the list"));
    conv_cancel_btn->setEnabled(false);
    connect(conv_start_btn, &QPushButton::clicked, this, &ConverterPage::_conv_start);
    connect(conv_cancel_btn, &QPushButton::clicked, this, &ConverterPage::_conv_cancel);
    conv_parallel_spin = named(new QSpinBox(), _profile.prefix + QStringLiteral("parallel_spin"),
                               tr("How many files are converted at the same time"));
    conv_parallel_spin->setRange(static_cast<int>(option(_ids().parallel).min),
                                 static_cast<int>(option(_ids().parallel).max));
    conv_parallel_spin->setValue(_profile.default_parallel);
    // The buttons share the width; the small number box keeps its own.
    conv_parallel_spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout();
    row->addWidget(conv_start_btn, 1);
    row->addWidget(conv_cancel_btn, 1);
    row->addSpacing(12);
    auto* parallel_label = new QLabel(tr("Parallel &jobs:"));
    parallel_label->setBuddy(conv_parallel_spin);
    row->addWidget(parallel_label);
    row->addWidget(conv_parallel_spin);
    layout->addLayout(row);

    conv_progress = named(new QProgressBar(), _profile.prefix + QStringLiteral("progress"));
    conv_progress->setRange(0, 100);
    conv_progress->reset();
    layout->addWidget(conv_progress);
    conv_status_label = named(new QLabel(tr("Ready.")), _profile.prefix + QStringLiteral("status_label"));
    conv_status_label->setTextFormat(Qt::PlainText); // it shows file names and FFmpeg's errors
    layout->addWidget(conv_status_label);
    conv_watch_label = named(new QLabel(), _profile.prefix + QStringLiteral("watch_label"));
    conv_watch_label->setTextFormat(Qt::PlainText); // it shows a folder name
    // Its line stays while hidden, so turning the watch on moves nothing.
    QSizePolicy watch_policy = conv_watch_label->sizePolicy();
    watch_policy.setRetainSizeWhenHidden(true);
    conv_watch_label->setSizePolicy(watch_policy);
    conv_watch_label->setMinimumHeight(conv_watch_label->fontMetrics().height());
    conv_watch_label->hide();
    layout->addWidget(conv_watch_label);
}

bool ConverterPage::drop(const QMimeData& mime) {
    // Plain text means nothing here: only files and folders are converted.
    if (!mime.hasUrls())
        return false;
    int added = 0;
    for (const QUrl& url : mime.urls()) {
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        if (QFileInfo(path).isDir()) {
            added += _conv_add_folder(path);
            continue;
        }
        const qsizetype before = _conv_files.size();
        _conv_add_file(path);
        if (_conv_files.size() > before)
            ++added;
    }
    return added > 0;
}

void ConverterPage::_conv_add_file(const QString& path, const QString& root) {
    const QString key = path_compare_key(path);
    if (_conv_keys.contains(key))
        return;
    const QString name = QFileInfo(path).fileName();
    if (!_profile.extensions.contains(path_extension(path))) {
        conv_status_label->setText(tr("Skipped (unsupported): %1").arg(name));
        return;
    }
    _conv_files.append(path);
    _conv_keys.insert(key);
    if (!root.isEmpty())
        _conv_roots.insert(key, root);
    auto* item = new QListWidgetItem(name);
    item->setToolTip(QDir::toNativeSeparators(path));
    item->setData(STATE_ROLE, QStringLiteral("waiting"));
    conv_file_list->addItem(item);
    _conv_items.insert(key, item);
    // Read in the background, once the files of one drop or folder are all in.
    _probe_waiting.append(path);
    if (_probe_waiting.size() == 1 && _prober == nullptr)
        QTimer::singleShot(0, this, &ConverterPage::_probe_next);
}

void ConverterPage::_conv_forget(const QString& path) {
    const QString key = path_compare_key(path);
    _conv_keys.remove(key);
    _conv_roots.remove(key);
    _conv_items.remove(key);
}

void ConverterPage::_probe_next() {
    if (_prober != nullptr || _probe_waiting.isEmpty())
        return;
    _prober = new FileProbeWorker(std::exchange(_probe_waiting, {}));
    connect(_prober, &FileProbeWorker::probed, this, &ConverterPage::_on_probed);
    connect(_prober, &QThread::finished, this, [this] {
        release_worker(_prober);
        _prober = nullptr;
        _probe_next();
    });
    _tracker.track(_prober);
    _prober->start(QThread::LowPriority);
}

void ConverterPage::_on_probed(const QString& path, double seconds, qint64 bytes) {
    QListWidgetItem* item = _conv_item(path);
    if (item == nullptr)
        return; // removed meanwhile
    const QString facts = file_facts_text(seconds, bytes);
    item->setData(FileRowDelegate::FACTS_ROLE, facts);
    // Screen readers get what the row shows at its edge.
    item->setData(Qt::AccessibleDescriptionRole, facts);
}

void ConverterPage::_stop_probe() {
    _probe_waiting.clear();
    if (_prober == nullptr)
        return;
    disconnect(_prober, nullptr, this, nullptr);
    release_worker(_prober);
    _prober = nullptr;
}

int ConverterPage::_conv_add_folder(const QString& folder) {
    int added = 0;
    for (const QString& path : list_folder(folder, conv_recursive_chk->isChecked())) {
        const qsizetype before = _conv_files.size();
        _conv_add_file(path, folder);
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
        QFileDialog::getExistingDirectory(this, tr("Select folder to scan"), _home_folder());
    if (!folder.isEmpty())
        _conv_add_folder(folder);
}

void ConverterPage::_conv_remove_selected() {
    QList<int> rows;
    for (const QListWidgetItem* item : conv_file_list->selectedItems()) {
        const int row = conv_file_list->row(item);
        if (!rows.contains(row))
            rows << row;
    }
    // From the bottom up, so the remaining row numbers stay valid.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : std::as_const(rows)) {
        if (row >= 0 && row < _conv_files.size())
            _conv_forget(_conv_files.takeAt(row));
        delete conv_file_list->takeItem(row);
    }
}

void ConverterPage::_conv_clear_files() {
    _conv_files.clear();
    _conv_keys.clear();
    _conv_roots.clear();
    _conv_items.clear();
    _stop_probe();
    conv_file_list->clear();
    conv_status_label->setText(tr("File list cleared."));
}

void ConverterPage::_conv_browse_dir() {
    const QString folder = _out_row->choose_folder();
    if (!folder.isEmpty())
        _save_dir(_ids().dir, folder);
}

QListWidgetItem* ConverterPage::_conv_item(const QString& path) const {
    return _conv_items.value(path_compare_key(path)); // none: removed from the list meanwhile
}

void ConverterPage::_conv_mark(const QString& path, RowState state, const QString& detail,
                               const QString& tooltip) {
    QListWidgetItem* item = _conv_item(path);
    if (item == nullptr)
        return;
    static const QString dash = QStringLiteral(" \u2014 ");
    const QString name = QFileInfo(path).fileName();
    QString text = name;
    QString state_name;
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase; // none
    switch (state) {
    case RowState::waiting:
        state_name = QStringLiteral("waiting");
        break;
    case RowState::converting:
        state_name = QStringLiteral("converting");
        text += dash + detail;
        icon = QStyle::SP_MediaPlay;
        break;
    case RowState::done:
        state_name = QStringLiteral("done");
        //: A converted file's row: %1 is an arrow, %2 the name of the new file.
        text += dash + tr("done %1 %2").arg(_profile.done_arrow, detail);
        icon = QStyle::SP_DialogApplyButton;
        break;
    case RowState::skipped:
        state_name = QStringLiteral("skipped");
        text += dash + (detail.isEmpty() ? tr("skipped") : tr("skipped (%1)").arg(detail));
        icon = QStyle::SP_MediaSkipForward;
        break;
    case RowState::failed:
        state_name = QStringLiteral("failed");
        text += dash + tr("failed: %1").arg(detail);
        icon = QStyle::SP_MessageBoxCritical;
        break;
    }
    item->setText(text);
    item->setData(STATE_ROLE, state_name);
    // FFmpeg's errors and file names are outside text: shown as they are, never as markup.
    item->setToolTip(plain_tooltip(tooltip.isEmpty() ? QDir::toNativeSeparators(path) : tooltip));
    item->setIcon(icon == QStyle::SP_CustomBase ? QIcon() : style()->standardIcon(icon));
}

void ConverterPage::_conv_start() {
    if (_conv_files.isEmpty()) {
        QMessageBox::warning(this, tr("No files"), _profile.no_files);
        return;
    }
    const QString text = conv_dir_input->text().trimmed();
    const QString folder = normal_path_form(text);
    if (text.isEmpty()) {
        QMessageBox::warning(this, tr("Bad folder"), tr("Folder does not exist: %1").arg(folder));
        return;
    }
    if (const QFileInfo info(text); !info.isDir()) {
        if (info.exists()) {
            QMessageBox::warning(this, tr("Bad folder"), tr("This is a file, not a folder: %1").arg(folder));
            return;
        }
        // A typed folder is made when the user agrees, as on the Downloader.
        const auto answer = QMessageBox::question(
            this, tr("Create folder?"), tr("The folder does not exist:\n%1\n\nCreate it?").arg(folder),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        if (!QDir().mkpath(text)) {
            QMessageBox::warning(this, tr("Bad folder"),
                                 tr("The folder could not be created: %1").arg(folder));
            return;
        }
    }
    _save_dir(_ids().dir, folder);
    std::vector<std::unique_ptr<BatchJob>> jobs;
    // The whole list is one album for the options that treat it so.
    const auto album = std::make_shared<AlbumTagGroup>(static_cast<int>(_conv_files.size()));
    for (const QString& src : std::as_const(_conv_files))
        jobs.emplace_back(_make_job(src, _conv_roots.value(path_compare_key(src)), album));
    _conv_clock.start();
    // Rows failed or skipped in an earlier run are tried again.
    for (const QString& path : std::as_const(_conv_files))
        _conv_mark(path, RowState::waiting);
    conv_start_btn->setEnabled(false);
    conv_cancel_btn->setEnabled(true);
    conv_progress->setValue(0);
    _runner->start(std::move(jobs), conv_parallel_spin->value());
}

ConvertJob* ConverterPage::_make_job(const QString& src, const QString& root,
                                     std::shared_ptr<AlbumTagGroup> album) {
    // The controls are read as each file starts: changes during a batch apply to later files.
    return new ConvertJob(src, [this, src, root, album](const QString& label) {
        ConversionJob job;
        job.src = src;
        job.album = album;
        job.idx_label = label;
        const QString outdir = conv_dir_input->text().trimmed();
        job.outdir = root.isEmpty() ? outdir : mirrored_output_dir(src, root, outdir);
        job.fmt = conv_fmt_combo->currentText();
        job.keep_dates = conv_keep_dates_chk->isChecked();
        if (conv_clean_chk->isChecked())
            job.clean_tags = _tag_source ? _tag_source() : DEFAULT_CLEAN_TAGS;
        return _options->make_worker(job);
    });
}

void ConverterPage::_build_watch_row(QVBoxLayout* layout) {
    conv_watch_chk = named(new QCheckBox(tr("Watch folder")), _profile.prefix + QStringLiteral("watch_chk"),
                           tr("While the program runs, convert each media file that arrives in this folder "
                              "with the options above, once it has stopped growing; files converted before "
                              "are never converted again"));
    conv_watch_input = named(new QLineEdit(), _profile.prefix + QStringLiteral("watch_input"),
                             tr("The folder watched for new files to convert"), tr("Watched folder"));
    conv_watch_input->setPlaceholderText(tr("Folder to watch"));
    conv_watch_browse_btn =
        named(new QPushButton(tr("Browse")), _profile.prefix + QStringLiteral("watch_browse_btn"),
              tr("Choose the folder to watch"), tr("Choose the watched folder"));
    conv_watch_subfolders_chk =
        named(new QCheckBox(tr("Subfolders")), _profile.prefix + QStringLiteral("watch_subfolders_chk"),
              tr("Also convert files that arrive in subfolders of the watched folder; "
                 "the output folder mirrors them"));
    auto* row = new QHBoxLayout();
    row->addWidget(conv_watch_chk);
    row->addWidget(conv_watch_input, 1);
    row->addWidget(conv_watch_browse_btn);
    row->addWidget(conv_watch_subfolders_chk);
    layout->addLayout(row);
    connect(conv_watch_browse_btn, &QPushButton::clicked, this, &ConverterPage::_watch_browse);
    connect(_watcher, &FolderWatcher::file_ready, this, &ConverterPage::_on_watch_ready);
    connect(_watcher, &FolderWatcher::converted_changed, this, &ConverterPage::_show_watch);
    connect(_watch_runner, &BatchRunner::job_finished, this,
            [this](int index, JobState state, const QString& text) {
                const auto* job = static_cast<ConvertJob*>(_watch_runner->job(index));
                const QString position = QFileInfo(job->src()).fileName();
                if (state == JobState::Done) {
                    _watcher->mark_converted(job->src());
                    conv_status_label->setText(
                        tr("%1 Done %2 %3").arg(position, _profile.done_arrow, QFileInfo(text).fileName()));
                } else if (state == JobState::Failed) {
                    conv_status_label->setText(tr("%1 Error: %2").arg(position, failure_reason(text)));
                }
            });
}

void ConverterPage::_restore_watch() {
    conv_watch_input->setText(ConverterOptions::setting(_ids().watch_dir).toString());
    conv_watch_subfolders_chk->setChecked(ConverterOptions::setting(_ids().watch_subfolders).toBool());
    connect(conv_watch_input, &QLineEdit::editingFinished, this, [this] {
        ConverterOptions::store_setting(_ids().watch_dir, conv_watch_input->text().trimmed());
    });
    connect(conv_watch_subfolders_chk, &QCheckBox::toggled, this,
            [this](bool on) { ConverterOptions::store_setting(_ids().watch_subfolders, on); });
    const bool on = ConverterOptions::setting(_ids().watch).toBool();
    {
        const QSignalBlocker block(conv_watch_chk);
        conv_watch_chk->setChecked(on);
    }
    // At start-up a refusal is not a dialog: the box comes back off and the label says why.
    _watch_toggled(on, false);
    connect(conv_watch_chk, &QCheckBox::toggled, this,
            [this](bool checked) { _watch_toggled(checked, true); });
}

void ConverterPage::_watch_toggled(bool on, bool tell) {
    _watcher->stop();
    // Turned off, the files it handed out and not yet converted are dropped too.
    if (!on)
        _watch_runner->cancel();
    QString problem;
    if (on) {
        QString watched = conv_watch_input->text().trimmed();
        if (!watched.isEmpty())
            watched = QDir::cleanPath(QFileInfo(watched).absoluteFilePath());
        const QString output = conv_dir_input->text().trimmed();
        if (output.isEmpty() || !QFileInfo(output).isDir())
            problem = tr("Folder does not exist: %1").arg(normal_path_form(output));
        else
            problem = FolderWatcher::folder_problem(watched, output);
        if (problem.isEmpty()) {
            ConverterOptions::store_setting(_ids().watch_dir, watched);
            _save_dir(_ids().dir, normal_path_form(output));
            _watcher->start(watched, conv_watch_subfolders_chk->isChecked());
        }
    }
    if (!problem.isEmpty()) {
        const QSignalBlocker block(conv_watch_chk);
        conv_watch_chk->setChecked(false);
    }
    // The folder and its subfolders stay as they are while watched.
    for (QWidget* w :
         std::initializer_list<QWidget*>{conv_watch_input, conv_watch_browse_btn, conv_watch_subfolders_chk})
        w->setEnabled(!_watcher->watching());
    ConverterOptions::store_setting(_ids().watch, _watcher->watching());
    _show_watch();
    if (!problem.isEmpty()) {
        conv_watch_label->setText(problem);
        conv_watch_label->show();
        if (tell)
            QMessageBox::warning(this, tr("Watch folder"), problem);
    }
}

void ConverterPage::_watch_browse() {
    const QString start = conv_watch_input->text().trimmed();
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select folder to watch"),
                                                             start.isEmpty() ? _home_folder() : start);
    if (folder.isEmpty())
        return;
    conv_watch_input->setText(QDir::toNativeSeparators(folder));
    ConverterOptions::store_setting(_ids().watch_dir, conv_watch_input->text());
}

void ConverterPage::_on_watch_ready(const QString& path) {
    // The output folder may have been changed since the watch began.
    const QString output = conv_dir_input->text().trimmed();
    QString problem = FolderWatcher::folder_problem(_watcher->folder(), output);
    if (problem.isEmpty() && !QFileInfo(output).isDir())
        problem = tr("Folder does not exist: %1").arg(normal_path_form(output));
    if (!problem.isEmpty()) {
        conv_watch_chk->setChecked(false); // stops watching
        conv_watch_label->setText(problem);
        conv_watch_label->show();
        QMessageBox::warning(this, tr("Watch folder"), problem);
        return;
    }
    const QString root = _watcher->subfolders() ? _watcher->folder() : QString();
    _watch_runner->add(std::unique_ptr<BatchJob>(_make_job(path, root)), conv_parallel_spin->value());
}

void ConverterPage::_show_watch() {
    if (!_watcher->watching()) {
        conv_watch_label->hide();
        conv_watch_label->clear();
        return;
    }
    //: %1 is the watched folder, %2 how many of its files were converted.
    conv_watch_label->setText(tr("Watching %1: %2 converted")
                                  .arg(QDir::toNativeSeparators(_watcher->folder()))
                                  .arg(_watcher->converted()));
    conv_watch_label->show();
}

void ConverterPage::_connect_runner() {
    // More jobs allowed during a run start at once; fewer let the running ones finish.
    connect(conv_parallel_spin, qOverload<int>(&QSpinBox::valueChanged), _runner, &BatchRunner::set_lanes);
    connect(_runner, &BatchRunner::job_started, this, [this](int index, const QString&) {
        _conv_show_row(index);
        _conv_show_summary();
    });
    connect(_runner, &BatchRunner::job_status, this, [this](int index, const QString& text) {
        _conv_show_row(index);
        // One file at a time: its own lines say what is going on, as they always did.
        if (_runner->lanes() == 1)
            conv_status_label->setText(text);
    });
    connect(_runner, &BatchRunner::job_progress, this, [this](int index, int) {
        _conv_show_row(index);
        _conv_show_summary();
    });
    connect(_runner, &BatchRunner::job_finished, this, &ConverterPage::_on_conv_ended);
    connect(_runner, &BatchRunner::batch_finished, this, &ConverterPage::_on_conv_batch_finished);
}

ConvertJob* ConverterPage::_conv_job(int index) const {
    return static_cast<ConvertJob*>(_runner->job(index));
}

void ConverterPage::_conv_show_row(int index) {
    const ConvertJob* job = _conv_job(index);
    const QString phase = job->measuring() ? tr("analysing loudness") : tr("converting");
    //: A row being converted: %1 says what is going on, %2 is the percentage done.
    _conv_mark(job->src(), RowState::converting,
               tr("%1 %2%").arg(phase).arg(std::clamp(job->percent(), 0, 100)), job->last_status());
}

void ConverterPage::_conv_show_summary() {
    if (!_runner->running())
        return;
    const int percent = _runner->overall_percent();
    conv_progress->setValue(percent);
    if (_runner->lanes() == 1)
        return; // the file's own line stands
    QString text = tr("[%1/%2] %3 running\u2026")
                       .arg(_runner->ended_count())
                       .arg(_runner->total())
                       .arg(_runner->running_count());
    const qint64 elapsed_ms = _conv_clock.isValid() ? _conv_clock.elapsed() : 0;
    if (percent > 0 && elapsed_ms > 0) {
        const double fraction = percent / 100.0;
        const double left_s = elapsed_ms / 1000.0 * (1.0 - fraction) / fraction;
        //: The time left until the run ends, such as 1:20.
        text += QLatin1Char(' ') + tr("ETA %1").arg(clock_text(static_cast<qint64>(std::ceil(left_s))));
    }
    conv_status_label->setText(text);
}

void ConverterPage::_on_conv_ended(int index, JobState state, const QString& text) {
    const ConvertJob* job = _conv_job(index);
    const QString position = QStringLiteral("[%1/%2]").arg(index + 1).arg(_runner->total());
    switch (state) {
    case JobState::Done: {
        const QString name = QFileInfo(text).fileName();
        QString detail = name;
        if (job->levelling() == QLatin1String("dynamic"))
            detail += QLatin1Char(' ') + tr("(dynamic levelling used)");
        else if (job->levelling() == QLatin1String("skipped"))
            detail += QLatin1Char(' ') + tr("(already at the target loudness)");
        if (!job->note().isEmpty())
            //: A converted file's note, such as "decoded in software", in parentheses.
            detail += QLatin1Char(' ') + tr("(%1)").arg(job->note());
        _conv_mark(job->src(), RowState::done, detail, QDir::toNativeSeparators(text));
        //: A converted file: %1 its place in the batch, %2 an arrow, %3 the new file's name.
        conv_status_label->setText(tr("%1 Done %2 %3").arg(position, _profile.done_arrow, name));
        break;
    }
    case JobState::Failed:
        _conv_mark(job->src(), RowState::failed, failure_reason(text), text);
        conv_status_label->setText(tr("%1 Error: %2").arg(position, failure_reason(text)));
        // FFmpeg's own line stays in reach; the row's tooltip holds the whole text.
        if (const auto hint = convert_error_hint(text))
            conv_status_label->setToolTip(plain_tooltip(hint->raw));
        else
            conv_status_label->setToolTip(QString());
        break;
    case JobState::Cancelled:
        _conv_mark(job->src(), RowState::skipped, tr("cancelled"));
        break;
    case JobState::Skipped:
    case JobState::Waiting:
    case JobState::Running:
        break;
    }
    _conv_show_summary();
}

void ConverterPage::_on_conv_batch_finished(const BatchSummary& summary) {
    if (summary.was_cancelled) {
        // Files that never started are marked too; the list keeps them for another try.
        for (int index = 0; index < _runner->size(); ++index) {
            if (_conv_job(index)->state() == JobState::Waiting)
                _conv_mark(_conv_job(index)->src(), RowState::skipped, tr("cancelled"));
        }
        conv_status_label->setText(tr("Cancelled."));
    } else {
        conv_status_label->setText(tr("Done: %1/%2 converted.").arg(summary.done).arg(summary.total));
        // A full bar says the run is over, until the next one starts.
        conv_progress->setValue(100);
    }
    _conv_reset();
    emit run_finished(conv_status_label->text());
}

void ConverterPage::_conv_cancel() {
    if (!_runner->running()) {
        _conv_reset();
        return;
    }
    // Every running ffmpeg is told at once and nothing is waited for; the summary resets the page.
    _runner->cancel();
}

void ConverterPage::_conv_reset() {
    // Converted files leave the list unless kept; failed and skipped ones stay, marked, for another try.
    const int last = conv_keep_list_chk->isChecked() ? -1 : conv_file_list->count() - 1;
    for (int row = last; row >= 0; --row) {
        if (conv_file_list->item(row)->data(STATE_ROLE).toString() != QLatin1String("done"))
            continue;
        if (row < _conv_files.size())
            _conv_forget(_conv_files.takeAt(row));
        delete conv_file_list->takeItem(row);
    }
    conv_start_btn->setEnabled(true);
    conv_cancel_btn->setEnabled(false);
}

} // namespace orvella
