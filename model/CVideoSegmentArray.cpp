/*
 * Saving goes straight to the base class; loading names CVideoSegment as element class.
 */
#include "model/CVideoSegmentArray.h"

#include "platform/CArchive.h"

void CVideoSegmentArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CRefObArray::Serialize(ar);
        return;
    }
    LoadElements(ar, RUNTIME_CLASS(CVideoSegment), false);
}
