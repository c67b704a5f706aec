#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStringDecoder>

#include "core/text/cleaner.h"
#include "core/constants.h"
#include "core/stores/download_queue.h"
#include "core/engine/engine_health.h"
#include "core/stores/history.h"
#include "core/stores/history_store.h"
#include "core/text/address_text.h"
#include "core/platform/preflight.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/queue_view.h"
#include "core/engine/download_worker.h"
#include "core/engine/info_workers.h"
#include "core/platform/worker_tracker.h"

namespace orvella {

namespace {

constexpr int INSPECT_WAIT_MS = 3000;
constexpr int INFO_WAIT_MS = 3000;
constexpr int DOWNLOAD_WAIT_MS = 5000;
constexpr int DOWNLOAD_EXTRA_WAIT_MS = 2000;

// Seeds a new archive file once from the archive an earlier version kept. False when the
// folder or the file cannot be written, or the earlier file cannot be read.
bool prepare_archive(const QString& folder, const QString& legacy_folder, const QString& name) {
    if (!QDir().mkpath(folder))
        return false;
    const QString path = folder + QLatin1Char('/') + name;
    const QString legacy = legacy_folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(path) || !QFileInfo(legacy).isFile())
        return true;
    QFile source(legacy);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(source.readAll());
    if (utf8.hasError())
        return false;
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

QString DownloaderPage::_legacy_archive_dir() {
    return QDir::homePath() + QStringLiteral("/.config/orvella-yt-downloader");
}

void DownloaderPage::_start_download() {
    const QString typed = url_input->text().trimmed();
    if (!typed.isEmpty() && is_web_address(typed)) {
        _add_url(typed);
        url_input->clear();
    }
    // Waiting items run, and interrupted ones resume; failed and cancelled ones wait for Retry.
    QList<quint64> runnable;
    for (int row = 0; row < current_batch->size(); ++row) {
        const QueueItem& item = current_batch->at(row);
        if (item.state == ItemState::Waiting || item.state == ItemState::Interrupted)
            runnable << item.id;
    }
    if (runnable.isEmpty()) {
        QMessageBox::warning(this, tr("No URLs"), tr("Add at least one URL to the queue."));
        return;
    }
    const QString folder = dir_input->text().trimmed();
    if (!_ensure_output_folder(folder))
        return;
    if (!_cookie_file_usable())
        return;
    const bool audio = audio_only_chk->isChecked();
    _save_dir(audio ? QStringLiteral("download_audio") : QStringLiteral("download_video"), folder);

    DownloadBatch b;
    b.batch = runnable;
    b.batch_total = static_cast<int>(b.batch.size());
    DownloadOptions& o = b.options;
    o.outdir = folder;
    o.audio_only = audio;
    o.height = _selected_height();
    o.container = container_combo->currentText();
    o.bitrate = bitrate_combo->currentText().toInt();
    if (clean_chk->isChecked())
        b.clean_tags = parse_tag_list(clean_tags_input->text());
    o.embed_metadata = embed_meta_chk->isChecked();
    o.embed_thumbnail = embed_thumb_chk->isChecked();
    // The history and the archives live in the per-user folder: say plainly when it cannot be
    // written; without an archive the downloads can still go on.
    const QString archive_name =
        audio ? QStringLiteral("archive_audio.txt") : QStringLiteral("archive_video.txt");
    const QString folder_of_archives = QFileInfo(_history.path()).absolutePath();
    if (const auto problem = config_folder_problem(folder_of_archives,
                                                   {QFileInfo(_history.path()).fileName(), archive_name})) {
        status_label->setText(*problem);
        if (skip_dup_chk->isChecked()) {
            QMessageBox::warning(
                this, tr("Settings folder"),
                tr("%1\n\nUntick Skip duplicates to download without the download archive.").arg(*problem));
            return;
        }
        QMessageBox::warning(this, tr("Settings folder"),
                             tr("%1\n\nThe downloads go on, but the history is not saved.").arg(*problem));
    }
    if (!_read_advanced(o))
        return;
    if (skip_dup_chk->isChecked()) {
        const QString& name = archive_name;
        if (!prepare_archive(folder_of_archives, _legacy_archive_dir(), name)) {
            _batch_state = b;
            return;
        }
        o.archive_path = folder_of_archives + QLatin1Char('/') + name;
    }
    b.batch_start_ts = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    b.names_at_start =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    _polite_urls.clear();
    _batch_notes.clear();
    _batch_state = b;

    if (clean_chk->isChecked() && b.clean_tags->isEmpty()) {
        QMessageBox::warning(this, tr("No cleanup tags"),
                             tr("Clean title is on but no tags are listed. Returning."));
        return;
    }
    if (_info_worker && _info_worker->isRunning()) {
        disconnect(_info_worker, nullptr, this, nullptr);
        _info_worker->cancel();
        _info_worker->wait(INFO_WAIT_MS);
        release_worker(_info_worker);
        _info_worker = nullptr;
        info_btn->setEnabled(true);
        info_btn->setText(tr("Info"));
    }

    download_btn->setEnabled(false);
    cancel_btn->setEnabled(true);
    add_queue_btn->setEnabled(false);
    url_input->setEnabled(false);
    _dl_active = true;
    _parallel = parallel_spin->value();

    QStringList playlists;
    for (quint64 id : std::as_const(_batch_state.batch)) {
        const QString url = current_batch->find(id)->url;
        if (_is_playlist_url(url)) {
            playlists << url;
            current_batch->set_state(id, ItemState::Inspecting);
        }
    }
    if (playlists.isEmpty()) {
        _kick_next();
        return;
    }
    _start_inspection(playlists);
}

void DownloaderPage::_start_inspection(const QStringList& playlists) {
    status_label->setText(tr("Inspecting %n playlist URL(s)...", nullptr, int(playlists.size())));
    auto* inspector =
        new PlaylistInspectWorker(playlists, _batch_state.options.audio_only, PLAYLIST_CONFIRM_THRESHOLD,
                                  cookie_path.isEmpty() ? std::nullopt : std::optional(cookie_path),
                                  cookies_from_browser, _impersonation);
    connect(inspector, &PlaylistInspectWorker::progress, status_label, &QLabel::setText);
    connect(inspector, &PlaylistInspectWorker::done, this, &DownloaderPage::_on_inspect_done);
    connect(inspector, &PlaylistInspectWorker::error, this, &DownloaderPage::_on_inspect_error);
    _inspect_worker = inspector;
    _start_worker(inspector);
}

void DownloaderPage::_on_inspect_done(const QList<InspectionRecord>& big) {
    // A report of an inspection that was cancelled or replaced must not restart anything.
    if (sender() != nullptr && sender() != _inspect_worker)
        return;
    release_worker(_inspect_worker);
    _inspect_worker = nullptr;
    if (!_dl_active)
        return;
    for (quint64 id : std::as_const(_batch_state.batch)) {
        const QueueItem* item = current_batch->find(id);
        if (item && item->state == ItemState::Inspecting)
            current_batch->set_state(id, ItemState::Waiting);
    }
    for (const InspectionRecord& r : big)
        _polite_urls << r.url;
    if (big.isEmpty()) {
        _kick_next();
        return;
    }
    QStringList lines;
    for (const InspectionRecord& r : big)
        //: A line of the large playlists: %1 is the title, %n the number of entries, %2 the estimated size.
        lines << tr("\u2022 %1 \u2014 %n entries (~%2)", nullptr, r.count).arg(r.title, r.estimate);
    const auto answer = QMessageBox::question(
        this, tr("Confirm large playlist download"),
        tr("Large playlists detected:\n\n%1\n\nContinue?").arg(lines.join(QLatin1Char('\n'))),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        status_label->setText(tr("Download cancelled."));
        _reset_after_batch();
        return;
    }
    _kick_next();
}

void DownloaderPage::_on_inspect_error(const QString& url, const QString& msg) {
    if (sender() != nullptr && sender() != _inspect_worker)
        return;
    release_worker(_inspect_worker);
    _inspect_worker = nullptr;
    if (!_dl_active)
        return;
    QMessageBox::warning(this, tr("Playlist error"), url + QStringLiteral("\n\n") + msg);
    status_label->setText(tr("Download cancelled."));
    _reset_after_batch();
}

bool DownloaderPage::_parallel_mode() const {
    return _parallel > 1;
}

void DownloaderPage::_kick_next() {
    DownloadBatch& b = _batch_state;
    while (_running.size() < _parallel && b.batch_idx < b.batch_total) {
        const quint64 id = b.batch.at(b.batch_idx);
        b.batch_idx += 1;
        if (current_batch->find(id) != nullptr)
            _start_item(id);
        else
            b.batch_ended += 1;
    }
    if (_running.isEmpty()) {
        status_label->setText(
            _finished_text(tr("Queue finished: %1/%2 completed.").arg(b.batch_done).arg(b.batch_total)));
        // A finished batch shows a full bar; Cancel resets it.
        dl_progress->setValue(100);
        _reset_after_batch();
        return;
    }
    if (_parallel_mode())
        _show_batch_progress();
}

void DownloaderPage::_show_batch_progress() {
    const DownloadBatch& b = _batch_state;
    if (b.batch_total <= 0)
        return;
    qint64 sum = static_cast<qint64>(b.batch_ended) * 100;
    for (auto it = _running.cbegin(); it != _running.cend(); ++it) {
        if (const QueueItem* item = current_batch->find(it.key()))
            sum += item->percent;
    }
    dl_progress->setValue(static_cast<int>(std::min<qint64>(100, sum / b.batch_total)));
    status_label->setText(
        tr("[%1/%2] %3 running\u2026").arg(b.batch_ended).arg(b.batch_total).arg(_running.size()));
}

void DownloaderPage::_start_item(quint64 id) {
    DownloadBatch& b = _batch_state;
    const QString url = current_batch->find(id)->url;
    const QString label = QStringLiteral("[%1/%2]").arg(b.batch_idx).arg(b.batch_total);
    if (!_parallel_mode()) {
        //: %1 is the position in the batch, such as [1/3], %2 the address.
        status_label->setText(tr("%1 Starting: %2").arg(label, url));
        dl_progress->setValue(0);
    }

    DownloadOptions options = b.options;
    options.playlist = _is_playlist_url(url);
    // Cookie settings are read as each address starts, not taken from the snapshot.
    options.cookie_path = cookie_path.isEmpty() ? std::nullopt : std::optional(cookie_path);
    options.cookies_from_browser = cookies_from_browser;
    options.impersonation = _impersonation;
    _apply_per_address(options, url);

    // The previous address's worker has reported; it is deleted once its thread has returned.
    auto* next = new DownloadWorker(url, label, options);
    if (!_parallel_mode()) {
        // One at a time, the item's own lines speak in the status line as they always did.
        connect(next, &DownloadWorker::progress, dl_progress, &QProgressBar::setValue);
        connect(next, &DownloadWorker::status, status_label, &QLabel::setText);
    }
    // Reports of a worker that was stopped or replaced are ignored.
    connect(next, &DownloadWorker::engine_event, this, [this, id, next](const QJsonObject& event) {
        if (_running.value(id) == next)
            _on_item_event(id, event);
    });
    connect(next, &DownloadWorker::finished_ok, this, [this, id, next](const QString& path) {
        if (_running.value(id) == next && _dl_active)
            _on_item_ok(id, path);
    });
    connect(next, &DownloadWorker::failed, this, [this, id, next](const QString& msg) {
        if (_running.value(id) == next && _dl_active)
            _on_item_fail(id, msg);
    });
    _connect_advanced(next);
    worker = next;
    _running.insert(id, next);
    _item_transferred.insert(id, false);
    current_batch->set_state(id, ItemState::Downloading);
    _start_worker(next);
}

void DownloaderPage::_on_item_event(quint64 id, const QJsonObject& event) {
    const QString state = event.value(QStringLiteral("status")).toString();
    if (state == QLatin1String("downloading")) {
        _item_transferred.insert(id, true);
        const QueueItem* item = current_batch->find(id);
        const int percent = download_percent(event).value_or(item ? item->percent : 0);
        current_batch->set_progress(id, percent, download_detail(event));
    } else if (state == QLatin1String("finished")) {
        current_batch->set_state(id, ItemState::PostProcessing, tr("Post-processing\u2026"));
    } else if (state == QLatin1String("postprocessing") &&
               event.value(QStringLiteral("stage")).toString() == QLatin1String("started")) {
        current_batch->set_state(
            id, ItemState::PostProcessing,
            postprocessor_phase(event.value(QStringLiteral("postprocessor")).toString()));
    }
    if (_parallel_mode())
        _show_batch_progress();
}

void DownloaderPage::_on_item_ok(quint64 id, const QString& path) {
    DownloadBatch& b = _batch_state;
    const QSet<QString> extensions = b.options.audio_only ? audio_extensions() : video_extensions();
    QStringList renamed;
    const auto clean = [&](const QString& file) -> std::optional<QString> {
        if (!_made_by_batch(file))
            return std::nullopt;
        const auto result = rename_with_cleanup(file, b.clean_tags);
        if (result)
            renamed << QFileInfo(*result).fileName();
        return result;
    };

    const QueueItem* item = current_batch->find(id);
    const QString url = item ? item->url : QString();
    QStringList saved;
    // Failed entries of a playlist, or what went wrong after the file was saved.
    const auto* reporter = qobject_cast<const DownloadWorker*>(sender());
    const QString note = reporter ? reporter->note() : QString();
    const bool playlist =
        path.startsWith(QLatin1String("playlist_files:")) || path.startsWith(QLatin1String("playlist:"));
    // Nothing transferred with the archive on, and no file of this batch: the engine had it already.
    const bool skipped =
        b.options.archive_path && !_item_transferred.value(id) && (playlist || !_made_by_batch(path));
    if (path.startsWith(QLatin1String("playlist_files:")) || path.startsWith(QLatin1String("playlist:"))) {
        QStringList files;
        if (path.startsWith(QLatin1String("playlist_files:"))) {
            const QJsonDocument doc = QJsonDocument::fromJson(path.mid(15).toUtf8());
            for (const QJsonValue v : doc.array())
                files << v.toString();
        } else {
            files = discover_new_files(b.options.outdir, b.batch_start_ts.value_or(0), extensions);
        }
        for (const QString& file : std::as_const(files)) {
            if (!file.isEmpty())
                saved << clean(file).value_or(file);
        }
        if (b.clean_tags && !b.clean_tags->isEmpty() && !renamed.isEmpty())
            status_label->setText(tr("Cleaned %n file(s), e.g. %1", nullptr, int(renamed.size()))
                                      .arg(quoted_literal(renamed.first())));
        // The names after cleaning, so the record points at files that exist. A playlist the
        // engine named no files for keeps its count and title.
        QJsonArray kept;
        for (const QString& file : std::as_const(saved))
            kept.append(file);
        const QString recorded =
            saved.isEmpty() || !path.startsWith(QLatin1String("playlist_files:"))
                ? path
                : QStringLiteral("playlist_files:") +
                      QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact));
        _history._history_append(url, b.options.outdir, recorded, 0, QStringLiteral("playlist"),
                                 b.options.container, b.options.audio_only, QStringLiteral("completed"),
                                 note);
    } else if (skipped) {
        // The archive already had it: recorded as skipped, without a made-up file.
        _history._history_append(url, QString(), failed_item_name(url), 0,
                                 b.options.audio_only ? QStringLiteral("audio") : QStringLiteral("video"),
                                 b.options.container, b.options.audio_only, HISTORY_STATUS_SKIPPED, note);
    } else {
        const auto new_path = clean(path);
        const QString recorded = new_path.value_or(path);
        saved << recorded;
        if (b.clean_tags && !b.clean_tags->isEmpty() && !renamed.isEmpty())
            status_label->setText(tr("Cleaned %n file(s), e.g. %1", nullptr, int(renamed.size()))
                                      .arg(quoted_literal(renamed.first())));
        const QFileInfo info(recorded);
        _history._history_append(url, recorded, info.fileName(), info.isFile() ? info.size() : 0,
                                 b.options.audio_only ? QStringLiteral("audio") : QStringLiteral("video"),
                                 b.options.container, b.options.audio_only, QStringLiteral("completed"),
                                 note);
    }
    // Nothing transferred with the archive on: the engine had every entry already.
    QStringList existing;
    qint64 bytes = 0;
    for (const QString& file : std::as_const(saved)) {
        const QFileInfo info(file);
        if (info.isFile()) {
            existing << file;
            bytes += info.size();
        }
    }
    if (skipped) {
        current_batch->set_done(id, ItemState::Skipped, existing, QString());
    } else if (existing.size() == 1) {
        current_batch->set_done(id, ItemState::Done, existing,
                                QFileInfo(existing.first()).fileName() + QStringLiteral(" (") +
                                    size_text(bytes) + QLatin1Char(')'));
    } else {
        //: The result of a playlist: %n files, %1 their total size.
        current_batch->set_done(id, ItemState::Done, existing,
                                tr("%n files, %1", nullptr, int(existing.size())).arg(size_text(bytes)));
    }
    b.batch_done += 1;
    _item_ended(id);
}

