#pragma once
// The Downloader's folded Advanced section: subtitles, chapters, SponsorBlock, the time range,
// speed and network, loudness, file names and raw engine options. Its values live in the settings;
// the fields are made and bound only when the section is first opened, or when a field is needed.

#include <functional>

#include <QSettings>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "core/options/option_table.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimeEdit;
class QToolButton;

namespace orvella {

class OptionBinder;

class AdvancedPanel : public QWidget {
    Q_OBJECT

public:
    /// `settings` outlives the panel (the page's own store); `beside`, when given, stands at the
    /// right of the section's button, on its row.
    explicit AdvancedPanel(QSettings& settings, QWidget* beside = nullptr, QWidget* parent = nullptr);

    /// Makes the fields and binds them to the settings, once.
    void build();
    bool built() const { return _form != nullptr; }
    /// Opens or folds the section; opening builds it first.
    void set_open(bool open);
    /// The box of the fields, made at once and filled on first open.
    QWidget* box() const;
    /// Levelling is for audio downloads only.
    void set_audio_only(bool audio);
    /// What a file-name template gives, for the preview under its field.
    void set_example_source(std::function<QString(const QString& name_template)> example);
    /// Shows the template's example again (the format or the last Info changed).
    void show_name_preview();
    /// A preset was stored in the settings: the fields, where built, show it too.
    void apply(const QVariantMap& options);
    /// The title counts the options switched on, read from the settings.
    void show_summary();
    /// The field of an option, built and opened, or nullptr when the section has none.
    QWidget* field_for(Opt id);
    /// Where aria2c is; empty when it was not found.
    QString aria2c_path() const;

signals:
    /// The user opened the section.
    void opened();

private:
    void _show_open(bool open);
    void _build_speed(QFormLayout* form);
    void _build_name_template(QFormLayout* form);
    void _bind();
    void _on_loudness_mode_changed();
    void _keep_tab_order();

    QSettings& _settings;
    QWidget* _beside = nullptr;      // on the button's row, before the fields in the Tab order
    OptionBinder* _binder = nullptr; // made with the fields
    bool _audio_only = false;
    std::function<QString(const QString&)> _example;
    QString _aria2c_path; // looked for once, when the page is made

    QToolButton* advanced_btn = nullptr;
    QWidget* advanced_box = nullptr;
    QFormLayout* _form = nullptr;
    QCheckBox* subs_chk = nullptr;
    QLineEdit* subs_langs_input = nullptr;
    QCheckBox* chapters_chk = nullptr;
    QCheckBox* split_chapters_chk = nullptr;
    QCheckBox* wait_live_chk = nullptr;
    QComboBox* sponsorblock_combo = nullptr;
    QLineEdit* range_input = nullptr;
    QLineEdit* rate_limit_input = nullptr;
    QComboBox* loudness_mode_combo = nullptr; // off, level the audio, tags only
    QDoubleSpinBox* loudness_spin = nullptr;
    QCheckBox* album_gain_chk = nullptr;
    QCheckBox* square_cover_chk = nullptr;
    QSpinBox* fragments_spin = nullptr;
    QCheckBox* aria2c_chk = nullptr;
    QLineEdit* proxy_input = nullptr;
    QCheckBox* schedule_chk = nullptr;
    QTimeEdit* schedule_from = nullptr;
    QTimeEdit* schedule_to = nullptr;
    QLineEdit* name_template_input = nullptr;
    QLabel* name_template_preview = nullptr;
    QLineEdit* extra_args_input = nullptr;
};

} // namespace orvella
