// Sound stimulus files from damaged input: refused or read, never a crash,
// a read past the input or an allocation the input cannot back.

#include "acquisition/sound/WavStimulus.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    WavStimulus wav;
    if (ReadWavStimulus(buffer, wav) == WavStimulus::Result::Ok) {
        // Every sample came from the input: at least a byte each.
        if (wav.samples.empty() || wav.samples.size() > size || (wav.channels != 1 && wav.channels != 2) ||
            wav.rate <= 0)
            std::abort();
    }
    return 0;
}
