#pragma once
// A ring of whole input reports of one size. The kernel keeps only a few
// dozen reports per open device node, so the device classes move them here
// as soon as they arrive and hand them out in batches.

#include "platform/WinTypes.h"

#include <vector>

class HidReportQueue
{
public:
    static constexpr int kReportSize = 64;

    /// Empties the ring and makes room for \a capacity reports (at least 1).
    void Reset(int capacity);
    void Clear();

    int Capacity() const { return m_capacity; }
    int Size() const { return m_size; }
    bool IsEmpty() const { return m_size == 0; }
    bool IsFull() const { return m_size == m_capacity; }

    /// Appends one report of kReportSize bytes; false when full.
    bool Push(const BYTE* report);
    /// Moves up to \a max of the oldest reports to \a out, back to back;
    /// the number moved.
    int TakeInto(BYTE* out, int max);

private:
    std::vector<BYTE> m_ring;
    int m_capacity = 0;
    int m_head = 0; // index of the oldest report
    int m_size = 0;
};
