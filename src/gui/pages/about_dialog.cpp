/*
 * Fills a modal window with the versions of the program, its libraries and its tools, and lets the
 * user bring the download engine up to date. The constructor gathers the values, lays the window
 * out from top to bottom and asks for the latest engine release on the way, so the window can
 * appear only once those calls have returned. Value labels carry object names built from their
 * row's key, and later steps find them again by these names. A click on the update button picks
 * one of two kinds of worker, which runs in its own thread and reports back to the labels through
 * signals. The worker is handed to the shared tracker because it may outlive the dialog.
 */
#include "gui/pages/about_dialog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "core/constants.h"
#include "core/engine/engine.h"
#include "core/engine/engine_health.h"
#include "core/platform/about_info.h"
#include "core/platform/environment.h"
#include "core/platform/worker_tracker.h"
#include "core/serve/orvella_link.h"
#include "core/text/plain_text.h"
#include "gui/widgets/named.h"

namespace orvella {

namespace {

const QString MAKER_URL = QStringLiteral("https://www.orvella.com");
const QString CODE_URL = QStringLiteral("https://github.com/orvella/media-toolkit");
// Written into the link tag itself, because a label's own style sheet does not colour the links
// inside its rich text.
const QString LINK_STYLE = QStringLiteral("color:#8a94a0;text-decoration:none;");

// Made without a parent: the layout it is added to hands it to the dialog, which then deletes it.
QLabel* separator() {
    auto* line = new QLabel();
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: palette(dark); margin: 8px 0;"));
    return line;
}

// A free function has no tr() of its own, so the translation context is spelled out to match the
// class's other texts. LINK_STYLE colours the link, while `style` sets the font and margins of the
// label around it.
QLabel* link_label(const QString& url, const QString& text, const QString& style, const char* name) {
    auto* label = named(
        new QLabel(QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
                       .arg(url.toHtmlEscaped(), LINK_STYLE, text.toHtmlEscaped())),
        name, QCoreApplication::translate("orvella::AboutDialog", "Open %1 in your web browser").arg(url),
        text);
    label->setTextFormat(Qt::RichText);
    label->setStyleSheet(style);
    label->setAlignment(Qt::AlignCenter);
    // The label opens the address itself, so nothing needs to be connected to linkActivated.
    label->setOpenExternalLinks(true);
    // Reached with Tab and opened with Enter, not only with the mouse.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

} // namespace

QString AboutDialog::_ver(const QString& name) {
    // qVersion() gives the Qt library loaded at run time, which can be newer than the one the
    // program was built against.
    if (name == QLatin1String("Qt"))
        return QString::fromLatin1(qVersion());
    if (name == ENGINE_PROGRAM)
        return engine_version();
    // The constructor reads this same text as "no engine version known" and then skips the search
    // for updates, so both places must keep the same spelling.
    return QStringLiteral("n/a");
}

QString AboutDialog::_ffmpeg_ver() {
    return probe_ffmpeg_version();
}

// `key` is not shown; it only forms the object name. The constructor looks up two of these labels
// by that name, so a key changed here but not there would make the lookup return null.
void AboutDialog::_row(QVBoxLayout* layout, const QString& key, const QString& label, const QString& value) {
    auto* row = new QHBoxLayout();
    auto* name = new QLabel(label);
    name->setStyleSheet(QStringLiteral("color: palette(text); font-size: 9pt;"));
    auto* shown = named(new QLabel(value), QStringLiteral("about_value_") + key);
    // Versions come from the tools and the release server: never read as markup.
    shown->setTextFormat(Qt::PlainText);
    shown->setStyleSheet(QStringLiteral("color: palette(windowText); font-size: 9pt;"));
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(name);
    row->addStretch();
    row->addWidget(shown);
    // Adding the row to the dialog's layout also makes the dialog the parent of both labels; until
    // then findChild on the dialog would not see them.
    layout->addLayout(row);
}

AboutDialog::AboutDialog(WorkerTracker& tracker, QWidget* parent)
    : QDialog(parent)
    , _tracker(tracker) {
    const QString qt_version = _ver(QStringLiteral("Qt"));
    const QString engine = _ver(ENGINE_PROGRAM);
    const QString ffmpeg = _ffmpeg_ver();
    const QString platform = platform_name();
    const QString runtime = runtime_version();

    setObjectName(QStringLiteral("about_dialog"));
    setWindowTitle(tr("About Orvella Media Toolkit"));
    // With margins of 24 on each side, 380 leaves 332 pixels for the contents, so the longer texts
    // below need word wrap.
    setFixedWidth(380);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(4);

    auto* name = new QLabel(tr("Orvella Media Toolkit"));
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("font-size: 13pt; font-weight: 700;"));
    layout->addWidget(name);
    auto* version = new QLabel(tr("Version %1").arg(APP_VERSION));
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(QStringLiteral("font-size: 9pt; color: palette(text); margin-bottom: 12px;"));
    layout->addWidget(version);
    layout->addWidget(separator());

