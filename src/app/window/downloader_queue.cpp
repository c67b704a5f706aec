/*
 * Fills and edits the download queue, which is held twice: as addresses in current_batch and as
 * display lines in queue_list. Row n of the list must stand for entry n of the batch, so additions
 * go through _add_url and removals change both sides. Drops, text files and address lists end up
 * in _add_urls_from_text, which picks the web addresses out of free text. Nothing is downloaded
 * here; _start_download reads current_batch later.
 */
#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include "app/cleaner.h"
#include "app/page_text.h"
#include "app/window/downloader_page.h"

namespace orvella {

namespace {

// Dropped files are read for addresses only up to this size.
constexpr qint64 MAX_DROPPED_TEXT_BYTES = 4 * 1024 * 1024;

} // namespace

bool DownloaderPage::drop(const QMimeData& mime) {
    // The first address that can be handled wins; the drag's text is then not consulted.
    const QList<QUrl> urls = mime.hasUrls() ? mime.urls() : QList<QUrl>();
    if (!urls.isEmpty()) {
        for (const QUrl& url : urls) {
            const QString local = url.toLocalFile();
            if (!local.isEmpty()) {
                // An empty result means the file was not usable as text and the next dropped item
                // gets its turn; a true or false ends the drop with that answer.
                if (const auto taken = _drop_file(local))
                    return *taken;
                continue;
            }
            const QString address = url.toString();
            if (is_web_address(address)) {
                _add_url(address);
                return true;
            }
        }
        return false;
    }
    if (mime.hasText()) {
        _add_urls_from_text(mime.text());
        return true;
    }
    return false;
}

// Returns nothing for a path that is no regular file, is too large or cannot be read, false for
// content that is not valid UTF-8, and true once the text was searched, even if it held no
// address.
std::optional<bool> DownloaderPage::_drop_file(const QString& path) {
    // Only a regular file is opened: a pipe would block here until someone writes to it, and a
    // device such as /dev/zero never ends.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MAX_DROPPED_TEXT_BYTES)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential())
        return std::nullopt;
    // A file that grew after the size check is not read past the limit either.
    const QByteArray bytes = file.read(MAX_DROPPED_TEXT_BYTES + 1);
    // The read asks for one byte more than the limit of 4194304, so 4194305 bytes reveal a file
    // that is too long, while one of exactly the limit passes.
    if (file.error() != QFileDevice::NoError || bytes.size() > MAX_DROPPED_TEXT_BYTES)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    _add_urls_from_text(text);
    return true;
}

// Goes through the text path, so entries that are no web address or start with '#' are dropped
// here as well.
void DownloaderPage::add_addresses(const QStringList& addresses) {
    _add_urls_from_text(addresses.join(QLatin1Char('\n')));
}

QStringList DownloaderPage::clean_tag_list() const {
    return parse_tag_list(clean_tags_input->text());
}

// The address also stays in the input field. Start does not queue it twice, because _add_url skips
// an address already listed.
void DownloaderPage::requeue(const QString& url, const QString& name) {
    url_input->setText(url);
    _add_url(url);
    // Set last, since _add_url may have put its playlist notice in the same label.
    status_label->setText(QStringLiteral("Re-queued: ") + name);
}

// Duplicates are found by exact text, so two spellings of the same address make two entries.
void DownloaderPage::_add_url(const QString& url) {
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

bool DownloaderPage::_is_playlist_url(const QString& url) {
    return is_playlist_url(url);
}

// Adds the web addresses found in a text, several to a line if need be. A line such as "# later"
// is skipped whole, while other words between addresses are passed over one by one.
void DownloaderPage::_add_urls_from_text(const QString& text) {
    static const QRegularExpression line_breaks(
        QStringLiteral("\\r\\n|[\\n\\r\\x0b\\x0c\\x1c\\x1d\\x1e\\x85\\x{2028}\\x{2029}]"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    int count = 0;
    for (const QString& raw : text.split(line_breaks)) {
        const QString line = raw.trimmed();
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

void DownloaderPage::_add_url_from_input() {
    const QString text = url_input->text().trimmed();
    if (text.isEmpty())
        return;
    // The rejected text stays in the field so that it can be corrected.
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

void DownloaderPage::_remove_selected() {
    QList<int> rows;
    for (const QListWidgetItem* item : queue_list->selectedItems()) {
        const int row = queue_list->row(item);
        if (!rows.contains(row))
            rows << row;
    }
    // Rows are removed from the bottom up, because each removal shifts the rows below it. With
    // rows 1 and 3 selected, taking 1 first would turn 3 into 2 and remove the wrong entry.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : std::as_const(rows)) {
        if (row >= 0 && row < current_batch.size())
            current_batch.removeAt(row);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete queue_list->takeItem(row);
    }
    status_label->setText(QStringLiteral("Queue: %1 URL(s).").arg(current_batch.size()));
}

void DownloaderPage::_clear_queue() {
    current_batch.clear();
    queue_list->clear();
    status_label->setText(QStringLiteral("Queue cleared."));
}

} // namespace orvella