void DownloaderPage::_on_item_fail(quint64 id, const QString& msg) {
    DownloadBatch& b = _batch_state;
    const QueueItem* item = current_batch->find(id);
    const QString url = item ? item->url : QString();
    _history._history_append(url, QString(), failed_item_name(url), 0,
                             b.options.audio_only ? QStringLiteral("audio") : QStringLiteral("video"),
                             b.options.container, b.options.audio_only, QStringLiteral("failed"), msg);
    const qsizetype position = b.batch.indexOf(id);
    status_label->setText(tr("[%1/%2] Error: %3").arg(position + 1).arg(b.batch_total).arg(msg));
    // The line is replaced at once; the last failure and its hint stay in reach as a tooltip.
    const QString hint = error_hint(msg);
    status_label->setToolTip(hint.isEmpty() ? msg : tr("%1\n\nHint: %2").arg(msg, hint));
    current_batch->set_failed(id, msg);
    _item_ended(id);
}

void DownloaderPage::_item_ended(quint64 id) {
    if (DownloadWorker* ended = _running.take(id))
        release_worker(ended);
    _item_transferred.remove(id);
    _batch_state.batch_ended += 1;
    _kick_next();
}

void DownloaderPage::_stop_item(quint64 id) {
    DownloadWorker* stopped = _running.take(id);
    _item_transferred.remove(id);
    if (stopped) {
        disconnect(stopped, nullptr, this, nullptr);
        disconnect(stopped, nullptr, dl_progress, nullptr);
        disconnect(stopped, nullptr, status_label, nullptr);
        // Ends the engine program and its children now; the thread is deleted once it returns.
        stopped->cancel();
        release_worker(stopped);
    }
    current_batch->set_state(id, ItemState::Cancelled);
    _batch_state.batch_ended += 1;
}

