#include "core/signal/CFirDecimatorStage.h"

#include "core/signal/CFirRecord.h"

#include <bit>

CFirDecimatorStage::CFirDecimatorStage() = default;

void CFirDecimatorStage::Init(const CFirRecord& record, int n)
{
    m_nTaps = record.taps;
    m_nFactor = record.factor >= 1 ? record.factor : 1;
    m_pCoefficients = record.coefficients;
    CStreamStage::Init(record, n);
}

bool CFirDecimatorStage::HasBlock() const
{
    return m_nChannels >= 1 && m_nTaps >= 1 && GetUnread() >= std::int64_t(m_nTaps) * m_nChannels;
}

CStreamStage* CFirDecimatorStage::Process(CStreamStage* next)
{
    SkipLost();
    if (!HasBlock())
        return next;
    const std::int64_t w = GetWritePos();
    std::int64_t r = GetReadPos();
    const int channels = m_nChannels;
    const std::int64_t block = std::int64_t(m_nTaps) * channels;
    while (w - r >= block) {
        for (int c = 0; c < channels; ++c) {
            double sum = 0.0;
            for (int j = 0; j < m_nTaps; ++j)
                sum += double(Sample(r + std::int64_t(j) * channels)) * m_pCoefficients[j];
            ++r;
            next->Push(float(sum));
        }
        r += std::int64_t(m_nFactor - 1) * channels;
    }
    SetReadPos(r);
    return next;
}

double CFirDecimatorStage::Configure(double& rate, int& channels)
{
    m_dRate = rate;
    m_nChannels = channels;
    // A ring that cannot hold one block of every channel would never flow:
    // it grows to at least twice the block before any sample arrives (rings
    // are powers of two; no real filter and montage come near the limit).
    const std::int64_t block = std::int64_t(m_nTaps) * channels;
    if (m_ring && block > m_nMask && block < (1 << 29))
        AllocRing(int(std::bit_ceil(std::uint64_t(block) * 2)));
    if (!(rate > 0.0))
        return 0.0;
    const double delay = m_nTaps / rate / 2.0;
    rate /= m_nFactor;
    return delay;
}
