/*
 * Stores and loads two test records: CTestA as a bare value, CTestB as a schema word, checked on
 * loading, and then its name.
 */
#include "tests/platform/ArchiveTestClasses.h"

IMPLEMENT_SERIAL(CTestA, CObject, 1)
IMPLEMENT_SERIAL(CTestB, CObject, 1)

void CTestA::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_value;
    else
        ar >> m_value;
}

void CTestB::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << WORD(3) << m_name;
    else {
        WORD schema = 0;
        ar >> schema;
        if (schema != 3)
            ThrowVersionMismatch("CTestB");
        ar >> m_name;
    }
}
