/*
 * Turns a WAV stream into interleaved 16-bit samples. The RIFF chunks are walked first to refuse
 * what is not playable; then libsndfile decodes the same device from its start through the
 * callbacks, and the format it reports is checked again. The path overload only opens the file and
 * passes it on, so Missing comes from there alone. A result other than Ok leaves the output empty.
 */
#include "acquisition/sound/WavStimulus.h"

#include <QFile>
#include <QIODevice>

#include <sndfile.h>

#include <array>
#include <cstring>

namespace {

constexpr int kMaxRate = 768000;

// Each byte passes through quint8, since a negative char would spread its sign over the higher
// bytes. The bytes 44 AC 00 00 give 44100.
quint32 Le32(const char* p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}

quint16 Le16(const char* p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

// The decoder forgives a zero block align and a data chunk longer than
// the file; the stimulator does not, so the chunks are walked first.
bool HeaderPlayable(QIODevice& device)
{
    const qint64 size = device.size();
    std::array<char, 16> head{};
    if (!device.seek(0) || device.read(head.data(), 12) != 12 ||
        std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    qint64 pos = 12;
    while (pos + 8 <= size) {
        if (!device.seek(pos) || device.read(head.data(), 8) != 8)
            return false;
        const qint64 length = Le32(head.data() + 4);
        const qint64 body = pos + 8;
        if (std::memcmp(head.data(), "fmt ", 4) == 0) {
            // The fields used lie in the first 16 bytes; a longer chunk is accepted and its tail
            // skipped.
            if (length < 16 || body + 16 > size || device.read(head.data(), 16) != 16)
                return false;
            const int tag = Le16(head.data());
            const int channels = Le16(head.data() + 2);
            const qint64 rate = Le32(head.data() + 4);
            const int align = Le16(head.data() + 12);
            const int bits = Le16(head.data() + 14);
            // The block align must agree with the other fields: 2 channels of 16 bits need 2 * 16
            // / 8 = 4.
            if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
                align != channels * bits / 8 || rate < 1 || rate > kMaxRate)
                return false;
            haveFormat = true;
        } else if (std::memcmp(head.data(), "data", 4) == 0) {
            // The first data chunk decides, so the format chunk must stand before it.
            return haveFormat && length > 0 && body + length <= size;
        }
        // Chunks are padded to an even length: one of 5 bytes moves the position on by 6.
        pos = body + length + (length & 1);
    }
    return false;
}

// libsndfile reads through the Qt device, so resources play as files do.
sf_count_t DeviceLength(void* user)
{
    return static_cast<QIODevice*>(user)->size();
}

sf_count_t DeviceSeek(sf_count_t offset, int whence, void* user)
{
    auto* device = static_cast<QIODevice*>(user);
    qint64 to = offset;
    if (whence == SEEK_CUR)
        to += device->pos();
    else if (whence == SEEK_END)
        to += device->size();
    if (to < 0 || !device->seek(to))
        return -1;
    return device->pos();
}

sf_count_t DeviceRead(void* data, sf_count_t bytes, void* user)
{
    return static_cast<QIODevice*>(user)->read(static_cast<char*>(data), bytes);
}

sf_count_t DeviceWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t DeviceTell(void* user)
{
    return static_cast<QIODevice*>(user)->pos();
}

} // namespace

WavStimulus::Result ReadWavStimulus(QIODevice& device, WavStimulus& out)
{
    out = WavStimulus();
    if (!HeaderPlayable(device) || !device.seek(0))
        return WavStimulus::Result::Unsupported;
    SF_VIRTUAL_IO io{DeviceLength, DeviceSeek, DeviceRead, DeviceWrite, DeviceTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &device);
    if (!file)
        return WavStimulus::Result::Unsupported;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    // A frame takes at least one byte in these formats, so a frame count above the device's size
    // cannot be true. The test also bounds the allocation below.
    const bool playable = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
                          (subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16) &&
                          (info.channels == 1 || info.channels == 2) && info.frames > 0 &&
                          info.frames <= device.size();
    if (playable) {
        out.rate = info.samplerate;
        out.channels = info.channels;
        out.samples.resize(size_t(info.frames) * size_t(info.channels));
        // Shrinks the buffer to the frames really decoded, in case the stream ends early.
        out.samples.resize(size_t(sf_readf_short(file, out.samples.data(), info.frames)) *
                           size_t(info.channels));
    }
    sf_close(file);
    if (!playable || out.samples.empty()) {
        out = WavStimulus();
        return WavStimulus::Result::Unsupported;
    }
    return WavStimulus::Result::Ok;
}

WavStimulus::Result ReadWavStimulus(const QString& path, WavStimulus& out)
{
    out = WavStimulus();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return WavStimulus::Result::Missing;
    return ReadWavStimulus(file, out);
}
