/*
 * Keeps the queue of addresses in two places at once, the strings in current_batch and the rows of
 * queue_list, so that row n shows entry n. Text from the input field or from a longer block is
 * checked first and then goes through _add_url, which appends to both. Removing and clearing
 * change both as well, because _remove_selected uses one row number for the two.
 */
#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRegularExpression>

#include "app/page_text.h"
#include "app/window/main_window.h"

namespace orvella {

void MainWindow::_add_url(const QString& url) {
    // An address already queued is dropped without a message; the match is exact, so another
    // letter case makes another entry.
    if (current_batch.contains(url))
        return;
    // The display line is derived from the text alone, so the list and the queue stay in step
    // even for an address that no parser accepts.
    current_batch.append(url);
    queue_list->addItem(queue_display_line(url));
    if (_is_playlist_url(url))
        status_label->setText(
            QStringLiteral("Playlist detected. Will fetch all entries on Start (size confirmation if >50)."));
}

bool MainWindow::_is_playlist_url(const QString& url) {
    return is_playlist_url(url);
}

void MainWindow::_add_urls_from_text(const QString& text) {
    static const QRegularExpression line_breaks(
        QStringLiteral("\\r\\n|[\\n\\r\\x0b\\x0c\\x1c\\x1d\\x1e\\x85\\x{2028}\\x{2029}]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    int count = 0;
    for (const QString& raw : text.split(line_breaks)) {
        const QString line = raw.trimmed();
        // A leading # drops the whole line, with any address on it, so a list can carry notes.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        for (const QString& token : line.split(spaces, Qt::SkipEmptyParts)) {
            if (is_web_address(token)) {
                _add_url(token);
                ++count;
            }
        }
    }
    status_label->setText(QStringLiteral("Added %1 URL(s) to queue.").arg(count));
}

void MainWindow::_add_url_from_input() {
    const QString text = url_input->text().trimmed();
    if (text.isEmpty())
        return;
    if (!is_web_address(text)) {
        QMessageBox::warning(this, QStringLiteral("Bad URL"),
                             QStringLiteral("URL must start with http:// or https://"));
        return;
    }
    _add_url(text);
    url_input->clear();
    status_label->setText(
        QStringLiteral("Queue: %1 URL(s). Press Start to download all.").arg(current_batch.size()));
}

void MainWindow::_remove_selected() {
    QList<int> rows;
    for (const QListWidgetItem* item : queue_list->selectedItems()) {
        const int row = queue_list->row(item);
        if (!rows.contains(row))
            rows << row;
    }
    // Rows are taken from the highest down, since each removal shifts the later ones: with 1 and 3
    // selected, removing 1 first would turn 3 into 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : std::as_const(rows)) {
        if (row >= 0 && row < current_batch.size())
            current_batch.removeAt(row);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete queue_list->takeItem(row);
    }
    status_label->setText(QStringLiteral("Queue: %1 URL(s).").arg(current_batch.size()));
}

void MainWindow::_clear_queue() {
    current_batch.clear();
    queue_list->clear();
    status_label->setText(QStringLiteral("Queue cleared."));
}

} // namespace orvella
