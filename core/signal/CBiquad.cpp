/*
 * Runs one section sample by sample, with separate input and output histories. A design replaces
 * only the coefficients, so the history carries on across it.
 */
#include "core/signal/CBiquad.h"

void CBiquad::DesignNotch(double fs, double f0, double r)
{
    m_c = BiquadNotch(fs, f0, r);
}

void CBiquad::DesignLowPass(double fs, double fc, int family)
{
    // The name lookup serves as the range check before the table is indexed.
    if (BiquadFamilyName(family))
        DesignLowPass(fs, fc, g_biquadFamilies[family][0][0].a, g_biquadFamilies[family][0][0].b);
}

void CBiquad::DesignLowPass(double fs, double fc, double a, double b)
{
    m_c = BiquadLowPass(fs, fc, a, b);
}

void CBiquad::DesignHighPass(double fs, double fc, int family)
{
    if (BiquadFamilyName(family))
        DesignHighPass(fs, fc, g_biquadFamilies[family][0][0].a, g_biquadFamilies[family][0][0].b);
}

void CBiquad::DesignHighPass(double fs, double fc, double a, double b)
{
    m_c = BiquadHighPass(fs, fc, a, b);
}

double CBiquad::Process(double x)
{
    // Same summation order as CBiquadCascade, so both give the same bits.
    const double y = ((m_c.b1 * m_x1 + m_c.b2 * m_x2) + (m_c.a1 * m_y1 + m_c.a2 * m_y2)) + m_c.b0 * x;
    // The older values move first, or both would become the newest.
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return y;
}
