#include "app/window/converter_page.h"

#include <algorithm>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>

#include "app/base_worker.h"
#include "app/file_lists.h"

namespace converter_page {

void add_file(QStringList& files, QListWidget* list, QLabel* status, const QSet<QString>& extensions,
              const QString& path)
{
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
               const QString& folder, const QString& status_format)
{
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

void remove_selected(QStringList& files, QListWidget* list)
{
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

bool output_folder(QWidget* parent, QLineEdit* dir_input, QString* folder)
{
    const QString text = dir_input->text().trimmed();
    const QString normal = normal_path_form(text);
    if (text.isEmpty() || !QFileInfo(text).isDir()) {
        QMessageBox::warning(parent, QStringLiteral("Bad folder"), QStringLiteral("Folder does not exist: ") + normal);
        return false;
    }
    *folder = normal;
    return true;
}

void cancel_and_wait(CancellableWorker* worker)
{
    worker->cancel();
    if (!worker->wait(3000))
        worker->wait(1000);
    // One that outlives the wait (inside a probe that cannot be interrupted) is deleted once its
    // thread has returned.
    release_worker(worker);
}

} // namespace converter_page
