#pragma once
// A snapshot of a view's display settings, handed to the sample caches and
// the drawing routines. The caches read only the filters, the notch and the
// montage; the drawing reads the rest.

#include "model/CMontage.h"

class CEegViewParams
{
public:
    CEegViewParams() = default;
    CEegViewParams(const CEegViewParams& other) { *this = other; }
    /// Copies every field, the montage deeply.
    CEegViewParams& operator=(const CEegViewParams& other);

    double m_PixelsPerSecond = 0; // paper speed x "Mashtab" / 30
    double m_Sensitivity = 7;     // µV/mm, for traces without their own
    double m_HighPass = 0;        // Hz; 0 = off
    double m_LowPass = 0;         // Hz; 0 = off
    double m_Notch = 0;           // non-zero: the 50 Hz notch is on
    CMontage m_Montage;
    int m_HideHidden = 0;         // traces whose shown flag is clear take no row
    int m_ScreenScale = 100;      // "Mashtab"
};
