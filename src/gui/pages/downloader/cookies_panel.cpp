#include "gui/pages/downloader/cookies_panel.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "core/options/option_table.h"
#include "core/platform/browser_profiles.h"
#include "core/platform/preflight.h"
#include "core/text/address_text.h"
#include "core/text/plain_text.h"
#include "gui/widgets/named.h"

namespace orvella {

CookiesPanel::CookiesPanel(QSettings& settings, QWidget* parent)
    : QWidget(parent)
    , _settings(settings)
    , cookie_path(read_option(settings, Opt::CookiePath).toString())
    , cookies_from_browser(read_option(settings, Opt::CookiesFromBrowser).toBool()) {
    cookies_browser_chk = named(new QCheckBox(tr("Use browser cookies")), "cookies_browser_chk",
                                tr("Use cookies from your browser for platforms that require "
                                   "authentication (Instagram, Vimeo private videos, etc.)"));
    // Set before the handler is connected: building the page writes no setting.
    cookies_browser_chk->setChecked(cookies_from_browser);
    cookie_browser_combo = named(new QComboBox(), "cookie_browser_combo",
                                 tr("The browser whose cookies are used; those found on this computer "
                                    "come first"));
    for (const CookieBrowser& browser : cookie_browsers()) {
        cookie_browser_combo->addItem(browser.label, browser.name);
        if (!browser.has_profile)
            cookie_browser_combo->setItemData(cookie_browser_combo->count() - 1,
                                              tr("No profile of this browser was found on this computer"),
                                              Qt::ToolTipRole);
    }
    // A stored name the list does not know is never handed to the engine.
    const int stored = cookie_browser_combo->findData(read_option(_settings, Opt::CookieBrowser).toString());
    cookie_browser_combo->setCurrentIndex(std::max(stored, 0));
    cookie_browser_combo->setEnabled(cookies_from_browser);
    connect(cookie_browser_combo, &QComboBox::currentIndexChanged, this,
            [this] { write_option(_settings, Opt::CookieBrowser, _browser()); });
    cookie_path_btn = named(new QPushButton(tr("Cookie file...")), "cookie_path_btn",
                            tr("Select a cookies.txt file from your browser"));
    cookie_clear_btn = named(new QPushButton(QStringLiteral("\u00d7")), "cookie_clear_btn",
                             tr("Forget the cookie file"), tr("Forget the cookie file"));
    cookie_path_label = named(new QLabel(), "cookie_path_label");
    // A path is the user's, but a file name may hold anything.
    cookie_path_label->setTextFormat(Qt::PlainText);
    _show_path();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // As the page's own rows.
    row->setSpacing(5);
    for (QWidget* w : std::initializer_list<QWidget*>{cookies_browser_chk, cookie_browser_combo,
                                                      cookie_path_btn, cookie_clear_btn, cookie_path_label})
        row->addWidget(w);
    row->addStretch();

    connect(cookies_browser_chk, &QCheckBox::toggled, this, &CookiesPanel::_on_browser_toggled);
    connect(cookie_path_btn, &QPushButton::clicked, this, &CookiesPanel::choose_file);
    connect(cookie_clear_btn, &QPushButton::clicked, this, &CookiesPanel::_forget_file);
}

void CookiesPanel::_show_path() {
    const QString shown = left_chars(cookie_path, 40) != cookie_path
                              ? left_chars(cookie_path, 40) + QStringLiteral("...")
                              : cookie_path;
    cookie_path_label->setText(shown);
    cookie_path_label->setToolTip(plain_tooltip(cookie_path));
    cookie_path_label->setStyleSheet(cookie_path.isEmpty() ? QStringLiteral("color: palette(text);")
                                                           : QString());
    // Nothing to forget without a file.
    cookie_clear_btn->setEnabled(!cookie_path.isEmpty());
}

QString CookiesPanel::_browser() const {
    return cookie_browser_combo->currentData().toString();
}

void CookiesPanel::use_browser() {
    cookies_browser_chk->setChecked(true);
}

void CookiesPanel::_on_browser_toggled(bool checked) {
    cookies_from_browser = checked;
    cookie_browser_combo->setEnabled(checked);
    write_option(_settings, Opt::CookiesFromBrowser, checked);
    cookie_path_label->setStyleSheet(cookie_path.isEmpty() ? QStringLiteral("color: palette(text);")
                                                           : QString());
}

void CookiesPanel::_forget_file() {
    cookie_path.clear();
    remove_option(_settings, Opt::CookiePath);
    _show_path();
}

bool CookiesPanel::choose_file() {
    const QString file = QFileDialog::getOpenFileName(this, tr("Select cookies.txt file"), QDir::homePath(),
                                                      tr("Cookie files (*.txt);;All files (*)"));
    if (file.isEmpty())
        return false;
    const bool other = file != cookie_path;
    cookie_path = file;
    write_option(_settings, Opt::CookiePath, file);
    _show_path();
    return other;
}

bool CookiesPanel::usable() {
    // A browser without a profile here would only end in the engine's traceback.
    if (cookies_from_browser) {
        if (const auto problem = cookie_browser_problem(_browser())) {
            emit status(*problem);
            QMessageBox::warning(this, tr("Browser cookies"), *problem);
            return false;
        }
    }
    // Browser cookies take the place of the file; a file is only handed over without them.
    if (cookie_path.isEmpty() || cookies_from_browser)
        return true;
    const auto problem = cookie_file_problem(cookie_path);
    if (!problem)
        return true;
    emit status(*problem);
    // A file that is gone would block every Start and Info: offer to go on without it.
    QMessageBox box(QMessageBox::Warning, tr("Cookie file"), *problem, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    QPushButton* forget = box.addButton(tr("Forget it and go on"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() != forget)
        return false;
    _forget_file();
    return true;
}

} // namespace orvella
