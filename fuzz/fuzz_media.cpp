// Damaged media: any bytes, or a file of the writer cut short and with bits
// flipped, open or are refused and read every sample compressed and decoded,
// never with a crash or a read past the input. A video segment over the same
// bytes inside a larger file opens its reader, seeks and rebuilds its frame
// times.
//
// The first byte chooses: odd, the input is the file; even, bytes 1..4 cut
// the writer's file and each further 5 bytes flip one bit of it.

#include "fuzz/FuzzScratch.h"
#include "model/CVideoSegment.h"
#include "platform/media/MediaInput.h"
#include "platform/media/MediaReader.h"
#include "platform/media/MediaWriter.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A second of small pictures and sound from the writer.
QByteArray MakeSeed()
{
    const QString path = ScratchFolder() + QStringLiteral("/seed.wmv");
    MediaWriterSettings settings;
    settings.width = 32;
    settings.height = 32;
    settings.sampleRate = 8000;
    MediaWriter writer;
    writer.SetLog([](const QString&) {});
    if (writer.Open(path, settings) != MediaStatus::ok)
        return {};
    std::vector<uint8_t> picture(32 * 32 * 3);
    std::vector<int16_t> sound(320);
    for (int frame = 0; frame < 25; ++frame) {
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = uint8_t(i * 7 + size_t(frame) * 13);
        for (size_t i = 0; i < sound.size(); ++i)
            sound[i] = int16_t((i + size_t(frame)) * 97);
        writer.WriteAudio(sound.data(), qsizetype(sound.size() * 2), frame * 400000LL);
        writer.WriteVideo(picture.data(), 32 * 3, frame * 400000LL + 10000 * (frame % 3));
    }
    writer.Close();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

uint32_t Word(const uint8_t* data)
{
    uint32_t value = 0;
    std::memcpy(&value, data, 4);
    return value;
}

void ReadAll(MediaReader& reader, bool decoded, LONGLONG start)
{
    for (const MediaStreamInfo& info : reader.GetStreams())
        reader.SetStreamDecoded(info.number, decoded);
    if (reader.SetRange(start, 0) != MediaStatus::ok)
        return;
    MediaSample sample;
    // Bounded, so that a file claiming endless tiny samples cannot stall.
    for (int n = 0; n < 5000 && reader.GetNextSample(sample) == MediaStatus::ok; ++n) {
    }
}

// The bytes between two pads in a file, read as a segment.
void ReadAsSegment(const QByteArray& bytes)
{
    static const QString path = ScratchFolder() + QStringLiteral("/segment.bin");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QByteArray pad(37, char(0x5A));
    file.write(pad + bytes + pad);
    file.close();
    const CRefPtr<CVideoSegment> segment(new CVideoSegment);
    segment->m_avi = path;
    segment->m_stream_offset = ULONGLONG(pad.size());
    segment->m_stream_size = ULONGLONG(bytes.size());
    segment->m_begin = COleDateTime(2024, 3, 3, 14, 5, 9);
    segment->m_end = segment->m_begin + COleDateTimeSpan(1.0 / 86400.0);
    for (LONGLONG k = 0; k < 25; ++k)
        segment->m_frame_times.push_back(k * 400000);
    segment->SmoothFrameTimes();
    if (FAILED(segment->InitReader()))
        return;
    for (const double seconds : {0.0, 0.5, -1.0}) {
        segment->Seek(segment->m_begin + COleDateTimeSpan(seconds / 86400.0));
        MediaSample sample;
        for (int n = 0; n < 200 && segment->GetReader()->GetNextSample(sample) == MediaStatus::ok; ++n)
            segment->SampleTimeToDate(sample);
    }
    segment->RestoreAbsTiming();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray seed = [] {
        av_log_set_level(AV_LOG_QUIET);
        return MakeSeed();
    }();
    if (size == 0)
        return 0;
    QByteArray bytes;
    if (data[0] % 2 == 1 || size < 5 || seed.isEmpty()) {
        bytes = QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    } else {
        bytes = seed.left(qsizetype(Word(data + 1) % uint32_t(seed.size() + 1)));
        for (size_t at = 5; at + 5 <= size && !bytes.isEmpty(); at += 5) {
            const uint32_t position = Word(data + at) % uint32_t(bytes.size());
            bytes[qsizetype(position)] = char(bytes[qsizetype(position)] ^ (1 << (data[at + 4] % 8)));
        }
    }
    ReadAsSegment(bytes);
    MediaReader reader;
    if (reader.Open(std::make_unique<MediaMemoryInput>(bytes)) != MediaStatus::ok)
        return 0;
    ReadAll(reader, false, 0);
    ReadAll(reader, true, 0);
    ReadAll(reader, true, 5000000);
    return 0;
}
