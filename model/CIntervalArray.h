#pragma once
// The document's named intervals: shared ARange records, each held by one
// reference of the list.

#include "core/CRefObArray.h"
#include "model/ARange.h"

class CIntervalArray : public CRefObArray
{
public:
    CIntervalArray() = default;

    ARange* GetAt(qsizetype i) const { return static_cast<ARange*>(CRefObArray::GetAt(i)); }
    ARange* operator[](qsizetype i) const { return GetAt(i); }
    qsizetype Add(ARange* range) { return CRefObArray::Add(range); }

    /// A count, then each ARange through the object protocol. Loading
    /// replaces the list; an element that is no ARange, or a null one, is
    /// refused.
    void Serialize(CArchive& ar) override;
};
