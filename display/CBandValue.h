#pragma once
// The amplitude of one rhythm band in one trace.

#include <QString>

class CBandValue
{
public:
    QString m_strName;
    double m_dValue = 0; // µV: the square root of the band's summed power
};
