/*
 * Runs one download batch from the Start button to the reset of the controls, on the GUI thread
 * with one worker at a time. _start_download copies the queue and the settings into _batch_state,
 * has playlist addresses inspected first, then hands over to _kick_next. _kick_next starts a
 * worker for the address at batch_idx, and _on_item_ok or _on_item_fail moves that index on and
 * calls it again until the batch is through. Worker slots compare sender() with the stored worker
 * pointer, so a pointer must be set before its thread starts. Paths that end a started batch go
 * through _reset_after_batch.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStringDecoder>

#include "app/cleaner.h"
#include "app/constants.h"
#include "app/engine_health.h"
#include "app/history_store.h"
#include "app/page_text.h"
#include "app/window/downloader_page.h"
#include "app/worker.h"
#include "app/worker_tracker.h"

namespace orvella {

namespace {

// Upper limits for blocking waits on a cancelled thread, during which the window does not respond.
// A download gets the last two in turn, so cancelling one can hold the window for up to 7 seconds.
constexpr int INSPECT_WAIT_MS = 3000;
constexpr int INFO_WAIT_MS = 3000;
constexpr int DOWNLOAD_WAIT_MS = 5000;
constexpr int DOWNLOAD_EXTRA_WAIT_MS = 2000;

// Seeds a new archive file once from the archive an earlier version kept. False when the
// folder or the file cannot be written, or the earlier file cannot be read.
bool prepare_archive(const QString& folder, const QString& legacy_folder, const QString& name) {
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return false;
    const QString path = folder + QLatin1Char('/') + name;
    const QString legacy = legacy_folder + QLatin1Char('/') + name;
    // An archive that already exists is left as it is, so the seeding cannot overwrite entries
    // gathered since. Having no earlier file is a success too: the batch then simply starts
    // without an archive file.
    if (QFileInfo::exists(path) || !QFileInfo(legacy).isFile())
        return true;
    QFile source(legacy);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(source.readAll());
    // Invalid UTF-8 ends the seeding before the target is opened, so no altered entries are
    // written.
    if (utf8.hasError())
        return false;
    // QSaveFile puts the new file in place only on commit. A half-written archive would otherwise
    // pass the exists test at the next start and never be completed.
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (target.write(bytes) != bytes.size()) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

} // namespace

// Folder from which prepare_archive seeds a new archive; it is only read, never written.
QString DownloaderPage::_legacy_archive_dir() {
    return QDir::homePath() + QStringLiteral("/.config/orvella-yt-downloader");
}

// Validates the input, takes the snapshot of the batch and locks the controls, in that order. The
// early returns come before the lock, so the queue is kept and Start can be pressed again.
void DownloaderPage::_start_download() {
    const QString typed = url_input->text().trimmed();
    // An address typed but not yet added joins the queue here; _add_url ignores it when it is
    // already listed. Other text stays in the field and does not hold up the batch.
    if (!typed.isEmpty() && is_web_address(typed)) {
        _add_url(typed);
        url_input->clear();
    }
    if (current_batch.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("No URLs"),
                             QStringLiteral("Add at least one URL to the queue."));
        return;
    }
    const QString folder = dir_input->text().trimmed();
    if (!_ensure_output_folder(folder))
        return;
    const bool audio = audio_only_chk->isChecked();
    _save_dir(audio ? QStringLiteral("download_audio") : QStringLiteral("download_video"), folder);

    // From here on the batch works on this copy, so later edits to the queue or to the option
    // widgets do not change the addresses or the options stored in it.
    DownloadBatch b;
    b.batch = current_batch;
    b.batch_total = static_cast<int>(b.batch.size());
    DownloadOptions& o = b.options;
    o.outdir = folder;
    o.audio_only = audio;
    o.height = _selected_height();
    o.container = container_combo->currentText();
    o.bitrate = bitrate_combo->currentText().toInt();
    // clean_tags stays unset while the box is off, which differs from a set but empty list: the
    // latter is turned down further below.
    if (clean_chk->isChecked())
        b.clean_tags = parse_tag_list(clean_tags_input->text());
    o.embed_metadata = embed_meta_chk->isChecked();
    o.embed_thumbnail = embed_thumb_chk->isChecked();
    // A refusal here leaves _batch_state as the previous batch left it.
    if (!_read_advanced(o))
        return;
    // Audio and video have separate archives, so an address fetched as audio does not count as a
    // duplicate when its video is wanted.
    if (skip_dup_chk->isChecked()) {
        const QString name =
            audio ? QStringLiteral("archive_audio.txt") : QStringLiteral("archive_video.txt");
        // The archives live beside the history file.
        const QString folder_of_archives = QFileInfo(_history.path()).absolutePath();
        if (!prepare_archive(folder_of_archives, _legacy_archive_dir(), name)) {
            _batch_state = b;
            return;
        }
        o.archive_path = folder_of_archives + QLatin1Char('/') + name;
    }
    // Seconds with a fraction, so 5250 ms becomes 5.25. Files are later matched against this time
    // to find what the batch has produced.
    b.batch_start_ts = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    _polite_urls.clear();
    _batch_notes.clear();
    // This is a copy, so archive_path and the start time have to be filled in before it.
    _batch_state = b;

    if (clean_chk->isChecked() && b.clean_tags->isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("No cleanup tags"),
                             QStringLiteral("Clean title is on but no tags are listed. Returning."));
        return;
    }
    // A running info lookup gives way to the batch. Its signals to the page are disconnected
    // first, so the Info button has to be restored by hand.
    if (_info_worker && _info_worker->isRunning()) {
        disconnect(_info_worker, nullptr, this, nullptr);
        _info_worker->cancel();
        _info_worker->wait(INFO_WAIT_MS);
        release_worker(_info_worker);
        _info_worker = nullptr;
        info_btn->setEnabled(true);
        info_btn->setText(QStringLiteral("Info"));
    }

    download_btn->setEnabled(false);
    cancel_btn->setEnabled(true);
    add_queue_btn->setEnabled(false);
    url_input->setEnabled(false);
    // Set before any worker starts, because the slots drop a worker's report while this is false.
    _dl_active = true;

    QStringList playlists;
    for (const QString& url : std::as_const(_batch_state.batch)) {
        if (_is_playlist_url(url))
            playlists << url;
    }
    if (playlists.isEmpty()) {
        _kick_next();
        return;
    }
    _start_inspection(playlists);
}

// Looks up the playlists' sizes in a worker before anything is downloaded. The batch goes on from
// _on_inspect_done or stops in _on_inspect_error.
void DownloaderPage::_start_inspection(const QStringList& playlists) {
    status_label->setText(QStringLiteral("Inspecting %1 playlist URL(s)...").arg(playlists.size()));
    auto* inspector =
        new PlaylistInspectWorker(playlists, _batch_state.options.audio_only, PLAYLIST_CONFIRM_THRESHOLD,
                                  cookie_path.isEmpty() ? std::nullopt : std::optional(cookie_path),
                                  cookies_from_browser, _impersonation);
    // The label itself is the receiver here, so disconnecting the page alone does not stop these
    // messages; _cancel_download disconnects both.
    connect(inspector, &PlaylistInspectWorker::progress, status_label, &QLabel::setText);
    connect(inspector, &PlaylistInspectWorker::done, this, &DownloaderPage::_on_inspect_done);
    connect(inspector, &PlaylistInspectWorker::error, this, &DownloaderPage::_on_inspect_error);
    _inspect_worker = inspector;
    _start_worker(inspector);
}

// Gets the playlists that need a confirmation. An empty list starts the downloads without a
// question.
void DownloaderPage::_on_inspect_done(const QList<InspectionRecord>& big) {
    // A report of an inspection that was cancelled or replaced must not restart anything.
    if (sender() != nullptr && sender() != _inspect_worker)
        return;
    release_worker(_inspect_worker);
    _inspect_worker = nullptr;
    if (!_dl_active)
        return;
    // Recorded before the question is asked and kept whatever the answer; the next _start_download
    // empties the set.
    for (const InspectionRecord& r : big)
        _polite_urls << r.url;
    if (big.isEmpty()) {
        _kick_next();
        return;
    }
    QStringList lines;
    for (const InspectionRecord& r : big)
        lines
            << QStringLiteral("\u2022 %1 \u2014 %2 entries (~%3)").arg(r.title).arg(r.count).arg(r.estimate);
    const auto answer =
        QMessageBox::question(this, QStringLiteral("Confirm large playlist download"),
                              QStringLiteral("Large playlists detected:\n\n") +
                                  lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nContinue?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Anything but Yes ends the whole batch, including its addresses that are not playlists.
    if (answer != QMessageBox::Yes) {
        status_label->setText(QStringLiteral("Download cancelled."));
        _reset_after_batch();
        return;
    }
    _kick_next();
}

// One playlist that cannot be inspected ends the whole batch, unlike a failed download, which only
// skips its own address.
void DownloaderPage::_on_inspect_error(const QString& url, const QString& msg) {
    if (sender() != nullptr && sender() != _inspect_worker)
        return;
    release_worker(_inspect_worker);
    _inspect_worker = nullptr;
    if (!_dl_active)
        return;
    QMessageBox::warning(this, QStringLiteral("Playlist error"), url + QStringLiteral("\n\n") + msg);
    status_label->setText(QStringLiteral("Download cancelled."));
    _reset_after_batch();
}

// Starts the address at batch_idx, or closes the batch when the index has reached the total. It
// returns as soon as the worker is started; the item slots call it again.
void DownloaderPage::_kick_next() {
    DownloadBatch& b = _batch_state;
    if (b.batch_idx >= b.batch_total) {
        // With three addresses of which one failed, this reads 2/3 completed, while the bar still
        // goes to 100 because nothing is left to do.
        status_label->setText(_finished_text(
            QStringLiteral("Queue finished: %1/%2 completed.").arg(b.batch_done).arg(b.batch_total)));
        dl_progress->setValue(100);
        _reset_after_batch();
        return;
    }
    const QString url = b.batch.at(b.batch_idx);
    const QString label = QStringLiteral("[%1/%2]").arg(b.batch_idx + 1).arg(b.batch_total);
    status_label->setText(label + QStringLiteral(" Starting: ") + url);
    dl_progress->setValue(0);

    // A copy for each address keeps the playlist flag and the per-address settings from carrying
    // over to the next one.
    DownloadOptions options = b.options;
    options.playlist = _is_playlist_url(url);
    // Cookie settings are read as each address starts, not taken from the snapshot.
    options.cookie_path = cookie_path.isEmpty() ? std::nullopt : std::optional(cookie_path);
    options.cookies_from_browser = cookies_from_browser;
    options.impersonation = _impersonation;
    _apply_per_address(options, url);

    // The previous address's worker has reported; it is deleted once its thread has returned.
    if (worker)
        release_worker(worker);
    auto* next = new DownloadWorker(url, label, options);
    connect(next, &DownloadWorker::progress, dl_progress, &QProgressBar::setValue);
    connect(next, &DownloadWorker::status, status_label, &QLabel::setText);
    connect(next, &DownloadWorker::finished_ok, this, &DownloaderPage::_on_item_ok);
    connect(next, &DownloadWorker::failed, this, &DownloaderPage::_on_item_fail);
    _connect_advanced(next);
    // Replacing the pointer also makes _on_item_ok and _on_item_fail ignore anything the previous
    // worker still sends.
    worker = next;
    _start_worker(next);
}

// Takes a worker's success report, which is a file path, "playlist_files:" followed by a JSON
// array of paths, or a text starting with "playlist:". Files are cleaned before the history entry
// is written, so that the entry of a single file holds its final name.
void DownloaderPage::_on_item_ok(const QString& path) {
    // Only the current worker of a running batch may advance it.
    if (sender() != nullptr && (sender() != worker || !_dl_active))
        return;
    DownloadBatch& b = _batch_state;
    const QSet<QString> extensions = b.options.audio_only ? audio_extensions() : video_extensions();
    QStringList renamed;
    // Only files that really got a new name are collected, so the status line counts renames and
    // not the files looked at.
    const auto clean = [&](const QString& file) -> std::optional<QString> {
        const auto result = rename_with_cleanup(file, b.clean_tags);
        if (result)
            renamed << QFileInfo(*result).fileName();
        return result;
    };

    const QString url = b.batch_idx < b.batch.size() ? b.batch.at(b.batch_idx) : QString();
    if (path.startsWith(QLatin1String("playlist_files:")) || path.startsWith(QLatin1String("playlist:"))) {
        QStringList files;
        if (path.startsWith(QLatin1String("playlist_files:"))) {
            // The prefix is 15 characters long, so mid(15) leaves just the JSON. Text that does
            // not parse gives an empty array: nothing is renamed, but the item still counts as
            // completed.
            const QJsonDocument doc = QJsonDocument::fromJson(path.mid(15).toUtf8());
            for (const QJsonValue v : doc.array())
                files << v.toString();
        } else {
            // Without a list of paths, the files are searched for in the output folder by the
            // start time of the batch and the extensions.
            files = discover_new_files(b.options.outdir, b.batch_start_ts.value_or(0), extensions);
        }
        for (const QString& file : std::as_const(files)) {
            if (!file.isEmpty())
                clean(file);
        }
        if (b.clean_tags && !b.clean_tags->isEmpty() && !renamed.isEmpty())
            status_label->setText(QStringLiteral("Cleaned %1 file(s), e.g. %2")
                                      .arg(renamed.size())
                                      .arg(quoted_literal(renamed.first())));
        // A playlist gets a single history entry, with the output folder in place of a file path
        // and a size of 0.
        _history._history_append(url, b.options.outdir, path, 0, QStringLiteral("playlist"),
                                 b.options.container, b.options.audio_only, QStringLiteral("completed"));
    } else {
        const auto new_path = clean(path);
        // When no rename took place, the path the worker reported is recorded.
        const QString recorded = new_path.value_or(path);
        if (b.clean_tags && !b.clean_tags->isEmpty() && !renamed.isEmpty())
            status_label->setText(QStringLiteral("Cleaned %1 file(s), e.g. %2")
                                      .arg(renamed.size())
                                      .arg(quoted_literal(renamed.first())));
        // Looked up after the rename, since the old path may no longer exist. A file that is not
        // there is recorded with size 0.
        const QFileInfo info(recorded);
        _history._history_append(url, recorded, info.fileName(), info.isFile() ? info.size() : 0,
                                 b.options.audio_only ? QStringLiteral("audio") : QStringLiteral("video"),
                                 b.options.container, b.options.audio_only, QStringLiteral("completed"));
    }
    // The index moves on after failures as well, batch_done only here; the difference gives the
    // final "completed" count.
    b.batch_idx += 1;
    b.batch_done += 1;
    _kick_next();
}

// Records the failure and goes on with the next address, so one bad item does not stop the batch.
// The history entry has an empty path because there is no file.
void DownloaderPage::_on_item_fail(const QString& msg) {
    if (sender() != nullptr && (sender() != worker || !_dl_active))
        return;
    DownloadBatch& b = _batch_state;
    const QString url = b.batch_idx < b.batch.size() ? b.batch.at(b.batch_idx) : QString();
    _history._history_append(url, QString(), failed_item_name(url), 0,
                             b.options.audio_only ? QStringLiteral("audio") : QStringLiteral("video"),
                             b.options.container, b.options.audio_only, QStringLiteral("failed"), msg);
    status_label->setText(
        QStringLiteral("[%1/%2] Error: %3").arg(b.batch_idx + 1).arg(b.batch_total).arg(msg));
    // The line is replaced at once; the last failure and its hint stay in reach as a tooltip.
    const QString hint = error_hint(msg);
    status_label->setToolTip(hint.isEmpty() ? msg : msg + QStringLiteral("\n\nHint: ") + hint);
    b.batch_idx += 1;
    _kick_next();
}

// Stops whichever stage is running, the inspection or a download. Signals are disconnected before
// cancel(), so that the stopped worker's own report does not start the next address or overwrite
// the status line.
void DownloaderPage::_cancel_download() {
    if (_inspect_worker && _inspect_worker->isRunning()) {
        disconnect(_inspect_worker, nullptr, this, nullptr);
        disconnect(_inspect_worker, nullptr, status_label, nullptr);
        _inspect_worker->cancel();
        _inspect_worker->wait(INSPECT_WAIT_MS);
        release_worker(_inspect_worker);
        _inspect_worker = nullptr;
        status_label->setText(QStringLiteral("Cancelled."));
        _reset_after_batch();
        return;
    }
    if (worker && worker->isRunning()) {
        // The worker is connected to three receivers, and each needs its own disconnect.
        disconnect(worker, nullptr, this, nullptr);
        disconnect(worker, nullptr, dl_progress, nullptr);
        disconnect(worker, nullptr, status_label, nullptr);
        // Cancelling also ends the engine program and its children, so the thread returns soon;
        // one that outlives the waits is deleted when it has.
        worker->cancel();
        if (!worker->wait(DOWNLOAD_WAIT_MS))
            worker->wait(DOWNLOAD_EXTRA_WAIT_MS);
        release_worker(worker);
        // Comes after the wait, so that files finished up to the stop are found too. No success
        // report will arrive for this item, so its completed files are cleaned here.
        const QStringList renamed = _cleanup_recent_downloads();
        if (!renamed.isEmpty())
            status_label->setText(QStringLiteral("Cancelled. Cleaned %1 completed file(s), e.g. %2")
                                      .arg(renamed.size())
                                      .arg(quoted_literal(renamed.first())));
        else
            status_label->setText(QStringLiteral("Cancelled."));
    }
    dl_progress->setValue(0);
    _reset_after_batch();
}

// Applies the title cleanup to what the batch has put in the output folder so far and returns the
// new names. Without tags, a folder or a start time it does nothing.
QStringList DownloaderPage::_cleanup_recent_downloads() {
    const DownloadBatch& b = _batch_state;
    if (!b.clean_tags || b.clean_tags->isEmpty() || b.options.outdir.isEmpty() || !b.batch_start_ts)
        return {};
    QStringList renamed;
    const QSet<QString> extensions = b.options.audio_only ? audio_extensions() : video_extensions();
    for (const QString& file : discover_new_files(b.options.outdir, *b.batch_start_ts, extensions)) {
        if (const auto result = rename_with_cleanup(file, b.clean_tags))
            renamed << QFileInfo(*result).fileName();
    }
    return renamed;
}

// The worker is tracked before it starts, so the tracker knows of every thread started here from
// its beginning.
void DownloaderPage::_start_worker(CancellableWorker* started) {
    _tracker.track(started);
    started->start();
}

// Empties the queue and its list together, whatever the outcome, and unlocks the controls.
// _batch_state is kept until the next start replaces it.
void DownloaderPage::_reset_after_batch() {
    current_batch.clear();
    queue_list->clear();
    download_btn->setEnabled(true);
    cancel_btn->setEnabled(false);
    add_queue_btn->setEnabled(true);
    url_input->setEnabled(true);
    _dl_active = false;
}

} // namespace orvella
