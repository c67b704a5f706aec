/*
 * Shows a modal notice about the running service and, if the user agrees, hands its page address
 * to the desktop's browser.
 */
#include "gui/service_notice.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "core/platform/service_files.h"

namespace orvella {

bool offer_service_page(const RunningService& service, QWidget* parent) {
    // Without a published address, the fixed loopback one is both shown and opened.
    const QString page = service.page.isEmpty() ? QStringLiteral("http://127.0.0.1:8790/") : service.page;
    QMessageBox box(
        QMessageBox::Information, QCoreApplication::translate("orvella::ServiceNotice", "Home server"),
        QCoreApplication::translate(
            "orvella::ServiceNotice",
            "The home server of this program runs (process %1) and owns the queue, the history and "
            "the subscriptions, so the window does not open. Addresses given to the program go to "
            "its queue.\n\nIts web page: %2")
            .arg(service.pid)
            .arg(page),
        QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("service_notice"));
    // Plain text keeps Qt from interpreting the inserted address as rich text.
    box.setTextFormat(Qt::PlainText);
    QPushButton* open = box.addButton(
        QCoreApplication::translate("orvella::ServiceNotice", "Open the web page"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("service_open_btn"));
    box.addButton(QMessageBox::Close);
    box.setDefaultButton(open);
    box.exec();
    // Close and Escape both end here, since neither counts as a click on `open`.
    if (box.clickedButton() != open)
        return false;
    // The result tells whether the request to open was accepted, not whether the page loaded.
    return QDesktopServices::openUrl(QUrl(page));
}

} // namespace orvella
