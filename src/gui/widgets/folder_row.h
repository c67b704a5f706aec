#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace orvella {

/// "Output: [folder] Browse Open": the folder a page saves into. Open shows the typed folder in the
/// file manager; Browse is the page's to answer (where a chosen folder is remembered differs), most
/// often with `choose_folder()`.
class FolderRow : public QWidget {
    Q_OBJECT

public:
    /// The controls are named `<prefix>dir_input`, `<prefix>browse_btn` and `<prefix>open_dir_btn`;
    /// the field starts with `start`.
    FolderRow(const QString& prefix, const QString& start, const QString& field_tip,
              QWidget* parent = nullptr);

    QLineEdit* field() const { return _field; }
    /// The typed folder, trimmed.
    QString folder() const;
    /// Asks for a folder, starting at the typed one; a chosen one replaces the text. Empty when cancelled.
    QString choose_folder();

signals:
    void browse_clicked();

private:
    QLineEdit* _field = nullptr;
    QPushButton* _browse = nullptr;
    QPushButton* _open = nullptr;
};

} // namespace orvella
