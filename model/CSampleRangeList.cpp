/*
 * Builds merged range lists and edits a selection. The copy constructor, Merge and GetLength all
 * rely on AssignMerged, so copying a list yields its merged pairs and not the originals.
 * StartRange and SetEnd work on the last pair, which may stay empty or reversed until a merge.
 */
#include "model/CSampleRangeList.h"

#include <algorithm>
#include <cmath>
#include <limits>

void CSampleRangeList::AssignMerged(const CSampleRangeList& other)
{
    std::vector<CSampleRange> pairs;
    pairs.reserve(other.m_ranges.size());
    for (const CSampleRange& r : other.m_ranges) {
        if (r.IsEmpty())
            continue;
        pairs.push_back({std::min(r.m_nBegin, r.m_nEnd), std::max(r.m_nBegin, r.m_nEnd)});
    }
    std::sort(pairs.begin(), pairs.end(), [](const CSampleRange& a, const CSampleRange& b) {
        return a.m_nBegin < b.m_nBegin;
    });
    std::vector<CSampleRange> merged;
    for (const CSampleRange& r : pairs) {
        // After sorting by begin, r can only meet the last merged pair. [0, 10), [10, 20), [30,
        // 40) give [0, 20), [30, 40); the max keeps the end when r lies inside that pair.
        if (!merged.empty() && r.m_nBegin <= merged.back().m_nEnd)
            merged.back().m_nEnd = std::max(merged.back().m_nEnd, r.m_nEnd);
        else
            merged.push_back(r);
    }
    // Assigned last, because other may be this list.
    m_ranges = std::move(merged);
}

void CSampleRangeList::Merge(const CSampleRangeList& other)
{
    CSampleRangeList all;
    all.m_ranges = m_ranges;
    all.m_ranges.insert(all.m_ranges.end(), other.m_ranges.begin(), other.m_ranges.end());
    AssignMerged(all);
}

void CSampleRangeList::StartRange(std::int64_t position, bool clear)
{
    if (clear)
        m_ranges.clear();
    if (!m_ranges.empty() && m_ranges.back().IsEmpty())
        m_ranges.back() = {position, position};
    else
        m_ranges.push_back({position, position});
}

void CSampleRangeList::SetEnd(std::int64_t position)
{
    if (m_ranges.empty())
        m_ranges.push_back({position, position});
    else
        m_ranges.back().m_nEnd = position;
}

qint64 CSampleRangeList::GetLength() const
{
    // The copy merges, so [0, 10) and [5, 15) count 15 positions, not 20.
    const CSampleRangeList merged(*this);
    qint64 sum = 0;
    for (const CSampleRange& r : merged.m_ranges)
        sum += qint64(r.m_nEnd) - r.m_nBegin;
    return sum;
}

namespace {
std::int64_t ScaleBound(std::int64_t value, double factor)
{
    using Limits = std::numeric_limits<std::int64_t>;
    const double x = std::trunc(double(value) * factor);
    // NaN, as from 0 times infinity, would pass both limit tests below and reach the cast.
    if (std::isnan(x))
        return 0;
    // double(max) rounds up to 2^63, which no longer fits, so the test must include equality.
    if (x >= double(Limits::max()))
        return Limits::max();
    if (x <= double(Limits::min()))
        return Limits::min();
    return std::int64_t(x);
}
} // namespace

void CSampleRangeList::Scale(double factor)
{
    for (CSampleRange& r : m_ranges) {
        r.m_nBegin = ScaleBound(r.m_nBegin, factor);
        r.m_nEnd = ScaleBound(r.m_nEnd, factor);
    }
}
