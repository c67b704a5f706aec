/*
 * Measures loudness by letting ffmpeg decode a file to float WAV on its standard output and
 * feeding the samples to libebur128 as they arrive. The child's output passes through a stream
 * parser, which creates the meter once the header is known and then hands it whole frames. The
 * finished meter is moved out to the caller, who can query it or combine it with others into one
 * programme loudness. Several files can be measured by parallel lanes, with results kept in the
 * order of the paths.
 */
#include "core/convert/loudness_meter.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <thread>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QtEndian>
#include <ebur128.h>

namespace orvella {

namespace {

// libebur128 answers only the queries its state was created for, so integrated, range and
// true_peak_db each depend on their flag here.
constexpr int METER_MODE = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK;
constexpr qsizetype ERR_TAIL = 4000; // bytes of ffmpeg's error text kept for the message
// How long a child may take to end after terminate before it is killed.
constexpr int EXIT_GRACE_MS = 3000;

ebur128_state* meter_state(void* state) {
    return static_cast<ebur128_state*>(state);
}

// Silence becomes minus infinity instead of the logarithm of zero; an amplitude of 0.5 gives about
// -6.02 dB.
double to_db(double amplitude) {
    return amplitude > 0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

// The meter's weighting of each channel, from the WAV speaker mask; 0 leaves the meter's own order.
QList<int> speakers_of_mask(quint32 mask, unsigned channels) {
    if (mask == 0)
        return {};
    QList<int> speakers;
    for (int bit = 0; bit < 32 && speakers.size() < static_cast<qsizetype>(channels); ++bit) {
        if ((mask & (1u << bit)) == 0)
            continue;
        switch (1u << bit) {
        case 0x1: // front left
            speakers << EBUR128_LEFT;
            break;
        case 0x2: // front right
            speakers << EBUR128_RIGHT;
            break;
        case 0x8: // low frequency: not counted
            speakers << EBUR128_UNUSED;
            break;
        case 0x10:  // back left
        case 0x200: // side left
            speakers << EBUR128_LEFT_SURROUND;
            break;
        case 0x20:  // back right
        case 0x400: // side right
            speakers << EBUR128_RIGHT_SURROUND;
            break;
        default: // centre and the rest count once, unweighted
            speakers << EBUR128_CENTER;
            break;
        }
    }
    // A mask with fewer bits than channels still gets an entry for each channel: mask 0x3 with
    // three channels gives left, right, centre.
    while (speakers.size() < static_cast<qsizetype>(channels))
        speakers << EBUR128_CENTER;
    return speakers;
}

/// Reads ffmpeg's WAV stream of 32-bit floats as it arrives: the header, then whole frames.
class WavStream {
public:
    explicit WavStream(const QString& name)
        : _name(name) {}

    // Chunks may break anywhere, even inside a sample. Bytes that do not yet make a whole frame
    // stay pending: 20 pending stereo bytes give two frames of 8 bytes and leave 4 for the next
    // call.
    void feed(const QByteArray& chunk) {
        _pending += chunk;
        if (!_meter && !_read_header())
            return;
        const size_t frame_bytes = size_t(_meter->channels()) * sizeof(float);
        const size_t frames = size_t(_pending.size()) / frame_bytes;
        if (frames == 0)
            return;
        const size_t bytes = frames * frame_bytes;
        _samples.resize(bytes / sizeof(float));
        std::memcpy(_samples.data(), _pending.constData(), bytes);
        _meter->add_frames(_samples.data(), frames);
        _pending.remove(0, static_cast<qsizetype>(bytes));
    }

    std::optional<TrackLoudness>& meter() { return _meter; }

private:
    // Returns whether the samples have begun; throws on a stream that is not float WAV.
    bool _read_header() {
        const auto u16 = [this](qsizetype at) {
            return qFromLittleEndian<quint16>(_pending.constData() + at);
        };
        const auto u32 = [this](qsizetype at) {
            return qFromLittleEndian<quint32>(_pending.constData() + at);
        };
        if (_pending.size() < 12)
            return false;
        if (!_pending.startsWith("RIFF") || _pending.mid(8, 4) != "WAVE")
            _bad();
        qsizetype at = 12;
        for (;;) {
            if (_pending.size() < at + 8)
                return false;
            const QByteArray id = _pending.mid(at, 4);
            const quint32 size = u32(at + 4);
            // The size of the data chunk is not used: whatever follows its 8-byte header is taken
            // as samples until the stream ends.
            if (id == "data") {
                if (_channels == 0)
                    _bad();
                _meter.emplace(_channels, _rate, _speakers);
                _pending.remove(0, at + 8);
                return true;
            }
            // Waiting for the whole chunk body keeps the fixed-offset reads below inside the
            // buffer.
            if (_pending.size() < at + 8 + qsizetype(size))
                return false;
            if (id == "fmt ") {
                if (size < 16)
                    _bad();
                const quint16 tag = u16(at + 8);
                _channels = u16(at + 10);
                _rate = u32(at + 12);
                const quint16 bits = u16(at + 22);
                // The speaker mask lies 20 bytes into the body of an extensible format chunk. A
                // plain float header (tag 3) has none, which leaves the speaker list empty and the
                // meter's own channel order in place.
                const bool extensible = tag == 0xFFFE && size >= 40;
                if ((tag != 3 && !extensible) || bits != 32 || _channels == 0 || _rate == 0)
                    _bad();
                if (extensible)
                    _speakers = speakers_of_mask(u32(at + 28), _channels);
            }
            // RIFF pads chunks to an even length, so a body of 25 bytes moves on by 8 + 25 + 1 =
            // 34.
            at += 8 + qsizetype(size) + (size & 1);
        }
    }

    [[noreturn]] void _bad() const {
        throw ToolError(
            QCoreApplication::translate("orvella::LoudnessMeter", "The audio of %1 could not be decoded")
                .arg(_name));
    }

    QString _name;
    QByteArray _pending;
    std::vector<float> _samples;
    // Zero until a format chunk has been accepted, which is how a data chunk that comes too early
    // is noticed.
    unsigned _channels = 0;
    unsigned long _rate = 0;
    QList<int> _speakers;
    // Empty until the samples begin; feed uses this to tell whether the header is still being
    // read.
    std::optional<TrackLoudness> _meter;
};

} // namespace

TrackLoudness::TrackLoudness(unsigned channels, unsigned long sample_rate, const QList<int>& speakers)
    : _state(ebur128_init(channels, sample_rate, METER_MODE))
    , _channels(channels)
    , _rate(sample_rate) {
    if (_state == nullptr)
        throw ToolError(QCoreApplication::translate("orvella::LoudnessMeter",
                                                    "The loudness meter cannot measure %1 channels at %2 Hz")
                            .arg(channels)
                            .arg(sample_rate));
    // Channels without an entry keep the library's default role, so an empty list changes nothing.
    for (qsizetype i = 0; i < speakers.size() && i < qsizetype(channels); ++i)
        ebur128_set_channel(meter_state(_state), static_cast<unsigned>(i), speakers[i]);
}

TrackLoudness::~TrackLoudness() {
    if (_state) {
        ebur128_state* state = meter_state(_state);
        ebur128_destroy(&state);
    }
}

// The source gives up its state, so only one object ever destroys it. A moved-from object must not
// be fed or asked for loudness; it can be destroyed or assigned to.
TrackLoudness::TrackLoudness(TrackLoudness&& other) noexcept
    : _state(std::exchange(other._state, nullptr))
    , _channels(other._channels)
    , _rate(other._rate)
    , _frames(other._frames) {}

TrackLoudness& TrackLoudness::operator=(TrackLoudness&& other) noexcept {
    // Without this test a self-assignment would destroy the state it is about to keep.
    if (this != &other) {
        if (_state) {
            ebur128_state* state = meter_state(_state);
            ebur128_destroy(&state);
        }
        _state = std::exchange(other._state, nullptr);
        _channels = other._channels;
        _rate = other._rate;
        _frames = other._frames;
    }
    return *this;
}

// Samples are interleaved, so the buffer must hold frames times channels floats. The count grows
// only after the meter has accepted them, which keeps seconds() in step with what was measured.
void TrackLoudness::add_frames(const float* samples, size_t frames) {
    if (ebur128_add_frames_float(meter_state(_state), samples, frames) != EBUR128_SUCCESS)
        throw ToolError(
            QCoreApplication::translate("orvella::LoudnessMeter", "The loudness meter ran out of memory"));
    _frames += frames;
}

// Stays at minus infinity when the meter gives no value, so callers must expect a non-finite
// result.
double TrackLoudness::integrated() const {
    double out = -std::numeric_limits<double>::infinity();
    ebur128_loudness_global(meter_state(_state), &out);
    return out;
}

double TrackLoudness::range() const {
    double out = 0;
    if (ebur128_loudness_range(meter_state(_state), &out) != EBUR128_SUCCESS)
        return 0;
    return out;
}

double TrackLoudness::true_peak_db() const {
    // The highest channel is picked as a linear amplitude and converted once; if no channel has a
    // peak, the result is minus infinity.
    double highest = 0;
    for (unsigned c = 0; c < _channels; ++c) {
        double peak = 0;
        if (ebur128_true_peak(meter_state(_state), c, &peak) == EBUR128_SUCCESS)
            highest = std::max(highest, peak);
    }
    return to_db(highest);
}

double TrackLoudness::seconds() const {
    return _rate > 0 ? double(_frames) / double(_rate) : 0.0;
}

// The library gates the blocks of all tracks together, so this is not an average of the tracks'
// own values. Null pointers and moved-from tracks are skipped, and with none left the result is
// minus infinity.
double programme_loudness(const std::vector<const TrackLoudness*>& tracks) {
    std::vector<ebur128_state*> states;
    for (const TrackLoudness* track : tracks) {
        if (track && track->_state)
            states.push_back(meter_state(track->_state));
    }
    double out = -std::numeric_limits<double>::infinity();
    if (!states.empty())
        ebur128_loudness_global_multiple(states.data(), states.size(), &out);
    return out;
}

// Only the first audio stream is decoded, and the sample format must stay 32-bit float, since the
// stream parser rejects anything else.
QStringList meter_decode_args(const QString& src) {
    // "-bitexact" and no metadata keep the header to its two chunks; the samples stay unchanged.
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-i"),
            src,
            QStringLiteral("-map"),
            QStringLiteral("0:a:0"),
            QStringLiteral("-map_metadata"),
            QStringLiteral("-1"),
            QStringLiteral("-c:a"),
            QStringLiteral("pcm_f32le"),
            QStringLiteral("-bitexact"),
            QStringLiteral("-f"),
            QStringLiteral("wav"),
            QStringLiteral("-")};
}

TrackLoudness measure_loudness(const QString& ffmpeg, const QString& src, const ChildControl& control) {
    const auto cancelled = [&control] { return control.cancelled && control.cancelled(); };
    const QString name = QFileInfo(src).fileName();
    QProcess process;
    process.setProgram(ffmpeg);
    process.setArguments(meter_decode_args(src));
    process.setStandardInputFile(QProcess::nullDevice());
    contain_child(process);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw StartError(ffmpeg + QStringLiteral(": ") + process.errorString());
    child_started(process);
    auto handle = std::make_shared<ProcessHandle>(process.processId(), true);
    if (control.set_process)
        control.set_process(handle);
    // Asks first, then kills after the grace period. The last wait has no limit, so the child has
    // ended when this returns.
    const auto end_child = [&process, &handle] {
        handle->terminate();
        if (!process.waitForFinished(EXIT_GRACE_MS)) {
            handle->kill();
            process.waitForFinished(-1);
        }
    };

    WavStream stream(name);
    QByteArray err;
    try {
        for (;;) {
            if (cancelled()) {
                end_child();
                break;
            }
            // The wait is capped at 100 ms so that a cancel is noticed even while ffmpeg writes
            // nothing.
            process.waitForReadyRead(100);
            stream.feed(process.readAllStandardOutput());
            err += process.readAllStandardError();
            if (err.size() > ERR_TAIL)
                err = err.right(ERR_TAIL);
            if (process.state() == QProcess::NotRunning) {
                // Output may arrive between the reads above and the child's end, so both pipes are
                // drained once more before leaving.
                stream.feed(process.readAllStandardOutput());
                err += process.readAllStandardError();
                break;
            }
        }
    } catch (...) {
        // A parser or meter error leaves a child still running with nobody reading its output, so
        // it is ended and its handle withdrawn before the error goes on.
        end_child();
        handle->mark_ended();
        if (control.set_process)
            control.set_process(nullptr);
        throw;
    }
    process.waitForFinished(-1);
    handle->mark_ended();
    if (control.set_process)
        control.set_process(nullptr);
    // Tested before the exit status, because a child ended by a cancel would otherwise be reported
    // as a decoding failure.
    if (cancelled())
        throw RunFailure(QCoreApplication::translate("orvella::FfmpegUtils", "Cancelled."));
    const bool failed = process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0;
    // A clean exit is not enough: without a data chunk or a single whole frame there is nothing to
    // measure.
    if (failed || !stream.meter() || stream.meter()->seconds() <= 0) {
        const QString reason = first_error_line(QString::fromUtf8(err));
        QString text =
            QCoreApplication::translate("orvella::LoudnessMeter", "The audio of %1 could not be decoded")
                .arg(name);
        if (!reason.isEmpty())
            text += QStringLiteral(": ") + reason;
        throw ToolError(text);
    }
    return std::move(*stream.meter());
}

int default_measuring_lanes() {
    return std::max(1, QThread::idealThreadCount());
}

// With several lanes control.cancelled is called from several threads at once, so it must allow
// that. Any failure discards the whole set.
std::vector<TrackLoudness> measure_loudness_all(const QString& ffmpeg, const QStringList& paths, int lanes,
                                                const ChildControl& control) {
    const size_t count = size_t(paths.size());
    // Each index is handed to one lane only, so the slots need no lock, and the output follows the
    // order of the paths whichever file finishes first.
    std::vector<std::optional<TrackLoudness>> results(count);
    std::vector<std::exception_ptr> errors(count);
    // Twelve paths and four lanes give four workers; zero or negative lanes count as one. With no
    // paths the single lane call below returns at once and the result is empty.
    const size_t workers = std::min(count, size_t(std::max(1, lanes)));
    // With one lane the running child is handed out as usual; with more, each lane watches the flag.
    ChildControl lane_control = control;
    if (workers > 1)
        lane_control.set_process = nullptr;
    std::atomic<size_t> next{0};
    std::atomic_bool stop{false};
    const auto lane = [&] {
        for (;;) {
            const size_t i = next.fetch_add(1);
            if (i >= count || stop.load())
                return;
            try {
                results[i].emplace(measure_loudness(ffmpeg, paths[qsizetype(i)], lane_control));
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it is kept
                // here and rethrown after the join. Files already being measured by other lanes
                // still run to their end.
                errors[i] = std::current_exception();
                stop.store(true); // the set fails as a whole: no new file is started
            }
        }
    };
    if (workers <= 1) {
        lane();
    } else {
        std::vector<std::thread> threads;
        threads.reserve(workers);
        for (size_t w = 0; w < workers; ++w)
            threads.emplace_back(lane);
        for (std::thread& thread : threads)
            thread.join();
    }
    // When several files failed, the error of the earliest path is thrown, not the one that
    // happened first.
    for (const std::exception_ptr& error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
    std::vector<TrackLoudness> out;
    out.reserve(count);
    // A slot can stay empty only after some lane has stored an error, and that was rethrown above,
    // so each one holds a value here.
    for (std::optional<TrackLoudness>& result : results)
        out.push_back(std::move(*result));
    return out;
}

} // namespace orvella
