/*
 * Connects the Downloader's format, advanced and info panels with one another, and makes sure that
 * an output folder exists. The audio-only choice goes from the format panel to the advanced one. A
 * change of format refreshes both the example file name and the freshness of the shown result, and
 * a new result refreshes the example as well. The folder check returns true once the folder is
 * there; on false the user has already been told why.
 */
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/constants.h"
#include "core/convert/loudness.h"
#include "core/engine/download_worker.h"
#include "core/engine/extra_args.h"
#include "core/engine/js_runtime.h"
#include "core/engine/loudness_choice.h"
#include "core/options/download_request.h"
#include "gui/pages/downloader/advanced_panel.h"
#include "gui/pages/downloader/batch_controls.h"
#include "gui/pages/downloader/format_panel.h"
#include "gui/pages/downloader/info_preview.h"
#include "gui/pages/downloader_page.h"
#include "gui/widgets/named.h"

namespace orvella {

void DownloaderPage::_restore_options() {
    _format->restore();
    // Heard after the settings follow the mode: the section's title reads it from there.
    connect(_format, &FormatPanel::audio_only_changed, _advanced, &AdvancedPanel::set_audio_only);
    // The connection above came after restore(), so the restored mode is handed over once by hand.
    _advanced->set_audio_only(_format->audio_only());
    _advanced->set_example_source([this](const QString& tmpl) { return _name_example(tmpl); });
    connect(_format, &FormatPanel::format_changed, _advanced, &AdvancedPanel::show_name_preview);
    // A result shown later says so when these options are changed.
    _info->set_options_source([this] { return _info_options(); });
    connect(_format, &FormatPanel::format_changed, _info, &InfoPreview::update_freshness);
    connect(_info, &InfoPreview::record_changed, _advanced, &AdvancedPanel::show_name_preview);
}

bool DownloaderPage::_ensure_output_folder(const QString& folder) {
    if (folder.isEmpty()) {
        QMessageBox::warning(this, tr("Bad folder"), tr("Folder does not exist: %1").arg(QString()));
        return false;
    }
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    // Something other than a directory holds this name, so no folder could be made there.
    if (info.exists()) {
        QMessageBox::warning(this, tr("Bad folder"), tr("This is a file, not a folder: %1").arg(folder));
        return false;
    }
    // The app's own defaults are made without asking, as on a new account; a typed folder is
    // made only when the user agrees.
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    // Both sides are cleaned, so a trailing slash does not matter: with the home /home/me,
    // "/home/me/Videos/" becomes "/home/me/Videos" and matches, while "/home/me/Videos/new" does
    // not and is asked about.
    const bool default_folder = clean == QDir::cleanPath(QDir::homePath() + QStringLiteral("/Videos")) ||
                                clean == QDir::cleanPath(QDir::homePath() + QStringLiteral("/Music"));
    if (!default_folder) {
        const auto answer = QMessageBox::question(
            this, tr("Create folder?"), tr("The folder does not exist:\n%1\n\nCreate it?").arg(folder),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            _controls->show_status(tr("Nothing was started: the folder %1 was not created.").arg(folder));
            return false;
        }
    }
    // Missing parent folders are made too. A folder that appeared while the question was open also
    // counts as success.
    if (!QDir().mkpath(folder)) {
        QMessageBox::warning(this, tr("Bad folder"), tr("The folder could not be created: %1").arg(folder));
        return false;
    }
    return true;
}

} // namespace orvella
