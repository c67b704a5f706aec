#pragma once

#include <functional>

#include <QList>
#include <QStringList>
#include <QWidget>

#include "core/platform/worker_tracker.h"

class QCloseEvent;
class QCommandLineParser;
class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QScrollArea;
class QTabWidget;

namespace orvella {

class ConverterPage;
class DownloaderPage;
class HistoryPage;
class HistoryStore;
class Page;
class RunNotice;
class SubscriptionsPage;

/// The one top-level window: a header, the four pages in tabs, drops handed to the page in view,
/// the theme kept in step with the palette, and an orderly end of every worker on close.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    /// When the page in view is built: by the constructor, or by `build_current_page` once the
    /// window's frame has shown, so that a start paints the window without waiting for it.
    enum class PageBuild { Now, Later };

    explicit MainWindow(PageBuild build = PageBuild::Now);
    ~MainWindow() override;

    /// Queues addresses handed over by a later start or the command line, and brings the window up.
    void add_addresses(const QStringList& addresses);
    /// Finds the engine and whether it is current, in the background.
    void start_engine_check();
    /// Checks every subscription now (a later start's request, and once after the window shows).
    void check_subscriptions();
    /// Cancels every running worker and waits, at most `timeout_ms` in all; true when all ended.
    bool stop_workers(int timeout_ms);
    /// Builds the pages not built yet; each is otherwise built when its tab is first shown.
    void build_all_pages();
    /// Builds the page of the tab in view if it is not built yet, and from then on each page when
    /// its tab is first shown.
    void build_current_page();
    /// The page of the tab in view, or null while it is not built.
    QWidget* page_in_view() const;

    /// Gives `--help` the program's description and its arguments, in the user's language.
    static void describe_command_line(QCommandLineParser& parser);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    void _build_shortcuts();
    /// The page of a tab, built now if it was not yet.
    Page* _ensure_page(int index);
    /// Puts a page, made in `scroll`, into its tab's frame: the page scrolls, its footer stays below it.
    void _wrap_tab(QWidget* frame, QScrollArea* scroll, Page* page);
    DownloaderPage* _downloader_page();
    void _apply_style();
    void _restore_geometry();
    void _save_geometry();
    void _show_about();
    void _requeue(const QString& url, const QString& name);
    /// The page of a tab when it is built, else null.
    Page* _page_at(int index) const;
    /// Whether any page's batch or run is in progress.
    bool _busy() const;
    /// Passes the end of a page's run on to the desktop while the window is elsewhere.
    void _connect_run_notice(Page* page, const QString& title);
    void _notify_run_finished(const QString& title, const QString& text);

    WorkerTracker _tracker;
    HistoryStore* _store = nullptr;
    QList<Page*> _pages;                   // in tab order; null until the tab is first shown
    QList<std::function<Page*(QWidget*)>> _makers; // in tab order: builds the page of a tab in a parent
    QTabWidget* _tabs = nullptr;
    DownloaderPage* _downloader = nullptr;
    ConverterPage* _audio_converter = nullptr;
    ConverterPage* _video_converter = nullptr;
    HistoryPage* _history_page = nullptr;
    SubscriptionsPage* _subscriptions_page = nullptr;
    RunNotice* _run_notice = nullptr;
    // Set while the style sheet is replaced, which itself raises palette events.
    bool _theme_refreshing = false;
    // Whether a change of tab builds the page shown; false until the first page is wanted.
    bool _tabs_build_pages = false;
};

} // namespace orvella
