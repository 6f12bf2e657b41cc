#pragma once
// One analysed trace: its averaged power spectrum and its band values.

#include "display/CBandValue.h"
#include "platform/WinTypes.h"

#include <QString>

#include <vector>

class CTraceSpectrum
{
public:
    QString m_strName;
    double m_dSensitivity = 0;      // µV/mm: the trace's own, else the view's
    std::vector<double> m_Spectrum; // N/2 bins, µV²; bin k at k x Fs / N
    std::vector<CBandValue> m_Bands; // one per enabled band
    CPoint m_Place;                 // the first electrode's place; (0, 0) none
    int m_nTrace = -1;              // its index in the montage
};
