/*
 * Holds time ranges as separately owned objects in one vector and merges new ones in with a single
 * forward scan. AddRange counts on the vector being sorted and disjoint already, while Copy and
 * loading take ranges over unmerged, so their order is that of the source. GetBegin and GetEnd
 * look only at the first and last entry, and GetDuration adds entry by entry, so overlapping
 * entries would count twice.
 */
#include "model/ARange.h"

#include "core/xml/CXmlNode.h"
#include "platform/CArchive.h"

IMPLEMENT_SERIAL(ARange, CRefObject, 1)

namespace {
// Version word and two times.
constexpr quint64 kStoredRangeSize = 4 + 12 + 12;

COleDateTime InvalidTime()
{
    COleDateTime none;
    none.SetStatus(COleDateTime::invalid);
    return none;
}
} // namespace

void ARange::AddRange(const COleDateTime& begin, const COleDateTime& end)
{
    if (begin == end)
        return;
    auto it = m_ranges.begin();
    // The strict comparison stops at a range that ends exactly at begin, so touching ranges join:
    // [1, 3) plus [3, 5) becomes [1, 5).
    while (it != m_ranges.end() && (*it)->m_end < begin)
        ++it;
    if (it == m_ranges.end() || end < (*it)->m_begin) {
        m_ranges.insert(it, std::make_unique<CTimeRange>(begin, end));
        return;
    }
    CTimeRange& r = **it;
    if (begin < r.m_begin)
        r.m_begin = begin;
    if (r.m_end < end)
        r.m_end = end;
    // The widened range swallows the ranges after it that it now reaches.
    auto next = it + 1;
    // With [1, 2), [4, 5), [7, 8) stored, adding [2, 7) widens the first to [1, 7), drops [4, 5),
    // then reaches 8 through the touching [7, 8).
    while (next != m_ranges.end() && !(r.m_end < (*next)->m_begin)) {
        if (r.m_end < (*next)->m_end)
            r.m_end = (*next)->m_end;
        next = m_ranges.erase(next);
    }
}

void ARange::AddRanges(const ARange& other)
{
    if (&other == this)
        return; // adding a list to itself changes nothing
    for (const auto& r : other.m_ranges)
        AddRange(r->m_begin, r->m_end);
}

ARange& ARange::Copy(const ARange& other)
{
    // Without this check, clear() would destroy the source's ranges before they were copied.
    if (&other == this)
        return *this;
    m_ranges.clear();
    m_ranges.reserve(other.m_ranges.size());
    for (const auto& r : other.m_ranges)
        m_ranges.push_back(std::make_unique<CTimeRange>(*r));
    m_strName = other.m_strName;
    return *this;
}

COleDateTime ARange::GetBegin() const
{
    return m_ranges.empty() ? InvalidTime() : m_ranges.front()->m_begin;
}

COleDateTime ARange::GetEnd() const
{
    return m_ranges.empty() ? InvalidTime() : m_ranges.back()->m_end;
}

COleDateTimeSpan ARange::GetDuration() const
{
    COleDateTimeSpan sum;
    for (const auto& r : m_ranges)
        sum += r->GetDuration();
    return sum;
}

void ARange::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_strName;
        ar.WriteCount(m_ranges.size());
        for (const auto& r : m_ranges)
            r->Serialize(ar);
        return;
    }
    m_ranges.clear();
    ar >> m_strName;
    const quint64 count = ar.ReadCount();
    // The count comes from the archive, so it is checked at 28 bytes per range before it sizes the
    // reservation.
    ar.CheckAvailable(count, kStoredRangeSize);
    m_ranges.reserve(size_t(count));
    for (quint64 i = 0; i < count; ++i) {
        auto r = std::make_unique<CTimeRange>();
        r->Serialize(ar);
        m_ranges.push_back(std::move(r));
    }
}

void ARange::FillInfoTree(CXmlNode* node) const
{
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        CXmlNode* child = node->NewChild(QString::number(i));
        child->NewAttribute(QStringLiteral("TimeStart"), m_ranges[i]->m_begin.FormatForUser());
        child->NewAttribute(QStringLiteral("TimeEnd"), m_ranges[i]->m_end.FormatForUser());
    }
}
