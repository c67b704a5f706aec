#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orvella {

/// What the program knows of one audio format; every place that treats formats differently reads it.
struct AudioFormat {
    QString ext{};          // extension, lower case, no dot
    QString encoder{};      // ffmpeg's encoder
    QString engine_codec{}; // what the engine's audio extraction is asked for
    bool lossy = false;     // takes a bit rate
    /// The converter's variable bit rate: ffmpeg's option and its value for a bit rate (kbit/s).
    /// Without a value the encoder's own variable rate is switched on and the bit rate is its
    /// target: constant or variable cannot be chosen (Opus).
    QString vbr_option{};
    int (*vbr_quality)(int kbps) = nullptr;
    QStringList converter_args{}; // the converter's encoder settings beyond codec and rate
    QStringList muxer_args{};     // what the container should write for most players to read it
    bool picture_stream = false;  // keeps a cover as an attached picture stream
    bool picture_comment = false; // keeps a cover as a METADATA_BLOCK_PICTURE comment (Ogg)
    QList<int> sample_rates{};    // the only rates the encoder takes, its native one last; empty: any
    bool converted = false;       // offered by the audio converter
    bool downloaded = false;      // offered by the downloader's audio mode
};

/// Every known audio format, in the order the pages offer them.
const QList<AudioFormat>& audio_formats();
/// The format with this extension (lower case, no dot), or nullptr.
const AudioFormat* audio_format(const QString& ext);

/// Extensions the audio converter writes, in the order it offers them.
extern const QStringList OUTPUT_FORMATS;
/// Extensions of the downloader's audio mode, in the order it offers them.
extern const QStringList AUDIO_CONTAINERS;

} // namespace orvella
