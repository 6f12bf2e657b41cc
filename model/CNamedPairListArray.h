#pragma once
// The named pair lists of an older record; owns them. Never archived.

#include "model/CNamedPairList.h"

#include <memory>
#include <vector>

class CNamedPairListArray : public CObject
{
public:
    CNamedPairListArray() = default;

    qsizetype GetSize() const { return qsizetype(m_lists.size()); }
    CNamedPairList* GetAt(qsizetype i) const { return m_lists[size_t(i)].get(); }
    /// Takes ownership of \a list; returns its index.
    qsizetype Add(CNamedPairList* list)
    {
        m_lists.emplace_back(list);
        return GetSize() - 1;
    }
    void RemoveAll() { m_lists.clear(); }

    /// Does nothing: these lists are never stored.
    void Serialize(CArchive&) override {}

private:
    std::vector<std::unique_ptr<CNamedPairList>> m_lists;
};
