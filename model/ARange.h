#pragma once
// A named list of [begin, end) time ranges in time order: the document's time
// selection and each of its named intervals.

#include "core/CRefObject.h"
#include "model/CTimeRange.h"

#include <QString>

#include <memory>
#include <vector>

class CXmlNode;

class ARange : public CRefObject
{
    DECLARE_SERIAL(ARange)
public:
    ARange() = default;
    explicit ARange(const QString& name) : m_strName(name) {}
    ARange(const ARange&) = delete;
    ARange& operator=(const ARange&) = delete;

    qsizetype GetSize() const { return qsizetype(m_ranges.size()); }
    bool IsEmpty() const { return m_ranges.empty(); }
    /// The range at \a i (owned by the list).
    CTimeRange* GetAt(qsizetype i) const { return m_ranges[size_t(i)].get(); }
    /// The range at \a i, by value.
    CTimeRange GetRange(qsizetype i) const { return *GetAt(i); }

    /// Adds [begin, end), begin not after end. An empty range is ignored.
    /// The range joins every range it overlaps or touches, so a list built
    /// by AddRange stays sorted and disjoint.
    void AddRange(const COleDateTime& begin, const COleDateTime& end);
    /// AddRange of each range of \a other, in its order.
    void AddRanges(const ARange& other);
    void RemoveAll() { m_ranges.clear(); }
    /// This list becomes a copy of \a other's ranges (as they are) and name.
    ARange& Copy(const ARange& other);

    /// Begin of the first range; a time of invalid status when empty.
    COleDateTime GetBegin() const;
    /// End of the last range; a time of invalid status when empty.
    COleDateTime GetEnd() const;
    /// Sum of the ranges' durations (0 when empty).
    COleDateTimeSpan GetDuration() const;

    /// Name, count, then each range. No schema word of its own: the class
    /// record carries it when the range goes through the object protocol.
    /// Loading replaces the list and keeps the ranges as stored.
    void Serialize(CArchive& ar) override;
    /// One child per range, named by its index, with "TimeStart" and
    /// "TimeEnd" in the user's format.
    void FillInfoTree(CXmlNode* node) const;

    QString m_strName;

private:
    std::vector<std::unique_ptr<CTimeRange>> m_ranges;
};