void DownloaderPage::_cancel_download() {
    if (_inspect_worker && _inspect_worker->isRunning()) {
        disconnect(_inspect_worker, nullptr, this, nullptr);
        disconnect(_inspect_worker, nullptr, status_label, nullptr);
        _inspect_worker->cancel();
        _inspect_worker->wait(INSPECT_WAIT_MS);
        release_worker(_inspect_worker);
        _inspect_worker = nullptr;
        status_label->setText(tr("Cancelled."));
        _reset_after_batch();
        return;
    }
    QList<QPointer<DownloadWorker>> running;
    for (auto it = _running.cbegin(); it != _running.cend(); ++it) {
        if (it.value() && it.value()->isRunning())
            running << it.value();
    }
    if (!running.isEmpty()) {
        // Every engine is told at once, then each is waited for within the same bounds.
        for (const auto& w : std::as_const(running)) {
            disconnect(w, nullptr, this, nullptr);
            disconnect(w, nullptr, dl_progress, nullptr);
            disconnect(w, nullptr, status_label, nullptr);
            w->cancel();
        }
        QElapsedTimer waited;
        waited.start();
        for (const auto& w : std::as_const(running)) {
            const qint64 left = DOWNLOAD_WAIT_MS + DOWNLOAD_EXTRA_WAIT_MS - waited.elapsed();
            if (w && left > 0)
                w->wait(static_cast<unsigned long>(left));
        }
        const QList<quint64> ids = _running.keys();
        for (quint64 id : ids)
            _stop_item(id);
        const QStringList renamed = _cleanup_recent_downloads();
        if (!renamed.isEmpty())
            status_label->setText(
                tr("Cancelled. Cleaned %n completed file(s), e.g. %1", nullptr, int(renamed.size()))
                    .arg(quoted_literal(renamed.first())));
        else
            status_label->setText(tr("Cancelled."));
    }
    dl_progress->setValue(0);
    _reset_after_batch();
}

