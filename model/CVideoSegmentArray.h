#pragma once
// A record's video segments; the list holds one reference on each.

#include "core/CRefObArray.h"
#include "model/CVideoSegment.h"

class CVideoSegmentArray : public CRefObArray
{
public:
    CVideoSegmentArray() = default;

    CVideoSegment* GetAt(qsizetype i) const
    {
        return static_cast<CVideoSegment*>(CRefObArray::GetAt(i));
    }
    CVideoSegment* operator[](qsizetype i) const { return GetAt(i); }
    qsizetype Add(CVideoSegment* segment) { return CRefObArray::Add(segment); }

    /// A count, then each segment through the object protocol. Loading
    /// replaces the list; an element that is no segment, or a null one, is
    /// refused.
    void Serialize(CArchive& ar) override;
};
