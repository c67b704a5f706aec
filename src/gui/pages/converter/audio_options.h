#pragma once
// The Audio Converter's options block.

#include <QString>

#include "gui/pages/converter/converter_options.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;

namespace orvella {

/// Bit rate, mode, sample rate, normalisation and silence trimming.
class AudioOptions : public ConverterOptions {
    Q_OBJECT

public:
    using ConverterOptions::ConverterOptions;

    void build(QWidget* page, QGridLayout* grid, QVBoxLayout* layout, QHBoxLayout* checks) override;
    void apply(const QVariantMap& options) override;
    /// Shows the bit rate only for lossy formats, and the mode only where it applies.
    void format_changed(const QString& fmt) override;
    ConversionWorkerBase* make_worker(const ConversionJob& job) const override;

private:
    void _update_norm_ui();
    void _restore();
    QString _norm_mode() const;
    /// Keeps "Tags only" out of force while the format cannot hold the tags, and brings it back.
    void _follow_tags_format();

    QLabel* conv_bitrate_label = nullptr;
    QComboBox* conv_bitrate_combo = nullptr;
    QComboBox* conv_sr_combo = nullptr;
    QLabel* conv_mode_label = nullptr;
    QRadioButton* conv_cbr_radio = nullptr;
    QRadioButton* conv_vbr_radio = nullptr;
    QButtonGroup* conv_bitrate_group = nullptr;
    QRadioButton* conv_norm_none = nullptr;
    QRadioButton* conv_norm_ebu = nullptr;
    QRadioButton* conv_norm_peak = nullptr;
    QRadioButton* conv_norm_tags_radio = nullptr; // ReplayGain tags, the audio untouched
    QCheckBox* conv_album_gain_chk = nullptr;     // with tags: the file list as one album
    QLabel* conv_lufs_label = nullptr;
    QDoubleSpinBox* conv_lufs_spin = nullptr;
    QLabel* conv_peak_label = nullptr;
    QDoubleSpinBox* conv_peak_spin = nullptr;
    QCheckBox* conv_trim_chk = nullptr;
    QString _fmt;                 // the format box's current text, once known
    QString _tags_tip;            // the "Tags only" tooltip while it can be chosen
    bool _tags_fell_back = false; // "Tags only" was chosen; "None" stands in for this format
    bool _norm_by_format = false; // a normalization button is being set by the format, not the user
};

} // namespace orvella
