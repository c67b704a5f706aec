/*
 * Keeps the list of files to convert and shows each as a row with its state. Dropped and browsed
 * files all pass through `_add_file`, which fills `_files` in row order along with lookups by path
 * key, so removal has to take the same index from `_files` and the widget and clear the lookups as
 * well. A background worker reads file facts in batches and reports them by path, so a result for
 * a removed file finds no row. During a conversion `mark` updates the rows, and `drop_converted`
 * afterwards takes out those marked done.
 */
#include "gui/pages/converter/file_list_panel.h"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/convert/file_probe.h"
#include "core/options/convert_request.h"
#include "core/platform/file_lists.h"
#include "core/platform/worker_tracker.h"
#include "core/text/plain_text.h"
#include "gui/pages/converter/converter_options.h"
#include "gui/pages/converter/converter_profile.h"
#include "gui/widgets/file_row_delegate.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

// The row's state, for anyone reading the list (tests, accessibility).
constexpr int STATE_ROLE = Qt::UserRole;

} // namespace

FileListPanel::FileListPanel(const ConverterProfile& profile, WorkerTracker& tracker, QWidget* parent)
    : QWidget(parent)
    , _profile(profile)
    , _tracker(tracker) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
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
    connect(files, &QPushButton::clicked, this, &FileListPanel::_browse_files);
    connect(folder, &QPushButton::clicked, this, &FileListPanel::_browse_folder);
    connect(conv_remove_btn, &QPushButton::clicked, this, &FileListPanel::_remove_selected);
    connect(conv_clear_btn, &QPushButton::clicked, this, &FileListPanel::_clear);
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

// A probe may still be running, so its connections to the panel are cut while the members its
// handlers use still exist.
FileListPanel::~FileListPanel() {
    _stop_probe();
}

// The source is asked again for each folder added, so a changed choice counts from the next folder
// on. With no source set, `_add_folder` passes true.
void FileListPanel::set_recursive_source(std::function<bool()> source) {
    _recursive = std::move(source);
}

// The stored value is set before the handler is connected, so loading it does not write it back. A
// second call would connect the handler twice.
void FileListPanel::restore() {
    const Opt keep_list = converter_option_ids(_profile.options_page).keep_list;
    conv_keep_list_chk->setChecked(ConverterOptions::setting(keep_list).toBool());
    connect(conv_keep_list_chk, &QCheckBox::toggled, this,
            [keep_list](bool on) { ConverterOptions::store_setting(keep_list, on); });
}

QString FileListPanel::_home_folder() const {
    return QDir::homePath() + QLatin1Char('/') + _profile.home_subfolder;
}

// Returns true only if the list grew. Dropping a file that is already listed gives false; dropping
// it together with a folder that holds three new files gives true.
bool FileListPanel::drop(const QMimeData& mime) {
    // Plain text means nothing here: only files and folders are converted.
    if (!mime.hasUrls())
        return false;
    int added = 0;
    for (const QUrl& url : mime.urls()) {
        const QString path = url.toLocalFile();
        // A URL that is not a local file, such as a web link, has an empty local path.
        if (path.isEmpty())
            continue;
        if (QFileInfo(path).isDir()) {
            added += _add_folder(path);
            continue;
        }
        // `_add_file` returns nothing, so the growth of `_files` shows whether the file was taken
        // or turned away.
        const qsizetype before = _files.size();
        _add_file(path);
        if (_files.size() > before)
            ++added;
    }
    return added > 0;
}

// Gives the folder that was added, not the file's direct parent, and an empty string for a file
// added on its own.
QString FileListPanel::root_of(const QString& path) const {
    return _roots.value(path_compare_key(path));
}

// A file already listed is passed over silently, while an unsupported one is reported. The first
// adding wins: a file added on its own and found again through its folder keeps its empty root.
void FileListPanel::_add_file(const QString& path, const QString& root) {
    const QString key = path_compare_key(path);
    if (_keys.contains(key))
        return;
    const QString name = QFileInfo(path).fileName();
    if (!_profile.extensions.contains(path_extension(path))) {
        emit status(tr("Skipped (unsupported): %1").arg(name));
        return;
    }
    _files.append(path);
    _keys.insert(key);
    if (!root.isEmpty())
        _roots.insert(key, root);
    auto* item = new QListWidgetItem(name);
    item->setToolTip(QDir::toNativeSeparators(path));
    item->setData(STATE_ROLE, QStringLiteral("waiting"));
    // Appended just as `_files` was, so row n shows `_files[n]`; both removal methods rely on
    // that.
    conv_file_list->addItem(item);
    _items.insert(key, item);
    // Read in the background, once the files of one drop or folder are all in.
    _probe_waiting.append(path);
    // Only the first waiting file sets the timer, which fires once control is back in the event
    // loop: a folder of 200 files gives one timer and one batch of 200. While a worker runs no
    // timer is needed, as its finish handler calls `_probe_next`.
    if (_probe_waiting.size() == 1 && _prober == nullptr)
        QTimer::singleShot(0, this, &FileListPanel::_probe_next);
}

// Clears the lookups only; the caller takes the path out of `_files` and deletes the row. Leaving
// the `_items` entry behind would keep a pointer to a deleted item.
void FileListPanel::_forget(const QString& path) {
    const QString key = path_compare_key(path);
    _keys.remove(key);
    _roots.remove(key);
    _items.remove(key);
}

