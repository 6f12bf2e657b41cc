#include "model/CIntervalArray.h"

#include "platform/CArchive.h"

void CIntervalArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        CRefObArray::Serialize(ar);
        return;
    }
    RemoveAll();
    const quint64 count = ar.ReadCount();
    ar.CheckAvailable(count, 2); // every element has at least its tag
    for (quint64 i = 0; i < count; ++i) {
        auto* range = static_cast<ARange*>(ar.ReadObject(RUNTIME_CLASS(ARange)));
        if (!range)
            AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        Add(range);
    }
}
