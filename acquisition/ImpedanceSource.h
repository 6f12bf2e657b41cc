#pragma once
// What the impedance window tells readers on other threads (the HTTP
// server): how many measurements it has completed and their latest values.
// Implementations answer from any thread.

#include <vector>

class ImpedanceSource
{
public:
    virtual ~ImpedanceSource() = default;

    /// Measurements completed; the count never goes back.
    virtual int GetMeasurementCount() const = 0;
    /// The latest value of each electrode of the driver's hookup, in order,
    /// in kilo-ohms; a channel without a value (over scale, not measured)
    /// is negative. Empty when there are no values.
    virtual std::vector<double> GetValues() const = 0;
};
