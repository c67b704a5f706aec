#include "app/window/converter_page.h"

#include <algorithm>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/base_worker.h"
#include "app/file_lists.h"
#include "app/window/main_window.h"

namespace orvella {

namespace converter_page {

namespace {

QString name_of(const char* prefix, const char* role) {
    return QString::fromLatin1(prefix) + QString::fromLatin1(role);
}

} // namespace

ListWidgets add_file_list(QVBoxLayout* layout, const QString& caption, const char* prefix) {
    layout->addWidget(new QLabel(caption));
    ListWidgets w{};
    w.list = new QListWidget();
    w.list->setObjectName(name_of(prefix, "file_list"));
    w.list->setMinimumHeight(90);
    w.list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    w.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(w.list, 1);
    w.files = new QPushButton(QStringLiteral("Files"));
    w.folder = new QPushButton(QStringLiteral("Folder"));
    w.remove = new QPushButton(QStringLiteral("Remove"));
    w.remove->setObjectName(name_of(prefix, "remove_btn"));
    w.clear = new QPushButton(QStringLiteral("Clear"));
    w.clear->setObjectName(name_of(prefix, "clear_btn"));
    auto* buttons = new QHBoxLayout();
    for (QPushButton* b : {w.files, w.folder, w.remove, w.clear})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    return w;
}

QLineEdit* add_output_row(QVBoxLayout* layout, const QString& folder, const char* name,
                          const std::function<void()>& browse) {
    auto* input = new QLineEdit(folder);
    input->setObjectName(QString::fromLatin1(name));
    auto* browse_btn = new QPushButton(QStringLiteral("Browse"));
    auto* open_btn = new QPushButton(QStringLiteral("Open"));
    open_btn->setToolTip(QStringLiteral("Open the output folder in your file manager"));
    QObject::connect(browse_btn, &QPushButton::clicked, input, browse);
    QObject::connect(open_btn, &QPushButton::clicked, input,
                     [input] { MainWindow::_open_in_explorer(input->text().trimmed()); });
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Output:")));
    row->addWidget(input, 1);
    row->addWidget(browse_btn);
    row->addWidget(open_btn);
    layout->addLayout(row);
    return input;
}

RunWidgets add_run_rows(QVBoxLayout* layout, const char* prefix) {
    RunWidgets w{};
    w.start = new QPushButton(QStringLiteral("Convert"));
    w.start->setObjectName(QStringLiteral("primaryButton"));
    w.cancel = new QPushButton(QStringLiteral("Cancel"));
    w.cancel->setObjectName(QStringLiteral("dangerButton"));
    w.cancel->setEnabled(false);
    auto* row = new QHBoxLayout();
    row->addWidget(w.start);
    row->addWidget(w.cancel);
    layout->addLayout(row);
    w.progress = new QProgressBar();
    w.progress->setObjectName(name_of(prefix, "progress"));
    w.progress->setRange(0, 100);
    w.progress->reset();
    layout->addWidget(w.progress);
    w.status = new QLabel(QStringLiteral("Ready."));
    w.status->setObjectName(name_of(prefix, "status_label"));
    layout->addWidget(w.status);
    return w;
}

void add_file(QStringList& files, QListWidget* list, QLabel* status, const QSet<QString>& extensions,
              const QString& path) {
    const QString key = path_compare_key(path);
    for (const QString& listed : std::as_const(files)) {
        if (path_compare_key(listed) == key)
            return;
    }
    const QString name = QFileInfo(path).fileName();
    if (!extensions.contains(path_extension(path))) {
        status->setText(QStringLiteral("Skipped (unsupported): ") + name);
        return;
    }
    files.append(path);
    list->addItem(name);
}

int add_folder(QStringList& files, QListWidget* list, QLabel* status, const QSet<QString>& extensions,
               const QString& folder, const QString& status_format) {
    int added = 0;
    for (const QString& path : files_below(folder)) {
        const qsizetype before = files.size();
        add_file(files, list, status, extensions, path);
        if (files.size() > before)
            ++added;
    }
    status->setText(status_format.arg(added));
    return added;
}

void remove_selected(QStringList& files, QListWidget* list) {
    QList<int> rows;
    for (const QListWidgetItem* item : list->selectedItems()) {
        const int row = list->row(item);
        if (!rows.contains(row))
            rows << row;
    }
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : std::as_const(rows)) {
        if (row >= 0 && row < files.size())
            files.removeAt(row);
        delete list->takeItem(row);
    }
}

bool output_folder(QWidget* parent, QLineEdit* dir_input, QString* folder) {
    const QString text = dir_input->text().trimmed();
    const QString normal = normal_path_form(text);
    if (text.isEmpty() || !QFileInfo(text).isDir()) {
        QMessageBox::warning(parent, QStringLiteral("Bad folder"),
                             QStringLiteral("Folder does not exist: ") + normal);
        return false;
    }
    *folder = normal;
    return true;
}

void cancel_and_wait(CancellableWorker* worker) {
    worker->cancel();
    if (!worker->wait(3000))
        worker->wait(1000);
    // One that outlives the wait (inside a probe that cannot be interrupted) is deleted once its
    // thread has returned.
    release_worker(worker);
}

} // namespace converter_page

} // namespace orvella
