#include "app/window/main_window.h"

QWidget* MainWindow::_build_video_converter_tab()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("video_converter_tab_page"));
    return page;
}