// Runs one worker at a time. A call that comes while one is busy, or when nothing waits, does
// nothing.
void FileListPanel::_probe_next() {
    if (_prober != nullptr || _probe_waiting.isEmpty())
        return;
    // The exchange hands over the whole batch and leaves the waiting list empty, so files added
    // from now on form the next batch.
    _prober = new FileProbeWorker(std::exchange(_probe_waiting, {}));
    connect(_prober, &FileProbeWorker::probed, this, &FileListPanel::_on_probed);
    connect(_prober, &QThread::finished, this, [this] {
        release_worker(_prober);
        // Has to be null before the next call, which returns at once while `_prober` is set. That
        // call picks up files added during this batch.
        _prober = nullptr;
        _probe_next();
    });
    _tracker.track(_prober);
    _prober->start(QThread::LowPriority);
}

void FileListPanel::_on_probed(const QString& path, double seconds, qint64 bytes) {
    QListWidgetItem* item = _item(path);
    if (item == nullptr)
        return; // removed meanwhile
    const QString facts = file_facts_text(seconds, bytes);
    item->setData(FileRowDelegate::FACTS_ROLE, facts);
    // Screen readers get what the row shows at its edge.
    item->setData(Qt::AccessibleDescriptionRole, facts);
}

void FileListPanel::_stop_probe() {
    _probe_waiting.clear();
    if (_prober == nullptr)
        return;
    // Otherwise the old worker's finish handler could later act on whatever `_prober` holds by
    // then, perhaps a newer worker.
    disconnect(_prober, nullptr, this, nullptr);
    release_worker(_prober);
    _prober = nullptr;
}

// Returns the number of files newly listed, not found: ten files of which four were already in the
// list give 6. Each new file gets `folder` as its root, even one from a deeper subfolder.
int FileListPanel::_add_folder(const QString& folder) {
    int added = 0;
    for (const QString& path : list_folder(folder, _recursive ? _recursive() : true)) {
        const qsizetype before = _files.size();
        _add_file(path, folder);
        if (_files.size() > before)
            ++added;
    }
    emit status(_profile.folder_added.arg(added));
    return added;
}

void FileListPanel::_browse_files() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, _profile.files_title, _home_folder(),
                                      _profile.files_filter.arg(extension_patterns(_profile.extensions)));
    for (const QString& file : files)
        _add_file(file);
}

void FileListPanel::_browse_folder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Select folder to scan"), _home_folder());
    // Empty when the dialog was cancelled.
    if (!folder.isEmpty())
        _add_folder(folder);
}

void FileListPanel::_remove_selected() {
    QList<int> rows;
    for (const QListWidgetItem* item : conv_file_list->selectedItems()) {
        const int row = conv_file_list->row(item);
        if (!rows.contains(row))
            rows << row;
    }
    // From the bottom up, so the remaining row numbers stay valid.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    // With rows 1 and 3 selected, taking row 1 first would turn row 3 into row 2, and the wrong
    // file would go.
    for (int row : std::as_const(rows)) {
        if (row >= 0 && row < _files.size())
            _forget(_files.takeAt(row));
        // `takeItem` passes ownership to the caller, so the item has to be deleted here.
        delete conv_file_list->takeItem(row);
    }
}

// The lookups are emptied before the widget deletes its items, so a late probe result finds no
// entry instead of a deleted row.
void FileListPanel::_clear() {
    _files.clear();
    _keys.clear();
    _roots.clear();
    _items.clear();
    _stop_probe();
    conv_file_list->clear();
    emit status(tr("File list cleared."));
}

void FileListPanel::drop_converted() {
    // With the keep box ticked, -1 means the loop never runs. Otherwise three rows are visited as
    // 2, 1, 0, so a removal shifts only rows already checked. Skipped and failed files stay in the
    // list.
    const int last = conv_keep_list_chk->isChecked() ? -1 : conv_file_list->count() - 1;
    for (int row = last; row >= 0; --row) {
        if (conv_file_list->item(row)->data(STATE_ROLE).toString() != QLatin1String("done"))
            continue;
        if (row < _files.size())
            _forget(_files.takeAt(row));
        delete conv_file_list->takeItem(row);
    }
}

QListWidgetItem* FileListPanel::_item(const QString& path) const {
    return _items.value(path_compare_key(path)); // none: removed from the list meanwhile
}

// Does nothing for a file removed during the conversion. The text is rebuilt from the file name
// each time, so states do not pile up: `a.wav` marked done with the detail `a.mp3` reads "a.wav",
// the dash, "done", the profile's arrow and "a.mp3". A waiting row ignores `detail`.
void FileListPanel::mark(const QString& path, RowState state, const QString& detail, const QString& tooltip) {
    QListWidgetItem* item = _item(path);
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
    // The state name is stored untranslated, apart from the visible text, because `drop_converted`
    // compares it with "done" in whatever language the window uses.
    item->setData(STATE_ROLE, state_name);
    // FFmpeg's errors and file names are outside text: shown as they are, never as markup.
    item->setToolTip(plain_tooltip(tooltip.isEmpty() ? QDir::toNativeSeparators(path) : tooltip));
    // The empty icon clears the one from an earlier state when a row goes back to waiting.
    item->setIcon(icon == QStyle::SP_CustomBase ? QIcon() : style()->standardIcon(icon));
}

} // namespace orvella
