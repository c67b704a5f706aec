/*
 * Watches one folder and converts the files that arrive in it, using a batch runner that belongs
 * to the panel. The watcher reports a ready file, _on_ready checks the folders again and queues a
 * job, and a finished job is marked as converted, which updates the count in the label. _toggled
 * is the one place that starts watching, and it also stores the resulting state. set_sources()
 * must come before restore(), because restoring an active watch asks for the output folder at
 * once.
 */
#include "gui/pages/converter/watch_panel.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

#include "core/batch/batch_runner.h"
#include "core/batch/convert_job.h"
#include "core/batch/folder_watcher.h"
#include "core/options/convert_request.h"
#include "core/platform/file_lists.h"
#include "gui/pages/converter/converter_options.h"
#include "gui/pages/converter/converter_profile.h"
#include "gui/pages/converter/failure_reason.h"
#include "gui/pages/page.h"
#include "gui/widgets/named.h"

namespace orvella {

WatchPanel::WatchPanel(const ConverterProfile& profile, WorkerTracker& tracker, QWidget* parent)
    : QWidget(parent)
    , _profile(profile) {
    _runner = new BatchRunner(tracker, this);
    // The watcher gets the page's kind and file extensions, so each converter page reports only
    // its own sort of media.
    _watcher = new FolderWatcher(_profile.kind, _profile.extensions, WatchDoneStore(), this);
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
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5); // as the page's own rows
    row->addWidget(conv_watch_chk);
    row->addWidget(conv_watch_input, 1);
    row->addWidget(conv_watch_browse_btn);
    row->addWidget(conv_watch_subfolders_chk);

    conv_watch_label = named(new QLabel(), _profile.prefix + QStringLiteral("watch_label"));
    conv_watch_label->setTextFormat(Qt::PlainText); // it shows a folder name
    // Its line stays while hidden, so turning the watch on moves nothing.
    QSizePolicy watch_policy = conv_watch_label->sizePolicy();
    watch_policy.setRetainSizeWhenHidden(true);
    conv_watch_label->setSizePolicy(watch_policy);
    // Holds one text line's height even while the label is empty, as _show() clears the text when
    // it hides the label.
    conv_watch_label->setMinimumHeight(conv_watch_label->fontMetrics().height());
    conv_watch_label->hide();

    connect(conv_watch_browse_btn, &QPushButton::clicked, this, &WatchPanel::_browse);
    connect(_watcher, &FolderWatcher::file_ready, this, &WatchPanel::_on_ready);
    connect(_watcher, &FolderWatcher::converted_changed, this, &WatchPanel::_show);
    connect(_runner, &BatchRunner::job_finished, this,
            [this](int index, JobState state, const QString& text) {
                // The unchecked cast holds because this runner gets its jobs from _on_ready alone,
                // through the _jobs factory; a factory that made another kind of job would break
                // it.
                const auto* job = static_cast<ConvertJob*>(_runner->job(index));
                const QString position = QFileInfo(job->src()).fileName();
                if (state == JobState::Done) {
                    // Only a finished conversion is marked; a failed file is reported but not
                    // recorded as converted. `text` carries the output path for Done and the error
                    // for Failed, and other states give no status line.
                    _watcher->mark_converted(job->src());
                    emit status(
                        tr("%1 Done %2 %3").arg(position, _profile.done_arrow, QFileInfo(text).fileName()));
                } else if (state == JobState::Failed) {
                    emit status(tr("%1 Error: %2").arg(position, failure_reason(text)));
                }
            });
}

// Hands in the page's callbacks. They are called when needed and not stored as values, so a later
// change of output folder or job count is seen. Calling an empty std::function throws, so all
// three must be set before the watch can start.
void WatchPanel::set_sources(std::function<QString()> output_folder, std::function<int()> parallel,
                             JobFactory jobs) {
    _output_folder = std::move(output_folder);
    _parallel = std::move(parallel);
    _jobs = std::move(jobs);
}

bool WatchPanel::busy() const {
    return _runner->running();
}

// Loads the stored values first and connects afterwards, so filling the controls does not write to
// the settings. The tick box is connected last, after the explicit _toggled call that starts the
// watch without a dialog.
void WatchPanel::restore() {
    const ConverterOptionIds ids = converter_option_ids(_profile.options_page);
    conv_watch_input->setText(ConverterOptions::setting(ids.watch_dir).toString());
    conv_watch_subfolders_chk->setChecked(ConverterOptions::setting(ids.watch_subfolders).toBool());
    connect(conv_watch_input, &QLineEdit::editingFinished, this, [this, ids] {
        ConverterOptions::store_setting(ids.watch_dir, conv_watch_input->text().trimmed());
    });
    connect(conv_watch_subfolders_chk, &QCheckBox::toggled, this,
            [ids](bool on) { ConverterOptions::store_setting(ids.watch_subfolders, on); });
    const bool on = ConverterOptions::setting(ids.watch).toBool();
    {
        // Setting the box must not tell listeners of a change, as the watch is started by the
        // direct call below.
        const QSignalBlocker block(conv_watch_chk);
        conv_watch_chk->setChecked(on);
    }
    // At start-up a refusal is not a dialog: the box comes back off and the label says why.
    _toggled(on, false);
    connect(conv_watch_chk, &QCheckBox::toggled, this, [this](bool checked) { _toggled(checked, true); });
}

