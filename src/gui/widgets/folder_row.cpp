/*
 * Joins a line edit and two buttons into one row whose text is the single source of the folder.
 * Open acts here on that text, while Browse is just passed on as a signal, so no folder dialog
 * appears until the receiver calls `choose_folder()`.
 */
#include "gui/widgets/folder_row.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "gui/widgets/named.h"

namespace orvella {

FolderRow::FolderRow(const QString& prefix, const QString& start, const QString& field_tip, QWidget* parent)
    : QWidget(parent) {
    auto* label = new QLabel(tr("&Output:"), this);
    _field = named(new QLineEdit(start, this), prefix + QStringLiteral("dir_input"), field_tip);
    label->setBuddy(_field);
    _browse = named(new QPushButton(tr("Browse"), this), prefix + QStringLiteral("browse_btn"),
                    tr("Choose the output folder"));
    //: A button that opens the output folder.
    _open = named(new QPushButton(tr("Open"), this), prefix + QStringLiteral("open_dir_btn"),
                  tr("Open the output folder in your file manager"));
    connect(_browse, &QPushButton::clicked, this, &FolderRow::browse_clicked);
    // The text is checked on each click, since it can be typed freely: an empty, missing or
    // non-folder path makes the click do nothing.
    connect(_open, &QPushButton::clicked, this, [this] {
        if (const QString path = folder(); !path.isEmpty() && QFileInfo(path).isDir())
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    });

    auto* row = new QHBoxLayout(this);
    // Lined up and spaced like the rows the pages lay out themselves.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(label);
    row->addWidget(_field, 1);
    row->addWidget(_browse);
    row->addWidget(_open);
}

QString FolderRow::folder() const {
    return _field->text().trimmed();
}

// Writing the choice into the field makes it emit `textChanged`, so listeners learn of it as they
// do of typing. Cancelling leaves the text untouched.
QString FolderRow::choose_folder() {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Select output folder"), _field->text());
    if (!chosen.isEmpty())
        _field->setText(chosen);
    return chosen;
}

} // namespace orvella
