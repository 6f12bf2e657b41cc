/*
 * Archives a time range as version number 1, begin and end, and refuses any other version.
 */
#include "model/CTimeRange.h"

#include "platform/CArchive.h"

void CTimeRange::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << DWORD(1) << m_begin << m_end;
        return;
    }
    DWORD version = 0;
    ar >> version;
    if (version != 1)
        AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    ar >> m_begin >> m_end;
}
