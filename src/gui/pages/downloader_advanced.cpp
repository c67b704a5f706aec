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
#include "gui/pages/downloader_page.h"
#include "gui/widgets/named.h"
#include "gui/widgets/option_binder.h"

namespace orvella {

void DownloaderPage::_bind_options() {
    _binder = new OptionBinder(_settings, this);
    // The mode first: it fills the format list and sets the metadata box that follow.
    _binder->bind(Opt::AudioOnly, audio_only_chk);
    _binder->bind_index(Opt::Resolution, res_combo);
    _binder->bind_text(Opt::Bitrate, bitrate_combo);
    _binder->bind(Opt::EmbedMetadata, embed_meta_chk);
    _binder->bind(Opt::EmbedThumbnail, embed_thumb_chk);
    _binder->bind(Opt::SkipDuplicates, skip_dup_chk);
    _binder->bind(Opt::CleanTitle, clean_chk);
    _binder->bind(Opt::CleanTags, clean_tags_input);
    _binder->bind_data(Opt::Compat, compat_combo);
}

void DownloaderPage::_restore_options() {
    _bind_options();
    // The values first, while no handler writes them back; then the settings follow the widgets.
    _binder->restore();
    _restore_container();
    _binder->remember();
    connect(container_combo, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (t.isEmpty())
            return; // the list is being refilled
        write_option(_settings, audio_only_chk->isChecked() ? Opt::ContainerAudio : Opt::ContainerVideo, t);
    });
    connect(audio_only_chk, &QCheckBox::toggled, this, [this] { _restore_container(); });
    // After the binder's own: the section's title reads the mode just stored.
    connect(audio_only_chk, &QCheckBox::toggled, _advanced, &AdvancedPanel::set_audio_only);
    _advanced->set_audio_only(audio_only_chk->isChecked());
    _advanced->set_example_source([this](const QString& tmpl) { return _name_example(tmpl); });
    connect(container_combo, &QComboBox::currentTextChanged, _advanced, &AdvancedPanel::show_name_preview);
}

void DownloaderPage::_restore_container() {
    // The refilled list shows the format last chosen in this mode.
    const QString t =
        read_option(_settings, audio_only_chk->isChecked() ? Opt::ContainerAudio : Opt::ContainerVideo)
            .toString();
    if (container_combo->findText(t) >= 0)
        container_combo->setCurrentText(t);
}

bool DownloaderPage::_ensure_output_folder(const QString& folder) {
    if (folder.isEmpty()) {
        QMessageBox::warning(this, tr("Bad folder"), tr("Folder does not exist: %1").arg(QString()));
        return false;
    }
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists()) {
        QMessageBox::warning(this, tr("Bad folder"), tr("This is a file, not a folder: %1").arg(folder));
        return false;
    }
    // The app's own defaults are made without asking, as on a new account; a typed folder is
    // made only when the user agrees.
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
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
    if (!QDir().mkpath(folder)) {
        QMessageBox::warning(this, tr("Bad folder"), tr("The folder could not be created: %1").arg(folder));
        return false;
    }
    return true;
}

QString DownloaderPage::_finished_text(const QString& text) const {
    if (_batch_notes.isEmpty())
        return text;
    return text + QStringLiteral(" \u2014 ") + _batch_notes.join(QStringLiteral("; "));
}

} // namespace orvella
