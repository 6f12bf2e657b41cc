#pragma once
// One self-contained second-order section with its own history.

#include "core/signal/BiquadDesign.h"

class CBiquad
{
public:
    // A section that outputs 0 until it is designed.
    CBiquad() = default;

    void DesignNotch(double fs, double f0, double r);
    // Takes the order-2 pair of the family; an unknown family changes nothing.
    void DesignLowPass(double fs, double fc, int family);
    void DesignLowPass(double fs, double fc, double a, double b);
    void DesignHighPass(double fs, double fc, int family);
    void DesignHighPass(double fs, double fc, double a, double b);

    // One step; shifts the history.
    double Process(double x);

    const BiquadCoefficients& GetCoefficients() const { return m_c; }

private:
    BiquadCoefficients m_c{0.0, 0.0, 0.0, 0.0, 0.0};
    double m_x1 = 0.0;
    double m_x2 = 0.0;
    double m_y1 = 0.0;
    double m_y2 = 0.0;
};
