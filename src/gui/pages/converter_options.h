#pragma once
// The options blocks of the two converter pages: their controls, and the worker they make for a file.

#include <memory>
#include <optional>

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "core/constants.h"
#include "core/options/option_table.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;

namespace orvella {

class AlbumTagGroup;
class ConversionWorkerBase;
class OptionBinder;
class WorkerTracker;

/// One file of a batch, with what the page itself decides for it.
struct ConversionJob {
    QString src;
    QString outdir;
    QString fmt;
    std::optional<QStringList> clean_tags;
    QString idx_label; // "[position/total]"
    bool keep_dates = true;
    std::shared_ptr<AlbumTagGroup> album{}; // the batch's files as one album, where the block wants it
};

/// The controls between a converter page's format box and its "Clean title" box.
class ConverterOptions : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    /// Adds the block's controls to the format row's grid (from column 2 on), below that grid, and
    /// to the check-box row ahead of "Clean title". The controls show what was chosen last time,
    /// and every change is remembered.
    virtual void build(QWidget* page, QGridLayout* grid, QVBoxLayout* layout, QHBoxLayout* checks) = 0;
    /// Sets the block's controls from `options` (the option table's names); options it
    /// does not hold, or values that no longer fit, stay as they are.
    virtual void apply(const QVariantMap& options) = 0;
    /// Follows the format box; the default ignores it.
    virtual void format_changed(const QString& fmt);
    /// A worker, not started yet, for one file with the controls as they read now.
    virtual ConversionWorkerBase* make_worker(const ConversionJob& job) const = 0;

    /// The tracker that background work of the block is registered with; set before `build`.
    void set_tracker(WorkerTracker* tracker) { _tracker = tracker; }

    /// A remembered option of the converter pages, or its fallback.
    static QVariant setting(Opt id);
    static void store_setting(Opt id, const QVariant& value);

protected:
    WorkerTracker* _tracker = nullptr;
    QSettings _settings{ORG_NAME, APP_NAME};
    OptionBinder* _binder = nullptr; // made by `build`

    /// The worker of type `Worker` for a job, with the block's own `options` filled in.
    template <typename Worker, typename Options>
    static Worker* worker_for(const ConversionJob& job, Options options) {
        options.clean_tags = job.clean_tags;
        options.idx_label = job.idx_label;
        options.keep_dates = job.keep_dates;
        return new Worker(job.src, job.outdir, job.fmt, options);
    }
};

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

/// Codec, encoder (software or a hardware one that works here), quality preset and whether the
/// audio is copied.
class VideoOptions : public ConverterOptions {
    Q_OBJECT

public:
    using ConverterOptions::ConverterOptions;
    ~VideoOptions() override;

    void build(QWidget* page, QGridLayout* grid, QVBoxLayout* layout, QHBoxLayout* checks) override;
    void apply(const QVariantMap& options) override;
    /// Disables the codecs the container refuses, saying why, and leaves a refused one.
    void format_changed(const QString& fmt) override;
    ConversionWorkerBase* make_worker(const ConversionJob& job) const override;

protected:
    /// The encoders are tested when the page is first shown, not for a page nobody looks at.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _probe_encoders();
    void _on_encoders(const QStringList& listed, const QStringList& hardware, const QString& render_node);
    void _update_codecs();
    void _update_encoders();
    /// The CRF box, with the "Custom" quality only.
    void _show_crf();
    /// What the probe found so far.
    struct VideoEncoders _encoders() const;

    QComboBox* video_conv_quality_combo = nullptr;
    QCheckBox* video_conv_audio_copy_chk = nullptr;
    QComboBox* video_conv_codec_combo = nullptr;
    QComboBox* video_conv_encoder_combo = nullptr;
    QComboBox* video_conv_size_combo = nullptr;
    QLabel* video_conv_crf_label = nullptr;
    QSpinBox* video_conv_crf_spin = nullptr;
    QString _fmt;
    QStringList _listed; // encoders of this FFmpeg; empty while not known
    QStringList _hardware;
    QString _render_node;
    class EncoderProbeWorker* _probe = nullptr;
    QWidget* _page = nullptr;
    bool _probed = false;
};

} // namespace orvella
