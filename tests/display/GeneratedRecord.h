#pragma once
// Records made up for the display's tests, tools and benchmarks: chunk data
// files written from a function of channel and frame, and chunk records
// over them. No test framework in here, so benchmarks use it too.

#include "model/CChunk.h"
#include "model/CVmTrace.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace generated {

// The raw sample of channel c in frame k.
using Signal = std::function<double(int c, std::int64_t k)>;

// Appends frames first .. first + count - 1 of \a channels raw samples
// (int16, or int32 with \a int32) to \a file; false when a write fails.
inline bool WriteFrames(QFile& file, std::int64_t first, std::int64_t count, int channels,
                        bool int32, const Signal& signal)
{
    constexpr std::int64_t kPiece = 8192;
    std::vector<char> bytes;
    for (std::int64_t done = 0; done < count; done += kPiece) {
        const std::int64_t n = std::min(kPiece, count - done);
        bytes.resize(size_t(n * channels * (int32 ? 4 : 2)));
        char* p = bytes.data();
        for (std::int64_t k = first + done; k < first + done + n; ++k) {
            for (int c = 0; c < channels; ++c) {
                const double v = signal(c, k);
                if (int32) {
                    const auto s = std::int32_t(std::clamp(v, -2147483647.0, 2147483647.0));
                    for (int b = 0; b < 4; ++b)
                        *p++ = char((std::uint32_t(s) >> (8 * b)) & 0xFF);
                } else {
                    const auto s = std::int16_t(std::clamp(v, -32767.0, 32767.0));
                    *p++ = char(std::uint16_t(s) & 0xFF);
                    *p++ = char(std::uint16_t(s) >> 8);
                }
            }
        }
        if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            return false;
    }
    return true;
}

// A new file at \a path holding \a frames frames of \a signal.
inline bool WriteChunkFile(const QString& path, std::int64_t frames, int channels, bool int32,
                           const Signal& signal)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && WriteFrames(file, 0, frames, channels, int32, signal);
}

// A chunk record (no reference taken) over the frames of \a path at
// \a offset: electrodes E1..En with gain 1 and offset 0 unless given.
inline CChunk* NewChunk(const QString& path, LONGLONG offset, int frames, int channels,
                        double rate, const COleDateTime& start, bool int32 = false,
                        int leftMargin = 0, double gain = 1.0, double shift = 0.0)
{
    auto* chunk = new CChunk;
    for (int c = 0; c < channels; ++c) {
        auto* e = new CElectrode;
        e->m_strName = QStringLiteral("E%1").arg(c + 1);
        e->m_strConnector = QString::number(c + 1);
        e->m_dGain = gain;
        e->m_dOffset = shift;
        chunk->m_hookup.Add(e);
    }
    chunk->m_hookup.ActiveSize = channels;
    chunk->m_hookup.m_strName = QStringLiteral("generated");
    chunk->m_b32Bit = int32 ? 1 : 0;
    chunk->m_nBytesPerSample = (int32 ? 4 : 2) * channels;
    chunk->m_nFileOffset = offset;
    chunk->m_nLength = frames;
    chunk->m_nLeftMargin = leftMargin;
    chunk->m_dSamplingRate = rate;
    chunk->m_timeStart = start;
    chunk->m_timeEnd = start + COleDateTimeSpan((frames - leftMargin) / rate / 86400.0);
    chunk->m_strFileName = path;
    return chunk;
}

inline CVmTrace* NewTrace(const QString& first, const QString& second = {}, int colour = 0)
{
    auto* trace = new CVmTrace;
    trace->m_strFirst = first;
    trace->m_strSecond = second;
    trace->m_nColor = colour;
    return trace;
}

// One trace per electrode E1..En against nothing, named after it.
inline void FillMonopolar(CMontage& montage, int channels)
{
    montage.m_strName = QStringLiteral("mono");
    for (int c = 0; c < channels; ++c) {
        CVmTrace* trace = NewTrace(QStringLiteral("E%1").arg(c + 1), {}, c % 8);
        trace->m_strName = trace->m_strFirst;
        montage.AddTrace(trace);
    }
}

} // namespace generated
