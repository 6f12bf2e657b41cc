#pragma once
// The spectrum bins of one rhythm band: first .. end - 1.

#include <QString>

class CBandBins
{
public:
    QString m_strName;
    int m_nFirst = 0;
    int m_nEnd = 0; // not included
};
