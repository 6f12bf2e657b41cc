#pragma once
// The rate at which frames reach their reader, from the time and the count
// of every delivery: the slope of the line that fits them best. Deliveries
// that a busy machine held back and then let through at once weigh only as
// long as they last, where a rate from the first delivery to the last took
// a first one held back for the whole run.

#include <cstdint>

class DeliveryRate
{
public:
    /// \a frames delivered in all by \a seconds.
    void Add(double seconds, std::int64_t frames)
    {
        const double y = double(frames);
        ++m_n;
        m_t += seconds;
        m_y += y;
        m_tt += seconds * seconds;
        m_ty += seconds * y;
    }

    /// Frames a second; 0 until deliveries at two times.
    double PerSecond() const
    {
        const double spread = m_n * m_tt - m_t * m_t;
        return spread > 0.0 ? (m_n * m_ty - m_t * m_y) / spread : 0.0;
    }

private:
    double m_n = 0.0;
    double m_t = 0.0;
    double m_y = 0.0;
    double m_tt = 0.0;
    double m_ty = 0.0;
};
