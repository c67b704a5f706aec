#pragma once
// What tells one converter page from the other: names, texts, accepted files and its options.

#include <functional>

#include <QSet>
#include <QString>
#include <QStringList>

#include "core/options/option_table.h"

class QObject;

namespace orvella {

class ConverterOptions;

struct ConverterProfile {
    QString prefix;          // of the widgets' object names: "conv_" or "video_conv_"
    QString kind;            // "audio" or "video": the suffix of the page's option settings
    QString page_name;       // the page's own object name
    OptionPage options_page; // the page's options in the option table
    QString home_subfolder;  // start of the dialogs, and the default output folder
    QSet<QString> extensions;
    QStringList formats;
    QString default_format;
    QString list_caption;
    QString list_name;        // the file list's name for screen readers
    QString files_title;      // the file dialog's title
    QString files_filter;     // %1: the patterns of `extensions`
    QString folder_added;     // %1: how many files a folder added
    QString no_files;         // the warning of Convert with an empty list
    QString done_arrow;       // between a done file's name and its output's name
    int default_parallel = 1; // conversions at once until the user chooses
    /// Makes the page's options block, owned by `parent`.
    std::function<ConverterOptions*(QObject* parent)> options;
};

/// The Audio Converter: any audio or video file into an audio file.
ConverterProfile audio_profile();
/// The Video Converter: video files into MP4, MKV or WebM.
ConverterProfile video_profile();

/// The parallel jobs the audio page starts with: the processor cores, at most 4.
int default_audio_parallel();

} // namespace orvella
