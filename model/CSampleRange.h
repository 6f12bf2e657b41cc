#pragma once
// One [begin, end) pair of positions along a record. The unit is the
// owner's: frames for sample ranges, record pixels for the view's selection.

struct CSampleRange {
    int m_nBegin = 0;
    int m_nEnd = 0;

    bool IsEmpty() const { return m_nBegin == m_nEnd; }
    bool operator==(const CSampleRange& o) const = default;
};