    // The first text becomes the value label's object name and stays English; the second is shown.
    _row(layout, QStringLiteral("Platform"), tr("Platform"), platform);
    _row(layout, runtime_name(), runtime_name(), runtime);
    _row(layout, QStringLiteral("Qt"), QStringLiteral("Qt"), qt_version);
    _row(layout, ENGINE_PROGRAM, ENGINE_PROGRAM, engine);
    const EngineLocation location = locate_engine();
    //: %1 is the download engine's program name; the value is the kind of folder it was found in.
    _row(layout, QStringLiteral("%1 found in").arg(ENGINE_PROGRAM), tr("%1 found in").arg(ENGINE_PROGRAM),
         origin_text(location.origin));
    // The name must come out exactly as `_row` built it from the key above. The path goes through
    // plain_tooltip, so markup characters in a folder name show as they are and an empty path
    // gives no tooltip.
    if (auto* where = findChild<QLabel*>(QStringLiteral("about_value_%1 found in").arg(ENGINE_PROGRAM)))
        where->setToolTip(plain_tooltip(location.path));
    _row(layout, QStringLiteral("FFmpeg"), QStringLiteral("FFmpeg"), ffmpeg);

    QStringList updates;
    // Without an installed version there is nothing to compare, so no request is made.
    if (engine != QLatin1String("n/a")) {
        const QString url =
            QSettings(ORG_NAME, APP_NAME).value(RELEASE_INFO_URL_KEY, DEFAULT_RELEASE_INFO_URL).toString();
        const auto latest = fetch_latest_engine_version(url);
        if (latest && *latest != engine)
            updates << ENGINE_PROGRAM + QStringLiteral(": ") + engine + QStringLiteral(" \u2192 ") + *latest;
    }
    // Tried only when the request added nothing, so the engine is listed at most once.
    if (updates.isEmpty() && engine != QLatin1String("n/a")) {
        // The daily check may know of a newer release even when this request failed.
        const QString known = QSettings(ORG_NAME, APP_NAME).value(LATEST_VERSION_KEY).toString();
        if (is_newer_version(known, engine))
            updates << ENGINE_PROGRAM + QStringLiteral(": ") + engine + QStringLiteral(" \u2192 ") + known;
    }
    if (!updates.isEmpty()) {
        auto* notice = named(new QLabel(tr("Update available: %1").arg(updates.join(QStringLiteral(", ")))),
                             "about_update_notice");
        notice->setTextFormat(Qt::PlainText);
        notice->setStyleSheet(QStringLiteral("color: #e53e3e; font-size: 9pt; margin-top: 8px;"));
        notice->setAlignment(Qt::AlignCenter);
        layout->addWidget(notice);
    }
    // Offered even when no engine was found, since `_update_engine` can also install one.
    auto* update_row = new QHBoxLayout();
    auto* update_button = named(new QPushButton(tr("Update engine")), "about_update_engine",
                                tr("Bring %1 up to date; sites change often and an old engine is the most "
                                   "common reason downloads fail")
                                    .arg(ENGINE_PROGRAM));
    update_row->addStretch();
    update_row->addWidget(update_button);
    update_row->addStretch();
    layout->addLayout(update_row);
    // Created empty and kept in the layout, because the worker's messages and errors arrive only
    // after a click.
    auto* update_status = named(new QLabel(), "about_engine_status");
    update_status->setTextFormat(Qt::PlainText);
    update_status->setWordWrap(true);
    update_status->setAlignment(Qt::AlignCenter);
    update_status->setStyleSheet(QStringLiteral("font-size: 8pt; color: palette(text);"));
    layout->addWidget(update_status);
    // findChild compares the whole name, so the "found in" row, whose name merely starts the same,
    // is not picked up.
    auto* engine_value = findChild<QLabel*>(QStringLiteral("about_value_") + ENGINE_PROGRAM);
    connect(update_button, &QPushButton::clicked, this,
            [this, update_status, engine_value] { _update_engine(update_status, engine_value); });
    layout->addWidget(separator());

