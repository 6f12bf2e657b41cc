#pragma once
// One [begin, end) pair of positions along a record. The unit is the
// owner's: frames for sample ranges, record pixels for the view's selection.
// 64-bit, as record pixels of a day-long record at a fast paper speed pass
// the 32-bit range.

#include <cstdint>

struct CSampleRange {
    std::int64_t m_nBegin = 0;
    std::int64_t m_nEnd = 0;

    bool IsEmpty() const { return m_nBegin == m_nEnd; }
    bool operator==(const CSampleRange& o) const = default;
};
