/*
 * Defines _show_about with an empty body, so calling it does nothing.
 */
#include "app/window/main_window.h"

void MainWindow::_show_about()
{
}
