#include "gui/pages/converter_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "core/batch/convert_job.h"
#include "core/convert/gain_tags.h"
#include "core/options/presets.h"
#include "core/platform/file_lists.h"
#include "core/text/cleaner.h"
#include "core/text/convert_hints.h"
#include "core/text/numbers.h"
#include "core/text/plain_text.h"
#include "gui/pages/converter/convert_options_panel.h"
#include "gui/pages/converter/converter_options.h"
#include "gui/pages/converter/failure_reason.h"
#include "gui/pages/converter/file_list_panel.h"
#include "gui/pages/converter/run_controls.h"
#include "gui/pages/converter/watch_panel.h"
#include "gui/widgets/folder_row.h"
#include "gui/widgets/preset_bar.h"

namespace orvella {

namespace {

using RowState = FileListPanel::RowState;

} // namespace

// The order counts: _connect_runner uses the runner and the Parallel box, which _build_ui creates.
// The saved job count is restored inside _build_ui, before the box is tied to the runner, and
// reaches the runner through start().
ConverterPage::ConverterPage(ConverterProfile profile, WorkerTracker& tracker, QWidget* parent)
    : Page(parent)
    , _profile(std::move(profile))
    , _tracker(tracker) {
    setObjectName(_profile.page_name);
    _runner = new BatchRunner(_tracker, this);
    _build_ui();
    _connect_runner();
}

// Workers still running are cancelled by the runner and deleted once their threads have returned.
ConverterPage::~ConverterPage() = default;

// May stay unset; _conv_start then takes DEFAULT_CLEAN_TAGS. The source is called as each file
// starts, so an edited tag list counts for the files still waiting.
void ConverterPage::set_tag_source(TagSource source) {
    _tag_source = std::move(source);
}

bool ConverterPage::busy() const {
    return _runner->running() || _watch->busy();
}

FolderWatcher* ConverterPage::watcher() const {
    return _watch->watcher();
}

bool ConverterPage::drop(const QMimeData& mime) {
    return _files->drop(mime);
}

QString ConverterPage::_output_folder() const {
    return conv_dir_input->text().trimmed();
}

void ConverterPage::_build_ui() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);
    const ConverterOptionIds ids = converter_option_ids(_profile.options_page);
    _preset_bar = new PresetBar(_profile.kind, _profile.prefix, PresetStore::default_path());
    layout->addWidget(_preset_bar);
    _files = new FileListPanel(_profile, _tracker);
    layout->addWidget(_files, 1);
    _options = new ConvertOptionsPanel(_profile, _tracker);
    layout->addWidget(_options);
    _files->set_recursive_source([this] { return _options->recursive(); });
    _preset_bar->set_options_source([this] { return _options->current(); });

    const QString home = QDir::homePath() + QLatin1Char('/') + _profile.home_subfolder;
    _out_row = new FolderRow(_profile.prefix, _saved_dir(ids.dir, home),
                             tr("Folder where the converted files are saved"));
    conv_dir_input = _out_row->field();
    connect(_out_row, &FolderRow::browse_clicked, this, &ConverterPage::_browse_dir);
    layout->addWidget(_out_row);

    _watch = new WatchPanel(_profile, _tracker);
    _watch->set_sources([this] { return _output_folder(); }, [this] { return _controls->parallel(); },
                        [this](const QString& path, const QString& root) { return _make_job(path, root); });
    layout->addWidget(_watch);

    // Below the scrolling page: Convert, Cancel, progress, status and the watch folder's line.
    QVBoxLayout* footer = _make_footer(layout);
    _controls = new RunControls(_profile.prefix, ids.parallel, _profile.default_parallel);
    footer->addWidget(_controls);
    footer->addWidget(_watch->line());
    connect(_controls, &RunControls::start_clicked, this, &ConverterPage::_start);
    connect(_controls, &RunControls::cancel_clicked, this, &ConverterPage::_cancel);
    connect(_files, &FileListPanel::status, _controls, &RunControls::show_status);
    connect(_watch, &WatchPanel::status, _controls, &RunControls::show_status);

    _options->restore();
    _controls->restore();
    _files->restore();
    connect(_preset_bar, &PresetBar::chosen, _options, &ConvertOptionsPanel::apply);
    _watch->restore();
    connect(_preset_bar, &PresetBar::notice, _controls, &RunControls::show_status);
}

void ConverterPage::_browse_dir() {
    const QString folder = _out_row->choose_folder();
    if (!folder.isEmpty())
        _save_dir(converter_option_ids(_profile.options_page).dir, folder);
}

void ConverterPage::_start() {
    if (_files->files().isEmpty()) {
        QMessageBox::warning(this, tr("No files"), _profile.no_files);
        return;
    }
    const QString text = _output_folder();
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
    _save_dir(converter_option_ids(_profile.options_page).dir, folder);
    std::vector<std::unique_ptr<BatchJob>> jobs;
    // The whole list is one album for the options that treat it so.
    const auto album = std::make_shared<AlbumTagGroup>(static_cast<int>(_files->files().size()));
    for (const QString& src : _files->files())
        jobs.emplace_back(_make_job(src, _files->root_of(src), album));
    _clock.start();
    // Rows failed or skipped in an earlier run are tried again.
    for (const QString& path : _files->files())
        _files->mark(path, RowState::waiting);
    _controls->set_running(true);
    _controls->show_progress(0);
    _runner->start(std::move(jobs), _controls->parallel());
}

