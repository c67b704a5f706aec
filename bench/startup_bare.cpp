// The yardstick of the start-up benchmark: a bare Qt program with one widget, which says when its
// window has painted for the first time, as the real program does when asked.
#include <QApplication>
#include <QLabel>

#include "gui/first_frame.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello"));
    label.resize(900, 620);
    orvella::quit_after_first_frame_if_asked(&label);
    label.show();
    return app.exec();
}
