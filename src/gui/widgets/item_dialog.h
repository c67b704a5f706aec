#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include "core/options/download_request.h"
#include "core/stores/download_queue.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace orvella {

class CancellableWorker;
class ItemInfoWorker;
struct ItemInfo;

/// What the page tells the dialog of one item: the address, the page's options that the choices
/// refine, and how to start a worker under the window's tracker.
struct ItemDialogContext {
    QString url;
    bool audio_only = false;
    QString container;     // the page's container, what a merged or converted download becomes
    QString page_template; // the page's file-name template; empty: the usual names
    std::optional<QStringList> clean_tags;
    CookieSettings cookies; // as they are when the dialog opens
    bool impersonation = false;
    std::function<void(CancellableWorker*)> start_worker;
};

/// The options of one queued item: a format the site offers, the entries of a playlist, a file
/// name of its own. What the engine tells is kept for the address while the program runs.
class ItemDialog : public QDialog {
    Q_OBJECT

public:
    ItemDialog(ItemDialogContext context, const ItemChoices& current, QWidget* parent = nullptr);
    ~ItemDialog() override;

    /// The choices as OK leaves them.
    ItemChoices choices() const;
    /// The fix of the engine's error the user chose (a HintAction), closing the dialog; none when
    /// none was chosen.
    std::optional<int> chosen_fix() const { return _chosen_fix; }

    /// Forgets what the engine told about every address (tests).
    static void forget_cache();
    /// Forgets what the engine told about one address, so that the next dialog asks again.
    static void forget(const QString& url);

signals:
    /// The engine's answer (or its error) is shown.
    void info_shown();

private:
    void _ask_engine();
    void _show_record(const QJsonObject& record);
    void _show_error(const QString& error);
    void _set_all_entries(bool checked);
    void _update_preview();
    /// Shows "From the start" when the item is a live stream the engine can record from its start.
    void _offer_live_start(const QJsonObject& record);

    ItemDialogContext _context;
    ItemChoices _initial;
    QJsonObject _record; // for the name preview: the item, or the playlist's first entry
    int _entry_count = 0;
    QPointer<ItemInfoWorker> _worker;

    QLabel* item_title_label = nullptr;
    QLabel* item_status_label = nullptr;
    std::optional<int> _chosen_fix;
    QComboBox* item_format_combo = nullptr;
    QComboBox* item_compat_combo = nullptr;
    QCheckBox* item_live_start_chk = nullptr;
    QWidget* _entries_box = nullptr;
    QListWidget* item_entries_list = nullptr;
    QPushButton* item_select_all_btn = nullptr;
    QPushButton* item_select_none_btn = nullptr;
    QLineEdit* item_name_input = nullptr;
    QLabel* item_name_preview = nullptr;
    QDialogButtonBox* _buttons = nullptr;
};

} // namespace orvella
