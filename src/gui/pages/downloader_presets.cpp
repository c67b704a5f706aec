// The Downloader's presets: the bar, applying a preset and what the page keeps as one.

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/batch/batch_runner.h"
#include "core/engine/loudness_choice.h"
#include "core/options/download_request.h"
#include "core/options/presets.h"
#include "core/platform/power.h"
#include "core/stores/download_queue.h"
#include "core/stores/history_store.h"
#include "core/text/address_text.h"
#include "gui/pages/downloader/advanced_panel.h"
#include "gui/pages/downloader/batch_controls.h"
#include "gui/pages/downloader/format_panel.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/clipboard_mark.h"
#include "gui/widgets/named.h"
#include "gui/widgets/preset_bar.h"

namespace orvella {

namespace {

const QString PAGE = page_id(OptionPage::Downloader);

} // namespace

PresetBar* DownloaderPage::_build_presets() {
    _preset_bar = new PresetBar(PAGE, QString(),
                                QFileInfo(_history.path()).absolutePath() + QStringLiteral("/presets.json"));
    _preset_bar->set_options_source([this] { return _current_options(); });
    connect(_preset_bar, &PresetBar::chosen, this, &DownloaderPage::_apply_options);
    // The status line is made later; the notice comes once the page is built.
    connect(_preset_bar, &PresetBar::notice, this,
            [this](const QString& text) { _controls->show_status(text); });
    return _preset_bar;
}

void DownloaderPage::_apply_options(const QVariantMap& o) {
    // Into the settings first: the mode's handlers refill the format list from there.
    write_preset_options(_settings, PAGE, o);
    _format->apply(o);
    _advanced->apply(o);
}

QVariantMap DownloaderPage::_current_options() {
    // The widgets keep the settings up to date; what was never set is the page's first value.
    QVariantMap options = preset_defaults(PAGE);
    const QVariantMap stored = read_preset_options(_settings, PAGE);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        options.insert(it.key(), it.value());
    options.insert(option_name(Opt::CleanTags), _format->tags_text());
    return options;
}

} // namespace orvella