ConvertJob* ConverterPage::_make_job(const QString& src, const QString& root,
                                     std::shared_ptr<AlbumTagGroup> album) {
    // The controls are read as each file starts: changes during a batch apply to later files.
    return new ConvertJob(src, [this, src, root, album](const QString& label) {
        ConversionJob job;
        job.src = src;
        job.album = album;
        job.idx_label = label;
        const QString outdir = _output_folder();
        job.outdir = root.isEmpty() ? outdir : mirrored_output_dir(src, root, outdir);
        job.fmt = _options->format();
        job.keep_dates = _options->keep_dates();
        if (_options->clean_title())
            job.clean_tags = _tag_source ? _tag_source() : DEFAULT_CLEAN_TAGS;
        return _options->make_worker(job);
    });
}

void ConverterPage::_connect_runner() {
    // More jobs allowed during a run start at once; fewer let the running ones finish.
    connect(_controls, &RunControls::parallel_changed, _runner, &BatchRunner::set_lanes);
    connect(_runner, &BatchRunner::job_started, this, [this](int index, const QString&) {
        _show_row(index);
        _show_summary();
    });
    connect(_runner, &BatchRunner::job_status, this, [this](int index, const QString& text) {
        _show_row(index);
        // One file at a time: its own lines say what is going on, as they always did.
        if (_runner->lanes() == 1)
            _controls->show_status(text);
    });
    connect(_runner, &BatchRunner::job_progress, this, [this](int index, int) {
        _show_row(index);
        _show_summary();
    });
    connect(_runner, &BatchRunner::job_finished, this, &ConverterPage::_on_ended);
    connect(_runner, &BatchRunner::batch_finished, this, &ConverterPage::_on_batch_finished);
}

ConvertJob* ConverterPage::_job(int index) const {
    return static_cast<ConvertJob*>(_runner->job(index));
}

void ConverterPage::_show_row(int index) {
    const ConvertJob* job = _job(index);
    const QString phase = job->measuring() ? tr("analysing loudness") : tr("converting");
    //: A row being converted: %1 says what is going on, %2 is the percentage done.
    _files->mark(job->src(), RowState::converting,
                 tr("%1 %2%").arg(phase).arg(std::clamp(job->percent(), 0, 100)), job->last_status());
}

void ConverterPage::_show_summary() {
    if (!_runner->running())
        return;
    const int percent = _runner->overall_percent();
    _controls->show_progress(percent);
    if (_runner->lanes() == 1)
        return; // the file's own line stands
    QString text = tr("[%1/%2] %3 running\u2026")
                       .arg(_runner->ended_count())
                       .arg(_runner->total())
                       .arg(_runner->running_count());
    const qint64 elapsed_ms = _clock.isValid() ? _clock.elapsed() : 0;
    if (percent > 0 && elapsed_ms > 0) {
        const double fraction = percent / 100.0;
        const double left_s = elapsed_ms / 1000.0 * (1.0 - fraction) / fraction;
        //: The time left until the run ends, such as 1:20.
        text += QLatin1Char(' ') + tr("ETA %1").arg(clock_text(static_cast<qint64>(std::ceil(left_s))));
    }
    _controls->show_status(text);
}

void ConverterPage::_on_ended(int index, JobState state, const QString& text) {
    const ConvertJob* job = _job(index);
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
        _files->mark(job->src(), RowState::done, detail, QDir::toNativeSeparators(text));
        //: A converted file: %1 its place in the batch, %2 an arrow, %3 the new file's name.
        _controls->show_status(tr("%1 Done %2 %3").arg(position, _profile.done_arrow, name));
        break;
    }
    case JobState::Failed:
        _files->mark(job->src(), RowState::failed, failure_reason(text), text);
        _controls->show_status(tr("%1 Error: %2").arg(position, failure_reason(text)));
        // FFmpeg's own line stays in reach; the row's tooltip holds the whole text.
        if (const auto hint = convert_error_hint(text))
            _controls->set_status_tip(plain_tooltip(hint->raw));
        else
            _controls->set_status_tip(QString());
        break;
    case JobState::Cancelled:
        _files->mark(job->src(), RowState::skipped, tr("cancelled"));
        break;
    case JobState::Skipped:
    case JobState::Waiting:
    case JobState::Running:
        break;
    }
    _show_summary();
}

void ConverterPage::_on_batch_finished(const BatchSummary& summary) {
    if (summary.was_cancelled) {
        // Files that never started are marked too; the list keeps them for another try.
        for (int index = 0; index < _runner->size(); ++index) {
            if (_job(index)->state() == JobState::Waiting)
                _files->mark(_job(index)->src(), RowState::skipped, tr("cancelled"));
        }
        _controls->show_status(tr("Cancelled."));
    } else {
        _controls->show_status(tr("Done: %1/%2 converted.").arg(summary.done).arg(summary.total));
        // A full bar says the run is over, until the next one starts.
        _controls->show_progress(100);
    }
    _reset();
    emit run_finished(_controls->status_text());
}

void ConverterPage::_cancel() {
    if (!_runner->running()) {
        _reset();
        return;
    }
    // Every running ffmpeg is told at once and nothing is waited for; the summary resets the page.
    _runner->cancel();
}

void ConverterPage::_reset() {
    // Converted files leave the list unless kept; failed and skipped ones stay, marked, for another try.
    _files->drop_converted();
    _controls->set_running(false);
}

} // namespace orvella
