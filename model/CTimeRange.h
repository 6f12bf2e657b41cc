#pragma once
// One [begin, end) stretch of wall-clock time.

#include "platform/COleDateTime.h"

class CArchive;

class CTimeRange
{
public:
    CTimeRange() = default;
    CTimeRange(const COleDateTime& begin, const COleDateTime& end) : m_begin(begin), m_end(end) {}
    virtual ~CTimeRange() = default;
    CTimeRange(const CTimeRange&) = default;
    CTimeRange& operator=(const CTimeRange&) = default;

    /// end - begin.
    COleDateTimeSpan GetDuration() const { return m_end - m_begin; }

    /// Version 1 (32-bit), begin, end. Another version raises badSchema
    /// naming the archive's file.
    virtual void Serialize(CArchive& ar);

    bool operator==(const CTimeRange& o) const { return m_begin == o.m_begin && m_end == o.m_end; }

    COleDateTime m_begin;
    COleDateTime m_end;
};
