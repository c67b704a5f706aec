#pragma once

#include <QString>
#include <QWidget>

#include "core/options/option_table.h"

class QMimeData;
class QVBoxLayout;

namespace orvella {

/// One page of the window's tabs. The frame hands it drops and asks whether work is running.
class Page : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    /// Whether a drop of this content would be taken (the frame's drag-enter test).
    virtual bool can_drop(const QMimeData& mime) const;
    /// Handles content dropped on the page; true when something was taken.
    virtual bool drop(const QMimeData& mime);
    /// Whether a batch or run of this page is in progress.
    virtual bool busy() const { return false; }
    /// Starts the page's run as its main button would, when that button is enabled.
    virtual void start_run();

    /// The page's run controls (main action, progress, status), which the window keeps in view
    /// below the scrolling page; null for a page without any.
    QWidget* footer() const { return _footer; }

    /// A folder remembered as option `id` when it still exists, else `default_dir`.
    static QString _saved_dir(Opt id, const QString& default_dir);
    /// Remembers an existing folder as option `id`.
    static void _save_dir(Opt id, const QString& path);
    /// Shows an existing folder in the platform's file manager.
    static void _open_in_explorer(const QString& path);

protected:
    /// Scrolls the page so that `widget` is in view, once the layout has made room for it.
    void _bring_into_view(QWidget* widget);
    /// Makes the footer, placed at the end of `page_layout` until the window moves it; returns its layout.
    QVBoxLayout* _make_footer(QVBoxLayout* page_layout);

signals:
    /// A batch or run ended; `text` is its final status line.
    void run_finished(const QString& text);

private:
    QWidget* _footer = nullptr;
};

} // namespace orvella
