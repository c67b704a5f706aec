#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/convert/ffmpeg_utils.h"

namespace orvella {

/// One file's EBU R128 meter after all its audio went through it once: integrated loudness,
/// loudness range and peaks, and the state that lets several files be gated as one programme.
/// Move-only; read from any thread once measured.
class TrackLoudness {
public:
    TrackLoudness(unsigned channels, unsigned long sample_rate, const QList<int>& speakers = {});
    ~TrackLoudness();
    TrackLoudness(TrackLoudness&& other) noexcept;
    TrackLoudness& operator=(TrackLoudness&& other) noexcept;
    TrackLoudness(const TrackLoudness&) = delete;
    TrackLoudness& operator=(const TrackLoudness&) = delete;

    /// Feeds interleaved samples (channels() floats a frame).
    void add_frames(const float* samples, size_t frames);

    /// Integrated loudness (LUFS); minus infinity for silence.
    double integrated() const;
    /// Loudness range (LU).
    double range() const;
    /// The highest true peak of all channels (dBTP); minus infinity for silence.
    double true_peak_db() const;
    /// Seconds of audio measured.
    double seconds() const;
    unsigned channels() const { return _channels; }
    unsigned long sample_rate() const { return _rate; }

private:
    friend double programme_loudness(const std::vector<const TrackLoudness*>& tracks);

    void* _state = nullptr; // the library's meter, ebur128_state
    unsigned _channels = 0;
    unsigned long _rate = 0;
    quint64 _frames = 0;
};

/// The integrated loudness (LUFS) of tracks played one after another, gated over all their audio
/// as EBU R128 does for one programme; minus infinity when all are silent.
double programme_loudness(const std::vector<const TrackLoudness*>& tracks);

/// The arguments after the program that decode the first audio stream of `src` into a WAV
/// stream of 32-bit floats on standard output, at the source's own rate and channels.
QStringList meter_decode_args(const QString& src);

/// Decodes the first audio stream of `src` once with ffmpeg, through a pipe, and measures it.
/// A cancel (asked about ten times a second) ends the child with RunFailure "Cancelled.";
/// a file without decodable audio throws ToolError.
TrackLoudness measure_loudness(const QString& ffmpeg, const QString& src, const ChildControl& control = {});

/// How many files are measured at once by default: one a core.
int default_measuring_lanes();

/// Measures several files, up to `lanes` at once; the results keep the order of `paths`.
/// The first failure (in that order) is thrown once every running measurement has ended.
std::vector<TrackLoudness> measure_loudness_all(const QString& ffmpeg, const QStringList& paths, int lanes,
                                                const ChildControl& control = {});

} // namespace orvella
