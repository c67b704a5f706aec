/*
 * Lays out the run rows of a converter page and turns clicks and number changes into signals,
 * while the page pushes status text, progress and the running state back in through plain setters.
 * No conversion is started or stopped here. The constructor shows the given default number of
 * jobs, and restore() then loads the remembered one and begins storing changes.
 */
#include "gui/pages/converter/run_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/pages/converter/converter_options.h"
#include "gui/widgets/named.h"

namespace orvella {

RunControls::RunControls(const QString& prefix, Opt parallel, int default_parallel, QWidget* parent)
    : QWidget(parent)
    , _parallel_id(parallel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // The style sheet knows the two batch buttons by these object names.
    conv_start_btn = named(new QPushButton(tr("Convert")), "primaryButton",
                           tr("Convert every file in the list (Ctrl+Return)"));
    conv_cancel_btn = named(new QPushButton(tr("Cancel")), "dangerButton",
                            tr("Stop the running conversions; the files not converted stay in the list"));
    // Matches set_running(false): until a batch begins there is nothing to cancel.
    conv_cancel_btn->setEnabled(false);
    connect(conv_start_btn, &QPushButton::clicked, this, &RunControls::start_clicked);
    connect(conv_cancel_btn, &QPushButton::clicked, this, &RunControls::cancel_clicked);
    conv_parallel_spin = named(new QSpinBox(), prefix + QStringLiteral("parallel_spin"),
                               tr("How many files are converted at the same time"));
    conv_parallel_spin->setRange(static_cast<int>(option(parallel).min),
                                 static_cast<int>(option(parallel).max));
    // Nothing is connected to the box yet, so setting the default neither overwrites the
    // remembered number nor emits parallel_changed.
    conv_parallel_spin->setValue(default_parallel);
    // The buttons share the width; the small number box keeps its own.
    conv_parallel_spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout();
    row->addWidget(conv_start_btn, 1);
    row->addWidget(conv_cancel_btn, 1);
    row->addSpacing(12);
    auto* parallel_label = new QLabel(tr("Parallel &jobs:"));
    parallel_label->setBuddy(conv_parallel_spin);
    row->addWidget(parallel_label);
    row->addWidget(conv_parallel_spin);
    layout->addLayout(row);

    conv_progress = named(new QProgressBar(), prefix + QStringLiteral("progress"));
    conv_progress->setRange(0, 100);
    // Puts the bar before its first step, so an idle page does not look like a batch standing at 0
    // %.
    conv_progress->reset();
    layout->addWidget(conv_progress);
    conv_status_label = named(new QLabel(tr("Ready.")), prefix + QStringLiteral("status_label"));
    conv_status_label->setTextFormat(Qt::PlainText); // it shows file names and FFmpeg's errors
    layout->addWidget(conv_status_label);
}

void RunControls::restore() {
    // Loaded before the two connections below, so the restored number is not written back or
    // announced as a change. A number outside the box's range is clamped by setValue.
    conv_parallel_spin->setValue(ConverterOptions::setting(_parallel_id).toInt());
    // Connected ahead of parallel_changed: Qt runs direct connections in the order they were made,
    // so the setting is already stored when listeners hear of the new number.
    connect(conv_parallel_spin, &QSpinBox::valueChanged, this,
            [this](int value) { ConverterOptions::store_setting(_parallel_id, value); });
    connect(conv_parallel_spin, &QSpinBox::valueChanged, this, &RunControls::parallel_changed);
}

int RunControls::parallel() const {
    return conv_parallel_spin->value();
}

void RunControls::show_status(const QString& text) {
    conv_status_label->setText(text);
}

QString RunControls::status_text() const {
    return conv_status_label->text();
}

void RunControls::set_status_tip(const QString& tip) {
    conv_status_label->setToolTip(tip);
}

void RunControls::show_progress(int percent) {
    conv_progress->setValue(percent);
}

// Keeps exactly one of the two buttons enabled, so a second batch cannot be started from here
// while one runs.
void RunControls::set_running(bool running) {
    conv_start_btn->setEnabled(!running);
    conv_cancel_btn->setEnabled(running);
}

} // namespace orvella
