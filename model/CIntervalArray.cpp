/*
 * Archives the interval list, loading through a check for the ARange class.
 */
#include "model/CIntervalArray.h"

#include "platform/CArchive.h"

void CIntervalArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CRefObArray::Serialize(ar);
        return;
    }
    LoadElements(ar, RUNTIME_CLASS(ARange), false);
}
