#pragma once
// The Downloader's cookie row: the browser whose cookies are used, or a cookies.txt file. The
// choices are stored as they are made; each download reads them as it starts.

#include <QSettings>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace orvella {

class CookiesPanel : public QWidget {
    Q_OBJECT

public:
    /// `settings` outlives the panel (the page's own store).
    explicit CookiesPanel(QSettings& settings, QWidget* parent = nullptr);

    /// Ticks "Use browser cookies".
    void use_browser();
    /// Asks for a cookie file; true when one other than before was chosen.
    bool choose_file();
    /// False, after saying what is wrong in a warning and in `status`, when cookies are to be
    /// used and cannot be. A file that is gone may be forgotten on the user's word.
    bool usable();

signals:
    /// A sentence for the page's status line.
    void status(const QString& text);

private:
    void _on_browser_toggled(bool checked);
    /// Clears the chosen cookie file (setting and label), for one that is gone or no longer wanted.
    void _forget_file();
    void _show_path();
    /// The engine's name of the browser chosen for cookies.
    QString _browser() const;

    QSettings& _settings;
    QString cookie_path;
    bool cookies_from_browser = false;

    QCheckBox* cookies_browser_chk = nullptr;
    QComboBox* cookie_browser_combo = nullptr; // item data: the engine's name of the browser
    QPushButton* cookie_path_btn = nullptr;
    QPushButton* cookie_clear_btn = nullptr;
    QLabel* cookie_path_label = nullptr;
};

} // namespace orvella
