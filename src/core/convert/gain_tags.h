#pragma once

#include <mutex>
#include <optional>

#include <QMap>
#include <QString>
#include <QStringList>

#include "core/convert/ffmpeg_utils.h"

namespace orvella {

/// The reference level of ReplayGain 2.0 gains (LUFS).
inline constexpr double REPLAYGAIN_REFERENCE_LUFS = -18.0;
/// The reference level of Opus's R128 gains (LUFS).
inline constexpr double R128_REFERENCE_LUFS = -23.0;

/// One measurement of a track or of an album.
struct LoudnessReading {
    double lufs = 0;    // integrated loudness
    double peak_db = 0; // true peak, dBTP
};

/// What is written into one file: its own reading and, for an album, the album's.
struct GainReading {
    LoudnessReading track;
    std::optional<LoudnessReading> album;
};

/// Whether loudness tags can be written into files of this extension (lower case, no dot).
bool takes_gain_tags(const QString& ext);

/// The tag texts for a reading in a file of this kind: ReplayGain 2.0 against -18 LUFS, or for
/// Opus the R128 gains in Q7.8 against -23 LUFS and nothing else.
QMap<QString, QString> gain_tag_texts(const GainReading& reading, bool opus);

/// Writes the reading's tags into the file without touching its audio; stale loudness tags of
/// the other kind go. A file whose tags are all within 0.1 dB of the reading is left alone.
/// Returns whether the file was written; throws ToolError.
bool write_gain_tags(const QString& path, const GainReading& reading);

/// Measures saved audio files with the EBU R128 meter and writes their loudness tags.
/// Runs on the caller's thread; a cancel ends the measuring child at once.
class GainTagger {
public:
    explicit GainTagger(ChildControl control = {});

    /// The reading of one file; throws ToolError when it has no measurable loudness.
    LoudnessReading measure(const QString& path);
    /// Track tags for one file. Returns whether it was written.
    bool tag_file(const QString& path);
    /// Track tags for each file and album tags shared by all. Returns how many were written.
    int tag_album(const QStringList& paths);

private:
    ChildControl _control;
    QString _ffmpeg;
};

/// The files of one album, converted one by one and perhaps at the same time: the last one to
/// arrive writes the album values into all of them. An album that loses a member (a failed or
/// cancelled file) gets no album values, since they would not be the whole album's. Thread-safe.
class AlbumTagGroup {
public:
    explicit AlbumTagGroup(int size);

    /// A member is saved under `path` with this track reading and length (seconds). Returns
    /// whether it completed the album, whose tags are written then; throws ToolError.
    bool arrive(const QString& path, const LoudnessReading& track, double seconds);

private:
    std::mutex _lock;
    const int _size;
    QStringList _paths;
    QList<LoudnessReading> _tracks;
    QList<double> _lengths;
};

} // namespace orvella
