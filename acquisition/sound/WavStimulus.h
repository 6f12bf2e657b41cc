#pragma once
// A sound file played as a stimulus: only what the stimulator plays is
// accepted, PCM of 8 or 16 bits with one or two channels, and every size
// the file states must lie within the file.

#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;

struct WavStimulus {
    enum class Result { Ok, Missing, Unsupported };

    int rate = 0;
    int channels = 0;
    // Interleaved as in the file; 8-bit samples centred and widened to 16.
    std::vector<std::int16_t> samples;

    qint64 Frames() const { return channels ? qint64(samples.size()) / channels : 0; }
};

WavStimulus::Result ReadWavStimulus(const QString& path, WavStimulus& out);
// \a device open for reading, positioned anywhere.
WavStimulus::Result ReadWavStimulus(QIODevice& device, WavStimulus& out);
