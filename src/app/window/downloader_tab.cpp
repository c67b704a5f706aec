/*
 * Makes an empty, named page widget without a parent; the caller takes ownership.
 */
#include "app/window/main_window.h"

QWidget* MainWindow::_build_downloader_tab()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("downloader_tab_page"));
    return page;
}
