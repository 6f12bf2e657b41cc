#include "core/signal/CStreamStage.h"

#include "core/signal/CFirRecord.h"

#include <QtGlobal>

#include <algorithm>

CStreamStage::CStreamStage() = default;

CStreamStage::~CStreamStage() = default;

void CStreamStage::AllocRing(int n)
{
    Q_ASSERT_X(n > 0 && (n & (n - 1)) == 0, "CStreamStage::AllocRing", "size not a power of two");
    // Masking must stay inside the ring whatever the caller passed.
    int size = 1;
    while (size < n && size < (1 << 30))
        size *= 2;
    m_ring.reset(new float[size]());
    m_nMask = size - 1;
    m_nWrite.store(0, std::memory_order_release);
    m_nRead.store(0, std::memory_order_release);
}

void CStreamStage::Init(const CFirRecord& record, int n)
{
    m_strLabel = QString::fromUtf8(record.name);
    AllocRing(n);
}

CStreamStage* CStreamStage::Process(CStreamStage* next)
{
    SkipLost();
    if (!HasBlock())
        return next;
    const std::int64_t w = GetWritePos();
    std::int64_t r = GetReadPos();
    while (w - r >= m_nChannels)
        for (int c = 0; c < m_nChannels; ++c)
            next->Push(Sample(r++));
    SetReadPos(r);
    return next;
}

bool CStreamStage::HasBlock() const
{
    return m_nChannels >= 1 && GetUnread() >= m_nChannels;
}

double CStreamStage::Configure(double& rate, int& channels)
{
    m_dRate = rate;
    m_nChannels = channels;
    return 0.0;
}

void CStreamStage::CopyOut(std::int64_t index, float* out, std::int64_t count) const
{
    if (!m_ring) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    // In at most two runs of slots, up to the ring's end and from its start.
    while (count > 0) {
        const std::int64_t slot = index & m_nMask;
        const std::int64_t run = std::min(count, m_nMask + 1 - slot);
        for (std::int64_t i = 0; i < run; ++i)
            out[i] = std::atomic_ref<float>(m_ring[slot + i]).load(std::memory_order_relaxed);
        out += run;
        index += run;
        count -= run;
    }
}

std::int64_t CStreamStage::GetLost(std::int64_t index) const
{
    // Orders the caller's earlier sample loads before the position load.
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::int64_t w = m_nWrite.load(std::memory_order_relaxed);
    // The slot of index is reused by index + size; once the writer has
    // reached that index it may be storing it.
    return std::max<std::int64_t>(0, w - index - m_nMask);
}

std::int64_t CStreamStage::SkipLost()
{
    const std::int64_t read = GetReadPos();
    std::int64_t lost = GetLost(read);
    if (lost == 0)
        return 0;
    if (m_nChannels > 1)
        lost = (lost + m_nChannels - 1) / m_nChannels * m_nChannels;
    SetReadPos(read + lost);
    return lost;
}
