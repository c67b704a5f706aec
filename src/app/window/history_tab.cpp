#include "app/window/main_window.h"

QWidget* MainWindow::_build_history_tab()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("history_tab_page"));
    return page;
}

void MainWindow::_history_load()
{
}

void MainWindow::_history_render()
{
}
