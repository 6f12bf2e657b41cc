#pragma once
// An ordered list of [begin, end) position pairs, such as the ranges the
// user selects with the mouse. Pairs stay as they were made; the merged form
// (sorted, no empty pairs, overlapping or touching pairs joined) is built on
// demand. The unit is the caller's.

#include "model/CSampleRange.h"

#include <QtGlobal>

#include <vector>

class CSampleRangeList
{
public:
    CSampleRangeList() = default;
    /// The merged form of \a other.
    CSampleRangeList(const CSampleRangeList& other) { AssignMerged(other); }
    CSampleRangeList& operator=(const CSampleRangeList&) = delete;

    qsizetype GetSize() const { return qsizetype(m_ranges.size()); }
    bool IsEmpty() const { return m_ranges.empty(); }
    const CSampleRange& GetAt(qsizetype i) const { return m_ranges[size_t(i)]; }
    /// Appends the pair as it is.
    void Add(std::int64_t begin, std::int64_t end) { m_ranges.push_back({begin, end}); }
    void RemoveAll() { m_ranges.clear(); }

    /// This list becomes the merged form of \a other (which may be this
    /// list): empty pairs dropped, reversed pairs turned round, sorted, and
    /// pairs that overlap or touch joined.
    void AssignMerged(const CSampleRangeList& other);
    /// This list becomes the merged union of itself and \a other.
    void Merge(const CSampleRangeList& other);

    /// Starts a selection at \a position: clears the list first when
    /// \a clear is set, then appends [position, position), or moves the last
    /// pair there when it is still empty.
    void StartRange(std::int64_t position, bool clear);
    /// Sets the end of the last pair; on an empty list starts
    /// [position, position).
    void SetEnd(std::int64_t position);
    /// Positions covered, overlaps counted once.
    qint64 GetLength() const;
    /// Multiplies every bound by \a factor, truncating towards zero and
    /// saturating at the 64-bit limits.
    void Scale(double factor);

private:
    std::vector<CSampleRange> m_ranges;
};