    auto* description = new QLabel(
        tr("A minimal media downloader and converter\nBuilt with Qt, %1 and FFmpeg").arg(ENGINE_PROGRAM));
    description->setAlignment(Qt::AlignCenter);
    description->setStyleSheet(QStringLiteral("font-size: 9pt; color: palette(text);"));
    layout->addWidget(description);
    // A link cannot be dragged out of a label: the bookmarklet is copied, then saved as a bookmark.
    auto* bookmarklet_label = new QLabel(
        tr("Send pages from your browser: make a bookmark with this as its address, then use it on a page "
           "to queue that page here."));
    bookmarklet_label->setWordWrap(true);
    bookmarklet_label->setAlignment(Qt::AlignCenter);
    bookmarklet_label->setStyleSheet(
        QStringLiteral("font-size: 8pt; color: palette(text); margin-top: 6px;"));
    layout->addWidget(bookmarklet_label);
    auto* bookmarklet_row = new QHBoxLayout();
    auto* bookmarklet =
        named(new QLineEdit(link_bookmarklet()), "about_bookmarklet",
              tr("The bookmarklet: it opens an orvella: link with the page's address"), tr("Bookmarklet"));
    bookmarklet->setReadOnly(true);
    // Shows the start of the long text instead of its end, where setting the text leaves the
    // cursor.
    bookmarklet->setCursorPosition(0);
    bookmarklet_label->setBuddy(bookmarklet);
    auto* copy = named(new QPushButton(tr("Copy")), "about_bookmarklet_copy",
                       tr("Copy the bookmarklet to the clipboard"));
    connect(copy, &QPushButton::clicked, this, [bookmarklet] {
        QGuiApplication::clipboard()->setText(bookmarklet->text());
        // Shows what was copied, and leaves it selected for copying by hand.
        bookmarklet->selectAll();
    });
    bookmarklet_row->addWidget(bookmarklet, 1);
    bookmarklet_row->addWidget(copy);
    layout->addLayout(bookmarklet_row);
    layout->addWidget(link_label(MAKER_URL, tr("Made by Orvella IT Solutions"),
                                 QStringLiteral("font-size: 8pt; color: palette(text); margin-top: 4px;"),
                                 "about_maker_link"));
    layout->addWidget(link_label(CODE_URL, tr("Source code"),
                                 QStringLiteral("font-size: 7pt; color: palette(text);"), "about_code_link"));
    layout->addSpacing(8);

