#pragma once
// The oldest hookup shape: a name followed by electrode records, which the
// list owns. Slots may be empty.

#include "model/CElectrode.h"
#include "model/COwnedArray.h"

#include <QString>

class CNamedItemList
{
public:
    CNamedItemList() = default;
    ~CNamedItemList() { Clear(); }
    CNamedItemList(const CNamedItemList&) = delete;
    CNamedItemList& operator=(const CNamedItemList&) = delete;

    qsizetype GetSize() const { return m_items.GetSize(); }
    /// The electrode at \a i, null for an empty slot; the list keeps it.
    CElectrode* GetAt(qsizetype i) const { return m_items.GetAt(i); }
    /// Appends \a electrode (the list takes ownership; null for an empty
    /// slot); returns its index.
    qsizetype Add(CElectrode* electrode) { return m_items.Add(electrode); }

    /// Empties the name and deletes every electrode.
    void Clear()
    {
        m_strName.clear();
        m_items.RemoveAll();
    }

    QString m_strName;

private:
    COwnedArray<CElectrode> m_items;
};
