#pragma once
// The impedance window's results as other threads (the HTTP server's) read
// them: the number of measurements completed and the latest values, one
// per electrode of the hookup, empty before the first measurement. Every
// read is a copy taken under the lock.

#include "acquisition/ImpedanceSource.h"

#include <mutex>
#include <optional>
#include <vector>

class ImpedanceReadings final : public ImpedanceSource
{
public:
    /// A measurement completed with these values: the counter rises by one.
    void Publish(std::vector<double> values)
    {
        std::lock_guard lock(m_mutex);
        m_values = std::move(values);
        ++m_count;
    }
    /// A new check begins: no values until its first measurement.
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_values.reset();
    }
    int GetMeasurementCount() const override
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    std::optional<std::vector<double>> GetLatest() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    std::vector<double> GetValues() const override { return GetLatest().value_or(std::vector<double>{}); }

private:
    mutable std::mutex m_mutex;
    int m_count = 0;
    std::optional<std::vector<double>> m_values;
};
