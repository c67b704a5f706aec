#pragma once
// What the two converter pages do alike: their file lists, the folder test at Convert and the
// bounded wait of Cancel. GUI thread only.

#include <functional>

#include <QSet>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace orvella {

class CancellableWorker;

namespace converter_page {

struct ListWidgets {
    QListWidget* list;
    QPushButton* files;
    QPushButton* folder;
    QPushButton* remove;
    QPushButton* clear;
};

/// The caption, the file list and its row of Files, Folder, Remove and Clear.
ListWidgets add_file_list(QVBoxLayout* layout, const QString& caption, const char* prefix);

/// The "Output:" row; Open shows the folder the field names. Returns the field.
QLineEdit* add_output_row(QVBoxLayout* layout, const QString& folder, const char* name,
                          const std::function<void()>& browse);

struct RunWidgets {
    QPushButton* start;
    QPushButton* cancel;
    QProgressBar* progress;
    QLabel* status;
};

/// Convert and Cancel, the progress bar and the status line.
RunWidgets add_run_rows(QVBoxLayout* layout, const char* prefix);

/// Appends a supported file not listed yet; reports an unsupported one on the status line.
void add_file(QStringList& files, QListWidget* list, QLabel* status, const QSet<QString>& extensions,
              const QString& path);

/// Adds the supported files below a folder; returns how many were added.
int add_folder(QStringList& files, QListWidget* list, QLabel* status, const QSet<QString>& extensions,
               const QString& folder, const QString& status_format);

void remove_selected(QStringList& files, QListWidget* list);

/// The output folder for a batch, or nothing after telling the user why not.
bool output_folder(QWidget* parent, QLineEdit* dir_input, QString* folder);

/// Cancels a running worker and waits 3000 ms, then at most 1000 ms more.
void cancel_and_wait(CancellableWorker* worker);

} // namespace converter_page

} // namespace orvella
