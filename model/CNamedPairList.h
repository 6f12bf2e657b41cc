#pragma once
// A named list of [begin, end) sample-position pairs, as older records kept
// them. Only the legacy reader fills it; it is never archived.

#include "model/CSampleRange.h"
#include "platform/CObject.h"

#include <QString>

#include <vector>

class CNamedPairList : public CObject
{
public:
    CNamedPairList() = default;

    qsizetype GetSize() const { return qsizetype(m_pairs.size()); }
    const CSampleRange& GetAt(qsizetype i) const { return m_pairs[size_t(i)]; }
    void Add(int begin, int end) { m_pairs.push_back({begin, end}); }
    void RemoveAll() { m_pairs.clear(); }

    /// Does nothing: these lists are never stored.
    void Serialize(CArchive&) override {}

    QString m_strName;

private:
    std::vector<CSampleRange> m_pairs;
};
