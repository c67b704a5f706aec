#pragma once
// The Downloader's format and folder rows: audio only, duplicates, clean titles with their tag
// list, metadata and thumbnail, resolution, format, bit rate, compatibility and the output
// folder. Bound to the settings: every change is stored as it is made.

#include <optional>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace orvella {

class FolderRow;
class OptionBinder;

class FormatPanel : public QWidget {
    Q_OBJECT

public:
    /// `settings` outlives the panel; `middle` (the cookie row) stands between the check boxes
    /// and the tag list.
    FormatPanel(QSettings& settings, QWidget* middle, QWidget* parent = nullptr);

    /// Sets every option as the settings remember it, then keeps the settings up to date.
    void restore();
    /// Sets the options of a preset that the settings hold already.
    void apply(const QVariantMap& options);

    bool audio_only() const;
    /// The format chosen in the list, such as "mp4" or "mp3".
    QString container() const;
    /// The largest picture height chosen; none for the best.
    std::optional<int> height() const;
    /// The output folder as typed, trimmed.
    QString folder() const;
    /// The tags typed in the tag field, whether Clean title is on or not.
    QStringList tag_list() const;
    /// The tag field's text as typed.
    QString tags_text() const;
    /// The tags to clean names with; none when Clean title is off.
    std::optional<QStringList> clean_tags() const;
    /// Puts the focus on the format list and brings it into sight.
    void show_format_choice();

signals:
    void audio_only_changed(bool audio);
    /// Audio only, the resolution or the format changed.
    void format_changed();

private:
    void _browse();
    void _on_audio_toggled(bool checked);
    /// The format list shows the format last chosen in the mode.
    void _restore_container();

    QSettings& _settings;
    OptionBinder* _binder = nullptr;

    QCheckBox* audio_only_chk = nullptr;
    QCheckBox* skip_dup_chk = nullptr;
    QCheckBox* clean_chk = nullptr;
    QCheckBox* embed_meta_chk = nullptr;
    QCheckBox* embed_thumb_chk = nullptr;
    QLabel* clean_tags_label = nullptr;
    QLineEdit* clean_tags_input = nullptr;
    QLabel* res_label = nullptr;
    QComboBox* res_combo = nullptr;
    QLabel* container_label = nullptr;
    QComboBox* container_combo = nullptr;
    QLabel* bitrate_label = nullptr;
    QComboBox* bitrate_combo = nullptr;
    QComboBox* compat_combo = nullptr; // item data: the stored value
    FolderRow* _out_row = nullptr;
    QLineEdit* dir_input = nullptr; // the row's field
};

} // namespace orvella