QStringList DownloaderPage::_cleanup_recent_downloads() {
    const DownloadBatch& b = _batch_state;
    if (!b.clean_tags || b.clean_tags->isEmpty() || b.options.outdir.isEmpty() || !b.batch_start_ts)
        return {};
    QStringList renamed;
    const QSet<QString> extensions = b.options.audio_only ? audio_extensions() : video_extensions();
    for (const QString& file : discover_new_files(b.options.outdir, *b.batch_start_ts, extensions)) {
        if (!_made_by_batch(file))
            continue;
        if (const auto result = rename_with_cleanup(file, b.clean_tags))
            renamed << QFileInfo(*result).fileName();
    }
    return renamed;
}

bool DownloaderPage::_cookie_file_usable() {
    // Browser cookies take the place of the file; a file is only handed over without them.
    if (cookie_path.isEmpty() || cookies_from_browser)
        return true;
    const auto problem = cookie_file_problem(cookie_path);
    if (!problem)
        return true;
    status_label->setText(*problem);
    QMessageBox::warning(this, tr("Cookie file"), *problem);
    return false;
}

bool DownloaderPage::_made_by_batch(const QString& path) const {
    const DownloadBatch& b = _batch_state;
    const QFileInfo info(path);
    if (b.options.outdir.isEmpty() || QDir::cleanPath(info.absolutePath()) !=
                                          QDir::cleanPath(QFileInfo(b.options.outdir).absoluteFilePath()))
        return false;
    return !b.names_at_start.contains(info.fileName());
}

void DownloaderPage::_start_worker(CancellableWorker* started) {
    _tracker.track(started);
    started->start();
}

void DownloaderPage::_reset_after_batch() {
    // Finished items leave the queue; failed and cancelled ones stay to be read and retried.
    QList<int> finished;
    QList<quint64> unstarted;
    for (int row = 0; row < current_batch->size(); ++row) {
        const QueueItem& item = current_batch->at(row);
        if (item.state == ItemState::Done || item.state == ItemState::Skipped)
            finished << row;
        else if (item.state == ItemState::Inspecting)
            unstarted << item.id;
    }
    for (quint64 id : std::as_const(unstarted))
        current_batch->set_state(id, ItemState::Waiting);
    current_batch->remove_rows(finished);
    _running.clear();
    _item_transferred.clear();
    download_btn->setEnabled(true);
    cancel_btn->setEnabled(false);
    add_queue_btn->setEnabled(true);
    url_input->setEnabled(true);
    const bool was_active = _dl_active;
    _dl_active = false;
    if (was_active)
        emit run_finished(status_label->text());
}

} // namespace orvella
