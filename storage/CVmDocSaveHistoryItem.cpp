/*
 * Stores and loads the save history of a container. Each item writes a schema word ahead of its
 * fields, and a loaded array admits history items only.
 */
#include "storage/CVmDocSaveHistoryItem.h"

#include "platform/CArchive.h"

IMPLEMENT_SERIAL(CVmDocSaveHistoryItem, CRefObject, 1)

void CVmDocSaveHistoryItem::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << WORD(1) << m_Date << LONG(m_nKind) << LONG(m_nParentIndex) << m_nOffset;
        return;
    }
    // Read before anything else, so an unknown layout throws while the fields are still untouched.
    WORD schema = 0;
    ar >> schema;
    if (schema != 1)
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    LONG kind = 0, parent = 0;
    ar >> m_Date >> kind >> parent >> m_nOffset;
    m_nKind = kind;
    m_nParentIndex = parent;
}

void CSaveHistoryArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        CRefObArray::Serialize(ar);
    else
        LoadElements(ar, RUNTIME_CLASS(CVmDocSaveHistoryItem), false);
}