// Brings the watch in line with the box. A running watch is stopped first in either case, so
// turning it on begins afresh with the current folders. `tell` adds a dialog to the message in the
// label. What follows the start goes by _watcher->watching() and not by `on`, because a refused
// start leaves the watch off.
void WatchPanel::_toggled(bool on, bool tell) {
    const ConverterOptionIds ids = converter_option_ids(_profile.options_page);
    _watcher->stop();
    // Turned off, the files it handed out and not yet converted are dropped too.
    if (!on)
        _runner->cancel();
    QString problem;
    if (on) {
        QString watched = conv_watch_input->text().trimmed();
        // Gives the path one absolute form before it is checked against the output folder:
        // "/home/a/x/../in/" becomes "/home/a/in". An empty entry is left empty, so it is not
        // turned into some folder the user did not name.
        if (!watched.isEmpty())
            watched = QDir::cleanPath(QFileInfo(watched).absoluteFilePath());
        const QString output = _output_folder();
        if (output.isEmpty() || !QFileInfo(output).isDir())
            problem = tr("Folder does not exist: %1").arg(normal_path_form(output));
        else
            problem = FolderWatcher::folder_problem(watched, output);
        if (problem.isEmpty()) {
            // Folders are stored here only once they have passed the checks.
            ConverterOptions::store_setting(ids.watch_dir, watched);
            Page::_save_dir(ids.dir, normal_path_form(output));
            _watcher->start(watched, conv_watch_subfolders_chk->isChecked());
        }
    }
    if (!problem.isEmpty()) {
        // Without the blocker, clearing the box would call _toggled again with false, which would
        // also cancel jobs still in the runner.
        const QSignalBlocker block(conv_watch_chk);
        conv_watch_chk->setChecked(false);
    }
    // The folder and its subfolders stay as they are while watched.
    for (QWidget* w :
         std::initializer_list<QWidget*>{conv_watch_input, conv_watch_browse_btn, conv_watch_subfolders_chk})
        w->setEnabled(!_watcher->watching());
    // Stores what really happened and not what was asked: after a refusal the setting is off, also
    // at start-up, so the next start does not try again by itself.
    ConverterOptions::store_setting(ids.watch, _watcher->watching());
    // Must come before _show_problem: with no watch running it hides and clears the label, which
    // would wipe out the message.
    _show();
    if (!problem.isEmpty()) {
        _show_problem(problem);
        if (tell)
            QMessageBox::warning(this, tr("Watch folder"), problem);
    }
}

void WatchPanel::_show_problem(const QString& problem) {
    conv_watch_label->setText(problem);
    conv_watch_label->show();
}

void WatchPanel::_browse() {
    const QString start = conv_watch_input->text().trimmed();
    const QString home = QDir::homePath() + QLatin1Char('/') + _profile.home_subfolder;
    // Opens at the folder already entered, otherwise at the profile's subfolder of the home
    // folder. A cancelled dialog returns an empty string and changes nothing.
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Select folder to watch"), start.isEmpty() ? home : start);
    if (folder.isEmpty())
        return;
    conv_watch_input->setText(QDir::toNativeSeparators(folder));
    // Stored by hand because setText does not emit editingFinished, the signal that saves typed
    // text.
    ConverterOptions::store_setting(converter_option_ids(_profile.options_page).watch_dir,
                                    conv_watch_input->text());
}

// Queues a job for a file the watcher reports as ready. If the folders no longer fit together, the
// file is not queued and the whole watch is turned off.
void WatchPanel::_on_ready(const QString& path) {
    // The output folder may have been changed since the watch began.
    const QString output = _output_folder();
    QString problem = FolderWatcher::folder_problem(_watcher->folder(), output);
    if (problem.isEmpty() && !QFileInfo(output).isDir())
        problem = tr("Folder does not exist: %1").arg(normal_path_form(output));
    if (!problem.isEmpty()) {
        conv_watch_chk->setChecked(false); // stops watching
        // Comes after the box is cleared, since that runs _toggled and so _show(), which empties
        // the label. The dialog is last, so the message is already in place while it waits.
        _show_problem(problem);
        QMessageBox::warning(this, tr("Watch folder"), problem);
        return;
    }
    // With subfolders watched, the job gets the watched folder as its root: for /in/a/x.mkv that
    // is /in, from which the part "a" to mirror follows. Otherwise the root is empty.
    const QString root = _watcher->subfolders() ? _watcher->folder() : QString();
    // The unique_ptr passes ownership of the new job to the runner, and the number of parallel
    // jobs is asked anew for each file.
    _runner->add(std::unique_ptr<BatchJob>(_jobs(path, root)), _parallel());
}

// Shows the state of the watch, and runs again each time the watcher's count of converted files
// changes.
void WatchPanel::_show() {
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

} // namespace orvella
