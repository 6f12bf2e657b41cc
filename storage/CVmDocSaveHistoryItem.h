#pragma once
// One save of a record container: when it was made, what made it, which
// save was current when it was made, and where its "Content" block lies.

#include "core/CRefObArray.h"
#include "platform/COleDateTime.h"

class CVmDocSaveHistoryItem : public CRefObject
{
    DECLARE_SERIAL(CVmDocSaveHistoryItem)
public:
    // What made an item.
    static constexpr int kSavedByUser = 0;
    static constexpr int kRestored = 1;
    static constexpr int kSavedAtRecordStop = 2;
    // kRestoredToVersion + n: restored to version n.
    static constexpr int kRestoredToVersion = 100000;

    CVmDocSaveHistoryItem() = default;
    CVmDocSaveHistoryItem(const COleDateTime& date, int kind, int parentIndex, LONGLONG offset)
        : m_Date(date), m_nKind(kind), m_nParentIndex(parentIndex), m_nOffset(offset)
    {
    }

    /// Schema 1, the date, kind, parent index and the 8 bytes of the
    /// offset; another schema fails to load.
    void Serialize(CArchive& ar) override;

    COleDateTime m_Date;
    int m_nKind = kSavedByUser;
    int m_nParentIndex = -1; // -1: none
    LONGLONG m_nOffset = 0;  // of the block's first byte in the container
};

// The save history of a container, one reference on each item.
class CSaveHistoryArray : public CRefObArray
{
public:
    CVmDocSaveHistoryItem* GetAt(qsizetype i) const
    {
        return static_cast<CVmDocSaveHistoryItem*>(CRefObArray::GetAt(i));
    }
    CVmDocSaveHistoryItem* operator[](qsizetype i) const { return GetAt(i); }
    qsizetype Add(CVmDocSaveHistoryItem* item) { return CRefObArray::Add(item); }

    /// A count, then each item through the object protocol. Loading
    /// replaces the list and refuses anything but history items.
    void Serialize(CArchive& ar) override;
};
