#pragma once
// A converter page's options: the format, the page's options block (bit rate, codec, ...) and the
// "Clean title", "Keep dates" and "Include subfolders" boxes.

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "core/options/convert_request.h"
#include "core/options/option_table.h"

class QCheckBox;
class QComboBox;

namespace orvella {

class ConversionWorkerBase;
class ConverterOptions;
class WorkerTracker;
struct ConversionJob;
struct ConverterProfile;

class ConvertOptionsPanel : public QWidget {
    Q_OBJECT

public:
    /// `profile` outlives the panel (the page's own).
    ConvertOptionsPanel(const ConverterProfile& profile, WorkerTracker& tracker, QWidget* parent = nullptr);

    /// Sets the controls from the settings; from now on every change is remembered.
    void restore();
    /// Sets the options of `options` (settings keys without "convert/") and remembers them.
    void apply(const QVariantMap& options);
    /// Every option of the page as a preset keeps it.
    QVariantMap current() const;

    QString format() const;
    bool clean_title() const;
    bool keep_dates() const;
    bool recursive() const;
    /// A worker, not started yet, for one file with the controls as they read now.
    ConversionWorkerBase* make_worker(const ConversionJob& job) const;

private:
    /// The panel's own check boxes and their option names.
    QList<std::pair<QCheckBox*, Opt>> _boxes() const;
    /// Sets the format and the check boxes of the options in `options`; others stay.
    void _set_from(const QVariantMap& options);

    const ConverterProfile& _profile;
    const ConverterOptionIds _ids;
    ConverterOptions* _options = nullptr; // child of the panel
    QComboBox* conv_fmt_combo = nullptr;
    QCheckBox* conv_clean_chk = nullptr;
    QCheckBox* conv_keep_dates_chk = nullptr;
    QCheckBox* conv_recursive_chk = nullptr;
};

} // namespace orvella