    auto* buttons = new QHBoxLayout();
    auto* close = named(new QPushButton(tr("Close")), "about_close_btn", tr("Close this window"));
    close->setMinimumWidth(80);
    // Ends the exec() in MainWindow::_show_about, which ignores the result, so closing the window
    // in another way has the same effect there.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addStretch();
    layout->addLayout(buttons);
}

// An engine that can be updated in place updates itself; otherwise the user is asked whether to
// install a separate copy in the user's own folder. A click while this dialog's worker still runs
// does nothing.
void AboutDialog::_update_engine(QLabel* status, QLabel* version_value) {
    if (_engine_update_worker && _engine_update_worker->isRunning())
        return;
    // Located afresh on each click, since an earlier install from this dialog may have changed
    // where the engine is found.
    const EngineLocation location = locate_engine();
    EngineUpdateWorker* update = nullptr;
    if (updatable_in_place(location)) {
        update = new EngineUpdateWorker(EngineUpdateWorker::Mode::SelfUpdate, location.path);
    } else {
        // Filled in before it goes into the offer as %1. The arg call with several texts replaces
        // all places in one pass, so a "%2" inside the path would stay as it is.
        const QString where =
            location.origin == EngineOrigin::Missing
                ? tr("%1 is not installed.").arg(ENGINE_PROGRAM)
                : tr("%1 at %2 belongs to the system or another installer and cannot be updated from here.")
                      .arg(ENGINE_PROGRAM, location.path);
        //: %1 says where the engine is now, %2 is its program name, %3 a folder.
        const QString offer =
            tr("%1\n\nDownload the official standalone %2 into %3 and use it from now on? It "
               "is checked against the release's published SHA-256 checksum before it is "
               "ever run.")
                .arg(where, ENGINE_PROGRAM, user_bin_dir());
        const auto answer = QMessageBox::question(this, tr("Update engine"), offer,
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // No is the default button, and no worker exists yet at this point, so declining leaves
        // nothing to undo.
        if (answer != QMessageBox::Yes)
            return;
        update = new EngineUpdateWorker(EngineUpdateWorker::Mode::Install, user_bin_dir(),
                                        QSettings(ORG_NAME, APP_NAME)
                                            .value(RELEASE_DOWNLOAD_URL_KEY, DEFAULT_RELEASE_DOWNLOAD_URL)
                                            .toString());
    }
    // Takes back the red that a failed attempt may have left.
    status->setStyleSheet(QStringLiteral("font-size: 8pt; color: palette(text);"));
    // The signals are connected before the thread starts, so no early message is lost. Those
    // emitted in the worker's thread are queued and reach the labels in the GUI thread.
    connect(update, &EngineUpdateWorker::status, status, &QLabel::setText);
    // The labels belong to the About dialog: their connections end when it closes.
    connect(update, &EngineUpdateWorker::finished_ok, status,
            [this, status, version_value](const QString& version) {
                status->setText(tr("%1 is now version %2.").arg(ENGINE_PROGRAM, version));
                if (version_value)
                    version_value->setText(version);
                // The stored answer is stale now: ask again.
                QSettings settings(ORG_NAME, APP_NAME);
                // Both entries go before engine_updated is emitted: MainWindow connects that
                // signal to the Downloader's engine check, which must not find the old answer.
                settings.remove(LAST_CHECK_KEY);
                settings.remove(LATEST_VERSION_KEY);
                emit engine_updated();
            });
    connect(update, &EngineUpdateWorker::failed, status, [status](const QString& error) {
        status->setStyleSheet(QStringLiteral("font-size: 8pt; color: #e53e3e;"));
        status->setText(error);
    });
    // The worker has no parent and this connection does not involve the dialog, so it is deleted
    // after its run even when the dialog has long been closed.
    connect(update, &QThread::finished, update, &QObject::deleteLater);
    _engine_update_worker = update;
    // Tracked before it starts, so that closing the main window, which stops all tracked workers,
    // also covers an update still running.
    _tracker.track(update);
    update->start();
}

} // namespace orvella
