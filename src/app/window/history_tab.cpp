#include "app/window/main_window.h"

#include <QDateTime>

#include "app/history.h"

QWidget* MainWindow::_build_history_tab()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("history_tab_page"));
    return page;
}

void MainWindow::_history_load()
{
    HistoryLoad loaded = history_load(_history_path);
    _history = loaded.items;
    _history_backup_pending = loaded.rejected_file;
}

void MainWindow::_history_save()
{
    if (_history_backup_pending && history_keep_backup(_history_path))
        _history_backup_pending = false;
    // A failed save is silent: the list in memory still shows every record until the program ends.
    history_save(_history_path, _history);
}

void MainWindow::_history_append(const QString& url, const QString& filepath, const QString& filename,
                                 qint64 filesize, const QString& type_, const QString& container, bool audio_only,
                                 const QString& status, const QString& error)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    history_prepend(_history, history_record(url, filepath, filename, filesize, type_, container, audio_only, now,
                                             status, error.isEmpty() ? std::nullopt : std::optional<QString>(error)));
    _history_save();
}

void MainWindow::_history_clear()
{
    _history = QJsonArray();
    _history_save();
}

void MainWindow::_history_render()
{
}
