/*
 * Assignment for the view settings; the copy constructor goes through it too, so a field added to
 * the class must be added here.
 */
#include "display/CEegViewParams.h"

CEegViewParams& CEegViewParams::operator=(const CEegViewParams& other)
{
    if (&other == this)
        return *this;
    m_PixelsPerSecond = other.m_PixelsPerSecond;
    m_Sensitivity = other.m_Sensitivity;
    m_HighPass = other.m_HighPass;
    m_LowPass = other.m_LowPass;
    m_Notch = other.m_Notch;
    m_Montage.Copy(other.m_Montage);
    m_HideHidden = other.m_HideHidden;
    m_ScreenScale = other.m_ScreenScale;
    return *this;
}
