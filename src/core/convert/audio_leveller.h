#pragma once

#include <QString>
#include <QStringList>

#include "core/convert/ffmpeg_utils.h"
#include "core/convert/loudness.h"

namespace orvella {

/// Brings saved audio files to a loudness target in place, through a temporary file beside each,
/// keeping their tags and cover art. Runs on the caller's thread; a cancel ends the child at once.
class AudioLeveller {
public:
    /// `lanes`: how many files an album measures at once.
    AudioLeveller(double target, int bitrate, ChildControl control = {}, int lanes = 1);

    /// Two-pass EBU R128 levelling of one file, as the Audio Converter does it.
    void level_file(const QString& path);
    /// One gain for every file, so the whole set meets the target and the tracks keep their
    /// relative levels.
    void level_album(const QStringList& paths);

private:
    void _rewrite(const QString& path, const QString& filter);

    double _target;
    int _bitrate; // kbit/s of the re-encoded audio
    ChildControl _control;
    QString _ffmpeg;
    int _lanes;
};

} // namespace orvella
