/*
 * Keeps the reports in one flat buffer, found by the oldest slot and a count, so pushing or taking
 * one moves no other.
 */
#include "platform/HidReportQueue.h"

#include <algorithm>
#include <cstring>

void HidReportQueue::Reset(int capacity)
{
    m_capacity = std::max(capacity, 1);
    m_ring.assign(std::size_t(m_capacity) * kReportSize, 0);
    Clear();
}

void HidReportQueue::Clear()
{
    m_head = 0;
    m_size = 0;
}

bool HidReportQueue::Push(const BYTE* report)
{
    // Before the first Reset both counts are 0, which reads as full and keeps the modulo below
    // from dividing by zero.
    if (IsFull())
        return false;
    // The free slot wraps: capacity 4, head 3, size 2 gives slot 1.
    const int slot = (m_head + m_size) % m_capacity;
    std::memcpy(&m_ring[std::size_t(slot) * kReportSize], report, kReportSize);
    ++m_size;
    return true;
}

int HidReportQueue::TakeInto(BYTE* out, int max)
{
    const int n = std::clamp(max, 0, m_size);
    for (int i = 0; i < n; ++i) {
        std::memcpy(out + std::size_t(i) * kReportSize, &m_ring[std::size_t(m_head) * kReportSize], kReportSize);
        m_head = (m_head + 1) % m_capacity;
    }
    m_size -= n;
    return n;
}
