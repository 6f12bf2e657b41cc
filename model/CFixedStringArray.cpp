/*
 * Finds names by a linear, case-sensitive scan and loads the table from an archive that holds no
 * count.
 */
#include "model/CFixedStringArray.h"

#include "platform/CArchive.h"

int CFixedStringArray::Find(const QString& name) const
{
    for (int i = 0; i < kSize; ++i)
        if (m_strings[size_t(i)] == name)
            return i;
    return -1;
}

int CFixedStringArray::LoadStringTable(CArchive& ar)
{
    for (QString& s : m_strings)
        ar >> s;
    return kSize;
}
